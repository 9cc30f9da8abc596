/*
 * Exports the documents of a period from the yearly index files into the two tables of a
 * destination. Esegui clears the log, lets the destination prepare itself, counts the matching
 * documents for the progress bar and then goes archive by archive and year by year. EsportaAnno
 * opens each document of an index, and RigaDocumento and RigaArticolo append its header and item
 * lines. Errors are logged per document without ending the walk, whereas a stop travels up as -1.
 * The last document read is kept in `ultimo_` and written to the work files at the end.
 */
#include "reports/EsportazioneDocumenti.h"

#include <QCoreApplication>

#include "Support/Avanzamento.h"
#include "Support/Cartelle.h"
#include "Support/DateHelpers.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/odbc/Odbc.h"
#include "platform/zip/Zip.h"

namespace {

// These names serve twice: as the members looked up inside a document archive and as the names of
// the work files on disk.
constexpr const char* kArticoli = "Articoli.aft";
constexpr const char* kCliente = "Cliente.cft";

bool TipoTesto(TFieldType tipo) {
    return tipo == ftString || tipo == ftFixedChar || tipo == ftWideString || tipo == ftMemo;
}

// The key fields of the index row the walk stands on.
struct Chiave {
    int numero = 0;
    std::string modificatore;
    std::string cliente;
    TDateTime data = 0;
    std::string tipologia;
};

// The values are copied, so the key does not depend on where the index stands later.
Chiave LeggiChiave(TDataSet& indice) {
    Chiave c;
    c.numero = static_cast<int>(indice.FieldByName("Fattura")->AsInteger());
    c.modificatore = indice.FieldByName("Modificatore")->AsString();
    c.cliente = indice.FieldByName("Denominazione")->AsString();
    c.data = indice.FieldByName("Data")->AsDateTime();
    c.tipologia = indice.FieldByName("Tipologia")->AsString();
    return c;
}

// The index calls the number "Fattura", the exported tables "Numero". The customer of the key is
// not written here.
void ImpostaChiavi(TDataSet& riga, const Chiave& c) {
    riga.FieldByName("Numero")->SetAsInteger(c.numero);
    riga.FieldByName("Modificatore")->SetAsString(c.modificatore);
    riga.FieldByName("Data")->SetAsDateTime(c.data);
    riga.FieldByName("Tipologia")->SetAsString(c.tipologia);
}

// Null booleans become false, while null fields of other types stay null.
void BooleaniVuoti(TDataSet& riga) {
    for (int i = 0; i < riga.FieldCount(); ++i) {
        TField* f = riga.Fields()[i];
        if (f->DataType() == ftBoolean && f->IsNull()) f->SetAsBoolean(false);
    }
}

// Flattens the text fields that hold a value, and sets a field only if its text really changes.
void Appiattisci(TDataSet& riga) {
    for (int i = 0; i < riga.FieldCount(); ++i) {
        TField* f = riga.Fields()[i];
        if (TipoTesto(f->DataType()) && !f->IsNull()) {
            const std::string testo = f->AsString();
            const std::string piatto = AppiattisciTesto(testo);
            if (piatto != testo) f->SetAsString(piatto);
        }
    }
}

}  // namespace

// Loads the two members into memory. An archive that cannot be opened or extracted resets the
// whole object and returns false, so no half-read document remains. A member that is merely absent
// is not a failure: the result is true and its Ha flag stays false, which callers must check
// before using the bytes.
bool TMembriDocumento::Leggi(const std::string& documento) {
    *this = {};
    try {
        TUnZip zip;
        zip.Open(documento);
        const int articoli = zip.IndexOf(kArticoli);
        const int cliente = zip.IndexOf(kCliente);
        if (articoli >= 0) Articoli = zip.ExtractBytes(articoli);
        if (cliente >= 0) Cliente = zip.ExtractBytes(cliente);
        HaArticoli = articoli >= 0;
        HaCliente = cliente >= 0;
        Letto = true;
    } catch (const std::exception&) {
        *this = {};
    }
    return Letto;
}

// The file of an absent member is deleted, otherwise the one left by an earlier document would
// pass for part of this one.
void TMembriDocumento::ScriviFileLavoro() const {
    const TStringList lavoro = TEsportazioneDocumenti::FileLavoro();
    if (HaArticoli)
        WriteFileAtomically(lavoro[0], Articoli);
    else
        DeleteFile(lavoro[0]);
    if (HaCliente)
        WriteFileAtomically(lavoro[1], Cliente);
    else
        DeleteFile(lavoro[1]);
}

std::string AppiattisciTesto(std::string_view testo) {
    // The joining character is the single byte 0xA7, the section sign in the 8-bit Western code
    // pages.
    return JoinLinesWithChar(testo, '\xA7', false);
}

// `dc` and `destinazione` are held by reference and must outlive this object. `avanzamento` may be
// null: the run then shows no progress and cannot be stopped.
TEsportazioneDocumenti::TEsportazioneDocumenti(TDC& dc, TDestinazioneEsportazione& destinazione,
                                               TFormAvanzamento* avanzamento)
    : dc_(dc), destinazione_(destinazione), avanzamento_(avanzamento) {}

std::string TEsportazioneDocumenti::FileLog() {
    return UserAppSubDir("logs") + "exportODBC.txt";
}

std::string TEsportazioneDocumenti::CartellaLavoro() {
    return SharedSubDir("ExportsTemp");
}

// The order is relied on by index: 0 is the articles file, 1 the customer file.
TStringList TEsportazioneDocumenti::FileLavoro() {
    const std::string cartella = CartellaLavoro();
    TStringList file;
    file.Add(cartella + kArticoli);
    file.Add(cartella + kCliente);
    return file;
}

// More than a query: each call advances the check counter, calls the observer and processes
// pending events. The events come before the test so that a click on the stop button is already
// taken into account.
bool TEsportazioneDocumenti::EsportazioneInterrotta() {
    ++controlli_;
    if (avanzamento_ && OsservaAvanzamento.Controllo)
        OsservaAvanzamento.Controllo(*avanzamento_, controlli_);
    QCoreApplication::processEvents();
    return avanzamento_ != nullptr && avanzamento_->Interrotto();
}

void TEsportazioneDocumenti::Avanza(const std::string& stato, int posizione, int massimo) {
    if (!avanzamento_) return;
    avanzamento_->Aggiorna(stato, posizione, std::max(massimo, 0));
    if (OsservaAvanzamento.Stato) OsservaAvanzamento.Stato(*avanzamento_, stato);
}

// Rewrites the whole file from the errors gathered so far; with none it leaves an empty file,
// which is how Esegui clears the log of the previous run.
void TEsportazioneDocumenti::ScriviLog() {
    WriteFileAtomically(FileLog(), erroriRun_.Count() == 0 ? std::string() : erroriRun_.Text());
}

// An empty archive in the request takes every known code. One that matches no code gives an empty
// list, and the run then completes without exporting a document.
std::vector<std::string> TEsportazioneDocumenti::Archivi(
    const TRichiestaEsportazione& richiesta) const {
    std::vector<std::string> archivi;
    const std::unique_ptr<TStringList> codici = ElencoTipiArchivio();
    for (int i = 0; i < codici->Count(); ++i)
        if (richiesta.Archivio.empty() || richiesta.Archivio == (*codici)[i])
            archivi.push_back((*codici)[i]);
    return archivi;
}

// Each archive has one index per year: archive "A" and 2024 give "A2024.DAT" if NomeSicuroPerFile
// leaves the name as it is.
std::string TEsportazioneDocumenti::IndiceAnno(const std::string& cartellaDati,
                                               const std::string& archivio, int anno) const {
    const std::string nome =
        NomeSicuroPerFile(archivio + IntToStr(anno), "elenco dei documenti") + ".DAT";
    return ResolvePath(cartellaDati + nome);
}

// Returns false when the run is stopped, also during the preparation or the count. The state of an
// earlier run is reset first, so the same object can run again.
bool TEsportazioneDocumenti::Esegui(const TRichiestaEsportazione& richiesta) {
    ForceDirectories(CartellaLavoro());
    erroriRun_.Clear();
    controlli_ = 0;
    ultimo_ = {};
    letto_ = false;
    ScriviLog();
    Avanza("Cancellazione tabelle", 0, 100);
    if (EsportazioneInterrotta()) return false;
    // The destination receives the stop check as a callback, so a long preparation can be
    // interrupted as well.
    if (!destinazione_.Prepara([this] { return EsportazioneInterrotta(); })) return false;
    const std::string cartellaDati = dc_.ComponiCartellaDati(false, "Data");
    const int totale = ContaDocumentiDaEsportare(richiesta, cartellaDati);
    if (EsportazioneInterrotta()) return false;
    bool completata = true;
    for (const std::string& archivio : Archivi(richiesta))
        if (EsportaPeriodo(richiesta, cartellaDati, archivio, totale) < 0) {
            completata = false;
            break;
        }
    // Also done after a stop in the walk, but only if a read was tried; otherwise the work files
    // stay as they were.
    if (letto_) ultimo_.ScriviFileLavoro();
    return completata;
}

// Counts the documents the export pass will select, as the maximum of the progress bar. Years
// without an index file are passed over.
int TEsportazioneDocumenti::ContaDocumentiDaEsportare(const TRichiestaEsportazione& richiesta,
                                                      const std::string& cartellaDati) {
    int conta = 0;
    for (const std::string& archivio : Archivi(richiesta))
        for (int anno = YearOf(richiesta.PrimaData); anno <= YearOf(richiesta.UltimaData); ++anno) {
            const std::string percorso = IndiceAnno(cartellaDati, archivio, anno);
            if (!FileExists(percorso)) continue;
            TvekMemTable indice;
            try {
                indice.LoadFromFileViaFormat(percorso, &dc_.SaveFormat);
            } catch (const std::exception&) {
                // Only the bar's maximum: the export pass offers the index's backup.
                continue;
            }
            if (!indice.Active()) indice.Open();
            TField* data = indice.FieldByName("Data");
            TField* cliente = indice.FieldByName("Denominazione");
            for (indice.First(); !indice.Eof(); indice.Next()) {
                const TDateTime d = data->AsDateTime();
                // Both dates are included. EsportaAnno applies the same test in its negative form,
                // and the two must change together or the bar's maximum no longer matches the rows
                // exported.
                if (d >= richiesta.PrimaData && d <= richiesta.UltimaData &&
                    (richiesta.Cliente.empty() || cliente->AsStringView() == richiesta.Cliente))
                    ++conta;
            }
        }
    return conta;
}

// Sums the documents of the years from the first to the last date, both included. A negative
// result from one year means a stop and is passed on at once as -1, not added.
int TEsportazioneDocumenti::EsportaPeriodo(const TRichiestaEsportazione& richiesta,
                                           const std::string& cartellaDati,
                                           const std::string& archivio, int totale) {
    int esportati = 0;
    for (int anno = YearOf(richiesta.PrimaData); anno <= YearOf(richiesta.UltimaData); ++anno) {
        const int n = EsportaAnno(anno, archivio, richiesta, cartellaDati, totale);
        if (n < 0) return -1;
        esportati += n;
    }
    return esportati;
}

// Every error line starts with the document's file name, followed by a colon and the text.
// ComponiNomeFileDocumento may raise for odd keys, and the fallback then uses just the prefix, the
// number and the customer.
void TEsportazioneDocumenti::AggiungiErroreEsportazione(TStringList& errori, int numero,
                                                        std::string_view modificatore,
                                                        std::string_view cliente, TDateTime data,
                                                        std::string_view testo) {
    std::string nome;
    try {
        nome = TDC::ComponiNomeFileDocumento(numero, modificatore, cliente, data);
    } catch (const std::exception&) {
        // A name that cannot be a file name still identifies its document in the log.
        nome =
            std::string(TDC::PrefissoDocumento) + IntToStr(numero) + " - " + std::string(cliente);
    }
    errori.Add(nome + ": " + std::string(testo));
}

// Exports one year of one archive. Returns the number of documents processed, 0 when the year has
// no index, -1 after a stop. Errors go to a local list first and join those of the run when the
// year ends or is stopped.
int TEsportazioneDocumenti::EsportaAnno(int anno, const std::string& archivio,
                                        const TRichiestaEsportazione& richiesta,
                                        const std::string& cartellaDati, int totale) {
    const std::string percorso = IndiceAnno(cartellaDati, archivio, anno);
    if (!FileExists(percorso)) return 0;
    TStringList errori;
    TvekMemTable indice;
    // Not guarded by a try here: an exception from this load leaves the method and ends the run.
    dc_.CaricaTabellaConBackup(&indice, percorso, &dc_.SaveFormat);
    if (!indice.Active()) indice.Open();
    const TStringList lavoro = FileLavoro();
    int processati = 0;
    for (indice.First(); !indice.Eof(); indice.Next()) {
        if (EsportazioneInterrotta()) {
            // The lines found so far stay in the log of the stopped run.
            for (int i = 0; i < errori.Count(); ++i) erroriRun_.Add(errori[i]);
            ScriviLog();
            return -1;
        }
        Avanza("Esportazione documento " + IntToStr(processati) + " di " + IntToStr(totale),
               processati, totale);
        const Chiave c = LeggiChiave(indice);
        if (c.data < richiesta.PrimaData || c.data > richiesta.UltimaData ||
            (!richiesta.Cliente.empty() && richiesta.Cliente != c.cliente))
            continue;
        // Binds the key of the current row, so that the checks below only supply the text.
        auto errore = [&](const std::string& testo) {
            AggiungiErroreEsportazione(errori, c.numero, c.modificatore, c.cliente, c.data, testo);
        };
        std::string documento;
        try {
            documento =
                dc_.ComponiPercorsoDocumento(archivio, c.numero, c.modificatore, c.cliente, c.data);
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
            continue;
        }
        // A reference to the member, not a local copy: what is read here is what Esegui finally
        // writes to the work files. `letto_` is set before the read because a failed one empties
        // `ultimo_` too, and the work files are then deleted.
        TMembriDocumento& membri = ultimo_;
        letto_ = true;
        if (!membri.Leggi(documento)) {
            errore("Impossibile aprire il file '" + documento + "'.");
            continue;
        }
        if (!membri.HaArticoli) {
            errore("Impossibile aprire il file '" + lavoro[0] + "'.");
            continue;
        }
        if (!membri.HaCliente) {
            errore("Impossibile aprire il file '" + lavoro[1] + "'.");
            continue;
        }
        // Header and item lines have separate try blocks, so a header that fails to load is logged
        // and the lines are still exported.
        try {
            TvekMemTable testata;
            TMemoryStream dati(membri.Cliente);
            testata.LoadFromStreamViaFormat(dati, &dc_.SaveFormat);
            if (!testata.Active()) testata.Open();
            // Only the first row of the header table is exported.
            testata.First();
            RigaDocumento(testata, indice, errori);
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
        }
        try {
            TvekMemTable articoli;
            TMemoryStream dati(membri.Articoli);
            articoli.LoadFromStreamViaFormat(dati, &dc_.SaveFormat);
            if (!articoli.Active()) articoli.Open();
            int posizione = 0;
            // The position counts from 0 and advances for a refused line too, so the later lines
            // keep their place in the document.
            for (articoli.First(); !articoli.Eof(); articoli.Next())
                RigaArticolo(articoli, posizione++, indice, errori);
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
        }
        // Documents whose header or lines were refused count as well; those left by a `continue`
        // above do not.
        ++processati;
    }
    for (int i = 0; i < errori.Count(); ++i) erroriRun_.Add(errori[i]);
    // The log must be on disk before the question below, since a yes opens that file. The question
    // depends on this year's errors alone, so it can come up once for each archive and year.
    ScriviLog();
    if (errori.Count() > 0 &&
        MsgBox("MsgErr.ExportODBC",
               "Sono stati rilevati errori nell'esportazione dei documenti. Si desidera "
               "visualizzare il log degli errori?",
               "Rilevati errori in esportazione", MB_ICONERROR | MB_YESNO) == IDYES) {
        ShellOpenDocument(nullptr, FileLog(), "Errore");
    }
    return processati;
}

// Called from the catch blocks of the two row methods. It logs the refusal under the document's
// name and takes the table out of its pending insert, so that the next row can be appended.
void TEsportazioneDocumenti::Rifiutata(TDataSet& tabella, const std::exception& e,
                                       const std::string& prefisso, TDataSet& indice,
                                       TStringList& errori) {
    const Chiave c = LeggiChiave(indice);
    AggiungiErroreEsportazione(errori, c.numero, c.modificatore, c.cliente, c.data,
                               prefisso + ":" + ExceptionMessage(e));
    // An ODBC error can carry several diagnostics; each one gets its own line with state and text
    // after the general message.
    if (const auto* odbc = dynamic_cast<const EOdbcError*>(&e))
        for (const TOdbcDiagnostica& d : odbc->Diagnostiche())
            AggiungiErroreEsportazione(errori, c.numero, c.modificatore, c.cliente, c.data,
                                       d.Stato + ":" + d.Testo);
    // A failure while cancelling is swallowed: the refusal is already logged, and an exception
    // here would escape the caller's catch block.
    try {
        if (tabella.State() == TDataSetState::dsInsert || tabella.State() == TDataSetState::dsEdit)
            tabella.Cancel();
    } catch (const std::exception&) {
    }
}

// Appends one header row to the destination. Any exception up to Registra is turned into log lines
// by Rifiutata and does not reach the caller.
void TEsportazioneDocumenti::RigaDocumento(TDataSet& testata, TDataSet& indice,
                                           TStringList& errori) {
    TDataSet& t = destinazione_.Documenti();
    const Chiave c = LeggiChiave(indice);
    try {
        t.Append();
        CopyFieldsByName(testata, t);
        BooleaniVuoti(t);
        // Set after the copy by name, so the values of the index replace those stored in the
        // document.
        ImpostaChiavi(t, c);
        // These two amounts are set again as numbers after the general copy, and only where both
        // tables have the field.
        for (const char* campo : {"ScostamentoScorporoNegativo", "ScostamentoScorporoPositivo"})
            if (TField* f = t.FindField(campo))
                if (TField* s = testata.FindField(campo)) f->SetAsFloat(s->AsFloat());
        // Comes after the keys so that their texts are flattened too, and before Post, while the
        // row can still be edited.
        if (destinazione_.AppiattisceTesti()) Appiattisci(t);
        t.Post();
        // Called only once the row has been posted.
        destinazione_.Registra(t);
    } catch (const std::exception& e) {
        Rifiutata(t, e, "Doc." + IntToStr(c.numero), indice, errori);
    }
}

// Appends one item line in the same way; a refused line does not stop those after it.
void TEsportazioneDocumenti::RigaArticolo(TDataSet& articoli, int posizione, TDataSet& indice,
                                          TStringList& errori) {
    TDataSet& t = destinazione_.Righe();
    const Chiave c = LeggiChiave(indice);
    try {
        t.Append();
        CopyFieldsByName(articoli, t);
        // Stores the position counted from 0, and only for destinations that have this column.
        if (destinazione_.ConIdxArticolo()) t.FieldByName("IdxArticolo")->SetAsInteger(posizione);
        ImpostaChiavi(t, c);
        BooleaniVuoti(t);
        if (destinazione_.AppiattisceTesti()) Appiattisci(t);
        t.Post();
        destinazione_.Registra(t);
    } catch (const std::exception& e) {
        // The log counts lines from 1: the line at position 0 of document 12 is reported as
        // "Doc.12 ArtIdx.1".
        Rifiutata(t, e, "Doc." + IntToStr(c.numero) + " ArtIdx." + IntToStr(posizione + 1), indice,
                  errori);
    }
}
