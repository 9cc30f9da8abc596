/*
 * Checks how print styles map to template files and how templates travel between folders. A style
 * is a file named type.style.frf: "Predefinito" lives in the Default folder, the others in the
 * company's Report folder. The tests follow this from file name to list, to the choice of the
 * initial entry, and on to the copies: common templates into a company, shipped ones into the
 * shared folder. The last test covers the commands that ask the user first, with answers queued in
 * advance.
 */
#include "mainwindow/stampa/FormatiStampa.h"

#include <gtest/gtest.h>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "tests/documents/Tabelle.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

using Voci = std::vector<std::string>;

class FormatiStampa : public ::testing::Test {
protected:
    // Takes a path relative to the temporary folder and creates the folders above it, so tests can
    // name nested files directly.
    void File(const std::string& percorso, const std::string& contenuto = "x") {
        ForceDirectories(ExtractFilePath(dir_.File(percorso)));
        WriteFileAtomically(dir_.File(percorso), contenuto);
    }
    TempDir dir_;
    // Built from dir_'s path, so it has to be declared after it.
    TFormatiStampa formati_{dir_.Path(), "Rossi"};
};

TEST_F(FormatiStampa, FileNamesByStyleAndType) {
    EXPECT_EQ(formati_.FileFormatoStampa("Predefinito", "FT"),
              dir_.File("Default/FT.Predefinito.frf"));
    // Asking for the default style's file creates its folder as a side effect. Asking for a
    // company style does not, as the check on "Rossi" at the end of this test shows.
    EXPECT_TRUE(DirectoryExists(dir_.File("Default")));
    EXPECT_EQ(formati_.FileFormatoStampa("Moderno", "NA"),
              dir_.File("Rossi/Report/NA.Moderno.frf"));
    // Only "Predefinito" with its exact spelling is the shipped default.
    EXPECT_EQ(formati_.FileFormatoStampa("predefinito", "FT"),
              dir_.File("Rossi/Report/FT.predefinito.frf"));
    // True selects the templates common to all companies, false those of the company given to the
    // constructor.
    EXPECT_EQ(formati_.CartellaFormatiStampa(true), dir_.File("Report/"));
    EXPECT_EQ(formati_.CartellaFormatiStampa(false), dir_.File("Rossi/Report/"));
    EXPECT_FALSE(DirectoryExists(dir_.File("Rossi")));
}

TEST_F(FormatiStampa, StylesOfATypeFromTheCompanyFolder) {
    for (const char* f :
         {"FT.Moderno.frf", "NA.Moderno.frf", "ft.Classico.frf", "FT.Nuovo.rev2.frf",
          "FTX.Altro.frf", "FT.Moderno.bak", "Empty.frf", "ft.moderno.FRF"})
        File(std::string("Rossi/Report/") + f);
    // The type matches in any case, so ft.Classico.frf counts. FT.Moderno.frf and ft.moderno.FRF
    // give a single entry. Only the first dot separates the type, hence "Nuovo.rev2", and it must
    // follow the type directly, which leaves out FTX. The .bak file and Empty.frf are no styles of
    // FT.
    EXPECT_EQ(formati_.ElencoFormatiStampa("FT"), (Voci{"Classico", "Moderno", "Nuovo.rev2"}));
    EXPECT_EQ(formati_.ElencoFormatiStampa("NA"), (Voci{"Moderno"}));
    // The list is framed by two fixed entries, the default first and the creation command last;
    // positions in it are therefore one higher than in ElencoFormatiStampa.
    EXPECT_EQ(formati_.VociStile("NA"), (Voci{"Predefinito", "Moderno", "Crea nuovo"}));
    // Every listed style leads back to a file that is there.
    for (const std::string& stile : formati_.ElencoFormatiStampa("FT"))
        EXPECT_TRUE(FileExists(formati_.FileFormatoStampa(stile, "FT"))) << stile;
    EXPECT_FALSE(formati_.AziendaSenzaFormati());
}

TEST_F(FormatiStampa, CompanyWithoutTemplatesCopiesTheCommonOnes) {
    // A company whose folder does not exist yet counts as having no templates.
    EXPECT_TRUE(formati_.AziendaSenzaFormati());
    EXPECT_EQ(formati_.VociStile("FT"), (Voci{"Predefinito", "Crea nuovo"}));
    File("Report/FT.Moderno.frf", "comune");
    File("Report/Extra/Logo.png", "logo");
    // This name merely begins like a template's; it must not keep the common FT.Moderno.frf from
    // being copied beside it.
    File("Rossi/Report/FT.Moderno.frf.txt", "vecchio");
    // The result is 0 although two files are copied, so it is not a count of copies. Subfolders
    // such as Extra come along.
    EXPECT_EQ(formati_.ImportaFormatiComuni(), 0);
    EXPECT_EQ(ReadFileBytes(dir_.File("Rossi/Report/FT.Moderno.frf")), "comune");
    EXPECT_EQ(ReadFileBytes(dir_.File("Rossi/Report/Extra/Logo.png")), "logo");
    EXPECT_EQ(formati_.VociStile("FT"), (Voci{"Predefinito", "Moderno", "Crea nuovo"}));
}

// The result is a position in voci. The type's row in the table is tried first, then the
// configured style, and position 0, "Predefinito", is what remains when neither is in the list.
TEST(IndiceFormatoPredefinito, TableThenSettingThenPredefinito) {
    const Voci voci{"Predefinito", "Moderno", "Classico", "Crea nuovo"};
    auto formati = CreaTabella({{"Tipologia", ftString, 2}, {"Formato", ftString, 64}});
    Aggiungi(*formati, {{"Tipologia", "NA"}, {"Formato", "Classico"}});
    Aggiungi(*formati, {{"Tipologia", "FT"}, {"Formato", "Moderno"}});
    // "Sparito" is missing from voci on purpose, so PV has a row that leads nowhere and must fall
    // through to the setting.
    Aggiungi(*formati, {{"Tipologia", "PV"}, {"Formato", "Sparito"}});
    struct Caso {
        const char* tipo;
        const char* impostato;
        int atteso;
    };
    // For FT the row gives "Moderno", position 1, and the setting "Classico" is ignored. For PV
    // the row fails and "Classico" gives 2, but "moderno" in lower case matches nothing and gives
    // 0. DT has no row, so its setting alone decides.
    const Caso casi[] = {
        {"FT", "Classico", 1},                         // the table wins
        {"NA", "", 2},         {"PV", "Classico", 2},  // the table's style has no file: the setting
        {"PV", "moderno", 0},                          // a style counts only with its exact text
        {"DT", "Moderno", 1},  {"DT", "", 0},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(IndiceFormatoPredefinito(voci, formati.get(), c.tipo, c.impostato), c.atteso)
            << c.tipo << " " << c.impostato;
    // A null table is allowed and simply skips to the setting.
    EXPECT_EQ(IndiceFormatoPredefinito(voci, nullptr, "FT", "Classico"), 2);
}

// Applies to names for new styles. It is stricter than the listing: "Nuovo.rev2" is refused here,
// while an existing file with that style is still listed.
TEST(StileValido, RefusesDotsAndReservedNames) {
    for (const char* buono : {"Moderno", "Con spazi", "Stile_2"})
        EXPECT_TRUE(StileValido(buono)) << buono;
    for (const char* cattivo :
         {"", "  ", "Nuovo.rev2", "a/b", "a\\b", "Predefinito", "Crea nuovo", "x:y", "..", "a*b"})
        EXPECT_FALSE(StileValido(cattivo)) << cattivo;
}

TEST(FormatiDistribuiti, InstallNeverReplacesARestoreDoes) {
    // The first folder plays the installed program, the source of the copies; the second is the
    // shared folder that receives them.
    TempDir programma, condivisa;
    auto scrivi = [](const std::string& percorso, const std::string& contenuto) {
        ForceDirectories(ExtractFilePath(percorso));
        WriteFileAtomically(percorso, contenuto);
    };
    scrivi(programma.File("Default/FT.Predefinito.frf"), "nuovo");
    scrivi(programma.File("Default/Empty.frf"), "vuoto");
    scrivi(programma.File("Report/FT.Moderno.frf"), "moderno");
    // Spelled in lower case to show that names are compared without regard to case: the shipped
    // FT.Predefinito.frf must count as already present.
    scrivi(condivisa.File("Default/ft.predefinito.frf"), "dell'utente");
    scrivi(condivisa.File("Report/FT.Mio.frf"), "mio");
    EXPECT_EQ(InstallaFormatiDistribuiti(programma.Path(), condivisa.Path()), 0);
    EXPECT_EQ(ReadFileBytes(condivisa.File("Default/FT.Predefinito.frf")), "dell'utente");
    EXPECT_EQ(ReadFileBytes(condivisa.File("Default/Empty.frf")), "vuoto");
    EXPECT_EQ(ReadFileBytes(condivisa.File("Report/FT.Moderno.frf")), "moderno");
    // The restore overwrites the user's version of a shipped template, but leaves FT.Mio.frf alone
    // because no shipped file has that name.
    EXPECT_EQ(RipristinaFormatiDistribuiti(programma.Path(), condivisa.Path()), 0);
    EXPECT_EQ(ReadFileBytes(condivisa.File("Default/FT.Predefinito.frf")), "nuovo");
    EXPECT_EQ(ReadFileBytes(condivisa.File("Report/FT.Mio.frf")), "mio");
}

// The first start over the folder the build installs: every shipped summary template, the
// ledger's and the custom summaries reach the shared folder, and what the user changed stays.
TEST(FormatiDistribuiti, TheShippedSummariesReachTheSharedFolderWithoutReplacingTheUsers) {
    // Ends with a slash because the relative names below are appended directly.
    const std::string programma = std::string(ZV_PROGRAM_DIR) + "/";
    const char* const kSpediti[] = {
        "Default/Riepilogo FatOrz.frf",
        "Default/Riepilogo FatVrt.frf",
        "Default/Riepilogo CliOrz.frf",
        "Default/Riepilogo CliVrt.frf",
        "Default/Riepilogo.Aggregazione.Articoli.Fat.Orz.frf",
        "Default/Riepilogo.Aggregazione.Articoli.Fat.Vrt.frf",
        "Default/Riepilogo.Aggregazione.Articoli.Cli.Orz.frf",
        "Default/Riepilogo.Aggregazione.Articoli.Cli.Vrt.frf",
        "Default/Mastrino Cliente.frf",
        "CustomRieps/Fatturato per cliente e mese.rpg",
    };
    // Skips the whole test when the build has not installed a template; the comparison below needs
    // every source file.
    for (const char* f : kSpediti)
        if (!FileExists(programma + f)) GTEST_SKIP() << "not installed: " << f;
    TempDir condivisa;
    ForceDirectories(condivisa.File("Default"));
    ForceDirectories(condivisa.File("CustomRieps"));
    // One changed file in each of the two folders, so both are shown to keep the user's version
    // while the other eight are copied byte for byte.
    WriteFileAtomically(condivisa.File("Default/Riepilogo FatOrz.frf"), "dell'utente");
    WriteFileAtomically(condivisa.File("CustomRieps/Fatturato per cliente e mese.rpg"), "mio");
    EXPECT_EQ(InstallaFormatiDistribuiti(programma, condivisa.Path()), 0);
    for (const char* f : kSpediti) {
        // Names the file in a failure message, since the comparisons below show only contents.
        SCOPED_TRACE(f);
        const std::string copia = ReadFileBytes(condivisa.File(f));
        if (std::string(f) == "Default/Riepilogo FatOrz.frf")
            EXPECT_EQ(copia, "dell'utente");
        else if (std::string(f) == "CustomRieps/Fatturato per cliente e mese.rpg")
            EXPECT_EQ(copia, "mio");
        else
            EXPECT_EQ(copia, ReadFileBytes(programma + f));
    }
    // The statements stay in the program folder, where the summaries read them.
    EXPECT_FALSE(DirectoryExists(condivisa.File("Statements")));
}

}  // namespace

namespace {

// Each command is called with a No and then a Yes, checking the disk after each call. Answers are
// used up in order, so one question too many or too few would shift all the later ones.
TEST(ComandiFormati, QuestionsDecideWhatIsCopied) {
    TempDir dir, programma;
    ScriptedUi ui;
    TFormatiStampa formati(dir.Path(), "Rossi");
    ForceDirectories(dir.File("Report"));
    WriteFileAtomically(dir.File("Report/FT.Moderno.frf"), "comune");
    ui.AnswerMessage(IDNO).AnswerMessage(IDYES);
    EXPECT_FALSE(VerificaFormatiAzienda(formati));
    EXPECT_EQ(ui.Last().caption.find("52"), std::string::npos);
    // Declining copies nothing, so the company still lacks templates and the next call asks again.
    EXPECT_TRUE(formati.AziendaSenzaFormati());
    EXPECT_TRUE(VerificaFormatiAzienda(formati));
    EXPECT_EQ(formati.ElencoFormatiStampa("FT"), (Voci{"Moderno"}));
    EXPECT_FALSE(VerificaFormatiAzienda(formati));  // asked no more once it has templates

    // Restore: without shipped templates an error, with them a confirmation.
    ui.AnswerMessage(IDOK);
    // The program folder is still empty here, so the one queued OK closes an error box and no
    // confirmation follows.
    EXPECT_FALSE(RipristinaFormati(programma.Path(), dir.Path()));
    ForceDirectories(programma.File("Default"));
    WriteFileAtomically(programma.File("Default/FT.Predefinito.frf"), "nuovo");
    ui.AnswerMessage(IDNO).AnswerMessage(IDYES);
    EXPECT_FALSE(RipristinaFormati(programma.Path(), dir.Path()));
    EXPECT_FALSE(FileExists(dir.File("Default/FT.Predefinito.frf")));
    EXPECT_TRUE(RipristinaFormati(programma.Path(), dir.Path()));
    EXPECT_EQ(ReadFileBytes(dir.File("Default/FT.Predefinito.frf")), "nuovo");
    EXPECT_EQ(ui.Last().caption.find("Conferma ripristino") != std::string::npos, true)
        << ui.Last().caption;

    ui.AnswerMessage(IDOK);
    // Zero is refused with one box, which takes the queued OK; 2 passes without asking anything.
    EXPECT_FALSE(FormatoModificabile(0));
    EXPECT_TRUE(FormatoModificabile(2));
    // No answer is left over, so every expected box really appeared.
    EXPECT_EQ(ui.Pending(), 0);
}

}  // namespace
