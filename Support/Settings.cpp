/*
 * Brings up the settings in a fixed order: the start store supplies the cipher key and the choice
 * of user folder, that folder supplies the key file, and the key file opens the user store.
 * LoadSettings then reads the user store into a local snapshot, publishes it under a lock and
 * passes it to the registered handlers. The folder functions build on the chosen user folder and
 * create what they return. The snapshot and the handler list have a mutex each, and the hint flag
 * and mail sender are atomic; the stores and folder texts have no lock.
 */
#include "Support/Settings.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Lingua.h"
#include "Support/SecHash.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

std::unique_ptr<TConfigurazione> startStore;
std::unique_ptr<TConfigurazione> userStore;
std::string userDir;
std::string sharedDir;
std::atomic<IExceptSender*> exceptionMailer{nullptr};

// Guards settings alone and is held just for a copy in or out.
std::mutex settingsLock;
TImpostazioniGlobali settings;

// Guards both the handler map and the id counter.
std::mutex handlersLock;
std::map<int, TSettingsLoadedHandler> handlers;
int nextHandlerId = 1;

std::atomic<bool> showHints{true};

enum class UserDirChoice { UserAppData, SharedAppData, AppDir, Custom };

// Case and surrounding blanks are ignored, so " <appdir> " selects AppDir. Other texts, the empty
// one included, count as Custom.
UserDirChoice ChoiceOf(const std::string& word) {
    std::string upper = AnsiUpperCase(Trim(word));
    if (upper == "<USERAPPDATA>") return UserDirChoice::UserAppData;
    if (upper == "<SHAREDAPPDATA>") return UserDirChoice::SharedAppData;
    if (upper == "<APPDIR>") return UserDirChoice::AppDir;
    return UserDirChoice::Custom;
}

std::string ReadUserDirWord() {
    return startStore ? startStore->ReadString(SezioneAvvio, "UserDir", "<UserAppData>")
                      : std::string("<UserAppData>");
}

// An empty folder stays empty instead of turning into "/", which lets ChooseUserDir recognise it
// and fall back to the default.
std::string WithSeparator(std::string folder) {
    folder = NormalizePath(Trim(folder));
    if (!folder.empty() && folder.back() != PathDelim) folder += PathDelim;
    return folder;
}

std::string ChooseUserDir(const std::string& word) {
    switch (ChoiceOf(word)) {
        case UserDirChoice::UserAppData:
            return UserAppDir();
        case UserDirChoice::SharedAppData:
            return CommonAppDir();
        case UserDirChoice::AppDir:
            return AppSubDir("User");
        case UserDirChoice::Custom:
            break;
    }
    // Sub-folder names are appended directly, so a literal folder must end with the separator.
    std::string folder = WithSeparator(word);
    return folder.empty() ? UserAppDir() : folder;
}

std::string MakeFolder(std::string folder) {
    ForceDirectories(folder);
    return folder;
}

// Hides every tool tip of the application while control hints are off.
class HintFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops the event here, before the widget can show its tip.
        if (event->type() == QEvent::ToolTip && !showHints.load()) return true;
        return QObject::eventFilter(watched, event);
    }
};

void ApplyShowHints(bool show) {
    // Stored before the application is looked for, so the choice holds even if the filter can be
    // installed only by a later call.
    showHints = show;
    // The application owns the filter; the guarded pointer turns null when the filter is destroyed
    // with it, and a later application then gets a new one.
    static QPointer<HintFilter> filter;
    auto* app = QCoreApplication::instance();
    if (filter.isNull() && app != nullptr) {
        filter = new HintFilter;
        filter->setParent(app);
        app->installEventFilter(filter);
    }
}

std::uint32_t SecureRandom() {
    std::uint32_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so the loop goes on from
    // what has arrived.
    while (got < sizeof value) {
        ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError("Generatore di numeri casuali non disponibile.");
        }
        got += static_cast<std::size_t>(n);
    }
    return value;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // A write can also be partial: with 4096 bytes to store and 1000 accepted, the next call
    // starts at offset 1000.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the key file under a temporary name readable by its owner only and links it into
// place, so that the file appears whole or not at all and an existing one is never replaced.
void CreateSupportDat(const std::string& path) {
    std::string content;
    // Gives 1024 to 1535 numbers of four bytes, thus a file of 4096 to 6140 bytes.
    std::uint32_t count = 1024 + SecureRandom() % 512;
    content.reserve(count * 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto value = static_cast<std::int32_t>(50 + SecureRandom() % 23654);
        content.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    // The process id keeps two running copies of the program from sharing a temporary file, and
    // O_EXCL refuses one that already exists.
    int fd = ::open(EncodeSystemPath(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write; its own error counts as a failure too.
    ok = ::close(fd) == 0 && ok;
    // link fails when the target exists, where a rename would replace it. If two processes get
    // here together, the first key file stays and the other is discarded.
    if (ok) ::link(EncodeSystemPath(temp).c_str(), EncodeSystemPath(path).c_str());
    ::unlink(SystemPath(temp).c_str());
}

}  // namespace

// Returns a copy, so the caller keeps a consistent set after the lock is released, even if
// LoadSettings runs meanwhile.
TImpostazioniGlobali ImpostazioniGlobali() {
    std::lock_guard lock(settingsLock);
    return settings;
}

void InitSettings() {
    InitConfigurazioni(NomeConfigurazione);
    LoadSettings();
}

void InitConfigurazioni(std::string_view name) {
    startStore =
        std::make_unique<TConfigurazione>(AppSubDir("Config"), name, TConfigurazione::ModoIni, "");
    // Must come before the user store is read, since LoadSettings deciphers the mail password from
    // it.
    SetFixedCipherKey(
        startStore->ReadString(SezioneAvvio, ChiaveCifraturaKey, DefaultFixedCipherKey));
    // Both SupportDatPath and UserDataSubDir below start from userDir, so it has to be chosen
    // first.
    userDir = ChooseUserDir(ReadUserDirWord());
    // Forgets a shared folder derived from an earlier user folder; the next SharedDir call works
    // it out again.
    sharedDir.clear();
    std::string keyFile = SupportDatPath();
    userStore = std::make_unique<TConfigurazione>(UserDataSubDir("Config"), name,
                                                  TConfigurazione::ModoIni, keyFile);
}

// Pointers obtained earlier from the two getters dangle after this, and the getters return null.
// LoadSettings then does nothing.
void FreeConfigurazioni() {
    startStore.reset();
    userStore.reset();
}

TConfigurazione* GetConfigurazione() {
    return userStore.get();
}
TConfigurazione* GetConfigurazioneAvvio() {
    return startStore.get();
}

void LoadSettings() {
    TConfigurazione* c = GetConfigurazione();
    if (c == nullptr) return;
    TImpostazioniGlobali s;
    s.Lingua = c->ReadString("Interfaccia", "Lingua", "Italiano");
    s.ServerSMTP = c->ReadString("EMail", "ServerSMTP", "");
    s.PortaSMTP = c->ReadString("EMail", "PortaSMTP", "smtp");
    s.Username = c->ReadString("EMail", "Username", "");
    try {
        s.Password = c->ReadCrypted("Email", "Password", "");
    } catch (const Exception& e) {
        // Start-up goes on without the password; the mail functions ask for it again.
        s.Password.clear();
        s.ErrorePassword = e.Message();
    }
    s.Valuta = c->ReadString("Fatture", "Valuta", "€.");
    s.AvvisoAllarmi = c->ReadBool("Interfaccia", "AvvisoAllarmi", false);
    s.AvvisoAllarmiBalloon = c->ReadBool("Interfaccia", "AvvisoAllarmiBalloon", false);
    s.ModoAgenti = c->ReadBool("Generale", "ModoAgenti", false);
    s.DecimaliTotali = c->ReadInteger("Fatture", "DecimaliTotali", 2);
    s.DecimaliPrezzi = c->ReadInteger("Fatture", "DecimaliPrezzi", 2);
    s.DecimaliArticoli = c->ReadInteger("Fatture", "DecimaliArticoli", 2);
    // A missing key takes the value just read for its related setting, so the order of these lines
    // matters: with DecimaliTotali at 3 and no key of its own, DecimaliTotaliRiga is 3 as well.
    s.DecimaliTotaliRiga = c->ReadInteger("Fatture", "DecimaliTotaliRiga", s.DecimaliTotali);
    s.DecimaliSconti = c->ReadInteger("Fatture", "DecimaliSconti", s.DecimaliPrezzi);
    s.CorreggiScorporo = c->ReadBool("Fatture", "CorreggiScorporo", false);
    ApplyShowHints(c->ReadBool("Interfaccia", "MostraSuggerimenti", true));
    SetCurrentLanguage(s.Lingua);
    {
        std::lock_guard lock(settingsLock);
        settings = s;
    }
    // The handlers are copied and called outside the lock, so one of them may add or remove
    // handlers without a deadlock. They run in order of id, which is the order of registration.
    std::vector<TSettingsLoadedHandler> toCall;
    {
        std::lock_guard lock(handlersLock);
        for (auto& [id, handler] : handlers) toCall.push_back(handler);
    }
    for (auto& handler : toCall) handler(s);
}

// Ids grow from 1 and are not reused after a removal, so an old id cannot remove a newer handler.
int AddSettingsLoadedHandler(TSettingsLoadedHandler handler) {
    std::lock_guard lock(handlersLock);
    int id = nextHandlerId++;
    handlers[id] = std::move(handler);
    return id;
}

// An unknown id is ignored. A handler removed while LoadSettings is working through its copy can
// still be called once more.
void RemoveSettingsLoadedHandler(int id) {
    std::lock_guard lock(handlersLock);
    handlers.erase(id);
}

bool MostraSuggerimenti() {
    return showHints.load();
}

// Goes by the word in the start store, while UserDataDir keeps the folder chosen by
// InitConfigurazioni.
std::string UserDataLocationName() {
    switch (ChoiceOf(ReadUserDirWord())) {
        case UserDirChoice::UserAppData:
            return "Utente corrente";
        case UserDirChoice::SharedAppData:
            return "Tutti gli utenti";
        case UserDirChoice::AppDir:
            return "Portabile";
        case UserDirChoice::Custom:
            break;
    }
    return "Personalizzata";
}

std::string UserDataDir() {
    // Before the bootstrap the default choice stands.
    if (userDir.empty()) return UserAppDir();
    return MakeFolder(userDir);
}

// The name is appended as it is, so "Temp/X" makes a nested folder and the result ends with the
// separator, ready for a file name.
std::string UserDataSubDir(std::string_view name) {
    return MakeFolder(WithSeparator(UserDataDir() + std::string(name)));
}

std::string UserDataTempDir() {
    return UserDataSubDir("Temp");
}

std::string UserDataTempSubDir(std::string_view name) {
    return UserDataSubDir("Temp/" + std::string(name));
}

std::string InitSharedDir() {
    std::string word = startStore ? startStore->ReadString(SezioneAvvio, "SharedDir", "") : "";
    // A blank setting selects the user folder's own "Shared"; other texts are taken as a literal
    // folder.
    std::string folder = Trim(word).empty() ? UserDataSubDir("Shared") : WithSeparator(word);
    sharedDir = MakeFolder(folder);
    // The per-user data folder holds customer data and enciphered passwords: its owner's only,
    // also when an older version made it open to others.
    if (ChoiceOf(ReadUserDirWord()) == UserDirChoice::UserAppData)
        ::chmod(SystemPath(UserDataDir()).c_str(), 0700);
    return sharedDir;
}

std::string SharedDir() {
    // The folder is worked out on first use and then kept until InitConfigurazioni clears it or
    // InitSharedDir runs again.
    if (sharedDir.empty()) return InitSharedDir();
    return sharedDir;
}

std::string SharedSubDir(std::string_view name) {
    return MakeFolder(WithSeparator(SharedDir() + std::string(name)));
}

std::string SmtpCertPath() {
    return UserDataSubDir("Cert") + "Smtp.cer";
}
std::string TempCertPath() {
    return UserDataSubDir("Cert") + "Temp.cer";
}

std::string SupportDatPath() {
    std::string path = UserDataDir() + "Support.dat";
    // Asking for the path is enough to create the file, which is how InitConfigurazioni has it in
    // place for the user store.
    CreaFileChiave(path);
    return path;
}

void CreaFileChiave(const std::string& path) {
    // The test merely avoids needless work; a file appearing just after it is still protected by
    // the link step in CreateSupportDat.
    if (!FileExists(path)) CreateSupportDat(path);
}

// Null unregisters the sender. As only the pointer is kept, the owner must do this before
// destroying the object.
void SetExceptionMailer(IExceptSender* mailer) {
    exceptionMailer = mailer;
}
IExceptSender* GetExceptionMailer() {
    return exceptionMailer.load();
}
