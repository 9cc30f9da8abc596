// The main window's print formats: "Crea nuovo" of the format combo opens the new-style dialog
// for the current type, and "Formato" the quick layout editor on the chosen style, or, for a
// template the quick editor does not know, the report template editor after a question.
#include <memory>

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "datastore/DataModule.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/DocumentoMostrato.h"
#include "mainwindow/stampa/CreaNuovoReport.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/ModificaReport.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

// Installs the two callbacks behind the style commands: one asks a dialog for a new format and
// returns its name, the other opens the layout editor. Until CostruisciFormati has run,
// EditStileChange and BtnModificaReportClick find them empty and show a notice instead. The editor
// reaches back into the window through the functions in TServiziModificaReport, which capture
// this, so they must not be called once the window is gone.
void TFormAnteprimaFattura::CostruisciFormati() {
    CreaNuovoFormato = [this](const std::string& tipo) -> std::string {
        std::unique_ptr<TFormCreaNuovoReport> form(
            TFormCreaNuovoReport::Create(FormatiAzienda(), this));
        // A dialog that could not be created gives the same empty name as no new format, and
        // EditStileChange stops on it.
        return form ? form->ChiediNuovoFormato(tipo) : std::string();
    };
    ModificaFormato = [this](const std::string& stile) { ApriModificaReport(stile); };
}

void TFormAnteprimaFattura::ApriModificaReport(const std::string& stile) {
    TServiziModificaReport servizi;
    servizi.TipologiaCorrente = [this] { return TipologiaCorrente(); };
    servizi.PreparaRigheStampa = [this] {
        TDocumentoMostrato& mostrato = Mostrato();
        if (!mostrato.Stampa || !DC) return;
        mostrato.Stampa->PreparaRigheStampa();
        mostrato.Stampa->PreparaTotaliStampa(DC->TabellaClienteInFattura);
    };
    servizi.SelezionaStile = [this](int indice) {
        if (indice < 0 || indice >= EditStile->count()) return;
        EditStile->setCurrentIndex(indice);
        // Called by hand because setCurrentIndex does not emit activated. During the creation of a
        // format CambioStileInCorso turns this call into a no-op.
        EditStileChange();
    };
    // A plain pointer: the window keeps ownership of the values.
    servizi.ValoriReport = ValoriReport.get();
    std::unique_ptr<TFormModificaReport> form(
        TFormModificaReport::Create(DC, FormatiAzienda(), std::move(servizi), this));
    if (!form) return;
    form->CaricaStili(stile);
    try {
        form->CaricaModello();
    } catch (const EFOpenError& e) {
        ReportCaught(e, "Impossibile trovare il file di report della fattura.", "ModificaFormato",
                     1);
        return;
    }
    if (form->VerificaFormato()) {
        form->ModificaFormato(stile);
        return;
    }
    if (MsgQuestionTitled("MsgQst.InvalidReport",
                          "Il formato indicato non sembra essere un formato standard di Zelvano. "
                          "E' comunque possibile entrare in modalità di modifica competa, ma il "
                          "risultato non è garantito. Entrare comunque in modalità di modifica?",
                          "Formato non standard") != IDYES)
        return;
    try {
        form->AvviaModificaAvanzata(this);
    } catch (const std::exception& e) {
        ShowErrorBox(ExceptionMessage(e));
    }
}
