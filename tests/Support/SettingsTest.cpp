/*
 * Checks how the program finds its folders and loads its global settings. A fixture test writes a
 * start store with Avvio, calls InitSettings, which picks the user folder, makes the key file and
 * does a first load, and then reads the results through ImpostazioniGlobali and the folder
 * functions. Values written to the store afterwards show up there only after LoadSettings.
 * Folders, stores, cipher key and handlers are global to the process, so TearDown or the test
 * itself resets them. A last test holds the installed template against the defaults the readers
 * expect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Lingua.h"
#include "Support/Settings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "tests/testkit/TempDir.h"

namespace {

std::string InstalledTemplate() {
    // The template is read from the source tree, so the tests use the real file and not a copy
    // that could drift. ZV_SOURCE_DIR must be a string literal, since it is joined to the next one
    // by the preprocessor's rules for adjacent literals.
    return ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Config/Settings.tpl");
}

// A program folder with the installed template and a start store, and the per-user and
// all-users folders, all inside a fresh folder.
class SettingsTest : public testing::Test {
protected:
    // InitSettings is left to the tests, because the start store must be written first. The
    // folders set here keep all that it creates inside the temporary folder.
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app/"));
        SetCommonAppDataDir(dir_.File("common/"));
        WriteFileAtomically(dir_.File("app/Config/Settings.tpl"), InstalledTemplate());
    }
    void TearDown() override {
        // The stores are released before the folders and the key they were opened with are reset.
        FreeConfigurazioni();
        SetAppDir("");
        SetCommonAppDataDir("");
        SetFixedCipherKey("");
    }
    // Replaces the whole start store with a single section, so every call must give all the lines
    // it wants, each ended by a line break. It has no effect on settings already loaded until
    // InitSettings runs again.
    void Avvio(const std::string& lines) {
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Avvio]\r\n" + lines);
    }

    TempDir dir_;
};

// The bodies are empty because the test only compares the address of the registered sender.
class CountingSender : public IExceptSender {
public:
    void Invia(std::string_view, std::string_view, const TStringList*,
               const TStringList*) override {}
    void InviaErrore(std::string_view, const TStringList&, const TStringList&) override {}
    void InviaErroreAssistenza(const TStringList&, const TStringList&) override {}
};

}  // namespace

struct UserDirCase {
    const char* name;
    std::string word;    // empty: no start store at all
    std::string folder;  // below the test folder
    std::string location;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base next to the one from SettingsTest.
class UserDirChoice : public SettingsTest, public testing::WithParamInterface<UserDirCase> {};

TEST_P(UserDirChoice, WordInAnyCaseChoosesTheFolder) {
    const UserDirCase& c = GetParam();
    // An empty word writes no file at all, which is not the same as a file without UserDir.
    if (!c.word.empty()) Avvio("UserDir=" + c.word + "\r\n");
    InitSettings();
    std::string expected = dir_.File(c.folder);
    EXPECT_EQ(UserDataDir(), expected);
    EXPECT_EQ(UserDataLocationName(), c.location);
    EXPECT_EQ(GetConfigurazione()->GetIniFileName(),
              expected + "Config/Brumelta/ZelvanoVantix3.ini");
    EXPECT_EQ(GetConfigurazione()->GetKeyFile(), expected + "Support.dat");
    // The key file must exist once the settings are up, since passwords are enciphered with it.
    EXPECT_TRUE(FileExists(expected + "Support.dat"));
}

// The first two cases expect the same folder, so a missing start store means the current user's
// data. The others vary the case of the words, and <appdir> puts the data in "User" below the
// program folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirChoice,
    testing::Values(UserDirCase{"NoStartStore", "", "xdg/test_support_SettingsTest/",
                                "Utente corrente"},
                    UserDirCase{"StoredDefault", "<UserAppData>", "xdg/test_support_SettingsTest/",
                                "Utente corrente"},
                    UserDirCase{"UserLowerCase", "<userappdata>", "xdg/test_support_SettingsTest/",
                                "Utente corrente"},
                    UserDirCase{"Shared", "<SHAREDAPPDATA>", "common/test_support_SettingsTest/",
                                "Tutti gli utenti"},
                    UserDirCase{"SharedMixedCase", "<SharedAppData>",
                                "common/test_support_SettingsTest/", "Tutti gli utenti"},
                    UserDirCase{"Portable", "<appdir>", "app/User/", "Portabile"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsTest, LiteralUserDirHoldsEveryUserFolderAndFile) {
    // The three paths end in a separator, in none, and in spaces. In the last only the trailing
    // spaces go, because the leading ones follow a slash inside the path: "/  spazi  " becomes "/
    // spazi/".
    for (std::string literal : {dir_.File("utente/"), dir_.File("senza"), dir_.File("  spazi  ")}) {
        Avvio("UserDir=" + literal + "\r\n");
        InitSettings();
        std::string folder = Trim(literal);
        if (folder.back() != '/') folder += '/';
        EXPECT_EQ(UserDataDir(), folder);
        EXPECT_EQ(UserDataLocationName(), "Personalizzata");
        EXPECT_EQ(UserDataSubDir("Config"), folder + "Config/");
        EXPECT_EQ(UserDataTempDir(), folder + "Temp/");
        EXPECT_EQ(UserDataTempSubDir("DataSets"), folder + "Temp/DataSets/");
        EXPECT_EQ(SmtpCertPath(), folder + "Cert/Smtp.cer");
        EXPECT_EQ(TempCertPath(), folder + "Cert/Temp.cer");
        // With no SharedDir in the start store the shared folder falls back to "Shared" below the
        // user folder.
        EXPECT_EQ(InitSharedDir(), folder + "Shared/");
        EXPECT_EQ(SupportDatPath(), folder + "Support.dat");
        // The path functions called above are expected to leave their folders on disk, not only to
        // return names.
        for (const char* sub : {"Config", "Temp/DataSets", "Cert", "Shared"})
            EXPECT_TRUE(DirectoryExists(folder + sub)) << sub;
        EXPECT_TRUE(FileExists(folder + "Support.dat"));
        // The stores are dropped so that the next round's InitSettings starts from the new start
        // store.
        FreeConfigurazioni();
    }
}

TEST_F(SettingsTest, SharedDirIsTrimmedGivenItsSeparatorAndCreated) {
    // The spaces around the value go and the one inside "dati comuni" stays.
    Avvio("UserDir=" + dir_.File("utente/") + "\r\nSharedDir=  " + dir_.File("dati comuni") +
          "  \r\n");
    InitSettings();
    EXPECT_EQ(InitSharedDir(), dir_.File("dati comuni/"));
    EXPECT_EQ(SharedDir(), dir_.File("dati comuni/"));
    EXPECT_EQ(SharedSubDir("TableSamples"), dir_.File("dati comuni/TableSamples/"));
    EXPECT_TRUE(DirectoryExists(dir_.File("dati comuni/TableSamples")));
}

TEST_F(SettingsTest, SupportDatHoldsRandomNumbersReadableByItsOwnerOnly) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    std::string path = SupportDatPath();
    std::string bytes = ReadFileBytes(path);
    // The file is a plain run of 32-bit integers with no header, so its size must divide by 4.
    // This is asserted because the copy below would otherwise write past the vector.
    ASSERT_EQ(bytes.size() % 4, 0u);
    std::size_t count = bytes.size() / 4;
    EXPECT_GE(count, 1024u);
    // 1024 to 1535 numbers make a file of 4096 to 6140 bytes.
    EXPECT_LE(count, 1535u);
    std::vector<std::int32_t> values(count);
    // Copying the bytes avoids reading integers through a character pointer, which could break
    // alignment and aliasing rules.
    std::memcpy(values.data(), bytes.data(), bytes.size());
    int distinct = 0;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_GE(values[i], 50);
        EXPECT_LE(values[i], 23703);
        // Counts neighbours that differ. At least 1023 pairs exist, so asking for more than 900
        // leaves room for chance repeats but rejects a file filled with one value.
        if (i > 0 && values[i] != values[i - 1]) ++distinct;
    }
    EXPECT_GT(distinct, 900);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Never rewritten once it exists.
    FreeConfigurazioni();
    InitSettings();
    // A new key file would make every password already stored unreadable, so a second start must
    // find the same bytes.
    EXPECT_EQ(ReadFileBytes(SupportDatPath()), bytes);
    // No temporary file may be left behind by the writing of the key.
    EXPECT_TRUE(ListFolder(dir_.File("utente/"), "*.tmp*").empty());
}

TEST_F(SettingsTest, LoadSettingsDefaultsWithTheInstalledTemplate) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    TImpostazioniGlobali s = ImpostazioniGlobali();
    EXPECT_EQ(s.Lingua, "Italiano");
    EXPECT_EQ(s.ServerSMTP, "");
    EXPECT_EQ(s.PortaSMTP, "smtp");
    EXPECT_EQ(s.Username, "");
    EXPECT_EQ(s.Password, "");
    EXPECT_EQ(s.ErrorePassword, "");
    EXPECT_EQ(s.Valuta, "\x80.");
    EXPECT_FALSE(s.AvvisoAllarmi);
    EXPECT_FALSE(s.AvvisoAllarmiBalloon);
    EXPECT_FALSE(s.ModoAgenti);
    EXPECT_EQ(s.DecimaliTotali, 2);
    EXPECT_EQ(s.DecimaliPrezzi, 2);
    EXPECT_EQ(s.DecimaliArticoli, 2);
    EXPECT_EQ(s.DecimaliTotaliRiga, 2);
    EXPECT_EQ(s.DecimaliSconti, 2);
    EXPECT_FALSE(s.CorreggiScorporo);
    EXPECT_TRUE(MostraSuggerimenti());
}

TEST_F(SettingsTest, LoadSettingsWithoutTemplateUsesItsOwnDefaults) {
    // Deleted before InitSettings, so that no store has loaded it yet; the values below then come
    // from the readers' own fallbacks.
    DeleteFile(dir_.File("app/Config/Settings.tpl"));
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    EXPECT_FALSE(GetConfigurazione()->HasTemplate());
    TImpostazioniGlobali s = ImpostazioniGlobali();
    EXPECT_EQ(s.Valuta, "€.");
    EXPECT_EQ(s.PortaSMTP, "smtp");
    EXPECT_EQ(s.DecimaliTotaliRiga, 2);
}

TEST_F(SettingsTest, StoredValuesAndDecimalsThatFollowOtherDecimals) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    TConfigurazione* c = GetConfigurazione();
    c->WriteString("EMail", "ServerSMTP", "smtp.esempio.it");
    c->WriteString("EMail", "Username", "utente");
    // The password holds a character outside ASCII, so enciphering and reading back must also keep
    // its encoding.
    c->WriteCrypted("EMail", "Password", "segr€to");
    c->WriteInteger("Fatture", "DecimaliTotali", 3);
    c->WriteInteger("Fatture", "DecimaliPrezzi", 4);
    c->WriteBool("Interfaccia", "MostraSuggerimenti", false);
    c->WriteBool("Generale", "ModoAgenti", true);
    c->WriteString("Interfaccia", "Lingua", "English");
    // Until this call ImpostazioniGlobali would still return the values of the first load.
    LoadSettings();
    EXPECT_EQ(CurrentLanguage(), "English");
    TImpostazioniGlobali s = ImpostazioniGlobali();
    EXPECT_EQ(s.ServerSMTP, "smtp.esempio.it");
    EXPECT_EQ(s.Password, "segr€to");  // "EMail" and "Email" are one section
    // Nothing is stored for these two, so the line totals follow DecimaliTotali, 3, and the
    // discounts follow DecimaliPrezzi, 4.
    EXPECT_EQ(s.DecimaliTotaliRiga, 3);
    EXPECT_EQ(s.DecimaliSconti, 4);
    EXPECT_TRUE(s.ModoAgenti);
    EXPECT_FALSE(MostraSuggerimenti());
    // A value of its own ends the following: the line totals become 1 while DecimaliTotali is
    // still 3.
    c->WriteInteger("Fatture", "DecimaliTotaliRiga", 1);
    c->WriteBool("Interfaccia", "MostraSuggerimenti", true);
    LoadSettings();
    EXPECT_EQ(ImpostazioniGlobali().DecimaliTotaliRiga, 1);
    EXPECT_TRUE(MostraSuggerimenti());
}

TEST_F(SettingsTest, DeletingSupportDatMakesThePasswordUnreadableAndSaysSo) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    GetConfigurazione()->WriteCrypted("Email", "Password", "segreto");
    // The stores are released before the key file goes, so the next InitSettings finds none and
    // makes a new key that does not fit the stored password.
    FreeConfigurazioni();
    DeleteFile(dir_.File("utente/Support.dat"));
    InitSettings();
    EXPECT_TRUE(FileExists(dir_.File("utente/Support.dat")));
    TImpostazioniGlobali s = ImpostazioniGlobali();
    // Loading does not fail on an unreadable password: it leaves the field empty and puts the
    // reason in ErrorePassword. A direct ReadCrypted throws instead, so its callers must handle
    // that.
    EXPECT_EQ(s.Password, "");
    EXPECT_NE(s.ErrorePassword.find("Support.dat"), std::string::npos) << s.ErrorePassword;
    EXPECT_THROW(GetConfigurazione()->ReadCrypted("Email", "Password", ""),
                 EValoreCifratoIllegibile);
    // Entering the password again works with the new key file.
    GetConfigurazione()->WriteCrypted("Email", "Password", "nuovo");
    LoadSettings();
    EXPECT_EQ(ImpostazioniGlobali().Password, "nuovo");
    EXPECT_EQ(ImpostazioniGlobali().ErrorePassword, "");
}

TEST_F(SettingsTest, FixedCipherKeyComesFromTheStartStore) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    // Without ChiaveCifratura in the start store the built-in default key applies.
    EXPECT_EQ(FixedCipherKey(), std::string(DefaultFixedCipherKey));
    GetConfigurazione()->WriteCrypted("Email", "Password", "segreto");
    // ReadString gives the cipher text itself, kept for comparison with the one made under the
    // other key.
    std::string withDefault = GetConfigurazione()->ReadString("Email", "Password", "");
    FreeConfigurazioni();
    // Support.dat stays in place between the two starts, so the fixed key is what changes.
    Avvio("UserDir=" + dir_.File("utente/") + "\r\nChiaveCifratura=InstallazioneXYZ\r\n");
    InitSettings();
    EXPECT_EQ(FixedCipherKey(), "InstallazioneXYZ");
    GetConfigurazione()->WriteCrypted("Email", "Password", "segreto");
    EXPECT_NE(GetConfigurazione()->ReadString("Email", "Password", ""), withDefault);
    EXPECT_EQ(GetConfigurazione()->ReadCrypted("Email", "Password", ""), "segreto");
}

TEST_F(SettingsTest, HandlersRunAfterEveryLoad) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    std::vector<int> seen;
    // Added before InitSettings so that the first load is seen too. The handler refers to a local
    // vector, so it must be removed before the test returns.
    int id = AddSettingsLoadedHandler(
        [&](const TImpostazioniGlobali& s) { seen.push_back(s.DecimaliTotali); });
    InitSettings();
    GetConfigurazione()->WriteInteger("Fatture", "DecimaliTotali", 4);
    LoadSettings();
    RemoveSettingsLoadedHandler(id);
    LoadSettings();
    // The 2 comes from the load inside InitSettings and the 4 from the first LoadSettings; the
    // load after the removal adds nothing.
    EXPECT_EQ(seen, (std::vector<int>{2, 4}));
}

TEST_F(SettingsTest, WorkerReadsOneConsistentSnapshotWhileSettingsReload) {
    Avvio("UserDir=" + dir_.File("utente/") + "\r\n");
    InitSettings();
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread worker([&] {
        while (!stop) {
            TImpostazioniGlobali s = ImpostazioniGlobali();
            // Compares the last characters, "server7" with "utente7"; a mix of two loads, such as
            // "server8" with "utente7", counts as a mismatch. The size tests matter before the
            // first stored values: on an empty string size() - 1 would wrap round and substr would
            // throw.
            if (s.ServerSMTP.substr(s.ServerSMTP.size() > 0 ? s.ServerSMTP.size() - 1 : 0) !=
                s.Username.substr(s.Username.size() > 0 ? s.Username.size() - 1 : 0))
                ++mismatches;
        }
    });
    TConfigurazione* c = GetConfigurazione();
    for (int i = 0; i < 30; ++i) {
        // A single digit keeps the whole number in the last character, which is all that the
        // worker compares.
        std::string n = std::to_string(i % 10);
        c->WriteString("EMail", "ServerSMTP", "server" + n);
        // Between these two writes the store itself holds an unequal pair. The worker never sees
        // it, because it reads the loaded snapshot and LoadSettings runs only after both.
        c->WriteString("EMail", "Username", "utente" + n);
        LoadSettings();
    }
    // Set before the join, which would otherwise wait for ever.
    stop = true;
    worker.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(SettingsTest, ExceptionMailerIsNoneUntilRegistered) {
    EXPECT_EQ(GetExceptionMailer(), nullptr);
    CountingSender sender;
    SetExceptionMailer(&sender);
    EXPECT_EQ(GetExceptionMailer(), &sender);
    // The sender is a local object, so its registration must end before it goes out of scope.
    SetExceptionMailer(nullptr);
    EXPECT_EQ(GetExceptionMailer(), nullptr);
}

// The installed template: every setting it lists has a known type, and its defaults agree with
// the readers' own, so a missing template changes nothing.
TEST(InstalledTemplate, EverySettingHasATypeAndTheReadersDefaults) {
    TempDir dir;
    WriteFileAtomically(dir.File("Settings.tpl"), InstalledTemplate());
    TIniFile tpl(dir.File("Settings.tpl"), false);
    TStringList sections;
    tpl.ReadSections(sections);
    // An empty or unread template would let the loops below pass without checking a single key.
    ASSERT_GT(sections.Count(), 0);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList keys;
        tpl.ReadSection(sections[s], keys);
        for (int k = 0; k < keys.Count(); ++k) {
            std::string type = UpperCase(TConfigurazione::GetTemplateAttribute(
                tpl.ReadString(sections[s], keys[k], ""), "FieldType"));
            EXPECT_NE(type, "") << sections[s] << "." << keys[k];
        }
    }
    // One setting with the type and DefaultValue it must have in the template; an empty preset
    // means that no default is given there.
    struct Expected {
        const char* section;
        const char* key;
        const char* type;
        const char* preset;
    };
    // These defaults exist twice, in the template and in the code that reads the settings, so a
    // change to one needs the same change in the other and here.
    const Expected expected[] = {
        {"Interfaccia", "Lingua", "CHOICE", "Italiano"},
        {"EMail", "ServerSMTP", "STRING", ""},
        {"EMail", "PortaSMTP", "STRING", "smtp"},
        {"EMail", "Username", "STRING", ""},
        {"Email", "Password", "CRYPTEDSTRING", ""},
        {"Fatture", "Valuta", "STRING", "€."},
        {"Interfaccia", "AvvisoAllarmi", "BOOL", "FALSE"},
        {"Interfaccia", "AvvisoAllarmiBalloon", "BOOL", "FALSE"},
        {"Interfaccia", "MostraSuggerimenti", "BOOL", "TRUE"},
        {"Generale", "ModoAgenti", "BOOL", "FALSE"},
        {"Fatture", "DecimaliTotali", "INTEGER", "2"},
        {"Fatture", "DecimaliPrezzi", "INTEGER", "2"},
        {"Fatture", "DecimaliArticoli", "INTEGER", "2"},
        // No default of their own: they follow the totals and the prices.
        {"Fatture", "DecimaliTotaliRiga", "INTEGER", ""},
        {"Fatture", "DecimaliSconti", "INTEGER", ""},
        {"Fatture", "CorreggiScorporo", "BOOL", "FALSE"},
        {"Fatture", "PrevaleIvaCliente", "BOOL", "FALSE"},
        {"Fatture", "IgnoraPartitaIva", "BOOL", "FALSE"},
        {"Fatture", "IgnoraCodiceFiscale", "BOOL", "FALSE"},
        {"Fatture", "CancellaAggiornaNumerazione", "BOOL", "FALSE"},
        {"Predefiniti", "ContributoPredefinito", "STRING", ""},
        {"Backup", "BackupAutomatico", "INTEGER", "0"},
        {"Backup", "BackupBackground", "INTEGER", "7"},
        {"Percorsi", "Export", "DIRECTORY", ""},
        {"FormatiStampa", "FormatoStampaFT", "FIXEDCHOICE", ""},
        {"FormatiStampa", "FormatoStampaPF", "FIXEDCHOICE", ""},
        {"FatturaElettronica", "PercorsoJava", "FILE", ""},
        {"FatturaElettronica", "LibreriaFirma", "FILE", ""},
        {"Riba", "NumeroAutorizzazioneFinanza", "INTEGER", "0"},
    };
    for (const Expected& e : expected) {
        std::string value = tpl.ReadString(e.section, e.key, "");
        // GetTemplateAttribute takes one attribute out of the key's text, for example "INTEGER"
        // for FieldType and "2" for DefaultValue. The type is compared exactly, so the template
        // must write it in capitals.
        EXPECT_EQ(TConfigurazione::GetTemplateAttribute(value, "FieldType"), e.type)
            << e.section << "." << e.key;
        EXPECT_EQ(TConfigurazione::GetTemplateAttribute(value, "DefaultValue"), e.preset)
            << e.section << "." << e.key;
    }
}
