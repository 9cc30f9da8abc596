// The new-document commands and the wizard's page loop. The main window owns one driver and
// hands it what only the window has (closing the shown document, creating the customer page);
// the driver prepares the current-document tables and the document state, and runs the pages
// one after the other. It saves and shows nothing itself: the item page does. Widget-free.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/ChiaveDocumento.h"

class IArchivioDocumenti;
class IPassoWizard;
class TDC;
class TvekMemTable;

// One run-time entry of the new-document menu: the type entries, and the same types under
// "Da altri documenti".
struct TVoceNuovoDocumento {
    std::string nome;
    std::string didascalia;
    int tag = 0;
    std::string suggerimento;
};

class TAutocomposizione {
public:
    struct TServizi {
        // The main window's "Chiudi documento"; unset: nothing is shown to close.
        std::function<void()> chiudiDocumento;
        // The first page of a run; null when it could not be created.
        std::function<IPassoWizard*()> creaPaginaCliente;
    };

    TAutocomposizione(TDC& dc, IArchivioDocumenti& archivio, TServizi servizi);

    // The state of the current run, renewed by every start; the pages read it.
    TStatoDocumento& StatoDocumento() { return stato_; }

    // One wizard step: the page's own step when the driver knows its class, otherwise none.
    static IPassoWizard* PassoSuccessivo(IPassoWizard* pagina);
    static void EseguiAutocomposizione(IPassoWizard* pagina);

    void NuovoDocumentoVuoto(std::string_view descrizione);
    void NuovoDocumento(std::string_view descrizione, bool mantieniDati, bool mantieniTestata,
                        bool mantieniRighe, const std::vector<TChiaveDocumento>* origine);
    void NuovoDocumentoConDati(std::string_view descrizione,
                               const std::vector<TChiaveDocumento>* origine);
    void NuovoDocumentoConDatiCorrenti(std::string_view descrizione);
    // The shown document reopened: its tables stay as loaded.
    void ModificaDocumento();
    // A new document from a saved model. A model that cannot be loaded starts nothing, so no
    // document is ever composed on top of the shown one; false then, after the error was shown.
    // `dopoModello` runs on the loaded header before the wizard starts (a customer chosen
    // beforehand replaces the model's).
    bool NuovoDocumentoDaModello(
        std::string_view nome, const std::function<void(TvekMemTable& testata)>& dopoModello = {});
    // Asks, then deletes the model's files and rebuilds the menus; true when the user agreed.
    bool EliminaModello(std::string_view nome);
    // The main window's rebuild of its run-time menus, run after a model is deleted.
    std::function<void()> CostruisciMenuDinamici;

    // "PopupCreaDoc_<i>" entries of the new-document menu, in type-table order.
    static std::vector<TVoceNuovoDocumento> VociNuovoDocumento();
    // "PopupDocFromDocs_<i>" entries of "Da altri documenti".
    static std::vector<TVoceNuovoDocumento> VociDaAltriDocumenti();

private:
    void ImpostaTipologiaNuovoDocumento(std::string_view descrizione);
    void Avvia();

    TDC& dc_;
    IArchivioDocumenti& archivio_;
    TServizi servizi_;
    TStatoDocumento stato_;
};
