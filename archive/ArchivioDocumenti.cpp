/*
 * Keeps the index of one archive and year in TabellaFatture and carries out the work that must
 * keep it in step with the document files: loading, opening, deleting, renumbering and rebuilding.
 * TipoCorrente chooses the archive and annoElenco_ records the year in memory, so the type has to
 * be set before an index is loaded. A successful lookup leaves the table's cursor on the row
 * found, and the code after it reads or edits that row. The larger changes gather their file
 * writes in a TScritturaArchivio until Conferma, while a TGiornaleModifiche can put the tables in
 * memory back if something fails.
 */
#include "archive/ArchivioDocumenti.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <QCoreApplication>

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "documents/Agenti.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "documents/DettagliFe.h"
#include "documents/FileDocumento.h"
#include "documents/GiornaleModifiche.h"
#include "documents/Importi.h"
#include "documents/ScritturaArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/ui/UiService.h"

namespace {

constexpr const char* kTestoDisallineamento =
    "Si è verificato un disallineamento nel salvataggio dell'archivio documenti. Per prevenire "
    "ulteriori errori, l'applicazione verrà terminata.";

int Anno(TDateTime data) {
    int a = 0, m = 0, g = 0;
    DecodeDate(data, a, m, g);
    return a;
}

// For tables that arrive as a plain TDataSet but need the memory table's file functions. Another
// kind of data set raises an error here, before anything is written.
TvekMemTable& Mem(TDataSet& t) {
    auto* m = dynamic_cast<TvekMemTable*>(&t);
    if (!m) throw EInvalidOperation("Tabella in memoria attesa");
    return *m;
}

}  // namespace

// TerminaApplicazione is a replaceable callback; the default one does nothing in a program without
// a Qt application object.
TArchivioDocumenti::TArchivioDocumenti(TDC& dc) : dc_(dc) {
    TipoCorrente = UpperCase(DescrizioneTipologia(TIPO_FATTURA));
    TerminaApplicazione = [] {
        if (QCoreApplication::instance()) QCoreApplication::quit();
    };
}

TArchivioDocumenti::~TArchivioDocumenti() {
    // Only the registered archive takes itself off, so destroying another instance leaves the
    // registration in place.
    if (ArchivioRegistrato() == this) RegistraArchivio(nullptr);
}

TDataSet& TArchivioDocumenti::Elenco() {
    return dc_.TabellaFatture;
}

// ---------------------------------------------------------------------------------------------
// Index per archive and year

std::string TArchivioDocumenti::NomeFileElenco(int anno, std::string_view archivio) {
    // The archive and the year are joined with nothing between them: "FT" and 2024 give "FT2024",
    // and the file gets the extension .DAT.
    const std::string nome =
        NomeSicuroPerFile(std::string(archivio) + IntToStr(anno), "elenco dei documenti");
    return ResolvePath(dc_.ComponiCartellaDati(false, "Data") + nome + ".DAT");
}

std::string TArchivioDocumenti::NomeFileElencoTipologia(int anno, std::string_view descrizione) {
    // Working out the name also changes TipoCorrente, because CartellaArchivio passes through
    // ArchivioTipologia. PercorsoElenco shows how to keep the caller's type.
    return NomeFileElenco(anno, CartellaArchivio(descrizione));
}

// Replaces whatever the table holds, including edits not yet saved, and loses the cursor position.
// Rows must be looked up again after this call.
void TArchivioDocumenti::CaricaElencoDocumenti(int anno) {
    const std::string percorso = NomeFileElencoTipologia(anno, TipoCorrente);
    TvekMemTable& t = dc_.TabellaFatture;
    if (!t.Active()) t.Open();
    // Emptied before the file is looked for, so a year without a file gives an empty index and not
    // the rows of the year loaded before.
    t.EmptyTable();
    annoElenco_ = anno;
    // Taken before the read: a file replaced meanwhile reads as changed next time.
    dc_.RegistraFirma(t, percorso, TDC::FirmaFile(percorso));
    if (!FileExists(percorso)) return;
    dc_.CaricaTabellaConBackup(&t, percorso, &dc_.SaveFormat);
    if (!t.Active()) t.Open();
    // ProssimoNumero takes the last row for the highest number, and PrimaRigaFuoriCronologia
    // compares neighbouring rows: both depend on this order.
    t.SortOn("Fattura", 0);
    timespec eta{};
    // When the rows came from the backup copy, eta receives its time, and documents written after
    // that are added from their own files.
    if (dc_.RipristinataDaBackup(percorso, eta)) CompletaElencoRipristinato(anno, eta);
}

// Reads the index again when another year is in memory or the file no longer matches the signature
// recorded for the table. True means the rows were replaced, so earlier cursor positions no longer
// hold.
bool TArchivioDocumenti::RileggiElencoSeCambiato(int anno) {
    if (annoElenco_ == anno &&
        !dc_.FileCambiato(dc_.TabellaFatture, NomeFileElencoTipologia(anno, TipoCorrente)))
        return false;
    CaricaElencoDocumenti(anno);
    return true;
}

// Runs cambia on a fresh index and saves the result together with whatever else cambia puts into
// the writer. If cambia returns false, nothing is written and nothing is reloaded, so it should
// return false only before it has edited a row.
bool TArchivioDocumenti::ModificaElenco(
    int anno, const std::function<bool(TDataSet&, TScritturaArchivio&)>& cambia) {
    TScritturaArchivio scrittura(dc_);
    // The change is applied to the rows the file holds now; otherwise saving would overwrite what
    // was written to it since the last read.
    RileggiElencoSeCambiato(anno);
    try {
        if (!cambia(dc_.TabellaFatture, scrittura)) return false;
        PreparaElencoDocumenti(dc_.TabellaFatture, anno, scrittura, true);
        scrittura.Conferma();
    } catch (...) {
        // The edited rows never reached the file: memory goes back to what the file holds.
        CaricaElencoDocumenti(anno);
        throw;
    }
    return true;
}

bool TArchivioDocumenti::ModificaRigaDocumento(int numero, const std::string& modificatore,
                                               const std::function<void(TDataSet&)>& cambia) {
    // The row is looked up inside the callback because ModificaElenco may reload the table first,
    // which would lose a position found earlier. A missing document ends with false and no write.
    return ModificaElenco(annoElenco_, [&](TDataSet& elenco, TScritturaArchivio&) {
        if (!TrovaDocumento(numero, modificatore)) return false;
        cambia(elenco);
        return true;
    });
}

// The type is set first because the load takes the file name from it. The description may come in
// any case: the load leaves TipoCorrente in upper case.
void TArchivioDocumenti::ImpostaTipologiaAnno(std::string_view descrizione, int anno) {
    TipoCorrente = std::string(descrizione);
    AnnoCorrente = anno;
    CaricaElencoDocumenti(anno);
}

// One more than the number in the last row, whatever its modifier. Gaps are not filled: 1, 2 and 5
// give 6. An empty index gives 1. The index of the year is reloaded and stays in memory.
int TArchivioDocumenti::ProssimoNumero(int anno) {
    AnnoCorrente = anno;
    CaricaElencoDocumenti(anno);
    TvekMemTable& t = dc_.TabellaFatture;
    if (t.IsEmpty()) return 1;
    t.Last();
    return t.FieldByName("Fattura")->AsInteger() + 1;
}

// Tells whether the rows belong to the archive they are about to be saved in. The first non-blank
// row from the cursor on stands for the table. An empty result means no mismatch, which includes a
// closed, empty or blank table; otherwise the text names both archives.
std::string TArchivioDocumenti::VerificaTipologiaElenco(TDataSet& tabella,
                                                        std::string_view chiave) {
    if (!tabella.Active() || tabella.IsEmpty()) return "";
    if (tabella.RecordCount() == 1) {
        tabella.First();
        if (IsRecordBlank(tabella)) return "";
    }
    const TBookmark posizione = tabella.GetBookmark();
    while (!tabella.Eof() && IsRecordBlank(tabella)) tabella.Next();
    std::string esito;
    if (!tabella.Eof()) {
        // Archives are compared, not types, because one archive can hold several types, such as
        // invoices and credit notes.
        const std::string trovato = ArchivioDaChiave(
            ChiaveTipologia(DescrizioneTipologia(tabella.FieldByName("Tipologia")->AsString())));
        const std::string atteso = ArchivioDaChiave(chiave);
        if (trovato != atteso) esito = trovato + " != " + atteso;
    }
    // The check leaves the cursor where the caller had it.
    tabella.GotoBookmark(posizione);
    return esito;
}

// Never returns normally. Asking Qt to quit only ends the event loop later, so the exception is
// what stops the save that called this.
void TArchivioDocumenti::SegnalaDisallineamento(std::string_view funzione, std::string_view esito) {
    MsgErrorTitled(
        "MsgErr.WrongSave", kTestoDisallineamento,
        "Errore salvataggio (" + std::string(funzione) + ": " + std::string(esito) + ")");
    if (TerminaApplicazione) TerminaApplicazione();
    throw Exception(kTestoDisallineamento);
}

void TArchivioDocumenti::SalvaElencoDocumenti(TDataSet& tabella, int anno) {
    const std::string percorso = NomeFileElencoTipologia(anno, TipoCorrente);
    ForceDirectories(ExtractFilePath(percorso));
    // Checked before the file is touched, so rows of one archive do not replace the index of
    // another.
    const std::string esito = VerificaTipologiaElenco(tabella, ChiaveTipologia(TipoCorrente));
    if (!esito.empty()) SegnalaDisallineamento("SalvaElencoDocumenti", esito);
    Mem(tabella).SaveToFileViaFormat(percorso, &dc_.SaveFormat);
    // Recording the signature keeps RileggiElencoSeCambiato from taking this save for a change
    // made elsewhere. It applies only to the shared index, since another table's content is not
    // what TabellaFatture holds.
    if (&tabella == &dc_.TabellaFatture) dc_.RegistraFirma(tabella, percorso);
}

// The staged counterpart of SalvaElencoDocumenti: the same check, but the table is handed to the
// writer and the caller must still call Conferma. The callers pass tiene as true for
// TabellaFatture and as false for a rebuilt table.
void TArchivioDocumenti::PreparaElencoDocumenti(TDataSet& tabella, int anno,
                                                TScritturaArchivio& scrittura, bool tiene) {
    const std::string percorso = NomeFileElencoTipologia(anno, TipoCorrente);
    const std::string esito = VerificaTipologiaElenco(tabella, ChiaveTipologia(TipoCorrente));
    if (!esito.empty()) SegnalaDisallineamento("SalvaElencoDocumenti", esito);
    scrittura.Tabella(tabella, percorso, tiene);
}

void TArchivioDocumenti::SalvaElencoCorrente(int anno) {
    SalvaElencoDocumenti(dc_.TabellaFatture, anno);
}

// Not a plain query: the description becomes the current type. Code that only wants the key must
// put TipoCorrente back itself.
std::string TArchivioDocumenti::ArchivioTipologia(std::string_view descrizione) {
    TipoCorrente = UpperCase(descrizione);
    return ChiaveTipologia(TipoCorrente);
}

// Takes a type code, where ArchivioTipologia takes a description. It sets the type but loads no
// index.
std::string TArchivioDocumenti::ImpostaTipologia(std::string_view codice) {
    TipoCorrente = UpperCase(DescrizioneTipologia(codice));
    return TipoCorrente;
}

std::string TArchivioDocumenti::PercorsoElenco(std::string_view codice, int anno) {
    // The file name is found through the current type, which stays the caller's.
    const std::string tipo = TipoCorrente;
    std::string percorso = NomeFileElencoTipologia(anno, UpperCase(DescrizioneTipologia(codice)));
    TipoCorrente = tipo;
    return percorso;
}

// Goes from description to key to archive, and sets TipoCorrente on the way.
std::string TArchivioDocumenti::CartellaArchivio(std::string_view descrizione) {
    return ArchivioDaChiave(ArchivioTipologia(descrizione));
}

// ---------------------------------------------------------------------------------------------
// Lookup

bool TArchivioDocumenti::TrovaConModificatoreVuoto(TDataSet& tabella,
                                                   const std::vector<std::string>& campi,
                                                   const std::vector<Variant>& valori) {
    // campi[0] is the modifier; the others must match valori.
    const TBookmark posizione = tabella.GetBookmark();
    // The modifier is left out of the Locate and tested row by row as text. For the fields
    // Modificatore, Fattura and Tipologia the keys become "Fattura;Tipologia", with valori[1] and
    // valori[2].
    std::string chiavi;
    std::vector<Variant> altri;
    for (std::size_t i = 1; i < campi.size(); ++i) {
        if (!chiavi.empty()) chiavi += ";";
        chiavi += campi[i];
        altri.push_back(valori[i]);
    }
    // A single key takes a plain value; several keys take an array in the same order.
    const Variant cercati = altri.size() == 1 ? altri[0] : Variant::Array(altri);
    if (tabella.Locate(chiavi, cercati, 0)) {
        // The walk may pass many rows: fields and wanted texts are looked up once.
        std::vector<TField*> campiTrovati;
        std::vector<std::string> testi(campi.size());
        for (std::size_t i = 0; i < campi.size(); ++i) {
            campiTrovati.push_back(tabella.FieldByName(campi[i]));
            if (i > 0 && valori[i].Type() == TVarType::varString) testi[i] = valori[i].ToString();
        }
        // Locate stops at the first row with the right number, which may carry a modifier. With
        // rows 5 "A" and 5 "", it lands on the first and the walk reaches the second. The walk
        // goes on to the end, so equal numbers need not be next to each other.
        while (!tabella.Eof()) {
            bool uguali = campiTrovati[0]->AsStringView().empty();
            for (std::size_t i = 1; uguali && i < campi.size(); ++i) {
                TField* f = campiTrovati[i];
                // Text values are compared as text and all others as integers. valori[0] is only a
                // place holder and is not read.
                uguali = valori[i].Type() == TVarType::varString
                             ? f->AsStringView() == testi[i]
                             : f->AsInteger() == valori[i].ToInt();
            }
            if (uguali) return true;
            tabella.Next();
        }
    }
    // Only a failed search puts the cursor back; a successful one leaves it on the row found.
    tabella.GotoBookmark(posizione);
    return false;
}

// Searches only the index in memory, so the right type and year must be loaded. An empty modifier
// means a document without one, not any modifier: 12 does not match 12 "A".
bool TArchivioDocumenti::TrovaDocumento(int numero, std::string_view modificatore) {
    TDataSet& t = dc_.TabellaFatture;
    if (!t.Active() || t.IsEmpty()) return false;
    if (modificatore.empty())
        return TrovaConModificatoreVuoto(t, {"Modificatore", "Fattura"}, {Variant(), numero});
    return t.Locate("Fattura;Modificatore",
                    Variant::Array({Variant(numero), Variant(std::string(modificatore))}), 0);
}

// campi lists the number, modifier and type columns in that order, so tables with other column
// names can be searched. The modifier moves to the front for TrovaConModificatoreVuoto, which
// expects it there.
bool TArchivioDocumenti::TrovaDocumentoTipologia(TDataSet& tabella,
                                                 const std::vector<std::string>& campi, int numero,
                                                 std::string_view modificatore,
                                                 std::string_view tipologia) {
    if (!tabella.Active() || tabella.IsEmpty()) return false;
    const std::string tipo(tipologia);
    if (modificatore.empty())
        return TrovaConModificatoreVuoto(tabella, {campi[1], campi[0], campi[2]},
                                         {Variant(), numero, tipo});
    return tabella.Locate(campi[0] + ";" + campi[1] + ";" + campi[2],
                          Variant::Array({numero, std::string(modificatore), tipo}), 0);
}

bool TArchivioDocumenti::TrovaDocumentoTipologia(TDataSet& tabella, int numero,
                                                 std::string_view modificatore,
                                                 std::string_view tipologia) {
    return TrovaDocumentoTipologia(tabella, {"Fattura", "Modificatore", "Tipologia"}, numero,
                                   modificatore, tipologia);
}

// As TrovaDocumentoTipologia, with the year in the key as well; the table must have an Anno
// column.
bool TArchivioDocumenti::TrovaDocumentoAnno(TDataSet& tabella, int numero,
                                            std::string_view modificatore,
                                            std::string_view tipologia, int anno) {
    if (!tabella.Active() || tabella.IsEmpty()) return false;
    const std::string tipo(tipologia);
    if (modificatore.empty())
        return TrovaConModificatoreVuoto(tabella, {"Modificatore", "Fattura", "Tipologia", "Anno"},
                                         {Variant(), numero, tipo, anno});
    return tabella.Locate("Fattura;Modificatore;Tipologia;Anno",
                          Variant::Array({numero, std::string(modificatore), tipo, anno}), 0);
}

bool TArchivioDocumenti::TrovaAltroFattura(int numero, std::string_view modificatore,
                                           std::string_view tipologia, int anno) {
    return TrovaDocumentoAnno(dc_.TabellaAltroFatture, numero, modificatore, tipologia, anno);
}

bool TArchivioDocumenti::TrovaRiba(int numero, std::string_view modificatore,
                                   std::string_view tipologia, int anno) {
    return TrovaDocumentoAnno(dc_.TabellaRiba, numero, modificatore, tipologia, anno);
}

// More than a test: it changes TipoCorrente and loads the index of the key's year in place of the
// current one, leaving the cursor on the document if found. AnnoCorrente is not changed.
bool TArchivioDocumenti::EsisteDocumento(const TChiaveDocumento& chiave) {
    ImpostaTipologia(chiave.Tipologia);
    CaricaElencoDocumenti(Anno(chiave.Data));
    return TrovaDocumentoTipologia(dc_.TabellaFatture, chiave.Numero, chiave.Modificatore,
                                   chiave.Tipologia);
}

void TArchivioDocumenti::LeggiImportiElenco(TDataSet& t, TAggregazioneImporti& importi) {
    auto campo = [&](const char* nome) { return ArrotondaTotale(t.FieldByName(nome)->AsFloat()); };
    importi.ScontoTotale = campo("ScontoTotale");
    // The index stores the amount after discount, while importi wants it before: a stored 90 with
    // a discount of 10 gives 100. ScontoTotale is therefore read first.
    importi.ImportoTotale = campo("ImportoTotale") + importi.ScontoTotale;
    importi.AliquotaTotale = campo("AliquotaTotale");
    importi.IvaTotale = campo("IVATotale");
    importi.IvaSeparata = campo("IvaSeparata");
    importi.RitenutaTotale = campo("RitenutaTotale");
    importi.RitenutaEnasarcoTotale = campo("RitenutaEnasarcoTotale");
    importi.ScostamentoScorporoPositivo = campo("ScostamentoScorporoPositivo");
    importi.ScostamentoScorporoNegativo = campo("ScostamentoScorporoNegativo");
    // The lines are taken before their discounts already: the holder's overall total, which
    // adds the discounts back, would count them twice. This is the stored overall total.
    importi.ImportoComplessivo =
        static_cast<double>(importi.GetImportoComplessivo()) - importi.ScontoTotale;
}

// Reads the current row, so the caller must have placed the cursor. The key holds its own values
// and belongs to the caller.
std::unique_ptr<TChiaveDocumento> CreaChiaveDocumentoElenco(TDataSet& t) {
    auto chiave = std::make_unique<TChiaveDocumento>();
    chiave->Numero = t.FieldByName("Fattura")->AsInteger();
    chiave->Modificatore = t.FieldByName("Modificatore")->AsString();
    chiave->Denominazione = t.FieldByName("Denominazione")->AsString();
    chiave->Data = t.FieldByName("Data")->AsDateTime();
    chiave->Tipologia = t.FieldByName("Tipologia")->AsString();
    return chiave;
}

// Leaves the cursor on the customer's row and returns true, or on the placeholder row and returns
// false. The placeholder is added if missing, but only to the table: nothing is saved here.
bool PosizionaDatiBancariCliente(TDataSet& fiscale, std::string_view denominazione) {
    if (!fiscale.Active()) fiscale.Open();
    if (fiscale.Locate("Denominazione", Variant(std::string(denominazione)), 0)) return true;
    if (!fiscale.Locate("Denominazione", Variant(TDC::SegnapostoDatiBancari), 0)) {
        fiscale.Append();
        fiscale.FieldByName("Denominazione")->SetAsString(TDC::SegnapostoDatiBancari);
        fiscale.Post();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Document files

std::string TArchivioDocumenti::PercorsoDocumento(int numero, std::string_view modificatore,
                                                  std::string_view denominazione, TDateTime data) {
    const std::string percorso = dc_.ComponiPercorsoDocumento(
        CartellaArchivio(TipoCorrente), numero, modificatore, denominazione, data);
    struct stat st {};
    // The exact name costs one system call. Only when it is not there does the lookup among the
    // folder's names follow.
    if (::stat(EncodeSystemPath(percorso).c_str(), &st) == 0) return percorso;
    std::string cartella = ResolvePath(ExtractFilePath(percorso));
    if (!cartella.empty() && cartella.back() != '/') cartella += '/';
    return cartella + nomiCartella_.Trova(cartella, ExtractFileName(percorso));
}

// Unpacks the document into the temporary folder and loads its header and lines twice, into the
// current tables and into the "Vecchio" ones, which keep the stored state beside the one being
// edited. After a failure some of the four tables may already hold the new document.
bool TArchivioDocumenti::CaricaFattura(std::string_view nome) {
    const std::string cartella = dc_.ComponiCartellaAzienda(CartellaArchivio(TipoCorrente));
    const std::string file = NomeSicuroPerFile(nome, "nome del documento");
    const std::string percorso = ResolvePath(cartella + file + ".zvt");
    if (!EstraiFileFatturaTemp(percorso)) return false;
    const std::string temp = CartellaTempDocumenti();
    try {
        struct Passo {
            TvekMemTable& tabella;
            const char* membro;
        };
        // The same two members feed both pairs.
        const Passo passi[] = {{dc_.TabellaClienteInFattura, MEMBRO_CLIENTE},
                               {dc_.TabellaArticoliInFattura, MEMBRO_ARTICOLI},
                               {dc_.TabellaVecchioClienteInFattura, MEMBRO_CLIENTE},
                               {dc_.TabellaVecchiArticoliInFattura, MEMBRO_ARTICOLI}};
        for (const Passo& p : passi) {
            const std::string membro = ResolvePath(temp + p.membro);
            if (!FileExists(membro))
                throw EFOpenError(
                    "Impossibile trovare il file relativo alla fattura "
                    "selezionata\nIl file potrebbe essere stato eliminato");
            try {
                p.tabella.LoadFromFileViaFormat(membro, &dc_.SaveFormat);
                if (!p.tabella.Active()) p.tabella.Open();
            } catch (const EFOpenError&) {
                // A missing file keeps its own message, while other errors are replaced by the
                // text about a damaged file. Both end in the outer handler, which reports them and
                // returns false.
                throw;
            } catch (const std::exception&) {
                throw EReadError(
                    "Impossibile caricare il file relativo alla fattura "
                    "selezionata.\nIl file potrebbe essere danneggiato");
            }
        }
        return true;
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "CaricaFattura", 1);
        return false;
    }
}

// Loads the document and then corrects its header with what the index knows. The index of the
// right type and year should be in memory; when the row is not found, the header keeps the values
// from the file.
bool TArchivioDocumenti::LeggiDocumento(int numero, std::string_view modificatore,
                                        std::string_view denominazione, TDateTime data) {
    if (!CaricaFattura(TDC::ComponiNomeFileDocumento(numero, modificatore, denominazione, data)))
        return false;
    // Renumbering moves the file and edits the index but does not rewrite the header inside the
    // file, so the number stored there can be out of date. The number asked for replaces it in
    // both header tables.
    for (TvekMemTable* t : {&dc_.TabellaClienteInFattura, &dc_.TabellaVecchioClienteInFattura}) {
        t->First();
        if (t->Eof()) continue;
        t->Edit();
        t->FieldByName("Numero")->SetAsInteger(numero);
        t->Post();
    }
    if (TrovaDocumento(numero, modificatore)) {
        TDataSet& elenco = dc_.TabellaFatture;
        TvekMemTable& testata = dc_.TabellaClienteInFattura;
        testata.First();
        if (!testata.Eof()) {
            testata.Edit();
            // For the payment state the index counts, not the copy in the file.
            testata.FieldByName("Pagato")->SetAsBoolean(elenco.FieldByName("Pagato")->AsBoolean());
            const TDateTime pagamento = elenco.FieldByName("DataPagamento")->AsDateTime();
            // A date of 0 in the index means none, and the header keeps its own.
            if (pagamento != 0) testata.FieldByName("DataPagamento")->SetAsDateTime(pagamento);
            testata.Post();
            PosizionaDatiBancariCliente(dc_.TabellaFiscaleClienti,
                                        testata.FieldByName("Denominazione")->AsString());
        }
    }
    // Blank lines are removed from the current lines only; the old copy stays as stored.
    EliminaRigheVuote();
    return true;
}

// Adds the display to LeggiDocumento through two optional callbacks: one shows the document just
// read, the other closes the view when reading fails.
bool TArchivioDocumenti::ApriDocumento(int numero, std::string_view modificatore,
                                       std::string_view denominazione, TDateTime data) {
    const bool letto = LeggiDocumento(numero, modificatore, denominazione, data);
    if (letto) {
        if (VisualizzaDocumento)
            VisualizzaDocumento(numero, std::string(modificatore), std::string(denominazione),
                                data);
    } else if (ChiudiDocumento) {
        ChiudiDocumento();
    }
    return letto;
}

bool TArchivioDocumenti::CaricaDocumento(const TChiaveDocumento& chiave) {
    return LeggiDocumento(chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data);
}

bool TArchivioDocumenti::SalvaFileDocumento(int anno, int mese, int giorno, int numero,
                                            std::string_view modificatore,
                                            std::string_view denominazione) {
    return SalvaFileDocumentoData(EncodeDate(anno, mese, giorno), numero, modificatore,
                                  denominazione);
}

bool TArchivioDocumenti::SalvaFileDocumentoData(TDateTime data, int numero,
                                                std::string_view modificatore,
                                                std::string_view denominazione) {
    return ComprimiFileFatturaTemp(dc_,
                                   PercorsoDocumento(numero, modificatore, denominazione, data));
}

// The file's path needs the name and date in the index row, so this must run before the row is
// deleted. A missing row or file is passed over in silence.
void TArchivioDocumenti::EliminaFileDocumento(int numero, std::string_view modificatore) {
    if (!TrovaDocumento(numero, modificatore)) return;
    TDataSet& t = dc_.TabellaFatture;
    const std::string percorso =
        PercorsoDocumento(numero, modificatore, t.FieldByName("Denominazione")->AsString(),
                          t.FieldByName("Data")->AsDateTime());
    if (FileExists(percorso)) DeleteFile(percorso);
}

void TArchivioDocumenti::EliminaRigheVuote() {
    TvekMemTable& righe = dc_.TabellaArticoliInFattura;
    if (!righe.Active()) return;
    // A column that the table does not have counts as empty.
    auto vuoto = [&](const char* nome) {
        TField* f = righe.FindField(nome);
        return !f || f->IsNull() || f->AsString().empty();
    };
    righe.First();
    while (!righe.Eof()) {
        // Deleting brings the next row under the cursor, so Next is called only when the row
        // stays; otherwise the second of two blank rows in a row would be skipped. A line with
        // just a price is kept.
        if (vuoto("Nome") && vuoto("Descrizione") && vuoto("Quantita") && vuoto("Misura") &&
            vuoto("Prezzo"))
            righe.Delete();
        else
            righe.Next();
    }
}

// Works on the row under the cursor in TabellaFatture and returns to stock the quantities of the
// document as stored, not those in the editing tables. A missing or unreadable file raises an
// error before the stock is touched. The result tells the caller whether the stock table needs
// saving.
bool TArchivioDocumenti::StornaMagazzino() {
    TDataSet& t = dc_.TabellaFatture;
    const std::string tipologia = t.FieldByName("Tipologia")->AsString();
    const TTipologiaDocumento* tipo = TrovaTipologia(tipologia);
    // A type that is not in the list still gets an archive, taken from its key.
    const std::string archivio = tipo ? tipo->TipoArchivio : ArchivioDaChiave(tipologia);
    const std::string percorso = ResolvePath(dc_.ComponiPercorsoDocumento(
        archivio, t.FieldByName("Fattura")->AsInteger(), t.FieldByName("Modificatore")->AsString(),
        t.FieldByName("Denominazione")->AsString(), t.FieldByName("Data")->AsDateTime()));
    if (!FileExists(percorso))
        throw EFOpenError("Il file del documento non esiste: " + ExtractFileName(percorso));
    // A folder of its own, so that the unpacked members do not overwrite those of the document
    // being edited.
    const std::string vecchio = CartellaTempDocumenti() + "Old/";
    ForceDirectories(vecchio);
    if (!EstraiFileFattura(percorso, vecchio))
        throw EReadError("Impossibile leggere il documento: " + ExtractFileName(percorso));
    TvekMemTable righe;
    righe.LoadFromFileViaFormat(ResolvePath(vecchio + MEMBRO_ARTICOLI), &dc_.SaveFormat);
    if (!righe.Active()) righe.Open();
    // The lines are in memory by now, so the unpacked members can go before the stock is moved.
    for (const char* membro : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE})
        if (FileExists(vecchio + membro)) DeleteFile(vecchio + membro);
    return TCalcolaImporti::Istanza().MuoviMagazzino(righe, true);
}

// Edits the tables in memory under the journal, stages every file change in the writer and makes
// the files change at the end in one step. False covers a document not found, a refusal by the
// user, a clash in the renumbering and an error; in the last three the tables go back to what they
// were.
bool TArchivioDocumenti::EliminaFattura(int numero, std::string_view modificatore, bool rinumera,
                                        bool magazzino) {
    // A pointer because the writer is made inside its own try block, yet has to live until the end
    // of the deletion.
    std::unique_ptr<TScritturaArchivio> scrittura;
    try {
        scrittura = std::make_unique<TScritturaArchivio>(dc_);
        // May replace the rows, so the document is looked up only afterwards.
        RileggiElencoSeCambiato(annoElenco_);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "EliminaFattura", 1);
        return false;
    }
    if (!TrovaDocumento(numero, modificatore)) {
        MsgError("MsgErr.NoDocFind", "Impossibile trovare la fattura.");
        return false;
    }
    TDcVantix& vantix = dc_.DcVantix();
    // The undo puts the tables in memory back: no file changes before the change is made.
    TGiornaleModifiche giornale;
    try {
        TvekMemTable& elenco = dc_.TabellaFatture;
        // Copied now because the row is deleted before the last use of these values.
        const TDateTime data = elenco.FieldByName("Data")->AsDateTime();
        const std::string tipologia = elenco.FieldByName("Tipologia")->AsString();
        const std::string denominazione = elenco.FieldByName("Denominazione")->AsString();
        const std::string mod(modificatore);
        const int anno = Anno(data);

        // The tables enter the journal before the first edit, since that is the state Annulla must
        // bring back.
        giornale.Tabella(elenco);
        giornale.Tabella(vantix.TabellaMagazzino);
        giornale.Tabella(vantix.TabellaMovimentiAgente);
        giornale.Tabella(vantix.TabellaFeDettaglio);

        bool magazzinoCambiato = false;
        if (magazzino) {
            try {
                magazzinoCambiato = StornaMagazzino();
            } catch (const std::exception& e) {
                // The quantities cannot come back: the user decides, nothing is changed yet.
                if (MsgQuestionParams(
                        "MsgQst.DeleteWithoutStock",
                        "Non è stato possibile restituire al magazzino le quantità del "
                        "documento ({0}). Eliminare comunque il documento senza aggiornare il "
                        "magazzino?",
                        {std::string(e.what())}) != IDYES) {
                    giornale.Annulla();
                    return false;
                }
            }
            // The stock step gives no promise about the cursor, so the document is found again.
            TrovaDocumento(numero, modificatore);
        }
        bool movimenti = EliminaMovimentoAgente(tipologia, numero, mod, data);

        const std::string percorso = PercorsoDocumento(numero, mod, denominazione, data);
        // A file that is already gone does not prevent the row from being deleted.
        if (FileExists(percorso)) scrittura->Rimuovi(percorso);
        // Delete acts on whatever row is current, so the cursor is placed again right before it,
        // and a failed search stops the deletion instead of removing another document.
        if (!TrovaDocumento(numero, modificatore))
            throw EInvalidOperation("Documento non più presente nell'elenco");
        elenco.Delete();
        // A later document of the same key must not inherit the line references.
        bool riferimenti = EliminaDettagliDocumentoFe(vantix.TabellaFeDettaglio,
                                                      IdDocFe(tipologia, numero, mod, data));
        if (rinumera) {
            TCambiRinumerazione cambi;
            // The row is already gone, so its number is free. After deleting 5 from 5, 6 and 7,
            // the range from 5 with no upper end and a shift of -1 turns 6 into 5 and 7 into 6.
            // Documents with another modifier keep their numbers.
            if (!RinumeraInterno(numero, -1, mod, -1, cambi, giornale, scrittura.get())) {
                giornale.Annulla();
                return false;
            }
            // Either the deletion or the renumbering is enough to make a table need saving.
            movimenti = movimenti || cambi.movimentiAgente;
            riferimenti = riferimenti || cambi.riferimentiFe;
        }
        if (magazzinoCambiato)
            scrittura->Tabella(vantix.TabellaMagazzino, vantix.PercorsoMagazzino());
        if (movimenti)
            scrittura->Tabella(vantix.TabellaMovimentiAgente, vantix.PercorsoMovimentiAgente());
        if (riferimenti)
            scrittura->Tabella(vantix.TabellaFeDettaglio, vantix.PercorsoFeDettaglio());
        PreparaElencoDocumenti(elenco, anno, *scrittura, true);
        // The files change first and the journal is closed after. If the writer fails, the journal
        // is still open and the tables can be put back.
        scrittura->Conferma();
        giornale.Conferma();
        return true;
    } catch (const std::exception& e) {
        // An error in the undo gets its own report, so that the one that caused the undo is still
        // reported below.
        try {
            giornale.Annulla();
        } catch (const std::exception& annullo) {
            ReportCaught(annullo, "", "EliminaFattura", 2);
        }
        ReportCaught(e, "Problema nell'eliminazione della fattura.", "EliminaFattura", 1);
        return false;
    }
}

// Asks the questions before EliminaFattura, which does the work. A refusal at the first question
// leaves everything as it was; the view is closed before the later ones.
bool TArchivioDocumenti::EliminaDocumentoConferma(int numero, std::string_view modificatore) {
    if (MsgQuestion("MsgQst.DeleteDoc", "Si desidera eliminare il documento selezionato?") != IDYES)
        return false;
    if (ChiudiDocumento) ChiudiDocumento();
    // Also puts the cursor on the row whose Protocollo is read below.
    if (!TrovaDocumento(numero, modificatore)) {
        MsgError("MsgErr.NoDocFind", "Impossibile trovare la fattura.");
        return false;
    }
    if (!dc_.TabellaFatture.FieldByName("Protocollo")->AsString().empty() &&
        ShowQuestionBox("Alla fattura è associato un protocollo SistemaTS. Proseguire solo se si "
                        "è già provveduto alla rettifica della fattura presso tale sistema. Si "
                        "desidera procedere all'eliminazione?") != IDYES)
        return false;
    bool rinumera = false;
    // The question about the later numbers appears only when the setting allows it; otherwise they
    // stay.
    if (GetConfigurazione()->ReadBool("Fatture", "CancellaAggiornaNumerazione", false))
        rinumera = MsgQuestion("MsgQst.UpdateNumeration",
                               "Aggiornare i numeri di documento successivi?") == IDYES;
    return EliminaFattura(numero, modificatore, rinumera, true);
}

// ---------------------------------------------------------------------------------------------
// Renumbering

bool TArchivioDocumenti::RinumeraInterno(int da, int a, const std::string& modificatore, int delta,
                                         TCambiRinumerazione& cambi, TGiornaleModifiche& giornale,
                                         TScritturaArchivio* scrittura) {
    // Shifts by delta the documents with this modifier numbered from da to a, where a negative a
    // means no upper end. Without a writer the files move at once through the journal; with one
    // the moves are only staged. The caller must already have put the index and the agent
    // movements in the journal, and must call Annulla on false, because some rows may have been
    // changed by then.
    cambi = {};
    TvekMemTable& t = dc_.TabellaFatture;
    if (!t.Active()) return true;
    struct Riga {
        int numero;
        TBookmark posizione;
    };
    // The walk only collects bookmarks. The edits come later, because they change the column the
    // table is sorted on and could disturb a walk in progress.
    std::vector<Riga> righe;
    std::set<int> spostati, fermi;
    t.First();
    while (!t.Eof()) {
        if (t.FieldByName("Modificatore")->AsString() == modificatore) {
            const int n = t.FieldByName("Fattura")->AsInteger();
            // With da 5 and a 7 the numbers 5, 6 and 7 move; with da 5 and a -1 every number from
            // 5 up does.
            if (da <= n && (a < 0 || n <= a)) {
                righe.push_back({n, t.GetBookmark()});
                spostati.insert(n);
            } else {
                fermi.insert(n);
            }
        }
        t.Next();
    }
    // A target held by a document outside the range is a clash, whichever way the shift goes;
    // targets inside the range are freed by the shift itself.
    std::vector<int> conflitti;
    // With 5, 6 and 7 present, moving 6 and 7 by -1 clashes, since 6 would become 5, which stays.
    // Moving all three by +1 does not: 6 and 7 are taken only by documents that move too.
    for (int n : spostati)
        if (fermi.count(n + delta)) conflitti.push_back(n + delta);
    if (!conflitti.empty()) {
        std::string elenco;
        // At most ten numbers go into the message, however many clash.
        for (std::size_t i = 0; i < conflitti.size() && i < 10; ++i)
            elenco += IntToStr(conflitti[i]) + modificatore + ",";
        MsgErrorParams("MsgWarn.NumerazioneOverlap",
                       "Esistono già fatture con la numerazione indicata: {0}...", {elenco});
        return false;
    }
    // Against the direction of the shift, so that no move meets a file not yet moved.
    std::sort(righe.begin(), righe.end(), [delta](const Riga& x, const Riga& y) {
        // With +1 the highest goes first: 7 to 8, then 6 to 7. With -1 the lowest goes first.
        return delta > 0 ? x.numero > y.numero : x.numero < y.numero;
    });
    const std::string cartella = CartellaArchivio(TipoCorrente);
    TDcVantix& vantix = dc_.DcVantix();
    TvekMemTable& riferimenti = vantix.TabellaFeDettaglio;
    if (!righe.empty() && riferimenti.Active() && riferimenti.RecordCount() > 0)
        giornale.Tabella(riferimenti, [&vantix] { vantix.SalvaFeDettaglio(); });
    // Staged moves leave every file where it is until the change is made: a target is free
    // when no file is there or the file there moves too.
    std::set<std::string> sorgenti;
    // The set must hold all the old paths before the first move is staged, because each target is
    // checked against it.
    if (scrittura) {
        for (const Riga& r : righe) {
            t.GotoBookmark(r.posizione);
            sorgenti.insert(ResolvePath(dc_.ComponiPercorsoDocumento(
                cartella, r.numero, modificatore, t.FieldByName("Denominazione")->AsString(),
                t.FieldByName("Data")->AsDateTime())));
        }
    }
    // The parameters da and a are file paths here and hide the range limits of the same names.
    auto sposta = [&](const std::string& da, const std::string& a) {
        if (!scrittura) return giornale.Sposta(da, a);
        // Fails if the source is missing, or if the target is taken by a file that is not itself
        // moving.
        if (!FileExists(da) || (FileExists(a) && !sorgenti.count(ResolvePath(a)))) return false;
        scrittura->Sposta(ResolvePath(da), a);
        return true;
    };
    for (const Riga& r : righe) {
        t.GotoBookmark(r.posizione);
        const std::string nome = t.FieldByName("Denominazione")->AsString();
        const TDateTime data = t.FieldByName("Data")->AsDateTime();
        const std::string tipologia = t.FieldByName("Tipologia")->AsString();
        const int nuovo = r.numero + delta;
        const std::string vecchioFile =
            dc_.ComponiPercorsoDocumento(cartella, r.numero, modificatore, nome, data);
        const std::string nuovoFile =
            dc_.ComponiPercorsoDocumento(cartella, nuovo, modificatore, nome, data);
        // One document whose file is missing or cannot be moved stops the whole renumbering.
        if (!sposta(vecchioFile, nuovoFile)) {
            MsgError("MsgErr.NumberUpdate", "Errore nella ridefinizione dei numeri di fattura.");
            return false;
        }
        t.Edit();
        // The path is built from the number, so the row has to change along with the file or the
        // document would no longer be found.
        t.FieldByName("Fattura")->SetAsInteger(nuovo);
        t.Post();
        // Rows still under the target key belong to no document (the one that held the number
        // moved first, or was deleted): they must not pass to this one.
        const std::string vecchioId = IdDocFe(tipologia, r.numero, modificatore, data);
        const std::string nuovoId = IdDocFe(tipologia, nuovo, modificatore, data);
        // This has to precede the move: done after it, it would delete the references just brought
        // to the new key.
        if (EliminaDettagliDocumentoFe(riferimenti, nuovoId)) cambi.riferimentiFe = true;
        if (SpostaDettagliFe(riferimenti, vecchioId, nuovoId)) cambi.riferimentiFe = true;
        // A successful search leaves the movements table on the row edited below. Its identifier
        // and its description both contain the number, so both are rebuilt.
        if (TrovaMovimentoAgente(tipologia, r.numero, modificatore, data)) {
            TDataSet& m = dc_.DcVantix().TabellaMovimentiAgente;
            const int anno = Anno(data);
            m.Edit();
            m.FieldByName("Identificativo")
                ->SetAsString(IdentificativoMovimentoAzienda(tipologia, nuovo, modificatore, anno));
            m.FieldByName("Descrizione")
                ->SetAsString(
                    DescrizioneMovimentoAgente(tipologia, nuovo, modificatore, anno, nome,
                                               t.FieldByName("ImportoTotale")->AsFloat()));
            m.Post();
            cambi.movimentiAgente = true;
        }
    }
    return true;
}

// Moves the files at once and saves the references, but saves neither the index nor the agent
// movements. movimentiAgente tells the caller whether the movements changed.
// RinumeraDocumentiESalva is the variant that writes everything.
bool TArchivioDocumenti::RinumeraDocumenti(int da, int a, std::string_view modificatore, int delta,
                                           bool& movimentiAgente) {
    TDcVantix& vantix = dc_.DcVantix();
    TGiornaleModifiche giornale;
    giornale.Tabella(dc_.TabellaFatture);
    giornale.Tabella(vantix.TabellaMovimentiAgente);
    // Set before the work starts, so a clash or an exception leaves it false.
    movimentiAgente = false;
    try {
        TCambiRinumerazione cambi;
        if (!RinumeraInterno(da, a, std::string(modificatore), delta, cambi, giornale)) {
            giornale.Annulla();
            return false;
        }
        if (cambi.riferimentiFe) {
            // The journal is told before the table is written, so it already knows of the save if
            // the write fails.
            giornale.Salvata(vantix.TabellaFeDettaglio);
            vantix.SalvaFeDettaglio();
        }
        giornale.Conferma();
        movimentiAgente = cambi.movimentiAgente;
        return true;
    } catch (...) {
        giornale.Annulla();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

TNomeDocumento LeggiNomeFileDocumento(std::string_view nomeFile, int anno) {
    // Takes apart a document's file name. "Doc12.A - Alfa (5-3-2024).zvt" gives number 12,
    // modifier "A", name "Alfa" and 5 March 2024. The year passed in is used when the name has
    // none that can be read.
    const std::string nome(nomeFile);
    TNomeDocumento esito;
    const auto separatore = nome.find(" - ");
    std::string chiave = nome.substr(0, separatore);
    const auto doc = chiave.find("Doc");
    // Text before "Doc" is dropped; a name without it is read from its start.
    chiave = doc == std::string::npos ? chiave : chiave.substr(doc + 3);
    const auto punto = chiave.find('.');
    esito.Numero = StrToInt(chiave.substr(0, punto));
    if (punto != std::string::npos) esito.Modificatore = chiave.substr(punto + 1);
    // A negative number marks a name that cannot be used; the callers test for it, and the other
    // fields stay at their defaults.
    if (esito.Numero < 0) return esito;

    const std::string resto = separatore == std::string::npos ? "" : nome.substr(separatore + 3);
    // The last pair of brackets holds the date, since the name may have brackets of its own, as in
    // "Alfa (Nord) (5-3-2024)".
    const auto aperta = resto.rfind('(');
    const auto chiusa = resto.rfind(')');
    if (aperta == std::string::npos || chiusa == std::string::npos || chiusa < aperta)
        throw EConvertError("'" + nome + "' is not a valid date");
    // Leaves out the space before the bracket; a bracket at the very start gives an empty name.
    esito.Denominazione = resto.substr(0, aperta >= 1 ? aperta - 1 : 0);
    const std::string data = resto.substr(aperta + 1, chiusa - aperta - 1);
    const auto primo = data.find('-');
    const auto ultimo = data.rfind('-');
    auto intero = [](const std::string& testo, int predefinito) {
        int valore = 0;
        return TryStrToInt(testo, valore) ? valore : predefinito;
    };
    // A part that is missing between the dashes or is not a number falls back to 1 for day and
    // month. "3-2024" has a single dash, so it reads as day 3, month 1, year 2024.
    const int giorno = intero(data.substr(0, primo), 1);
    const int mese = primo == std::string::npos || ultimo == primo
                         ? 1
                         : intero(data.substr(primo + 1, ultimo - primo - 1), 1);
    const int annoData = ultimo == std::string::npos ? anno : intero(data.substr(ultimo + 1), anno);
    esito.Data = EncodeDate(annoData, mese, giorno);
    return esito;
}

// Adds to tabella the index row of one document file. The result is empty on success, otherwise a
// text in brackets for the list of errors. Exceptions become such a text too, so one damaged
// document does not stop the others.
std::string TArchivioDocumenti::RigaDaDocumento(const std::string& cartella,
                                                const std::string& nome, int anno,
                                                std::string_view archivio, TDataSet& tabella,
                                                TvekMemTable& testata, const std::string& lavoro) {
    try {
        const TNomeDocumento parti = LeggiNomeFileDocumento(nome, anno);
        if (parti.Numero < 0) return "(non è stato possibile ricostruire il numero fattura)";
        if (!EstraiFileFattura(cartella + nome, lavoro, 2) || !FileExists(lavoro + MEMBRO_CLIENTE))
            return "(non è stato possibile leggere il file del documento)";
        testata.LoadFromFileViaFormat(ResolvePath(lavoro + MEMBRO_CLIENTE), &dc_.SaveFormat);
        if (!testata.Active()) testata.Open();
        testata.First();
        tabella.Append();
        // The header fills the row first, then the values in the file name replace its number,
        // modifier, date and name. The order matters because renumbering changes the file name but
        // not the header.
        if (!testata.Eof()) CopyFieldsByName(testata, tabella);
        tabella.FieldByName("Fattura")->SetAsInteger(parti.Numero);
        tabella.FieldByName("Modificatore")->SetAsString(parti.Modificatore);
        tabella.FieldByName("Data")->SetAsDateTime(parti.Data);
        tabella.FieldByName("Denominazione")->SetAsString(parti.Denominazione);
        // The header knows whether an "FT" file is an invoice or a credit note.
        TField* tipo = testata.Eof() ? nullptr : testata.FindField("Tipologia");
        // Without a usable type in the header, the archive itself is taken as the type.
        tabella.FieldByName("Tipologia")
            ->SetAsString(tipo && !tipo->AsString().empty() ? tipo->AsString()
                                                            : std::string(archivio));
        tabella.Post();
        return "";
    } catch (const std::exception& e) {
        // Drops a row that was only partly filled when the error came, so it does not end up in
        // the index.
        if (tabella.State() != TDataSetState::dsBrowse) tabella.Cancel();
        ReportCaught(e, "", "RicostruisciElencoDocumenti", 2);
        return "( " + std::string(e.what()) + " )";
    }
}

void TArchivioDocumenti::CompletaElencoRipristinato(int anno, const timespec& eta) {
    // The documents written after the copy was made: their rows come from their files, in
    // place of whatever row the copy had for their number.
    const std::string archivio = CartellaArchivio(TipoCorrente);
    const std::string cartella = dc_.ComponiCartellaAzienda(archivio);
    const std::string lavoro = CartellaTempDocumenti() + "Ricostruzione/";
    TvekMemTable& elenco = dc_.TabellaFatture;
    TvekMemTable testata;
    bool cambiato = false;
    // The pattern picks the year from the end of the name: for 2024 it is "*2024).zvt".
    for (const std::string& nome : ListFolder(cartella, "*" + IntToStr(anno) + ").zvt")) {
        struct stat st {};
        if (::stat(EncodeSystemPath(cartella + nome).c_str(), &st) != 0) continue;
        // Compared down to the nanosecond. A file with exactly the copy's time counts as already
        // included in it.
        if (st.st_mtim.tv_sec < eta.tv_sec ||
            (st.st_mtim.tv_sec == eta.tv_sec && st.st_mtim.tv_nsec <= eta.tv_nsec))
            continue;
        const TNomeDocumento parti = LeggiNomeFileDocumento(nome, anno);
        // The old row goes before the new one is added, otherwise the same number and modifier
        // would appear twice.
        if (parti.Numero >= 0 && TrovaDocumento(parti.Numero, parti.Modificatore)) elenco.Delete();
        // The call stands on the left of the || on purpose: with cambiato first, the files after
        // the first success would be skipped.
        cambiato =
            RigaDaDocumento(cartella, nome, anno, archivio, elenco, testata, lavoro).empty() ||
            cambiato;
    }
    for (const char* membro : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE})
        if (FileExists(lavoro + membro)) DeleteFile(lavoro + membro);
    // If no row was added, the index file is not written.
    if (!cambiato) return;
    elenco.SortOn("Fattura", 0);
    try {
        TScritturaArchivio scrittura(dc_);
        PreparaElencoDocumenti(elenco, anno, scrittura, true);
        scrittura.Conferma();
    } catch (const std::exception& e) {
        // The rows stand in memory; the next save writes them.
        ReportCaught(e, "", "CompletaElencoRipristinato", 2);
    }
}

// Builds a new index from the document files of the year and replaces the stored one only if
// EsitoRicostruzione agrees. TabellaFatture is not reloaded here. An error is reported and gives
// false, and the current type is put back in either case.
bool TArchivioDocumenti::RicostruisciElencoDocumenti(std::string_view archivio, int anno) {
    const std::string ricordato = TipoCorrente;
    bool confermato = false;
    try {
        ImpostaTipologia(archivio);
        // A change a killed program left half made is completed first, and files an earlier
        // version set aside come back, so the folder lists every document once.
        dc_.CompletaModificheArchivio();
        const std::string cartella = dc_.ComponiCartellaAzienda(archivio);
        const std::vector<std::string> nomi = ListFolder(cartella, "*" + IntToStr(anno) + ").zvt");
        // The rows go into a separate table, so refusing the result leaves the existing index as
        // it was.
        auto nuovo = CreateDesignedTable("TabellaFatture");
        if (!nuovo->Active()) nuovo->Open();
        // The headers are read into a table of their own; the document being edited stays.
        TvekMemTable testata;
        const std::string lavoro = CartellaTempDocumenti() + "Ricostruzione/";
        TStringList errori;
        const std::string prefisso =
            "Errore nel trattamento in ricostruzione archivio della fattura: '";
        // A document that fails adds a line to the list of errors and the loop goes on with the
        // next.
        for (const std::string& nome : nomi) {
            const std::string errore =
                RigaDaDocumento(cartella, nome, anno, archivio, *nuovo, testata, lavoro);
            if (!errore.empty()) errori.Add(prefisso + nome + "' " + errore);
        }
        for (const char* membro : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE})
            if (FileExists(lavoro + membro)) DeleteFile(lavoro + membro);
        confermato = EsitoRicostruzione(errori);
        if (confermato) {
            // The folder's order need not follow the numbers, and the index is kept sorted by
            // number.
            nuovo->SortOn("Fattura", 0);
            TScritturaArchivio scrittura(dc_);
            PreparaElencoDocumenti(*nuovo, anno, scrittura, false);
            scrittura.Conferma();
        }
    } catch (const std::exception& e) {
        ReportCaught(e, "", "RicostruisciElencoDocumenti", 2);
        confermato = false;
    }
    // Reached after success and after a caught error alike, since ImpostaTipologia replaced the
    // type above.
    ArchivioTipologia(ricordato);
    return confermato;
}

// Decides whether a rebuilt index is kept. Without errors it is, with no question. With errors the
// user is first offered the list as a file and then asked; saving the list or not has no effect on
// the result.
bool TArchivioDocumenti::EsitoRicostruzione(const TStringList& errori) {
    if (errori.Count() == 0) {
        MsgInfoTitled("MsgInfo.DbRebuildOk",
                      "La ricostruzione dell'archivio fatture è andata a buon fine.",
                      "Ricostruzione completata");
        return true;
    }
    if (ShowMessageBox("Non è stato possibile ricostruire i dati di " + IntToStr(errori.Count()) +
                           " documenti. Si desidera salvare l'elenco degli errori in modo da "
                           "poterlo sottoporre all'assistenza?",
                       "Errore ricostruzione", MB_YESNO | MB_ICONERROR) == IDYES) {
        FileDialogRequest richiesta;
        richiesta.title = "Salva elenco errori";
        richiesta.filter = "File di testo|*.txt|Tutti|*.*";
        richiesta.defaultExt = "txt";
        // Closing the dialog without a choice gives no path, and the last question still follows.
        if (const auto scelto = Ui().SaveFile(richiesta)) {
            std::string testo;
            for (int i = 0; i < errori.Count(); ++i) testo += errori[i] + "\r\n";
            WriteFileAtomically(*scelto, testo);
        }
    }
    return MsgQuestion("MsgQst.IgnoreDocErrors",
                       "Si desidera confermare comunque l'archivio fatture, non comprendente le "
                       "fatture che hanno generato errore?") == IDYES;
}

// ---------------------------------------------------------------------------------------------
// Chronology

int TArchivioDocumenti::TrovaDocumentoPosteriore(int numero, std::string_view modificatore,
                                                 TDateTime data) {
    // Looks for a lower number with a later date. With document 8 dated 7 March, checking number
    // 10 on 5 March returns 8. Equal dates are in order, and only documents with the same modifier
    // count. A hit leaves the cursor on that row; without one the cursor goes back and the result
    // is -1.
    TDataSet& t = dc_.TabellaFatture;
    if (!t.Active() || t.IsEmpty()) return -1;
    const TBookmark posizione = t.GetBookmark();
    t.First();
    while (!t.Eof()) {
        if (t.FieldByName("Modificatore")->AsString() == modificatore &&
            t.FieldByName("Fattura")->AsInteger() < numero &&
            t.FieldByName("Data")->AsDateTime() > data)
            return t.FieldByName("Fattura")->AsInteger();
        t.Next();
    }
    t.GotoBookmark(posizione);
    return -1;
}

bool TArchivioDocumenti::VerificaCronologia(int numero, std::string_view modificatore,
                                            TDateTime data) {
    const int trovato = TrovaDocumentoPosteriore(numero, modificatore, data);
    // With nothing out of order the answer is yes without a question; otherwise the user decides.
    if (trovato < 0) return true;
    return ShowMessageBox("Esistono fatture con data posteriore a quella indicata (fattura " +
                              IntToStr(trovato) + std::string(modificatore) +
                              "). La progressività delle fatture non risulta pertanto "
                              "garantita. Si desidera procedere comunque?",
                          "Attenzione!", MB_YESNO | MB_ICONWARNING) == IDYES;
}

std::pair<int, std::string> TArchivioDocumenti::PrimaRigaFuoriCronologia() {
    TDataSet& t = dc_.TabellaFatture;
    std::pair<int, std::string> trovata{-1, ""};
    if (!t.Active()) return trovata;
    // The fields once and no notice per row: the walk covers the whole year's index.
    TField* fattura = t.FieldByName("Fattura");
    TField* modificatore = t.FieldByName("Modificatore");
    TField* campoData = t.FieldByName("Data");
    // The date of the preceding row for each modifier, because each modifier has a sequence of its
    // own.
    std::map<std::string, TDateTime> precedenti;
    t.DisableControls();
    try {
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string mod = modificatore->AsString();
            const TDateTime data = campoData->AsDateTime();
            // The first row of a modifier has nothing to be compared with; it only records its
            // date.
            const auto [it, nuovo] = precedenti.try_emplace(mod, data);
            if (nuovo) continue;
            // Only the first case is kept. With 1, 5 and 3 March in number order, the third row is
            // the one returned.
            if (trovata.first < 0 && data < it->second) trovata = {fattura->AsInteger(), mod};
            // Updated even when the date goes back, so each row is compared with the one just
            // before it and not with the latest date seen.
            it->second = data;
        }
    } catch (...) {
        // DisableControls has to be matched by EnableControls on the way out by exception too, or
        // the controls would stay frozen.
        t.EnableControls();
        throw;
    }
    t.EnableControls();
    return trovata;
}

// Shows the warning and also returns its text. Number 12 with modifier "A" appears as "(12.A)",
// and without a modifier as "(12)".
std::string TArchivioDocumenti::SegnalaCronologia(int numero, std::string_view modificatore) {
    std::string testo =
        "Esistono documenti che non rispettano la sequenza cronologica di emissione (" +
        IntToStr(numero);
    if (!modificatore.empty()) testo += "." + std::string(modificatore);
    testo += ")";
    ShowWarningBox(testo);
    return testo;
}

// Renumbers within AnnoCorrente and saves all that changed in one step. On a clash or a failed
// move the tables are put back and the result is false; other errors put them back and then go on
// to the caller.
bool TArchivioDocumenti::RinumeraDocumentiESalva(int da, int a, std::string_view modificatore,
                                                 int delta) {
    TDcVantix& vantix = dc_.DcVantix();
    TScritturaArchivio scrittura(dc_);
    RileggiElencoSeCambiato(AnnoCorrente);
    // The undo puts the tables in memory back: no file changes before the change is made.
    TGiornaleModifiche giornale;
    // Entered after the reread, so that an undo brings back the rows the file holds and not older
    // ones.
    giornale.Tabella(dc_.TabellaFatture);
    giornale.Tabella(vantix.TabellaMovimentiAgente);
    try {
        TCambiRinumerazione cambi;
        if (!RinumeraInterno(da, a, std::string(modificatore), delta, cambi, giornale,
                             &scrittura)) {
            giornale.Annulla();
            return false;
        }
        // The index always changes files here, while these two tables are written only if the
        // renumbering touched them.
        if (cambi.movimentiAgente)
            scrittura.Tabella(vantix.TabellaMovimentiAgente, vantix.PercorsoMovimentiAgente());
        if (cambi.riferimentiFe)
            scrittura.Tabella(vantix.TabellaFeDettaglio, vantix.PercorsoFeDettaglio());
        PreparaElencoDocumenti(dc_.TabellaFatture, AnnoCorrente, scrittura, true);
        scrittura.Conferma();
        giornale.Conferma();
        return true;
    } catch (...) {
        // An error in the undo is only reported, so the throw below passes on the error that
        // started it.
        try {
            giornale.Annulla();
        } catch (const std::exception& annullo) {
            ReportCaught(annullo, "", "RinumeraDocumentiESalva", 2);
        }
        throw;
    }
}

bool TArchivioDocumenti::RicostruisciConConferma(int anno) {
    if (MsgQuestion("MsgQst.RestoreReports",
                    "La funzione di ripristino cercherà di ricostruire l'elenco documenti a "
                    "partire dai documenti esistenti. L'elenco attuale verrà irremediabilmente "
                    "sovrascritto. Si desidera continuare?") != IDYES)
        return false;
    // The archive is worked out from the current type, so the type must be set before this is
    // called.
    return RicostruisciElencoDocumenti(ArchivioDaChiave(ChiaveTipologia(TipoCorrente)), anno);
}
