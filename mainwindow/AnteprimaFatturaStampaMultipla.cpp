// "Stampe Multiple": the document list prints or exports the ticked documents through a report
// of this window's own (template, cursors and print tables as the shown document's), so the
// shown pages stay on screen during the run. The run loads each document into the
// current-document tables; afterwards the shown document is loaded again, or closed when it is
// gone, so that "Modifica" always edits the document on screen.
#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Log.h"
#include "Support/Settings.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ListaDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ServizioArchivio.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/DocumentoMostrato.h"
#include "mainwindow/stampa/EsportaDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportPrint.h"
#include "platform/ui/UiService.h"

#define ZV_TRACCIA() TraceLog("AnteprimaFatturaStampaMultipla", __LINE__, "", 1)

namespace {

// The export menu entry of each export mode word of the list (VociEsportazione()).
int VoceDelModo(const std::string& modo) {
    static constexpr std::pair<const char*, int> kVoci[] = {
        {"PDF", 0}, {"PDFIMMAGINE", 1}, {"BMP", 2},  {"JPG", 3},  {"TXT", 4},
        {"CSV", 5}, {"RTF", 8},         {"HTM", 10}, {"WMF", 11}, {"EMF", 12}};
    for (const auto& [parola, voce] : kVoci)
        if (modo == parola) return voce;
    return -1;
}

// The first "description|mask" pair of a dialog filter: one document after another gets no
// options dialog.
std::string PrimoFiltro(const std::string& filtro) {
    const auto prima = filtro.find('|');
    if (prima == std::string::npos) return filtro;
    const auto seconda = filtro.find('|', prima + 1);
    return seconda == std::string::npos ? filtro : filtro.substr(0, seconda);
}

}  // namespace

void TFormAnteprimaFattura::PopupStampaMultiplaClick() {
    ZV_TRACCIA();
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    TDocumentoMostrato stampa(DC);
    TChiaveDocumento inStampa;
    if (stampa.Stampa)
        stampa.Stampa->CompilaTabellaFe = [this, &inStampa] { CompilaTabellaFeStampa(inStampa); };

    TStampaDocumenti passi;
    passi.ElencoFormatiStampa = [this](const std::string& tipo) {
        try {
            return FormatiAzienda().ElencoFormatiStampa(tipo);
        } catch (const ENomeFileNonValido&) {
            // A company whose name cannot be a folder has no styles of its own.
            return std::vector<std::string>{};
        }
    };
    passi.IndiceFormatoPredefinito = [](const std::string& tipo,
                                        const std::vector<std::string>& voci) {
        TConfigurazione* cfg = GetConfigurazione();
        const std::string impostato =
            cfg ? cfg->ReadString("FormatiStampa", "FormatoStampa" + tipo, "") : std::string();
        TDataSet* formati = DC && DC->TabellaFormati.Active() ? &DC->TabellaFormati : nullptr;
        return ::IndiceFormatoPredefinito(voci, formati, tipo, impostato);
    };
    passi.PreparaReport = [this, &stampa, &inStampa](const std::string& stile,
                                                     const TChiaveDocumento& chiave,
                                                     const std::string& titolo) {
        // The chosen style, applied to the document's own type.
        stampa.Report.LoadFromFile(FileFormatoStampa(stile, chiave.Tipologia));
        inStampa = chiave;
        if (stampa.Stampa && DC) {
            stampa.Stampa->PreparaRigheStampa();
            stampa.Stampa->PreparaTotaliStampa(DC->TabellaClienteInFattura);
        }
        ImpostaDecimaliReport(stampa.Report);
        stampa.Report.title = titolo;
        stampa.Report.PrepareReport();
        return true;
    };
    passi.StampaReport = [&stampa] { PrintSilently(stampa.Report.Prepared()); };
    passi.EsportaReport = [this, &stampa](const std::string& modo, const std::string& nome) {
        const int indice = VoceDelModo(modo);
        if (indice < 0) return false;
        const TVoceEsportazione& voce = VociEsportazione()[static_cast<std::size_t>(indice)];
        if (CartellaEsportazione.empty()) {
            TConfigurazione* cfg = GetConfigurazione();
            const std::string impostata = cfg ? cfg->ReadString("Percorsi", "Export", "") : "";
            CartellaEsportazione = ::CartellaEsportazione(impostata, DocumentsDir());
        }
        FileDialogRequest richiesta;
        richiesta.title = "Esporta documento";
        richiesta.filter =
            modo == "PDF" ? "File PDF (*.pdf)|*.PDF" : PrimoFiltro(voce.FiltroDialogo);
        richiesta.initialDir = CartellaEsportazione;
        richiesta.fileName = nome;
        richiesta.defaultExt = std::string(voce.Estensione).substr(1);
        const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
        if (!scelto || scelto->empty()) return false;
        const std::string percorso = WithDefaultExt(*scelto, voce.Estensione);
        CartellaEsportazione = ExtractFilePath(percorso);
        ::EsportaDocumento(stampa.Report.Prepared(), voce.Tipo, percorso, nullptr);
        return true;
    };

    try {
        ListaDocumenti::StampaMultipla(this, *archivio, &passi);
    } catch (...) {
        RipristinaDocumentoMostrato();
        throw;
    }
    RipristinaDocumentoMostrato();
}
