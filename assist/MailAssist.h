// How the support-contact program sends its message file: its own mail thread over the main
// program's library binding and send call (mail/MailThread.h), reporting into the window's
// status panel, and its own certificate dialog on the main program's text builder (a plain
// sizeable window without default button, whose link reports a missing file as "Errore
// applicativo").
//
// Threads and ownership: the window makes one thread per "Conferma" and owns it. The thread
// works on copies of the settings and paths taken when it was made, so nothing it reads can
// change or go under it. Every step that touches the window (status, progress, the
// certificate and time-out questions) runs on the main thread while the thread waits. Closing
// the window asks the thread to stop (a waiting step returns at once, the certificate is
// refused, the time-out question gives up) and waits for it before the window goes.
#pragma once

#include <QDialog>
#include <QThread>
#include <cstdint>
#include <string>

#include "mail/MailThread.h"
#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"
#include "platform/dynlib/VmimeExports.h"

class QCheckBox;
class TBitBtn;
class THintBox;
class TLabel;

namespace assist {

// States as the window shows them.
enum TStatoInvio : std::uint8_t { StatoInInvio = 0, StatoInviata = 1, StatoFallita = 2 };

// What the thread reports to; called on the main thread only.
class IStatoInvio {
public:
    virtual ~IStatoInvio() = default;
    virtual void MostraStato(std::uint8_t stato, const std::string& testo, unsigned colore) = 0;
};

// The status colours, as RGB: orange while sending, green when sent, dark red when failed.
unsigned ColoreInInvio();
unsigned ColoreInviata();
unsigned ColoreFallita();

class TFormConfermaCertificato : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfermaCertificato(QWidget* owner = nullptr);

    // Fills the hint box, shows the dialog modally; true when closed with "Conferma", then
    // `ricorda` says whether "Non chiedermelo più" was ticked (false otherwise).
    bool MostraCertificato(const StructCertificate& certificato, bool& ricorda);
    void Prepara(const StructCertificate& certificato, TDateTime ora);

    void BtnConfermaClick();
    void BtnAnnullaClick();
    // Opens the temporary certificate file (argument 4) with the desktop's opener; a plain
    // error box with its path when it does not exist.
    void LblVisualizzaCertificatoClick();

    std::string FileCertificato;
    bool Ricorda = false;

    THintBox* HintBox;
    TLabel* LblVisualizzaCertificato;
    QCheckBox* CheckRicorda;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnConferma;
};

class TMailThread : public QThread {
    Q_OBJECT
public:
    TMailThread(IStatoInvio* finestra, std::string fileMessaggio, TStringList allegati,
                TParametriMail parametri);
    // Stops and waits: the thread never outlives its owner.
    ~TMailThread() override;

    // Any thread: asks a running send to stop.
    void Interrompi();
    bool Interrotto() const { return passi_.Interrotto(); }

    // The thread's work (tests may call it on the main thread).
    void Execute();
    // One send with its outcome in Stato, Colore and Testo.
    void InviaMessaggio();
    std::string SpedisciFile(const std::string& fileMessaggio, const TStringList& allegati);

    static TVerifyChoice VerificaCertificato(StructCertificate* certificato, void* contesto);
    static void SegnalaAvanzamento(int inviati, int totali, void* contesto);
    static void GestisciTimeout(bool* riprova, void* contesto);

    // "Invio mail in corso 42% (420/1000)..."; 0% for a total of 0 or below.
    static std::string TestoAvanzamento(int inviati, int totali);

    std::uint8_t Stato() const { return stato_; }
    const std::string& Testo() const { return testo_; }

protected:
    void run() override;

private:
    void Mostra();
    void ChiediConferma();
    void ChiediRiprova();

    IStatoInvio* finestra_;
    std::string fileMessaggio_;
    TStringList allegati_;
    TParametriMail parametri_;
    TPassiPrincipali passi_;

    std::uint8_t stato_ = StatoInInvio;
    unsigned colore_ = 0;
    std::string testo_;
    int inviati_ = 0, totali_ = 0;
    const StructCertificate* certificato_ = nullptr;
    bool accettato_ = false, ricorda_ = false;
    bool riprova_ = false;
};

}  // namespace assist
