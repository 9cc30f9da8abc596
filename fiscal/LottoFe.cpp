/*
 * Holds the output files and record changes of one batch apart from the real data until Conferma
 * puts them in place in a fixed order. The constructor opens the archive change, reloads the
 * tables that are out of date and then clears leftovers. ScriviFile stores bytes under temporary
 * names, while the calls about tables and documents just take notes. Conferma renames the files,
 * applies the notes to freshly loaded indexes and commits them with the noted tables. If it is not
 * reached, the destructor removes the temporary files.
 */
#include "fiscal/LottoFe.h"

#include <filesystem>
#include <set>

#include "Support/DateHelpers.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ScritturaArchivio.h"
#include "documents/ServizioArchivio.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// The tabs keep the parts apart: year 1 with number 23 and year 12 with number 3 would otherwise
// share a key.
std::string ChiaveVoce(const std::string& tipologia, int anno, int numero,
                       const std::string& modificatore) {
    return tipologia + '\t' + IntToStr(anno) + '\t' + IntToStr(numero) + '\t' + modificatore;
}

std::string Testo(TDataSet& t, const char* campo) {
    const TField* f = t.FindField(campo);
    return f ? f->AsString() : std::string();
}

// A file of the company's e-invoices ("IT" + fiscal code + "_" + five digits + ".xml") whose
// number is beyond the last one handed out, or the temporary file of a write of one: what a
// killed batch left.
bool FileNonRegistrato(const std::string& nome, const std::string& prefisso, int ultimo) {
    // The prefix already ends in the underscore, so 9 is five digits plus ".xml": a prefix of 14
    // characters makes a name of 23.
    const std::size_t lunghezza = prefisso.size() + 9;
    if (nome.size() < lunghezza || nome.compare(0, prefisso.size(), prefisso) != 0 ||
        LowerCase(nome.substr(lunghezza - 4, 4)) != ".xml")
        return false;
    int n = 0;
    if (!TryStrToInt(nome.substr(prefisso.size(), 5), n) || n < 0) return false;
    // With 12 as the last number, 00013.xml is a leftover and 00012.xml stays.
    if (nome.size() == lunghezza) return n > ultimo;
    const std::string coda = nome.substr(lunghezza);
    // A temporary name adds ".~" and 16 hexadecimal digits, 18 characters in all, and is a
    // leftover whatever its number.
    return coda.size() == 18 && coda.compare(0, 2, ".~") == 0 &&
           coda.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

}  // namespace

TLottoFe::TLottoFe(TDC& dc, IArchivioDocumenti& archivio, const std::string& cartella)
    : dc_(dc), archivio_(archivio), scrittura_(std::make_unique<TScritturaArchivio>(dc)) {
    // The archive change is already open here, as the members are set up first; a comparison made
    // before it could miss another workstation's last write. The counters must be current before
    // the cleanup below uses them.
    TDcVantix& vantix = dc.DcVantix();
    RileggiSeCambiata(vantix.TabellaFeCount, dc.VerificaTabellaCondivisa("FeCount"), "FeCount", "");
    RileggiSeCambiata(dc.TabellaDitta, dc.VerificaTabellaCondivisa("Ditta"), "Ditta", "Ordine");
    RileggiSeCambiata(vantix.TabellaFeInvio, false, "FeInvio", "");
    RileggiSeCambiata(vantix.TabellaFeInvioFatture, false, "FeInvioFatture",
                      "IdFattura;ProgressivoFile");
    RileggiSeCambiata(vantix.TabellaFeEsito, false, "FeEsito", "ProgressivoFile");
    if (!cartella.empty()) RimuoviFileNonRegistrati(cartella);
}

TLottoFe::~TLottoFe() {
    RimuoviProvvisori();
}

void TLottoFe::RileggiSeCambiata(TDataSet& tabella, bool condivisa, const char* nome,
                                 const char* ordine) {
    if (!dc_.FileCambiato(tabella, dc_.PercorsoSalvataggio(condivisa, "Data", nome))) return;
    // The companies table keeps its current row: the company open here.
    const bool ditta = &tabella == &dc_.TabellaDitta;
    // The name is noted before loading, which may move the cursor. It stays empty without a
    // current row, and then no row is looked for afterwards.
    const std::string azienda = ditta && tabella.Active() && !tabella.IsEmpty() && !tabella.Eof()
                                    ? Testo(tabella, "DenominazioneBreve")
                                    : std::string();
    dc_.CaricaTabella(condivisa, &tabella, "Data", nome, ordine);
    if (!tabella.Active()) tabella.Open();
    if (ditta && !azienda.empty()) tabella.Locate("DenominazioneBreve", Variant(azienda), 0);
}

void TLottoFe::RimuoviFileNonRegistrati(const std::string& cartella) {
    TDataSet& ditta = dc_.TabellaDitta;
    if (!ditta.Active() || ditta.IsEmpty() || ditta.Eof()) return;
    TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
    if (!contatori.Active()) contatori.Open();
    const std::string azienda = Testo(ditta, "DenominazioneBreve");
    // A company without a counter row has 0 as its last number, so its files from 00001 on count
    // as leftovers.
    const int ultimo = contatori.Locate("DenominazioneBreve", Variant(azienda), 0)
                           ? static_cast<int>(contatori.FieldByName("ProgressivoFile")->AsInteger())
                           : 0;
    const std::string prefisso = "IT" + Testo(ditta, "CodiceFiscale") + "_";
    const std::string base = IncludeTrailingPathDelimiter(cartella);
    namespace fs = std::filesystem;
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(SystemPath(base)), ec)) {
        const std::string nome = ProgramPath(e.path().filename().string());
        if (FileNonRegistrato(nome, prefisso, ultimo)) CurrentFileLayer().Remove(base + nome);
    }
}

void TLottoFe::ScriviFile(const std::string& percorso, std::string_view byte) {
    // The folder found without regard to case, the name as given: a look for a new name in
    // another case would read the whole folder, a batch's thousand files each time.
    std::string cartella = ExtractFilePath(percorso);
    if (!cartella.empty()) {
        ForceDirectories(cartella);
        cartella = IncludeTrailingPathDelimiter(ResolvePath(cartella));
    }
    const std::string file = cartella + ExtractFileName(percorso);
    // Under a name of its own until the change: a file the change does not record never
    // stands under an e-invoice's name.
    const std::string provvisorio = file + ".~" + UniqueSuffix();
    std::string errore;
    // Flushed with the others just before the change.
    SyncGroup::Deferring rinviato(gruppo_);
    // A failed write may leave part of the file. It is removed here because it is not yet in
    // file_, where the destructor would look for it.
    if (!CurrentFileLayer().WriteNew(provvisorio, byte, errore)) {
        CurrentFileLayer().Remove(provvisorio);
        throw EFCreateError("Cannot create file \"" + percorso + "\". " + errore);
    }
    file_.push_back({provvisorio, file});
}

// Removes temporary names only. When a rename fails midway, the files already renamed keep their
// final names with numbers that were not recorded, and the constructor of a later batch on that
// folder finds them by number.
void TLottoFe::RimuoviProvvisori() {
    for (const auto& [provvisorio, file] : file_) CurrentFileLayer().Remove(provvisorio);
    file_.clear();
}

void TLottoFe::RendiDurevoliFile() {
    FileLayer& strato = CurrentFileLayer();
    std::string errore;
    // All bytes are flushed before the first rename, so a final name does not come to stand on
    // content that is not yet on disk.
    if (!gruppo_.Sync(errore)) {
        RimuoviProvvisori();
        throw EInOutError("Impossibile scrivere i file delle fatture elettroniche: " + errore);
    }
    // A set, so a folder that took a thousand files is synced once.
    std::set<std::string> cartelle;
    for (const auto& [provvisorio, file] : file_) {
        if (!strato.Rename(provvisorio, file, errore)) {
            RimuoviProvvisori();
            throw EInOutError("Impossibile scrivere il file " + file + ": " + errore);
        }
        const std::string cartella = ExtractFilePath(file);
        cartelle.insert(cartella.empty() ? std::string(".") : cartella);
    }
    file_.clear();
    for (const std::string& cartella : cartelle) SyncFolder(cartella);
}

void TLottoFe::TabellaCambiata(TDataSet& tabella, const std::string& nome, bool azienda) {
    // The first note of a table stands: a later call with another name or folder changes nothing.
    for (const Tabella& t : tabelle_)
        if (t.tabella == &tabella) return;
    tabelle_.push_back({&tabella, nome, azienda});
}

// Finds or creates the pending notes of a document. The reference holds only until the next new
// entry for the same index, because the vector may move; that is also why posizioni_ keeps a
// position and not a pointer.
TLottoFe::Documento& TLottoFe::Voce(const std::string& tipologia, int anno, int numero,
                                    const std::string& modificatore) {
    const std::string chiave = ChiaveVoce(tipologia, anno, numero, modificatore);
    auto it = posizioni_.find(chiave);
    if (it != posizioni_.end()) return documenti_[it->second.first][it->second.second];
    // Several types can share one index file: they take their changes together.
    std::string elenco = archivio_.PercorsoElenco(tipologia, anno);
    // Without a path, type and year serve as the key, so that such types do not fall into one
    // group.
    if (elenco.empty()) elenco = tipologia + '\t' + IntToStr(anno);
    std::vector<Documento>& voci = documenti_[elenco];
    // An empty list has just been created by the lookup, so its key enters the order once, and a
    // list named in elenchi_ holds at least one document.
    if (voci.empty()) elenchi_.push_back(elenco);
    voci.push_back({tipologia, anno, numero, modificatore, 0, std::nullopt});
    posizioni_.emplace(chiave, std::make_pair(elenco, voci.size() - 1));
    return voci.back();
}

void TLottoFe::AvanzaProgressivo(const std::string& tipologia, int anno, int numero,
                                 const std::string& modificatore) {
    // Counted as a difference, since the stored number is read again at the change.
    ++Voce(tipologia, anno, numero, modificatore).progressivi;
}

int TLottoFe::ProgressiviInSospeso(const std::string& tipologia, int anno, int numero,
                                   const std::string& modificatore) const {
    auto it = posizioni_.find(ChiaveVoce(tipologia, anno, numero, modificatore));
    if (it == posizioni_.end()) return 0;
    return documenti_.at(it->second.first)[it->second.second].progressivi;
}

void TLottoFe::ImpostaAvanzamento(const TChiaveDocumento& chiave, const std::string& esito) {
    Voce(chiave.Tipologia, YearOf(chiave.Data), chiave.Numero, chiave.Modificatore).avanzamento =
        esito;
}

namespace {

// The document's row in the loaded index.
bool TrovaRiga(IArchivioDocumenti& archivio, TDataSet& elenco, int numero,
               const std::string& modificatore, const std::string& tipologia) {
    // A row with an empty type, or an index without that field, fits whatever type is asked for.
    auto stesso = [&] {
        const std::string t = Testo(elenco, "Tipologia");
        return t.empty() || t == tipologia;
    };
    if (archivio.TrovaDocumento(numero, modificatore) && stesso()) return true;
    // Another type's document of the same number in a shared index: walked.
    for (elenco.First(); !elenco.Eof(); elenco.Next())
        if (elenco.FieldByName("Fattura")->AsInteger() == numero &&
            Testo(elenco, "Modificatore") == modificatore && stesso())
            return true;
    return false;
}

}  // namespace

bool TLottoFe::TrovaDocumento(const TChiaveDocumento& chiave) {
    archivio_.ImpostaTipologia(chiave.Tipologia);
    const int anno = YearOf(chiave.Data);
    // A false answer from the reload is no failure when the wanted year is already the loaded one.
    if (!archivio_.RileggiElencoSeCambiato(anno) && archivio_.AnnoElenco() != anno) return false;
    return TrovaRiga(archivio_, archivio_.Elenco(), chiave.Numero, chiave.Modificatore,
                     chiave.Tipologia);
}

bool TLottoFe::PreparaElenchi(TScritturaArchivio& scrittura) {
    // Taken once for the whole loop, which relies on each load filling this same table.
    TDataSet& elenco = archivio_.Elenco();
    bool preparati = false;
    for (std::size_t i = 0; i < elenchi_.size(); ++i) {
        const std::vector<Documento>& voci = documenti_[elenchi_[i]];
        // Read again under the lock: the rows another workstation wrote since stay.
        archivio_.ImpostaTipologia(voci.front().tipologia);
        archivio_.CaricaElencoDocumenti(voci.front().anno);
        bool cambiato = false;
        for (const Documento& d : voci) {
            // A document that its index does not hold is passed over, and its notes end with the
            // batch.
            if (!TrovaRiga(archivio_, elenco, d.numero, d.modificatore, d.tipologia)) continue;
            elenco.Edit();
            // The difference goes onto the value just read: 3 in the file and 2 pending give 5.
            if (d.progressivi != 0)
                elenco.FieldByName("FeProgressivo")
                    ->SetAsInteger(elenco.FieldByName("FeProgressivo")->AsInteger() +
                                   d.progressivi);
            // An unset outcome leaves the field alone, while an empty one is written.
            if (d.avanzamento) elenco.FieldByName("Avanzamento")->SetAsString(*d.avanzamento);
            elenco.Post();
            cambiato = true;
        }
        // The last index stays loaded: it alone is known to hold its file's content.
        if (!cambiato) continue;
        archivio_.PreparaElencoDocumenti(elenco, voci.front().anno, scrittura,
                                         i + 1 == elenchi_.size());
        preparati = true;
    }
    // The loaded index stands on the last document recorded, as a single write leaves it.
    if (!elenchi_.empty()) {
        const Documento& d = documenti_[elenchi_.back()].back();
        TrovaRiga(archivio_, elenco, d.numero, d.modificatore, d.tipologia);
    }
    return preparati;
}

void TLottoFe::Conferma() {
    if (!scrittura_) return;
    // Moved out first, so that a second call finds nothing to do even when this one throws, and
    // the archive change ends with this function.
    const std::unique_ptr<TScritturaArchivio> scrittura = std::move(scrittura_);
    // The files stand before any number that names them is recorded.
    RendiDurevoliFile();
    const bool elenchi = PreparaElenchi(*scrittura);
    for (const Tabella& t : tabelle_)
        scrittura->Tabella(*t.tabella, dc_.PercorsoSalvataggio(
                                           t.azienda ? false : dc_.VerificaTabellaCondivisa(t.nome),
                                           "Data", t.nome));
    // With neither indexes nor tables changed there is nothing to commit, though the files have
    // been put in place.
    if (elenchi || !tabelle_.empty()) scrittura->Conferma();
    tabelle_.clear();
    elenchi_.clear();
    documenti_.clear();
    posizioni_.clear();
}
