// The support-contact program's window: the sender, the request's header (read-only, with the
// hint box's bold tags), the request text and the attachments handed over by the main program
// in four files, and "Conferma", which writes the message file and sends it through the
// configured SMTP server on the mail thread, showing progress and outcome in the status panel.
//
// Arguments (each may be missing; a file that does not exist is skipped): 1 the user settings'
// folder, 2 their name, 3 and 4 the remembered and the temporary server certificate, 5
// "MailHeader.dat", 6 "AssistHeader.dat", 7 "MailText.dat", 8 "MailAttachments.dat".
//
// The header file keeps exactly one "From:" and one "Reply-To:" line, at its head, after each
// "Conferma". The message file is made by UniqueTempFileName in the temporary folder and deleted
// when the send ends or the window closes. The password entered at the prompt is kept in memory
// for the run only. Main thread only; the mail thread reaches the window through MostraStato.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "assist/MailAssist.h"
#include "platform/base/StringList.h"

class QSplitter;
class TBitBtn;
class TEdit;
class TFlatPanel;
class TFormPlacement;
class THintBox;
class TLabel;
class TListView;
class TMemo;
class TPanel;
class TPlacementStore;

namespace assist {

class TConfigurazione;

// The first line whose trimmed text begins with `prefisso` (letter case included) is removed;
// the rest of that trimmed line after the prefix, trimmed, or "" when there is none.
std::string EstraiRigaIntestazione(TStringList& righe, const std::string& prefisso);

class TFormAssistMain : public QMainWindow, public IStatoInvio {
    Q_OBJECT
public:
    explicit TFormAssistMain(std::vector<std::string> argomenti, QWidget* owner = nullptr);
    ~TFormAssistMain() override;

    // The eight arguments, "" for a missing one.
    const std::string& Argomento(int numero) const;

    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnAggiungiAllegatoClick();
    void BtnEliminaAllegatoClick();
    void FormResize();
    void PnlMittenteResize();
    void MostraStato(std::uint8_t stato, const std::string& testo, unsigned colore) override;

    // Whether sending may go on with the sender typed: an empty one is refused, one that does
    // not look like a mail address is asked about (No stops).
    bool ControllaMittente();
    bool AggiungiAllegato(const std::string& percorso);
    std::unique_ptr<TStringList> ElencoAllegati() const;
    // The settings read at start-up, and the password as kept now.
    const std::string& Server() const { return parametri_.Server; }
    const std::string& Porta() const { return parametri_.Porta; }
    const std::string& Utente() const { return parametri_.Utente; }
    bool PasswordImpostata() const { return !parametri_.Password.empty(); }
    // The message file of the send in progress ("" when none).
    const std::string& FileMessaggio() const { return fileMessaggio_; }
    TMailThread* ThreadInvio() const { return thread_.get(); }

    TPanel* PnlMittente;
    TLabel* LblMittente;
    TEdit* EditS_Mittente;
    TPanel* PnlIntestazione;
    THintBox* Predefiniti;
    QSplitter* Splitter;
    TMemo* MemoMail;
    TPanel* PnlAllegati;
    TBitBtn* BtnEliminaAllegato;
    TBitBtn* BtnAggiungiAllegato;
    TListView* ListaAllegati;
    TFlatPanel* PnlMessaggioInner;
    TLabel* LblMessaggio;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnConferma;
    TFormPlacement* FormPlacement;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CaricaMittente();
    void ChiediPassword();
    // Stops a send in progress, waits for it and deletes its message file.
    void FermaInvio();
    void CancellaFileMessaggio();

    std::vector<std::string> argomenti_;
    std::unique_ptr<TConfigurazione> configurazione_;
    std::unique_ptr<TPlacementStore> posizione_;
    TParametriMail parametri_;
    TStringList messaggio_;
    std::string fileMessaggio_;
    std::unique_ptr<TMailThread> thread_;
};

}  // namespace assist
