// The main data module. See DataModule.h.
#include "datastore/DataModule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "Support/Avanzamento.h"
#include "Support/ErrorReport.h"
#include "Support/Lingua.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/Anagrafiche.h"
#include "datastore/DcVantix.h"
#include "platform/base/FileTransaction.h"
#include "platform/base/FolderLock.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"

// Keeps the shared data folder and the in-memory tables in step: it builds file paths from the
// current company row, loads tables with a backup copy to fall back on, saves them and follows
// changes of custom fields. The constructor binds tables to their designs and then runs DCCreate,
// which finds out whether the folder is writable and loads the companies table. Once a company row
// is current, CaricaTabelleAzienda finishes interrupted changes and loads that company's tables.
// Nearly every path depends on the row TabellaDitta stands on, so moving it redirects later loads
// and saves. SolaLettura, set in DCCreate, holds back the writes made at start-up and after
// loading.
TDC* DC = nullptr;

namespace {

constexpr std::string_view kCaratteriVietati = "\\/:*?\"<>|";

// Window messages are numbered per name for the run, from the range the system gives
// registered messages, so every caller asking for one name gets one number.
unsigned RegistraMessaggioFinestra(const std::string& nome) {
    // The number is 0xC000 plus the count of names already known, so the first name asked for gets
    // 0xC000 and the second 0xC001. It therefore depends on the order of requests within this
    // process. The lock covers lookup and insertion together, so two threads cannot give one
    // number to different names.
    static std::mutex lock;
    static std::map<std::string, unsigned> numeri;
    std::lock_guard<std::mutex> guard(lock);
    auto it = numeri.find(nome);
    if (it != numeri.end()) return it->second;
    unsigned numero = 0xC000u + static_cast<unsigned>(numeri.size());
    numeri.emplace(nome, numero);
    return numero;
}

// The pieces of a path between separators; the text after the last separator is no piece.
std::vector<std::string> SpezzaPercorso(std::string_view percorso) {
    // A leading separator yields an empty first piece: "/dati/zv/" gives "", "dati", "zv", and
    // "/dati/zv/a.DAT" gives the same three, because the file name is left out. PercorsoBackup
    // relies on this to compare folders only.
    std::vector<std::string> pezzi;
    std::string pezzo;
    for (char c : percorso) {
        if (c == '/' || c == '\\') {
            pezzi.push_back(pezzo);
            pezzo.clear();
        } else {
            pezzo += c;
        }
    }
    return pezzi;
}

// Copies through a temporary file renamed over the target, so a failed copy never leaves a
// half-written table behind. Raises on failure.
// A copy that already holds the file's bytes stays as it is: a year's index of several
// megabytes is loaded each time the archive window opens, and writing the same copy again with
// its syncs would take longer than the load.
void CopiaSicura(const std::string& da, const std::string& a) {
    const std::string byte = ReadFileBytes(da);
    // Sizes are compared first, so the target is read in full only when its size already matches.
    if (FileSize(a) == static_cast<std::int64_t>(byte.size()) && ReadFileBytes(a) == byte) return;
    WriteFileAtomically(a, byte);
}

std::string Messaggio(const std::exception& e) {
    return e.what();
}

}  // namespace

// Turns free text into one path component: it trims the text and replaces control characters and
// the forbidden characters with "_", so "Alfa/Beta: Nord" becomes "Alfa_Beta_ Nord". Bytes from
// 0x80 up pass unchanged, which keeps accented UTF-8 letters whole. Two different names can end up
// the same after replacement. `cosa` only words the error message.
std::string NomeSicuroPerFile(std::string_view nome, std::string_view cosa) {
    const std::string spuntato = Trim(nome);
    std::string pulito;
    pulito.reserve(spuntato.size());
    for (char c : spuntato) {
        const auto u = static_cast<unsigned char>(c);
        const bool vietato =
            u < 0x20 || u == 0x7F || kCaratteriVietati.find(c) != std::string_view::npos;
        pulito += vietato ? '_' : c;
    }
    // An empty result also lands here, since find_first_not_of finds nothing in it. Names such as
    // "." and ".." would otherwise point at the folder itself or its parent.
    if (pulito.find_first_not_of('.') == std::string::npos)
        throw ENomeFileNonValido("Il nome '" + std::string(nome) + "' non può essere usato come " +
                                 std::string(cosa) + ".");
    return pulito;
}

// Tables and sources are registered by name first, because the design refers to them by name and
// the lookups that follow use their result without a null check. A table or source named in the
// design must therefore be in the registration lists. The reference to `vantix` is kept as a
// pointer and not owned.
TDC::TDC(TDcVantix& vantix, TOpzioniDC opzioni) : vantix_(&vantix), opzioni_(std::move(opzioni)) {
    // 1. The components.
#define ZV_REGISTRA_TABELLA(nome) tabelle_.push_back({#nome, &nome});
    ZV_TABELLE_DC(ZV_REGISTRA_TABELLA)
#undef ZV_REGISTRA_TABELLA
#define ZV_REGISTRA_SORGENTE(nome, tabella) \
    sorgenti_.emplace_back(#nome, &nome);   \
    nome.SetDataSet(&tabella);
    ZV_SORGENTI_DC(ZV_REGISTRA_SORGENTE)
#undef ZV_REGISTRA_SORGENTE
    for (const TTableDesign& d : DesignDC().Tables) {
        TvekMemTable* t = Tabella(d.Name);
        ApplyTableDesign(*t, d);
        if (d.Master.Source) {
            t->SetMasterSource(Sorgente(d.Master.Source));
            t->SetMasterFields(d.Master.Fields);
        }
    }
    // Masters before their details, so that a detail finds its master fields when it opens.
    TabellaListini.Open();
    // Tables marked CreatedClosed stay closed here, and code that uses one has to open it, as
    // ScriviTabelleCampione does for TabellaClienteInFattura.
    for (const TTableDesign& d : DesignDC().Tables)
        if (!d.CreatedClosed) Tabella(d.Name)->Open();
    SaveCsvFormat.CSVQuote = '\0';
    SaveCsvFormat.SetCSVFieldDelimiter(';');
    SaveCsvFormat.CSVRecordDelimiter = ';';
    SaveCsvFormat.sfDef = {};
    SaveCsvFormat.sfIndexDef = {};
    SaveCsvFormat.sfFieldKind = {};
    CsvSaveFormat.CSVQuote = '"';
    CsvSaveFormat.SetCSVFieldDelimiter(',');
    CsvSaveFormat.CSVRecordDelimiter = ',';
    CsvSaveFormat.sfFieldKind = {sfSaveFieldKind};

    // 2. The designed field lists of the document tables.
    for (const std::string& n :
         DesignFieldNames(*FindTableDesign("TabellaArticoliInFattura"), true))
        CampiArticoliInFattura.Add(n);
    for (const std::string& n : DesignFieldNames(*FindTableDesign("TabellaClienteInFattura"), true))
        CampiClienteInFattura.Add(n);

    // 3. Settings and the shared data folder. Every reading of the settings gives the filtered
    // lists' amounts the decimals of the totals.
    gestoreImpostazioni_ = AddSettingsLoadedHandler(
        [this](const TImpostazioniGlobali& impostazioni) { FormatoImporti(impostazioni); });
    // The settings handler is registered before this call, so a reading made here already reaches
    // FormatoImporti. It captures this object, and DCDestroy removes it through the stored number.
    InitSettings();
    InitSharedDir();

    // 4. Window messages.
    MsgOpenThisFattura = RegistraMessaggioFinestra("ZELVANO_OPEN_THIS_FATTURA");
    MsgUpdateTable = RegistraMessaggioFinestra("ZELVANO_UPDATE_TABLE");

    // 5. The trace log.
    InitTraceLogFromCommandLine(opzioni_.Argomenti);

    // The link to the agents' module and the global DC are set before DCCreate, because DCCreate
    // loads a table of that module and calls the version check supplied in the options, which may
    // reach for either.
    vantix.Collega(this);
    DC = this;
    // 6.
    DCCreate();
}

// DCDestroy runs while both modules are still linked. DC is cleared only when it still points
// here, so destroying an older module does not unset a newer one.
TDC::~TDC() {
    DCDestroy();
    if (vantix_) vantix_->Collega(nullptr);
    if (DC == this) DC = nullptr;
}

// Throws instead of returning null, so callers can use the reference directly; the link may be
// gone while this object still lives.
TDcVantix& TDC::DcVantix() {
    if (!vantix_) throw Exception("Il modulo dati degli agenti non esiste più.");
    return *vantix_;
}

// The match is exact, including case, against the member's own name. The pointer refers to a
// member of this module, so the caller must not delete it, and an unknown name gives null.
TvekMemTable* TDC::Tabella(std::string_view nome) {
    for (const Voce& v : tabelle_)
        if (nome == v.nome) return v.tabella;
    return nullptr;
}

TDataSource* TDC::Sorgente(std::string_view nome) {
    for (auto& [n, s] : sorgenti_)
        if (nome == n) return s;
    return nullptr;
}

// Goes through two names: the report's data set name finds the design entry, and that entry's
// table name finds the table. Null comes back when either step finds nothing.
TDataSet* TDC::ReportDataSet(std::string_view nome) {
    for (const TReportDataSetDesign& r : DesignDC().ReportDataSets)
        if (nome == r.Name) return Tabella(r.Table);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Folders and paths

std::string TDC::Contenuto(std::string percorso) {
    // Returns the path unchanged so that callers can wrap an expression in it. The path builders
    // pass their results through here, which stops a folder or file name from leading outside the
    // shared folder.
    if (!IsPathInside(percorso, SharedDir()))
        throw ENomeFileNonValido("Il percorso '" + percorso +
                                 "' esce dalla cartella dei dati condivisi.");
    return percorso;
}

// Says whether a table lives in the common folder, judged by the current company row. The stored
// flag has the opposite sense: with "CndClienti" true the answer for "Clienti" is false, and the
// company's own folder is used. A missing column or field, a closed table or an empty one all give
// true, so tables count as shared until a company row exists.
bool TDC::VerificaTabellaCondivisa(std::string_view nome) {
    const std::string flag = "Cnd" + std::string(nome);
    if (!TabellaDitta.FieldDefs().Find(flag)) return true;
    TField* f = TabellaDitta.FindField(flag);
    if (!f || !TabellaDitta.Active() || TabellaDitta.IsEmpty()) return true;
    return !f->AsBoolean();
}

// Gives the folder with a trailing "/". For a shared table that is the named subfolder itself;
// otherwise the company's DenominazioneBreve is added, so "Data" with company "Alfa/Beta" ends in
// "Data/Alfa_Beta/". Without a company row the name is empty and NomeSicuroPerFile throws, so
// company data never falls into the common folder by default. Asking for a company folder also
// creates it.
std::string TDC::ComponiCartellaDati(bool condivisa, std::string_view cartella) {
    std::string base = SharedSubDir(cartella);
    if (condivisa) return Contenuto(base);
    const std::string azienda =
        NomeSicuroPerFile(TabellaDitta.Active() && !TabellaDitta.IsEmpty()
                              ? TabellaDitta.FieldByName("DenominazioneBreve")->AsString()
                              : std::string(),
                          "cartella dell'azienda");
    // The slash is added after ResolvePath, which looks for an existing name whatever its case;
    // callers append file names straight to the result.
    std::string percorso = Contenuto(ResolvePath(base + azienda) + "/");
    ForceDirectories(percorso);
    return percorso;
}

// `sub` is joined as it comes, without NomeSicuroPerFile, so it may hold several levels; Contenuto
// is what keeps the result inside the shared folder. The folder is created if it is not there.
std::string TDC::ComponiCartellaAzienda(std::string_view sub) {
    std::string percorso =
        Contenuto(ResolvePath(ComponiCartellaDati(false, "Data") + std::string(sub)) + "/");
    ForceDirectories(percorso);
    return percorso;
}

// Only composes the path: unlike ComponiCartellaDati it neither creates the company folder itself
// nor matches the case of existing names. The extension here is lower case, while
// PercorsoSalvataggio asks for ".DAT" and resolves it.
std::string TDC::ComponiPercorsoTabella(bool condivisa, std::string_view nome) {
    std::string percorso = SharedSubDir("Data");
    if (!condivisa) {
        percorso +=
            NomeSicuroPerFile(TabellaDitta.Active() && !TabellaDitta.IsEmpty()
                                  ? TabellaDitta.FieldByName("DenominazioneBreve")->AsString()
                                  : std::string(),
                              "cartella dell'azienda") +
            "/";
    }
    return Contenuto(percorso + std::string(nome) + ".dat");
}

// Builds the document's name from its key data. Prefix "F", number 12, modifier "A", name
// "Alfa/Beta" and 5 March 2024 give "F12.A - Alfa_Beta (5-3-2024)". Day and month are not padded,
// and an empty modifier drops its dot too. Stored documents are found by this name, so changing
// the pattern would lose the existing files.
std::string TDC::ComponiNomeDocumento(std::string_view prefisso, int numero,
                                      std::string_view modificatore, std::string_view nome,
                                      TDateTime data) {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    std::string testo = std::string(prefisso) + IntToStr(numero);
    if (!modificatore.empty())
        testo += "." + NomeSicuroPerFile(modificatore, "modificatore del documento");
    testo += " - " + NomeSicuroPerFile(nome, "nome nel documento") + " (" + IntToStr(giorno) + "-" +
             IntToStr(mese) + "-" + IntToStr(anno) + ")";
    return testo;
}

std::string TDC::ComponiNomeFileDocumento(int numero, std::string_view modificatore,
                                          std::string_view nome, TDateTime data) {
    return ComponiNomeDocumento(PrefissoDocumento, numero, modificatore, nome, data);
}

// Joins the company's archive folder and the document name with the ".zvt" ending. The folder is
// created on the way, even when the caller only wants to look for a file.
std::string TDC::ComponiPercorsoDocumento(std::string_view cartellaArchivio, int numero,
                                          std::string_view modificatore, std::string_view nome,
                                          TDateTime data) {
    return Contenuto(ComponiCartellaAzienda(cartellaArchivio) +
                     ComponiNomeFileDocumento(numero, modificatore, nome, data) + ".zvt");
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

void TDC::CaricaTabella(bool condivisa, TDataSet* tabella, std::string_view cartella,
                        std::string_view nome, std::string_view campiOrdinamento,
                        std::string_view estensione) {
    // Data sets of another type are ignored without an error. For the rest the order matters: the
    // path is resolved, old rows are cleared, the signature is taken, the file is read, and only
    // then is the signature recorded, so a failed load records nothing new.
    auto* t = dynamic_cast<TvekMemTable*>(tabella);
    if (!t) return;
    try {
        // The files were written with ".DAT", ".dat" and "dat" alike: found whatever the case.
        const std::string percorso = ResolvePath(ComponiCartellaDati(condivisa, cartella) +
                                                 std::string(nome) + "." + std::string(estensione));
        // A table whose file is missing starts empty: rows of the company opened before must
        // not show, nor be saved, as this company's.
        if (t->Active()) t->EmptyTable();
        // Taken before the read: a file replaced meanwhile reads as changed next time.
        const std::string firma = FirmaFile(percorso);
        // With no file, a table that was open stays open and empty, and a closed one stays closed.
        // The signature is then the empty string, so FileCambiato reports a change as soon as the
        // file appears.
        if (FileExists(percorso)) {
            CaricaTabellaConBackup(t, percorso, &SaveFormat);
            t->Open();
        }
        RegistraFirma(*t, percorso, firma);
    } catch (const std::exception& e) {
        ReportCaught(e,
                     "Si è verificato un errore nel caricamento della tabella '" +
                         std::string(nome) + "'.\n\nEccezione: '" + Messaggio(e) + "'",
                     "CaricaTabella", 1);
        // Passing the error on stops a run of loads at the first unreadable table, as in the main
        // loop of CaricaTabelleAzienda, so the caller does not carry on with a partly loaded
        // company.
        throw;
    }
    // A blank field list keeps the order of the file. Sorting stands outside the try block, so a
    // wrong field name raises without the loading message.
    if (!Trim(campiOrdinamento).empty()) t->SortOn(Trim(campiOrdinamento), t->SortOptions);
}

// `nome` serves both as file name and as the name behind the "Cnd" flag. A table that follows
// another's flag, such as FiscaleClienti with "Clienti", must go through CaricaTabella with the
// flag looked up separately.
void TDC::CaricaTabellaAuto(TDataSet* tabella, std::string_view cartella, std::string_view nome) {
    CaricaTabella(VerificaTabellaCondivisa(nome), tabella, cartella, nome, "", "DAT");
}

// Mirrors the file's place under the shared folder inside TableBkps. With the shared folder
// "/dati/zv/", the file "/dati/zv/Data/Alfa/Clienti.DAT" has three leading pieces in common, so
// "Data/Alfa/" is kept and the copy is "TableBkps/Data/Alfa/Clienti.DAT". Pieces are compared
// without regard to case. A file elsewhere keeps the folders after the part in common, and "." or
// ".." among them is refused because it would move the copy.
std::string TDC::PercorsoBackup(const std::string& file) {
    const std::vector<std::string> condivisa = SpezzaPercorso(SharedDir());
    const std::vector<std::string> cartella = SpezzaPercorso(file);
    std::size_t primo = 0;
    if (cartella.size() >= condivisa.size()) {
        while (primo < condivisa.size() &&
               UpperCase(cartella[primo]) == UpperCase(condivisa[primo]))
            ++primo;
    }
    std::string backup = SharedSubDir("TableBkps");
    for (std::size_t i = primo; i < cartella.size(); ++i) {
        if (cartella[i].empty()) continue;
        if (cartella[i] == "." || cartella[i] == "..")
            throw ENomeFileNonValido("Percorso non valido per la copia di sicurezza: " + file);
        backup += cartella[i] + "/";
    }
    return backup + ExtractFileName(NormalizePath(file));
}

bool TDC::CaricaTabellaConBackup(TDataSet* tabella, const std::string& file,
                                 TvekStreamFormatInterface* formato) {
    // Each pass of the loop tries one load and then returns, throws, or goes round again after an
    // accepted restore. A good load refreshes the backup, so the copy always follows a version
    // that could be read, and a damaged file never overwrites it.
    auto* t = dynamic_cast<TvekMemTable*>(tabella);
    if (!t) return false;
    bool ripristinoOfferto = false;
    for (;;) {
        bool caricata = true;
        try {
            t->LoadFromFileViaFormat(file, formato);
        } catch (const std::exception&) {
            caricata = false;
        }
        std::string backup;
        // A backup path that cannot be formed is no reason to fail the load: the empty string
        // means that no copy is made and none is offered.
        try {
            backup = PercorsoBackup(file);
        } catch (const std::exception&) {
            backup.clear();
        }
        if (caricata) {
            // A read-only folder has its copies as they are.
            if (!backup.empty() && !SolaLettura) {
                // The table is already in memory at this point, so a failed copy only warns and
                // the load still counts as successful.
                try {
                    ForceDirectories(ExtractFilePath(backup));
                    CopiaSicura(file, backup);
                } catch (const std::exception&) {
                    MsgWarning("MsgQst.BackupTable",
                               "Non è stato possibile creare una copia di backup della tabella. "
                               "Eventuali danni alla stessa non saranno ripristinabili.\n" +
                                   file + "\n" + backup);
                }
            }
            return true;
        }
        // The copy is offered once: when it fails to load too, asking again would never end.
        if (!ripristinoOfferto && !backup.empty() && FileExists(backup)) {
            ripristinoOfferto = true;
            const std::string nome = ChangeFileExt(ExtractFileName(NormalizePath(file)), "");
            // Only the answer 6 restores; with another answer control falls through to the
            // exception below, and the damaged file stays as it was.
            if (MsgQuestionParams("MsgQst.RestoreTable",
                                  "La tabella {0} sembra essere corrotta. Ripristinare la "
                                  "versione precedente?",
                                  {nome}) == 6) {
                try {
                    // The copy's age, before the copy makes the file new: documents written
                    // since may be missing from it.
                    struct stat st {};
                    const bool datata = ::stat(SystemPath(backup).c_str(), &st) == 0;
                    CopiaSicura(backup, file);
                    // Reached only when the copy succeeded, since CopiaSicura throws otherwise.
                    // RipristinataDaBackup later hands this time over under the same resolved
                    // path.
                    if (datata) ripristini_[ResolvePath(file)] = st.st_mtim;
                } catch (const std::exception&) {
                    MsgWarning("MsgQst.RestoreBackupTable",
                               "Non è stato possibile ripristinare la copia di backup della "
                               "tabella.\n" +
                                   file + "\n" + backup);
                }
                // The load is tried again even if the restore failed. With the offer already used
                // up, a second failure goes on to the exception, so the loop ends after two passes
                // at most.
                continue;
            }
        }
        throw Exception("La tabella " + file + " risulta essere corrotta");
    }
}

void TDC::SalvaTabella(bool condivisa, TDataSet* tabella, std::string_view cartella,
                       std::string_view nome, int salva) {
    // A `salva` other than 1 makes the call do nothing, which lets callers pass their own
    // condition. The path is worked out at the time of saving, so TabellaDitta must still stand on
    // the company whose rows are in the table.
    auto* t = dynamic_cast<TvekMemTable*>(tabella);
    if (!t || salva != 1) return;
    const std::string percorso = PercorsoSalvataggio(condivisa, cartella, nome);
    // The archive positions the bank data on an in-memory placeholder row for customers
    // without bank data; the file never holds it.
    if (t == &TabellaFiscaleClienti && t->Active() && t->FindField("Denominazione") != nullptr) {
        // The placeholder is removed from a copy made through a memory stream, because deleting it
        // from the table itself would take away the row the archive is positioned on and move the
        // cursor under its users.
        TvekMemTable copia;
        TMemoryStream flusso;
        t->SaveToStreamViaFormat(flusso, &SaveFormat);
        flusso.Seek(0, TSeekOrigin::soBeginning);
        copia.LoadFromStreamViaFormat(flusso, &SaveFormat);
        if (!copia.Active()) copia.Open();
        copia.First();
        // Delete brings the following row under the cursor, so Next is called only when nothing
        // was deleted; calling both would skip a row.
        while (!copia.Eof()) {
            if (copia.FieldByName("Denominazione")->AsString() == SegnapostoDatiBancari)
                copia.Delete();
            else
                copia.Next();
        }
        copia.SaveToFileViaFormat(Contenuto(percorso), &SaveFormat);
        return;
    }
    t->SaveToFileViaFormat(Contenuto(percorso), &SaveFormat);
    RegistraFirma(*t, percorso);
}

std::string TDC::PercorsoSalvataggio(bool condivisa, std::string_view cartella,
                                     std::string_view nome) {
    // Over the existing file whatever the case of its name, so no twin file appears.
    return Contenuto(
        ResolvePath(ComponiCartellaDati(condivisa, cartella) + std::string(nome) + ".DAT"));
}

// Serialises the rows in the format the table files use and gives the caller its own bytes.
// Nothing is filtered here, so the placeholder row that SalvaTabella drops from
// TabellaFiscaleClienti is still included.
std::string TDC::ByteTabella(TDataSet& tabella) {
    auto* t = dynamic_cast<TvekMemTable*>(&tabella);
    if (!t) throw EInvalidOperation("Tabella in memoria attesa");
    TMemoryStream flusso;
    t->SaveToStreamViaFormat(flusso, &SaveFormat);
    return flusso.TakeBytes();
}

// The same bytes without a copy: the view points into one buffer shared by all calls. It is valid
// only until the next call, for whichever table, so use it up or copy it first; two results cannot
// be held side by side.
std::string_view TDC::ByteTabellaInPosto(TDataSet& tabella) {
    auto* t = dynamic_cast<TvekMemTable*>(&tabella);
    if (!t) throw EInvalidOperation("Tabella in memoria attesa");
    byteInPosto_.Clear();
    t->SaveToStreamViaFormat(byteInPosto_, &SaveFormat);
    return byteInPosto_.Bytes();
}

// One shared table out of the two is enough to move the lock to the common "Data" folder, because
// another company's user may be writing it. Only when both are private is the company's own folder
// used, and then companies do not wait for each other.
std::string TDC::CartellaBloccoArchivio() {
    // Tables shared by several companies are written under one lock for all of them.
    const bool condivise = VerificaTabellaCondivisa("Magazzino") ||
                           VerificaTabellaCondivisa(TDcVantix::NomeRegolaAgenti);
    return ComponiCartellaDati(condivise, "Data");
}

namespace {

// "<name>.~" and 16 hexadecimal digits: a temporary file of WriteFileAtomically.
bool FileTemporaneo(const std::string& nome) {
    const auto segno = nome.rfind(".~");
    // 18 is the two characters ".~" plus the 16 digits, so the mark has to stand exactly at the
    // end. "Clienti.DAT.~0123456789abcdef" matches, while a name with fewer digits or with text
    // after them does not.
    if (segno == std::string::npos || nome.size() - segno != 18) return false;
    return std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(segno) + 2, nome.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A file an earlier save or deletion set aside as "~<name>.old" or "~<name>.del".
bool FileAccantonato(const std::string& nome) {
    // Six is the shortest usable case: "~", one character of name and a four-character ending.
    // "~.old" has five and would leave no document name to restore.
    if (nome.size() < 6 || nome[0] != '~') return false;
    const std::string coda = nome.substr(nome.size() - 4);
    return coda == ".old" || coda == ".del";
}

// One walk of a folder tree at a start: temporary files a killed write left go (a younger one
// may belong to a write still running in another program, which takes far less than this);
// below `azienda`, the folder whose lock is held, a set-aside document file is put back when
// its document is missing and removed when it stands.
void RipulisciCartella(const std::string& cartella, const std::string& azienda = "") {
    namespace fs = std::filesystem;
    // The error-code forms keep the walk from throwing. A folder that cannot be read ends the loop
    // quietly, and what was not reached waits for the next start.
    std::error_code ec;
    const auto limite = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    const std::string prefisso = AnsiUpperCase(azienda);
    for (fs::recursive_directory_iterator it(fs::path(SystemPath(cartella)), ec), fine;
         !ec && it != fine; it.increment(ec)) {
        const std::string nome = ProgramPath(it->path().filename().string());
        std::error_code e;
        if (FileTemporaneo(nome)) {
            // The final !e is needed because last_write_time returns the smallest possible time on
            // failure, which would pass for an old file and have it removed.
            if (it->is_regular_file(e) && it->last_write_time(e) < limite && !e)
                CurrentFileLayer().Remove(ProgramPath(it->path().string()));
            continue;
        }
        if (prefisso.empty() || !FileAccantonato(nome)) continue;
        const std::string accantonato = ProgramPath(it->path().string());
        // The comparison ignores case. The prefix ends in "/", so the folder "Alfa" does not also
        // take in "Alfa Due", whose lock is not held.
        if (AnsiUpperCase(accantonato.substr(0, prefisso.size())) != prefisso) continue;
        // Drops the leading "~" and the four-character ending: "~F12.zvt.old" has 12 characters,
        // and the 7 from position 1 give "F12.zvt".
        const std::string documento =
            ProgramPath(it->path().parent_path().string()) + "/" + nome.substr(1, nome.size() - 5);
        std::string errore;
        if (FileExists(documento))
            CurrentFileLayer().Remove(accantonato);
        else
            CurrentFileLayer().Rename(accantonato, documento, errore);
    }
}

}  // namespace

// Finishes a change of the archive that was interrupted, then clears leftovers. It returns false
// without touching anything when the folder is read-only or the lock is not obtained. The lock
// object lives until the method returns, so recovery and cleaning run under the same lock. True
// means that files may have been rewritten, and tables already in memory must be checked against
// them.
bool TDC::CompletaModificheArchivio() {
    if (SolaLettura) return false;
    const std::string cartella = CartellaBloccoArchivio();
    FolderLock blocco(cartella + FileBloccoArchivio, 0);
    if (!blocco.Locked()) return false;
    const bool completata = FileTransaction::Recover(ComponiCartellaDati(true, "Data"), cartella);
    RipulisciCartella(SharedSubDir("Data"), ComponiCartellaDati(false, "Data"));
    RipulisciCartella(SharedSubDir("TableBkps"));
    // A backup's name is its own, so nothing else ever writes over a half-written one.
    RipulisciCartella(SharedSubDir("UpgradeBackups"));
    return completata;
}

// Describes the file's state as inode, size and modification time, for example
// "131:2048:1700000000.5". The text is meant only for equality, so the nanoseconds need no
// padding. A file that cannot be examined gives the empty string, which stands for "missing" in
// later comparisons.
std::string TDC::FirmaFile(const std::string& file) {
    struct stat st {};
    if (::stat(SystemPath(file).c_str(), &st) != 0) return "";
    // A replaced file is a new inode; the size and time tell an edit in place apart too.
    return std::to_string(static_cast<unsigned long long>(st.st_ino)) + ":" +
           std::to_string(static_cast<long long>(st.st_size)) + ":" +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

void TDC::RegistraFirma(const TDataSet& tabella, const std::string& file,
                        const std::string& firma) {
    // Entries are keyed by the table's address, so each table remembers just its latest file. The
    // path is stored resolved, so another spelling of it does not look like a different file.
    firme_[&tabella] = {ResolvePath(file), firma};
}

// Tells once that a file came from its backup: the entry is erased when read, and a second call
// for the same file returns false. `eta` is written only when the result is true.
bool TDC::RipristinataDaBackup(const std::string& file, timespec& eta) {
    auto it = ripristini_.find(ResolvePath(file));
    if (it == ripristini_.end()) return false;
    eta = it->second;
    ripristini_.erase(it);
    return true;
}

// A table never recorded, or last recorded with another path such as another company's file,
// counts as changed. A file missing both then and now has two empty signatures and counts as
// unchanged.
bool TDC::FileCambiato(const TDataSet& tabella, const std::string& file) const {
    auto it = firme_.find(&tabella);
    return it == firme_.end() || it->second.first != ResolvePath(file) ||
           it->second.second != FirmaFile(ResolvePath(file));
}

// Picks the folder by the same flag as CaricaTabellaAuto, so a table loaded with one goes back to
// the same file with the other, provided the company row and its flag have not changed in between.
void TDC::SalvaTabellaAuto(TDataSet* tabella, std::string_view cartella, std::string_view nome,
                           int salva) {
    SalvaTabella(VerificaTabellaCondivisa(nome), tabella, cartella, nome, salva);
}

// ---------------------------------------------------------------------------------------------
// The company

void TDC::CaricaTabelleAzienda() {
    // TabellaDitta must already stand on the chosen company, since the flags and folders below are
    // read from its current row. Recovery comes first so that the tables are read from completed
    // files.
    try {
        // The companies table was loaded before: a completed change may have rewritten it.
        if (CompletaModificheArchivio() &&
            FileCambiato(TabellaDitta, PercorsoSalvataggio(true, "Data", "Ditta"))) {
            // The name is kept before the reload, which empties and sorts the table and so loses
            // the position. Without the Locate afterwards the rest could load the tables of
            // whichever company came first.
            const std::string azienda = TabellaDitta.FieldByName("DenominazioneBreve")->AsString();
            CaricaTabella(true, &TabellaDitta, "Data", "Ditta", "Ordine");
            TabellaDitta.Locate("DenominazioneBreve", Variant(azienda), 0);
        }
    } catch (const std::exception& e) {
        // The tables load as they stand; the next change of the archive tries again.
        ReportCaught(e, "", "CaricaTabelleAzienda", 2);
    }
    // The three sample tables come from the common folder whatever the company's flags say; two of
    // them use extensions of their own, the ones ScriviTabelleCampione writes.
    CaricaTabella(true, &TabellaArticoliInFattura, "TableSamples", "Articoli", "", "aft");
    CaricaTabella(true, &TabellaClienteInFattura, "TableSamples", "Cliente", "", "cft");
    CaricaTabella(true, &TabellaStampaArticoli, "TableSamples", "StampaArticoli", "", "DAT");

    struct Voce {
        TvekMemTable* tabella;
        const char* nome;
        // The flag name after "Cnd"; null: always the company's folder.
        const char* regola;
        const char* ordinamento;
        const char* estensione;
    };
    const Voce voci[] = {
        {&TabellaAppunti, "Appunti", "Appunti", "DataScadenza", "DAT"},
        {&TabellaContributi, "Contributi", "Contributi", "IdContributo", "DAT"},
        {&TabellaAliquoteIva, "AliquoteIva", "AliquoteIva", "Ordine", "DAT"},
        {&TabellaUnitaMisura, "UnitaMisura", "UnitaMisura", "", "DAT"},
        {&TabellaAltroFatture, "AltroFatture", nullptr, "Tipologia;Fattura", "DAT"},
        {&TabellaCommenti, "Commenti", "Commenti", "", "DAT"},
        {&TabellaDiciture, "Diciture", "Diciture", "", "DAT"},
        {&TabellaFiscaleClienti, "FiscaleClienti", "Clienti", "", "DAT"},
        {&TabellaRiba, "Riba", nullptr, "", "DAT"},
        {&TabellaArticoli, "Articoli", "Articoli", "Listino;Nome", "DAT"},
        {&TabellaClienti, "Clienti", "Clienti", "Denominazione", "DAT"},
        {&TabellaFormati, "Formati", "Formati", "", "dat"},
        {&TabellaGruppiClienti, "GruppiClienti", "GruppiClienti", "", "DAT"},
        {&TabellaGruppi, "Gruppi", "Gruppi", "", "DAT"},
        {&TabellaTrasporto, "Trasporto", "Trasporto", "", "DAT"},
        {&TabellaDocumentiImportati, "DocumentiImportati", nullptr,
         "Fattura;Modificatore;Tipologia", "DAT"},
        {&TabellaComunicazioni, "Comunicazioni", "Comunicazioni", "", "DAT"},
        {&TabellaScontiCliente, "ScontiCliente", "ScontiCliente", "", "DAT"},
    };
    // File name and flag name are separate because they can differ. For a company with CndClienti
    // set, both Clienti and FiscaleClienti come from its own folder, which keeps customers and
    // their fiscal data together.
    for (const Voce& v : voci) {
        const bool condivisa = v.regola ? VerificaTabellaCondivisa(v.regola) : false;
        CaricaTabella(condivisa, v.tabella, "Data", v.nome, v.ordinamento, v.estensione);
    }
    CaricaTabellaListini();
    DcVantix().CaricaTabelleDcVantix();
    // This step and the next work on the rows of TabellaFormati and TabellaUnitaMisura, so they
    // have to follow the loop that loads them.
    CompletaFormatiStampa();
    AggiornaElencoUnitaMisura();
}

void TDC::CaricaTabellaListini() {
    CaricaTabella(VerificaTabellaCondivisa("Listini"), &TabellaListini, "Data", "Listini", "",
                  "DAT");
    // Makes sure that a "Standard" price list exists even for a new or empty file. The row is
    // added in memory only; it reaches the file when somebody saves the table.
    if (!TabellaListini.Locate("Listino", Variant(std::string("Standard")), 0)) {
        TabellaListini.Append();
        TabellaListini.FieldByName("Listino")->SetAsString("Standard");
        TabellaListini.Post();
    }
}

void TDC::CompletaFormatiStampa() {
    // The distinct document-type codes in the order of the types table.
    std::vector<std::string> codici;
    if (TabellaTipologieDocumenti.Active()) {
        TabellaTipologieDocumenti.First();
        while (!TabellaTipologieDocumenti.Eof()) {
            std::string codice = TabellaTipologieDocumenti.FieldByName("TipoDocumento")->AsString();
            bool nuovo = true;
            for (const std::string& c : codici) nuovo = nuovo && c != codice;
            if (nuovo) codici.push_back(codice);
            TabellaTipologieDocumenti.Next();
        }
    }
    for (const std::string& codice : codici) {
        // A type that already has a row keeps its format, so the configuration file matters only
        // for types not yet in the table. With no entry there either, the row is still added with
        // an empty format, and the next run finds it.
        if (TabellaFormati.Locate("Tipologia", Variant(codice), 0)) continue;
        const std::string formato =
            GetConfigurazione()->ReadString("FormatiStampa", "FormatoStampa" + codice, "");
        TabellaFormati.Append();
        TabellaFormati.FieldByName("Tipologia")->SetAsString(codice);
        TabellaFormati.FieldByName("Formato")->SetAsString(formato);
        TabellaFormati.Post();
    }
    // A read-only folder keeps the completed formats in memory only.
    if (!SolaLettura) SalvaTabellaAuto(&TabellaFormati, "Data", "Formati", 1);
}

void TDC::AggiornaElencoUnitaMisura() {
    // Cleared before the check, so a closed table leaves an empty list and not the units of the
    // company loaded earlier. The walk leaves the table's cursor at the end.
    ElencoUnitaMisura.Clear();
    if (!TabellaUnitaMisura.Active()) return;
    TabellaUnitaMisura.First();
    while (!TabellaUnitaMisura.Eof()) {
        ElencoUnitaMisura.Add(TabellaUnitaMisura.FieldByName("Unita")->AsString());
        TabellaUnitaMisura.Next();
    }
}

void TDC::ScriviTabelleCampione() {
    // A read-only shared folder keeps the samples it has: they are written where they can be.
    if (SolaLettura) return;
    // These are the files CaricaTabelleAzienda later reads back into the same two tables.
    // TabellaClienteInFattura is opened just for writing and left closed, while
    // TabellaArticoliInFattura is written in the state it is in.
    const std::string cartella = SharedSubDir("TableSamples");
    TabellaClienteInFattura.Open();
    TabellaClienteInFattura.SaveToFileViaFormat(ResolvePath(cartella + "Cliente.cft"), &SaveFormat);
    TabellaClienteInFattura.Close();
    TabellaArticoliInFattura.SaveToFileViaFormat(ResolvePath(cartella + "Articoli.aft"),
                                                 &SaveFormat);
}

// ---------------------------------------------------------------------------------------------
// Custom fields

void TDC::CopiaCampiAggiuntivi(TDataSet& sorgente, TDataSet& destinazione) {
    // Copies values between the two current records, for custom fields present on both sides;
    // others are skipped without an error. Neither Edit nor Post is called here, so the
    // destination must already be in an editing state and the caller posts it. Booleans are
    // carried over as such, the remaining types through their text.
    const std::string_view prefisso = PrefissoCampoAggiuntivo;
    for (int i = 0; i < sorgente.FieldDefs().Count(); ++i) {
        const TFieldDef& d = sorgente.FieldDefs()[i];
        if (d.Name.compare(0, prefisso.size(), prefisso) != 0) continue;
        TField* da = sorgente.FindField(d.Name);
        TField* a = destinazione.FindField(d.Name);
        if (!da || !a) continue;
        if (d.DataType == ftBoolean)
            a->SetAsBoolean(da->AsBoolean());
        else
            a->SetAsString(da->AsString());
    }
}

void TDC::CopiaDefinizioniAggiuntive(TvekMemTable& sorgente, TvekMemTable& destinazione,
                                     const TStringList& campi) {
    // The target is made anew with the source's custom fields and opened empty.
    destinazione.Close();
    // `campi` holds names without the prefix, as GestisciCampiAggiuntivi returns them. Each must
    // exist in the source, because FieldByName raises for an unknown name.
    for (int i = 0; i < campi.Count(); ++i) {
        const std::string nome = PrefissoCampoAggiuntivo + campi[i];
        TField* da = sorgente.FieldByName(nome);
        TField* campo = destinazione.FindField(nome);
        // A field of the same name but another type or size is removed and created again, since
        // the destination has to hold the source's values unchanged.
        if (campo != nullptr &&
            (campo->DataType() != da->DataType() || campo->Size() != da->Size())) {
            destinazione.Fields().Remove(campo);
            campo = nullptr;
        }
        // A field kept because its type and size match still takes the source's required
        // flag and precision.
        if (campo == nullptr) campo = destinazione.CreateField(nome, da->DataType(), da->Size());
        campo->Required = da->Required;
        auto* decimaleDa = dynamic_cast<const TFloatField*>(da);
        if (auto* decimale = dynamic_cast<TFloatField*>(campo); decimale && decimaleDa)
            decimale->Precision = decimaleDa->Precision;
    }
    // The old definitions are dropped while the table is closed, so that they do not describe the
    // previous set of fields when it opens.
    destinazione.FieldDefs().Clear();
    destinazione.Open();
    destinazione.EmptyTable();
}

namespace {

// The custom fields of a table as one text (name, type and size of each, in field order), so
// that two looks can tell whether a field was added, removed or redefined in between.
std::string FirmaCampiAggiuntivi(const TDataSet& tabella) {
    // Only name, type and size count. A change limited to the required flag or the precision gives
    // the same text, and the callers then return without converting anything.
    const std::string_view prefisso = TDC::PrefissoCampoAggiuntivo;
    std::string firma;
    for (int i = 0; i < tabella.FieldCount(); ++i) {
        const TField* f = tabella.Fields()[i];
        if (f->FieldName().compare(0, prefisso.size(), prefisso) != 0) continue;
        firma += f->FieldName() + "|" + std::to_string(static_cast<int>(f->DataType())) + "|" +
                 std::to_string(f->Size()) + "\n";
    }
    return firma;
}

// A custom-field change converts the stored documents: tell the user, then run the steps under
// the progress window, which goes away whether or not they succeed.
void ConvertiArchiviConAvanzamento(
    int passi, const std::function<void(const std::function<void(const char*, int)>&)>& lavoro) {
    MsgInfoTitled("MsgInfo.DbConversionStart",
                  "Prima di procedere è necessario convertire eventuali documenti precedenti. "
                  "L'operazione potrebbe richiedere diversi minuti.",
                  "Conversione archivi");
    TFormAvanzamento* avanzamento = Avanzamento::Create();
    // The step function refers to local variables, so `lavoro` may use it only while it runs. The
    // window may be null, in which case the work goes on without showing progress.
    auto passo = [&](const char* testo, int posizione) {
        if (avanzamento) avanzamento->Aggiorna(testo, posizione, passi);
    };
    if (avanzamento) avanzamento->Avvia("Stato aggiornamento", "In attesa", false);
    try {
        lavoro(passo);
    } catch (...) {
        // On failure the window is left to the event loop to delete and the error goes on to the
        // caller; on success it is closed and deleted at once.
        if (avanzamento) avanzamento->deleteLater();
        throw;
    }
    if (avanzamento) {
        avanzamento->close();
        delete avanzamento;
    }
}

}  // namespace

// The signature is taken before the dialogue because the dialogue works on TabellaArticoli itself,
// and afterwards the former fields could no longer be known. The new fields go into the invoice
// and print tables first, and the stored documents are converted last, when the tables already
// have their new structure. With the base services nothing changes, so the method returns at the
// comparison.
void TDC::AggiungiCampiArticoli() {
    const std::string prima = FirmaCampiAggiuntivi(TabellaArticoli);
    std::unique_ptr<TStringList> campi = ServiziAnagrafiche().GestisciCampiAggiuntivi(
        TabellaArticoli, "Articoli", "Nome", CampiArticoliInFattura);
    // Converting every stored document is long: only a field added or removed needs it.
    if (!campi || FirmaCampiAggiuntivi(TabellaArticoli) == prima) return;
    ConvertiArchiviConAvanzamento(4, [&](const auto& passo) {
        passo("Aggiunta campi", 0);
        CopiaDefinizioniAggiuntive(TabellaArticoli, TabellaArticoliInFattura, *campi);
        passo("Aggiunta campi", 1);
        CopiaDefinizioniAggiuntive(TabellaArticoli, TabellaStampaArticoli, *campi);
        passo("Salvataggio campi", 2);
        // Written to the file CaricaTabelleAzienda loads for this table, so the new fields are
        // still there the next time a company is opened.
        TabellaStampaArticoli.SaveToFileViaFormat(
            ResolvePath(SharedSubDir("TableSamples") + "StampaArticoli.DAT"), &SaveFormat);
        passo("Importazione tabelle", 3);
        if (opzioni_.ConvertiDocumentiAzienda) opzioni_.ConvertiDocumentiAzienda(*this);
        passo("Finalizzazione", 4);
    });
}

// Works like AggiungiCampiArticoli, but the customers' fields go into a single table, hence two
// steps instead of four and no sample file to save.
void TDC::AggiungiCampiClienti() {
    const std::string prima = FirmaCampiAggiuntivi(TabellaClienti);
    std::unique_ptr<TStringList> campi = ServiziAnagrafiche().GestisciCampiAggiuntivi(
        TabellaClienti, "Clienti", "Denominazione", CampiClienteInFattura);
    if (!campi || FirmaCampiAggiuntivi(TabellaClienti) == prima) return;
    ConvertiArchiviConAvanzamento(2, [&](const auto& passo) {
        passo("Aggiunta campi", 0);
        CopiaDefinizioniAggiuntive(TabellaClienti, TabellaClienteInFattura, *campi);
        passo("Importazione tabelle", 1);
        if (opzioni_.ConvertiDocumentiAzienda) opzioni_.ConvertiDocumentiAzienda(*this);
        passo("Finalizzazione", 2);
    });
}

// ---------------------------------------------------------------------------------------------
// Upgrade

bool TDC::AggiornaTabelle() {
    // No upgrade function counts as success. When there is one, its exceptions are reported and
    // turned into false, so the caller must look at the result to know whether the tables are
    // usable.
    if (!opzioni_.AggiornaTabelle) return true;
    try {
        opzioni_.AggiornaTabelle(*this);
        return true;
    } catch (const std::exception& e) {
        ReportCaught(e,
                     "Si è verificato un errore nell'importazione delle tabelle.\n\nEccezione: '" +
                         Messaggio(e) + "'",
                     "AggiornaTabelle", 1);
        return false;
    }
}

// Collects the archive codes once each, in the order of the types table, leaving out the empty
// ones. Several document types may share one archive, so the list can be shorter than the table.
// The walk moves the table's cursor to its end.
std::vector<std::string> TDC::CodiciArchivio() {
    std::vector<std::string> codici;
    if (!TabellaTipologieDocumenti.Active()) return codici;
    TabellaTipologieDocumenti.First();
    while (!TabellaTipologieDocumenti.Eof()) {
        std::string codice = TabellaTipologieDocumenti.FieldByName("TipoArchivio")->AsString();
        bool nuovo = !codice.empty();
        for (const std::string& c : codici) nuovo = nuovo && c != codice;
        if (nuovo) codici.push_back(codice);
        TabellaTipologieDocumenti.Next();
    }
    return codici;
}

// ---------------------------------------------------------------------------------------------
// Create and destroy

void TDC::FormatoImporti(const TImpostazioniGlobali& impostazioni) {
    // The totals' format as the document rules compose it: ",0." and one "0" per decimal.
    const std::string formato =
        ",0." +
        std::string(static_cast<std::size_t>(std::max(0, impostazioni.DecimaliTotali)), '0');
    // Two decimals give ",0.00" and zero gives ",0.". The lower limit of 0 above matters because a
    // negative count cast to an unsigned size would ask for an enormous string.
    const std::pair<TvekMemTable*, const char*> campi[] = {
        {&TabellaFattureFiltrate, "ImportoComplessivo"},
        {&TabellaFattureFiltrate, "ImportoPagare"},
        {&TabellaFattureFiltrate, "ScontoTotale"},
        {&TabellaFattureFiltrate, "IvaSeparata"},
        {&TabellaFattureFiltrate, "TotaleDocumento"},
        {&TabellaDocumentiFiltrati, "ImportoComplessivo"},
        {&TabellaDocumentiFiltrati, "ImportoPagare"},
        {&TabellaDocumentiFiltrati, "TotaleDocumento"},
    };
    // A field that does not exist, or is not a floating-point one, yields null from the cast and
    // is passed over, so the settings can be read whatever fields the lists have.
    for (const auto& [tabella, nome] : campi)
        if (auto* campo = dynamic_cast<TFloatField*>(tabella->FindField(nome)))
            campo->DisplayFormat = formato;
}

void TDC::DCCreate() {
    ModalitaSoloBackup = false;
    // Must come before ScriviTabelleCampione, which consults SolaLettura before writing.
    SolaLettura = !CurrentFileLayer().CanWrite(SharedDir());
    if (SolaLettura) ShowWarningBox(TestoSolaLettura);
    ScriviTabelleCampione();
    // When the version check refuses the data, the method stops before loading companies and
    // leaves ModalitaSoloBackup set, so callers must check that flag before they count on a
    // company row. Without a check function the data are accepted.
    if (opzioni_.ControlloVersioneDati && !opzioni_.ControlloVersioneDati(*this)) {
        ModalitaSoloBackup = true;
        return;
    }
    // Loaded as shared because the company folder's name comes from this very table; a private
    // path would fail while it is still empty.
    CaricaTabella(true, &TabellaDitta, "Data", "Ditta", "Ordine");
    CaricaTabella(true, &DcVantix().TabellaFeDitta, "Data", "FeDitta", "");
}

// May be called before the destructor, which calls it again: the flag makes the second call do
// nothing.
void TDC::DCDestroy() {
    if (distrutto_) return;
    distrutto_ = true;
    // The handler holds a pointer to this object, so it must be gone before the object is, or a
    // later reading of the settings would call into freed memory. A negative number means that
    // none is registered.
    if (gestoreImpostazioni_ >= 0) RemoveSettingsLoadedHandler(gestoreImpostazioni_);
    gestoreImpostazioni_ = -1;
    FreeLanguageMessages();
    FreeConfigurazioni();
    CampiArticoliInFattura.Clear();
    CampiClienteInFattura.Clear();
    ElencoUnitaMisura.Clear();
    ServiziAnagrafiche().LiberaDicitureDefault();
}
