// The sender of support requests and error reports: it hands a request to the support-contact
// program "Assist" through four request files in the per-user application-data folder and eight
// arguments, or, when the mail server or its user name is not set, opens the request in the
// desktop's mail client.
//
// The request files (CR LF after every line, Windows-1252), written anew for each request and
// never deleted here:
//   MailHeader.dat       "From: " sender, "Reply-To: " sender, "To: " receiver, "Cc: ", "Bcc: ",
//                        "Subject: " subject, an empty line
//   AssistHeader.dat     "<b>Oggetto:</b> " subject, "<b>Applicativo:</b> ZelvanoVantix (ver.3.8.0,
//                        arc.3.8.8)", "<b>Identificativo:</b> " installation id,
//                        "<b>Sistema operativo:</b> " system name, " ", release
//   MailText.dat         the request text; "Inserire il testo della richiesta" when none is given
//   MailAttachments.dat  one full path per attachment
// Header values never hold CR or LF (each becomes a blank), so no text can add a header line.
//
// Assist's arguments, an argument vector (nothing is quoted): the user settings' folder (ending
// with "/"), their name, the remembered and the temporary server certificate, the four files.
// The sender keeps no state beyond the receiver of the request being handed over; any number
// may exist. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/ExceptSender.h"
#include "platform/base/StringList.h"

inline constexpr const char* NomeProdotto = "ZelvanoVantix";
inline constexpr const char* VersioneProdotto = "3.8.0";
inline constexpr const char* VersioneArchivioProdotto = "3.8.8";
// The text of a request from the menu, which the user replaces in Assist.
inline constexpr const char* TestoRichiestaPredefinito = "Inserire il testo della richiesta";

// "Errore runtime ZelvanoVantix (ver.3.8.0, <installation id>)".
std::string OggettoErrore();
// The maker's support address: the start setting "Web"/"MailAssistenza", default empty.
std::string MailAssistenza();
// The header lines of the support header without "<b>" and "</b>" (exactly these spellings).
std::string TogliGrassetto(std::string_view riga);
// Writes `righe` (CR LF) into a file UniqueTempFileName has just made: the file is opened
// without following a link and written in place, so it stays the caller's, readable by its
// owner only. Raises EFCreateError.
void ScriviFileTemporaneo(const std::string& percorso, const TStringList& righe);

// The address of a mail client's new message: "mailto:" with the receiver and the subject and
// body as query values, percent-encoded as UTF-8; the body lines are joined by CR LF.
std::string IndirizzoMailto(const std::string& destinatario, const std::string& oggetto,
                            const TStringList& corpo);

class TExMailSend : public IExceptSender {
public:
    // `indirizzoDitta` gives the current company's mail address (may be empty, or none).
    explicit TExMailSend(std::function<std::string()> indirizzoDitta = {});

    void Invia(std::string_view address, std::string_view subject, const TStringList* lines,
               const TStringList* attachments) override;
    void InviaErrore(std::string_view address, const TStringList& lines,
                     const TStringList& attachments) override;
    void InviaErroreAssistenza(const TStringList& lines, const TStringList& attachments) override;
    // The hand-over. A request file that cannot be written raises its file error; a program or
    // mail client that does not start is not reported.
    virtual void InviaRichiestaAssistenza(std::string_view address, std::string_view subject,
                                          const TStringList* lines, const TStringList* attachments);

    // The sender written in the header: "EMail"/"Mittente" when it looks like a mail address,
    // else the company's address when it does, else empty.
    std::string Mittente() const;
    const std::string& Destinatario() const { return destinatario_; }

    // The four request files and Assist's program file.
    static std::string FileIntestazioneMail();
    static std::string FileIntestazioneAssistenza();
    static std::string FileTesto();
    static std::string FileAllegati();
    static std::string ProgrammaAssist();
    // Assist's eight arguments, program file not included.
    static std::vector<std::string> ArgomentiAssist();

    // How Assist is started (tests record it; the mail client's address goes through the
    // desktop opener of Sistema.h); an empty function restores the default. The starter gets
    // the program file first.
    using TAvvioProgramma = std::function<void(const std::vector<std::string>& argomenti)>;
    static void SetAvvioProgramma(TAvvioProgramma avvio);

private:
    std::function<std::string()> indirizzoDitta_;
    std::string destinatario_;
};
