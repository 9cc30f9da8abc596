// The mail thread: sends one queued mail in the background through the mail library
// ("vmime.dll", VmimeExports.h), turning the library's callbacks into questions and status texts
// on the main thread, and hands the outcome back to the window that queued the mail.
//
// Threads and ownership:
// - Avvia (main thread) sets the record's StatoInvio to 1 (being sent) before the thread
//   starts, so a second look at the queue cannot start the same mail twice. The thread works
//   on a copy of the record and of the mail settings taken there; it never writes the record.
// - Every main-thread step (status, progress, the certificate and time-out questions, the
//   final outcome) is a queued call the thread waits for. The final step writes StatoInvio
//   and Stato into the record and calls the host's RegistraInvioMail, after every attempt,
//   sent or failed; the host's ElaboraCodaMail follows on the main thread once the thread
//   has ended (isRunning() false), so that it may start the next mail.
// - Interrompi (main thread: the close sequences) asks the thread to stop: a step it waits
//   for returns at once without running, the certificate question refuses, the time-out
//   question gives up, so the library call ends at its next callback or time-out and joining
//   the thread cannot dead-lock. A stopped attempt hands no outcome back.
// - The thread frees itself when it ends; a window that closes first calls Termina. Termina
//   must not run inside a step of the thread (from the certificate dialog's event loop): the
//   step would wait for the join that waits for the step; the main window refuses to close
//   while a dialog is open, and other hosts must do the same.
// - The mail library is loaded once (CaricaLibreriaMail) and unloaded by ScaricaLibreriaMail
//   only when no mail thread runs (after Termina).
#pragma once

#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mail/StrutturaMail.h"
#include "platform/dynlib/VmimeExports.h"

// What the thread asks of the window that owns the queue; called on the main thread only.
class IMailHost {
public:
    virtual ~IMailHost() = default;
    // The status bar text with its light (ColoreStato... of ZipThread.h).
    virtual void MostraStato(const std::string& testo, unsigned colore) = 0;
    // Records the attempt on the mailed document (the sending date).
    virtual void RegistraInvioMail(TStrutturaMail& mail) = 0;
    // Works the queue again: drops the sent mails and starts the next waiting one.
    virtual void ElaboraCodaMail() = 0;
};

// The mail settings and files of one attempt.
struct TParametriMail {
    std::string Server, Porta, Utente, Password;
    // SmtpCertPath, TempCertPath.
    std::string CertificatoRicordato, CertificatoTemporaneo;
    // "Mail.eml" in the user folder's "Temp" folder.
    std::string FileMessaggio;

    // From the program-wide settings and folders; `password` replaces an empty stored one
    // (the answer to the main window's prompt, never stored).
    static TParametriMail DaImpostazioni(const std::string& password = "");
};

// Loads "vmime.dll" from the program's "libs" folder by its full path (the working folder is
// left alone: the mail thread calls this while the main thread runs). True when loaded; the
// library stays loaded until ScaricaLibreriaMail.
bool CaricaLibreriaMail();
// SendMail of the loaded library, nullptr when not loaded or not exported.
TSendMailFn CercaSendMail();
void ScaricaLibreriaMail();

struct TPassoPrincipale;

// The main-thread steps a worker thread waits for, with the stop request that wakes it: a step
// the worker waits for returns at once without running once a stop was asked (a step already
// running on the main thread is waited for). Shared by the mail threads of the program and of
// the support-contact program.
class TPassiPrincipali {
public:
    // Runs `passo` on the main thread (at once when called there) and waits for it; false when
    // a stop request came first, in which case it never runs.
    bool Esegui(std::function<void()> passo);
    // Any thread.
    void Interrompi();
    bool Interrotto() const { return interrotto_; }

private:
    std::atomic<bool> interrotto_{false};
    std::mutex passoMutex_;
    std::shared_ptr<TPassoPrincipale> passo_;
};

// One call of the library's SendMail with the settings of `parametri`: the message file and the
// attachments (one record each: full path, an empty text, the bare file name; a count of 0 and
// no array without any), and the three callbacks with `contesto`. The error text, empty on
// success: "Dll handle is NULL", "Non è stata definita alcuna password." (the library is then
// not called), "DoSendMail is NULL", the message of an exception, or the library's own.
std::string SpedisciFileMail(const TParametriMail& parametri, const std::string& fileMessaggio,
                             const TStringList* allegati, TVerificaCertificatoFn verifica,
                             TAvanzamentoFn avanzamento, TTimeoutFn timeout, void* contesto);

class TMailThread : public QThread {
    Q_OBJECT
public:
    TMailThread(IMailHost* host, TStrutturaMail* mail, TParametriMail parametri);
    ~TMailThread() override;

    // Main thread: StatoInvio 1, then a new thread started for the mail; it frees itself.
    static QPointer<TMailThread> Avvia(IMailHost* host, TStrutturaMail* mail,
                                       TParametriMail parametri);
    // Main thread: asks a running thread to stop, waits for it and frees it.
    static void Termina(QPointer<TMailThread>& thread);

    void Interrompi();
    bool Interrotto() const { return passi_.Interrotto(); }

    // The thread's work (tests may call it on the main thread).
    void Execute();
    // Writes the message file and sends it; the error text, empty on success.
    std::string InviaMessaggio();
    // Sends the message file with the attachments; the error text, empty on success.
    std::string SpedisciFile(const std::string& fileMessaggio, const TStringList* allegati);

    // The library's callbacks; `contesto` is the thread.
    static TVerifyChoice VerificaCertificato(StructCertificate* certificato, void* contesto);
    static void SegnalaAvanzamento(int inviati, int totali, void* contesto);
    static void GestisciTimeout(bool* riprova, void* contesto);

    // Main-thread steps.
    void ChiediConferma();
    void MostraAvanzamento();
    void ChiediRiprova();

    // "Invio mail in corso 42% (420/1000)..."; 0% for a total of 0 or below.
    static std::string TestoAvanzamento(int inviati, int totali);

    // The outcome of the last attempt, as handed back.
    uint8_t StatoInvio() const { return statoInvio_; }
    const std::string& Stato() const { return stato_; }

protected:
    void run() override;

private:
    // Runs `passo` on the main thread and waits for it; false when a stop request came
    // first (the step then never runs).
    bool NelThreadPrincipale(std::function<void()> passo);
    void MostraStato(const std::string& testo, unsigned colore);

    IMailHost* host_;
    TStrutturaMail* mail_;
    TStrutturaMail copia_;
    TParametriMail parametri_;
    TPassiPrincipali passi_;

    std::string stato_;
    uint8_t statoInvio_ = MailInInvio;
    // The outcome reached the record.
    bool consegnato_ = false;
    // The certificate question.
    const StructCertificate* certificato_ = nullptr;
    bool accettato_ = false, ricorda_ = false;
    // The progress text.
    int inviati_ = 0, totali_ = 0;
    bool riprova_ = false;
};
