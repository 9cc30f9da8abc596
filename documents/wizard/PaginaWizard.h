// What every page of the new-document wizard shares: the page protocol (a button creates the
// page that comes next, stores it, clears the ask-before-closing flag and closes the page;
// closing it any other way asks whether to abandon the composition), the information label
// and the tables and services the pages work on.
//
// Pages free themselves once closed (the close action frees them), so a caller keeps only the
// next page EseguiPasso gives back. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "Support/FormBuilder.h"
#include "Support/ModalForm.h"
#include "documents/ChiaveDocumento.h"
#include "documents/PassoWizard.h"

class IArchivioDocumenti;
class QAbstractButton;
class QLabel;
class TChiaveDocumento;
class TDataSet;
class TDC;
class TFormPlacement;
class TLabel;
class TPaginaWizard;
class TSpeedButton;
struct TStatoDocumento;

// What the pages read and change, handed in by the main window that runs the wizard.
struct TContestoWizard {
    TDC& dc;
    TStatoDocumento& stato;
    IArchivioDocumenti& archivio;
    // The customers registry in its selection mode: the chosen row's name, nullopt when the
    // user cancels. Unset: the registry cannot be opened from the page.
    std::function<std::optional<std::string>()> selezionaCliente;
    // The page after the document data (the item page); unset or null: the composition ends
    // after the document data.
    std::function<TPaginaWizard*(TContestoWizard&)> creaArticoli;
    // The items registry in its selection mode on a price list: the chosen item's name,
    // nullopt when the user cancels. Unset: the item page's registry button stays disabled.
    std::function<std::optional<std::string>(const std::string& listino)> selezionaArticolo = {};
    // The transport presets registry, shown modally from the transport page; unset: none.
    std::function<void()> apriRegistroTrasporti = {};
    // Has the main window rebuild its models menu after a model was saved; unset: none.
    std::function<void()> aggiornaMenuModelli = {};
    // The document list's row import: appends the rows of the documents the user picks to the
    // item table and gives their keys, nullopt when cancelled. Unset: the list window is not
    // there and the page's import button stays disabled.
    std::function<std::optional<std::vector<TChiaveDocumento>>(TDataSet& righe)> importaRighe = {};
};

class TPaginaWizard : public TModalForm, public IPassoWizard {
    Q_OBJECT
public:
    TPaginaWizard(TContestoWizard& contesto, QWidget* owner);

    IPassoWizard* EseguiPasso() override;
    TPaginaWizard* ProssimaPagina() const { return prossima_.data(); }

    // True when the page may close; asks "MsgQst.ConfirmAbortDoc" while the flag is set, and
    // Yes empties the next page.
    virtual bool FormCloseQuery();
    // Fills the page from the tables; run once, when the page is first shown or run.
    virtual void FormShow() = 0;
    void MostraUnaVolta();
    // The focused control's quick hint in LabelInfo; emptied when it loses the focus.
    void Edit_Enter(QWidget* controllo);
    void Edit_Exit();
    // "...": LabelInfo's text in the advice window; "H": the page's helper file.
    void BtnEspandiHelperClick();
    void BtnFastHintClick();

    // Set when the page is shown, cleared by the buttons that move on.
    bool ChiediChiusura = false;
    TLabel* LabelInfo = nullptr;
    TSpeedButton* BtnEspandiHelper = nullptr;
    TSpeedButton* BtnFastHint = nullptr;
    // The page's size and place, kept in the settings store under the page's name.
    TFormPlacement* FormPlacement = nullptr;

protected:
    // The behaviour the pages share besides their protocol (InstallaAiutiPagina); run by each
    // page once its controls exist and its name is given.
    void InstallaAiuti();
    // Makes `prossima` the next page and closes this one without the question.
    void Avanza(TPaginaWizard* prossima);
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    // The field that takes the focus when the page is shown; null: the first in focus order.
    virtual QWidget* PrimoCampo() { return nullptr; }

    TContestoWizard& ctx_;

private:
    QPointer<TPaginaWizard> prossima_;
    bool mostrata_ = false;
};

// A labelled bound control of a page: the component name (its binding prefix and field), its
// class, the container it stands in and its caption. Check boxes carry the caption themselves.
struct TCampoPagina {
    std::string_view nome;
    QWidget* (*crea)(QWidget* parent);
    std::string_view contenitore;
    std::string_view didascalia;
};
template <class T>
QWidget* CreaControllo(QWidget* parent) {
    return new T(parent);
}

// How wide the labels of AggiungiCampi stand: 150 pixels at least, or also never narrower
// than their text (the registries' pages, whose captions are longer).
enum class TLarghezzaEtichetta { Minima, AlmenoIlTesto };

// The rows of `campi`, each a row panel "Pnl<name>" with a label "Lbl<name>" and the control,
// appended to `righe` after the containers they name.
void AggiungiCampi(std::vector<TComponentRow>& righe, std::span<const TCampoPagina> campi,
                   TLarghezzaEtichetta larghezza = TLarghezzaEtichetta::Minima);

// Gives the focus to `primo`, or without it to the page's first field (an edit, a list box, a
// number or a text box that is shown and enabled, in the focus order), unless a field has it
// already, so that typing goes into the page from its first show, with or without a window
// manager.
void FuocoSulPrimoCampo(QWidget& pagina, QWidget* primo = nullptr);

// The information row a page ends with: the label "LabelInfo", then "..." ("BtnEspandiHelper")
// and "H" ("BtnFastHint").
void AggiungiRigaInformazioni(std::vector<TComponentRow>& righe);

// The button row "PnlPulsanti" that follows the information row; its buttons come after it.
void AggiungiRigaPulsanti(std::vector<TComponentRow>& righe);
// A button of the row "PnlPulsanti" with its caption, click handler, hint and picture (empty:
// the one named as the button).
TComponentRow PulsanteRiga(std::string nome, std::string didascalia,
                           std::function<void()> clic = {}, std::string hint = {},
                           std::string picture = {});
// The "Campi aggiuntivi" toggle of the customer and item pages in their button row (its
// drop-down item comes from PreparaPulsanteAggiuntivi).
TComponentRow PulsanteAggiuntivi(std::function<void()> clic);

// What every wizard page does besides its own work, once its controls exist: the quick hint of
// the focused control in `labelInfo` (emptied when the control loses the focus), "..." and "H"
// of the information row in the advice window, F1 for the page's help, and the page's size and
// place kept in the settings store under its name. The placement it gives belongs to the page.
TFormPlacement* InstallaAiutiPagina(QWidget& pagina, QLabel* labelInfo);

// The "Campi aggiuntivi" toggle and its drop-down item "Mostra sempre campi aggiuntivi" of the
// customer and item pages: `pulsante` shows the panels while it is down; the item's tick is
// kept under "Status"/"Aggiuntivi." + the page's name.
QAction* PreparaPulsanteAggiuntivi(QWidget& pagina, TSpeedButton* pulsante);
std::string ChiaveSempreAggiuntivi(const QWidget& pagina);

// Program settings, with the default when no store is open (tests, early start-up).
bool LeggiImpostazione(std::string_view sezione, std::string_view chiave, bool predefinito);
std::string LeggiImpostazioneTesto(std::string_view sezione, std::string_view chiave,
                                   std::string_view predefinito);
void ScriviImpostazione(std::string_view sezione, std::string_view chiave, bool valore);
void ScriviImpostazioneTesto(std::string_view sezione, std::string_view chiave,
                             std::string_view valore);
// The year of a date; 0 for an empty date.
int AnnoDi(double data);
