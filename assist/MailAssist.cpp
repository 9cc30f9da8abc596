/*
 * Sends one message file on a thread of its own and puts the questions of the send to the user.
 * Execute reports the start, has InviaMessaggio send and turn the result into state, colour and
 * text, and reports the outcome. During the send static callbacks get the thread object as context
 * and use passi_ to run the progress, certificate and retry steps on the main thread. Answers come
 * back in members of the thread object, which are set to a refusal before each question.
 */
#include "assist/MailAssist.h"

#include <QCheckBox>
#include <QFileInfo>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "Support/Sistema.h"
#include "mail/ConfermaCertificato.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

namespace assist {

namespace {

using F = TFormConfermaCertificato;
const TComponent<F> kComponents[] = {
    {.name = "HintBox", .kind = Field<&F::HintBox>, .stretch = 1},
    {.name = "LblVisualizzaCertificato", .kind = Field<&F::LblVisualizzaCertificato>},
    {.name = "CheckRicorda", .kind = Field<&F::CheckRicorda>, .caption = "Non chiedermelo più"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
};

}  // namespace

unsigned ColoreInInvio() {
    return FromQColor(QColor(251, 125, 0));
}
unsigned ColoreInviata() {
    return FromQColor(QColor(0, 128, 0));
}
unsigned ColoreFallita() {
    return FromQColor(QColor(191, 0, 0));
}

// --- certificate dialog

TFormConfermaCertificato::TFormConfermaCertificato(QWidget* owner) : QDialog(owner) {
    setObjectName("FormConfermaCertificato");
    setWindowTitle(Q("Conferma certificato"));
    setSizeGripEnabled(true);
    BuildForm(*this, kComponents, TLayout::Column);
    // The target "certificato" is just a marker: the click is caught below and opens
    // FileCertificato instead.
    LblVisualizzaCertificato->setText(Q("<a href=\"certificato\">Visualizza certificato</a>"));
    LblVisualizzaCertificato->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(LblVisualizzaCertificato, &QLabel::linkActivated, this,
            [this](const QString&) { LblVisualizzaCertificatoClick(); });
    // No default button: Enter answers nothing.
    for (TBitBtn* b : {BtnAnnulla, BtnConferma}) {
        // Push buttons in a QDialog are auto-default from the start, so clearing the default flag
        // alone would still let Enter press one.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    resize(460, 300);
}

void TFormConfermaCertificato::Prepara(const StructCertificate& certificato, TDateTime ora) {
    HintBox->SetLines(TestoCertificato(certificato, ora));
    HintBox->Update();
}

bool TFormConfermaCertificato::MostraCertificato(const StructCertificate& certificato,
                                                 bool& ricorda) {
    Prepara(certificato, Now());
    // Cleared here and set in BtnConfermaClick alone, so a dialog closed in any other way
    // remembers nothing.
    Ricorda = false;
    const bool accettato = ShowModal(*this) == mrOk;
    ricorda = accettato && Ricorda;
    return accettato;
}

void TFormConfermaCertificato::BtnConfermaClick() {
    Ricorda = CheckRicorda->isChecked();
    done(mrOk);
}

void TFormConfermaCertificato::BtnAnnullaClick() {
    done(mrCancel);
}

// The dialog stays open with or without the file, so the certificate question is still to be
// answered.
void TFormConfermaCertificato::LblVisualizzaCertificatoClick() {
    if (FileCertificato.empty() || !QFileInfo(Q(FileCertificato)).isFile()) {
        ShowMessageBox("Errore durante il caricamento del file '" + FileCertificato + "'.",
                       "Errore applicativo", MB_OK | MB_ICONERROR);
        return;
    }
    ShellOpenDocument(this, FileCertificato, "Errore applicativo");
}

// --- mail thread

TMailThread::TMailThread(IStatoInvio* finestra, std::string fileMessaggio, TStringList allegati,
                         TParametriMail parametri)
    : finestra_(finestra),
      fileMessaggio_(std::move(fileMessaggio)),
      allegati_(std::move(allegati)),
      parametri_(std::move(parametri)) {}

// Destroying a running QThread is a fatal error in Qt. Interrompi comes first so that a step
// waiting for the main thread lets go before wait() blocks that thread.
TMailThread::~TMailThread() {
    Interrompi();
    wait();
}

void TMailThread::Interrompi() {
    passi_.Interrompi();
}

void TMailThread::run() {
    Execute();
}

void TMailThread::Mostra() {
    // The values are captured by copy, so the step does not read the members from the main thread.
    passi_.Esegui([this, stato = stato_, testo = testo_, colore = colore_] {
        finestra_->MostraStato(stato, testo, colore);
    });
}

void TMailThread::Execute() {
    riprova_ = false;
    stato_ = StatoInInvio;
    colore_ = ColoreInInvio();
    testo_ = "Invio mail in corso...";
    Mostra();
    // A window that closed before the send began sends nothing.
    if (Interrotto()) return;
    InviaMessaggio();
    // After a stop the outcome is not reported, because the window is already waiting in
    // FermaInvio, which deletes the message file itself.
    if (Interrotto()) return;
    Mostra();
    // Once more with the same values, as the window expects the outcome twice.
    Mostra();
}

void TMailThread::InviaMessaggio() {
    stato_ = StatoInInvio;
    // An empty string means the mail went out; any other text is the reason shown under the
    // failure line.
    const std::string errore = SpedisciFile(fileMessaggio_, allegati_);
    if (errore.empty()) {
        stato_ = StatoInviata;
        colore_ = ColoreInviata();
        testo_ = "Mail inviata";
    } else {
        stato_ = StatoFallita;
        colore_ = ColoreFallita();
        testo_ = "Invio mail fallito\n" + errore;
    }
}

std::string TMailThread::SpedisciFile(const std::string& fileMessaggio,
                                      const TStringList& allegati) {
    return SpedisciFileMail(parametri_, fileMessaggio, &allegati, &TMailThread::VerificaCertificato,
                            &TMailThread::SegnalaAvanzamento, &TMailThread::GestisciTimeout, this);
}

// Each way out without an answer is a refusal: a stop, a missing certificate, a step that did not
// run. The pointer is kept for ChiediConferma, which uses it while this call waits.
TVerifyChoice TMailThread::VerificaCertificato(StructCertificate* certificato, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    if (thread->Interrotto() || certificato == nullptr) return vcRifiuta;
    thread->certificato_ = certificato;
    thread->accettato_ = thread->ricorda_ = false;
    if (!thread->passi_.Esegui([thread] { thread->ChiediConferma(); })) return vcRifiuta;
    return SceltaCertificato(thread->accettato_, thread->ricorda_);
}

// Runs on the main thread. An exception before the answer leaves accettato_ false, so the
// certificate is then refused.
void TMailThread::ChiediConferma() {
    accettato_ = ricorda_ = false;
    try {
        TFormConfermaCertificato dialogo;
        dialogo.FileCertificato = parametri_.CertificatoTemporaneo;
        bool ricorda = false;
        accettato_ = dialogo.MostraCertificato(*certificato_, ricorda);
        ricorda_ = ricorda;
    } catch (const std::exception& e) {
        ShowMessageBox(ExceptionMessage(e), "Assist", MB_OK | MB_ICONERROR);
    }
}

// StatoInInvio keeps "Conferma" disabled and the message file in place while the send goes on.
void TMailThread::SegnalaAvanzamento(int inviati, int totali, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    thread->inviati_ = inviati;
    thread->totali_ = totali;
    thread->passi_.Esegui([thread, testo = TestoAvanzamento(inviati, totali)] {
        thread->finestra_->MostraStato(StatoInInvio, testo, ColoreInInvio());
    });
}

void TMailThread::GestisciTimeout(bool* riprova, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    // No is set first, so a question that was not asked counts as No; below, a stop overrides a
    // Yes.
    thread->riprova_ = false;
    thread->passi_.Esegui([thread] { thread->ChiediRiprova(); });
    if (riprova != nullptr) *riprova = thread->riprova_ && !thread->Interrotto();
}

void TMailThread::ChiediRiprova() {
    riprova_ = ShowMessageBox(
                   "Il tempo a disposizione per l'invio della mail è scaduto. Si "
                   "desidera riprovare?",
                   "Timeout operazione", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::string TMailThread::TestoAvanzamento(int inviati, int totali) {
    // The leading :: picks the main program's class of the same name; without it the method would
    // call itself without end.
    return ::TMailThread::TestoAvanzamento(inviati, totali);
}

}  // namespace assist
