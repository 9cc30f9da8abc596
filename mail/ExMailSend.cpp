/*
 * Turns a support request or error report into four files on disk and passes it on by one of two
 * routes. The public send methods all end in InviaRichiestaAssistenza, which builds the header,
 * support header, text and attachment lists and saves them before it chooses a route. With a mail
 * server and user name set, it starts Assist with the file paths as arguments. Otherwise it warns
 * the user, writes a message file and opens a mailto address built from the same lists. The
 * replaceable program starter is shared by all senders and guarded by a mutex.
 */
#include "mail/ExMailSend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <QByteArray>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/InstallationId.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/system/Processes.h"

namespace {

// Guards gAvvio, which belongs to the process and not to one sender.
std::mutex gAvvioMutex;
TExMailSend::TAvvioProgramma gAvvio;

// A header value on one line: CR and LF would start a header of their own.
std::string SuUnaRiga(std::string_view valore) {
    // Each character is replaced one for one, so the length stays the same: "A\r\nB" becomes "A",
    // two blanks and "B".
    std::string s(valore);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// A missing configuration reads like a missing value, so callers need to test only for empty text.
std::string LeggiImpostazione(const char* sezione, const char* chiave) {
    TConfigurazione* cfg = GetConfigurazione();
    return cfg ? cfg->ReadString(sezione, chiave, "") : std::string();
}

void AvviaProgramma(const std::vector<std::string>& argomenti) {
    TExMailSend::TAvvioProgramma avvio;
    {
        // The starter is copied under the lock and called after it is released, so it may itself
        // call SetAvvioProgramma without a deadlock.
        std::lock_guard lock(gAvvioMutex);
        avvio = gAvvio;
    }
    if (avvio) {
        avvio(argomenti);
        return;
    }
    int errore = 0;
    // Not waited for, and a program that does not start is not reported.
    if (const pid_t pid = sysprocess::Start(argomenti, "", errore)) sysprocess::Release(pid);
}

}  // namespace

std::string OggettoErrore() {
    return std::string("Errore runtime ") + NomeProdotto + " (ver." + VersioneProdotto + ", " +
           InstallationId() + ")";
}

std::string MailAssistenza() {
    TConfigurazione* avvio = GetConfigurazioneAvvio();
    return avvio ? avvio->ReadString("Web", "MailAssistenza", "") : std::string();
}

std::string TogliGrassetto(std::string_view riga) {
    return ReplaceText(ReplaceText(riga, "<b>", ""), "</b>", "");
}

// There is no O_CREAT, so the file must already exist; a missing path or a symbolic link as its
// last part fails at open and ends in the exception below.
void ScriviFileTemporaneo(const std::string& percorso, const TStringList& righe) {
    const std::string testo = righe.Text();
    const int fd =
        ::open(EncodeSystemPath(percorso).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    int errore = ok ? 0 : errno;
    std::size_t scritti = 0;
    // A write may take only part of the text, so the loop goes on from `scritti`; an interrupted
    // call is simply repeated.
    while (ok && scritti < testo.size()) {
        const ssize_t n = ::write(fd, testo.data() + scritti, testo.size() - scritti);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errore = errno;
            ok = false;
            break;
        }
        scritti += static_cast<std::size_t>(n);
    }
    // Some systems report a failed write only at close, so its result counts too. An earlier write
    // error is kept, not replaced by the one from close.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        errore = errno;
        ok = false;
    }
    if (!ok)
        throw EFCreateError(Format("Cannot create file \"%s\". %s",
                                   {percorso, Cp1252::FromUtf8(std::strerror(errore))}));
}

std::string IndirizzoMailto(const std::string& destinatario, const std::string& oggetto,
                            const TStringList& corpo) {
    // Characters in `lasciati` stay as they are. The receiver keeps "@" and ",", so several
    // addresses remain separate; subject and body keep neither, and "a&b" becomes "a%26b", which
    // cannot start another query field.
    auto codifica = [](const std::string& testo, const QByteArray& lasciati) {
        return std::string(Q(testo).toUtf8().toPercentEncoding(lasciati).constData());
    };
    std::string corpoTesto;
    for (int i = 0; i < corpo.Count(); ++i) {
        if (i > 0) corpoTesto += "\r\n";
        corpoTesto += corpo[i];
    }
    return "mailto:" + codifica(Trim(destinatario), "@,") + "?subject=" + codifica(oggetto, "") +
           "&body=" + codifica(corpoTesto, "");
}

TExMailSend::TExMailSend(std::function<std::string()> indirizzoDitta)
    : indirizzoDitta_(std::move(indirizzoDitta)) {}

// The other two send methods come through here as well, so overriding InviaRichiestaAssistenza
// catches every request.
void TExMailSend::Invia(std::string_view address, std::string_view subject,
                        const TStringList* lines, const TStringList* attachments) {
    InviaRichiestaAssistenza(address, subject, lines, attachments);
}

void TExMailSend::InviaErrore(std::string_view address, const TStringList& lines,
                              const TStringList& attachments) {
    Invia(address, OggettoErrore(), &lines, &attachments);
}

void TExMailSend::InviaErroreAssistenza(const TStringList& lines, const TStringList& attachments) {
    Invia(MailAssistenza(), OggettoErrore(), &lines, &attachments);
}

// Both candidates are trimmed before the check, and the company function is called only when the
// setting fails it. An empty result still gives "From: " and "Reply-To: " lines, without an
// address.
std::string TExMailSend::Mittente() const {
    const std::string impostato = Trim(LeggiImpostazione("EMail", "Mittente"));
    if (IndirizzoMailValido(impostato)) return impostato;
    const std::string ditta = indirizzoDitta_ ? Trim(indirizzoDitta_()) : std::string();
    if (IndirizzoMailValido(ditta)) return ditta;
    return {};
}

std::string TExMailSend::FileIntestazioneMail() {
    return UserAppDir() + "MailHeader.dat";
}
std::string TExMailSend::FileIntestazioneAssistenza() {
    return UserAppDir() + "AssistHeader.dat";
}
std::string TExMailSend::FileTesto() {
    return UserAppDir() + "MailText.dat";
}
std::string TExMailSend::FileAllegati() {
    return UserAppDir() + "MailAttachments.dat";
}
std::string TExMailSend::ProgrammaAssist() {
    return AppDir() + "Assist";
}

// The arguments are told apart by position alone. Without a configuration the first two become
// empty texts instead of being left out, so the later ones do not shift.
std::vector<std::string> TExMailSend::ArgomentiAssist() {
    TConfigurazione* cfg = GetConfigurazione();
    return {cfg ? cfg->GetConfigDir() : std::string(),
            cfg ? cfg->GetName() : std::string(),
            SmtpCertPath(),
            TempCertPath(),
            FileIntestazioneMail(),
            FileIntestazioneAssistenza(),
            FileTesto(),
            FileAllegati()};
}

void TExMailSend::SetAvvioProgramma(TAvvioProgramma avvio) {
    std::lock_guard lock(gAvvioMutex);
    gAvvio = std::move(avvio);
}

void TExMailSend::InviaRichiestaAssistenza(std::string_view address, std::string_view subject,
                                           const TStringList* lines,
                                           const TStringList* attachments) {
    // Kept as given; the header line below uses a one-line copy, while the mailto address trims
    // and encodes this one.
    destinatario_ = std::string(address);
    const std::string mittente = SuUnaRiga(Mittente());
    const std::string oggetto = SuUnaRiga(subject);

    // The empty last entry ends the mail header. The fallback relies on it when it adds the body
    // straight after these lines.
    TStringList intestazione{"From: " + mittente,
                             "Reply-To: " + mittente,
                             "To: " + SuUnaRiga(destinatario_),
                             "Cc: ",
                             "Bcc: ",
                             "Subject: " + oggetto,
                             ""};
    TStringList assistenza{
        "<b>Oggetto:</b> " + oggetto,
        std::string("<b>Applicativo:</b> ") + NomeProdotto + " (ver." + VersioneProdotto +
            ", arc." + VersioneArchivioProdotto + ")",
        "<b>Identificativo:</b> " + InstallationId(),
        "<b>Sistema operativo:</b> " + WindowsVersionName() + " " + WindowsServicePackText()};
    TStringList testo;
    // Only a null pointer brings the default text; an empty list stays empty.
    if (lines)
        testo.Assign(*lines);
    else
        testo.Add(TestoRichiestaPredefinito);
    TStringList allegati;
    if (attachments) allegati.Assign(*attachments);

    // All four are saved on either route, even with no attachments, so a list left by an earlier
    // request is overwritten.
    intestazione.SaveToFile(FileIntestazioneMail());
    assistenza.SaveToFile(FileIntestazioneAssistenza());
    testo.SaveToFile(FileTesto());
    allegati.SaveToFile(FileAllegati());

    // Both settings must hold more than blanks; one alone leads to the mail client.
    const bool completi = !Trim(LeggiImpostazione("EMail", "ServerSMTP")).empty() &&
                          !Trim(LeggiImpostazione("EMail", "Username")).empty();
    if (completi) {
        std::vector<std::string> argomenti{ProgrammaAssist()};
        // The program file goes first, then the eight arguments in their fixed order.
        for (std::string& a : ArgomentiAssist()) argomenti.push_back(std::move(a));
        AvviaProgramma(argomenti);
        return;
    }

    MsgWarningTitled("MsgWng.MissingEmailParameters",
                     "I parametri per l'invio della mail non sono definiti. Verrà aperto il "
                     "client di posta predefinito.",
                     "Parametri client di posta non definiti");
    TStringList messaggio;
    messaggio.Assign(intestazione);
    TStringList corpo;
    // The body is plain text, so the bold tags go. Four support lines, an empty line and a
    // one-line request make six body lines, and with the seven header lines the message file has
    // thirteen.
    for (int i = 0; i < assistenza.Count(); ++i) corpo.Add(TogliGrassetto(assistenza[i]));
    corpo.Add("");
    for (int i = 0; i < testo.Count(); ++i) corpo.Add(testo[i]);
    for (int i = 0; i < corpo.Count(); ++i) messaggio.Add(corpo[i]);
    // The message file stays in the temporary folder; the desktop's mail client gets the same
    // request as a new message, which it can send (an opened message file would only be shown).
    ScriviFileTemporaneo(UniqueTempFileName("ZvAssistMail%d.eml"), messaggio);
    OpenUrlInBrowser(nullptr, IndirizzoMailto(destinatario_, oggetto, corpo));
}
