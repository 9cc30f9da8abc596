// The print preview window of every report that is not the current document, and the print
// context through which callers hand the report values that are in no table. A caller
// creates the window, fills its context, loads and prepares a template in its report and
// shows it modally; the window frees itself, with its context, when closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPrinter>

#include "Support/ModalForm.h"
#include "platform/report/Report.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class TSpeedButton;
class TFormPlacement;
class TfrPreview;

// A named list of key=value lines; keys compare without regard to case, each at most once,
// in the order they were last set.
class TContesto {
public:
    explicit TContesto(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void ImpostaValore(const std::string& key, const std::string& value);
    // "" when the key was never set.
    std::string LeggiValore(const std::string& key) const;
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    int IndexOfKey(const std::string& key) const;
    std::string name_;
    std::vector<std::string> lines_;
};

class TFormAnteprimaStampa : public TModalForm {
    Q_OBJECT
public:
    explicit TFormAnteprimaStampa(QWidget* owner = nullptr);
    ~TFormAnteprimaStampa() override;

    // The export menu's entries, in menu order.
    enum EsportaVoce {
        PdfStandard,
        PdfImmagine,
        Bmp,
        Jpeg,
        Txt,
        Csv,
        Xls,
        RtfTesto,
        Rtf,
        HtmlTesto,
        Html,
        Emf,
        Wmf
    };
    // The state the export save dialog keeps for the life of the window.
    struct StatoDialogo {
        std::string initialDir;
        std::string filter = "File PDF (*.pdf)|*.PDF";
        std::string defaultExt;
        std::string fileName;
    };

    TfrReport Report;
    TContesto Contesto{"ContestoStampa"};
    std::string LinguaAnteprima;
    StatoDialogo DialogoEsporta;

    TfrPreview* Anteprima = nullptr;
    QToolBar* BarraPulsantiStampa = nullptr;
    TSpeedButton* BtnStampa = nullptr;
    TSpeedButton* BtnImpostaStampa = nullptr;
    TSpeedButton* BtnEsporta = nullptr;
    TSpeedButton* BtnZoomIn = nullptr;
    TSpeedButton* BtnNormalZoom = nullptr;
    TSpeedButton* BtnZoomOut = nullptr;
    TSpeedButton* BtnPageLeft = nullptr;
    QLabel* EditPagina = nullptr;
    TSpeedButton* BtnPageRight = nullptr;
    QLineEdit* EditRicerca = nullptr;
    TSpeedButton* BtnRicerca = nullptr;
    TSpeedButton* BtnChiudiPagina = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupAnteprima = nullptr;
    QMenu* PopupEsportaStampa = nullptr;
    // Size and position kept per user.
    TFormPlacement* FormPlacement = nullptr;

    // Shows the prepared pages in the preview (the report's ShowPreparedReport).
    void ShowPreparedReport();
    void ReportGetValue(const std::string& name, TfrValue& value);
    void AggiornaNumeroPagina();

    void BtnStampaClick();
    void BtnImpostaStampaClick();
    void BtnEsportaClick();
    void BtnZoomInClick();
    void BtnNormalZoomClick();
    void BtnZoomOutClick();
    void BtnPageRightClick();
    void BtnPageLeftClick();
    void BtnRicercaClick();
    void BtnChiudiPaginaClick();
    // One export entry: the save dialog, then the export of the prepared pages.
    void Esporta(EsportaVoce voce);
    void FormShow();

    QPrinter& Printer() { return printer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillMenu(QMenu* menu);
    QPrinter printer_;
};

// The window being shown, or nullptr.
extern TFormAnteprimaStampa* FormAnteprimaStampa;

namespace AnteprimaStampa {
// Creates the window into FormAnteprimaStampa with its language; a failure is reported
// ("Errore nella creazione della finestra.", "Create") and leaves nullptr.
TFormAnteprimaStampa* Create(const std::string& lingua);
TFormAnteprimaStampa* CreateDefault();
}  // namespace AnteprimaStampa

// Previews a report template: a new preview window loads it, prepares it and shows it modally;
// the window frees itself when closed. What the engine raises for a template that does not load
// or prepare passes to the caller, after the window is freed; no window, nothing happens (its
// creation failure was reported).
void ShowReportPreview(const std::string& templatePath);
