/*
 * Starts the two fiscal Java tools as child processes and waits for each to end. A run writes a
 * properties file, removes the previous result file, launches the jar and returns the exit code;
 * the answers are left in the exchange files for the caller to read. Both runners meet in one
 * launching routine, which finds Java, blocks the program's windows and logs a masked command
 * line. They differ in how secrets travel: one tool gets its password and PIN as arguments, the
 * other reads them from a properties file that is deleted after the run.
 */
#include "fiscal/StrumentiFiscali.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "datastore/DcVantix.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// Despite its name this section also holds PercorsoJava, which both tools use.
constexpr const char* SezioneFe = "FatturaElettronica";
constexpr const char* DidascaliaAvvio =
    "Si è verificato un errore nella generazione del file di dettaglio";

// A folder does not count as a file, so CercaJava can test a configured folder as if it were the
// launcher and move on to the next candidate.
bool EsisteComeFile(const std::string& percorso) {
    struct stat info {};
    return !percorso.empty() && stat(SystemPath(percorso).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

// In Java properties files a backslash starts an escape, so a path such as C:\Dati\a.xml has to be
// written as C:/Dati/a.xml.
std::string Barre(std::string percorso) {
    for (char& c : percorso)
        if (c == '\\') c = '/';
    return percorso;
}

// A missing configuration and a missing key both give an empty string.
std::string Impostazione(const char* chiave) {
    TConfigurazione* conf = GetConfigurazione();
    return conf ? conf->ReadString(SezioneFe, chiave, "") : std::string();
}

// Cancels the bytes of a secret before its memory goes back.
void Cancella(std::string& segreto) {
    // Through a volatile pointer the compiler must keep these writes, although nothing reads the
    // bytes afterwards.
    volatile char* p = segreto.data();
    for (std::size_t i = 0; i < segreto.size(); ++i) p[i] = 0;
    segreto.clear();
}

// The windows keep painting while the tool runs, but none takes input: no second command can
// start (nor a second tool) until this one has ended.
class TAttesaStrumento {
public:
    TAttesaStrumento() {
        // Without a widget application there is nothing to block, and the destructor then finds an
        // empty list and no cursor to restore.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only windows disabled here are recorded, so one that was already disabled stays so
            // after the run.
            if (w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                disabilitate_.push_back(w);
            }
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursore_ = true;
    }
    ~TAttesaStrumento() {
        for (const QPointer<QWidget>& w : disabilitate_)
            if (w) w->setEnabled(true);
        if (cursore_) QApplication::restoreOverrideCursor();
    }
    // A copy would enable the windows and pop the override cursor a second time.
    TAttesaStrumento(const TAttesaStrumento&) = delete;
    TAttesaStrumento& operator=(const TAttesaStrumento&) = delete;

private:
    // The event loop can destroy a window during the wait; its QPointer then reads null and the
    // destructor skips it.
    std::vector<QPointer<QWidget>> disabilitate_;
    bool cursore_ = false;
};

// Steps 2 to 4 of both runners: the launcher (warned about when missing), the stale result file
// removed, the run.
int Avvia(const std::string& testoNonTrovato, const std::string& risultato,
          std::vector<std::string> argomenti) {
    TJavaTrovato java = CercaJava(PercorsoJava());
    // A missing launcher only warns: the run is still attempted with the last candidate path, and
    // its code is returned like any other.
    if (!java.Trovato) {
        TMessageParams parametri{java.Percorso};
        MsgErrorParams("MsgWarn.FileNonTrovato", testoNonTrovato, parametri);
    }
    // A result file found after the run must be this run's.
    ::unlink(SystemPath(risultato).c_str());
    TraceLog("StrumentiFiscali", __LINE__, RigaComandoMascherata(java.Percorso, argomenti), 1);
    int codice;
    {
        TAttesaStrumento attesa;
        QWidget* finestra = qobject_cast<QApplication*>(QCoreApplication::instance())
                                ? QApplication::activeWindow()
                                : nullptr;
        codice = ShellExecuteWait(finestra, "open", java.Percorso, argomenti, "", DidascaliaAvvio);
    }
    // The vector was taken by value, so wiping it leaves the caller's request intact.
    for (std::string& a : argomenti) Cancella(a);
    TraceLog("StrumentiFiscali", __LINE__, "Codice di uscita " + std::to_string(codice), 1);
    return codice;
}

}  // namespace

// Accepts the launcher itself, a Java home or its bin folder. With "/opt/jre" configured, the
// folder fails the file test and "/opt/jre/bin/java" is tried next; if nothing exists,
// "/opt/jre/java" comes back with false, for the warning to name.
TJavaTrovato CercaJava(const std::string& percorso) {
    const std::string candidati[] = {percorso, percorso + "/bin/java", percorso + "/java"};
    // Nothing configured finds nothing: the empty path's candidates would be the root's
    // "/bin/java", some other Java than the one the tools were set up for.
    if (percorso.empty()) return {candidati[2], false};
    for (const std::string& c : candidati)
        if (EsisteComeFile(c)) return {c, true};
    return {candidati[2], false};
}

// The current row of the table wins over the settings; a closed or empty table, a missing field or
// an empty value falls through to them.
std::string PercorsoJava(TDataSet* tabella) {
    if (tabella && tabella->Active() && !tabella->IsEmpty()) {
        if (TField* campo = tabella->FindField("PathJava")) {
            std::string percorso = campo->AsString();
            if (!percorso.empty()) return percorso;
        }
    }
    return Impostazione("PercorsoJava");
}

std::string PercorsoJava() {
    return PercorsoJava(DcVantix ? &DcVantix->TabellaSistemaTS : nullptr);
}

std::string JavaInstallato() {
    return AppDir() + "fiscaltool/bin/java";
}

// Fills the setting only while it is empty, so a path already chosen survives.
void ImpostaJavaPredefinito() {
    TConfigurazione* conf = GetConfigurazione();
    if (conf && conf->ReadString(SezioneFe, "PercorsoJava", "").empty())
        conf->WriteString(SezioneFe, "PercorsoJava", JavaInstallato());
}

std::string IndirizzoPecSdi() {
    return Trim(Impostazione("IndirizzoPecSdi"));
}

std::string MittentiPecSdi() {
    return Trim(Impostazione("MittentiPecSdi"));
}

std::string PercorsoFatturaFe(const std::string& nomeFile) {
    return AppSubDir("FatturaFe") + nomeFile;
}

std::string PercorsoTempFatturaFe(const std::string& nomeFile) {
    return SharedSubDir("FatturaFeTemp") + nomeFile;
}

std::string PercorsoSistemaTS(const std::string& nomeFile) {
    return AppSubDir("SistemaTs") + nomeFile;
}

std::string PercorsoTempSistemaTS(const std::string& nomeFile) {
    return SharedSubDir("SistemaTsTemp") + nomeFile;
}

std::string PercorsoPrivatoSistemaTS(const std::string& nomeFile) {
    // The mode is set again at each call, which also narrows a folder that already existed.
    std::string cartella = UserDataSubDir("SistemaTsPrivato");
    // Made by the helper with the usual mode; the secrets inside are the owner's alone.
    ::chmod(SystemPath(cartella).c_str(), 0700);
    return cartella + nomeFile;
}

std::vector<std::string> RighePropertiesFe(const TRichiestaFe& r) {
    std::vector<std::string> righe = {
        "TIPO_FUNZIONE=" + std::to_string(r.Funzione),
        r.Test ? "AMBIENTE=TEST" : "AMBIENTE=PRODUZIONE",
        "VERBOSE=TRUE",
        "FILE_SCAMBIO=" + Barre(PercorsoTempFatturaFe(NomeScambioFe)),
        "FILE_ERRORE=" + Barre(PercorsoTempFatturaFe(NomeErroreFe)),
        "FILE_INPUT=" + Barre(r.Ingresso),
        "FILE_OUTPUT=" + Barre(r.Uscita),
        "LIBRARY_PATH=" + Barre(Impostazione("LibreriaFirma")),
    };
    // The additional lines go in as given, without the slash conversion, so paths in them must
    // already use forward slashes.
    righe.insert(righe.end(), r.RigheAggiuntive.begin(), r.RigheAggiuntive.end());
    return righe;
}

std::vector<std::string> ArgomentiFe(const std::string& proprieta, const TRichiestaFe& r) {
    // Password and PIN must stay at index 3 or later: RigaComandoMascherata shows the first three
    // arguments in the log.
    return {"-jar", PercorsoFatturaFe("Brixel.jar"), proprieta, r.Password, r.Pin};
}

int EseguiStrumentoFe(const TRichiestaFe& richiesta) {
    std::string proprieta = PercorsoTempFatturaFe(NomeProprietaFe);
    ScriviProprieta(proprieta, RighePropertiesFe(richiesta));
    return Avvia("Il file non è stato trovato ({0})", PercorsoTempFatturaFe(NomeScambioFe),
                 ArgomentiFe(proprieta, richiesta));
}

int EseguiStrumentoTs(const std::vector<std::string>& righe) {
    const std::string proprieta = PercorsoPrivatoSistemaTS(NomeProprietaTs);
    // The file holds the service's password, PIN and passphrase: it goes on every path out,
    // a box that raised or a tool that never started included.
    struct Elimina {
        // The reference is valid in the destructor because proprieta is declared first and so
        // destroyed last.
        const std::string& file;
        ~Elimina() { ::unlink(SystemPath(file).c_str()); }
    } elimina{proprieta};
    ScriviProprieta(proprieta, righe);
    return Avvia("Il file non è stato trovato({0})", PercorsoTempSistemaTS(NomeScambioTs),
                 {"-jar", PercorsoSistemaTS("Calvora.jar"), proprieta});
}

// Clears what a run cut short by the end of the process leaves behind. It must not be called
// during a run, and the second suffix has to match the one in ScriviProprieta.
void EliminaProprietaTsResidue() {
    const std::string proprieta = PercorsoPrivatoSistemaTS(NomeProprietaTs);
    ::unlink(SystemPath(proprieta).c_str());
    ::unlink(SystemPath((proprieta + ".~tmp")).c_str());
}

// Writes a temporary file beside the target and renames it over, so a reader sees the old content
// or the whole new one, never a part. Any failure removes the temporary and raises EFCreateError.
void ScriviProprieta(const std::string& percorso, const std::vector<std::string>& righe) {
    std::string testo;
    for (const std::string& r : righe) testo += r + "\r\n";
    std::string temporaneo = percorso + ".~tmp";
    ::unlink(SystemPath(temporaneo).c_str());
    // O_EXCL together with the unlink above guarantees a newly created file, so mode 0600 applies
    // from the first byte.
    int fd =
        ::open(EncodeSystemPath(temporaneo).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool scritto = fd >= 0;
    // A write may take fewer bytes than asked: if 60 of 100 go out, the next round sends the 40
    // from offset 60. An interrupted call is repeated.
    for (std::size_t fatto = 0; scritto && fatto < testo.size();) {
        ssize_t n = ::write(fd, testo.data() + fatto, testo.size() - fatto);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            scritto = false;
        else
            fatto += static_cast<std::size_t>(n);
    }
    int errore = errno;
    // The data reaches the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (fd >= 0 && ::fsync(fd) != 0) scritto = false;
    if (fd >= 0 && ::close(fd) != 0) scritto = false;
    if (scritto &&
        ::rename(EncodeSystemPath(temporaneo).c_str(), EncodeSystemPath(percorso).c_str()) != 0) {
        scritto = false;
        errore = errno;
    }
    // Wiped ahead of the throw, so success and failure both pass here.
    Cancella(testo);
    if (!scritto) {
        ::unlink(SystemPath(temporaneo).c_str());
        throw EFCreateError("Cannot create file \"" + percorso + "\". " +
                            Cp1252::FromUtf8(std::strerror(errore)));
    }
}

std::string RigaComandoMascherata(const std::string& launcher,
                                  const std::vector<std::string>& argomenti) {
    std::string riga = "\"" + launcher + "\"";
    // With "-jar", jar, properties, password and PIN, the last two appear as "***" whatever their
    // length; a run with three arguments is shown whole.
    for (std::size_t i = 0; i < argomenti.size(); ++i)
        riga += i < 3 ? " \"" + argomenti[i] + "\"" : std::string(" \"***\"");
    return riga;
}
