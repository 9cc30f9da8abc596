/*
 * Starts outside programs and prepares the files the fiscal tool's tests feed them. Certificati()
 * makes the key material in one folder per process, and the mail signing and the fake server both
 * take their pairs from it, so either may be the first caller. Esegui() blocks until its program
 * ends and serves openssl and the tool; ServerFinto forks by itself because its script must keep
 * running beside the test. Failures of openssl or of the server's start are recorded as non-fatal
 * test failures, so execution goes on after them.
 */
#include "tests/platform/fiscaltool/ToolKit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace toolkit {

// The exit code tells the failures apart: -1 for a failed fork or a child ended by a signal, 127
// for a program that could not be executed, otherwise the program's own code. If `uscita` cannot
// be opened the program still runs, with the output it inherited.
int Esegui(const std::vector<std::string>& argomenti, const std::string& uscita) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!uscita.empty()) {
            int fd = ::open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
        }
        std::vector<char*> argv;
        // execvp wants non-const pointers but does not write through them. They point into
        // `argomenti`, which lives on in the child's copy of the memory until the new program
        // replaces it.
        for (const std::string& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the static destructors and the flushing of
        // buffers copied from the parent, which would otherwise run a second time in the child.
        _exit(127);
    }
    int stato = 0;
    // waitpid gives -1 when a signal handler interrupts it, so the wait is taken up again.
    while (waitpid(pid, &stato, 0) < 0) {
    }
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

const std::string& Certificati() {
    static TempDir dir;
    static bool fatti = false;
    const std::string& d = dir.Path();
    if (!fatti) {
        // Set before the work, so a failed openssl command is reported once and later calls return
        // the same folder without trying again.
        fatti = true;
        auto o = [&](std::vector<std::string> a) {
            // After the insertion a[1] is the openssl subcommand, such as "req", which labels the
            // failure. The log is truncated at each run, so the message shows the output of the
            // failed command alone.
            a.insert(a.begin(), "openssl");
            EXPECT_EQ(Esegui(a, d + "openssl.log"), 0)
                << a[1] << ": " << ReadFileBytes(d + "openssl.log");
        };
        // Two self-signed authorities, made first because the "x509 -req" commands below sign with
        // their keys.
        for (const char* ca : {"ca", "altra-ca"}) {
            o({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
               "-nodes", "-keyout", d + ca + ".key", "-out", d + ca + ".pem", "-days", "30",
               "-subj", std::string("/CN=Prova ") + ca, "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"});
        }
        // The certificate names both the host and the loopback address, so a client that checks
        // names can connect by either one.
        WriteFileAtomically(d + "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        o({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"});
        o({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
           "-CAcreateserial", "-out", d + "server.pem", "-days", "30", "-extfile",
           d + "server.ext"});
        WriteFileAtomically(d + "firma.ext", "keyUsage=critical,digitalSignature,nonRepudiation\n");
        o({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           d + "firma.key", "-out", d + "firma.csr", "-subj",
           "/CN=Mario Rossi/serialNumber=TINIT-RSSMRA80A01H501U"});
        o({"x509", "-req", "-in", d + "firma.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
           "-CAcreateserial", "-out", d + "firma.pem", "-days", "30", "-extfile", d + "firma.ext"});
        // The PKCS#12 file carries the signing key, its certificate and the issuer's certificate
        // together.
        o({"pkcs12", "-export", "-inkey", d + "firma.key", "-in", d + "firma.pem", "-certfile",
           d + "ca.pem", "-out", d + "firma.p12", "-passout", "pass:1234"});
        WriteFileAtomically(
            d + "gestore.ext",
            "keyUsage=critical,digitalSignature\nextendedKeyUsage=emailProtection\n");
        // Both pairs have the same subject and the same extensions; the issuer is what sets them
        // apart, so a test that swaps them changes the trust and not the name.
        for (auto [nome, ca] : {std::pair{"gestore", "ca"}, {"gestore-altro", "altra-ca"}}) {
            const std::string n = d + nome;
            o({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", n + ".key", "-out", n + ".csr", "-subj", "/CN=Gestore PEC di prova"});
            o({"x509", "-req", "-in", n + ".csr", "-CA", d + ca + ".pem", "-CAkey", d + ca + ".key",
               "-CAcreateserial", "-out", n + ".pem", "-days", "30", "-extfile",
               d + "gestore.ext"});
        }
        // A key small enough for an encrypted code to fit the schema's 256 characters.
        o({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", d + "sanitel.key", "-out",
           d + "sanitel.pem", "-days", "30", "-subj", "/CN=Prova Sanitel"});
    }
    return d;
}

void FirmaCasella(const std::string& sorgente, const std::string& destinazione,
                  const std::string& firmatario,
                  const std::function<void(const std::string&, std::string&)>& cambia) {
    const std::string& c = Certificati();
    ForceDirectories(destinazione);
    std::vector<std::string> nomi = ListFolder(sorgente, "*.eml");
    // Sorted so that `cambia` meets the mails in name order.
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& nome : nomi) {
        std::string mail = ReadFileBytes(sorgente + "/" + nome);
        const std::size_t fine = mail.find("\r\n\r\n");
        const std::size_t firmato = mail.find("Content-Type: multipart/signed");
        // `firmato` beyond `fine` means the text was found in the body, for instance in an
        // enclosed mail, and not in the envelope's headers. Such a mail is copied untouched and
        // `cambia` is not called for it.
        if (fine == std::string::npos || firmato == std::string::npos || firmato > fine) {
            WriteFileAtomically(destinazione + "/" + nome, mail);
            continue;
        }
        // The envelope's own headers stay; the signed part is signed again.
        std::string testa;
        // Kept from one line to the next, because a folded header goes on in lines that begin with
        // a blank or a tab. A "boundary=" on such a line is dropped together with the Content-Type
        // it belongs to.
        bool salta = false;
        for (const std::string& riga : Righe(mail.substr(0, fine))) {
            if (riga.empty()) continue;
            if (riga[0] != ' ' && riga[0] != '\t')
                salta = riga.rfind("MIME-Version:", 0) == 0 || riga.rfind("Content-Type:", 0) == 0;
            if (!salta) testa += riga + "\r\n";
        }
        const std::string corpo = mail.substr(fine + 4);
        // The first delimiter is looked for after a preamble closed by an empty line. With the
        // body "pre\r\n\r\n--B\r\npart\r\n--B", the empty line is found at 3, `confine` is 5 and
        // `segno` is "--B". Without a preamble the search would pass over the outer delimiter.
        const std::size_t confine = corpo.find("\r\n--", corpo.find("\r\n\r\n"));
        const std::string segno =
            corpo.substr(confine + 2, corpo.find("\r\n", confine + 2) - confine - 2);
        // In the same example the delimiter stands at 7, so `inizio` is 7 + 3 + 2 = 12 and `parte`
        // is "part". The line end before a delimiter belongs to the delimiter, hence it stays out
        // of the signed part.
        const std::size_t inizio = corpo.find(segno) + segno.size() + 2;
        const std::string parte = corpo.substr(inizio, corpo.find("\r\n" + segno, inizio) - inizio);
        const std::string in = destinazione + "/" + nome + ".parte";
        const std::string out = destinazione + "/" + nome + ".firmato";
        WriteFileAtomically(in, parte);
        EXPECT_EQ(Esegui({"openssl", "smime", "-sign", "-in", in, "-signer",
                          c + firmatario + ".pem", "-inkey", c + firmatario + ".key", "-out", out},
                         destinazione + "/openssl.log"),
                  0)
            << ReadFileBytes(destinazione + "/openssl.log");
        // The output of openssl opens with its own MIME-Version and Content-Type, which continue
        // the kept headers; `testa` therefore must not end with an empty line.
        std::string nuova = testa + ReadFileBytes(out);
        DeleteFile(in);
        DeleteFile(out);
        // Called after the signing, so a change to the signed bytes leaves the signature as it was
        // and no longer matching.
        if (cambia) cambia(nome, nuova);
        WriteFileAtomically(destinazione + "/" + nome, nuova);
    }
    DeleteFile(destinazione + "/openssl.log");
}

// `cartella` must end with a separator, since the file names are appended straight to it. The
// password comes before the PIN on the command line.
int Strumento(const std::string& cartella, const std::vector<std::string>& proprieta,
              const std::string& password, const std::string& pin, const std::string& jar) {
    std::string testo;
    for (const std::string& r : proprieta) testo += r + "\r\n";
    WriteFileAtomically(cartella + "FatturaFe.properties", testo);
    return Esegui(
        {ZV_FISCALTOOL, "-jar", cartella + jar, cartella + "FatturaFe.properties", password, pin},
        cartella + "strumento.log");
}

ServerFinto::ServerFinto(const std::string& modo, const std::string& casella,
                         const std::vector<std::string>& extra, const std::string& script) {
    const std::string& c = Certificati();
    std::string portaFile = dir_.File("porta");
    std::vector<std::string> a = {"python3",
                                  ZV_SOURCE_DIR "/tests/platform/fiscaltool/" + script,
                                  modo,
                                  casella,
                                  c + "server.pem",
                                  c + "server.key",
                                  portaFile};
    // The extra arguments follow the five fixed ones, so the script finds the port file at the
    // same position whatever a test adds.
    a.insert(a.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
        int fd = ::open(dir_.File("server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& s : a) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The script announces its port by writing it to the file. Up to 200 waits of 25 ms give it
    // about 5 seconds; a file still empty reads as 0 and the wait goes on.
    for (int i = 0; i < 200 && porta_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (FileExists(portaFile)) porta_ = std::atoi(ReadFileBytes(portaFile).c_str());
    }
    EXPECT_NE(porta_, 0) << "the fake server did not start";
}

ServerFinto::~ServerFinto() {
    // After a failed fork `pid_` is -1, and kill(-1) would signal all the processes the user may
    // signal. Waiting for the end leaves no zombie and lets the server stop before `dir_`, which
    // holds its log, is destroyed.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int stato = 0;
        waitpid(pid_, &stato, 0);
    }
}

// Splits at "\n" and drops one "\r" before it: "a\r\n\r\nb" gives "a", "" and "b". A final line
// end adds no empty line, and an empty text gives no lines.
std::vector<std::string> Righe(const std::string& testo) {
    std::vector<std::string> righe;
    std::size_t i = 0;
    while (i < testo.size()) {
        std::size_t f = testo.find('\n', i);
        if (f == std::string::npos) f = testo.size();
        std::string r = testo.substr(i, f - i);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        righe.push_back(r);
        i = f + 1;
    }
    return righe;
}

}  // namespace toolkit
