/*
 * Shows web pages in a Qt window: CaricaNews fetches a list of tabs, UpdateTab picks one, and
 * CaricaHtml downloads it into the cache folder, prepares it and hands it to the view. Page, list,
 * preview and download requests run on the GUI thread and block it; images asked for by the view
 * run on a small thread pool and come back as queued calls. The view knows nothing of the network:
 * it reports images, clicks and hovered links through callbacks that the window sets. A page
 * generation number ties each image to the page that asked for it, so late ones are dropped. The
 * windows must be hidden before their placement stores are destroyed.
 */
#include "viewers/trillo/FormTrillo.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolBar>
#include <QVBoxLayout>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/UiService.h"

namespace {

// The placements of the viewer's windows in "Appearance.ini", one section per window.
class TPosizioniIni : public TPlacementStore {
public:
    explicit TPosizioniIni(std::string file) : ini_(std::move(file)) {}
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        return ini_.ReadInteger(section, key, fallback);
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        try {
            ini_.WriteInteger(section, key, value);
        } catch (const std::exception&) {
            // A placement that cannot be kept is not worth a box at closing.
        }
    }

private:
    TIniFile ini_;
};

// ImpostaPosizioneFinestra: the window's placement in "Appearance.ini"; a folder that cannot
// be made ends the program, as the viewer cannot keep its windows.
std::unique_ptr<TPlacementStore> ImpostaPosizioneFinestra(QWidget& finestra,
                                                          TFormPlacement*& placement) {
    const std::string cartella = TFormTrillo::CartellaImpostazioni();
    if (!ForceDirectories(cartella)) {
        ErroreTrillo("Impossibile salvare o caricare le impostazioni visuali",
                     "Errore inizializzazione");
        throw Exception("Impossibile salvare o caricare le impostazioni visuali");
    }
    // The placement is a child of the window and gets a bare pointer to the store, so the caller
    // must keep the returned store for as long as the placement may write to it.
    auto store = std::make_unique<TPosizioniIni>(PathJoin(cartella, "Appearance.ini"));
    placement = new TFormPlacement(&finestra);
    placement->setObjectName("FormPlacement");
    // The section is the window's object name, so setObjectName must run before this function
    // does.
    placement->SetStore(store.get(), S(finestra.objectName()));
    return store;
}

// The name does two jobs, object name and key for the glyph, so renaming a button also changes the
// glyph asked for.
TSpeedButton* Pulsante(QWidget* genitore, const char* nome, const char* testo,
                       const char* suggerimento) {
    auto* b = new TSpeedButton(genitore);
    b->setObjectName(nome);
    b->setText(Q(testo));
    if (*suggerimento) b->setToolTip(Q(suggerimento));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetButtonGlyph(b, nome, 1);
    return b;
}

// The page's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1252.
QString TestoPagina(const std::string& byte) {
    // Invalid sequences decode to U+FFFD, so finding that character means the bytes were not
    // UTF-8. A lone byte E8 before a plain letter, for example, gives U+FFFD, and the whole text
    // is read again through Q.
    QString utf8 = QString::fromUtf8(byte);
    if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
    return Q(byte);
}

// The 8-bit text of a page shown as QString, for the rules that work on bytes.
std::string Byte(const QString& testo) {
    return Cp1252::FromQString(testo);
}

// What a page may take: its layout takes about a hundred times its text.
constexpr std::size_t MassimoPagina = 1024u * 1024u;
// Goes into MaxBytes through OpzioniImmagine and limits the file as transferred, 2,097,152 bytes;
// the decoded size has its own limit below.
constexpr std::size_t MassimoImmagine = 2u * 1024u * 1024u;
constexpr long AttesaImmagineMs = 15000;
// Decoded pixels an image may take, in MB.
constexpr int MassimoPixelMb = 64;

// The lines of the "Messaggi" page for a failed request, and for any request.
std::vector<std::string> RigheErrore(int codice, const std::string& motivo) {
    return {"", "GET Fallito!", "Codice Errore   = " + std::to_string(codice), "Errore = " + motivo,
            ""};
}

// Returns the lines instead of writing them, because ScaricaImmagine calls it on a pool thread,
// where the message list must not be touched.
std::vector<std::string> RigheRichiesta(const THttpResult& r) {
    if (!r.Ok) return RigheErrore(r.Status, r.Reason);
    std::vector<std::string> righe;
    for (const std::string& h : r.Headers) righe.push_back("hdr>" + h);
    return righe;
}

// Carries the image and its message lines together from the pool thread to the window. The image
// stays null when the request fails or its type is not known.
struct TImmagineScaricata {
    QImage immagine;
    std::vector<std::string> righe;
};

// Runs on any thread: the GET into the cache folder and the decoding, by the file's extension.
TImmagineScaricata ScaricaImmagine(const std::string& url, const std::string& cartella,
                                   const THttpOptions& opzioni) {
    TImmagineScaricata esito;
    const THttpResult r = HttpGetToFile(url, cartella, opzioni);
    esito.righe = RigheRichiesta(r);
    if (!r.Ok) return esito;
    const std::string tipo = TipoImmagine(r.DocumentName);
    // Without a known type no decoding is tried: the caller gets the header lines and a null
    // image.
    if (tipo.empty()) return esito;
    QImageReader lettore(Q(r.File), tipo.c_str());
    if (!lettore.read(&esito.immagine)) esito.righe.push_back("Immagine non valida: " + url);
    return esito;
}

// The length test comes first because the subtraction is unsigned: a name of three characters
// would wrap to a huge position and substr would throw. For "stampa.frf", 10 characters, the part
// from position 6 is compared.
bool FinisceConFrf(const std::string& nome) {
    return nome.size() >= 4 && SameText(nome.substr(nome.size() - 4), ".frf");
}

}  // namespace

void ErroreTrillo(const std::string& testo, const std::string& titolo) {
    MessageBoxRequest r;
    r.kind = TMessageKind::Error;
    r.caption = titolo;
    r.text = testo;
    ShowMessageBox(r);
}

// --- the view

TVistaTrillo::TVistaTrillo(QWidget* owner) : QTextBrowser(owner) {
    // Keeps the browser from following links by itself; clicks are handed to Clic in
    // mouseReleaseEvent.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Without tracking, move events arrive only while a button is held, and hovering over a link
    // would not be noticed. The moves reach the viewport, so it needs the setting too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

// Called by the document when it meets a resource it does not have. The answer is empty in every
// case; an image is supplied later by MostraImmagine.
QVariant TVistaTrillo::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource || !Immagine) return {};
    // Never waited for here: the layout goes on with an empty place.
    const std::string sorgente = Byte(name.toString());
    // The layout may ask again for an image still missing, so a source already asked for starts no
    // second request, even if it failed.
    if (chieste_.count(sorgente)) return {};
    // The limit counts distinct sources per page. Oltre is called at the first source beyond it,
    // and oltre_ keeps it quiet until NuovaPagina resets it.
    if (static_cast<int>(chieste_.size()) >= MassimoImmagini) {
        if (!oltre_ && Oltre) Oltre();
        oltre_ = true;
        return {};
    }
    // Recorded before the callback runs, because ChiediImmagine can answer at once with a null
    // image, and MostraImmagine ignores a source that is not in this map.
    chieste_.emplace(sorgente, name);
    Immagine(sorgente);
    return {};
}

void TVistaTrillo::NuovaPagina(const QString& html) {
    // The new number and the empty maps must be in place before setHtml, as the new document may
    // start asking for images during that call. Clearing afterwards would forget those requests
    // and their images would be dropped.
    ++generazione_;
    chieste_.clear();
    arrivate_.clear();
    oltre_ = false;
    document()->clear();
    setHtml(html);
}

void TVistaTrillo::MostraImmagine(int generazione, const std::string& sorgente,
                                  const QImage& immagine) {
    const auto chiesta = chieste_.find(sorgente);
    // The generation alone tells pages apart, since two pages may use the same source text; the
    // lookup covers a source that this page did not ask for.
    if (generazione != generazione_ || chiesta == chieste_.end()) return;
    // A null image is recorded as arrived too, so a failed request stops counting as pending. With
    // three sources asked for, one shown and one failed, ImmaginiInAttesa gives 1.
    arrivate_[sorgente] = !immagine.isNull();
    if (immagine.isNull()) return;
    // Stored under the very QUrl the document asked with, so that its next lookup finds it.
    document()->addResource(QTextDocument::ImageResource, chiesta->second, immagine);
    // Laid out again with the image's size.
    document()->markContentsDirty(0, document()->characterCount());
}

int TVistaTrillo::ImmaginiInAttesa() const {
    // The difference cannot go below zero: a source enters arrivate_ only if it is in chieste_,
    // and both are cleared together.
    return static_cast<int>(chieste_.size() - arrivate_.size());
}

void TVistaTrillo::mouseMoveEvent(QMouseEvent* event) {
    QTextBrowser::mouseMoveEvent(event);
    const std::string c = Byte(anchorAt(event->position().toPoint()));
    // Reports changes, not movements: moving along one link calls Sopra once, and leaving it calls
    // Sopra with an empty text.
    if (c == sopra_) return;
    sopra_ = c;
    if (Sopra) Sopra(c);
}

void TVistaTrillo::mouseReleaseEvent(QMouseEvent* event) {
    const QString c = anchorAt(event->position().toPoint());
    // A release that ends a text selection is left to the base class, so dragging across a link
    // does not open it.
    if (event->button() == Qt::LeftButton && !c.isEmpty() && !textCursor().hasSelection()) {
        event->accept();
        // The link was read before this call because the handler may load another page and replace
        // the document; nothing of the view is used afterwards.
        if (Clic) Clic(Byte(c));
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
}

// --- the preview

TFormPreview::TFormPreview(QWidget* owner) : QDialog(owner) {
    setObjectName("FormPreview");
    setWindowTitle(Q("Anteprima"));
    auto* colonna = new QVBoxLayout(this);
    BarraPulsanti = new QToolBar(this);
    BarraPulsanti->setObjectName("BarraPulsanti");
    BtnDimensioniNaturali =
        Pulsante(BarraPulsanti, "BtnDimensioniNaturali", "Dimensioni naturali", "");
    BtnAdattaMargini = Pulsante(BarraPulsanti, "BtnAdattaMargini", "Adatta", "");
    BarraPulsanti->addWidget(BtnDimensioniNaturali);
    BarraPulsanti->addWidget(BtnAdattaMargini);
    colonna->addWidget(BarraPulsanti);
    PannelloScroll = new QScrollArea(this);
    PannelloScroll->setObjectName("PannelloScroll");
    auto* contenuto = new QWidget(PannelloScroll);
    contenuto->setObjectName("PnlImmagini");
    // Two labels share one container and one is shown at a time. Which one is shown is also the
    // state that the size buttons and FormResize read to know the current kind.
    Image = new QLabel(contenuto);
    Image->setObjectName("Image");
    JPEGImage = new QLabel(contenuto);
    JPEGImage->setObjectName("JPEGImage");
    JPEGImage->hide();
    PannelloScroll->setWidget(contenuto);
    PannelloScroll->setWidgetResizable(false);
    // The viewport can change size without the dialog doing so, for instance when a scroll bar
    // appears, so its resizes are watched as well as the dialog's.
    PannelloScroll->viewport()->installEventFilter(this);
    colonna->addWidget(PannelloScroll, 1);
    connect(BtnDimensioniNaturali, &QToolButton::clicked, this,
            &TFormPreview::BtnDimensioniNaturaliClick);
    connect(BtnAdattaMargini, &QToolButton::clicked, this, &TFormPreview::BtnAdattaMarginiClick);
    resize(640, 480);
    store_ = ImpostaPosizioneFinestra(*this, placement_);
}

TFormPreview::~TFormPreview() = default;

// Loads a file into the label for its kind. On failure it returns false before anything is
// changed, so the previous image stays.
bool TFormPreview::MostraImmagine(const std::string& file, bool jpeg) {
    QImage immagine;
    if (!immagine.load(Q(file), jpeg ? "JPEG" : nullptr)) return false;
    immagine_ = immagine;
    QLabel* visibile = jpeg ? JPEGImage : Image;
    QLabel* nascosta = jpeg ? Image : JPEGImage;
    nascosta->hide();
    visibile->setPixmap(QPixmap::fromImage(immagine_));
    // The label must be switched before the sizing below, because BtnDimensioniNaturaliClick picks
    // its label by visibility.
    visibile->show();
    // Each kind remembers its own choice between fitted and natural size, so the last button
    // pressed for that kind applies to its next image.
    if (jpeg ? JPEGImageStretch : ImageStretch)
        Adatta(visibile);
    else
        BtnDimensioniNaturaliClick();
    return true;
}

// Stretches the label to the viewport less 4 pixels each way, without keeping proportions: a 300
// by 200 viewport gives 296 by 196. The content stays smaller than the viewport, so it needs no
// scroll bars; the lower bound of 1 covers a viewport of 4 pixels or less.
void TFormPreview::Adatta(QLabel* controllo) {
    controllo->setScaledContents(true);
    const QSize area = PannelloScroll->viewport()->size();
    const QSize misura(std::max(1, area.width() - 4), std::max(1, area.height() - 4));
    controllo->setGeometry(QRect(QPoint(0, 0), misura));
    PannelloScroll->widget()->resize(misura);
}

void TFormPreview::BtnAdattaMarginiClick() {
    // isVisibleTo answers as if the dialog were open. isVisible would be false while Anteprima
    // prepares the image before showing the dialog.
    const bool jpeg = JPEGImage->isVisibleTo(this);
    (jpeg ? JPEGImageStretch : ImageStretch) = true;
    Adatta(jpeg ? JPEGImage : Image);
}

// Only a fitted image follows the window; at natural size the scroll area does the work. It may
// run twice for one resize, from resizeEvent and from the event filter, and the second run just
// repeats the fit.
void TFormPreview::FormResize() {
    if (JPEGImage->isVisibleTo(this) && JPEGImageStretch)
        Adatta(JPEGImage);
    else if (Image->isVisibleTo(this) && ImageStretch)
        Adatta(Image);
}

void TFormPreview::BtnDimensioniNaturaliClick() {
    const bool jpeg = JPEGImage->isVisibleTo(this);
    QLabel* c = jpeg ? JPEGImage : Image;
    (jpeg ? JPEGImageStretch : ImageStretch) = false;
    c->setScaledContents(false);
    // The size comes from the kept image, not from the label, which may have been stretched.
    // Before the first image it is 0 by 0.
    c->setGeometry(QRect(QPoint(0, 0), immagine_.size()));
    PannelloScroll->widget()->resize(immagine_.size());
}

void TFormPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

bool TFormPreview::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == PannelloScroll->viewport() && evento->type() == QEvent::Resize) FormResize();
    // The event goes on to the base filter and is not swallowed, so the scroll area still handles
    // its own resize.
    return QDialog::eventFilter(oggetto, evento);
}

// --- the proxy dialog

trillo::TFormImpostazioni::TFormImpostazioni(QWidget* owner) : QDialog(owner) {
    setObjectName("FormImpostazioni");
    setWindowTitle(Q("Impostazioni"));
    auto* colonna = new QVBoxLayout(this);
    Pagine = new QTabWidget(this);
    Pagine->setObjectName("Pagine");
    auto* proxy = new QWidget(Pagine);
    proxy->setObjectName("TabProxy");
    auto* campi = new QFormLayout(proxy);
    EditIndirizzoProxy = new QLineEdit(proxy);
    EditIndirizzoProxy->setObjectName("EditIndirizzoProxy");
    EditPortaProxy = new QLineEdit(proxy);
    EditPortaProxy->setObjectName("EditPortaProxy");
    campi->addRow(Q("Indirizzo"), EditIndirizzoProxy);
    campi->addRow(Q("Porta"), EditPortaProxy);
    Pagine->addTab(proxy, Q("Proxy"));
    colonna->addWidget(Pagine, 1);
    auto* riga = new QHBoxLayout;
    riga->addStretch(1);
    BtnConferma = Pulsante(this, "BtnConferma", "Conferma", "");
    BtnAnnulla = Pulsante(this, "BtnAnnulla", "Annulla", "");
    riga->addWidget(BtnConferma);
    riga->addWidget(BtnAnnulla);
    colonna->addLayout(riga);
    connect(BtnConferma, &QToolButton::clicked, this, &trillo::TFormImpostazioni::BtnConfermaClick);
    connect(BtnAnnulla, &QToolButton::clicked, this, &trillo::TFormImpostazioni::BtnAnnullaClick);
    // The buttons are tool buttons, which a dialog does not use as its default button, so Return
    // has to be connected for each field.
    connect(EditPortaProxy, &QLineEdit::returnPressed, this,
            &trillo::TFormImpostazioni::BtnConfermaClick);
    connect(EditIndirizzoProxy, &QLineEdit::returnPressed, this,
            &trillo::TFormImpostazioni::BtnConfermaClick);
    resize(340, 160);
}

// The texts are copied only here, as typed, so cancelling leaves Indirizzo and Porta as they were.
void trillo::TFormImpostazioni::BtnConfermaClick() {
    Indirizzo = Byte(EditIndirizzoProxy->text());
    Porta = Byte(EditPortaProxy->text());
    done(QDialog::Accepted);
}

void trillo::TFormImpostazioni::BtnAnnullaClick() {
    done(QDialog::Rejected);
}

// --- a page's form

TFormModulo::TFormModulo(const TModulo& modulo, QWidget* owner) : QDialog(owner), modulo_(modulo) {
    setObjectName("FormModulo");
    setWindowTitle(Q(modulo.etichetta));
    auto* colonna = new QVBoxLayout(this);
    auto* campi = new QFormLayout;
    for (const TCampoModulo& c : modulo_.campi) {
        QWidget* e = nullptr;
        switch (c.tipo) {
            case TCampoModulo::Tipo::Testo:
            case TCampoModulo::Tipo::Password: {
                auto* l = new QLineEdit(Q(c.valore), this);
                if (c.tipo == TCampoModulo::Tipo::Password) l->setEchoMode(QLineEdit::Password);
                e = l;
                break;
            }
            case TCampoModulo::Tipo::AreaTesto: {
                auto* t = new QPlainTextEdit(this);
                t->setPlainText(Q(c.valore));
                e = t;
                break;
            }
            case TCampoModulo::Tipo::Selezione: {
                auto* s = new QComboBox(this);
                for (const std::string& t : c.testiOpzioni) s->addItem(Q(t));
                // An index of -1 leaves the box with nothing selected, which Campi turns into an
                // empty value.
                s->setCurrentIndex(c.selezionata);
                e = s;
                break;
            }
            case TCampoModulo::Tipo::Altro:
                break;
        }
        if (e) {
            e->setObjectName(Q("Campo_" + c.nome));
            campi->addRow(Q(c.nome), e);
        }
        // A null is pushed for fields of kind Altro as well, so that Editor[i] always belongs to
        // campi[i]; Campi relies on this pairing.
        Editor.push_back(e);
    }
    colonna->addLayout(campi, 1);
    auto* riga = new QHBoxLayout;
    riga->addStretch(1);
    BtnInvia = Pulsante(this, "BtnInvia", modulo_.etichetta.c_str(), "");
    BtnAnnulla = Pulsante(this, "BtnAnnulla", "Annulla", "");
    riga->addWidget(BtnInvia);
    riga->addWidget(BtnAnnulla);
    colonna->addLayout(riga);
    connect(BtnInvia, &QToolButton::clicked, this, &TFormModulo::BtnInviaClick);
    connect(BtnAnnulla, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    resize(380, sizeHint().height());
}

void TFormModulo::BtnInviaClick() {
    done(QDialog::Accepted);
}

std::vector<TCampoModulo> TFormModulo::Campi() const {
    // Starts from a copy of the page's own fields. Those without an editor fail all three casts
    // below, as a cast of null gives null, and so keep their original value.
    std::vector<TCampoModulo> campi = modulo_.campi;
    for (std::size_t i = 0; i < campi.size(); ++i) {
        TCampoModulo& c = campi[i];
        if (auto* l = qobject_cast<QLineEdit*>(Editor[i]))
            c.valore = Byte(l->text());
        else if (auto* t = qobject_cast<QPlainTextEdit*>(Editor[i]))
            c.valore = Byte(t->toPlainText());
        else if (auto* s = qobject_cast<QComboBox*>(Editor[i])) {
            c.selezionata = s->currentIndex();
            // The box shows the option texts but the form sends the option values: with values "a"
            // and "b", index 1 sends "b". No selection, or an index beyond the values, sends an
            // empty text.
            c.valore = c.selezionata >= 0 && c.selezionata < int(c.valoriOpzioni.size())
                           ? c.valoriOpzioni[c.selezionata]
                           : std::string();
        }
    }
    return campi;
}

// --- the main window

std::string TFormTrillo::CartellaImpostazioni() {
    return UserAppSubDir("Config");
}

TFormTrillo::TFormTrillo(std::vector<std::string> argomenti, QWidget* owner)
    : QMainWindow(owner), argomenti_(std::move(argomenti)) {
    setObjectName("FormTrillo");
    setWindowTitle(Q("Trillupdate - Aggiornamenti Brumelta"));
    opzioni_.TimeoutMs = 30000;
    // The limit holds for the whole process, so it also covers the preview, which loads through
    // QImage. At 4 bytes a pixel, 64 MB is an image of 4096 by 4096.
    QImageReader::setAllocationLimit(MassimoPixelMb);
    immagini_ = std::make_unique<QThreadPool>();
    // At most four image requests run together; the others wait in the pool's queue.
    immagini_->setMaxThreadCount(4);
    opzioni_.Agent = "Mozilla/3.0 (compatible)";
    opzioni_.Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    opzioni_.Http10 = true;
    // Holds only until LoadProxyData reads a configuration file, which replaces both address and
    // port.
    opzioni_.ProxyPort = "80";
    cartellaCache_ = UserAppSubDir("Brumelta/Trillo");

    BarraPulsanti = new QToolBar(this);
    BarraPulsanti->setObjectName("BarraPulsanti");
    BarraPulsanti->setMovable(false);
    BtnRefresh = Pulsante(BarraPulsanti, "BtnRefresh", "Ricarica", "Ricarica URL");
    BtnImpostazioni =
        Pulsante(BarraPulsanti, "BtnImpostazioni", "Impostazioni", "Impostazioni connessione");
    // The main program waits for this window: it closes from its own button and with Escape,
    // also where no window manager draws a close box.
    BtnChiudi = Pulsante(BarraPulsanti, "BtnChiudi", "Chiudi", "Chiude la finestra");
    BarraPulsanti->addWidget(BtnRefresh);
    BarraPulsanti->addWidget(BtnImpostazioni);
    BarraPulsanti->addWidget(BtnChiudi);
    addToolBar(Qt::TopToolBarArea, BarraPulsanti);
    auto* esci = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esci->setObjectName("ScorciatoiaEsci");
    connect(esci, &QShortcut::activated, this, &QWidget::close);

    auto* divisore = new QSplitter(Qt::Vertical, this);
    divisore->setObjectName("Divisore");
    auto* pagina = new QWidget(divisore);
    pagina->setObjectName("PnlPagina");
    auto* colonna = new QVBoxLayout(pagina);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    Tabs = new QTabBar(pagina);
    Tabs->setObjectName("Tabs");
    Tabs->setExpanding(false);
    // A placeholder without an entry in urlTab_, so selecting it loads nothing; CaricaNews removes
    // it.
    Tabs->addTab(Q("Nessun documento"));
    colonna->addWidget(Tabs);
    TtlPagina = new QLabel(Q(" Nessun documento disponibile"), pagina);
    TtlPagina->setObjectName("TtlPagina");
    TtlPagina->setStyleSheet("QLabel { font-weight: bold; padding: 4px; }");
    colonna->addWidget(TtlPagina);
    HtmlView = new TVistaTrillo(pagina);
    HtmlView->setObjectName("HtmlView");
    HtmlView->document()->setDefaultFont(QFont(Q("Arial"), 10));
    QPalette tavolozza = HtmlView->palette();
    tavolozza.setColor(QPalette::Base, tavolozza.color(QPalette::Window));
    tavolozza.setColor(QPalette::Text, Qt::black);
    HtmlView->setPalette(tavolozza);
    colonna->addWidget(HtmlView, 1);
    PagineInferiori = new QTabWidget(divisore);
    PagineInferiori->setObjectName("PagineInferiori");
    ListaDownload = new QListWidget(PagineInferiori);
    ListaDownload->setObjectName("ListaDownload");
    ListaMessaggi = new QListWidget(PagineInferiori);
    ListaMessaggi->setObjectName("ListaMessaggi");
    PagineInferiori->addTab(ListaDownload, Q("Download"));
    PagineInferiori->addTab(ListaMessaggi, Q("Messaggi"));
    divisore->addWidget(pagina);
    divisore->addWidget(PagineInferiori);
    divisore->setStretchFactor(0, 4);
    divisore->setStretchFactor(1, 1);
    setCentralWidget(divisore);

    auto* stato = new QStatusBar(this);
    stato->setObjectName("BarraStato");
    Avanzamento = new QProgressBar(stato);
    Avanzamento->setObjectName("Avanzamento");
    Avanzamento->setRange(0, 100);
    Avanzamento->setValue(0);
    Avanzamento->setMaximumWidth(160);
    LabelUrl = new QLabel(Q("Nessun indirizzo"), stato);
    LabelUrl->setObjectName("LabelUrl");
    stato->addWidget(Avanzamento);
    stato->addWidget(LabelUrl, 1);
    setStatusBar(stato);

    connect(BtnRefresh, &QToolButton::clicked, this, &TFormTrillo::BtnRefreshClick);
    connect(BtnImpostazioni, &QToolButton::clicked, this, &TFormTrillo::BtnImpostazioniClick);
    connect(BtnChiudi, &QToolButton::clicked, this, &QWidget::close);
    connect(Tabs, &QTabBar::currentChanged, this, &TFormTrillo::TabsChange);
    // The callbacks capture this window, which is safe to do because the view is its descendant
    // and is destroyed with it.
    HtmlView->Immagine = [this](const std::string& s) { ChiediImmagine(s); };
    HtmlView->Oltre = [this] {
        Messaggio("Immagini oltre le " + std::to_string(TVistaTrillo::MassimoImmagini) +
                  " della pagina ignorate");
    };
    HtmlView->Clic = [this](const std::string& c) { HtmlViewHotSpotClick(c); };
    HtmlView->Sopra = [this](const std::string& c) { HtmlViewHotSpotCovered(c); };

    LoadProxyData();
    resize(900, 640);
    // Creates the placement only; the window's position is restored at the first showEvent.
    store_ = ImpostaPosizioneFinestra(*this, placement_);
    FormPreview = new TFormPreview(this);
}

TFormTrillo::~TFormTrillo() {
    // Running image requests hold a pointer to this flag through Interrompi, so it is raised first
    // to let them stop early instead of using up their timeout.
    chiusura_ = true;
    // The pool's tasks use this window as the target of their queued calls and read chiusura_, so
    // none may still be running when the members go. Calls already queued are discarded by Qt with
    // the window.
    immagini_->waitForDone();
    // Hidden while the placement store still exists, so the placement is saved into it.
    hide();
    // The preview has its own store and is destroyed later, as a child, so it too is hidden while
    // that store exists.
    if (FormPreview) FormPreview->hide();
}

void TFormTrillo::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (mostrata_) return;
    // Set before the loading starts: an error box there runs its own event loop, and another show
    // event meanwhile must not load everything again.
    mostrata_ = true;
    if (placement_) placement_->RestorePlacement();
    FormShow();
}

void TFormTrillo::FormShow() {
    // The first argument is the address of the tab list, the second the download folder. Without
    // the second the folder stays empty and "download:" links are not taken as downloads.
    if (argomenti_.size() >= 2) cartellaDownload_ = NormalizePath(argomenti_[1]);
    if (!argomenti_.empty()) CaricaNews(argomenti_[0]);
}

void TFormTrillo::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}

// Counts the saved files, one row each, and a file downloaded twice counts twice. The cap is there
// because a POSIX exit status keeps 8 bits: 256 would read as 0, that is, as nothing downloaded.
int TFormTrillo::ExitCode() const {
    return std::min(ListaDownload->count(), 255);
}

void TFormTrillo::Messaggio(const std::string& riga) {
    ListaMessaggi->addItem(Q(riga));
}

void TFormTrillo::DebugLine(int codice, const std::string& motivo) {
    for (const std::string& riga : RigheErrore(codice, motivo)) Messaggio(riga);
}

THttpResult TFormTrillo::CaricaFileHTTP(const std::string& url) {
    return CaricaFileHTTP(url, opzioni_);
}

// For the GUI thread only, since it writes to the message list; pool threads use ScaricaImmagine,
// which returns its lines. A failed request is reported in the result and callers decide what to
// do.
THttpResult TFormTrillo::CaricaFileHTTP(const std::string& url, const THttpOptions& opzioni) {
    THttpResult r = HttpGetToFile(url, cartellaCache_, opzioni);
    for (const std::string& riga : RigheRichiesta(r)) Messaggio(riga);
    return r;
}

THttpOptions TFormTrillo::OpzioniImmagine() const {
    THttpOptions opzioni = opzioni_;
    opzioni.MaxBytes = MassimoImmagine;
    // The shorter wait wins: 30000 for ordinary requests against 15000 here gives 15 seconds.
    // Working on a copy leaves opzioni_ as it was.
    opzioni.TimeoutMs = std::min(opzioni.TimeoutMs, AttesaImmagineMs);
    opzioni.Interrompi = &chiusura_;
    return opzioni;
}

std::string TFormTrillo::BuildAbsoluteUrl(const std::string& collegamento) const {
    return ::BuildAbsoluteUrl(paginaCorrente_, collegamento);
}

void TFormTrillo::CaricaHtml(const std::string& url) {
    // Set before the request, so "Ricarica" can retry a page that failed, and before the view gets
    // the page, because its image sources are resolved against this address.
    paginaCorrente_ = url;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    THttpOptions opzioniPagina = opzioni_;
    opzioniPagina.MaxBytes = MassimoPagina;
    const THttpResult r = CaricaFileHTTP(url, opzioniPagina);
    QApplication::restoreOverrideCursor();
    // A page that could not be fetched shows the cached copy of an earlier fetch, if any.
    const std::string file = PathJoin(cartellaCache_, r.DocumentName);
    // The size is checked on the file as well, because the cached copy may come from a list,
    // preview or download request, and those do not set this limit.
    if (!FileExists(file) || static_cast<std::size_t>(FileSize(file)) > MassimoPagina) {
        ErroreTrillo("Impossibile aprire la pagina " + url + ": " +
                     (r.Reason.empty() ? "Documento troppo grande" : r.Reason));
        return;
    }
    std::string titolo;
    // Also refills moduli_, so form links are indexes into the forms of the page prepared last.
    const std::string pagina = PreparaPagina(ReadFileBytes(file), moduli_, titolo);
    if (!titolo.empty()) TtlPagina->setText(Q(titolo));
    HtmlView->NuovaPagina(TestoPagina(pagina));
}

// Rebuilds the tabs from the list at this address. Tab i and urlTab_[i] belong together, so both
// are emptied and filled in step.
void TFormTrillo::CaricaNews(const std::string& url) {
    urlTab_.clear();
    if (url.empty()) return;
    const THttpResult r = CaricaFileHTTP(url);
    const std::string file = PathJoin(cartellaCache_, r.DocumentName);
    TStringList righe;
    try {
        // The file is looked for whether or not the request succeeded, so a cached list still
        // serves when the server does not answer.
        if (FileExists(file)) righe.LoadFromFile(file);
    } catch (const std::exception& e) {
        ErroreTrillo(e.what());
    }
    // Removing and adding tabs moves the current index and emits currentChanged. The flag keeps
    // TabsChange quiet meanwhile, and the selected page is then loaded once by the explicit call
    // below.
    caricandoTab_ = true;
    while (Tabs->count() > 0) Tabs->removeTab(0);
    for (const TVoceTab& t : LeggiTabList(righe)) {
        Tabs->addTab(Q(t.titolo));
        urlTab_.push_back(t.url);
    }
    caricandoTab_ = false;
    if (!urlTab_.empty()) UpdateTab(Tabs->currentIndex());
}

void TFormTrillo::UpdateTab(int indice) {
    // Also covers the -1 that a tab bar gives when it has no tabs.
    if (indice < 0 || indice >= static_cast<int>(urlTab_.size())) return;
    CaricaHtml(urlTab_[indice]);
}

void TFormTrillo::TabsChange(int indice) {
    if (!caricandoTab_) UpdateTab(indice);
}

void TFormTrillo::BtnRefreshClick() {
    if (!paginaCorrente_.empty()) CaricaHtml(paginaCorrente_);
}

void TFormTrillo::LoadProxyData() {
    try {
        // The user's own file comes first, then the one beside the program; with neither, the
        // values set in the constructor stay.
        std::string file = PathJoin(CartellaImpostazioni(), "Config.ini");
        if (!FileExists(file)) file = PathJoin(AppDir(), "Config/Config.ini");
        if (!FileExists(file)) return;
        TIniFile ini(file, false);
        opzioni_.ProxyAddress = ini.ReadString("Proxy", "Address", "");
        opzioni_.ProxyPort = ini.ReadString("Proxy", "Port", "");
    } catch (const std::exception&) {
        ErroreTrillo("Impossibile caricare il file di configurazione", "Errore caricamento");
    }
}

void TFormTrillo::SaveProxyData() {
    try {
        const std::string cartella = CartellaImpostazioni();
        if (!ForceDirectories(cartella)) throw Exception("cartella");
        // Written to the user's folder even if the values were read from the program's, so from
        // then on LoadProxyData finds this file first.
        TIniFile ini(PathJoin(cartella, "Config.ini"), false);
        ini.WriteString("Proxy", "Address", opzioni_.ProxyAddress);
        ini.WriteString("Proxy", "Port", opzioni_.ProxyPort);
        ini.UpdateFile();
    } catch (const std::exception&) {
        ErroreTrillo("Impossibile salvare il file di configurazione", "Errore salvataggio");
    }
}

void TFormTrillo::BtnImpostazioniClick() {
    trillo::TFormImpostazioni dialogo(this);
    dialogo.EditIndirizzoProxy->setText(Q(opzioni_.ProxyAddress));
    dialogo.EditPortaProxy->setText(Q(opzioni_.ProxyPort));
    if (ShowModal(dialogo) != QDialog::Accepted) return;
    // Applies from the next request on; image tasks already started work on their own copy of the
    // options.
    opzioni_.ProxyAddress = dialogo.Indirizzo;
    opzioni_.ProxyPort = dialogo.Porta;
    SaveProxyData();
}

void TFormTrillo::HtmlViewHotSpotCovered(const std::string& collegamento) {
    // Three cases: off any link the current page's path is shown, on a form link nothing, as it is
    // an internal index, and on other links the full address.
    const std::string testo = collegamento.empty() ? ExtractUrlPath(paginaCorrente_)
                              : collegamento.rfind(PrefissoModulo, 0) == 0
                                  ? std::string()
                                  : BuildAbsoluteUrl(collegamento);
    LabelUrl->setText(Q(testo));
}

// Blocking counterpart of ChiediImmagine: it waits for the image and returns it, null when it is
// ignored or fails.
QImage TFormTrillo::HtmlViewImageRequest(const std::string& sorgente) {
    const std::string url = BuildAbsoluteUrl(sorgente);
    if (!IsHttpUrl(url)) {
        Messaggio("Immagine ignorata: " + url);
        return {};
    }
    TImmagineScaricata esito = ScaricaImmagine(url, cartellaCache_, OpzioniImmagine());
    for (const std::string& riga : esito.righe) Messaggio(riga);
    return esito.immagine;
}

void TFormTrillo::ChiediImmagine(const std::string& sorgente) {
    const std::string url = BuildAbsoluteUrl(sorgente);
    // Address and generation are fixed here, on the GUI thread, because another page may be
    // current by the time the task runs.
    const int generazione = HtmlView->Generazione();
    if (!IsHttpUrl(url)) {
        Messaggio("Immagine ignorata: " + url);
        // Answers with a null image so that the source does not stay pending.
        HtmlView->MostraImmagine(generazione, sorgente, {});
        return;
    }
    // Everything the task needs is captured by value. It uses the window only as the target of the
    // queued call and touches no widget on the pool thread.
    immagini_->start([this, url, sorgente, generazione, cartella = cartellaCache_,
                      opzioni = OpzioniImmagine()] {
        auto esito = std::make_shared<TImmagineScaricata>(ScaricaImmagine(url, cartella, opzioni));
        // Queued to the window: dropped if it has gone meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, esito, sorgente, generazione] {
                for (const std::string& riga : esito->righe) Messaggio(riga);
                // Runs on the GUI thread, where the document may be changed; the view drops the
                // image if the page has changed since the request.
                HtmlView->MostraImmagine(generazione, sorgente, esito->immagine);
            },
            Qt::QueuedConnection);
    });
}

void TFormTrillo::HtmlViewFormSubmit(int indice) {
    if (indice < 0 || indice >= static_cast<int>(moduli_.size())) return;
    // A copy, because the dialog refers to the form while it is open and CaricaHtml refills
    // moduli_ later.
    const TModulo modulo = moduli_[indice];
    if (!SameText(modulo.metodo, "GET")) return;
    TFormModulo dialogo(modulo, this);
    if (ShowModal(dialogo) != QDialog::Accepted) return;
    // The action's own query and fragment give way to the form's.
    std::string azione = BuildAbsoluteUrl(modulo.azione.empty() ? paginaCorrente_ : modulo.azione);
    // For "cerca.cgi?x=1#y" this leaves "cerca.cgi"; with neither mark, the whole address stays.
    // Nothing is put between it and the query, so the query must bring its own separator.
    azione = azione.substr(0, azione.find_first_of("?#"));
    CaricaHtml(azione + CostruisciQuery(dialogo.Campi()));
}

void TFormTrillo::Anteprima(const std::string& url) {
    if (!IsHttpUrl(url)) {
        Messaggio("Collegamento ignorato: show:" + url);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const THttpResult r = CaricaFileHTTP(url);
    QApplication::restoreOverrideCursor();
    const std::string file = PathJoin(cartellaCache_, r.DocumentName);
    FormPreview->setWindowTitle(Q("Anteprima - " + url));
    // A failed request does not stop the preview if an earlier copy is in the cache. The kind, and
    // with it the label used, is taken from the address.
    if (!FileExists(file) || !FormPreview->MostraImmagine(file, TipoImmagine(url) == "JPEG")) {
        ErroreTrillo("Impossibile caricare l'immagine " + url);
        return;
    }
    ShowModal(*FormPreview);
}

void TFormTrillo::Scarica(const std::string& url) {
    if (!IsHttpUrl(url)) {
        Messaggio("Collegamento ignorato: download:" + url);
        return;
    }
    // Done before the request and before the wait cursor is set. The exception is shown by the
    // handler in HtmlViewHotSpotClick.
    if (!ForceDirectories(cartellaDownload_))
        throw Exception("Impossibile creare la cartella " + cartellaDownload_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const THttpResult r = CaricaFileHTTP(url);
    QApplication::restoreOverrideCursor();
    // Unlike pages and previews, a download is not served from an older cached copy. The status is
    // left out of the message when it is 0.
    if (!r.Ok) {
        ErroreTrillo("Impossibile scaricare " + url + ": " +
                     (r.Status ? std::to_string(r.Status) + " " : std::string()) + r.Reason);
        return;
    }
    const std::string nome = NomeDownload(r.DocumentName);
    const std::string destinazione = PathJoin(cartellaDownload_, nome);
    // The name derives from the response, so the joined path is checked to lie inside the download
    // folder before anything is written.
    if (nome.empty() || !IsPathInside(destinazione, cartellaDownload_)) {
        Messaggio("Nome del file non valido: " + r.DocumentName);
        ErroreTrillo("Il file scaricato da " + url + " ha un nome non valido.");
        return;
    }
    // A template is kept only when it reads as our template format: data, never code.
    if (FinisceConFrf(nome)) {
        try {
            // The loaded template is thrown away; reading it serves only to find out whether the
            // file is valid.
            TfrTemplate modello;
            LoadTemplateFromFile(modello, r.File);
        } catch (const std::exception&) {
            Messaggio("Formato di stampa non valido: " + nome);
            ErroreTrillo("Il file " + nome +
                         " non è un formato di stampa valido e non è stato "
                         "salvato.");
            return;
        }
    }
    WriteFileAtomically(destinazione, ReadFileBytes(r.File));
    // Added only after the write has succeeded, since ExitCode counts these rows; an exception
    // from the write skips this line.
    ListaDownload->addItem(Q(nome));
}

void TFormTrillo::HtmlViewHotSpotClick(const std::string& collegamento) {
    // All that a click starts runs inside this try, as an exception must not escape into Qt's
    // event handling. One thrown during a request skips restoreOverrideCursor, so the handler pops
    // every override cursor still set.
    try {
        if (collegamento.rfind(PrefissoModulo, 0) == 0) {
            // The digits after the prefix are the index into moduli_: with "2" the third form
            // opens. HtmlViewFormSubmit checks the range.
            HtmlViewFormSubmit(
                std::atoi(collegamento.c_str() + std::string(PrefissoModulo).size()));
            return;
        }
        if (collegamento.rfind("show:", 0) == 0) {
            // Drops the 5 characters of "show:", so "show:img/a.jpg" becomes "img/a.jpg" before it
            // is resolved against the current page.
            Anteprima(BuildAbsoluteUrl(collegamento.substr(5)));
            return;
        }
        // With no download folder the link goes on to the general rule below instead.
        if (!cartellaDownload_.empty() && collegamento.rfind("download:", 0) == 0) {
            Scarica(BuildAbsoluteUrl(collegamento.substr(9)));
            return;
        }
        const std::string url = BuildAbsoluteUrl(collegamento);
        const std::string schema = SchemaDi(url);
        // Only these three schemes are passed to the system browser; links with others just leave
        // a line in the messages.
        if (schema == "http" || schema == "https" || schema == "mailto") {
            OpenUrlInBrowser(this, url);
            return;
        }
        Messaggio("Collegamento ignorato: " + url);
    } catch (const std::exception& e) {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        const auto* nostra = dynamic_cast<const Exception*>(&e);
        ErroreTrillo(nostra ? nostra->Message() : std::string(e.what()));
    }
}
