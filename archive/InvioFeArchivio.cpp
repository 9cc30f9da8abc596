/*
 * Runs the electronic-invoice commands by building a TFatturaElettronica over the archive for one
 * command at a time. For a sending, the writer calls back into CaricaDocumento, which replaces the
 * archive's type, index and current document. A TRipristino created before the writer puts the
 * earlier state back when the command ends, by return or by exception. The detail view needs no
 * writer: it joins the table of sent invoices to the table of outcomes and shows the matching rows
 * in a temporary table.
 */
#include "archive/InvioFeArchivio.h"

#include <QPointer>
#include <set>

#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/VisualizzaTabella.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "fiscal/EsitaFe.h"
#include "fiscal/FatturaElettronica.h"
#include "platform/base/Numbers.h"
#include "platform/db/Fields.h"
#include "platform/ui/UiRequests.h"
#include "platform/ui/UiService.h"

namespace {

// The loaded index (type and year) and the main window's document come back at the end of a
// command that loaded others.
class TRipristino {
public:
    explicit TRipristino(TArchivioDocumenti& archivio)
        : archivio_(archivio), tipo_(archivio.TipoCorrente), anno_(archivio.AnnoElenco()) {}
    // A destructor that lets an exception out ends the program, so failures are reported here. The
    // saved type is written back before the index is reloaded, because the reload works on the
    // current type. A saved year of 0 restores the type without loading an index.
    ~TRipristino() {
        try {
            if (DocumentiCaricati && archivio_.RipristinaDocumentoMostrato)
                archivio_.RipristinaDocumentoMostrato();
            archivio_.TipoCorrente = tipo_;
            if (anno_ != 0) archivio_.CaricaElencoDocumenti(anno_);
        } catch (const std::exception& e) {
            ReportCaught(e, e.what(), "InvioFeArchivio", 1);
        }
    }
    TRipristino(const TRipristino&) = delete;
    TRipristino& operator=(const TRipristino&) = delete;
    // Set by the loading callback of InviaFatture. Outcome reading and manual outcomes leave it
    // false, so they do not show the main window's document again.
    bool DocumentiCaricati = false;

private:
    TArchivioDocumenti& archivio_;
    std::string tipo_;
    int anno_;
};

}  // namespace

namespace InvioFeArchivio {

// The order matters: the type selects which index the year loads, and the document is then read
// through that index. A document that cannot be read stops here, before the print tables are
// touched. PreparaTabelleStampa is optional; without it the print tables stay as they are.
bool CaricaDocumento(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave) {
    archivio.ImpostaTipologia(chiave.Tipologia);
    archivio.CaricaElencoDocumenti(YearOf(chiave.Data));
    if (!archivio.LeggiDocumento(chiave.Numero, chiave.Modificatore, chiave.Denominazione,
                                 chiave.Data))
        return false;
    if (archivio.PreparaTabelleStampa) archivio.PreparaTabelleStampa();
    // The writer reads the document's own index row, wherever the print tables moved it.
    return archivio.TrovaDocumento(chiave.Numero, chiave.Modificatore);
}

bool InviaFatture(TArchivioDocumenti& archivio, const std::vector<TChiaveDocumento>& chiavi,
                  const std::string& destinazione, bool firma) {
    // Declared before the writer, so it is destroyed after it and also outlives the callback that
    // refers to it.
    TRipristino ripristino(archivio);
    TFatturaElettronica fattura(archivio.Dc(), archivio);
    // The flag is raised before the load, since a load that fails halfway may already have
    // replaced the current document.
    fattura.CaricaDocumento = [&archivio, &ripristino](const TChiaveDocumento& chiave) {
        ripristino.DocumentiCaricati = true;
        return CaricaDocumento(archivio, chiave);
    };
    return fattura.InviaFatture(chiavi, destinazione, firma);
}

// Callers must stop on an empty result: an empty destination given to InviaFatture together with a
// signature means mailing, not a file.
std::string ChiediFileArchivio() {
    FileDialogRequest richiesta;
    richiesta.title = "Salva archivio fatture elettroniche";
    richiesta.filter = "File ZIP (*.zip)|*.ZIP|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "ZIP";
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    return scelto ? *scelto : std::string();
}

bool VerificaEsiti(TArchivioDocumenti& archivio) {
    TRipristino ripristino(archivio);
    TFatturaElettronica fattura(archivio.Dc(), archivio);
    return fattura.VerificaEsiti();
}

bool EsitaManualmente(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave,
                      QWidget* owner) {
    QPointer<TFormEsitaFe> form = EsitaFe::Create(owner);
    if (!form) return false;
    // The form is tested again after the modal loop, because the QPointer becomes null if the form
    // was destroyed while it ran.
    const bool ok = ShowModal(*form) == mrOk && form;
    bool registrato = false;
    // The inner block makes the archive's restoration finish before the form is deleted.
    if (ok) {
        TRipristino ripristino(archivio);
        TFatturaElettronica fattura(archivio.Dc(), archivio);
        registrato =
            fattura.ImpostaEsitoManuale(chiave, form->Positivo ? "OK" : "KO",
                                        "Esito impostato maualmente", "MAN", form->Messaggio, "");
    }
    delete form.data();
    return registrato;
}

// Works in two passes: it collects the file numbers under which the document was sent, then copies
// the outcome rows bearing one of them. If the document was sent in files 12 and 15, outcomes of
// 12 and 15 are copied and one of 13 is skipped. A document never sent gives an empty table, which
// is still shown.
void MostraDettaglioEsito(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave) {
    TDcVantix& vantix = archivio.Dc().DcVantix();
    TDataSet& fatture = vantix.TabellaFeInvioFatture;
    TvekMemTable& esiti = vantix.TabellaFeEsito;
    if (!fatture.Active()) fatture.Open();
    if (!esiti.Active()) esiti.Open();
    const std::string id = chiave.GetIdFattura();
    std::set<int> file;
    for (fatture.First(); !fatture.Eof(); fatture.Next())
        if (fatture.FieldByName("IdFattura")->AsString() == id &&
            fatture.FieldByName("Numero")->AsInteger() == chiave.Numero &&
            fatture.FieldByName("Modificatore")->AsString() == chiave.Modificatore &&
            fatture.FieldByName("Tipologia")->AsString() == chiave.Tipologia &&
            fatture.FieldByName("Data")->AsDateTime() == chiave.Data)
            file.insert(static_cast<int>(fatture.FieldByName("ProgressivoFile")->AsInteger()));

    TvekMemTable dettaglio;
    // Only the structure is copied; the rows are added below after the file check.
    dettaglio.CreateTableAs(&esiti, mtcpoStructure);
    dettaglio.Open();
    for (esiti.First(); !esiti.Eof(); esiti.Next()) {
        if (!file.contains(static_cast<int>(esiti.FieldByName("ProgressivoFile")->AsInteger())))
            continue;
        dettaglio.Append();
        for (int i = 0; i < esiti.FieldCount(); ++i) {
            TField* da = esiti.Fields()[i];
            TField* a = dettaglio.FindField(da->FieldName());
            // Empty values are left null in the copy, and fields the copy does not have are passed
            // over.
            if (a != nullptr && !da->IsNull() && !da->AsString().empty())
                a->SetAsVariant(da->AsVariant());
        }
        dettaglio.Post();
    }
    dettaglio.First();
    QPointer<TFormVisualizzaTabella> viewer = VisualizzaTabella::Create();
    if (!viewer) return;
    viewer->MostraTabella(
        "Di seguito sono riportati gli esiti della fattura " + chiave.GetNumeroCompleto(),
        dettaglio, {"IdInvio", "Codice", "Descrizione", "Suggerimento"},
        {"IdInvio", "Codice", "Descrizione", "Suggerimento"}, {56, 40, 260, 380}, 4);
}

std::optional<TChiaveDocumento> ChiaveRigaCorrente(TDataSet& elenco) {
    if (!elenco.Active() || elenco.IsEmpty()) return std::nullopt;
    // The key is copied out of the row, so it stays usable after the list moves or is reloaded.
    return *CreaChiaveDocumentoElenco(elenco);
}

void BtnVerificaFEClick(TArchivioDocumenti& archivio) {
    try {
        VerificaEsiti(archivio);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnVerificaFEClick", 1);
    }
}

void BtnDettaglioFEClick(TArchivioDocumenti& archivio, TDataSet& elenco) {
    const std::optional<TChiaveDocumento> chiave = ChiaveRigaCorrente(elenco);
    if (!chiave) return;
    try {
        MostraDettaglioEsito(archivio, *chiave);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnDettaglioFEClick", 1);
    }
}

void TornaSuDocumento(TArchivioDocumenti& archivio, TDataSet& elenco,
                      const std::optional<TChiaveDocumento>& chiave) {
    if (!elenco.Active() || elenco.IsEmpty()) return;
    if (!chiave || !archivio.TrovaDocumentoTipologia(elenco, chiave->Numero, chiave->Modificatore,
                                                     chiave->Tipologia))
        elenco.First();
}

}  // namespace InvioFeArchivio
