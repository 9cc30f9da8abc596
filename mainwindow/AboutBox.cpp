/*
 * Shows the about window with credits, contact links, the installation identifier and buttons that
 * open web addresses. The constructor builds the controls from a table and gives them default
 * texts and links. Each show then runs FormShow, which lays the customisation list over those
 * defaults and fills in the credits. Links keep their plain URL in a label property, so the
 * customisation can change the caption or the target separately. The list is held by pointer only
 * and must outlive the window.
 */
#include "mainwindow/AboutBox.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>

#include "Support/Cartelle.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/InstallationId.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "mainwindow/AnteprimaFattura.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

// A QPointer turns null by itself when the window is deleted, which happens on closing.
QPointer<TFormAboutBox> FormAboutBox;

namespace {

using F = TFormAboutBox;
// Rows with Field fill a member of the form, which the constructor uses right after BuildForm.
// Rows with Widget have no member and can be reached only by object name, as LblIdentificativo is.
// A row's parent is given by name too, so renaming a panel means changing its children's rows.
const TComponent<F> kComponents[] = {
    {.name = "Logo", .kind = Field<&F::Logo>},
    {.name = "Crediti", .kind = Field<&F::Crediti>, .stretch = 1},
    {.name = "LblSegnalazioni",
     .kind = Field<&F::LblSegnalazioni>,
     .caption = "Per eventuali segnalazioni scrivere a:"},
    {.name = "LblMail", .kind = Field<&F::LblMail>},
    {.name = "LblDonazioni",
     .kind = Field<&F::LblDonazioni>,
     .caption = "Se si desidera fare una donazione, fare riferimento all'indirizzo web sotto "
                "riportato, cliccando sull'icona 'Donate', in basso a sinistra nella pagina "
                "visualizzata."},
    {.name = "LblIndirizzo", .kind = Field<&F::LblIndirizzo>},
    {.name = "HintBox", .kind = Field<&F::HintBox>},
    {.name = "PnlIdentificativo", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblIdentificativo",
     .kind = Widget<TLabel>,
     .parent = "PnlIdentificativo",
     .caption = "Identificativo"},
    {.name = "EditS_Identificativo",
     .kind = Field<&F::EditS_Identificativo>,
     .parent = "PnlIdentificativo",
     .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "BtnWWW",
     .kind = Field<&F::BtnWWW>,
     .parent = "PnlPulsanti",
     .caption = "Web",
     .hint = "Visita il sito  web di Zelvano",
     .handler = &F::BtnWWWClick},
    {.name = "BtnForum",
     .kind = Field<&F::BtnForum>,
     .parent = "PnlPulsanti",
     .caption = "Forum",
     .hint = "Visita il forum di Brumelta",
     .handler = &F::BtnForumClick},
    {.name = "BtnFacebook",
     .kind = Field<&F::BtnFacebook>,
     .parent = "PnlPulsanti",
     .caption = "Facebook",
     .hint = "Visita la pagina facebook di Zelvano",
     .handler = &F::BtnFacebookClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "OKButton",
     .kind = Field<&F::OKButton>,
     .parent = "PnlPulsanti",
     .caption = "OK",
     .handler = &F::OKButtonClick},
};

// The default text of HintBox; a non-empty "HintBox" value in the customisation replaces it at
// show time.
constexpr const char* kTestoHint =
    "Zelvano è un programma gratuito, ma ogni contributo al suo sviluppo è bene accetto. Si può "
    "contribuire segnalando errori, o suggerendo migliorie e nuove funzioni, o si può incentivare "
    "il progetto effettuando una donazione. ";

}  // namespace

// Builds the credits as plain lines without touching the window. A null customisation just leaves
// out the extra lines.
TStringList CreditiAbout(const TStringList* personalizzazione, const std::string& dataProgramma) {
    TStringList c;
    c.Add(TFormAnteprimaFattura::NomeProgramma);
    c.Add(std::string("Versione ") + TFormAnteprimaFattura::VersioneProgramma);
    c.Add("Archivi 3.8.9");
    c.Add("Installazione " + UserDataLocationName());
    c.Add("");
    c.Add("Ultima Modifica");
    c.Add(dataProgramma);
    if (personalizzazione)
        for (int i = 0; i < personalizzazione->Count(); ++i) {
            // Every "Credits" line is taken, in list order, so the name may be repeated; a lookup
            // by name would give a single value. The match is exact and case-sensitive:
            // "Credits=Anna" adds "Anna", while "credits=Anna" and "Credits2=Anna" add nothing.
            const std::string& riga = (*personalizzazione)[i];
            const std::size_t uguale = riga.find('=');
            if (uguale != std::string::npos && riga.compare(0, uguale, "Credits") == 0 &&
                uguale == 7)
                c.Add(riga.substr(uguale + 1));
        }
    c.Add("");
    c.Add("Brumelta web site");
    c.Add(IndirizzoWeb("SitoWeb"));
    c.Add("");
    c.Add("Per il prezioso contributo");
    c.Add("un ringraziamento a:");
    c.Add("");
    c.Add("Marta Ferrandi");
    c.Add("Ilario Contessi");
    c.Add("Giada Orlandini");
    c.Add("Piero Vassallo");
    c.Add("");
    c.Add("Per la preziosa stesura");
    c.Add("della guida un grazie a:");
    c.Add("");
    c.Add("Renata Bellucci");
    return c;
}

TFormAboutBox::TFormAboutBox(const TStringList* personalizzazione, QWidget* owner)
    : TModalForm(owner), personalizzazione_(personalizzazione) {
    setObjectName("FormAboutBox");
    setWindowTitle(Q("Autore"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm(*this, kComponents, TLayout::Column);
    Logo->setAlignment(Qt::AlignCenter);
    Logo->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48));
    Logo->setText(QString());
    for (QLabel* l : {static_cast<QLabel*>(LblSegnalazioni), static_cast<QLabel*>(LblDonazioni)}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    Crediti->setFrameShape(QFrame::StyledPanel);
    Crediti->setFrameShadow(QFrame::Sunken);
    Crediti->setMinimumHeight(380);
    // The visible text is the bare address, while the target needs "mailto:" to open the mail
    // program.
    ImpostaCollegamento(LblMail, IndirizzoWeb("MailContatto"),
                        "mailto:" + IndirizzoWeb("MailContatto"));
    ImpostaCollegamento(LblIndirizzo, IndirizzoWeb("PaginaProdotto"),
                        IndirizzoWeb("PaginaProdotto"));
    for (TLabel* l : {LblMail, LblIndirizzo}) {
        l->setAlignment(Qt::AlignCenter);
        // The labels do not open links themselves; a click raises linkActivated and so passes the
        // check in ApriCollegamento.
        connect(l, &QLabel::linkActivated, this, [this](const QString& u) { ApriCollegamento(u); });
    }
    TStringList testo;
    testo.Add(kTestoHint);
    HintBox->SetLines(testo);
    EditS_Identificativo->setReadOnly(true);
    // This label has no member in the form, so it is found by the object name given in the table.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->objectName() == "LblIdentificativo") {
            QFont f = w->font();
            f.setBold(true);
            w->setFont(f);
        }
    OKButton->setDefault(true);
    resize(440, 720);
}

// Both parts are escaped because the label shows rich text, where an ampersand or an angle bracket
// would be read as markup. The property keeps the URL unescaped for ApplicaPersonalizzazioneAbout
// to read back. The two-argument form of arg fills both places in one pass; with chained calls a
// "%20" inside the URL could be taken for a place marker.
void TFormAboutBox::ImpostaCollegamento(TLabel* label, const std::string& testo,
                                        const std::string& url) {
    label->setProperty("Url", Q(url));
    label->setTextFormat(Qt::RichText);
    label->setText(
        QString("<a href=\"%1\">%2</a>").arg(Q(url).toHtmlEscaped(), Q(testo).toHtmlEscaped()));
}

void TFormAboutBox::ApriCollegamento(const QString& indirizzo) {
    const std::string url = S(indirizzo);
    // An address that IndirizzoApribile rejects is ignored without a message; this matters because
    // the customisation can supply its own URLs.
    if (IndirizzoApribile(url)) OpenUrlOrOfferCopy(this, url);
}

// The contents are filled before the base class handles the event, and again each time the window
// is shown.
void TFormAboutBox::showEvent(QShowEvent* event) {
    FormShow();
    TModalForm::showEvent(event);
}

// An absent or empty text leaves the current one in place, so the list need only name what it
// changes.
void TFormAboutBox::ApplicaPersonalizzazioneAbout() {
    if (!personalizzazione_) return;
    const TStringList& p = *personalizzazione_;
    auto testo = [&](const char* nome) { return p.Values(nome); };
    if (!testo("LblSegnalazioni").empty()) SetCaption(LblSegnalazioni, testo("LblSegnalazioni"));
    if (!testo("LblDonazioni").empty()) SetCaption(LblDonazioni, testo("LblDonazioni"));
    // Caption and target are settled separately. With no URL entry the stored target stays; an
    // entry with a value replaces it; an entry that is blank after trimming hides the label, and
    // its caption is then not looked at.
    auto collegamento = [&](TLabel* label, const char* nome, const char* nomeUrl) {
        std::string caption = testo(nome);
        std::string url = S(label->property("Url").toString());
        // The entry is sought by name because an empty value alone would not tell "not given" from
        // "given as blank".
        if (p.IndexOfName(nomeUrl) >= 0) {
            url = Trim(testo(nomeUrl));
            if (url.empty()) {
                label->hide();
                return;
            }
        }
        // The label's text is the whole anchor, so its tags are removed before it serves as a
        // caption; ImpostaCollegamento would otherwise escape them and show them as text.
        if (caption.empty())
            caption = S(QString(label->text()).remove(QRegularExpression("<[^>]*>")));
        ImpostaCollegamento(label, caption, url);
    };
    collegamento(LblMail, "LblMail", "LblMailUrl");
    collegamento(LblIndirizzo, "LblIndirizzo", "LblIndirizzoUrl");
    if (!testo("HintBox").empty()) {
        TStringList t;
        t.Add(testo("HintBox"));
        HintBox->SetLines(t);
    }
}

// The installation identifier and the credits are read anew at each show. The program date in the
// credits is the file date of the running executable.
void TFormAboutBox::FormShow() {
    ApplicaPersonalizzazioneAbout();
    EditS_Identificativo->setText(Q(InstallationId()));
    const TStringList crediti =
        CreditiAbout(personalizzazione_, FileDateTimeText(S(QApplication::applicationFilePath())));
    QStringList righe;
    for (int i = 0; i < crediti.Count(); ++i) righe << Q(crediti[i]);
    Crediti->SetLines(righe);
}

// The address is asked for at the click and does not come from the label, so "LblIndirizzoUrl"
// changes the link of LblIndirizzo but not this button.
void TFormAboutBox::BtnWWWClick() {
    OpenUrlOrOfferCopy(this, IndirizzoWeb("PaginaProdotto"));
}
void TFormAboutBox::BtnForumClick() {
    OpenUrlOrOfferCopy(this, IndirizzoWeb("Forum"));
}
void TFormAboutBox::BtnFacebookClick() {
    OpenUrlOrOfferCopy(this, IndirizzoWeb("Facebook"));
}
// Closing deletes the window, so nothing may use the form after this call has taken effect.
void TFormAboutBox::OKButtonClick() {
    done(mrOk);
}

// Only creates the window; its customised texts and credits appear when it is shown. The caller
// keeps the list alive until the window is gone and should not hold the returned pointer beyond
// that, whereas FormAboutBox can be tested for null.
TFormAboutBox* AboutBox::Create(const TStringList* personalizzazione) {
    FormAboutBox = SafeCreateForm<TFormAboutBox>(personalizzazione);
    return FormAboutBox;
}
