/*
 * Asks the user whether to accept a server certificate and turns the answer into the value the
 * mail library reads. The component table builds the controls and ties the two buttons to their
 * handlers. A caller takes a dialog from Create and runs MostraCertificato once: it fills the hint
 * box, waits for the modal result and then schedules the dialog's deletion. The text builder and
 * the answer mapping touch no form, so they work without one.
 */
#include "mail/ConfermaCertificato.h"

#include <QFileInfo>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/Traduzione.h"
#include "platform/base/Codec.h"
#include "platform/base/Format.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormConfermaCertificato;
// BuildForm stores a control in the member named by Field, so these pointers are usable only after
// that call.
const TComponent<F> kComponents[] = {
    {.name = "HintBox", .kind = Field<&F::HintBox>, .stretch = 1},
    {.name = "LblVisualizzaCertificato", .kind = Field<&F::LblVisualizzaCertificato>},
    {.name = "CheckRicorda", .kind = Field<&F::CheckRicorda>, .caption = "Non chiedermelo più"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .hint = "Salva i dati immessi nell'allegato.",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .hint = "Chiude la finestra, senza effettuare modifiche.",
     .handler = &F::BtnAnnullaClick},
};

// Date and time are checked apart, so one bad half does not lose the other: month 13 with 10:30:00
// gives day zero plus 10:30. An expiry date that cannot be encoded thus lies far in the past, and
// TestoCertificato adds its expired warning.
TDateTime Quando(int anno, int mese, int giorno, int ora, int minuto, int secondo) {
    TDateTime data = 0, tempo = 0;
    if (!TryEncodeDate(anno, mese, giorno, data)) data = 0;
    if (!TryEncodeTime(ora, minuto, secondo, 0, tempo)) tempo = 0;
    return data + tempo;
}

std::string Seriale(const StructCertificate& c) {
    static const char kCifre[] = "0123456789ABCDEF";
    std::string testo;
    // A null pointer or a length of zero gives an empty text. Bytes 0x0A and 0xFF come out as "0A
    // - FF", high half first.
    for (int i = 0; i < c.LunghezzaSeriale && c.Seriale != nullptr; ++i) {
        if (i > 0) testo += " - ";
        testo += kCifre[c.Seriale[i] >> 4];
        testo += kCifre[c.Seriale[i] & 0x0F];
    }
    return testo;
}

}  // namespace

TStringList TestoCertificato(const StructCertificate& c, TDateTime ora) {
    const TDateTime rilascio = Quando(c.AnnoRilascio, c.MeseRilascio, c.GiornoRilascio,
                                      c.OraRilascio, c.MinutoRilascio, c.SecondoRilascio);
    const TDateTime scadenza = Quando(c.AnnoScadenza, c.MeseScadenza, c.GiornoScadenza,
                                      c.OraScadenza, c.MinutoScadenza, c.SecondoScadenza);
    TStringList righe;
    righe.Add(std::string("Il server ha risposto con un certificato <b>") +
              (c.Nome != nullptr ? c.Nome : "") + "</b>.");
    righe.Add("");
    righe.Add("<b>Data rilascio:</b> " + DateToStr(rilascio) + " " + TimeToStr(rilascio));
    righe.Add("<b>Data fine validità:</b> " + DateTimeToStr(scadenza));
    righe.Add("<b>Seriale:</b> " + Seriale(c));
    righe.Add("");
    // Strictly later: at the exact moment of expiry there is no warning yet.
    if (ora > scadenza) {
        righe.Add("<b>ATTENZIONE!</b> Il certificato risulta essere scaduto.");
        righe.Add("");
    }
    righe.Add(
        "Premere <b>Conferma</b> per accettare il certicato, <b>Annulla</b> per annullare "
        "l'operazione");
    return righe;
}

// The tick counts only together with an acceptance: refusing with the box ticked still gives
// vcRifiuta.
TVerifyChoice SceltaCertificato(bool accettato, bool ricorda) {
    if (!accettato) return vcRifiuta;
    return ricorda ? vcAccettaRicorda : vcAccettaUnaVolta;
}

TFormConfermaCertificato::TFormConfermaCertificato(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormConfermaCertificato");
    setWindowTitle(Q("Conferma certificato"));
    BuildForm(*this, kComponents, TLayout::Column);
    // The href is only a marker that makes the text clickable; the handler ignores it and chooses
    // the file itself.
    LblVisualizzaCertificato->setText(Q("<a href=\"certificato\">Visualizza certificato</a>"));
    LblVisualizzaCertificato->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(LblVisualizzaCertificato, &QLabel::linkActivated, this,
            [this](const QString&) { LblVisualizzaCertificatoClick(); });
    // Enter refuses: accepting a certificate takes a deliberate click.
    BtnConferma->setAutoDefault(false);
    BtnAnnulla->setDefault(true);
    BtnAnnulla->setFocus();
    resize(460, 300);
    FormCreate();
}

TFormConfermaCertificato::~TFormConfermaCertificato() = default;

// Called last in the constructor, because the controls must exist before their texts can be
// translated.
void TFormConfermaCertificato::FormCreate() {
    if (!CurrentLanguage().empty()) ApplyLanguage(this, CurrentLanguage());
}

void TFormConfermaCertificato::Prepara(const StructCertificate& certificato, TDateTime ora) {
    HintBox->SetLines(TestoCertificato(certificato, ora));
    HintBox->Update();
}

bool TFormConfermaCertificato::MostraCertificato(const StructCertificate& certificato,
                                                 bool& ricorda) {
    Prepara(certificato, Now());
    // Cleared before showing, since BtnConfermaClick is the one handler that writes it; closing
    // the window another way leaves it false.
    Ricorda = false;
    const bool accettato = ShowModal(*this) == mrOk;
    ricorda = accettato && Ricorda;
    // Deletion waits for the event loop, so the members stay readable until this method returns.
    // The caller must not use the form afterwards.
    deleteLater();
    return accettato;
}

void TFormConfermaCertificato::BtnConfermaClick() {
    Ricorda = CheckRicorda->isChecked();
    done(mrOk);
}

void TFormConfermaCertificato::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormConfermaCertificato::LblVisualizzaCertificatoClick() {
    // The dialog stays open in both outcomes, so the user can look at the file and then answer.
    const std::string file = FileCertificato.empty() ? TempCertPath() : FileCertificato;
    if (!QFileInfo::exists(Q(file))) {
        ShowErrorBox("Errore durante il caricamento del file '" + file + "'.");
        return;
    }
    ShellOpenDocument(this, file, "Conferma certificato");
}

TFormConfermaCertificato* ConfermaCertificato::Create() {
    return SafeCreateForm<TFormConfermaCertificato>();
}
