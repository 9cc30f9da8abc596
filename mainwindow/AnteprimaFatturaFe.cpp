// The main window's export of the shown document as an electronic-invoice XML file: the
// writer's file name is proposed in the save dialog, then the file is written with the check
// pass on. A file number handed out for a dialog the user cancels stays used. Also the print
// tables of a document the archive's sending loads, and the window's own document shown again
// after that sending.
#include "Support/Cartelle.h"
#include "Support/DateHelpers.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ServizioArchivio.h"
#include "fiscal/FatturaElettronica.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/DocumentoMostrato.h"
#include "mainwindow/stampa/EsportaDocumento.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

void TFormAnteprimaFattura::PopupEsportaXmlPAClick() {
    TraceLog("AnteprimaFatturaFe", __LINE__, "", 1);
    if (!DocumentoAperto() || !DocumentoCorrente || !DC) {
        MsgError("MsgErr.NeedADoc", "E' necessario creare o caricare una fattura");
        return;
    }
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (archivio == nullptr) return;
    const TChiaveDocumento chiave = *DocumentoCorrente;
    // The index of the document's own type and year, whatever the archive window shows.
    if (!DocumentoInElencoFe(*archivio, chiave)) return;
    TFatturaElettronica fattura(*DC, *archivio);
    fattura.CompilaTabellaFe(chiave);
    const std::string nome = fattura.CreaNomeFileXML(chiave);
    if (nome.empty()) return;
    if (CartellaEsportazione.empty()) {
        TConfigurazione* cfg = GetConfigurazione();
        const std::string impostata = cfg ? cfg->ReadString("Percorsi", "Export", "") : "";
        CartellaEsportazione = ::CartellaEsportazione(impostata, DocumentsDir());
    }
    FileDialogRequest richiesta;
    richiesta.title = "Esporta XML per fattura elettronica";
    richiesta.filter = "File XML (*.xml)|*.xml|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "xml";
    richiesta.initialDir = CartellaEsportazione;
    richiesta.fileName = nome;
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto || scelto->empty()) return;
    const std::string percorso = WithDefaultExt(*scelto, ".xml");
    CartellaEsportazione = ExtractFilePath(percorso);
    fattura.GeneraXML(chiave, percorso, true);
}

void TFormAnteprimaFattura::CompilaTabellaFeAnteprima() {
    if (DocumentoCorrente) CompilaTabellaFeStampa(*DocumentoCorrente);
}

void TFormAnteprimaFattura::CompilaTabellaFeStampa(const TChiaveDocumento& chiave) {
    if (!DC) return;
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (archivio != nullptr && archivio->TrovaDocumento(chiave.Numero, chiave.Modificatore)) {
        TFatturaElettronica(*DC, *archivio).CompilaTabellaFe(chiave);
        return;
    }
    // No header of another document may reach this print-out.
    TvekMemTable& fe = DC->DcVantix().TabellaFe;
    if (fe.Active()) fe.EmptyTable();
}

void TFormAnteprimaFattura::PreparaTabelleStampa() {
    if (!DC) return;
    if (TDocumentoMostrato& m = Mostrato(); m.Stampa) {
        m.Stampa->PreparaRigheStampa();
        m.Stampa->PreparaTotaliStampa(DC->TabellaClienteInFattura);
    }
}

void TFormAnteprimaFattura::RipristinaDocumentoMostrato() {
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (!DC || archivio == nullptr) return;
    if (!DocumentoAperto() || !DocumentoCorrente) {
        ChiudiDocumento();
        return;
    }
    // A copy: showing the document sets the key again.
    const TChiaveDocumento chiave = *DocumentoCorrente;
    // Deleted meanwhile: nothing of another document may stay behind "Modifica".
    if (!archivio->EsisteDocumento(chiave)) {
        ChiudiDocumento();
        return;
    }
    archivio->ApriDocumento(chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data);
}
