// The report-template download viewer's windows: the main window with one tab per page of
// the maker's tab list, the image preview, the proxy dialog and the dialog of a page's form.
//
// A page or a file is a blocking GET on the main thread (30 s at most) into the per-user cache
// folder, logged on the "Messaggi" page; a page's images come in on worker threads while the
// window goes on. What a page may take is capped: 1 MB of text (its layout takes about a
// hundred times that), 50 images of at most 2 MB each, 15 s for each image. What a page may make
// the viewer do is narrow: "show:" previews an image, "download:" saves a file into the download
// folder (only after a 2xx answer, under a safe name inside that folder, and a ".frf" only when it
// reads as our template format), http(s) and mailto links go to the desktop's opener, anything else
// is logged and ignored. Pages and images load over http(s) only, never from a local file, and
// nothing downloaded is ever run.
//
// The settings ("Config.ini" with the proxy, "Appearance.ini" with the window placements)
// live in the viewer's per-user "Config" folder; the program folder's "Config/Config.ini"
// seeds the proxy until the user saves one.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QMainWindow>
#include <QTextBrowser>

#include "platform/http/Http.h"
#include "viewers/trillo/Collegamenti.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QTabBar;
class QTabWidget;
class QThreadPool;
class QToolBar;
class TFormPlacement;
class TPlacementStore;
class TPanel;
class TSpeedButton;

// The page view: rich text that asks the window for its images and hands over the links
// clicked or pointed at exactly as the page wrote them. It loads nothing by itself.
class TVistaTrillo : public QTextBrowser {
    Q_OBJECT
public:
    explicit TVistaTrillo(QWidget* owner = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

    // The most images a page may ask for.
    static constexpr int MassimoImmagini = 50;
    // Shows a new page: the images of the one before are forgotten.
    void NuovaPagina(const QString& html);
    // The page the view shows, counted from 1; an image arriving for an earlier one is dropped.
    int Generazione() const { return generazione_; }
    // An image asked for has arrived; a null one leaves its place empty.
    void MostraImmagine(int generazione, const std::string& sorgente, const QImage& immagine);
    // Images asked for and not arrived yet.
    int ImmaginiInAttesa() const;

    // Asked once for each image of the page as the layout meets it, on the main thread; the
    // answer comes later through MostraImmagine.
    std::function<void(const std::string& sorgente)> Immagine;
    // Told once per page when it asks for more images than MassimoImmagini.
    std::function<void()> Oltre;
    std::function<void(const std::string& collegamento)> Clic;
    std::function<void(const std::string& collegamento)> Sopra;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string sopra_;
    int generazione_ = 0;
    // Each image asked for, by its source, with what arrived (absent while it is awaited).
    std::map<std::string, QUrl> chieste_;
    std::map<std::string, bool> arrivate_;
    bool oltre_ = false;
};

class TFormPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFormPreview(QWidget* owner = nullptr);
    ~TFormPreview() override;

    // Loads the picture (the JPEG control for a JPEG, else the general one, which takes the
    // format from the file); false when it cannot be read.
    bool MostraImmagine(const std::string& file, bool jpeg);
    void BtnDimensioniNaturaliClick();
    void BtnAdattaMarginiClick();
    void FormResize();

    QToolBar* BarraPulsanti;
    TSpeedButton* BtnDimensioniNaturali;
    TSpeedButton* BtnAdattaMargini;
    QScrollArea* PannelloScroll;
    QLabel* Image;
    QLabel* JPEGImage;
    // Whether each control is stretched to the scroll box (kept between previews).
    bool ImageStretch = false;
    bool JPEGImageStretch = false;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The scroll box's own resizing, which follows the window's once the layout has run.
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private:
    void Adatta(QLabel* controllo);
    QImage immagine_;
    std::unique_ptr<TPlacementStore> store_;
    TFormPlacement* placement_ = nullptr;
};

// In a namespace of its own: the main program's settings dialog has the same class name.
namespace trillo {
class TFormImpostazioni : public QDialog {
    Q_OBJECT
public:
    explicit TFormImpostazioni(QWidget* owner = nullptr);
    void BtnConfermaClick();
    void BtnAnnullaClick();

    QTabWidget* Pagine;
    QLineEdit* EditIndirizzoProxy;
    QLineEdit* EditPortaProxy;
    TSpeedButton* BtnConferma;
    TSpeedButton* BtnAnnulla;
    // The texts taken when "Conferma" was pressed.
    std::string Indirizzo, Porta;
};
}  // namespace trillo

// A GET form of a page: its text, password, text-area and selection fields, and the button
// that submits it.
class TFormModulo : public QDialog {
    Q_OBJECT
public:
    explicit TFormModulo(const TModulo& modulo, QWidget* owner = nullptr);
    // The form's controls with the values typed and chosen.
    std::vector<TCampoModulo> Campi() const;
    void BtnInviaClick();

    TSpeedButton* BtnInvia;
    TSpeedButton* BtnAnnulla;
    // One editor per field, in the form's order (nullptr for a control that shows none).
    std::vector<QWidget*> Editor;

private:
    TModulo modulo_;
};

class TFormTrillo : public QMainWindow {
    Q_OBJECT
public:
    // `argomenti` as the command line gives them: the tab-list URL, then the download folder.
    explicit TFormTrillo(std::vector<std::string> argomenti, QWidget* owner = nullptr);
    ~TFormTrillo() override;

    void FormShow();
    // The number of downloads, capped at 255 so that 256 never reads as 0.
    int ExitCode() const;

    THttpResult CaricaFileHTTP(const std::string& url);
    THttpResult CaricaFileHTTP(const std::string& url, const THttpOptions& opzioni);
    void CaricaHtml(const std::string& url);
    void CaricaNews(const std::string& url);
    void UpdateTab(int indice);
    void TabsChange(int indice);
    void BtnRefreshClick();
    void BtnImpostazioniClick();
    void HtmlViewHotSpotClick(const std::string& collegamento);
    void HtmlViewHotSpotCovered(const std::string& collegamento);
    // The image fetched and decoded here and now (as every image of a page is, on a worker).
    QImage HtmlViewImageRequest(const std::string& sorgente);
    void HtmlViewFormSubmit(int modulo);
    void DebugLine(int codice, const std::string& motivo);
    void LoadProxyData();
    void SaveProxyData();
    std::string BuildAbsoluteUrl(const std::string& collegamento) const;

    const std::string& PaginaCorrente() const { return paginaCorrente_; }
    const std::string& CartellaDownload() const { return cartellaDownload_; }
    const std::vector<std::string>& UrlTab() const { return urlTab_; }
    const std::string& CartellaCache() const { return cartellaCache_; }
    THttpOptions& Opzioni() { return opzioni_; }
    // The per-user settings folder ("Config/" of the viewer's data folder).
    static std::string CartellaImpostazioni();

    QToolBar* BarraPulsanti;
    TSpeedButton* BtnRefresh;
    TSpeedButton* BtnImpostazioni;
    TSpeedButton* BtnChiudi;
    QTabBar* Tabs;
    QLabel* TtlPagina;
    TVistaTrillo* HtmlView;
    QTabWidget* PagineInferiori;
    QListWidget* ListaDownload;
    QListWidget* ListaMessaggi;
    QProgressBar* Avanzamento;
    QLabel* LabelUrl;
    TFormPreview* FormPreview;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Messaggio(const std::string& riga);
    // Fetches an image of the page on a worker thread for the view.
    void ChiediImmagine(const std::string& sorgente);
    THttpOptions OpzioniImmagine() const;
    void Scarica(const std::string& url);
    void Anteprima(const std::string& url);

    std::vector<std::string> argomenti_;
    std::string paginaCorrente_, cartellaDownload_, cartellaCache_;
    std::vector<std::string> urlTab_;
    std::vector<TModulo> moduli_;
    THttpOptions opzioni_;
    // Set when the window goes: the image fetches still running end at once.
    std::atomic<bool> chiusura_{false};
    // After chiusura_, so that it waits for its workers before the flag goes.
    std::unique_ptr<QThreadPool> immagini_;
    std::unique_ptr<TPlacementStore> store_;
    TFormPlacement* placement_ = nullptr;
    bool mostrata_ = false;
    bool caricandoTab_ = false;
};

// The error boxes of the viewer: plain boxes with fixed Italian texts.
void ErroreTrillo(const std::string& testo, const std::string& titolo = "Trillo");
