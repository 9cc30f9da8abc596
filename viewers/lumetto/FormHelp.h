// The help viewer's window: one page of the help folder in a read-only HTML view, the window's
// own history (back, forward, reload), find in the page, and a search of every page of the
// folder listed by page title in the results panel. Links inside the help folder open in the
// view; web and mail links go to the desktop's opener; any other link does nothing. The window
// placement is kept in the user's settings under "Software\Brumelta\Lumetto", group "FormHelp".
#pragma once

#include <memory>
#include <string>

#include <QMainWindow>

#include "viewers/lumetto/Cronologia.h"
#include "viewers/lumetto/FileGrep.h"

class QApplication;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTextBrowser;
class QToolBar;
class QUrl;
class TEdit;
class TFormPlacement;
class TPanel;
class TPlacementStore;
class TSpeedButton;

class TFormHelp : public QMainWindow {
    Q_OBJECT
public:
    // `pagina`: the page shown when the window is first shown (argument 1; may be empty).
    explicit TFormHelp(std::string pagina = {}, QWidget* owner = nullptr);
    ~TFormHelp() override;

    QToolBar* BarraPulsanti = nullptr;
    TSpeedButton* BtnPageLeft = nullptr;
    TSpeedButton* BtnAggiorna = nullptr;
    TSpeedButton* BtnPageRight = nullptr;
    TEdit* EditRicerca = nullptr;
    TSpeedButton* BtnRicerca = nullptr;
    TSpeedButton* BtnRicercaInFile = nullptr;
    QSplitter* Splitter = nullptr;
    TPanel* PannelloRisultatiRicerca = nullptr;
    TSpeedButton* BtnChiudiRisultati = nullptr;
    QListWidget* ListaRisultati = nullptr;
    QTextBrowser* HtmlPage = nullptr;

    // 0 when the page was shown, -1 when the file does not exist (the window stays empty).
    int MostraHelp(const std::string& pagina);
    void Help(const std::string& pagina);
    // Loads the page, enters it in the history and returns the caption; a page that cannot be
    // read is reported in a box and the window stays as it was.
    std::string CaricaPagina(const std::string& pagina);
    std::string ValorizzaTitolo();

    void FormShow();
    void BtnIndietroClick();
    void BtnAvantiClick();
    void BtnAggiornaClick();
    void BtnRicercaClick();
    void BtnRicercaInFileClick();
    void ListaRisultatiDblClick(QListWidgetItem* item);
    void BtnChiudiRisultatiClick();
    // Whether the tool bar may stand in `area`: only at the top or the bottom.
    static bool BarraPulsantiApplyAlign(Qt::ToolBarArea area);
    void LinkClick(const QUrl& url);

    const std::string& CartellaHelp() const { return cartellaHelp_; }
    const TCronologiaHelp& Cronologia() const { return cronologia_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the page's bytes in the view; false (after the box) when it cannot be read.
    bool MostraPagina(const std::string& pagina);

    std::string paginaIniziale_;
    std::string cartellaHelp_;
    TCronologiaHelp cronologia_;
    TUCFileGrep ExpFinder;
    std::unique_ptr<TPlacementStore> placementStore_;
    TFormPlacement* placement_ = nullptr;
    bool shown_ = false;
};

// The program's hint delay: 1500 ms before a hint is shown.
void ImpostaRitardoSuggerimenti(QApplication& app);
