/*
 * Drives a form that edits a print template held in memory and shows the result as a live preview.
 * The constructor builds the widgets and signal wiring; FormShow and EditStileChange then back up
 * the template file, load it into Report and record the original frames before red ones are drawn.
 * Edit handlers write straight into the loaded template through Oggetti() and call
 * AggiornaAnteprima to prepare the pages again. The elements in EditModifica, mirrored in nomi_,
 * drive the frame loops, and cornici_ holds what must be put back before a save. Chiudi raises
 * chiusa_, so a failure during opening stops the modal loop from starting.
 */
#include "mainwindow/stampa/ModificaReport.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "mainwindow/stampa/StampaModuloDati.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportText.h"
#include "platform/ui/UiService.h"

namespace {

constexpr const char* kLogo = "ImgLogo";
// The one optional element: VerificaFormato tolerates its absence, and FormShow drops it from the
// list when the loaded template lacks it.
constexpr const char* kModalitaPagamento = "MemoModalitaPagamento";
// The selector: red, dashed, on all four sides.
constexpr int kRosso = 255;
constexpr int kTratteggio = 2;

using F = TFormModificaReport;
// Each parent named here is declared in an earlier row. The two rows without a parent, PnlComandi
// and Anteprima, sit side by side in the form's own row layout. The alignment buttons have no
// handler here because the constructor wires them, as they also need checkable and grouping
// behaviour.
const TComponent<F> kComponents[] = {
    {.name = "PnlComandi", .kind = Widget<QWidget>, .layout = TLayout::Column},
    {.name = "LblModifica",
     .kind = Field<&F::LblModifica>,
     .parent = "PnlComandi",
     .caption = "Elemento da modificare"},
    {.name = "PnlElemento",
     .kind = Widget<QWidget>,
     .parent = "PnlComandi",
     .layout = TLayout::Row},
    {.name = "EditModifica",
     .kind = Field<&F::EditModifica>,
     .parent = "PnlElemento",
     .hint = "L'elemento del formato da modificare",
     .handler = &F::EditModificaChange,
     .stretch = 1},
    {.name = "BtnAggiorna",
     .kind = Field<&F::BtnAggiorna>,
     .parent = "PnlElemento",
     .caption = "Aggiorna",
     .hint = "Aggiorna l'anteprima",
     .handler = &F::BtnAggiornaClick,
     .picture = "BtnRefresh"},
    {.name = "LblImg", .kind = Field<&F::LblImg>, .parent = "PnlComandi", .caption = "Immagine"},
    {.name = "EditImg",
     .kind = Field<&F::EditImg>,
     .parent = "PnlComandi",
     .hint = "L'immagine del logo (Bitmap)"},
    {.name = "AnteprimaImmagine", .kind = Field<&F::AnteprimaImmagine>, .parent = "PnlComandi"},
    {.name = "PnlAllinea", .kind = Widget<QWidget>, .parent = "PnlComandi", .layout = TLayout::Row},
    {.name = "BtnAlignLeft",
     .kind = Field<&F::BtnAlignLeft>,
     .parent = "PnlAllinea",
     .caption = "Sx",
     .hint = "Allinea a sinistra"},
    {.name = "BtnAlignCenter",
     .kind = Field<&F::BtnAlignCenter>,
     .parent = "PnlAllinea",
     .caption = "Centro",
     .hint = "Centra"},
    {.name = "BtnAlignRight",
     .kind = Field<&F::BtnAlignRight>,
     .parent = "PnlAllinea",
     .caption = "Dx",
     .hint = "Allinea a destra"},
    {.name = "BtnAlignJustify",
     .kind = Field<&F::BtnAlignJustify>,
     .parent = "PnlAllinea",
     .caption = "Giust.",
     .hint = "Giustifica"},
    {.kind = Stretch, .parent = "PnlAllinea"},
    {.name = "BtnAlignTop",
     .kind = Field<&F::BtnAlignTop>,
     .parent = "PnlAllinea",
     .caption = "Alto",
     .hint = "Allinea in alto"},
    {.name = "BtnAlignMiddle",
     .kind = Field<&F::BtnAlignMiddle>,
     .parent = "PnlAllinea",
     .caption = "Mezzo",
     .hint = "Allinea al centro verticalmente"},
    {.name = "BtnAlignBottom",
     .kind = Field<&F::BtnAlignBottom>,
     .parent = "PnlAllinea",
     .caption = "Basso",
     .hint = "Allinea in basso"},
    {.name = "BtnFont",
     .kind = Field<&F::BtnFont>,
     .parent = "PnlComandi",
     .caption = "Font",
     .hint = "Il carattere dell'elemento",
     .handler = &F::BtnFontClick},
    {.name = "EditMemo",
     .kind = Field<&F::EditMemo>,
     .parent = "PnlComandi",
     .hint = "Il testo dell'elemento",
     .stretch = 1},
    {.name = "LblDimensioni",
     .kind = Field<&F::LblDimensioni>,
     .parent = "PnlComandi",
     .caption = "Dimensioni"},
    {.name = "PnlDimensioni",
     .kind = Widget<QWidget>,
     .parent = "PnlComandi",
     .layout = TLayout::Row},
    {.name = "EditW", .kind = Field<&F::EditW>, .parent = "PnlDimensioni", .hint = "Larghezza"},
    {.name = "EditH", .kind = Field<&F::EditH>, .parent = "PnlDimensioni", .hint = "Altezza"},
    {.name = "LblPosizione",
     .kind = Field<&F::LblPosizione>,
     .parent = "PnlComandi",
     .caption = "Posizione"},
    {.name = "PnlPosizione",
     .kind = Widget<QWidget>,
     .parent = "PnlComandi",
     .layout = TLayout::Row},
    {.name = "EditX", .kind = Field<&F::EditX>, .parent = "PnlPosizione", .hint = "Da sinistra"},
    {.name = "EditY", .kind = Field<&F::EditY>, .parent = "PnlPosizione", .hint = "Dall'alto"},
    {.name = "LblStile", .kind = Field<&F::LblStile>, .parent = "PnlComandi", .caption = "Formato"},
    {.name = "EditStile",
     .kind = Field<&F::EditStile>,
     .parent = "PnlComandi",
     .hint = "Il formato di stampa da modificare"},
    {.name = "PnlPulsanti",
     .kind = Widget<QWidget>,
     .parent = "PnlComandi",
     .layout = TLayout::Row},
    {.name = "BtnSalvaReport",
     .kind = Field<&F::BtnSalvaReport>,
     .parent = "PnlPulsanti",
     .caption = "Salva",
     .hint = "Salva il formato",
     .handler = &F::BtnSalvaReportClick},
    {.name = "BtnModificaIntegrale",
     .kind = Field<&F::BtnModificaIntegrale>,
     .parent = "PnlPulsanti",
     .caption = "Modifica avanzata",
     .hint = "Apre il formato nell'editor completo dei report",
     .handler = &F::BtnModificaIntegraleClick},
    {.name = "BtnRipristina",
     .kind = Field<&F::BtnRipristina>,
     .parent = "PnlPulsanti",
     .caption = "Ripristina",
     .hint = "Riporta il formato com'era all'apertura",
     .handler = &F::BtnRipristinaClick},
    {.name = "Panel6",
     .kind = Field<&F::Panel6>,
     .parent = "PnlComandi",
     .layout = TLayout::Column},
    {.name = "LblSelettori",
     .kind = Field<&F::LblSelettori>,
     .parent = "Panel6",
     .caption = "I selettori (rossi, tratteggiati) non saranno visibili nella stampa effettiva."},
    {.name = "Anteprima", .kind = Field<&F::Anteprima>, .stretch = 1},
};

// The alignment code of a horizontal button (rows) and a vertical one (columns).
constexpr int kAllineamenti[4][3] = {{24, 8, 16}, {26, 10, 18}, {25, 9, 17}, {27, 11, 19}};

// Commits the memo text when the memo loses focus. It is a child of the form, so Qt deletes it
// with the form and the reference it holds cannot outlive its target.
class TUscitaMemo : public QObject {
public:
    explicit TUscitaMemo(TFormModificaReport& form) : QObject(&form), form_(form) {}
    bool eventFilter(QObject* oggetto, QEvent* evento) override {
        if (evento->type() == QEvent::FocusOut) form_.EditMemoExit();
        // The base filter returns false, so the memo still handles its own focus-out after the
        // text has been stored.
        return QObject::eventFilter(oggetto, evento);
    }

private:
    TFormModificaReport& form_;
};

// The Italian locale makes the comma the decimal separator, so a user types 12,5. The two decimals
// are for entry only, since PosDimExit stores whole units.
void Spin(TRxSpinEdit* edit) {
    edit->setDecimals(2);
    edit->setRange(-10000, 10000);
    edit->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
}

}  // namespace

// Built once on first use and shared by all instances. The order here is the order in the
// selection list, and the object names must match those inside the templates because lookups go by
// name.
const std::vector<TFormModificaReport::TElemento>& TFormModificaReport::Elementi() {
    static const std::vector<TElemento> elementi = {
        {"Intestazione", "MemoIntestazione"},
        {"Piè pagina", "MemoFondoPagina"},
        {"Titolo commenti/note", "MemoCommenti"},
        {"Dicitura fattura", "MemoDicituraFattura"},
        {"Dicitura destinatario fattura", "MemoCompetenze"},
        {"Immagine/logo", kLogo},
        {"Titolo Modalità pagamento", kModalitaPagamento},
    };
    return elementi;
}

TFormModificaReport::TFormModificaReport(TDC* dc, TFormatiStampa formati,
                                         TServiziModificaReport servizi, QWidget* owner)
    : TModalForm(owner), dc_(dc), formati_(std::move(formati)), servizi_(std::move(servizi)) {
    setObjectName("FormModificaReport");
    setWindowTitle(Q("Modifica Report"));
    // Has to come first: it fills the widget pointers, which have no initial value and are
    // dereferenced from the next line on.
    BuildForm(*this, kComponents, TLayout::Row);
    LblModifica->parentWidget()->setMaximumWidth(360);
    // The path can only change through the file dialog, so the box never holds a name that was
    // typed and not loaded.
    EditImg->setReadOnly(true);
    QAction* sfoglia = EditImg->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                          QLineEdit::TrailingPosition);
    sfoglia->setObjectName("EditImgButton");
    connect(sfoglia, &QAction::triggered, this, [this] { EditImgButtonClick(); });
    AnteprimaImmagine->setFixedSize(160, 80);
    AnteprimaImmagine->setAlignment(Qt::AlignCenter);
    AnteprimaImmagine->setFrameShape(QFrame::StyledPanel);

    orizzontale_ = new QButtonGroup(this);
    // Once one horizontal button is down the group keeps exactly one down, so BtnAlignClick can
    // count on finding a row of the code table.
    orizzontale_->setExclusive(true);
    for (TSpeedButton* b : {BtnAlignLeft, BtnAlignCenter, BtnAlignRight, BtnAlignJustify}) {
        b->setCheckable(true);
        orizzontale_->addButton(b);
        connect(b, &QToolButton::clicked, this, [this] { BtnAlignClick(); });
    }
    // The vertical group may have no button down: a second click lifts it.
    for (TSpeedButton* b : {BtnAlignTop, BtnAlignMiddle, BtnAlignBottom}) {
        b->setCheckable(true);
        // The signal is clicked, which setChecked does not emit, so lifting the other two buttons
        // does not run this handler again. Clicking the button that is already down arrives with
        // giu false and leaves none down.
        connect(b, &QToolButton::clicked, this, [this, b](bool giu) {
            if (giu)
                for (TSpeedButton* altro : {BtnAlignTop, BtnAlignMiddle, BtnAlignBottom})
                    if (altro != b) altro->setChecked(false);
            BtnAlignClick();
        });
    }
    // A starting state for both sets. Setting it from code emits no clicked signal, so nothing is
    // written while no template is loaded yet.
    BtnAlignLeft->setChecked(true);
    BtnAlignTop->setChecked(true);

    for (TRxSpinEdit* e : {EditW, EditH, EditX, EditY}) {
        Spin(e);
        // editingFinished comes on Enter or on loss of focus, so the report is not prepared again
        // for each digit typed.
        connect(e, &QAbstractSpinBox::editingFinished, this, [this] { PosDimExit(); });
    }
    EditMemo->installEventFilter(new TUscitaMemo(*this));
    // Only the user's choice of a style reloads; the filling from code does not.
    connect(EditStile, &QComboBox::activated, this, [this](int) { EditStileChange(); });
    LblSelettori->setWordWrap(true);
    // The page keeps the preview's width as the window is resized.
    Anteprima->viewport()->installEventFilter(this);
    FontDialog = new QFontDialog(this);
    FontDialog->setObjectName("FontDialog");
    Anteprima->setMinimumSize(420, 420);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    // Without a configuration the form still works; only its placement is not set up.
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);

    // Construction: the elements, the store of their frames, the list of their names.
    {
        // Adding the first entry to an empty combo box makes it current and signals the change,
        // which would run the element handler before a template is loaded.
        const QSignalBlocker blocco(EditModifica);
        // The caption is what the user sees; the object name travels as item data, and
        // SelectedName reads it back from there.
        for (const TElemento& e : Elementi()) EditModifica->addItem(Q(e.Caption), Q(e.Oggetto));
    }
    InizializzaNomiElementi();

    // With no data module no data sets are registered, and ReportGetValue returns at once for each
    // name.
    if (dc_) {
        cursori_ = std::make_unique<TCursoriReport>(*dc_);
        cursori_->Registra(Report);
    }
    // The engine calls back here for values while preparing pages. Capturing this is sound because
    // Report is a member of the form.
    Report.OnGetValue = [this](const std::string& nome, TfrValue& valore) {
        ReportGetValue(nome, valore);
    };
}

// Defined here and not in the header because the unique_ptr needs the complete TCursoriReport to
// delete it, and the header only declares that class.
TFormModificaReport::~TFormModificaReport() = default;

bool TFormModificaReport::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == Anteprima->viewport() && evento->type() == QEvent::Resize)
        Anteprima->FitPageWidth();
    return TModalForm::eventFilter(oggetto, evento);
}

TFormModificaReport* TFormModificaReport::Create(TDC* dc, TFormatiStampa formati,
                                                 TServiziModificaReport servizi, QWidget* owner) {
    return SafeCreateForm<TFormModificaReport>(dc, std::move(formati), std::move(servizi), owner);
}

// The fallback applies only when no callback was given. The type is asked for again at each call,
// so file names follow the current document.
std::string TFormModificaReport::Tipologia() const {
    return servizi_.TipologiaCorrente ? servizi_.TipologiaCorrente() : std::string("FT");
}

// The path comes from the style shown in EditStile, not from stile_, so CaricaStili has to run
// before it is used.
std::string TFormModificaReport::ModelloStile() const {
    return formati_.FileFormatoStampa(S(EditStile->currentText()), Tipologia());
}

// done() alone is not enough when called from FormShow, because the modal loop has not started
// yet; the flag is what ModificaFormato tests.
void TFormModificaReport::Chiudi(int risultato) {
    chiusa_ = true;
    done(risultato);
}

// --- opening

int TFormModificaReport::ModificaFormato(const std::string& stile) {
    stile_ = stile;
    // The same form can be opened again, so a flag left by an earlier closing has to be cleared
    // before FormShow runs.
    chiusa_ = false;
    FormShow();
    // Starting the modal loop would show the dialog even after done(), so a failed opening returns
    // the result that Chiudi already stored.
    if (chiusa_) return result();
    return ShowModal(*this);
}

void TFormModificaReport::CaricaStili(const std::string& stile) {
    const QSignalBlocker blocco(EditStile);
    EditStile->clear();
    for (const std::string& s : formati_.ElencoFormatiStampa(Tipologia())) EditStile->addItem(Q(s));
    // A style that is not in the list gives -1, which leaves no entry selected.
    EditStile->setCurrentIndex(EditStile->findText(Q(stile)));
}

// Replaces the template only. A caller must afterwards rebuild cornici_ and draw the selectors
// again, as BtnRipristinaClick does; load errors pass through to it.
void TFormModificaReport::CaricaModello() {
    Report.LoadFromFile(ModelloStile());
}

void TFormModificaReport::FormShow() {
    try {
        // Comes first because EditStileChange below already prepares a preview, which prints the
        // current rows.
        if (servizi_.PreparaRigheStampa) servizi_.PreparaRigheStampa();
    } catch (const EFOpenError& e) {
        ReportCaught(e,
                     "Impossibile trovare il file relativo alla anteprima.\nIl file potrebbe "
                     "essere stato eliminato",
                     "FormShow", 1);
        Chiudi(mrCancel);
    } catch (const EReadError& e) {
        ReportCaught(e,
                     "Impossibile caricare il file relativo alla anteprima.\nIl file potrebbe "
                     "essere danneggiato",
                     "FormShow", 1);
        Chiudi(mrCancel);
    }
    CaricaStili(stile_);
    // Called by hand, since filling the style list from code does not start a load.
    EditStileChange();
    {
        // The signal is held back so that the explicit call below runs the element handler once,
        // whether or not entry 0 was already current.
        const QSignalBlocker blocco(EditModifica);
        EditModifica->setCurrentIndex(0);
    }
    EditModificaChange();
    const int pagamento = EditModifica->findData(Q(kModalitaPagamento));
    // The index is -1 when an earlier opening already removed the entry, and then there is nothing
    // to do.
    if (pagamento >= 0 && !Oggetti().Exists(kModalitaPagamento)) {
        const QSignalBlocker blocco(EditModifica);
        EditModifica->removeItem(pagamento);
        // nomi_ is a copy of the list, so it must be rebuilt after a removal or the frame loops
        // would go on using the dropped name.
        InizializzaNomiElementi();
    }
}

// Loads the chosen style from disk. The order matters: backup, load, record the original frames,
// draw the selectors, preview.
void TFormModificaReport::EditStileChange() {
    stile_ = S(EditStile->currentText());
    const std::string modello = ModelloStile();
    // Copied before the load, while the file is still as the user found it. A failed copy does not
    // stop the editing; it only makes Ripristina refuse later.
    backupValido_ = BackupReport(modello);
    try {
        Report.LoadFromFile(modello);
    } catch (const EFOpenError& e) {
        backupValido_ = false;
        ReportCaught(
            e, "Impossibile trovare il file di report della fattura.\nFile: '" + modello + "'",
            "EditStileChange", 1);
        Chiudi(mrCancel);
        return;
    }
    // Elements have the same names in different templates, so frames kept from the previous one
    // would otherwise be written into this one.
    cornici_.clear();
    // Must precede ResettaSelettori: once the red frames are drawn, they would be recorded as the
    // originals and end up in the saved file.
    SalvaSelettori();
    ResettaSelettori();
    AggiornaAnteprima();
}

// --- the elements

bool TFormModificaReport::VerificaFormato() const {
    // The names are compared as std::string so that the text counts and not the address of the
    // literal.
    for (const TElemento& e : Elementi())
        if (std::string(e.Oggetto) != kModalitaPagamento && !Oggetti().Exists(e.Oggetto))
            return false;
    return true;
}

// This and the accessors below build a new TfrObjectAccess on Report's template at each call, so
// after a reload they work on the new template and hold no reference to the old one.
std::string TFormModificaReport::ReadMemo(const std::string& nome) const {
    return Oggetti().ReadMemo(nome);
}
void TFormModificaReport::ChangeMemo(const std::string& nome, const std::string& testo) {
    Oggetti().ChangeMemo(nome, testo);
}
int TFormModificaReport::ReadX(const std::string& nome) const {
    return Oggetti().ReadX(nome);
}
int TFormModificaReport::ReadY(const std::string& nome) const {
    return Oggetti().ReadY(nome);
}
int TFormModificaReport::ReadW(const std::string& nome) const {
    return Oggetti().ReadW(nome);
}
int TFormModificaReport::ReadH(const std::string& nome) const {
    return Oggetti().ReadH(nome);
}
// The write methods change only the template in memory. The calling handler must run
// AggiornaAnteprima for the change to be seen, and the file waits for a save.
void TFormModificaReport::WriteX(const std::string& nome, int valore) {
    Oggetti().WriteX(nome, valore);
}
void TFormModificaReport::WriteY(const std::string& nome, int valore) {
    Oggetti().WriteY(nome, valore);
}
void TFormModificaReport::WriteW(const std::string& nome, int valore) {
    Oggetti().WriteW(nome, valore);
}
void TFormModificaReport::WriteH(const std::string& nome, int valore) {
    Oggetti().WriteH(nome, valore);
}

std::string TFormModificaReport::SelectedName() const {
    return LeggiOggetto(EditModifica->currentIndex());
}

std::string TFormModificaReport::LeggiOggetto(int indice) const {
    // Covers the -1 that a combo box reports when nothing is selected; callers then get an empty
    // name.
    if (indice < 0 || indice >= EditModifica->count()) return {};
    return S(EditModifica->itemData(indice).toString());
}

// Must run after each change to the entries of EditModifica, because the selector loops read nomi_
// and not the list.
void TFormModificaReport::InizializzaNomiElementi() {
    nomi_.clear();
    for (int i = 0; i < EditModifica->count(); ++i) nomi_.push_back(LeggiOggetto(i));
}

// --- the selector frames

void TFormModificaReport::CreaFintoSelettore(const std::string& nome) {
    TfrFrame cornice;
    // An element without a readable frame is skipped, so the loops can run over names the template
    // does not contain.
    if (!Oggetti().ReadFrame(nome, cornice)) return;
    cornice.color = kRosso;
    cornice.width = 1;
    cornice.style = kTratteggio;
    cornice.sides = frAllSides;
    Oggetti().WriteFrame(nome, cornice);
}

// Marks the selected element with width 2 against 1 for the others. It does not set the sides, so
// it relies on ResettaSelettori having given the element all four just before.
void TFormModificaReport::EvidenziaFintoSelettore(const std::string& nome) {
    TfrFrame cornice;
    if (!Oggetti().ReadFrame(nome, cornice)) return;
    cornice.color = kRosso;
    cornice.width = 2;
    cornice.style = kTratteggio;
    Oggetti().WriteFrame(nome, cornice);
}

// An element with no recorded frame is left alone. The entry stays in the map, so the original can
// be given back again at a later save.
void TFormModificaReport::EliminaFintoSelettore(const std::string& nome) {
    const auto salvata = cornici_.find(nome);
    if (salvata != cornici_.end()) Oggetti().WriteFrame(nome, salvata->second);
}

// Valid only while the element still has its own frame; called after a selector was drawn, it
// would overwrite the original with the red one.
void TFormModificaReport::SalvaValori(const std::string& nome) {
    TfrFrame cornice;
    if (Oggetti().ReadFrame(nome, cornice)) cornici_[nome] = cornice;
}

// Also takes the highlight off the element selected before, since each frame goes back to width 1.
void TFormModificaReport::ResettaSelettori() {
    for (const std::string& n : nomi_) CreaFintoSelettore(n);
}

void TFormModificaReport::SalvaSelettori() {
    for (const std::string& n : nomi_) SalvaValori(n);
}

// Has to run before the template is written to disk, or the red frames become part of the format.
void TFormModificaReport::EliminaFintiSelettori() {
    for (const std::string& n : nomi_) EliminaFintoSelettore(n);
}

// --- files

std::string TFormModificaReport::FileBackup(const std::string& modello) {
    // Only the last extension is replaced: "FT.Prova.frf" becomes "FT.Prova.$T$".
    return ChangeFileExt(modello, ".$T$");
}

bool TFormModificaReport::BackupReport(const std::string& modello) {
    try {
        WriteFileAtomically(FileBackup(modello), ReadFileBytes(modello));
        return true;
    } catch (const std::exception&) {
        // The error becomes a false that the caller keeps in backupValido_. A file from an earlier
        // edit may still be there, so its mere presence would prove nothing.
        return false;
    }
}

bool TFormModificaReport::RestoreReport(const std::string& modello) {
    try {
        // The backup is read in full before the target is touched, so a missing or unreadable
        // backup leaves the template as it is.
        WriteFileAtomically(modello, ReadFileBytes(FileBackup(modello)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Records stile_ as preferred for the current type in two places: the configuration, under a key
// such as "FormatoStampaFT", and the table of formats.
void TFormModificaReport::ScriviFormatoPreferito() {
    const std::string tipo = Tipologia();
    if (TConfigurazione* cfg = GetConfigurazione())
        cfg->WriteString("FormatiStampa", "FormatoStampa" + tipo, stile_);
    if (!dc_) return;
    TvekMemTable& formati = dc_->TabellaFormati;
    if (!formati.Active()) formati.Open();
    // The row of this type is updated if there is one and added otherwise, so saving again does
    // not pile up rows. Either call must come before the fields are set, and Post then stores
    // them.
    if (formati.Locate("Tipologia", Variant(tipo), 0))
        formati.Edit();
    else
        formati.Append();
    formati.FieldByName("Tipologia")->SetAsString(tipo);
    formati.FieldByName("Formato")->SetAsString(stile_);
    formati.Post();
    dc_->SalvaTabellaAuto(&formati, "Data", "Formati", 1);
}

// Prepares the whole report from the template in memory. Errors are reported and not passed on, so
// a mistyped expression does not close the editor and the user can correct it.
void TFormModificaReport::AggiornaAnteprima() {
    try {
        Report.PrepareReport();
    } catch (const EFOpenError& e) {
        ReportCaught(e, "Errore nella generazione dell'anteprima.\n" + ExceptionMessage(e),
                     "AggiornaAnteprima", 1);
    } catch (const std::exception& e) {
        // An expression the engine cannot read.
        ReportCaught(e, ExceptionMessage(e), "AggiornaAnteprima", 1);
    }
    // The preview reads the pages again whatever the preparing left.
    Anteprima->SetPrepared(&Report.Prepared());
    Anteprima->Refresh();
    Anteprima->FitPageWidth();
}

// --- edits

void TFormModificaReport::MostraAllineamento(const std::string& nome) {
    const int codice = Oggetti().ReadAlignment(nome);
    // No alignment code to show: the buttons stay as they were.
    if (codice < 0) return;
    // In the order of TfrHAlign and TfrVAlign.
    TSpeedButton* orizzontali[] = {BtnAlignLeft, BtnAlignRight, BtnAlignCenter, BtnAlignJustify};
    orizzontali[static_cast<int>(HAlignOf(codice))]->setChecked(true);
    TSpeedButton* verticali[] = {BtnAlignTop, BtnAlignMiddle, BtnAlignBottom};
    // These buttons have no group to lift the others, so each one is set explicitly. setChecked
    // emits no clicked signal, so showing the code does not write it back.
    for (int i = 0; i < 3; ++i) verticali[i]->setChecked(i == static_cast<int>(VAlignOf(codice)));
}

// Moves the selected element's values into the controls, then redraws the selectors and the
// preview.
void TFormModificaReport::EditModificaChange() {
    // The picture controls are cleared for each selection and enabled again only for the logo, so
    // a path or thumbnail cannot linger beside a text element.
    EditImg->setEnabled(false);
    EditImg->clear();
    AnteprimaImmagine->clear();
    const std::string nome = SelectedName();
    if (Oggetti().Exists(nome)) {
        if (nome == kLogo) {
            EditImg->setEnabled(true);
            const QImage immagine = Oggetti().ReadPicture(nome);
            if (!immagine.isNull())
                AnteprimaImmagine->setPixmap(QPixmap::fromImage(immagine).scaled(
                    AnteprimaImmagine->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        {
            const QSignalBlocker blocco(EditMemo);
            EditMemo->setPlainText(Q(ReadMemo(nome)));
        }
        const std::pair<TRxSpinEdit*, int> valori[] = {
            {EditX, ReadX(nome)}, {EditY, ReadY(nome)}, {EditW, ReadW(nome)}, {EditH, ReadH(nome)}};
        for (const auto& [edit, valore] : valori) {
            // Filling the boxes is not an edit, so their signals are held back while the values go
            // in.
            const QSignalBlocker blocco(edit);
            edit->setValue(valore);
        }
        MostraAllineamento(nome);
    }
    // Reset first, highlight second: in the other order the reset would bring the selected element
    // back to the thin frame.
    ResettaSelettori();
    EvidenziaFintoSelettore(nome);
    AggiornaAnteprima();
    Anteprima->Find("Commenti");
}

// The text goes to whichever element is selected at this moment, so it depends on focus leaving
// the memo before the selection changes.
void TFormModificaReport::EditMemoExit() {
    ChangeMemo(SelectedName(), S(EditMemo->toPlainText()));
    AggiornaAnteprima();
}

// Leaving any one of the four boxes writes all four values. With 12,75 in EditX the template gets
// 12, and with -3,5 it gets -3; the box keeps showing what was typed until it is filled again.
void TFormModificaReport::PosDimExit() {
    const std::string nome = SelectedName();
    // Whole design units, the fraction cut off toward zero.
    WriteX(nome, static_cast<int>(EditX->value()));
    WriteY(nome, static_cast<int>(EditY->value()));
    WriteW(nome, static_cast<int>(EditW->value()));
    WriteH(nome, static_cast<int>(EditH->value()));
    AggiornaAnteprima();
}

void TFormModificaReport::EditImgButtonClick() {
    FileDialogRequest richiesta;
    richiesta.title = "Immagine/logo";
    richiesta.filter = "Bitmaps (*.bmp)|*.bmp";
    const std::optional<std::string> scelto = Ui().OpenFile(richiesta);
    // A cancelled dialog leaves the box, the thumbnail and the template unchanged.
    if (!scelto || scelto->empty()) return;
    EditImg->setText(Q(*scelto));
    QImage immagine(Q(*scelto));
    if (!immagine.isNull())
        AnteprimaImmagine->setPixmap(QPixmap::fromImage(immagine).scaled(
            AnteprimaImmagine->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    try {
        // Puts the picture into the template in memory; the file on disk changes only at the next
        // save. A template without a logo object skips this step.
        if (Oggetti().Exists(kLogo)) Oggetti().LoadPicture(kLogo, *scelto);
    } catch (const std::exception& e) {
        ReportCaught(e, "Impossibile caricare l'immagine.\n" + ExceptionMessage(e),
                     "EditImgButtonClick", 1);
        return;
    }
    AggiornaAnteprima();
}

void TFormModificaReport::BtnFontClick() {
    const std::string nome = SelectedName();
    TfrFont carattere;
    // Only text objects get the dialog; for any other class, or a font that cannot be read, the
    // button does nothing.
    if (Oggetti().ClassName(nome) != "TfrMemoView" || !Oggetti().ReadFont(nome, carattere)) return;
    FontDialog->setCurrentFont(NamedQFont(carattere));
    if (ShowModal(*FontDialog) != mrOk) return;
    // A QFont carries no colour, so the element's present colour is passed along to survive the
    // change of font.
    Oggetti().WriteFont(nome, FontFromQFont(FontDialog->currentFont(), carattere.color));
    AggiornaAnteprima();
}

void TFormModificaReport::BtnAlignClick() {
    const TSpeedButton* orizzontali[] = {BtnAlignLeft, BtnAlignCenter, BtnAlignRight,
                                         BtnAlignJustify};
    const TSpeedButton* verticali[] = {BtnAlignTop, BtnAlignMiddle, BtnAlignBottom};
    int riga = 0;
    for (int i = 0; i < 4; ++i)
        if (orizzontali[i]->isChecked()) riga = i;
    int colonna = -1;
    for (int i = 0; i < 3; ++i)
        if (verticali[i]->isChecked()) colonna = i;
    // With no vertical button down there is no column to choose, so the template keeps the
    // alignment it has.
    if (colonna < 0) return;
    // With Centro and Basso down, riga is 1 and colonna is 2, which gives 18. In the table the
    // vertical choice contributes 24, 8 or 16, and the horizontal one adds 0, 2, 1 or 3 in row
    // order.
    Oggetti().WriteAlignment(SelectedName(), kAllineamenti[riga][colonna]);
    AggiornaAnteprima();
}

void TFormModificaReport::BtnAggiornaClick() {
    AggiornaAnteprima();
}

// --- save, restore, hand-over

bool TFormModificaReport::Ripristina() {
    // Puts back only the file. The template in memory still holds the edits, so a caller that
    // keeps the form open must load it again.
    const std::string modello = ModelloStile();
    if (!backupValido_) {
        MsgError("MsgErr.NoReportBackup",
                 "Non esiste una copia del formato com'era all'apertura: il formato non può "
                 "essere ripristinato.");
        return false;
    }
    if (!RestoreReport(modello)) {
        MsgErrorParams("MsgErr.CantRestoreReport",
                       "Non è stato possibile ripristinare il formato precedente.\nFile: '{0}'",
                       TMessageParams{modello});
        return false;
    }
    return true;
}

void TFormModificaReport::BtnSalvaReportClick() {
    try {
        const std::string destinazione = ModelloStile();
        // The originals go back before the write, so that the file receives the template's own
        // frames.
        EliminaFintiSelettori();
        // Our engine always counts the pages before it prints: the two-pass option has no
        // counterpart in the template.
        Report.SaveToFile(destinazione);
        MessageBoxRequest domanda;
        domanda.kind = TMessageKind::Question;
        domanda.caption = "Imposta come preferito";
        domanda.text = "Si desidera impostare come formato preferito?";
        domanda.buttons = TMessageButtons::YesNoCancel;
        domanda.owner = this;
        // The file is already written when this question appears. The answer decides about the
        // preference and the closing, and Cancel just keeps the form open.
        switch (ShowMessageBox(domanda)) {
            case IDYES:
                ScriviFormatoPreferito();
                // The callback receives a position one higher than the combo index: the first
                // style, index 0, is passed as 1.
                if (servizi_.SelezionaStile) servizi_.SelezionaStile(EditStile->currentIndex() + 1);
                Chiudi(mrOk);
                return;
            case IDNO:
                Chiudi(mrOk);
                return;
            default:
                return;
        }
    } catch (const std::exception& e) {
        ReportCaught(e, "", "BtnSalvaReportClick", 1);
        MessageBoxRequest domanda;
        domanda.kind = TMessageKind::Error;
        domanda.caption = "Errore";
        domanda.text =
            "Operazione di salvataggio non riuscita.\nRipristinare il formato precedente?";
        domanda.buttons = TMessageButtons::YesNo;
        domanda.owner = this;
        // Restoring is the user's choice, but the form closes as cancelled with either answer, so
        // the template in memory need not be reloaded.
        if (ShowMessageBox(domanda) == IDYES) Ripristina();
        Chiudi(mrCancel);
    }
}

void TFormModificaReport::BtnRipristinaClick() {
    if (MsgQuestion("MsgQst.RestorePreviousReport", "Ripristinare il formato precedente?") != IDYES)
        return;
    // Ripristina has already told the user why it failed.
    if (!Ripristina()) return;
    try {
        // Used instead of EditStileChange so that the backup and backupValido_ stay untouched and
        // the same restore can be repeated.
        CaricaModello();
    } catch (const EFOpenError& e) {
        ReportCaught(e, "Impossibile trovare il file di report della fattura.",
                     "BtnRipristinaClick", 1);
        Chiudi(mrCancel);
        return;
    }
    cornici_.clear();
    // Same order as after any load: record the frames just read from the file, then cover them
    // with selectors.
    SalvaSelettori();
    ResettaSelettori();
    // The reset left every selector thin, so the current element is marked again.
    EvidenziaFintoSelettore(SelectedName());
    AggiornaAnteprima();
}

void TFormModificaReport::AvviaModificaAvanzata(QWidget* controllo) {
    const std::string lista = AppSubDir("Moduvia") + "DataModules.lst";
    // The path is the one Report itself holds, not one derived from the style list, and errors
    // pass to the caller.
    Scambio.EseguiEditorReport(Report.FileName(), lista, controllo ? controllo : this);
}

void TFormModificaReport::BtnModificaIntegraleClick() {
    MessageBoxRequest domanda;
    domanda.kind = TMessageKind::Warning;
    domanda.caption = "Attenzione!";
    domanda.text =
        "Una modifica scorretta del report di stampa può causare il malfunzionamento del "
        "programma.\nContinuare comunque?";
    domanda.buttons = TMessageButtons::YesNo;
    domanda.owner = this;
    if (ShowMessageBox(domanda) != IDYES) return;
    EliminaFintiSelettori();
    try {
        AvviaModificaAvanzata();
    } catch (const std::exception& e) {
        ShowErrorBox(ExceptionMessage(e));
    }
    // Runs after a failed hand-over too. It reads back what is now on disk in place of the
    // template in memory and takes a new backup, so a later restore returns to this state and not
    // to the one before the hand-over.
    EditStileChange();
}

void TFormModificaReport::ReportGetValue(const std::string& nome, TfrValue& valore) {
    if (!dc_) return;
    // The four codes as the tables hold them; every other name as the shown document's print.
    struct TCodice {
        const char* nome;
        bool ditta;
        const char* campo;
    };
    static constexpr TCodice kCodici[] = {{"CFDitta", true, "CodiceFiscale"},
                                          {"PIVADitta", true, "PartitaIVA"},
                                          {"PIVACliente", false, "PartitaIVA"},
                                          {"CFCliente", false, "CodiceFiscale"}};
    // For example, "PIVACliente" reads the field PartitaIVA from TabellaClienteInFattura, while
    // "PIVADitta" reads the same field from TabellaDitta.
    for (const TCodice& c : kCodici) {
        if (nome != c.nome) continue;
        TDataSet& tabella = c.ditta ? static_cast<TDataSet&>(dc_->TabellaDitta)
                                    : static_cast<TDataSet&>(dc_->TabellaClienteInFattura);
        // With a closed or empty table valore stays as the engine passed it. The name still counts
        // as handled, so it is not looked up among the document's values.
        if (tabella.Active() && !tabella.IsEmpty())
            valore = TfrValue::Text(tabella.FieldByName(c.campo)->AsString());
        return;
    }
    // An empty list that outlives the call, for when the main window supplies no values. The
    // leading :: below picks the free function; without it this method would be the one found.
    static const TStringList nessuno;
    ::ReportGetValue(nome, valore, dc_->TabellaDitta, dc_->TabellaClienteInFattura,
                     servizi_.ValoriReport ? *servizi_.ValoriReport : nessuno);
}
