/*
 * Sends one mail on a worker thread and brings every contact with the window back to the main
 * thread. Avvia starts the thread; Execute writes the message file, calls the mail library and
 * then hands the result to the host. The library's callbacks get the thread object as their
 * context and ask their questions through TPassiPrincipali, which queues a step and blocks the
 * worker until it is done or the send is interrupted. Interruption must come before waiting for
 * the thread, or both sides could wait for each other. The loaded library is shared by the process
 * under its own mutex.
 */
#include "mail/MailThread.h"

#include <QCoreApplication>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "mail/ConfermaCertificato.h"
#include "mail/ZipThread.h"
#include "platform/base/Synchronize.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/UiRequests.h"

namespace {

std::mutex gLibreriaMutex;
DynamicLibrary gLibreria;

// Accepts both separators, so "/tmp/a.pdf" and "C:\tmp\a.pdf" both give "a.pdf". A path without
// one is returned whole.
std::string NomeFile(const std::string& percorso) {
    const size_t slash = percorso.find_last_of("/\\");
    return slash == std::string::npos ? percorso : percorso.substr(slash + 1);
}

}  // namespace

// One main-thread step the mail thread waits for.
struct TPassoPrincipale {
    std::mutex m;
    std::condition_variable cv;
    // All three are written under `m`. `inCorso` means the work has begun and must be waited for,
    // `fatto` that it has ended, `abbandonato` that the waiter has left and the work must not
    // start.
    bool inCorso = false, fatto = false, abbandonato = false;
};

bool CaricaLibreriaMail() {
    std::lock_guard<std::mutex> lock(gLibreriaMutex);
    // A failed load is not remembered, so the next send tries again.
    if (!gLibreria.IsLoaded()) gLibreria = DynamicLibrary::Load(vmimemail::kLibraryName);
    return gLibreria.IsLoaded();
}

TSendMailFn CercaSendMail() {
    std::lock_guard<std::mutex> lock(gLibreriaMutex);
    return gLibreria.Function<TSendMailFn>(vmimemail::kSendMail);
}

// Function pointers from CercaSendMail are no longer valid after this.
void ScaricaLibreriaMail() {
    std::lock_guard<std::mutex> lock(gLibreriaMutex);
    gLibreria.Unload();
}

TParametriMail TParametriMail::DaImpostazioni(const std::string& password) {
    const TImpostazioniGlobali impostazioni = ImpostazioniGlobali();
    TParametriMail p;
    p.Server = impostazioni.ServerSMTP;
    p.Porta = impostazioni.PortaSMTP;
    p.Utente = impostazioni.Username;
    // A stored password wins; the argument is used only when none is stored.
    p.Password = impostazioni.Password.empty() ? password : impostazioni.Password;
    p.CertificatoRicordato = SmtpCertPath();
    p.CertificatoTemporaneo = TempCertPath();
    p.FileMessaggio = UserDataTempDir() + "Mail.eml";
    return p;
}

// The worker reads its own copy of the mail. The caller's object is written only in steps on the
// main thread, so it and the host must live until the thread has delivered or been interrupted.
TMailThread::TMailThread(IMailHost* host, TStrutturaMail* mail, TParametriMail parametri)
    : host_(host), mail_(mail), copia_(*mail), parametri_(std::move(parametri)) {}

TMailThread::~TMailThread() {
    Interrompi();
    wait();
}

QPointer<TMailThread> TMailThread::Avvia(IMailHost* host, TStrutturaMail* mail,
                                         TParametriMail parametri) {
    mail->StatoInvio = MailInInvio;
    // The finished handler has the thread object as its context, so it runs in the thread that
    // created the object and not in the worker. It then frees the object, which is why callers get
    // a QPointer.
    auto* thread = new TMailThread(host, mail, std::move(parametri));
    // Once the thread has ended, so that the queue may start the next mail from here.
    connect(thread, &QThread::finished, thread, [thread] {
        if (thread->consegnato_ && !thread->passi_.Interrotto()) thread->host_->ElaboraCodaMail();
        thread->deleteLater();
    });
    thread->start();
    return thread;
}

void TMailThread::Termina(QPointer<TMailThread>& thread) {
    // A thread that has already finished and freed itself leaves the pointer null, so nothing
    // remains to do.
    if (!thread) return;
    thread->Interrompi();
    // Has no time limit: a library call in progress must return first. Deleting afterwards also
    // drops a finished handler that is still queued.
    thread->wait();
    delete thread.data();
    thread = nullptr;
}

void TMailThread::Interrompi() {
    passi_.Interrompi();
}

void TMailThread::run() {
    Execute();
}

void TPassiPrincipali::Interrompi() {
    // Under the step's lock, so that a step being set up either sees the request before it
    // waits or is woken by it: otherwise the mail thread can wait for ever while the window,
    // going, waits for the thread.
    std::lock_guard<std::mutex> lock(passoMutex_);
    interrotto_ = true;
    if (!passo_) return;
    { std::lock_guard<std::mutex> passoLock(passo_->m); }
    // Taking and releasing the step's mutex after setting the flag closes a gap: the waiter has
    // either seen the flag or is already asleep and gets this notification.
    passo_->cv.notify_all();
}

bool TPassiPrincipali::Esegui(std::function<void()> lavoro) {
    // Queuing here would block the very thread that must run the step, so the work runs directly.
    // An exception then reaches the caller, unlike in the queued case.
    if (IsMainThread()) {
        if (interrotto_) return false;
        lavoro();
        return true;
    }
    // Shared with the queued call, which may run after the waiter has given up and returned.
    auto passo = std::make_shared<TPassoPrincipale>();
    {
        std::lock_guard<std::mutex> lock(passoMutex_);
        if (interrotto_) return false;
        passo_ = passo;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [passo, lavoro = std::move(lavoro)] {
            {
                std::lock_guard<std::mutex> lock(passo->m);
                // The work may refer to objects that went away with the waiter, so an abandoned
                // step touches only its own record.
                if (passo->abbandonato) return;
                passo->inCorso = true;
            }
            try {
                lavoro();
            } catch (const std::exception&) {
                // A step that fails answers as if refused; the attempt goes on to its end.
            }
            {
                std::lock_guard<std::mutex> lock(passo->m);
                // Also set after an exception, so a true result means the step ran, not that it
                // succeeded. The question steps therefore reset their answers first.
                passo->fatto = true;
            }
            passo->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(passo->m);
    // An interruption ends the wait only before the work begins. Once it runs, it uses the waiting
    // thread's members, so the worker stays until `fatto`.
    passo->cv.wait(lock, [&] { return passo->fatto || (interrotto_ && !passo->inCorso); });
    if (!passo->fatto) passo->abbandonato = true;
    return passo->fatto;
}

bool TMailThread::NelThreadPrincipale(std::function<void()> lavoro) {
    return passi_.Esegui(std::move(lavoro));
}

void TMailThread::MostraStato(const std::string& testo, unsigned colore) {
    NelThreadPrincipale([this, testo, colore] { host_->MostraStato(testo, colore); });
}

// Can also be called directly on the main thread; the steps then run in place.
void TMailThread::Execute() {
    riprova_ = false;
    MostraStato("Invio mail in corso...", ColoreStatoGiallo);
    const std::string errore = InviaMessaggio();
    if (errore.empty()) {
        statoInvio_ = MailInviata;
        stato_ = copia_.Documento + ": Mail inviata...";
    } else {
        statoInvio_ = MailFallita;
        stato_ = copia_.Documento + ": Invio mail fallito\n" + errore;
    }
    // After an interruption the window may be closing, so neither the caller's mail nor the host
    // is touched.
    if (passi_.Interrotto()) return;
    NelThreadPrincipale([this] {
        mail_->StatoInvio = statoInvio_;
        mail_->Stato = stato_;
        // Set before the host is told, so on the worker a failure in RegistraInvioMail does not
        // stop the queue from going on to the next mail.
        consegnato_ = true;
        host_->RegistraInvioMail(*mail_);
    });
    // Run where it is called (tests): the queue is worked at once.
    if (consegnato_ && IsMainThread()) host_->ElaboraCodaMail();
}

// Errors travel as text from here up to Execute, and an empty text means the mail was sent.
std::string TMailThread::InviaMessaggio() {
    try {
        copia_.ScriviIntestazione(parametri_.FileMessaggio);
    } catch (const std::exception& e) {
        return e.what();
    }
    return SpedisciFile(parametri_.FileMessaggio, copia_.Allegati.get());
}

std::string TMailThread::SpedisciFile(const std::string& fileMessaggio,
                                      const TStringList* allegati) {
    return SpedisciFileMail(parametri_, fileMessaggio, allegati, &TMailThread::VerificaCertificato,
                            &TMailThread::SegnalaAvanzamento, &TMailThread::GestisciTimeout, this);
}

std::string SpedisciFileMail(const TParametriMail& parametri, const std::string& fileMessaggio,
                             const TStringList* allegati, TVerificaCertificatoFn verifica,
                             TAvanzamentoFn avanzamento, TTimeoutFn timeout, void* contesto) {
    try {
        if (!CaricaLibreriaMail()) return "Dll handle is NULL";
        // Tested before the library is called, so a missing password gives its own message instead
        // of a server error.
        if (parametri.Password.empty()) return "Non è stata definita alcuna password.";
        const TSendMailFn sendMail = CercaSendMail();
        if (sendMail == nullptr) {
            ScaricaLibreriaMail();
            return "DoSendMail is NULL";
        }
        // The library's record takes pointers to writable characters, so it gets local copies that
        // live until the call returns.
        std::string server = parametri.Server, porta = parametri.Porta, file = fileMessaggio,
                    utente = parametri.Utente, password = parametri.Password, vuoto;
        std::vector<std::string> percorsi, nomi;
        if (allegati != nullptr) {
            for (int i = 0; i < allegati->Count(); ++i) {
                percorsi.push_back((*allegati)[i]);
                nomi.push_back(NomeFile((*allegati)[i]));
            }
        }
        std::vector<StructAttachment> record;
        // Built only once both lists are complete: a later push_back could move the strings and
        // leave the pointers in earlier records dangling.
        for (size_t i = 0; i < percorsi.size(); ++i)
            record.push_back({percorsi[i].data(), vuoto.data(), nomi[i].data()});

        StructSendMail mail{};
        mail.Server = server.data();
        mail.Porta = porta.data();
        mail.FileMessaggio = file.data();
        mail.Utente = utente.data();
        mail.Password = password.data();
        mail.Riservato = -1;
        mail.Timeout = 30;
        mail.Allegati = record.empty() ? nullptr : record.data();
        mail.NumeroAllegati = static_cast<int>(record.size());
        std::string ricordato = parametri.CertificatoRicordato;
        std::string temporaneo = parametri.CertificatoTemporaneo;
        // Blocks until the attempt is over; the three callbacks come back with `contesto`.
        const char* esito = sendMail(mail, ricordato.data(), temporaneo.data(), verifica,
                                     avanzamento, timeout, contesto);
        // A null or empty answer counts as success.
        return esito != nullptr ? std::string(esito) : std::string();
    } catch (const std::exception& e) {
        return e.what();
    }
}

TVerifyChoice TMailThread::VerificaCertificato(StructCertificate* certificato, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    if (thread->passi_.Interrotto() || certificato == nullptr) return vcRifiuta;
    // The bare pointer is enough, because this callback does not return to the library until the
    // step has ended or been dropped unstarted.
    thread->certificato_ = certificato;
    thread->accettato_ = thread->ricorda_ = false;
    if (!thread->NelThreadPrincipale([thread] { thread->ChiediConferma(); })) return vcRifiuta;
    return SceltaCertificato(thread->accettato_, thread->ricorda_);
}

void TMailThread::SegnalaAvanzamento(int inviati, int totali, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    thread->inviati_ = inviati;
    thread->totali_ = totali;
    // The worker waits for each display, so the two counts cannot change while the main thread
    // reads them.
    thread->NelThreadPrincipale([thread] { thread->MostraAvanzamento(); });
}

void TMailThread::GestisciTimeout(bool* riprova, void* contesto) {
    auto* thread = static_cast<TMailThread*>(contesto);
    thread->riprova_ = false;
    thread->NelThreadPrincipale([thread] { thread->ChiediRiprova(); });
    // An interruption overrides a yes, so a closing window does not start another round.
    if (riprova != nullptr) *riprova = thread->riprova_ && !thread->passi_.Interrotto();
}

void TMailThread::ChiediConferma() {
    accettato_ = ricorda_ = false;
    TFormConfermaCertificato* form = ConfermaCertificato::Create();
    if (form == nullptr || certificato_ == nullptr) return;
    // The link in the dialog then opens the same path that was given to the library for its
    // temporary certificate.
    form->FileCertificato = parametri_.CertificatoTemporaneo;
    bool ricorda = false;
    accettato_ = form->MostraCertificato(*certificato_, ricorda);
    ricorda_ = ricorda;
}

void TMailThread::MostraAvanzamento() {
    host_->MostraStato(TestoAvanzamento(inviati_, totali_), ColoreStatoGiallo);
}

void TMailThread::ChiediRiprova() {
    riprova_ = false;
    // Any answer but yes, or an exception from the box, leaves the false set above.
    riprova_ = MsgQuestionTitled("MsgQst.EmailTimeout",
                                 "Il tempo a disposizione per l'invio della mail è scaduto. Si "
                                 "desidera riprovare?",
                                 "Timeout operazione") == IDYES;
}

std::string TMailThread::TestoAvanzamento(int inviati, int totali) {
    // In 64 bits: a few tens of megabytes times 100 no longer fit an int.
    const long long percentuale = totali > 0 ? static_cast<long long>(inviati) * 100 / totali : 0;
    return "Invio mail in corso " + std::to_string(percentuale) + "% (" + std::to_string(inviati) +
           "/" + std::to_string(totali) + ")...";
}
