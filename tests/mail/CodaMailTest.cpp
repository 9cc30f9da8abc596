// The mail queue on disk: the record round trip, what a restart takes back, and the queue
// across a kill at every write, sync, rename and removal of a mail's road.
#include "mail/CodaMail.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

using codamail::FileRecord;

std::unique_ptr<TStrutturaMail> Mail(const std::string& cartella, const std::string& nome,
                                     uint8_t stato) {
    auto m = std::make_unique<TStrutturaMail>();
    m->Mittente = "Alfa Società S.r.l. <ditta@prova.it>";
    m->Denominazione = "Società Caffè";
    m->Destinatario = "bar@città.it";
    m->CC = "copia@prova.it";
    m->BCC = "nascosta@prova.it";
    m->Documento = "Doc12 - Società Caffè (3-2-2024)";
    m->FileAllegato = cartella + nome;
    m->Numero = 12;
    m->Tipologia = "FT";
    m->Modificatore = "bis";
    m->Data = 45325.5;
    m->Oggetto = "Fattura però già pagata";
    m->Stato = m->Documento + ": Invio mail fallito\nserver\\rifiuta";
    m->StatoInvio = stato;
    m->Allegati = std::make_unique<TStringList>();
    m->Allegati->Add(cartella + nome);
    m->Allegati->Add("/home/anna/Offerta attività.pdf");
    m->Testo = std::make_unique<TStringList>();
    m->Testo->Add("Gentile cliente,");
    m->Testo->Add("");
    m->Testo->Add("riga con \\ e \r a metà");
    return m;
}

// Every file of the folder, temporary ones included.
std::set<std::string> File(const std::string& cartella) {
    const std::vector<std::string> nomi = ListFolder(cartella, "*");
    return {nomi.begin(), nomi.end()};
}

// The files the queue owns: each mail's record and, where it is there, its PDF.
std::set<std::string> FileDellaCoda(const std::vector<std::unique_ptr<TStrutturaMail>>& coda) {
    std::set<std::string> nomi;
    for (const auto& m : coda) {
        nomi.insert(ExtractFileName(FileRecord(m->FileAllegato)));
        if (FileExists(m->FileAllegato)) nomi.insert(ExtractFileName(m->FileAllegato));
    }
    return nomi;
}

TEST(CodaMail, ARecordGivesBackEveryFieldOfTheMail) {
    const auto mail = Mail("/dati/città/MailSend/", "ExpDoc12 (3-2-2024).pdf", MailFallita);
    const std::string testo = codamail::Componi(*mail, "pc/anna", false, 1234);
    codamail::TRecordLetto letto;
    // The folder is the one the record is read in, whatever it was written in.
    ASSERT_TRUE(codamail::Leggi(testo, "/altrove/Società/", letto));
    const TStrutturaMail& m = *letto.Mail;
    EXPECT_EQ(letto.Postazione, "pc/anna");
    EXPECT_EQ(letto.Ordine, 1234);
    EXPECT_FALSE(letto.InComposizione);
    EXPECT_EQ(m.FileAllegato, "/altrove/Società/ExpDoc12 (3-2-2024).pdf");
    for (auto campo :
         {&TStrutturaMail::Mittente, &TStrutturaMail::Denominazione, &TStrutturaMail::Destinatario,
          &TStrutturaMail::CC, &TStrutturaMail::BCC, &TStrutturaMail::Documento,
          &TStrutturaMail::Tipologia, &TStrutturaMail::Modificatore, &TStrutturaMail::Oggetto,
          &TStrutturaMail::Stato})
        EXPECT_EQ(m.*campo, (*mail).*campo);
    EXPECT_EQ(m.Numero, 12);
    EXPECT_EQ(m.Data, 45325.5);
    EXPECT_EQ(m.StatoInvio, MailFallita);
    ASSERT_TRUE(m.Allegati && m.Testo);
    EXPECT_EQ(m.Allegati->Text(), mail->Allegati->Text());
    EXPECT_EQ(m.Testo->Count(), 3);
    EXPECT_EQ((*m.Testo)[2], "riga con \\ e \r a metà");

    TStrutturaMail senzaListe;
    senzaListe.FileAllegato = "/x/a.pdf";
    ASSERT_TRUE(codamail::Leggi(codamail::Componi(senzaListe, "pc/anna", true, 1), "/x/", letto));
    EXPECT_TRUE(letto.InComposizione);
    EXPECT_FALSE(letto.Mail->Allegati);
    EXPECT_FALSE(letto.Mail->Testo);
}

TEST(CodaMail, ARecordThatNamesNoFileOfItsFolderIsNoRecord) {
    const auto mail = Mail("/dati/", "a.pdf", MailInAttesa);
    const std::string buono = codamail::Componi(*mail, "pc/anna", false, 1);
    struct Caso {
        const char* cerca;
        const char* con;
    };
    for (const Caso& c :
         {Caso{"FileAllegato=a.pdf", "FileAllegato=../a.pdf"},
          Caso{"FileAllegato=a.pdf", "FileAllegato=sub/a.pdf"},
          Caso{"FileAllegato=a.pdf", "FileAllegato="}, Caso{"StatoInvio=0", "StatoInvio=7"},
          Caso{"Righe=3", "Righe=4"}, Caso{"Data=", "Data=x"}}) {
        SCOPED_TRACE(c.con);
        codamail::TRecordLetto letto;
        EXPECT_FALSE(codamail::Leggi(StringReplace(buono, c.cerca, c.con, 0), "/dati/", letto));
    }
}

// A restart takes back this workstation's waiting and failed mails in queue order; one that
// was being sent becomes failed and is not sent again; sent ones and ones left in the compose
// form go with their PDFs; another workstation's mails and files stay; nothing else does.
TEST(CodaMail, ARestartTakesBackWhatWasWaitingOrFailed) {
    TempDir dati("Società Caffè");
    const std::string cartella = dati.File("MailSend/");
    const std::string postazione = codamail::PostazioneCorrente();
    struct Caso {
        const char* pdf;
        uint8_t stato;
        bool inComposizione;
        const char* postazione;  // nullptr: this one
        long long ordine;
    };
    const Caso casi[] = {
        {"Exp3 attesa.pdf", MailInAttesa, false, nullptr, 30},
        {"Exp1 fallita.pdf", MailFallita, false, nullptr, 10},
        {"Exp2 in invio.pdf", MailInInvio, false, nullptr, 20},
        {"Exp4 inviata.pdf", MailInviata, false, nullptr, 40},
        {"Exp5 in composizione.pdf", MailInAttesa, true, nullptr, 50},
        {"Exp6 altrui.pdf", MailInAttesa, false, "altro-pc/mario", 5},
    };
    for (const Caso& c : casi) {
        const auto m = Mail(cartella, c.pdf, c.stato);
        WriteFileAtomically(m->FileAllegato, "%PDF");
        WriteFileAtomically(FileRecord(m->FileAllegato),
                            codamail::Componi(*m, c.postazione ? c.postazione : postazione,
                                              c.inComposizione, c.ordine));
    }
    WriteFileAtomically(cartella + "ExpOrfano (1-1-2024).pdf", "%PDF");
    WriteFileAtomically(cartella + "Exp3 attesa.mail.~0123456789abcdef", "mezzo");

    const auto coda = codamail::Riprendi(cartella, 0);
    ASSERT_EQ(coda.size(), 3u);
    EXPECT_EQ(ExtractFileName(coda[0]->FileAllegato), "Exp1 fallita.pdf");
    EXPECT_EQ(coda[0]->StatoInvio, MailFallita);
    EXPECT_EQ(ExtractFileName(coda[1]->FileAllegato), "Exp2 in invio.pdf");
    EXPECT_EQ(coda[1]->StatoInvio, MailFallita);
    EXPECT_EQ(coda[1]->Stato.rfind(coda[1]->Documento + ": Invio mail interrotto\n", 0), 0u);
    EXPECT_EQ(ExtractFileName(coda[2]->FileAllegato), "Exp3 attesa.pdf");
    EXPECT_EQ(coda[2]->StatoInvio, MailInAttesa);

    std::set<std::string> attesi = FileDellaCoda(coda);
    attesi.insert({"Exp6 altrui.pdf", "Exp6 altrui.mail"});
    EXPECT_EQ(File(cartella), attesi);
    // The interrupted one is failed on disk too: a second restart does not send it.
    const auto ancora = codamail::Riprendi(cartella, 0);
    ASSERT_EQ(ancora.size(), 3u);
    EXPECT_EQ(ancora[1]->StatoInvio, MailFallita);
}

// --- a kill on the road of one mail ---------------------------------------------------------

// Ends the process at the given point of its file operations: 2k-1 just before the k-th
// write (with its sync), rename or removal, 2k just after it.
class UccisioneLayer : public FileLayer {
public:
    explicit UccisioneLayer(int punto) : punto_(punto) {}
    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        Passo();
        const bool ok = FileLayer::WriteNew(path, bytes, error);
        Passo();
        return ok;
    }
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        Passo();
        const bool ok = FileLayer::Rename(from, to, error);
        Passo();
        return ok;
    }
    bool Remove(const std::string& path) override {
        Passo();
        const bool ok = FileLayer::Remove(path);
        Passo();
        return ok;
    }

private:
    void Passo() {
        if (++visti_ == punto_) _exit(9);
    }
    int punto_;
    int visti_ = 0;
};

// The road of a mail as the main window takes it: the record before the PDF, the compose form
// confirmed, the send started, the mail sent, then its files gone. Each write is a write with
// its sync and a rename: four points of the killing layer.
void Strada(const std::string& cartella) {
    const auto m = Mail(cartella, "ExpDoc12 - Società Caffè (3-2-2024).pdf", MailInAttesa);
    codamail::Salva(*m, true);                     // points 1-4
    WriteFileAtomically(m->FileAllegato, "%PDF");  // 5-8
    codamail::Salva(*m);                           // 9-12: waiting
    m->StatoInvio = MailInInvio;
    codamail::Salva(*m);  // 13-16: being sent
    m->StatoInvio = MailInviata;
    codamail::Salva(*m);    // 17-20: sent
    codamail::Elimina(*m);  // 21-24
}

TEST(CodaMail, AKillAtAnyPointOfTheRoadLeavesAQueueThatARestartShowsWhole) {
    constexpr int kPunti = 24;
    for (int punto = 1; punto <= kPunti + 1; ++punto) {
        SCOPED_TRACE("kill at point " + std::to_string(punto));
        TempDir dati("città");
        const std::string cartella = dati.File("MailSend/");
        ASSERT_TRUE(ForceDirectories(cartella));
        const pid_t figlio = fork();
        ASSERT_GE(figlio, 0);
        if (figlio == 0) {
            UccisioneLayer layer(punto);
            ScopedFileLayer installato(layer);
            try {
                Strada(cartella);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int stato = 0;
        ASSERT_EQ(waitpid(figlio, &stato, 0), figlio);
        ASSERT_TRUE(WIFEXITED(stato));
        ASSERT_EQ(WEXITSTATUS(stato), punto > kPunti ? 0 : 9);

        const auto coda = codamail::Riprendi(cartella, 0);
        // What the last record on disk said decides: in the compose form (from point 4),
        // waiting (12), being sent (16), sent (20).
        if (punto >= 12 && punto < 20) {
            ASSERT_EQ(coda.size(), 1u);
            EXPECT_EQ(coda[0]->StatoInvio, punto < 16 ? MailInAttesa : MailFallita);
            EXPECT_TRUE(FileExists(coda[0]->FileAllegato));
        } else {
            EXPECT_TRUE(coda.empty());
        }
        EXPECT_EQ(File(cartella), FileDellaCoda(coda));
    }
}

}  // namespace
