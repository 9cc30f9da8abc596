/*
 * Walks a document list and builds the XML text of its ticked rows in memory, writing the target
 * once at the end. For each ticked row Dump works out the document's path, reads its two members
 * through TMembriDocumento, loads them into memory tables and appends their fields. A document
 * that fails on the way adds a line to the error list and the walk goes on. Esporta wraps this in
 * the progress window, and EsportaXmlDocumenti shows the collected errors afterwards.
 */
#include "reports/EsportaFatture.h"

#include <QCoreApplication>

#include "Support/Avanzamento.h"
#include "Support/Memo.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/CalcolaImporti.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// The base class wants a module list and this export has none to give. The list is static so that
// the reference handed to the base stays valid after the call.
const TElencoModuli& NessunModulo() {
    static const TElencoModuli moduli;
    return moduli;
}

void Campo(std::string& out, const char* rientro, const TField& f) {
    out += rientro;
    out += '<';
    out += f.FieldName();
    out += '>';
    out += f.AsString();
    out += "</";
    out += f.FieldName();
    out += ">\r\n";
}

}  // namespace

TEsportaFatture::TEsportaFatture(TDC& dc) : TTemplaterXML(NessunModulo()), dc_(dc) {}

void TEsportaFatture::Errore(int numero, const std::string& modificatore,
                             const std::string& cliente, TDateTime data, const std::string& testo) {
    // The shared formatter appends to a list, so a temporary one takes the single line, which is
    // then moved to this run's errors in the same form as the other exports use.
    TStringList righe;
    TEsportazioneDocumenti::AggiungiErroreEsportazione(righe, numero, modificatore, cliente, data,
                                                       testo);
    errori_.push_back(righe[0]);
}

bool TEsportaFatture::Esporta(TDataSet& elenco, const std::string& file) {
    errori_.clear();
    TFormAvanzamento* avanzamento = Avanzamento::Create();
    if (avanzamento) avanzamento->Avvia("Esportazione tabelle", "In attesa", true);
    // Closes the progress window on every way out of Esporta, an exception from Dump included.
    struct Chiudi {
        TFormAvanzamento* f;
        ~Chiudi() {
            if (f) f->close();
        }
    } chiudi{avanzamento};
    const bool interrotta = Dump(elenco, file, avanzamento);
    if (avanzamento) avanzamento->Aggiorna("Finalizzazione", 100, 100);
    return interrotta;
}

bool TEsportaFatture::Dump(TDataSet& elenco, const std::string& file,
                           TFormAvanzamento* avanzamento) {
    TField* selezione = elenco.FieldByName("Selezione");
    // A first pass counts the ticked rows, since the progress text "k di n" needs the total
    // beforehand.
    int n = 0;
    for (elenco.First(); !elenco.Eof(); elenco.Next())
        if (selezione->AsBoolean()) ++n;
    const TStringList lavoro = TEsportazioneDocumenti::FileLavoro();
    // The last document read stays in the work files, as after an unpacking on disk.
    TMembriDocumento membri;
    // Stays false until a read is tried, so that a run without one leaves the work files alone.
    bool letto = false;
    std::string out;
    int k = 0;
    int controlli = 0;
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        if (avanzamento && OsservaAvanzamento.Controllo)
            OsservaAvanzamento.Controllo(*avanzamento, ++controlli);
        QCoreApplication::processEvents();
        // The events must be processed first, otherwise a click on the stop button would not have
        // been seen yet. Rows that are not ticked pass through this check too.
        if (avanzamento && avanzamento->Interrotto()) {
            if (letto) membri.ScriviFileLavoro();
            return true;
        }
        const std::string tipologia = elenco.FieldByName("Tipologia")->AsString();
        const int numero = static_cast<int>(elenco.FieldByName("Fattura")->AsInteger());
        const std::string modificatore = elenco.FieldByName("Modificatore")->AsString();
        const std::string cliente = elenco.FieldByName("Denominazione")->AsString();
        const TDateTime data = elenco.FieldByName("Data")->AsDateTime();
        if (!selezione->AsBoolean()) continue;
        ++k;
        if (avanzamento) {
            const std::string stato =
                "Esportazione documento " + IntToStr(k) + " di " + IntToStr(n);
            avanzamento->Aggiorna(stato, k, n);
            if (OsservaAvanzamento.Stato) OsservaAvanzamento.Stato(*avanzamento, stato);
        }
        std::string documento;
        try {
            const TTipologiaDocumento* tipo = TrovaTipologia(tipologia);
            // A type that TrovaTipologia does not know is used as the archive name itself.
            documento = dc_.ComponiPercorsoDocumento(tipo ? tipo->TipoArchivio : tipologia, numero,
                                                     modificatore, cliente, data);
        } catch (const std::exception& e) {
            Errore(numero, modificatore, cliente, data, ExceptionMessage(e));
            continue;
        }
        // Set before the read because a failed one empties `membri` as well; writing it out then
        // deletes the work files instead of leaving those of an earlier document.
        letto = true;
        if (!membri.Leggi(documento)) {
            Errore(numero, modificatore, cliente, data,
                   "Impossibile aprire il file '" + documento + "'.");
            continue;
        }
        if (!membri.HaArticoli || !membri.HaCliente) {
            // Entry 0 is the articles file and entry 1 the customer file; when both are missing
            // the articles file is named.
            Errore(numero, modificatore, cliente, data,
                   "Impossibile aprire il file '" + lavoro[membri.HaArticoli ? 1 : 0] + "'.");
            continue;
        }
        TvekMemTable testata;
        TvekMemTable articoli;
        // Both tables are loaded before anything is added to `out`, so a document that cannot be
        // loaded leaves no half element in the text.
        try {
            TMemoryStream datiTestata(membri.Cliente);
            testata.LoadFromStreamViaFormat(datiTestata, &dc_.SaveFormat);
            TMemoryStream datiArticoli(membri.Articoli);
            articoli.LoadFromStreamViaFormat(datiArticoli, &dc_.SaveFormat);
        } catch (const std::exception& e) {
            Errore(numero, modificatore, cliente, data, ExceptionMessage(e));
            continue;
        }
        if (!testata.Active()) testata.Open();
        if (!articoli.Active()) articoli.Open();
        out += "<Fattura>\r\n";
        testata.First();
        for (int i = 0; i < testata.FieldCount(); ++i) Campo(out, "\t", *testata.Fields()[i]);
        out += "\t<Articolo>\r\n";
        for (articoli.First(); !articoli.Eof(); articoli.Next()) {
            try {
                CalcolaImportiRiga(articoli);
            } catch (const std::exception& e) {
                Errore(numero, modificatore, cliente, data, ExceptionMessage(e));
                // Only this item line is left out; the loop goes on with the next one of the same
                // document.
                continue;
            }
            for (int i = 0; i < articoli.FieldCount(); ++i) {
                try {
                    Campo(out, "\t\t", *articoli.Fields()[i]);
                } catch (const std::exception& e) {
                    Errore(numero, modificatore, cliente, data, ExceptionMessage(e));
                    break;
                }
            }
        }
        out += "\t</Articolo>\r\n</Fattura>\r\n";
    }
    if (letto) membri.ScriviFileLavoro();
    // Reached only after the last row. With no ticked row the target becomes an empty file.
    WriteFileAtomically(file, out);
    return false;
}

void EsportaXmlDocumenti(TDC& dc, TDataSet& elenco, const std::string& file,
                         const TOsservaAvanzamento& osserva) {
    TEsportaFatture esporta(dc);
    esporta.OsservaAvanzamento = osserva;
    // After a stop the errors are not shown, even if some were collected.
    if (esporta.Esporta(elenco, file) || esporta.Errori().empty()) return;
    TFormMemo* memo = Memo::Create();
    if (!memo) return;
    std::string testo;
    for (const std::string& riga : esporta.Errori()) testo += (testo.empty() ? "" : "\r\n") + riga;
    memo->setWindowTitle(Q("Errori nell'esportazione XML"));
    memo->SetText(testo);
    ShowModal(*memo);
}
