/*
 * Exercises the code that starts two Java tools, one for invoices and one for health expenses: how
 * the launcher path is chosen, what reaches the process and what is left on disk afterwards. A
 * fixture test gets a fresh folder tree, and where a working launcher is needed a shell script
 * takes the place of Java. That script writes down its arguments and copies the properties file,
 * and the test reads both once the call has returned. ScriptedUi supplies the answers to messages
 * and keeps their history, so a test can also check that none appeared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Configurazione.h"
#include "Support/Settings.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Keeps only the nine permission bits, so the result compares directly with 0600 or 0700. A failed
// stat gives -1, which no real mode can equal.
int Modo(const std::string& percorso) {
    struct stat info {};
    return stat(percorso.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Splits at line feeds only, so a carriage return stays at the end of its line. Empty lines are
// kept, and a last line without a line feed still counts.
std::vector<std::string> Righe(const std::string& percorso) {
    std::vector<std::string> righe;
    std::string testo = ReadFileBytes(percorso), riga;
    for (char c : testo) {
        if (c == '\n') {
            righe.push_back(riga);
            riga.clear();
        } else {
            riga += c;
        }
    }
    if (!riga.empty()) righe.push_back(riga);
    return righe;
}

// A program folder, a shared data folder and a user store inside a fresh folder, and a fake
// launcher that records what it was given.
class StrumentiTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app/"));
        SetCommonAppDataDir(dir_.File("common/"));
        // The ini file has to exist before the two Init calls below, because its SharedDir entry
        // is what leads the tools' files to shared/ inside the test folder.
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Avvio]\r\nSharedDir=" + dir_.File("shared/") + "\r\n");
        InitSettings();
        InitSharedDir();
    }
    // These settings live outside the fixture object and would otherwise carry over into the next
    // test, pointing at a folder that is gone.
    void TearDown() override {
        FreeConfigurazioni();
        SetAppDir("");
        SetCommonAppDataDir("");
        SetFixedCipherKey("");
    }

    // Both tools take their launcher from PercorsoJava in this one section, so the health expense
    // tests set it here too.
    void Imposta(const char* chiave, const std::string& valore) {
        GetConfigurazione()->WriteString("FatturaElettronica", chiave, valore);
    }

    // A launcher script that writes each argument on a line of "argomenti.txt", copies the
    // properties file it was given (its third argument) and ends with `codice`.
    std::string FintoJava(const std::string& percorso, int codice, const std::string& extra = "") {
        // The quoted "$@" passes each argument on as it came, without splitting it. The copy is
        // made while the tool runs, because the health expense properties are deleted before the
        // call returns. The extra text must end with a line feed, or the exit command would run
        // into it.
        WriteFileAtomically(percorso,
                            "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > '" +
                                dir_.File("argomenti.txt") +
                                "'\n"
                                "cp \"$3\" '" +
                                dir_.File("proprieta.copia") + "'\n" + extra + "exit " +
                                std::to_string(codice) + "\n");
        // The script is started as a program, so it needs the execute bits.
        chmod(percorso.c_str(), 0755);
        return percorso;
    }

    TempDir dir_;
};

}  // namespace

struct CasoJava {
    const char* nome;
    const char* file;       // the launcher made below the test folder, "" for none
    const char* impostato;  // the configured path below the test folder
    const char* trovato;    // the answer below the test folder
    bool esiste;
};

class CercaJavaTest : public testing::TestWithParam<CasoJava> {
protected:
    TempDir dir_;
};

TEST_P(CercaJavaTest, FindsTheLauncherFromEachPathForm) {
    const CasoJava& c = GetParam();
    // A row without a launcher still gets the folder jre/bin from the next line, so that an
    // existing folder can be told apart from a missing one.
    if (*c.file) WriteFileAtomically(dir_.File(c.file), "x");
    ForceDirectories(dir_.File("jre/bin"));
    TJavaTrovato r = CercaJava(dir_.File(c.impostato));
    EXPECT_EQ(r.Percorso, dir_.File(c.trovato));
    EXPECT_EQ(r.Trovato, c.esiste);
}

// A home folder gets bin/java added and a bin folder gets java, while a path to the launcher
// itself stays as it is. Where nothing is found, the answer still names a candidate for the
// warning to show: nessuno gives nessuno/java.
INSTANTIATE_TEST_SUITE_P(
    Forme, CercaJavaTest,
    testing::Values(CasoJava{"File", "jre/bin/java", "jre/bin/java", "jre/bin/java", true},
                    CasoJava{"Home", "jre/bin/java", "jre", "jre/bin/java", true},
                    CasoJava{"Bin", "jre/bin/java", "jre/bin", "jre/bin/java", true},
                    // A folder named as the launcher is no launcher.
                    CasoJava{"Cartella", "", "jre/bin", "jre/bin/java", false},
                    CasoJava{"Assente", "", "nessuno", "nessuno/java", false}),
    [](const auto& info) { return std::string(info.param.nome); });

// The separator and the name are added to nothing, which gives an absolute path at the root. The
// test therefore expects that the machine has no /java.
TEST(CercaJava, AnEmptyPathGivesTheBareCandidate) {
    TJavaTrovato r = CercaJava("");
    EXPECT_EQ(r.Percorso, "/java");
    EXPECT_FALSE(r.Trovato);
}

// The table wins only when its current record has a non-empty PathJava. No record, an empty field
// and a null table all fall back to the setting.
TEST_F(StrumentiTest, TheHealthExpenseTablePathWinsOverTheSetting) {
    Imposta("PercorsoJava", "/da/impostazione");
    auto tabella = CreateDesignedTable("TabellaSistemaTS");
    if (!tabella->Active()) tabella->Open();
    EXPECT_EQ(PercorsoJava(tabella.get()), "/da/impostazione");
    tabella->Append();
    tabella->FieldByName("PathJava")->SetAsString("/da/tabella");
    tabella->Post();
    EXPECT_EQ(PercorsoJava(tabella.get()), "/da/tabella");
    // Edit changes the record just posted instead of adding another, so the lookup meets an
    // existing record whose path is blank.
    tabella->Edit();
    tabella->FieldByName("PathJava")->SetAsString("");
    tabella->Post();
    EXPECT_EQ(PercorsoJava(tabella.get()), "/da/impostazione");
    EXPECT_EQ(PercorsoJava(nullptr), "/da/impostazione");
}

// The default is stored although no launcher exists at that place in the test folder, so the call
// does not depend on finding the file. A second call leaves a path that has been set alone.
TEST_F(StrumentiTest, TheInstalledToolBecomesTheDefaultOnlyForAnEmptySetting) {
    ImpostaJavaPredefinito();
    EXPECT_EQ(PercorsoJava(nullptr), dir_.File("app/fiscaltool/bin/java"));
    Imposta("PercorsoJava", "/usr/lib/jvm/mia");
    ImpostaJavaPredefinito();
    EXPECT_EQ(PercorsoJava(nullptr), "/usr/lib/jvm/mia");
}

TEST_F(StrumentiTest, TheInvoiceToolGetsItsPropertiesAndArgumentVector) {
    ScriptedUi ui;
    FintoJava(dir_.File("jdk/bin/java"), 100);
    Imposta("PercorsoJava", dir_.File("jdk"));
    // Backslash is an escape character in Java properties, so the library path is expected with
    // forward slashes: C:/firma/certificato.p12.
    Imposta("LibreriaFirma", "C:\\firma\\certificato.p12");
    TRichiestaFe r;
    r.Funzione = 4;
    r.Ingresso = dir_.File("shared/FatturaFeTemp/FattureExport/");
    r.Uscita = dir_.File("shared/FatturaFeTemp/IT01234567890_00001.zip");
    // The space, the quote and the $( ) would be split or expanded if a shell built the command
    // line. The password has to arrive as a single unchanged argument.
    r.Password = "pass word\"$(rm -rf x)";
    r.Pin = "12 34";
    r.RigheAggiuntive = {"SERVER=smtp.example.it", "PORT=465"};
    EXPECT_EQ(EseguiStrumentoFe(r), 100);

    std::string proprieta = dir_.File("shared/FatturaFeTemp/FatturaFe.properties");
    EXPECT_EQ(Righe(dir_.File("argomenti.txt")),
              (std::vector<std::string>{"-jar", dir_.File("app/FatturaFe/Brixel.jar"), proprieta,
                                        "pass word\"$(rm -rf x)", "12 34"}));
    // The lines come in a fixed order with CRLF endings, and the additional lines follow last.
    // AMBIENTE is TEST because the request's Test flag is left at its default.
    std::string atteso =
        "TIPO_FUNZIONE=4\r\nAMBIENTE=TEST\r\nVERBOSE=TRUE\r\nFILE_SCAMBIO=" +
        dir_.File("shared/FatturaFeTemp/FatturaFe_Scambio.txt") +
        "\r\nFILE_ERRORE=" + dir_.File("shared/FatturaFeTemp/FatturaFe_DettagliErrore.txt") +
        "\r\nFILE_INPUT=" + r.Ingresso + "\r\nFILE_OUTPUT=" + r.Uscita +
        "\r\nLIBRARY_PATH=C:/firma/certificato.p12\r\n"
        "SERVER=smtp.example.it\r\nPORT=465\r\n";
    EXPECT_EQ(ReadFileBytes(proprieta), atteso);
    // The copy taken during the run equals the file found afterwards, so the properties were
    // complete before the tool started.
    EXPECT_EQ(ReadFileBytes(dir_.File("proprieta.copia")), atteso);
    EXPECT_EQ(Modo(proprieta), 0600);
    EXPECT_TRUE(ui.History().empty());

    r.Test = false;
    EXPECT_EQ(RighePropertiesFe(r)[1], "AMBIENTE=PRODUZIONE");
}

TEST_F(StrumentiTest, TheExitCodeComesBackAndNoStaleResultSurvives) {
    ScriptedUi ui;
    Imposta("PercorsoJava", FintoJava(dir_.File("java"), 3));
    std::string scambio = PercorsoTempFatturaFe(NomeScambioFe);
    // The script writes no exchange file, so one found after the run could only be this old one,
    // whose text might be taken for the new result.
    WriteFileAtomically(scambio, "OK: Inizio Verifica Esito: BEGIN\r\n");
    TRichiestaFe r;
    r.Funzione = 3;
    EXPECT_EQ(EseguiStrumentoFe(r), 3);
    EXPECT_FALSE(FileExists(scambio));
}

TEST_F(StrumentiTest, AMissingLauncherIsWarnedAboutThenFailsToStart) {
    ScriptedUi ui;
    // Two answers are queued because the missing launcher is reported first and the start is
    // attempted all the same, which leads to a second message.
    ui.AnswerMessage(1).AnswerMessage(1);
    std::string scambio = PercorsoTempFatturaFe(NomeScambioFe);
    WriteFileAtomically(scambio, "vecchio");
    TRichiestaFe r;
    r.Funzione = 6;
    r.Password = "segreta";
    EXPECT_EQ(EseguiStrumentoFe(r), -1);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Il file non è stato trovato (/java)");
    EXPECT_EQ(ui.History()[1].caption,
              "Si è verificato un errore nella generazione del file di dettaglio");
    // The error text may describe the failed command, but the password must not appear in it.
    EXPECT_EQ(ui.History()[1].text.find("segreta"), std::string::npos);
    EXPECT_FALSE(FileExists(scambio));
}

TEST_F(StrumentiTest, TheHealthExpenseToolKeepsItsSecretsInAPrivateFolderForTheRunOnly) {
    ScriptedUi ui;
    Imposta("PercorsoJava", FintoJava(dir_.File("java"), 100));
    std::string scambio = PercorsoTempSistemaTS(NomeScambioTs);
    WriteFileAtomically(scambio, "vecchio");
    std::vector<std::string> righe = {"TIPO_FUNZIONE=3", "SISTEMATS_PASSWORD=segreta"};
    EXPECT_EQ(EseguiStrumentoTs(righe), 100);

    std::string proprieta = PercorsoPrivatoSistemaTS(NomeProprietaTs);
    // An rfind limited to position 0 is a prefix test: the file must lie under the user's own data
    // folder, and the next check keeps it out of the shared one.
    EXPECT_EQ(proprieta.rfind(UserDataDir(), 0), 0u);
    EXPECT_EQ(proprieta.find(SharedDir()), std::string::npos);
    EXPECT_EQ(Modo(ExtractFileDir(proprieta)), 0700);
    EXPECT_EQ(
        Righe(dir_.File("argomenti.txt")),
        (std::vector<std::string>{"-jar", dir_.File("app/SistemaTs/Calvora.jar"), proprieta}));
    EXPECT_EQ(ReadFileBytes(dir_.File("proprieta.copia")),
              "TIPO_FUNZIONE=3\r\nSISTEMATS_PASSWORD=segreta\r\n");
    // Unlike the invoice properties, which stay on disk with mode 0600, this file holds the
    // password and must be gone when the call returns.
    EXPECT_FALSE(FileExists(proprieta));
    EXPECT_FALSE(FileExists(scambio));
}

TEST_F(StrumentiTest, TheHealthExpenseWarningHasItsOwnWording) {
    ScriptedUi ui;
    ui.AnswerMessage(1).AnswerMessage(1);
    Imposta("PercorsoJava", dir_.File("manca"));
    EXPECT_EQ(EseguiStrumentoTs({"TIPO_FUNZIONE=5"}), -1);
    ASSERT_FALSE(ui.History().empty());
    // The wording has no space before the parenthesis, unlike the invoice tool's warning.
    EXPECT_EQ(ui.History()[0].text, "Il file non è stato trovato(" + dir_.File("manca/java") + ")");
}

TEST_F(StrumentiTest, WhileTheToolRunsTheWindowsPaintButTakeNoInput) {
    ScriptedUi ui;
    Imposta("PercorsoJava", FintoJava(dir_.File("java"), 100, "sleep 0.5\n"));
    QWidget finestra;
    finestra.show();
    bool abilitataDurante = true;
    // The timer is due at 200 ms, inside the script's half second of sleep. It can fire in time
    // only if events are handled during the wait; a blocking wait would leave the flag at true and
    // fail the test.
    QTimer::singleShot(200, [&] { abilitataDurante = finestra.isEnabled(); });
    TRichiestaFe r;
    r.Funzione = 6;
    EXPECT_EQ(EseguiStrumentoFe(r), 100);
    EXPECT_FALSE(abilitataDurante);
    EXPECT_TRUE(finestra.isEnabled());
}

// The arguments after the properties file are replaced by three asterisks whatever their length,
// so the masked line does not reveal it.
TEST(RigaComando, PasswordAndPinAreMasked) {
    EXPECT_EQ(RigaComandoMascherata("/j", {"-jar", "/a.jar", "/p.properties", "pw", "1234"}),
              "\"/j\" \"-jar\" \"/a.jar\" \"/p.properties\" \"***\" \"***\"");
}
