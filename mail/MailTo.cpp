/*
 * Builds the compose window from a table of components, fills its controls from a mail record,
 * checks them on confirmation and copies them back into the record. The list of attachments is
 * itself the store: full paths sit in a hidden column, and reading the attachments means walking
 * the rows. The free functions at the top do the work on that list, and the form's methods pass
 * their own list to them. Data flows through Carica, the modal run and Scrivi, in that order, and
 * the record changes only when the run ends with mrOk. The view menu merely shows or hides columns
 * and resizes icons, so it never affects what is written back.
 */
#include "mail/MailTo.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QSplitter>

#include "Support/Aspetto.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "Support/Suggerimenti.h"
#include "Support/Traduzione.h"
#include "mail/StrutturaMail.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormMailTo;
// Each row names its parent by the text of `name`, and a parent stands above its children in the
// table. Rows without a parent go straight into the form's column. A row with Field ties the
// control to a member pointer, which the constructor uses right after BuildForm, while a Widget
// row has no member to reach it by. Renaming a panel therefore means changing the `parent` text of
// its children too.
const TComponent<F> kComponents[] = {
    {.name = "PnlIntestazione", .kind = Field<&F::PnlIntestazione>, .layout = TLayout::Row},
    {.name = "PnlTtlIntestazione",
     .kind = Field<&F::PnlTtlIntestazione>,
     .parent = "PnlIntestazione",
     .layout = TLayout::Column},
    {.name = "LblTtlIntestazione",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlIntestazione",
     .caption = "Intestazione"},
    {.name = "PnlCampi",
     .kind = Field<&F::PnlCampi>,
     .parent = "PnlIntestazione",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "PnlMittente", .kind = Widget<QWidget>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblMittente", .kind = Widget<TLabel>, .parent = "PnlMittente", .caption = "Mittente"},
    {.name = "EditS_Mittente",
     .kind = Field<&F::EditS_Mittente>,
     .parent = "PnlMittente",
     .stretch = 1},
    {.name = "PnlDestinatario",
     .kind = Widget<QWidget>,
     .parent = "PnlCampi",
     .layout = TLayout::Row},
    {.name = "LblDestinatario",
     .kind = Widget<TLabel>,
     .parent = "PnlDestinatario",
     .caption = "Destinatario"},
    {.name = "EditS_Destinatario",
     .kind = Field<&F::EditS_Destinatario>,
     .parent = "PnlDestinatario",
     .stretch = 1},
    {.name = "PnlCC", .kind = Widget<QWidget>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblCC", .kind = Widget<TLabel>, .parent = "PnlCC", .caption = "CC:"},
    {.name = "EditS_CC", .kind = Field<&F::EditS_CC>, .parent = "PnlCC", .stretch = 1},
    {.name = "PnlBCC", .kind = Widget<QWidget>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblBCC", .kind = Widget<TLabel>, .parent = "PnlBCC", .caption = "BCC:"},
    {.name = "EditS_BCC", .kind = Field<&F::EditS_BCC>, .parent = "PnlBCC", .stretch = 1},
    {.name = "PnlOggetto", .kind = Widget<QWidget>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblOggetto", .kind = Widget<TLabel>, .parent = "PnlOggetto", .caption = "Oggetto"},
    {.name = "EditS_Oggetto",
     .kind = Field<&F::EditS_Oggetto>,
     .parent = "PnlOggetto",
     .stretch = 1},
    {.name = "Splitter", .kind = Field<&F::Splitter>, .stretch = 1},
    {.name = "PnlTesto", .kind = Field<&F::PnlTesto>, .parent = "Splitter", .layout = TLayout::Row},
    {.name = "PnlTtlTesto",
     .kind = Field<&F::PnlTtlTesto>,
     .parent = "PnlTesto",
     .layout = TLayout::Column},
    {.name = "LblTtlTesto",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlTesto",
     .caption = "Testo"},
    {.name = "EditS_Mail", .kind = Field<&F::EditS_Mail>, .parent = "PnlTesto", .stretch = 1},
    {.name = "PnlAllegati",
     .kind = Field<&F::PnlAllegati>,
     .parent = "Splitter",
     .layout = TLayout::Row},
    {.name = "PnlTtlAllegati",
     .kind = Field<&F::PnlTtlAllegati>,
     .parent = "PnlAllegati",
     .layout = TLayout::Column},
    {.name = "LblTtlAllegati",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlAllegati",
     .caption = "Allegati"},
    {.name = "ListaAllegati",
     .kind = Field<&F::ListaAllegati>,
     .parent = "PnlAllegati",
     .stretch = 1},
    {.name = "PnlBtnAllegati",
     .kind = Widget<QWidget>,
     .parent = "PnlAllegati",
     .layout = TLayout::Column},
    {.name = "BtnAggiungiAllegato",
     .kind = Field<&F::BtnAggiungiAllegato>,
     .parent = "PnlBtnAllegati",
     .caption = "+",
     .hint = "Aggiunge un allegato alla mail",
     .handler = &F::BtnAggiungiAllegatoClick,
     .picture = "BtnSomma"},
    {.name = "BtnEliminaAllegato",
     .kind = Field<&F::BtnEliminaAllegato>,
     .parent = "PnlBtnAllegati",
     .caption = "-",
     .hint = "Elimina l'allegato correntemente selezionato",
     .handler = &F::BtnEliminaAllegatoClick,
     .picture = "BtnSottrai"},
    {.name = "BtnSceltaIcone",
     .kind = Field<&F::BtnSceltaIcone>,
     .parent = "PnlBtnAllegati",
     .caption = "...",
     .hint = "Permette di scegliere la modalità di visualizzazione degli allegati",
     .handler = &F::BtnSceltaIconeClick},
    {.kind = Stretch, .parent = "PnlBtnAllegati"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "CheckSalvaMail",
     .kind = Field<&F::CheckSalvaMail>,
     .parent = "PnlPulsanti",
     .caption = "Salva modello mail",
     .hint = "Salva informazioni quali la firma e il testo della mail."},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlPulsanti",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &F::BtnFastHintClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
};

const char* const kTitoloErrore = "Errore compilazione campi";

// The text comes back untrimmed. ControllaCampi trims only for its empty tests, so spaces around
// an entry reach the record and the saved defaults.
std::string Testo(const TEdit* edit) {
    return S(edit->text());
}

}  // namespace

// Width and height change places because the text is drawn turned by 90 degrees, with 4 pixels
// added to each. A horizontal text of 60 x 14 asks for 18 x 64.
QSize TTitoloVerticale::sizeHint() const {
    const QSize s = TantAngleLabel::sizeHint();
    return {s.height() + 4, s.width() + 4};
}

// The origin moves to the bottom left corner before the turn, so that the x axis then runs up the
// widget and the y axis to the right. Without the move the text would fall outside the widget. The
// rectangle is given in turned coordinates: for a widget of 18 x 64 it is 64 wide and 18 high.
void TTitoloVerticale::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
}

// The path is tested before the item is made, so a refused path leaves the list untouched.
// Duplicates are not looked for: the same path given twice makes two items.
bool AggiungiVoceAllegato(TListView* lista, const std::string& percorso) {
    const QFileInfo info(Q(percorso));
    if (percorso.empty() || !info.exists() || !info.isFile()) return false;
    // Made at the first accepted file and kept for later calls, so the icon provider is not built
    // again for each attachment.
    static const QFileIconProvider icone;
    const QMimeDatabase tipi;
    // The attributes as the shell reports them: archive (32), read-only (1).
    const int attributi = 32 | (info.isWritable() ? 0 : 1);
    // Constructing the item with the list as parent appends it as a top-level row and gives the
    // list its ownership.
    auto* voce = new QTreeWidgetItem(lista);
    voce->setText(ColNome, info.fileName());
    voce->setIcon(ColNome, icone.icon(info));
    voce->setText(ColPercorso, Q(percorso));
    // Whole division rounds down: 2560 bytes show as "2 KB", and a file below 1024 bytes as "0
    // KB".
    voce->setText(ColDimensione, QString::number(info.size() / 1024) + " KB");
    voce->setText(ColTipo, tipi.mimeTypeForFile(info).comment());
    // A writable file gives "32", a read-only one 32 | 1 = "33".
    voce->setText(ColAttributi, QString::number(attributi));
    return true;
}

// Reads the hidden path column, since the visible caption holds the bare file name only. An empty
// list gives an empty TStringList, not a null pointer.
std::unique_ptr<TStringList> PercorsiAllegati(const TListView* lista) {
    auto elenco = std::make_unique<TStringList>();
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        elenco->Add(S(lista->topLevelItem(i)->text(ColPercorso)));
    return elenco;
}

std::optional<std::string> ScegliAllegato() {
    FileDialogRequest richiesta;
    richiesta.title = "Aggiungi allegato";
    richiesta.filter = "Tutti i files (*.*)|*.*";
    std::optional<std::string> scelto = Ui().OpenFile(richiesta);
    // An empty choice is turned into nullopt, so callers have one condition to test and never pass
    // on an empty path.
    if (scelto && scelto->empty()) return std::nullopt;
    return scelto;
}

void EliminaAllegatoCorrente(TListView* lista) {
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    if (QTreeWidgetItem* voce = lista->currentItem()) delete voce;
}

// The order matters: BuildForm creates the controls that the following lines use, the popup menu
// is added by hand, and FormCreate comes last because it needs the finished buttons and texts.
TFormMailTo::TFormMailTo(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormMailTo");
    setWindowTitle(Q("Invio Mail"));
    BuildForm(*this, kComponents, TLayout::Column);
    Splitter->setOrientation(Qt::Vertical);
    // Spare height is shared 3 to 1 between the body and the attachments; the indexes follow the
    // order of the two panels in the table.
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    // The labels of the five edits share one width, so the edits line up.
    int larghezza = 0;
    // The search is recursive, which is needed because each label sits in its own row panel below
    // PnlCampi. The widest label plus 6 pixels sets the width of them all.
    const QList<TLabel*> etichette = PnlCampi->findChildren<TLabel*>();
    for (TLabel* l : etichette) larghezza = std::max(larghezza, l->sizeHint().width());
    for (TLabel* l : etichette) l->setFixedWidth(larghezza + 6);
    for (TPanel* p : {PnlTtlIntestazione, PnlTtlTesto, PnlTtlAllegati}) {
        p->setFrameShape(QFrame::StyledPanel);
        if (QLayout* l = p->layout()) l->setAlignment(Qt::AlignVCenter);
    }
    ListaAllegati->setColumnCount(5);
    ListaAllegati->setHeaderLabels({Q("Nome"), {}, {}, {}, {}});
    // Columns 1 to 4 are hidden and only the name stays visible. Their texts remain readable,
    // which PercorsiAllegati relies on.
    for (int c = ColPercorso; c <= ColAttributi; ++c) ListaAllegati->hideColumn(c);
    ListaAllegati->setRootIsDecorated(false);
    ListaAllegati->setHeaderHidden(true);
    ListaAllegati->setIconSize(QSize(16, 16));

    PopupVisualizzaCollegamenti = new QMenu(this);
    PopupVisualizzaCollegamenti->setObjectName("PopupVisualizzaCollegamenti");
    struct Voce {
        const char* nome;
        const char* testo;
        void (TFormMailTo::*gestore)();
    };
    static constexpr Voce kVoci[] = {
        {"PopVisLista", "Lista", &F::PopVisListaClick},
        {"PopVisIcone", "Icone", &F::PopVisIconeClick},
        {"PopVisIconePiccole", "IconePiccole", &F::PopVisIconePiccoleClick},
        {"PopVisDettagli", "Dettagli", &F::PopVisDettagliClick}};
    for (const Voce& v : kVoci) {
        QAction* a = PopupVisualizzaCollegamenti->addAction(Q(v.testo));
        a->setObjectName(v.nome);
        // The member pointer is copied into the lambda, which runs long after the loop has ended.
        // Passing `this` as context drops the connection when the form is destroyed.
        connect(a, &QAction::triggered, this, [this, g = v.gestore] { (this->*g)(); });
    }
    BtnConferma->setDefault(true);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    // Set before the placement is wired up, so 560 x 480 is the size that stands when there is no
    // configuration.
    resize(560, 480);
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    FormCreate();
}

TFormMailTo::~TFormMailTo() = default;

void TFormMailTo::FormCreate() {
    SetButtonGlyph(BtnConferma, "BtnConferma", 1);
    SetButtonGlyph(BtnAnnulla, "BtnAnnulla", 1);
    SetButtonGlyph(BtnAggiungiAllegato, "BtnSomma", 1);
    SetButtonGlyph(BtnEliminaAllegato, "BtnSottrai", 1);
    SetButtonGlyph(BtnSceltaIcone, "BtnSceltaIcone", 1);
    // With no current language the Italian texts of the table stay as they are.
    if (!CurrentLanguage().empty()) ApplyLanguage(this, CurrentLanguage());
}

void TFormMailTo::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event->key());
    TModalForm::keyReleaseEvent(event);
}

void TFormMailTo::FormKeyUp(int tasto) {
    if (tasto == Qt::Key_F1) ShowFormHelp(this);
}

bool TFormMailTo::AggiungiAllegato(const std::string& percorso) {
    return AggiungiVoceAllegato(ListaAllegati, percorso);
}

std::unique_ptr<TStringList> TFormMailTo::ElencoAllegati() const {
    return PercorsiAllegati(ListaAllegati);
}

void TFormMailTo::Carica(const TStrutturaMail& mail) {
    // Clearing first keeps a second load from adding to the attachments of the first. The list
    // then starts from FileAllegato alone, and stays empty if that file does not exist.
    ListaAllegati->clear();
    AggiungiAllegato(mail.FileAllegato);
    EditS_Destinatario->setText(Q(mail.Destinatario));
    // The proposed subject is taken from Documento, while Scrivi stores the edited one in Oggetto;
    // Documento itself is not changed.
    EditS_Oggetto->setText(Q(mail.Documento));
    EditS_Mittente->setText(Q(mail.Mittente));
    EditS_CC->setText(Q(mail.CC));
    EditS_BCC->setText(Q(mail.BCC));
    // Without a text list the body control is left alone, which on a new form means empty.
    if (mail.Testo) {
        QStringList righe;
        for (int i = 0; i < mail.Testo->Count(); ++i) righe << Q((*mail.Testo)[i]);
        EditS_Mail->setPlainText(righe.join('\n'));
    }
    // Starts unticked at each load, so the saved defaults change only when the user asks for it on
    // this mail.
    CheckSalvaMail->setChecked(false);
}

void TFormMailTo::Scrivi(TStrutturaMail& mail) const {
    mail.Mittente = Testo(EditS_Mittente);
    mail.Destinatario = Testo(EditS_Destinatario);
    mail.CC = Testo(EditS_CC);
    mail.BCC = Testo(EditS_BCC);
    mail.Oggetto = Testo(EditS_Oggetto);
    // Both lists are replaced by new ones rather than added to, so attachments and lines removed
    // in the form disappear from the record too.
    mail.Allegati = ElencoAllegati();
    mail.Testo = std::make_unique<TStringList>();
    const QStringList righe = EditS_Mail->toPlainText().split('\n');
    // Splitting an empty text yields one empty string, so without this test an empty body would be
    // stored as one blank line. Blank lines inside a body are kept: "a\n\nb" gives three lines.
    if (!EditS_Mail->toPlainText().isEmpty())
        for (const QString& r : righe) mail.Testo->Add(S(r));
}

bool TFormMailTo::ComponiMail(TStrutturaMail& mail) {
    Carica(mail);
    // Closing the window in any way other than mrOk returns before Scrivi, so the record needs no
    // restoring.
    if (ShowModal(*this) != mrOk) return false;
    Scrivi(mail);
    return true;
}

bool TFormMailTo::ControllaCampi() {
    const std::string mittente = Testo(EditS_Mittente);
    if (Trim(mittente).empty()) {
        MsgErrorTitled("MsgErr.MissingSender", "E' necessario indicare un mittente", kTitoloErrore);
        return false;
    }
    // An odd sender address only raises a question, because the mail can still go out without a
    // usable reply address. An odd receiver address below is refused outright.
    if (!IndirizzoMailValido(mittente)) {
        const std::string domanda =
            std::string("Il ") + "mittente" +
            " indicato non sembra essere un indirizzo mail valido. Senza un indirizzo mail valido "
            "non sarà possibile ottenere risposta. Si desidera continuare?";
        // The second button is the default, so pressing Enter without reading means No and returns
        // to the form.
        if (ShowMessageBox(domanda, "Compilazione campi incompleta",
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    const std::string destinatario = Testo(EditS_Destinatario);
    if (Trim(destinatario).empty()) {
        MsgErrorTitled("MsgErr.MissingReceiver", "E' necessario indicare un destinatario",
                       kTitoloErrore);
        return false;
    }
    if (!IndirizzoMailValido(destinatario)) {
        MsgErrorTitled("MsgErr.ReceiverIsNotEmail",
                       "Il destinatario indicato non sembra essere un indirizzo mail valido.",
                       kTitoloErrore);
        return false;
    }
    return true;
}

// Without a configuration the settings are skipped but the text file is still written. The
// settings go first, so they are already changed if saving the file throws; BtnConfermaClick
// catches that exception.
void TFormMailTo::SalvaModello() {
    if (TConfigurazione* cfg = GetConfigurazione()) {
        cfg->WriteString("EMail", "Mittente", Testo(EditS_Mittente));
        cfg->WriteString("EMail", "CC", Testo(EditS_CC));
        cfg->WriteString("EMail", "BCC", Testo(EditS_BCC));
    }
    TStringList righe;
    if (!EditS_Mail->toPlainText().isEmpty())
        for (const QString& r : EditS_Mail->toPlainText().split('\n')) righe.Add(S(r));
    // Written to a temporary file and renamed: a failed write keeps the old preset.
    righe.SaveToFile(SharedSubDir("Presets") + "MailText.txt");
}

void TFormMailTo::BtnConfermaClick() {
    // The checks come before the saving, so a form that is refused never changes the defaults.
    if (!ControllaCampi()) return;
    if (CheckSalvaMail->isChecked()) {
        try {
            SalvaModello();
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
            // The form stays open with its contents after a failed save: the user can try again,
            // or untick the box and confirm without saving.
            return;
        }
    }
    done(mrOk);
}

void TFormMailTo::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormMailTo::BtnAggiungiAllegatoClick() {
    if (const std::optional<std::string> scelto = ScegliAllegato()) AggiungiAllegato(*scelto);
}

void TFormMailTo::BtnEliminaAllegatoClick() {
    EliminaAllegatoCorrente(ListaAllegati);
}

// The leading :: selects the global function; without it the name would resolve to this member,
// which takes no arguments.
void TFormMailTo::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

// popup returns at once, and the chosen action arrives later through its triggered signal. The
// menu opens at the button's lower left corner.
void TFormMailTo::BtnSceltaIconeClick() {
    PopupVisualizzaCollegamenti->popup(
        BtnSceltaIcone->mapToGlobal(QPoint(0, BtnSceltaIcone->height())));
}

// Undoes the details view. The path and attribute columns need no handling, as they stay hidden
// from the constructor on.
void TFormMailTo::PopVisListaClick() {
    ListaAllegati->setHeaderHidden(true);
    for (int c = ColDimensione; c <= ColTipo; ++c) ListaAllegati->hideColumn(c);
    ListaAllegati->setIconSize(QSize(16, 16));
}

void TFormMailTo::PopVisIconeClick() {
    PopVisListaClick();
    // Must follow the call above, which sets the icons back to 16 pixels.
    ListaAllegati->setIconSize(QSize(32, 32));
}

void TFormMailTo::PopVisIconePiccoleClick() {
    PopVisListaClick();
}

void TFormMailTo::PopVisDettagliClick() {
    // Set here because the view may be coming from the 32 pixel icons. The two empty header labels
    // below belong to columns that remain hidden.
    ListaAllegati->setIconSize(QSize(16, 16));
    ListaAllegati->setHeaderHidden(false);
    ListaAllegati->setHeaderLabels({Q("Nome"), {}, Q("Dimensione"), Q("Tipo"), {}});
    for (int c = ColDimensione; c <= ColTipo; ++c) ListaAllegati->showColumn(c);
}

TFormMailTo* MailTo::Create(QWidget* owner) {
    return SafeCreateForm<TFormMailTo>(owner);
}
