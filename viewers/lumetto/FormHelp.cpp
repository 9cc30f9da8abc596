/*
 * Shows a folder of HTML help pages in a window with a toolbar, a text browser and a panel of
 * search results. MostraHelp sets the help folder; pages opened at the start, by link or from a
 * result go through CaricaPagina, which displays them with MostraPagina and records them in
 * cronologia_. Back, forward and refresh call MostraPagina directly, so they leave the list of
 * entries alone. The file search runs ExpFinder over the pages of cartellaHelp_, and the same
 * folder bounds the links that LinkClick follows.
 */
#include "viewers/lumetto/FormHelp.h"

#include <filesystem>

#include <QApplication>
#include <QImageReader>
#include <QListWidget>
#include <QProxyStyle>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/ModalForm.h"
#include "Support/Registro.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// What a page may take: its layout takes about a hundred times its text; decoded pictures at
// most this many MB.
constexpr std::int64_t MassimoPagina = 1024 * 1024;
constexpr int MassimoPixelMb = 64;

// The placement in the user's settings store, one key per form under the program's key.
class TLumettoPlacementStore : public TPlacementStore {
public:
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        auto value = registro_.ReadValue(KeyOf(section), key);
        // A value that is missing or stored with another type counts as absent, so the caller's
        // fallback applies.
        return value && value->Tipo == TTipoValoreRegistro::Intero ? value->Intero : fallback;
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        TValoreRegistro v;
        v.Tipo = TTipoValoreRegistro::Intero;
        v.Intero = value;
        registro_.WriteValue(KeyOf(section), key, v);
    }

private:
    static std::string KeyOf(std::string_view section) {
        return "Software\\Brumelta\\Lumetto\\" + std::string(section);
    }
    TRegistro registro_;
};

// Makes tooltips wait 1500 ms before they appear and leaves the other hints to the base style.
class THintDelayStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 1500;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

void ErrorBox(const std::string& text) {
    MessageBoxRequest request;
    request.kind = TMessageKind::Error;
    request.caption = "Lumetto";
    request.text = text;
    ShowMessageBox(request);
}

// Whether `path` lies inside `folder` once both are made absolute and free of "..".
bool InsideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path p = fs::weakly_canonical(fs::path(SystemPath(path)), error);
    if (error) return false;
    const fs::path f = fs::weakly_canonical(fs::path(SystemPath(folder)), error);
    if (error || folder.empty()) return false;
    // Comparing component by component keeps help2/a.htm out of help, which a plain text prefix
    // would let in. The folder's trailing slash can leave an empty last component, and stopping on
    // that one still counts as inside.
    auto [end, at] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return end == f.end() || (std::next(end) == f.end() && end->empty());
}

using F = TFormHelp;
// BuildForm creates the widgets from these rows, which give the field or widget type, the parent
// by name and the method a button runs. BarraPulsanti and Splitter name no parent because the
// constructor places them itself. A row with a parent stands after that parent's row.
const TComponent<F> kComponents[] = {
    {.name = "BarraPulsanti", .kind = Field<&F::BarraPulsanti>},
    {.name = "BtnPageLeft",
     .kind = Field<&F::BtnPageLeft>,
     .parent = "BarraPulsanti",
     .hint = "Passa alla pagina precedente.",
     .handler = &F::BtnIndietroClick,
     .picture = "BtnPaginaPrecedente"},
    {.name = "BtnAggiorna",
     .kind = Field<&F::BtnAggiorna>,
     .parent = "BarraPulsanti",
     .hint = "Aggiorna la pagina corrente.",
     .handler = &F::BtnAggiornaClick},
    {.name = "BtnPageRight",
     .kind = Field<&F::BtnPageRight>,
     .parent = "BarraPulsanti",
     .hint = "Passa alla pagina successiva.",
     .handler = &F::BtnAvantiClick,
     .picture = "BtnPaginaSuccessiva"},
    {.name = "EditRicerca",
     .kind = Field<&F::EditRicerca>,
     .parent = "BarraPulsanti",
     .hint = "Testo ricerca."},
    {.name = "BtnRicerca",
     .kind = Field<&F::BtnRicerca>,
     .parent = "BarraPulsanti",
     .hint = "Cerca il testo indicato a fianco nel documento.",
     .handler = &F::BtnRicercaClick,
     .picture = "BtnCercaTesto"},
    {.name = "BtnRicercaInFile",
     .kind = Field<&F::BtnRicercaInFile>,
     .parent = "BarraPulsanti",
     .hint = "Cerca il testo indicato a fianco in tutti i file dell'help.",
     .handler = &F::BtnRicercaInFileClick,
     .picture = "IcoLente"},
    {.name = "Splitter", .kind = Field<&F::Splitter>},
    {.name = "PannelloRisultatiRicerca",
     .kind = Field<&F::PannelloRisultatiRicerca>,
     .parent = "Splitter",
     .layout = TLayout::Column},
    {.name = "PnlChiudi",
     .kind = Widget<QWidget>,
     .parent = "PannelloRisultatiRicerca",
     .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlChiudi"},
    {.name = "BtnChiudiRisultati",
     .kind = Field<&F::BtnChiudiRisultati>,
     .parent = "PnlChiudi",
     .hint = "Chiude il pannello risultati ricerca",
     .handler = &F::BtnChiudiRisultatiClick,
     .picture = "BtnChiudiPagina"},
    {.name = "ListaRisultati",
     .kind = Field<&F::ListaRisultati>,
     .parent = "PannelloRisultatiRicerca",
     .stretch = 1},
    {.name = "HtmlPage", .kind = Field<&F::HtmlPage>, .parent = "Splitter", .stretch = 1},
};

}  // namespace

TFormHelp::TFormHelp(std::string pagina, QWidget* owner)
    : QMainWindow(owner), paginaIniziale_(std::move(pagina)) {
    setObjectName("FormHelp");
    setWindowTitle(Q("Help"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // This limit is static in Qt, so it applies to images read through QImageReader anywhere in
    // the process, not just in this window.
    QImageReader::setAllocationLimit(MassimoPixelMb);
    BuildForm(*this, kComponents, TLayout::None);
    BarraPulsanti->setMovable(true);
    BarraPulsanti->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    addToolBar(Qt::TopToolBarArea, BarraPulsanti);
    setCentralWidget(Splitter);
    setStatusBar(new QStatusBar(this));
    Splitter->setStretchFactor(0, 0);
    Splitter->setSizes({220, 580});
    PannelloRisultatiRicerca->hide();
    EditRicerca->setMinimumWidth(160);
    connect(EditRicerca, &QLineEdit::returnPressed, this, &F::BtnRicercaClick);
    connect(ListaRisultati, &QListWidget::itemDoubleClicked, this, &F::ListaRisultatiDblClick);

    // The view: the tooltip colour as background, Arial 10, "Courier New" for preformatted text.
    HtmlPage->setReadOnly(true);
    // QTextBrowser must not load links itself: clicks arrive at LinkClick through anchorClicked,
    // where the folder check and the history are applied.
    HtmlPage->setOpenLinks(false);
    HtmlPage->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    QPalette palette = HtmlPage->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    HtmlPage->setPalette(palette);
    HtmlPage->document()->setDefaultFont(QFont(Q("Arial"), 10));
    // Qt applies the default style sheet only to HTML set afterwards, so it has to be in place
    // before the first page is loaded.
    HtmlPage->document()->setDefaultStyleSheet(Q("pre, code, tt { font-family: 'Courier New'; }"));
    connect(HtmlPage, &QTextBrowser::anchorClicked, this, &F::LinkClick);

    ExpFinder.SetBlockSize(16384);
    ExpFinder.CaseSensitive = false;
    placementStore_ = std::make_unique<TLumettoPlacementStore>();
    placement_ = new TFormPlacement(this);
    placement_->SetStore(placementStore_.get(), "FormHelp");
    resize(800, 600);
}

TFormHelp::~TFormHelp() {
    // Hidden while the placement store still exists, so the placement is saved into it.
    hide();
    // placementStore_ is destroyed with the other members once this body ends, so the object that
    // points to it goes first.
    delete placement_;
}

void TFormHelp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event on each show, so the flag keeps a hidden and reshown window on its
    // current page instead of returning to the initial one.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFormHelp::FormShow() {
    MostraHelp(paginaIniziale_);
}

// Sets the help folder even when the page is missing, so the file search already works on the new
// folder. Returns -1 for an empty or missing page and 0 otherwise; 0 does not prove the page was
// displayed, since MostraPagina reports its own failures in a box.
int TFormHelp::MostraHelp(const std::string& pagina) {
    const std::string path = HelpPagePath(pagina);
    cartellaHelp_ = HelpFolderOf(path);
    if (path.empty() || !FileExists(path)) return -1;
    Help(path);
    return 0;
}

void TFormHelp::Help(const std::string& pagina) {
    CaricaPagina(pagina);
}

// Displays a page without touching the history, which lets the navigation buttons share it with
// CaricaPagina. False means an error box has already been shown.
bool TFormHelp::MostraPagina(const std::string& pagina) {
    // Checked before reading, so an oversized file is not loaded into memory; exactly 1048576
    // bytes is still accepted.
    if (FileSize(pagina) > MassimoPagina) {
        ErrorBox("La pagina " + pagina + " è troppo grande per essere mostrata (oltre 1 MB).");
        return false;
    }
    try {
        const std::string bytes = ReadFileBytes(ResolvePath(pagina));
        // The page's folder is set ahead of setHtml so that relative pictures and style sheets
        // resolve against it.
        HtmlPage->document()->setMetaInformation(
            QTextDocument::DocumentUrl, QUrl::fromLocalFile(Q(ExtractFilePath(pagina))).toString());
        HtmlPage->setSearchPaths({Q(ExtractFilePath(pagina))});
        HtmlPage->setHtml(Q(bytes));
        ValorizzaTitolo();
        return true;
    } catch (const std::exception& e) {
        ErrorBox("Impossibile leggere la pagina " + pagina + ".\r\n" + ExceptionMessage(e));
        return false;
    }
}

std::string TFormHelp::CaricaPagina(const std::string& pagina) {
    const std::string path = HelpPagePath(pagina);
    // A page that could not be read gets no entry, and the returned title is then still the
    // previous one.
    if (MostraPagina(path)) cronologia_.Apri(path);
    return S(windowTitle());
}

std::string TFormHelp::ValorizzaTitolo() {
    const std::string title =
        S(HtmlPage->document()->metaInformation(QTextDocument::DocumentTitle));
    const std::string caption = Trim(title).empty() ? "Help - Untitled" : "Help - " + title;
    setWindowTitle(Q(caption));
    return caption;
}

void TFormHelp::BtnIndietroClick() {
    const std::string page = cronologia_.Indietro();
    // MostraPagina and not CaricaPagina: a call to Apri here would drop the pages ahead and leave
    // nothing for BtnAvantiClick.
    if (!page.empty()) MostraPagina(page);
}

void TFormHelp::BtnAvantiClick() {
    const std::string page = cronologia_.Avanti();
    if (!page.empty()) MostraPagina(page);
}

void TFormHelp::BtnAggiornaClick() {
    const std::string page = cronologia_.Corrente();
    if (!page.empty()) MostraPagina(page);
}

void TFormHelp::BtnRicercaClick() {
    const QString text = EditRicerca->text();
    // The search goes forward from the text cursor and selects the match, so repeated clicks step
    // through the matches; past the last one nothing happens.
    if (!text.isEmpty()) HtmlPage->find(text);
}

void TFormHelp::BtnRicercaInFileClick() {
    try {
        // Results are gathered first and the list is replaced only after the pages have been
        // searched, so an error during the search leaves the earlier results in place.
        std::vector<std::pair<std::string, std::string>> found;
        const TStringList pages = ListFilePaths(cartellaHelp_ + "*.htm");
        // The text is matched against the files' bytes, markup included, ignoring case. An empty
        // text matches no page, and the panel then opens with an empty list.
        ExpFinder.SetSearchStr(S(EditRicerca->text()));
        for (int i = 0; i < pages.Count(); ++i) {
            ExpFinder.SetFilename(pages[i]);
            ExpFinder.SetOffset(0);
            if (ExpFinder.Search() < 0) continue;
            found.emplace_back(
                Trim(EstraiTitoloHTML(pages[i])) + " (" + ExtractFileName(pages[i]) + ")",
                pages[i]);
        }
        ListaRisultati->clear();
        for (const auto& [text, path] : found) {
            auto* item = new QListWidgetItem(Q(text), ListaRisultati);
            item->setData(Qt::UserRole, Q(path));
        }
        PannelloRisultatiRicerca->show();
    } catch (const std::exception& e) {
        ErrorBox("Errore nella ricerca nelle pagine dell'help.\r\n" + ExceptionMessage(e));
    }
}

void TFormHelp::ListaRisultatiDblClick(QListWidgetItem* item) {
    if (item) CaricaPagina(S(item->data(Qt::UserRole).toString()));
}

void TFormHelp::BtnChiudiRisultatiClick() {
    PannelloRisultatiRicerca->hide();
}

bool TFormHelp::BarraPulsantiApplyAlign(Qt::ToolBarArea area) {
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

void TFormHelp::LinkClick(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        OpenUrlInBrowser(this, S(url.toString()));
        return;
    }
    if (!scheme.isEmpty() && scheme != u"file") return;
    // A bare fragment stays on the current page, so it scrolls without a reload or a history
    // entry.
    if (url.path().isEmpty() && url.hasFragment()) {
        HtmlPage->scrollToAnchor(url.fragment());
        return;
    }
    const std::string current = cronologia_.Corrente();
    // Relative links start from the current page's folder, which may be a subfolder; cartellaHelp_
    // stays as MostraHelp set it.
    const std::string base = current.empty() ? cartellaHelp_ : ExtractFilePath(current);
    const std::string target = url.isRelative() ? base + S(url.path()) : S(url.toLocalFile());
    // A link that climbs out, such as ../altro.htm from a page directly in cartellaHelp_, or that
    // names a missing file is dropped without a message.
    if (!InsideFolder(target, cartellaHelp_) || !FileExists(target)) return;
    CaricaPagina(target);
    if (url.hasFragment()) HtmlPage->scrollToAnchor(url.fragment());
}

void ImpostaRitardoSuggerimenti(QApplication& app) {
    // The style is set for the whole application, which takes ownership of it.
    app.setStyle(new THintDelayStyle);
}
