/*
 * Exercises the settings store in its INI and registry modes, on files in a fresh folder. The
 * fixture writes the template and the key file first, since stores built afterwards take defaults
 * and field types from the one and the cipher key from the other. A typed read combines the stored
 * value, the template's default and the caller's default, in an order that depends on mode and
 * type. Program folder, format settings, fixed cipher key and language messages are shared by the
 * process, so tests that change them rely on being cleaned up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Configurazione.h"
#include "Support/Lingua.h"
#include "Support/Registro.h"
#include "Support/SecHash.h"
#include "Support/StringHelpers.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

// Each line describes one field as comma-separated items. An item holding a comma or a blank must
// be quoted: "DefaultValue=2,5" stays whole, while the unquoted "con blanchi" ends after "con".
// The mixed spellings and the width that is no number are there on purpose, as is the order of
// sections and keys.
const char* const TestTemplate =
    "[Prova]\r\n"
    "Testo=FieldType=STRING,\"DefaultValue=dal modello\"\r\n"
    "TestoSenza=FieldType=STRING\r\n"
    "Flag=FieldType=BOOL,DefaultValue=TRUE\r\n"
    "FlagSenza=FieldType=BOOLEAN\r\n"
    "Numero=FieldType=INTEGER,DefaultValue=42,FieldWidth=80\r\n"
    "NumeroAssente=FieldType=INT,DefaultValue=969696\r\n"
    "NumeroSenza=FieldType=INT,FieldWidth=largo\r\n"
    "Reale=FieldType=FLOAT,\"DefaultValue=2,5\"\r\n"
    "Giorno=FieldType=DATE,DefaultValue=45000\r\n"
    "Segreto=FieldType=CRYPTEDSTRING\r\n"
    "Cartella=fieldtype=directory,\"DefaultValue=C:\\Programmi e dati\"\r\n"
    "Spezzato=FieldType=STRING,DefaultValue=con blanchi\r\n"
    "[Altra Pagina]\r\n"
    "Uno=FieldType=CHOICE\r\n"
    "Due=FieldType=fixedchoice\r\n"
    "Tre=FieldType=ChoiceIndex\r\n";

// A program folder with the template, a user folder and a key file, all in a fresh folder.
class ConfigurazioneTest : public testing::Test {
protected:
    void SetUp() override {
        // Saved before anything else because some tests change the separators, which are global.
        savedFormat_ = FormatSettings;
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        // Must precede the building of a store, which looks for its template in Config below this
        // folder.
        SetAppDir(dir_.File("app/"));
        WriteFileAtomically(dir_.File("app/Config/Settings.tpl"), TestTemplate);
        // The content itself is arbitrary, but the cipher key is derived from it, so changing
        // these bytes makes earlier enciphered values unreadable.
        WriteFileAtomically(dir_.File("user/Support.dat"), "chiave di prova");
    }
    // Separators and fixed key are restored as well as the folder. Left changed, they would alter
    // how later tests parse numbers and decipher values.
    void TearDown() override {
        SetAppDir("");
        FormatSettings = savedFormat_;
        SetFixedCipherKey("");
    }

    // Each call gives an independent store over the same files, which the tests with two stores
    // depend on. An empty argument stands for the fixture's own key file, so a store without a key
    // file cannot be made through this helper.
    std::unique_ptr<TConfigurazione> Store(std::string keyFile = "") {
        if (keyFile.empty()) keyFile = dir_.File("user/Support.dat");
        return std::make_unique<TConfigurazione>(dir_.File("user/Config/"),
                                                 "Brumelta\\ZelvanoVantix3",
                                                 TConfigurazione::ModoIni, keyFile);
    }
    // The backslash in the store's name becomes a folder level: the part before it is a folder,
    // the part after it the name of the .ini file.
    std::string IniPath() const { return dir_.File("user/Config/Brumelta/ZelvanoVantix3.ini"); }
    // Writes past the store, as another program would.
    void WriteIni(const std::string& text) { WriteFileAtomically(IniPath(), text); }
    std::string IniText() const { return ReadFileBytes(IniPath()); }

    TempDir dir_;
    TFormatSettings savedFormat_;
};

}  // namespace

TEST_F(ConfigurazioneTest, FileIsNamedByTheKeyAndItsFolderIsCreated) {
    auto c = Store();
    EXPECT_EQ(c->GetIniFileName(), IniPath());
    EXPECT_TRUE(DirectoryExists(dir_.File("user/Config/Brumelta")));
    EXPECT_FALSE(FileExists(IniPath()));  // made by the first write
    EXPECT_TRUE(c->IsIniFile());
    EXPECT_EQ(c->GetConfigDir(), dir_.File("user/Config/"));
    EXPECT_EQ(c->GetName(), "Brumelta\\ZelvanoVantix3");
    EXPECT_TRUE(c->HasTemplate());
}

// Two steps up from user/Config/ would put the file at the root of the test folder, which is where
// its absence is checked. The refusal comes from the constructor, before any read or write.
TEST_F(ConfigurazioneTest, NameLeadingOutOfTheFolderIsRefused) {
    EXPECT_THROW(
        TConfigurazione(dir_.File("user/Config/"), "..\\..\\fuori", TConfigurazione::ModoIni, ""),
        EInvalidOperation);
    EXPECT_FALSE(FileExists(dir_.File("fuori.ini")));
}

TEST_F(ConfigurazioneTest, EmptyFolderMeansThePerUserConfigFolder) {
    TConfigurazione c("", "Prova", TConfigurazione::ModoIni, "");
    EXPECT_EQ(c.GetConfigDir(), UserAppSubDir("Config"));
    EXPECT_EQ(c.GetIniFileName(), UserAppSubDir("Config") + "Prova.ini");
}

// The stored field separates two situations: nullptr leaves the file unwritten, while "" writes
// the key with nothing after the equals sign.
struct ReadCase {
    const char* name;
    const char* key;
    const char* stored;  // nullptr: no line at all
    std::string expected;
};

// WithParamInterface is added to the fixture instead of deriving from TestWithParam, which would
// bring in a second testing::Test base.
class ReadOrder : public ConfigurazioneTest, public testing::WithParamInterface<ReadCase> {};

// Each value is read through the typed read of its key's kind and shown as text.
TEST_P(ReadOrder, StoredThenTemplateThenCallersDefault) {
    const ReadCase& rc = GetParam();
    // The section is written in lower case but read as "Prova", so each stored case also shows
    // that section names ignore case.
    if (rc.stored != nullptr)
        WriteIni(std::string("[prova]\r\n") + rc.key + "=" + rc.stored + "\r\n");
    auto c = Store();
    std::string key = rc.key;
    std::string got;
    // The start of the key chooses the typed read. A new key has to fit one of these branches, or
    // the result stays empty. Floats are shown by std::to_string with six decimals, hence
    // "1.500000" in the table.
    if (key.rfind("Testo", 0) == 0 || key == "Spezzato" || key == "Cartella" || key == "Ignota")
        got = c->ReadString("Prova", key, "chiamante");
    else if (key.rfind("Flag", 0) == 0)
        got = c->ReadBool("Prova", key, false) ? "true" : "false";
    else if (key.rfind("Numero", 0) == 0)
        got = std::to_string(c->ReadInteger("Prova", key, -7));
    else if (key == "Reale")
        got = std::to_string(c->ReadFloat("Prova", key, -1.0));
    else if (key == "Giorno")
        got = std::to_string(static_cast<int>(c->ReadDate("Prova", key, 3.75)));
    EXPECT_EQ(got, rc.expected);
}

// Empty or absent values fall to the template and then to the caller. 969696 counts as absent in
// both places: stored, it gives the template's 42, and as template default it gives the caller's
// -7. A stored "1" or "yes" is a real value that reads as false, not a gap. An unreadable float
// skips the template's 2.5 and gives the caller's -1. In "1.234,5" the point groups thousands.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOrder,
    testing::Values(ReadCase{"StoredText", "Testo", "salvato", "salvato"},
                    ReadCase{"EmptyTextTakesTheTemplate", "Testo", "", "dal modello"},
                    ReadCase{"AbsentTextTakesTheTemplate", "Testo", nullptr, "dal modello"},
                    ReadCase{"NoTemplateDefaultTakesTheCallers", "TestoSenza", "", "chiamante"},
                    ReadCase{"KeyUnknownToTheTemplate", "Ignota", nullptr, "chiamante"},
                    ReadCase{"QuotedAttributeKeepsItsBlanks", "Cartella", nullptr,
                             "C:\\Programmi e dati"},
                    ReadCase{"UnquotedBlankEndsTheAttribute", "Spezzato", nullptr, "con"},
                    ReadCase{"BoolTrueCapitalised", "FlagSenza", "True", "true"},
                    ReadCase{"BoolTrueLower", "FlagSenza", "true", "true"},
                    ReadCase{"BoolTrueUpper", "FlagSenza", "TRUE", "true"},
                    ReadCase{"BoolOneIsFalse", "Flag", "1", "false"},
                    ReadCase{"BoolYesIsFalse", "Flag", "yes", "false"},
                    ReadCase{"EmptyBoolTakesTheTemplate", "Flag", "", "true"},
                    ReadCase{"EmptyBoolWithoutTemplateTakesTheCallers", "FlagSenza", "", "false"},
                    ReadCase{"StoredInteger", "Numero", "5", "5"},
                    ReadCase{"Integer969696IsAbsent", "Numero", "969696", "42"},
                    ReadCase{"IntegerNotANumberIsAbsent", "Numero", "cinque", "42"},
                    ReadCase{"Template969696IsAbsentToo", "NumeroAssente", nullptr, "-7"},
                    ReadCase{"IntegerWithoutTemplateDefault", "NumeroSenza", nullptr, "-7"},
                    ReadCase{"FloatWithComma", "Reale", "1,5", "1.500000"},
                    ReadCase{"FloatWithPoint", "Reale", "1.5", "1.500000"},
                    ReadCase{"FloatWithThousands", "Reale", "1.234,5", "1234.500000"},
                    ReadCase{"FloatNotANumberTakesTheCallers", "Reale", "molto", "-1.000000"},
                    ReadCase{"QuotedFloatTemplateDefault", "Reale", nullptr, "2.500000"},
                    ReadCase{"DateStored", "Giorno", "45123", "45123"},
                    ReadCase{"DateTemplateDefault", "Giorno", nullptr, "45000"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConfigurazioneTest, WritesUseTheFileEncodings) {
    auto c = Store();
    EXPECT_TRUE(c->WriteString("Prova", "Testo", "€ già"));
    EXPECT_TRUE(c->WriteBool("Prova", "Flag", true));
    EXPECT_TRUE(c->WriteBool("Prova", "FlagSenza", false));
    EXPECT_TRUE(c->WriteInteger("Prova", "Numero", -12));
    EXPECT_TRUE(c->WriteFloat("Prova", "Reale", 1234.5));
    EXPECT_TRUE(c->WriteDate("Prova", "Giorno", 45000.75));
    // The whole file is compared, so the order of the writes, the line ends and the blank line
    // closing the section count too. Booleans are capitalised, the float has a point and no
    // grouping, and the date loses its .75.
    EXPECT_EQ(IniText(),
              "[Prova]\r\nTesto=€ già\r\nFlag=True\r\nFlagSenza=False\r\nNumero=-12\r\n"
              "Reale=1234.5\r\nGiorno=45000\r\n\r\n");
}

TEST_F(ConfigurazioneTest, DateDropsItsTimeTowardZero) {
    auto c = Store();
    c->WriteDate("Prova", "Giorno", 45000.99);
    EXPECT_EQ(c->ReadDate("Prova", "Giorno", 0), 45000.0);
    // 29 December 1899 at 06:00 is day -1.
    c->WriteDate("Prova", "Giorno", -1.25);
    // Rounding down would give -2, a day too early; cutting toward zero keeps -1.
    EXPECT_EQ(c->ReadDate("Prova", "Giorno", 0), -1.0);
    // The caller's default goes through the day number too.
    EXPECT_EQ(c->ReadDate("Prova", "GiornoIgnoto", 45000.5), 45000.0);
}

// The number is stored with a point whatever the current settings are. It is written under one
// separator and read under another, in both directions, and must not change.
TEST_F(ConfigurazioneTest, FloatSurvivesAChangeOfTheDecimalSeparator) {
    auto c = Store();
    FormatSettings.DecimalSeparator = ',';
    c->WriteFloat("Prova", "Reale", 0.1);
    EXPECT_DOUBLE_EQ(c->ReadFloat("Prova", "Reale", -1), 0.1);
    FormatSettings.DecimalSeparator = '.';
    // With the comma grouping thousands, a value stored as "0,1" would be misread here.
    FormatSettings.ThousandSeparator = ',';
    EXPECT_DOUBLE_EQ(c->ReadFloat("Prova", "Reale", -1), 0.1);
    c->WriteFloat("Prova", "Reale", -2.25);
    FormatSettings.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(c->ReadFloat("Prova", "Reale", -1), -2.25);
}

TEST_F(ConfigurazioneTest, EncipheredValueRoundTripsAndIsStoredAsLettersOnly) {
    auto c = Store();
    const std::string secret = "pässwörd € §";
    // Written under "Email" and read under "EMail": the section's case must not matter for
    // enciphered values either.
    EXPECT_TRUE(c->WriteCrypted("Email", "Password", secret));
    std::string stored = c->ReadString("EMail", "Password", "");
    // Four letters per byte, the mark of the two cipher passes. ReadString returns them raw,
    // without deciphering.
    EXPECT_EQ(stored.size(), 4 * secret.size());
    EXPECT_EQ(stored.find_first_not_of("abcdefghijklmnop"), std::string::npos);
    EXPECT_EQ(c->ReadCrypted("EMail", "Password", ""), secret);
    // Another store on the same files reads it too.
    EXPECT_EQ(Store()->ReadCrypted("Email", "Password", ""), secret);
    EXPECT_EQ(c->ReadCrypted("Email", "Assente", ""), "");
}

// SHA-1 gives five 32-bit words. Counted from one, the fourth, third, second and fifth are joined
// as 32 upper-case hex digits, and d[0] is not used. EncryptText takes characters 2 to 16 of that
// text, so the order of the first two words decides whether stored values stay readable.
TEST_F(ConfigurazioneTest, EncipheredValueUsesTheDigestWordsFourThreeTwoFive) {
    auto c = Store();
    c->WriteCrypted("Email", "Password", "segreto");
    TSecHash hash;
    TSha1Digest d = hash.ComputeFile(dir_.File("user/Support.dat"));
    // 32 digits and the closing zero fit with room to spare.
    char keyText[40];
    std::snprintf(keyText, sizeof keyText, "%08X%08X%08X%08X", d[3], d[2], d[1], d[4]);
    EXPECT_EQ(c->ReadString("Email", "Password", ""),
              EncryptText("segreto", keyText, DefaultFixedCipherKey));
}

TEST_F(ConfigurazioneTest, ReplacedKeyFileSaysTheValueCannotBeRead) {
    auto c = Store();
    c->WriteCrypted("Email", "Password", "segreto");
    // The same store object is used after the swap, so it must look at the key file again for the
    // read and not keep what it derived for the write.
    WriteFileAtomically(dir_.File("user/Support.dat"), "un'altra chiave");
    try {
        c->ReadCrypted("Email", "Password", "");
        // ADD_FAILURE records the failure and carries on, where FAIL would leave the test and skip
        // the part below.
        ADD_FAILURE() << "no error for a value of another key file";
    } catch (const EValoreCifratoIllegibile& e) {
        EXPECT_NE(e.Message().find("Support.dat"), std::string::npos) << e.Message();
    }
    // A changed fixed key is refused the same way.
    WriteFileAtomically(dir_.File("user/Support.dat"), "chiave di prova");
    SetFixedCipherKey("AltraChiave12345");
    EXPECT_NE(c->ReadCrypted("Email", "Password", ""), "segreto");
}

TEST_F(ConfigurazioneTest, MissingKeyFileRaisesTheDigestError) {
    // Building the store with a missing key file is allowed; the error comes only when a value has
    // to be enciphered.
    auto c = Store(dir_.File("user/Mancante.dat"));
    try {
        c->WriteCrypted("Email", "Password", "segreto");
        ADD_FAILURE() << "no error without a key file";
    } catch (const ESecHashException& e) {
        EXPECT_EQ(e.Message(), "File not found !");
    }
    // The error comes before anything is written, so not even an empty settings file appears.
    EXPECT_FALSE(FileExists(IniPath()));
}

// Neither store may answer from an old copy: each read has to reflect the file as it is now,
// whoever wrote it.
TEST_F(ConfigurazioneTest, TwoStoresAndOutsideChangesAreSeenAsOnDisk) {
    auto a = Store();
    auto b = Store();
    a->WriteString("Prova", "Testo", "da a");
    EXPECT_EQ(b->ReadString("Prova", "Testo", ""), "da a");
    b->WriteInteger("Prova", "Numero", 7);
    // The second store's write must keep the key that the first one had put there, so a write
    // changes its own key and leaves the others.
    EXPECT_EQ(a->ReadString("Prova", "Testo", ""), "da a");
    EXPECT_EQ(a->ReadInteger("Prova", "Numero", 0), 7);
    // Replaces the whole file, so Numero is gone from it and the last read falls back to the
    // template's 42 instead of the earlier 7.
    WriteIni("[Prova]\r\nTesto=da fuori\r\n");
    EXPECT_EQ(a->ReadString("Prova", "Testo", ""), "da fuori");
    EXPECT_EQ(a->ReadInteger("Prova", "Numero", 0), 42);
}

TEST_F(ConfigurazioneTest, FailedWriteRaisesAndKeepsTheOldValue) {
    auto c = Store();
    c->WriteString("Prova", "Testo", "vecchio");
    {
        FailingFileLayer failing(1, 0);
        // The block limits the failing layer to the one write. The reads below need the normal
        // file layer back.
        ScopedFileLayer scoped(failing);
        EXPECT_THROW(c->WriteString("Prova", "Testo", "nuovo"), EFCreateError);
    }
    EXPECT_EQ(c->ReadString("Prova", "Testo", ""), "vecchio");
    // The file is unchanged byte for byte, so the failure must not leave a half-written or emptied
    // file.
    EXPECT_EQ(IniText(), "[Prova]\r\nTesto=vecchio\r\n\r\n");
}

struct FieldTypeCase {
    const char* section;
    const char* key;
    int type;
};

class FieldTypes : public ConfigurazioneTest, public testing::WithParamInterface<FieldTypeCase> {};

TEST_P(FieldTypes, WordsMatchInAnyCase) {
    auto c = Store();
    EXPECT_EQ(c->GetFieldType(GetParam().section, GetParam().key), GetParam().type);
}

// BOOL and BOOLEAN give one type, as do INT and INTEGER, and the words match in any case. A key or
// section that the template lacks gives tcNessuno and no error.
INSTANTIATE_TEST_SUITE_P(Cases, FieldTypes,
                         testing::Values(FieldTypeCase{"Prova", "Testo", tcStringa},
                                         FieldTypeCase{"Prova", "Flag", tcBooleano},
                                         FieldTypeCase{"Prova", "FlagSenza", tcBooleano},
                                         FieldTypeCase{"Prova", "Numero", tcIntero},
                                         FieldTypeCase{"Prova", "NumeroSenza", tcIntero},
                                         FieldTypeCase{"Prova", "Reale", tcFloat},
                                         FieldTypeCase{"Prova", "Giorno", tcData},
                                         FieldTypeCase{"Prova", "Segreto", tcStringaCifrata},
                                         FieldTypeCase{"prova", "cartella", tcCartella},
                                         FieldTypeCase{"Altra Pagina", "Uno", tcScelta},
                                         FieldTypeCase{"Altra Pagina", "Due", tcSceltaFissa},
                                         FieldTypeCase{"Altra Pagina", "Tre", tcIndiceScelta},
                                         FieldTypeCase{"Prova", "Ignota", tcNessuno},
                                         FieldTypeCase{"Ignota", "Testo", tcNessuno}));

TEST_F(ConfigurazioneTest, TemplateGivesWidthsSectionsAndKeysInFileOrder) {
    auto c = Store();
    EXPECT_EQ(c->GetFieldWidth("Prova", "Numero"), 80);
    // A width that is not a number and a width that is missing both come back as -1, so callers
    // need a single test.
    EXPECT_EQ(c->GetFieldWidth("Prova", "NumeroSenza"), -1);
    EXPECT_EQ(c->GetFieldWidth("Prova", "Testo"), -1);
    EXPECT_EQ(c->SectionCount(), 2);
    EXPECT_EQ(c->GetSectionName(0), "Prova");
    EXPECT_EQ(c->GetSectionName(1), "Altra Pagina");
    EXPECT_EQ(c->IndexOfSection("ALTRA PAGINA"), 1);
    EXPECT_EQ(c->IndexOfSection("Nessuna"), -1);
    // Keys come in the order of the template, not sorted: Uno, Due, Tre.
    EXPECT_EQ(c->GetSectionKeys("Altra Pagina")->ToVector(),
              (std::vector<std::string>{"Uno", "Due", "Tre"}));
    EXPECT_EQ(c->GetTemplateValue("Prova", "Cartella", "DEFAULTVALUE"), "C:\\Programmi e dati");
}

// When a name occurs twice the first item wins, and only the first equals sign splits name from
// value, so "A=x=y" gives "x=y". Within a quoted item a doubled quote stands for one. The function
// is static and needs no store.
TEST(TemplateAttribute, FirstMatchingItemAndItemsWithoutEqualsNameNothing) {
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("FieldType=INT,DefaultValue=3", "defaultvalue"),
              "3");
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("A=1,A=2", "A"), "1");
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("A=x=y", "A"), "x=y");
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("FieldType,INT", "FieldType"), "");
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("", "FieldType"), "");
    EXPECT_EQ(TConfigurazione::GetTemplateAttribute("\"X=a \"\"b\"\"\"", "X"), "a \"b\"");
}

TEST_F(ConfigurazioneTest, WithoutTemplateReadsFallBackToTheCallersDefault) {
    // Deleted before the store is built, so the store starts without a template.
    DeleteFile(dir_.File("app/Config/Settings.tpl"));
    auto c = Store();
    EXPECT_FALSE(c->HasTemplate());
    EXPECT_EQ(c->ReadString("Prova", "Testo", "chiamante"), "chiamante");
    EXPECT_EQ(c->ReadInteger("Prova", "Numero", -7), -7);
    EXPECT_EQ(c->GetFieldType("Prova", "Testo"), 0);
    EXPECT_EQ(c->GetFieldWidth("Prova", "Numero"), -1);
    EXPECT_EQ(c->GetSectionKeys("Prova")->Count(), 0);
    EXPECT_EQ(c->IndexOfSection("Prova"), -1);
    // The template lists the keys to be saved. Without it there is nothing to save, and no backup
    // file is made.
    c->SaveBackup();
    EXPECT_FALSE(FileExists(dir_.File("user/Config/Settings.bkp")));
}

TEST_F(ConfigurazioneTest, RestoreBringsBackEverySettingAsItWasAtTheSnapshot) {
    // A section from an earlier backup that the template does not know. Saving must leave it in
    // place, as checked at the end.
    WriteFileAtomically(dir_.File("user/Config/Settings.bkp"), "[Vecchia]\r\nChiave=resta\r\n");
    auto c = Store();
    c->WriteString("Prova", "Testo", "prima");
    c->WriteInteger("Prova", "Numero", 5);
    c->WriteCrypted("Prova", "Segreto", "segreto");
    // Outside the template, so neither saved nor restored: the later change to "cambiato" must
    // survive the restore.
    c->WriteString("Fuori", "Modello", "non toccato");
    c->SaveBackup();

    c->WriteString("Prova", "Testo", "dopo");
    c->WriteInteger("Prova", "Numero", 6);
    c->WriteCrypted("Prova", "Segreto", "altro");
    c->WriteBool("Prova", "Flag", false);  // absent at the snapshot
    c->WriteFloat("Prova", "Reale", 9.5);  // absent at the snapshot
    c->WriteString("Fuori", "Modello", "cambiato");
    c->RestoreBackup();

    EXPECT_EQ(c->ReadString("Prova", "Testo", ""), "prima");
    EXPECT_EQ(c->ReadInteger("Prova", "Numero", 0), 5);
    EXPECT_EQ(c->ReadCrypted("Prova", "Segreto", ""), "segreto");
    // The caller passes false, so true can only come from the template. The value written after
    // the snapshot is therefore really gone.
    EXPECT_TRUE(c->ReadBool("Prova", "Flag", false));  // the template default again
    EXPECT_DOUBLE_EQ(c->ReadFloat("Prova", "Reale", 0), 2.5);
    EXPECT_EQ(c->ReadString("Fuori", "Modello", ""), "cambiato");  // not in the template

    std::string backup = ReadFileBytes(dir_.File("user/Config/Settings.bkp"));
    EXPECT_NE(backup.find("[Vecchia]\r\nChiave=resta"), std::string::npos);
    EXPECT_NE(backup.find("Testo=prima\r\n"), std::string::npos);
    // A key absent at the snapshot is saved as an empty entry. That lets the restore blank a value
    // written later, and an empty value reads as the template's default.
    EXPECT_NE(backup.find("Flag=\r\n"), std::string::npos);
}

class RegistroMode : public ConfigurazioneTest {
protected:
    // The first argument is left empty because values go to the registry. The key file is the one
    // the INI stores use.
    std::unique_ptr<TConfigurazione> Registry() {
        return std::make_unique<TConfigurazione>("", "Brumelta\\ZelvanoVantix3",
                                                 TConfigurazione::ModoRegistro,
                                                 dir_.File("user/Support.dat"));
    }
};

TEST_F(RegistroMode, TypedValuesRoundTripInTheUsersStore) {
    auto r = Registry();
    EXPECT_FALSE(r->IsIniFile());
    // Levels are joined by commas, while the backslash inside the name is kept and separates
    // levels as well.
    EXPECT_EQ(r->GetRegistryKey(), "Software,Brumelta\\ZelvanoVantix3");
    EXPECT_EQ(r->GetConfigDir(), UserAppSubDir("Config"));
    EXPECT_TRUE(r->WriteString("Prova", "Testo", "registro"));
    EXPECT_TRUE(r->WriteBool("Prova", "Flag", false));
    EXPECT_TRUE(r->WriteInteger("Prova", "Numero", -3));
    EXPECT_TRUE(r->WriteFloat("Prova", "Reale", 0.1));
    EXPECT_TRUE(r->WriteDate("Prova", "Giorno", 45000.5));
    EXPECT_TRUE(r->WriteCrypted("Prova", "Segreto", "s€greto"));
    // Read through a second store, which shows that the values were saved and not just held in the
    // first object.
    auto again = Registry();
    EXPECT_EQ(again->ReadString("Prova", "Testo", ""), "registro");
    EXPECT_FALSE(again->ReadBool("Prova", "Flag", true));
    EXPECT_EQ(again->ReadInteger("Prova", "Numero", 0), -3);
    // Compared exactly, so the double must come back bit for bit.
    EXPECT_EQ(again->ReadFloat("Prova", "Reale", 0), 0.1);
    EXPECT_EQ(again->ReadDate("Prova", "Giorno", 0), 45000.0);
    EXPECT_EQ(again->ReadCrypted("Prova", "Segreto", ""), "s€greto");
    // Nothing went to an INI file of the store's name.
    EXPECT_FALSE(FileExists(UserAppSubDir("Config") + "Brumelta/ZelvanoVantix3.ini"));
}

TEST_F(RegistroMode, DefaultsAndMistypedValues) {
    auto r = Registry();
    // Texts: the caller's default before the template's.
    EXPECT_EQ(r->ReadString("Prova", "Testo", "chiamante"), "chiamante");
    EXPECT_EQ(r->ReadString("Prova", "Testo", ""), "dal modello");
    // A number stored under a text key counts as absent, so the caller's default is given and not
    // "5".
    r->WriteInteger("Prova", "Testo", 5);
    EXPECT_EQ(r->ReadString("Prova", "Testo", "chiamante"), "chiamante");
    // Numbers: the template's default before the caller's.
    EXPECT_EQ(r->ReadInteger("Prova", "Numero", -7), 42);
    // The reverse case: the text "5" is not converted to a number, and the read goes on to the
    // template's 42.
    r->WriteString("Prova", "Numero", "5");
    EXPECT_EQ(r->ReadInteger("Prova", "Numero", -7), 42);
    EXPECT_EQ(r->ReadInteger("Prova", "NumeroSenza", -7), -7);
    EXPECT_TRUE(r->ReadBool("Prova", "Flag", false));
}

TEST_F(RegistroMode, SectionsWithBlanksOpenNestedLevels) {
    // Comma, backslash and blank all separate levels, so the section "Altra Pagina" becomes two
    // nested keys and not one key with a blank in its name.
    EXPECT_EQ(TRegistro::KeyPathOfLevels("Software,Brumelta\\ZelvanoVantix3,Altra Pagina"),
              "Software\\Brumelta\\ZelvanoVantix3\\Altra\\Pagina");
    auto r = Registry();
    r->WriteString("Altra Pagina", "Uno", "x");
    TRegistro store;
    // The lookup is in lower case, so key names are matched without regard to case.
    EXPECT_TRUE(store.KeyExists("software\\brumelta\\zelvanovantix3\\altra\\pagina"));
}

TEST_F(RegistroMode, SnapshotAndRestore) {
    auto r = Registry();
    r->WriteInteger("Prova", "Numero", 1);
    r->SaveBackup();
    r->WriteInteger("Prova", "Numero", 2);
    r->WriteString("Prova", "Testo", "dopo");
    r->RestoreBackup();
    EXPECT_EQ(r->ReadInteger("Prova", "Numero", 0), 1);
    // The text did not exist at the snapshot, so the restore removes its effect and the template's
    // default shows again, as in INI mode.
    EXPECT_EQ(r->ReadString("Prova", "Testo", ""), "dal modello");
}

TEST_F(ConfigurazioneTest, UnknownModeReadsDefaultsAndRefusesWrites) {
    // Mode 7 is neither INI nor registry. Reads then go straight to the caller's default even
    // though the template exists, which is why Numero gives -7 and not 42. Writes return false and
    // do not throw.
    TConfigurazione c(dir_.File("user/Config/"), "Prova", 7, "");
    EXPECT_EQ(c.ReadString("Prova", "Testo", "chiamante"), "chiamante");
    EXPECT_EQ(c.ReadInteger("Prova", "Numero", -7), -7);
    EXPECT_FALSE(c.ReadBool("Prova", "Flag", false));
    EXPECT_FALSE(c.WriteString("Prova", "Testo", "x"));
    EXPECT_FALSE(c.WriteInteger("Prova", "Numero", 1));
}

TEST_F(ConfigurazioneTest, CaptionsAndHintsComeOnlyFromTheLanguageFile) {
    auto c = Store();
    // The messages are global, so they are cleared first to see the fallbacks: a caption falls
    // back to its own key, a hint to an empty text.
    FreeLanguageMessages();
    EXPECT_EQ(c->GetSectionCaptions()->ToVector(),
              (std::vector<std::string>{"Config.Prova", "Config.Altra Pagina"}));
    EXPECT_EQ(c->GetCaption("Prova", "Numero"), "Prova.Numero");
    EXPECT_EQ(c->GetHint("Prova", "Numero"), "");
    EXPECT_EQ(c->GetConfigText("Prova", "Hint", ""), "");

    // The entries cover a key in lower case, which must still match, and one with nothing after
    // the equals sign, which counts as no translation and leaves "Config.Altra Pagina" in the
    // list.
    WriteFileAtomically(dir_.File("Prova.lng"),
                        "*Config.Prova=Pagina di prova\r\n"
                        "*config.prova.numero=Un numero\r\n"
                        "*Config.Prova.Numero.Hint=Quanti ne vuoi\r\n"
                        "*Config.Prova.Hint=Le prove§della pagina\r\n"
                        "*Config.Altra Pagina=\r\n");
    LoadLanguageMessages(dir_.File("Prova.lng"));
    EXPECT_EQ(c->GetSectionCaptions()->ToVector(),
              (std::vector<std::string>{"Pagina di prova", "Config.Altra Pagina"}));
    EXPECT_EQ(c->GetCaption("Prova", "Numero"), "Un numero");
    EXPECT_EQ(c->GetHint("Prova", "Numero"), "Quanti ne vuoi");
    EXPECT_EQ(c->GetConfigText("Prova", "Hint", ""), "Le prove§della pagina");
    EXPECT_EQ(c->GetCaption("Prova", "Testo"), "Prova.Testo");
    // Releases the loaded texts, which would otherwise stay in force for later tests.
    FreeLanguageMessages();
}
