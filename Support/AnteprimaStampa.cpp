/*
 * The code builds the modal print preview window and the list of named values that report
 * templates can read from it. Create makes the window and records it in FormAnteprimaStampa; the
 * caller then loads and prepares Report, calls ShowPreparedReport and shows the window. While a
 * report is prepared, names starting with "ContestoStampa." are answered from Contesto through
 * ReportGetValue, so the context has to be filled before that. Toolbar buttons, menu bar and
 * context menu share the same handlers, which drive the preview control, the printer or the
 * export. An export asks for a file name, prepares the report once more and picks the exporter
 * from the table entry.
 */
#include "Support/AnteprimaStampa.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QScrollBar>
#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Lingua.h"
#include "Support/Traduzione.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Exports.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrint.h"
#include "platform/ui/UiService.h"

// Set by Create and cleared by the destructor of the window it points to. It does not own the
// window, which is freed when it closes.
TFormAnteprimaStampa* FormAnteprimaStampa = nullptr;

// Compares the part before the first '=' of each line and returns the first match, or -1. A line
// without '=' is compared whole, because find then gives npos and substr takes everything.
int TContesto::IndexOfKey(const std::string& key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::size_t eq = lines_[i].find('=');
        if (AnsiSameText(lines_[i].substr(0, eq), key)) return static_cast<int>(i);
    }
    return -1;
}

// The old line is removed and the new one appended, so a key that is set again moves to the end:
// A=1, B=2, then "a" set to 3 leaves B=2, a=3. A key must not contain '=', since lookups end the
// key at the first one.
void TContesto::ImpostaValore(const std::string& key, const std::string& value) {
    int i = IndexOfKey(key);
    if (i >= 0) lines_.erase(lines_.begin() + i);
    lines_.push_back(key + "=" + value);
}

// Cuts at the first '=' only, so the value may contain more of them: "Filtro=x=1" gives "x=1".
std::string TContesto::LeggiValore(const std::string& key) const {
    int i = IndexOfKey(key);
    if (i < 0) return {};
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    return line.substr(line.find('=') + 1);
}

namespace {

// One export menu entry: what the menu shows, what the save dialog is given and which group of
// exporters Esporta uses.
struct VoceEsporta {
    const char* caption;
    // Empty for the two entries that do nothing.
    const char* ext;
    // Pairs of description and mask separated by '|'; an entry with advanced options has two
    // pairs.
    const char* filter;
    // True for the exporters chosen by extension at the end of Esporta, false for those chosen by
    // the switch on the entry itself.
    bool pages;
};

// The position in this table is the EsportaVoce value: the constructor casts the menu index to the
// enum and Esporta indexes the table with it. Adding or moving a line here needs the same change
// in the enum, otherwise a menu entry runs another entry's export.
const VoceEsporta kVoci[] = {
    {"Esporta come PDF (Standard, *.PDF)", ".pdf", "File PDF (*.pdf)|*.PDF", false},
    {"Esporta come PDF (Immagine, *.PDF)", ".pdf", "File PDF (*.pdf)|*.PDF", true},
    {"Esporta come BMP (*.BMP)", ".bmp", "File BMP (*.bmp)|*.BMP", true},
    {"Esporta come JPEG (*.JPG)", ".jpg", "File JPG (*.jpg)|*.JPG", true},
    {"Esporta come TXT (*.TXT)", ".txt",
     "File TXT (*.txt)|*.TXT|File TXT (Opzioni avanzate) (*.txt)|*.TXT", false},
    {"Esporta come CSV (*.CSV)", ".csv",
     "File CSV (*.csv)|*.CSV|File CSV (Opzioni avanzate) (*.csv)|*.CSV", false},
    {"Esporta come XLS (*.XLS)", ".xls",
     "File XLS (*.xls)|*.XLS|File XLS (Opzioni avanzate) (*.xls)|*.XLS", false},
    {"Esporta come RTF (Solo Testo) (*.RTF)", ".rtf", "File RTF (*.rtf)|*.RTF", false},
    {"Esporta come RTF (*.RTF)", "", "", false},
    {"Esporta come HTML (Solo Testo) (*.HTM)", ".html",
     "File HTML (*.htm)|*.HTM|File HTML (Opzioni avanzate) (*.html)|*.HTML", false},
    {"Esporta come HTML (*.HTML)", "", "", false},
    {"Esporta come EMF (*.EMF)", ".emf", "File EMF (*.emf)|*.EMF", true},
    {"Esporta come WMF (*.WMF)", ".wmf", "File WMF (*.wmf)|*.WMF", true},
};

using F = TFormAnteprimaStampa;
// Ties each control to the member that receives its pointer and, for buttons, to the click
// handler. The constructor uses those members straight after BuildForm, so an entry removed here
// leaves a null pointer there.
const TComponent<F> kComponents[] = {
    {.name = "BarraPulsantiStampa", .kind = Field<&F::BarraPulsantiStampa>},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "BarraPulsantiStampa",
     .caption = "Stampa",
     .hint = "Stampa",
     .handler = &F::BtnStampaClick},
    {.name = "BtnImpostaStampa",
     .kind = Field<&F::BtnImpostaStampa>,
     .parent = "BarraPulsantiStampa",
     .caption = "Imposta",
     .hint = "Imposta stampante",
     .handler = &F::BtnImpostaStampaClick},
    {.name = "BtnEsporta",
     .kind = Field<&F::BtnEsporta>,
     .parent = "BarraPulsantiStampa",
     .caption = "Esporta",
     .hint = "Esporta",
     .handler = &F::BtnEsportaClick,
     .picture = "BtnEsportaStampa"},
    {.name = "BtnZoomIn",
     .kind = Field<&F::BtnZoomIn>,
     .parent = "BarraPulsantiStampa",
     .caption = "+",
     .hint = "Zoom avanti",
     .handler = &F::BtnZoomInClick},
    {.name = "BtnNormalZoom",
     .kind = Field<&F::BtnNormalZoom>,
     .parent = "BarraPulsantiStampa",
     .caption = "Margini",
     .hint = "Larghezza margini",
     .handler = &F::BtnNormalZoomClick},
    {.name = "BtnZoomOut",
     .kind = Field<&F::BtnZoomOut>,
     .parent = "BarraPulsantiStampa",
     .caption = "-",
     .hint = "Zoom indietro",
     .handler = &F::BtnZoomOutClick},
    {.name = "BtnPageLeft",
     .kind = Field<&F::BtnPageLeft>,
     .parent = "BarraPulsantiStampa",
     .caption = "<",
     .hint = "Pagina precedente",
     .handler = &F::BtnPageLeftClick,
     .picture = "BtnPaginaPrecedente"},
    {.name = "EditPagina", .kind = Field<&F::EditPagina>, .parent = "BarraPulsantiStampa"},
    {.name = "BtnPageRight",
     .kind = Field<&F::BtnPageRight>,
     .parent = "BarraPulsantiStampa",
     .caption = ">",
     .hint = "Pagina successiva",
     .handler = &F::BtnPageRightClick,
     .picture = "BtnPaginaSuccessiva"},
    {.name = "EditRicerca",
     .kind = Field<&F::EditRicerca>,
     .parent = "BarraPulsantiStampa",
     .hint = "Testo da cercare"},
    {.name = "BtnRicerca",
     .kind = Field<&F::BtnRicerca>,
     .parent = "BarraPulsantiStampa",
     .caption = "Cerca",
     .hint = "Cerca",
     .handler = &F::BtnRicercaClick,
     .picture = "BtnCercaTesto"},
    {.kind = Stretch, .parent = "BarraPulsantiStampa"},
    {.name = "BtnChiudiPagina",
     .kind = Field<&F::BtnChiudiPagina>,
     .parent = "BarraPulsantiStampa",
     .caption = "Chiudi",
     .hint = "Chiudi",
     .handler = &F::BtnChiudiPaginaClick},
    {.name = "Anteprima", .kind = Field<&F::Anteprima>, .stretch = 1},
};

}  // namespace

// The order matters: BuildForm creates the layout and the controls that the rest of the
// constructor adjusts, and the popup menus are connected to controls that must already exist. No
// report is loaded here; that is left to the caller.
TFormAnteprimaStampa::TFormAnteprimaStampa(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormAnteprimaStampa");
    setWindowTitle(Q("Anteprima di stampa"));
    setWindowState(Qt::WindowMaximized);
    // Closing the window deletes it, so callers that hold a pointer across ShowModal need a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    Report.title = "ZV Stampa";
    // The callback captures this, which is sound because Report is a member and ends with the
    // window.
    Report.OnGetValue = [this](const std::string& name, TfrValue& value) {
        ReportGetValue(name, value);
    };

    BuildForm(*this, kComponents, TLayout::Column);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    layout()->setMenuBar(MainMenu1);
    QMenu* menu = MainMenu1->addMenu(Q("&Anteprima"));
    menu->setObjectName("MenuAnteprima");
    FillMenu(menu);
    // The bar sits at the top or the bottom only.
    BarraPulsantiStampa->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    for (TSpeedButton* button :
         {BtnStampa, BtnImpostaStampa, BtnEsporta, BtnZoomIn, BtnNormalZoom, BtnZoomOut,
          BtnPageLeft, BtnPageRight, BtnRicerca, BtnChiudiPagina})
        button->setAutoRaise(true);
    EditPagina->setMinimumWidth(60);
    EditPagina->setAlignment(Qt::AlignCenter);
    EditRicerca->setMaximumWidth(200);
    // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
    // without it PopupAnteprima would not open on a right click.
    Anteprima->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupAnteprima = new QMenu(this);
    PopupAnteprima->setObjectName("PopupAnteprima");
    FillMenu(PopupAnteprima);
    connect(Anteprima, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupAnteprima->popup(Anteprima->mapToGlobal(at)); });

    PopupEsportaStampa = new QMenu(this);
    PopupEsportaStampa->setObjectName("PopupEsportaStampa");
    for (int i = 0; i < static_cast<int>(std::size(kVoci)); ++i) {
        QAction* a = PopupEsportaStampa->addAction(Q(kVoci[i].caption));
        // The index is captured by value, so each action keeps its own entry after the loop has
        // moved on.
        connect(a, &QAction::triggered, this, [this, i] { Esporta(static_cast<EsportaVoce>(i)); });
    }

    InstallFormHelpKey(this);
    FormPlacement = new TFormPlacement(this);
    PlaceWithUserSettings(*FormPlacement, *this);
}

// The global is cleared only if it still points here. A second Create may have replaced it while
// this window was open, and that newer pointer must survive.
TFormAnteprimaStampa::~TFormAnteprimaStampa() {
    if (FormAnteprimaStampa == this) FormAnteprimaStampa = nullptr;
}

// Called once for the menu bar and once for the context menu, so both offer the same commands. The
// actions run the toolbar buttons' handlers directly, which keeps the page number and zoom limits
// the same whichever way a command is given.
void TFormAnteprimaStampa::FillMenu(QMenu* menu) {
    auto add = [&](const char* caption, void (TFormAnteprimaStampa::*handler)()) {
        QAction* a = menu->addAction(Q(caption));
        connect(a, &QAction::triggered, this, handler);
    };
    add("Pagina successiva", &TFormAnteprimaStampa::BtnPageRightClick);
    add("Pagina precedente", &TFormAnteprimaStampa::BtnPageLeftClick);
    menu->addSeparator();
    add("Zoom avanti", &TFormAnteprimaStampa::BtnZoomInClick);
    add("Zoom indietro", &TFormAnteprimaStampa::BtnZoomOutClick);
    add("Larghezza margini", &TFormAnteprimaStampa::BtnNormalZoomClick);
    menu->addSeparator();
    add("Stampa", &TFormAnteprimaStampa::BtnStampaClick);
    add("Imposta stampante", &TFormAnteprimaStampa::BtnImpostaStampaClick);
    menu->addSeparator();
    add("Esci", &TFormAnteprimaStampa::BtnChiudiPaginaClick);
}

// Hands the preview the address of the pages held in Report, so PrepareReport has to come first.
void TFormAnteprimaStampa::ShowPreparedReport() {
    Anteprima->SetPrepared(&Report.Prepared());
}

// Answers the report's request for a named value. A name without the prefix leaves value as it
// was; a key that was never set yields an empty text.
void TFormAnteprimaStampa::ReportGetValue(const std::string& name, TfrValue& value) {
    static const std::string prefix = "ContestoStampa.";
    // The prefix is matched exactly, case included; the key is everything after its point.
    if (name.compare(0, prefix.size(), prefix) != 0) return;
    // "ContestoStampa.Cliente" looks up the key "Cliente", this time without regard to case.
    value = TfrValue::Text(Contesto.LeggiValore(name.substr(prefix.size())));
}

void TFormAnteprimaStampa::AggiornaNumeroPagina() {
    EditPagina->setText(Q(Anteprima->PageLabel()));
}

// An exception while printing is reported and goes no further, so the preview stays open. The
// printer is the same object that BtnImpostaStampaClick passes to the setup dialog, so choices
// made there are available here.
void TFormAnteprimaStampa::BtnStampaClick() {
    try {
        PrintWithDialog(Report.Prepared(), printer_, this);
    } catch (const std::exception& e) {
        ReportCaught(e, "Impossibile stampare il report", "BtnStampaClick", 1);
    }
}

void TFormAnteprimaStampa::BtnImpostaStampaClick() {
    ShowPrinterSetup(printer_, this);
}

// Opens the menu at the button's lower left corner. popup returns at once; the export starts later
// from the chosen action.
void TFormAnteprimaStampa::BtnEsportaClick() {
    PopupEsportaStampa->popup(BtnEsporta->mapToGlobal(QPoint(0, BtnEsporta->height())));
}

// The limit is tested before the step of 20: a zoom of 780 goes to 800, and at 800 nothing more
// happens.
void TFormAnteprimaStampa::BtnZoomInClick() {
    if (Anteprima->Zoom() < 800) Anteprima->SetZoom(Anteprima->Zoom() + 20);
}

void TFormAnteprimaStampa::BtnNormalZoomClick() {
    Anteprima->FitPageWidth();
}

// Mirrors the zoom in: 40 goes to 20, and at 20 the zoom stays.
void TFormAnteprimaStampa::BtnZoomOutClick() {
    if (Anteprima->Zoom() > 20) Anteprima->SetZoom(Anteprima->Zoom() - 20);
}

// The label is plain text, so it has to be rewritten after the page has moved, not before.
void TFormAnteprimaStampa::BtnPageRightClick() {
    Anteprima->NextPage();
    AggiornaNumeroPagina();
}

void TFormAnteprimaStampa::BtnPageLeftClick() {
    Anteprima->PrevPage();
    AggiornaNumeroPagina();
}

void TFormAnteprimaStampa::BtnRicercaClick() {
    Anteprima->Find(S(EditRicerca->text()));
}

void TFormAnteprimaStampa::BtnChiudiPaginaClick() {
    close();
}

// Runs in three stages: set up and show the save dialog, remember the answer for next time, then
// prepare the report and call one exporter.
void TFormAnteprimaStampa::Esporta(EsportaVoce voce) {
    const VoceEsporta& v = kVoci[voce];
    // An entry without an extension ends here, before a dialog opens or any dialog state changes.
    if (!*v.ext) return;
    // The first export starts in the program's folder, later ones in the folder of the last chosen
    // file.
    if (DialogoEsporta.initialDir.empty()) DialogoEsporta.initialDir = AppDir();
    DialogoEsporta.filter = v.filter;
    // The last file name is offered again only for the same extension: going from one PDF entry to
    // the other keeps it, going from PDF to BMP clears it.
    if (DialogoEsporta.defaultExt != v.ext) DialogoEsporta.fileName.clear();
    DialogoEsporta.defaultExt = v.ext;
    FileDialogRequest request;
    request.filter = DialogoEsporta.filter;
    request.initialDir = DialogoEsporta.initialDir;
    request.fileName = DialogoEsporta.fileName;
    request.defaultExt = DialogoEsporta.defaultExt;
    std::optional<std::string> chosen = Ui().SaveFile(request);
    // On cancel the remembered folder stays as it was and no report is prepared.
    if (!chosen) return;
    std::string path = *chosen;
    path = WithDefaultExt(path, v.ext);
    DialogoEsporta.fileName = path;
    DialogoEsporta.initialDir = ExtractFilePath(path);
    // The pages are prepared again for each export, and only once a file has been chosen.
    Report.PrepareReport();
    const TfrPreparedReport& pages = Report.Prepared();
    // The two PDF entries share an extension, so this group is told apart by entry and not by ext.
    if (!v.pages) {
        switch (voce) {
            case PdfStandard:
                ExportPdf(pages, path);
                break;
            case Txt:
                ExportText(pages, path);
                break;
            case Csv:
                ExportCsv(pages, path);
                break;
            case RtfTesto:
                ExportRtf(pages, path);
                break;
            case HtmlTesto:
                ExportHtml(pages, path);
                break;
            case Xls:
                ExportXls(pages, path);
                break;
            default:
                break;
        }
        return;
    }
    // The kind is the entry's extension, whatever the user typed.
    std::string ext = UpperCase(v.ext);
    // ".PDF" can only mean the image variant here, because the standard entry has pages false and
    // has already returned.
    if (ext == ".PDF")
        ExportPdfImages(pages, path);
    else if (ext == ".BMP")
        ExportBmp(pages, path);
    else if (ext == ".JPG")
        ExportJpeg(pages, path);
    else if (ext == ".WMF")
        ExportWmf(pages, path);
    else if (ext == ".EMF")
        ExportEmf(pages, path);
}

// Runs whenever the window is shown. LinguaAnteprima is read here and not in the constructor,
// which lets Create set it after the window has been built.
void TFormAnteprimaStampa::FormShow() {
    AggiornaNumeroPagina();
    if (!LinguaAnteprima.empty()) ApplyLanguage(this, LinguaAnteprima);
    // Focus goes to the scroll bar so that the keyboard scrolls the page at once. The checks skip
    // it when there is nothing to scroll.
    if (isVisible() && Anteprima->verticalScrollBar()->isVisible() &&
        Anteprima->verticalScrollBar()->isEnabled())
        Anteprima->verticalScrollBar()->setFocus();
}

// Qt also sends this event when a minimised window is restored, so what FormShow does must bear
// repeating.
void TFormAnteprimaStampa::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

namespace AnteprimaStampa {

// Replaces the global even if an earlier preview is still open; that window lives on and its
// destructor leaves the new pointer alone.
TFormAnteprimaStampa* Create(const std::string& lingua) {
    FormAnteprimaStampa = SafeCreateForm<TFormAnteprimaStampa>();
    if (FormAnteprimaStampa != nullptr) FormAnteprimaStampa->LinguaAnteprima = lingua;
    return FormAnteprimaStampa;
}

TFormAnteprimaStampa* CreateDefault() {
    return Create("");
}

}  // namespace AnteprimaStampa

void ShowReportPreview(const std::string& templatePath) {
    // A QPointer turns null when the window deletes itself on closing, which the last line relies
    // on.
    QPointer<TFormAnteprimaStampa> form = AnteprimaStampa::CreateDefault();
    if (form.isNull()) return;
    try {
        form->Report.LoadFromFile(templatePath);
        form->Report.PrepareReport();
        form->ShowPreparedReport();
    } catch (...) {
        // The window was never shown, so no close will free it, and it can be deleted directly
        // before the exception goes on.
        delete form;
        throw;
    }
    ShowModal(*form);
    // Covers a window that is still alive after the modal run; deleteLater waits until pending
    // events are done.
    if (!form.isNull()) form->deleteLater();
}
