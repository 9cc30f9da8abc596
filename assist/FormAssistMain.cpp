/*
 * Builds the support request window, fills it from the files named on the command line and turns
 * it into a message file that a mail thread sends. The constructor builds the widgets, then reads
 * the mail settings, then the request. BtnConfermaClick checks the sender, writes the message and
 * starts the thread. From then on the thread reports through MostraStato, which decides when the
 * button works again and when the message file goes. FermaInvio stops the thread before the window
 * closes or is destroyed.
 */
#include "assist/FormAssistMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QSplitter>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/StandardPrompt.h"
#include "Support/StringHelpers.h"
#include "assist/ConfigurazioneAssist.h"
#include "mail/ExMailSend.h"
#include "mail/MailTo.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/UiService.h"

namespace assist {

namespace {

using F = TFormAssistMain;
// Widget entries have no member, so the constructor finds the ones it needs by name and must
// follow a rename. PnlTesto comes before PnlAllegati because the splitter's stretch factors go by
// position.
const TComponent<F> kComponents[] = {
    {.name = "PnlPrincipale", .kind = Widget<QWidget>, .layout = TLayout::Column},
    {.name = "PnlMittente",
     .kind = Field<&F::PnlMittente>,
     .parent = "PnlPrincipale",
     .layout = TLayout::Row},
    {.name = "LblMittente",
     .kind = Field<&F::LblMittente>,
     .parent = "PnlMittente",
     .caption = "Mittente:"},
    {.name = "EditS_Mittente",
     .kind = Field<&F::EditS_Mittente>,
     .parent = "PnlMittente",
     .stretch = 1},
    {.name = "PnlIntestazione",
     .kind = Field<&F::PnlIntestazione>,
     .parent = "PnlPrincipale",
     .layout = TLayout::Row},
    {.name = "PnlTtlIntestazione",
     .kind = Widget<TPanel>,
     .parent = "PnlIntestazione",
     .layout = TLayout::Column},
    {.name = "LblTtlIntestazione",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlIntestazione",
     .caption = "Intestazione"},
    {.name = "Predefiniti",
     .kind = Field<&F::Predefiniti>,
     .parent = "PnlIntestazione",
     .stretch = 1},
    {.name = "Splitter", .kind = Field<&F::Splitter>, .parent = "PnlPrincipale", .stretch = 1},
    {.name = "PnlTesto", .kind = Widget<TPanel>, .parent = "Splitter", .layout = TLayout::Row},
    {.name = "PnlTtlTesto",
     .kind = Widget<TPanel>,
     .parent = "PnlTesto",
     .layout = TLayout::Column},
    {.name = "LblTtlTesto",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlTesto",
     .caption = "Testo"},
    {.name = "MemoMail", .kind = Field<&F::MemoMail>, .parent = "PnlTesto", .stretch = 1},
    {.name = "PnlAllegati",
     .kind = Field<&F::PnlAllegati>,
     .parent = "Splitter",
     .layout = TLayout::Row},
    {.name = "PnlTtlAllegati",
     .kind = Widget<TPanel>,
     .parent = "PnlAllegati",
     .layout = TLayout::Column},
    {.name = "LblTtlAllegati",
     .kind = Widget<TTitoloVerticale>,
     .parent = "PnlTtlAllegati",
     .caption = "Allegati"},
    {.name = "PnlBtnAllegati",
     .kind = Widget<QWidget>,
     .parent = "PnlAllegati",
     .layout = TLayout::Column},
    {.name = "BtnEliminaAllegato",
     .kind = Field<&F::BtnEliminaAllegato>,
     .parent = "PnlBtnAllegati",
     .caption = "-",
     .hint = "Elimina l'allegato correntemente selezionato",
     .handler = &F::BtnEliminaAllegatoClick,
     .picture = "BtnSottrai"},
    {.name = "BtnAggiungiAllegato",
     .kind = Field<&F::BtnAggiungiAllegato>,
     .parent = "PnlBtnAllegati",
     .caption = "+",
     .hint = "Aggiunge un allegato alla mail",
     .handler = &F::BtnAggiungiAllegatoClick,
     .picture = "BtnSomma"},
    {.kind = Stretch, .parent = "PnlBtnAllegati"},
    {.name = "ListaAllegati",
     .kind = Field<&F::ListaAllegati>,
     .parent = "PnlAllegati",
     .stretch = 1},
    {.name = "PnlMessaggio",
     .kind = Widget<QWidget>,
     .parent = "PnlPrincipale",
     .layout = TLayout::Row},
    {.name = "PnlMessaggioInner",
     .kind = Field<&F::PnlMessaggioInner>,
     .parent = "PnlMessaggio",
     .layout = TLayout::Row,
     .stretch = 1},
    {.name = "LblMessaggio",
     .kind = Field<&F::LblMessaggio>,
     .parent = "PnlMessaggioInner",
     .stretch = 1},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlMessaggio",
     .caption = "Annulla",
     .hint = "Chiude la finestra, senza effettuare modifiche.",
     .handler = &F::BtnAnnullaClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlMessaggio",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
};

const char* const kTitoloErrore = "Errore compilazione campi";

// The window's size and place in "Assist.INI" of the program's per-user folder.
class TPosizioneIni : public TPlacementStore {
public:
    explicit TPosizioneIni(std::string file) : ini_(std::move(file), true) {}
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        return ini_.ReadInteger(section, key, fallback);
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        try {
            ini_.WriteInteger(section, key, value);
        } catch (const Exception&) {
            // A place that cannot be kept is not worth a message.
        }
    }

private:
    TIniFile ini_;
};

// Keeps a sender with a line break inside its own header line: "a\r\nb" becomes "a  b", with two
// spaces.
std::string SuUnaRiga(std::string testo) {
    for (char& c : testo)
        if (c == '\r' || c == '\n') c = ' ';
    return testo;
}

TStringList CaricaRighe(const std::string& percorso) {
    TStringList righe;
    righe.LoadFromFile(percorso);
    return righe;
}

bool FileEsistente(const std::string& percorso) {
    return !percorso.empty() && QFileInfo(Q(percorso)).isFile();
}

void MostraEccezione(const std::exception& e) {
    ShowMessageBox(ExceptionMessage(e), "Assist", MB_OK | MB_ICONERROR);
}

}  // namespace

// rfind at position 0 is a begins-with test. With "From:" the line " From: x " gives "x"; a prefix
// with nothing after it gives "", the same as no match.
std::string EstraiRigaIntestazione(TStringList& righe, const std::string& prefisso) {
    for (int i = 0; i < righe.Count(); ++i) {
        const std::string riga = Trim(righe[i]);
        if (riga.rfind(prefisso, 0) != 0) continue;
        righe.Delete(i);
        return Trim(riga.substr(prefisso.size()));
    }
    return {};
}

TFormAssistMain::TFormAssistMain(std::vector<std::string> argomenti, QWidget* owner)
    : QMainWindow(owner), argomenti_(std::move(argomenti)) {
    // Pads the list to eight entries, so with three arguments given the other five read as empty
    // strings. Surplus ones are kept.
    argomenti_.resize(std::max<std::size_t>(argomenti_.size(), 8));
    // 1. The form.
    setObjectName("FormAssistMain");
    setWindowTitle(Q("FormAssistMain"));
    // The window gets no layout here, because a QMainWindow already has its own; the outer panel
    // becomes its central widget instead.
    BuildForm(*this, kComponents, TLayout::None);
    setCentralWidget(findChild<QWidget*>("PnlPrincipale"));
    Splitter->setOrientation(Qt::Horizontal);
    // The text and the attachments take the height the header and the status leave.
    for (const char* nome : {"PnlTesto", "PnlAllegati"})
        findChild<QWidget*>(nome)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // QSplitter keeps a stretch factor in the child's size policy, so these lines must follow the
    // setSizePolicy calls above, which would set it back to zero.
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
    for (const char* nome : {"PnlTtlIntestazione", "PnlTtlTesto", "PnlTtlAllegati"}) {
        auto* striscia = findChild<TPanel*>(nome);
        striscia->setAutoFillBackground(true);
        QPalette tavolozza = striscia->palette();
        tavolozza.setColor(QPalette::Window, QColor(86, 163, 239));
        tavolozza.setColor(QPalette::WindowText, Qt::white);
        striscia->setPalette(tavolozza);
        if (QLayout* l = striscia->layout()) l->setAlignment(Qt::AlignVCenter);
    }
    Predefiniti->SetHintBox(true);
    Predefiniti->SetHTMLFormatting(true);
    ListaAllegati->setColumnCount(5);
    ListaAllegati->setHeaderLabels({Q("Nome"), {}, {}, {}, {}});
    for (int c = ColPercorso; c <= ColAttributi; ++c) ListaAllegati->hideColumn(c);
    ListaAllegati->setRootIsDecorated(false);
    ListaAllegati->setHeaderHidden(true);
    ListaAllegati->setIconSize(QSize(32, 32));
    PnlMessaggioInner->setMinimumHeight(40);
    LblMessaggio->setWordWrap(true);
    LblMessaggio->setStyleSheet("color: white; font-weight: bold;");
    auto* ombra = new QGraphicsDropShadowEffect(LblMessaggio);
    ombra->setBlurRadius(0);
    ombra->setOffset(1, 1);
    ombra->setColor(Qt::black);
    LblMessaggio->setGraphicsEffect(ombra);
    LblMessaggio->clear();
    BtnConferma->setDefault(true);
    resize(640, 480);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    posizione_ = std::make_unique<TPosizioneIni>(UserAppDir() + "Assist.INI");
    FormPlacement->SetStore(posizione_.get(), "TFormAssistMain");

    // 2.-3. The certificate paths and the main program's mail settings.
    parametri_.CertificatoRicordato = Argomento(3);
    parametri_.CertificatoTemporaneo = Argomento(4);
    configurazione_ =
        std::make_unique<TConfigurazione>(Argomento(1), Argomento(2), TConfigurazione::ModoIni);
    parametri_.Server = configurazione_->ReadString("EMail", "ServerSMTP", "");
    parametri_.Porta = configurazione_->ReadString("EMail", "PortaSMTP", "smtp");
    parametri_.Utente = configurazione_->ReadString("EMail", "Username", "");
    parametri_.Password = configurazione_->ReadCrypted("Email", "Password", "");

    // 4.-7. The request.
    CaricaMittente();
    if (FileEsistente(Argomento(6))) Predefiniti->SetLines(CaricaRighe(Argomento(6)));
    if (FileEsistente(Argomento(7))) {
        const TStringList testo = CaricaRighe(Argomento(7));
        // The lines are joined without a trailing break, so splitting at '\n' on sending gives
        // them back: "a", "", "b" become "a\n\nb" and then three lines again.
        QStringList righe;
        for (int i = 0; i < testo.Count(); ++i) righe << Q(testo[i]);
        MemoMail->setPlainText(righe.join('\n'));
    }
    if (FileEsistente(Argomento(8))) {
        const TStringList allegati = CaricaRighe(Argomento(8));
        for (int i = 0; i < allegati.Count(); ++i) AggiungiAllegato(allegati[i]);
    }
    // 8. A library that does not load now is tried again, and reported, at each send.
    CaricaLibreriaMail();
}

// Also covers a window destroyed without a close event. The thread must end here, while the
// members and widgets that MostraStato uses still exist.
TFormAssistMain::~TFormAssistMain() {
    FermaInvio();
}

// Numbers count from 1, so 3 reads argomenti_[2]; 0 or a number past the end gives the empty
// string, which is static because the returned reference must outlive the call.
const std::string& TFormAssistMain::Argomento(int numero) const {
    static const std::string vuoto;
    return numero >= 1 && numero <= static_cast<int>(argomenti_.size()) ? argomenti_[numero - 1]
                                                                        : vuoto;
}

// Moves the sender from the header file into the edit field. The file is saved without both
// address lines, and BtnConfermaClick writes new ones from what the field then holds. Without a
// file the field stays empty.
void TFormAssistMain::CaricaMittente() {
    const std::string& file = Argomento(5);
    if (!FileEsistente(file)) return;
    TStringList righe = CaricaRighe(file);
    const std::string mittente = EstraiRigaIntestazione(righe, "From:");
    EstraiRigaIntestazione(righe, "Reply-To:");
    righe.SaveToFile(file);
    EditS_Mittente->setText(Q(mittente));
}

bool TFormAssistMain::AggiungiAllegato(const std::string& percorso) {
    const QFileInfo info(Q(percorso));
    // Ordinary files only: no folders, no hidden files.
    if (percorso.empty() || !info.isFile() || info.isHidden()) return false;
    return AggiungiVoceAllegato(ListaAllegati, percorso);
}

std::unique_ptr<TStringList> TFormAssistMain::ElencoAllegati() const {
    return PercorsiAllegati(ListaAllegati);
}

bool TFormAssistMain::ControllaMittente() {
    const std::string mittente = S(EditS_Mittente->text());
    if (mittente.empty()) {
        ShowMessageBox("E' necessario indicare un mittente", kTitoloErrore, MB_OK | MB_ICONERROR);
        return false;
    }
    if (IndirizzoMailValido(mittente)) return true;
    // A doubtful address costs the reply and not the sending, so the user may go on; MB_DEFBUTTON2
    // preselects No.
    return ShowMessageBox(
               "Il mittente indicato non sembra essere un indirizzo mail valido. Senza "
               "un indirizzo mail valido non sarà possibile ottenere risposta. Si "
               "desidera continuare?",
               "Compilazione campi incompleta", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The answer stays in parametri_, so a later send in the same run does not ask again, while an
// empty answer brings the question back next time. When no prompt can be made, the send goes on
// without a password.
void TFormAssistMain::ChiediPassword() {
    if (!parametri_.Password.empty()) return;
    if (TFormStandardPrompt* prompt = StandardPrompt::Create())
        parametri_.Password = prompt->PromptPassword("Autenticazione", "Password", 0, '*');
}

void TFormAssistMain::BtnConfermaClick() {
    // A failure enables the button while the thread still has its second report to make; a click
    // in that gap ends here, as it does during a send.
    if (thread_ && thread_->isRunning()) return;
    if (!ControllaMittente()) return;
    try {
        // The thread of the last attempt goes first, so nothing reads its message file when that
        // is deleted.
        thread_.reset();
        CancellaFileMessaggio();
        const std::string mittente = SuUnaRiga(S(EditS_Mittente->text()));
        messaggio_.Clear();
        const std::string& intestazione = Argomento(5);
        if (FileEsistente(intestazione)) {
            TStringList righe = CaricaRighe(intestazione);
            // Takes out the pair written by an earlier attempt, so pressing the button again does
            // not pile them up. Both inserts go to index 0, so the later one ends on top: "From:"
            // first, "Reply-To:" second.
            EstraiRigaIntestazione(righe, "From:");
            EstraiRigaIntestazione(righe, "Reply-To:");
            righe.Insert(0, "Reply-To: " + mittente);
            righe.Insert(0, "From: " + mittente);
            righe.SaveToFile(intestazione);
            messaggio_.Assign(righe);
        }
        // These lines go in before the empty line that ends a mail's header, so they are header
        // lines; the bold tags serve the display alone.
        const TStringList& assistenza = Predefiniti->Lines();
        for (int i = 0; i < assistenza.Count(); ++i) messaggio_.Add(TogliGrassetto(assistenza[i]));
        messaggio_.Add("");
        // Splitting an empty string still gives one empty piece, so without this test an empty
        // text would add a line.
        if (!MemoMail->toPlainText().isEmpty())
            for (const QString& r : MemoMail->toPlainText().split('\n')) messaggio_.Add(S(r));
        // The name is kept before the file is written, so the handler below can delete a
        // half-written file when writing throws.
        fileMessaggio_ = UniqueTempFileName("ZvAssistMail%d.eml");
        ScriviFileTemporaneo(fileMessaggio_, messaggio_);
        // Must come before the thread is made, because the thread gets its own copy of the
        // settings and would not see a password entered later.
        ChiediPassword();
        BtnConferma->setEnabled(false);
        std::unique_ptr<TStringList> allegati = ElencoAllegati();
        thread_ =
            std::make_unique<TMailThread>(this, fileMessaggio_, std::move(*allegati), parametri_);
        thread_->start();
    } catch (const std::exception& e) {
        CancellaFileMessaggio();
        BtnConferma->setEnabled(true);
        MostraEccezione(e);
    }
}

// The button is enabled after a failure alone, so a request already sent is not sent again from
// this window. Any state but StatoInInvio is final: the send has returned and no longer reads the
// message file. The thread reports the final state twice; the second call finds no file name and
// deletes nothing.
void TFormAssistMain::MostraStato(std::uint8_t stato, const std::string& testo, unsigned colore) {
    SetFlatPanelColorBy(PnlMessaggioInner, colore, 50);
    LblMessaggio->setText(Q(testo));
    BtnConferma->setEnabled(stato == StatoFallita);
    if (stato != StatoInInvio) CancellaFileMessaggio();
}

// Clearing the name makes a further call do nothing, which the callers rely on.
void TFormAssistMain::CancellaFileMessaggio() {
    if (!fileMessaggio_.empty()) DeleteFile(fileMessaggio_);
    fileMessaggio_.clear();
}

// The order matters: a step of the thread needs the main thread, which wait() blocks. Interrompi
// first releases a waiting step; without it the two could wait for each other for good. The file
// goes last, when the thread can no longer be reading it.
void TFormAssistMain::FermaInvio() {
    if (thread_) {
        thread_->Interrompi();
        thread_->wait();
        thread_.reset();
    }
    CancellaFileMessaggio();
}

void TFormAssistMain::BtnAnnullaClick() {
    close();
}

void TFormAssistMain::BtnAggiungiAllegatoClick() {
    if (const std::optional<std::string> scelto = ScegliAllegato()) AggiungiAllegato(*scelto);
}

void TFormAssistMain::BtnEliminaAllegatoClick() {
    EliminaAllegatoCorrente(ListaAllegati);
}

void TFormAssistMain::FormResize() {
    PnlMittenteResize();
}

void TFormAssistMain::PnlMittenteResize() {
    // The sender edit keeps 80 pixels of its panel for the label and the margins.
    const QMargins m =
        PnlMittente->layout() ? PnlMittente->layout()->contentsMargins() : QMargins();
    const int spazio = PnlMittente->layout() ? PnlMittente->layout()->spacing() : 0;
    // The label takes what is left of the 80 pixels, but at least the width of its text. With side
    // margins of 9 and a spacing of 6 that is 80 - 9 - 9 - 6 = 56; a label needing 60 gets 60.
    LblMittente->setFixedWidth(
        std::max(LblMittente->sizeHint().width(), 80 - m.left() - m.right() - std::max(0, spazio)));
}

void TFormAssistMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormAssistMain::closeEvent(QCloseEvent* event) {
    // A question of the send is open: it must be answered first.
    if (QApplication::activeModalWidget() != nullptr) {
        event->ignore();
        return;
    }
    FermaInvio();
    event->accept();
}

}  // namespace assist
