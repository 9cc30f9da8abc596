/*
 * Checks when stored data counts as outdated and what the upgrade does to a data folder:
 * questions, backup, table and document files. The state carried from one start to the next is two
 * settings under "Versioning": the version in "Database" and the flag "AggiornamentoInCorso".
 * Tests put files and settings in place, queue the answers in a ScriptedUi and then call Crea,
 * inside which the ControlloVersioneDati hook runs the check. Answers therefore have to be queued
 * before Crea. Afterwards the tests read the settings, the message history and the files back from
 * disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/VersioneDati.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/ui/UiService.h"
#include "platform/zip/Zip.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/ScriptedUi.h"

using VersioneDatiTest = DataFolderTest;

// One row of the version check table. `name` becomes the suffix of the generated test, so it has
// to be unique and made of letters, digits or underscores, as googletest demands of parameter
// names.
struct VersionCase {
    const char* name;
    const char* stored;  // null: none stored
    bool inCorso;
    bool due;
};

class StoredVersion : public DataFolderTest, public testing::WithParamInterface<VersionCase> {};

// The flag is written in each case, false included, so a value left from elsewhere cannot decide
// the result. The version is written only when the case has one.
TEST_P(StoredVersion, UpgradeIsDueForOlderVersionsOrAnUnfinishedOne) {
    const VersionCase& c = GetParam();
    InitSettings();
    if (c.stored) GetConfigurazione()->WriteString("Versioning", "Database", c.stored);
    GetConfigurazione()->WriteBool("Versioning", "AggiornamentoInCorso", c.inCorso);
    EXPECT_EQ(VersioneDati::VerificaVersioneDati(), c.due);
    FreeConfigurazioni();
}

// The expected results pin two rules. An unfinished upgrade is due even when the stored version is
// the current 3.8.9. Versions compare group by group as numbers: "3.10" counts as newer than
// "3.8.9" because 10 > 8, whereas a plain text comparison would put it first, since '1' sorts
// before '8', and would start an upgrade on newer data.
INSTANTIATE_TEST_SUITE_P(
    Versions, StoredVersion,
    testing::Values(VersionCase{"Older", "3.8.0", false, true},
                    VersionCase{"Current", "3.8.9", false, false},
                    VersionCase{"BeforeTheNatureSubCodes", "3.8.8", false, true},
                    VersionCase{"None", nullptr, false, true},
                    VersionCase{"CurrentButUnfinished", "3.8.9", true, true},
                    VersionCase{"Newer", "3.9.0", false, false},
                    VersionCase{"NewerWithTwoDigitGroup", "3.10", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first case also shows that blanks around the argument and around its value do not matter,
// and that arguments before the switch are passed over. A value other than 1, such as "yes", does
// not count as consent.
TEST(ForcedUpgrade, OnlyExactlyOneAfterTheSwitchForcesIt) {
    using V = std::vector<std::string>;
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{"-log", "  FORCE_DATA_UPDATE: 1  "}), true);
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{"FORCE_DATA_UPDATE:1"}), true);
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{"FORCE_DATA_UPDATE:yes"}), false);
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{"FORCE_DATA_UPDATE:0"}), false);
    // The first such argument decides.
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{"FORCE_DATA_UPDATE:0", "FORCE_DATA_UPDATE:1"}),
              false);
    EXPECT_EQ(VersioneDati::ForzaAggiornamentoDati(V{}), false);
}

// A data folder without any file has nothing to upgrade, also when the upgrade is forced or was
// left unfinished: it takes the program's version without a question, a copy or a stage.
TEST_F(VersioneDatiTest, AnEmptyDataFolderTakesTheProgramsVersionWithoutAQuestion) {
    // Two rounds on the same folder, one plain and one forced. Both start with the in-progress
    // flag set, so each has a reason to upgrade that the empty folder must outweigh.
    for (const std::vector<std::string>& argomenti :
         {std::vector<std::string>{}, std::vector<std::string>{"FORCE_DATA_UPDATE:1"}}) {
        ScriptedUi ui;
        TOpzioniDC opzioni;
        opzioni.ControlloVersioneDati = [argomenti](TDC& dc) {
            return VersioneDati::ControllaVersioneDati(dc, argomenti);
        };
        bool aggiornato = false;
        opzioni.AggiornaTabelle = [&](TDC&) { aggiornato = true; };
        InitSettings();
        GetConfigurazione()->WriteBool("Versioning", "AggiornamentoInCorso", true);
        Crea(std::move(opzioni));
        // No answer was queued, so an empty history shows that the version was taken over without
        // asking.
        EXPECT_EQ(ui.History().size(), 0u);
        EXPECT_EQ(dc->ModalitaSoloBackup, false);
        EXPECT_EQ(aggiornato, false);
        EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), TDC::VersioneDati);
        // The default passed here is the opposite of the expected result: a flag that was removed
        // instead of written as false would read as true and fail the check.
        EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", true), false);
        EXPECT_FALSE(DirectoryExists(Shared() + "UpgradeBackups"));
        // The objects and the settings of this round are dropped so that the next one goes through
        // a complete start again.
        dc.reset();
        vantix.reset();
        FreeConfigurazioni();
    }
}

TEST_F(VersioneDatiTest, RefusingLeavesBackupOnlyModeAndTheSettingsAsTheyWere) {
    ScriviDitte({{"DITTA1", {}}});
    ScriptedUi ui;
    // The first question is answered with yes and the second with no. Two entries in the history
    // then show that the refusal ended the dialogue, without a backup notice or a further
    // question.
    ui.AnswerMessage(IDYES).AnswerMessage(IDNO);
    TOpzioniDC opzioni;
    opzioni.ControlloVersioneDati = [](TDC& dc) {
        return VersioneDati::ControllaVersioneDati(dc, {});
    };
    bool aggiornato = false;
    opzioni.AggiornaTabelle = [&](TDC&) { aggiornato = true; };
    Crea(std::move(opzioni));
    EXPECT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(dc->ModalitaSoloBackup, true);
    EXPECT_EQ(aggiornato, false);
    // The company written at the top is on disk, so zero rows mean that the company list was not
    // loaded after the refusal.
    EXPECT_EQ(dc->TabellaDitta.RecordCount(), 0);
    // An empty text is the default given here: no version was recorded, so the next start finds
    // the upgrade due again.
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "");
    EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false), false);
}

TEST_F(VersioneDatiTest, AcceptedUpgradeRunsTheStagesInsideTheFlag) {
    ScriviDitte({{"DITTA1", {}}});
    // This customer has a bank but no payment mode. The upgrade is expected to carry "Banca Uno"
    // over into ModalitaPagamento.
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Rossi"}, {"BancaAppoggio", "Banca Uno"}}});
    // The first article lacks a price list and should get "Standard"; the second has "Ingrosso"
    // and should keep it.
    ScriviTabella(Shared() + "Data/DITTA1/Articoli.DAT", "TabellaArticoli",
                  {{{"Nome", "Vite"}}, {{"Nome", "Dado"}, {"Listino", "Ingrosso"}}});
    // Two index rows that differ in IvaSeparata alone. For both ImportoComplessivo is 100 + 22 -
    // 20 = 102, the withholding being stored as a negative amount. ImportoPagare stays 102 in the
    // first row and drops to 102 - 22 = 80 in the second, where the VAT is split off.
    ScriviTabella(Shared() + "Data/DITTA1/FT2024.DAT", "TabellaFatture",
                  {{{"ImportoTotale", 100.0}, {"IVATotale", 22.0}, {"RitenutaTotale", -20.0}},
                   {{"ImportoTotale", 100.0},
                    {"IVATotale", 22.0},
                    {"RitenutaTotale", -20.0},
                    {"IvaSeparata", 22.0}}});
    ScriptedUi ui;
    // Two questions are accepted, then a notice is confirmed. That third message, at history index
    // 2, names the backup file.
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    TOpzioniDC opzioni;
    opzioni.ControlloVersioneDati = [](TDC& dc) {
        // The archive codes come from the document types.
        dc.TabellaTipologieDocumenti.Append();
        // The row has to be there before the check runs, as the code "FT" is what leads the
        // upgrade to FT2024.DAT. The data module first becomes reachable inside this hook, so the
        // row cannot be added earlier.
        dc.TabellaTipologieDocumenti.FieldByName("TipoArchivio")->SetAsString("FT");
        dc.TabellaTipologieDocumenti.Post();
        return VersioneDati::ControllaVersioneDati(dc, {});
    };
    bool inCorso = false;
    opzioni.AggiornaTabelle = [&](TDC&) {
        // The flag is sampled while a stage is running, because it is cleared again by the time
        // Crea returns. Set before the stages, it lets the next start recognise an upgrade that
        // was cut short.
        inCorso = GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false);
    };
    Crea(std::move(opzioni));
    EXPECT_EQ(dc->ModalitaSoloBackup, false);
    EXPECT_EQ(inCorso, true);
    EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", true), false);
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "3.8.9");
    EXPECT_NE(ui.History()[2].text.find("UpgradeBackups/Dati."), std::string::npos);
    TvekMemTable clienti, articoli, indice;
    clienti.LoadFromFileViaFormat(Shared() + "Data/Clienti.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(clienti, "ModalitaPagamento"), std::vector<std::string>{"Banca Uno"});
    articoli.LoadFromFileViaFormat(Shared() + "Data/DITTA1/Articoli.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(articoli, "Listino"), (std::vector<std::string>{"Standard", "Ingrosso"}));
    indice.LoadFromFileViaFormat(Shared() + "Data/DITTA1/FT2024.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(indice, "ImportoComplessivo"), (std::vector<std::string>{"102", "102"}));
    EXPECT_EQ(Colonna(indice, "ImportoPagare"), (std::vector<std::string>{"102", "80"}));
}

TEST_F(VersioneDatiTest, AFailingStageStopsTheUpgradeAndKeepsTheFlagSet) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Rossi"}, {"BancaAppoggio", "Banca Uno"}}});
    ScriptedUi ui;
    // Five messages are expected: two questions, the backup notice, the error of the failed stage
    // and the notice that the upgrade will be repeated.
    ui.AnswerMessage(IDYES)
        .AnswerMessage(IDYES)
        .AnswerMessage(IDOK)
        .AnswerMessage(IDOK)
        .AnswerMessage(IDOK);
    TOpzioniDC opzioni;
    opzioni.ControlloVersioneDati = [](TDC& dc) {
        dc.TabellaTipologieDocumenti.Append();
        dc.TabellaTipologieDocumenti.FieldByName("TipoArchivio")->SetAsString("FT");
        dc.TabellaTipologieDocumenti.Post();
        return VersioneDati::ControllaVersioneDati(dc, {});
    };
    opzioni.AggiornaTabelle = [](TDC&) { throw Exception("disco pieno"); };
    Crea(std::move(opzioni));
    // A fatal check, since the lines below index entries 3 and 4 of the history.
    ASSERT_EQ(ui.History().size(), 5u);
    EXPECT_NE(ui.History()[3].text.find("nell'importazione delle tabelle"), std::string::npos);
    EXPECT_NE(ui.History()[3].text.find("disco pieno"), std::string::npos);
    EXPECT_NE(ui.History()[4].text.find("verrà ripetuto al prossimo avvio"), std::string::npos);
    EXPECT_EQ(dc->ModalitaSoloBackup, true);
    // The flag stays set and no version is recorded. Either one is enough to make the upgrade due
    // at the next start, as the StoredVersion cases show.
    EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false), true);
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "");
    // The later stages did not run.
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/Clienti.DAT", &dc->SaveFormat);
    // The customer has a bank, so a completed upgrade would have put "Banca Uno" here, as in the
    // accepted upgrade above. The empty text proves that the customer stage was not reached.
    EXPECT_EQ(Colonna(letta, "ModalitaPagamento"), std::vector<std::string>{""});
}

// Without the document types no archive can be converted: the upgrade is not recorded as done,
// and the start that repeats it keeps the backup made before the first try instead of
// writing a second one of the half-upgraded files.
TEST_F(VersioneDatiTest, AnUpgradeWithoutDocumentTypesIsRepeatedOnTheFirstBackup) {
    ScriviDitte({{"DITTA1", {}}});
    // Declared outside the loop so that a table stage run in either round is noticed at the end.
    bool aggiornate = false;
    for (int avvio = 0; avvio < 2; ++avvio) {
        SCOPED_TRACE(avvio);
        ScriptedUi ui;
        ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK).AnswerMessage(IDOK);
        TOpzioniDC opzioni;
        opzioni.ControlloVersioneDati = [](TDC& dc) {
            return VersioneDati::ControllaVersioneDati(dc, {});
        };
        opzioni.AggiornaTabelle = [&](TDC&) { aggiornate = true; };
        // The data module of the previous round goes before the next start builds its own. Files
        // and settings stay, which is what makes the second round a repetition.
        dc.reset();
        Crea(std::move(opzioni));
        ASSERT_EQ(ui.History().size(), 4u);
        EXPECT_NE(ui.History()[3].text.find("verrà ripetuto al prossimo avvio"), std::string::npos);
        EXPECT_TRUE(dc->ModalitaSoloBackup);
        EXPECT_TRUE(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false));
        EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "");
        // One backup file after the first round and still one after the second.
        EXPECT_EQ(File(Shared() + "UpgradeBackups/").size(), 1u);
    }
    EXPECT_FALSE(aggiornate);
}

// An installation of data version 3.8.0: table files and document members written with fewer
// fields than the current designs.
class AggiornamentoReale : public DataFolderTest {
protected:
    // A table file holding only some fields of the design, with one row of texts.
    void ScriviVecchia(const std::string& percorso,
                       std::initializer_list<std::pair<const char*, const char*>> campi) {
        // Fields are defined before CreateTable, and the table is opened before the row is
        // appended. Each field becomes a text of 64 characters, whatever type the current design
        // gives it, so the upgrade has both to add fields and to fit values into the designed
        // ones.
        TvekMemTable t;
        for (const auto& [nome, valore] : campi) t.FieldDefs().Add(nome, ftString, 64);
        t.CreateTable();
        t.Open();
        t.Append();
        for (const auto& [nome, valore] : campi) t.FieldByName(nome)->SetAsString(valore);
        t.Post();
        ForceDirectories(ExtractFilePath(percorso));
        // A format object of its own, because these files are written before Crea, when there is
        // no data module whose SaveFormat could be used.
        TvekBinaryStreamFormat formato;
        t.SaveToFileViaFormat(percorso, &formato);
    }
    // Builds a document member by saving a table to a scratch file and returning its bytes, ready
    // to be added to a zip.
    std::string Membro(const std::string& nome,
                       std::initializer_list<std::pair<const char*, const char*>> campi) {
        const std::string percorso = dir_.File("membri/" + nome);
        ScriviVecchia(percorso, campi);
        return ReadFileBytes(percorso);
    }
    void Installazione() {
        // The smallest installation that touches each kind of file: a company's customer table,
        // the index FT2018.DAT and one zipped document with rows and header. Storing "3.8.0" last
        // makes the upgrade due.
        ScriviDitte({{"DITTA1", {}}});
        ScriviVecchia(Shared() + "Data/DITTA1/Clienti.DAT",
                      {{"Denominazione", "Rossi"}, {"BancaAppoggio", "Banca Uno"}});
        ScriviVecchia(Shared() + "Data/DITTA1/FT2018.DAT", {{"Denominazione", "Rossi"}});
        TZip zip;
        zip.FileName = Shared() + "Data/DITTA1/FT/Doc1 - Rossi (3-2-2018).zvt";
        zip.AddBytes("Articoli.aft", Membro("Articoli.aft", {{"Nome", "VITE"}}));
        zip.AddBytes("Cliente.cft", Membro("Cliente.cft", {{"Denominazione", "Rossi"}}));
        ForceDirectories(Shared() + "Data/DITTA1/FT/");
        zip.Save();
        InitSettings();
        GetConfigurazione()->WriteString("Versioning", "Database", "3.8.0");
    }
    TOpzioniDC Opzioni() {
        TOpzioniDC opzioni;
        VersioneDati::InstallaAggiornamento(opzioni);
        // The installed check is copied out first because the assignment below replaces it. The
        // lambda holds the copy by value, as `opzioni` itself leaves this function.
        auto controllo = opzioni.ControlloVersioneDati;
        // The archive codes come from the document types, which the documents fill.
        opzioni.ControlloVersioneDati = [controllo](TDC& dc) {
            // Installazione writes no archive for "PV", so a document type without files has to
            // get through the upgrade as well.
            for (const char* codice : {"FT", "PV"}) {
                dc.TabellaTipologieDocumenti.Append();
                dc.TabellaTipologieDocumenti.FieldByName("TipoArchivio")->SetAsString(codice);
                dc.TabellaTipologieDocumenti.Post();
            }
            return controllo(dc);
        };
        return opzioni;
    }
    // Every file below the shared folder but the sample tables, with its bytes.
    std::map<std::string, std::string> Contenuto() {
        // Paths are cut to be relative to the shared folder. As the map is sorted, two snapshots
        // compare equal whatever order the directory was walked in, and a file added, removed or
        // changed makes them differ.
        std::map<std::string, std::string> tutti;
        for (const auto& voce : std::filesystem::recursive_directory_iterator(Shared())) {
            if (!voce.is_regular_file()) continue;
            const std::string percorso = voce.path().string();
            if (percorso.find("/TableSamples/") != std::string::npos) continue;
            tutti[percorso.substr(Shared().size())] = ReadFileBytes(percorso);
        }
        return tutti;
    }
};

TEST_F(AggiornamentoReale, FromAnOlderVersionEveryFileTakesTheNewLayoutAfterABackup) {
    Installazione();
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    Crea(Opzioni());
    // A fatal check, since the text of the third message is read further down.
    ASSERT_EQ(ui.History().size(), 3u);
    EXPECT_FALSE(dc->ModalitaSoloBackup);
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "3.8.9");
    EXPECT_FALSE(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", true));

    // The backup holds the files as they were, and unzip accepts it.
    const auto backup = File(Shared() + "UpgradeBackups/");
    ASSERT_EQ(backup.size(), 1u);
    const std::string archivio = Shared() + "UpgradeBackups/" + *backup.begin();
    EXPECT_NE(ui.History()[2].text.find(archivio), std::string::npos);
    // `unzip -t` tests the checksums of the entries and exits with 0 when all is well; it must be
    // installed where the tests run. The single quotes keep a path with blanks in one piece.
    EXPECT_EQ(std::system(("unzip -tqq '" + archivio + "' >/dev/null").c_str()), 0);
    TUnZip letto;
    letto.AcceptDeflate = true;
    letto.Open(archivio);
    EXPECT_GE(letto.IndexOf("Data/DITTA1/FT/Doc1 - Rossi (3-2-2018).zvt"), 0);
    EXPECT_GE(letto.IndexOf("Data/DITTA1/Clienti.DAT"), 0);

    // Table files and document members now have the designed fields.
    TvekMemTable clienti, indice;
    clienti.LoadFromFileViaFormat(Shared() + "Data/DITTA1/Clienti.DAT", &dc->SaveFormat);
    // CodiceFiscale was not among the fields Installazione wrote, so finding it shows that the
    // table was rebuilt from the current design. Elettronica and IdAgente serve the same purpose
    // for the index and the document header.
    EXPECT_TRUE(clienti.FindField("CodiceFiscale") != nullptr);
    EXPECT_EQ(Colonna(clienti, "ModalitaPagamento"), std::vector<std::string>{"Banca Uno"});
    indice.LoadFromFileViaFormat(Shared() + "Data/DITTA1/FT2018.DAT", &dc->SaveFormat);
    EXPECT_TRUE(indice.FindField("Elettronica") != nullptr);
    EXPECT_EQ(Colonna(indice, "Denominazione"), std::vector<std::string>{"Rossi"});
    TUnZip documento;
    documento.Open(Shared() + "Data/DITTA1/FT/Doc1 - Rossi (3-2-2018).zvt");
    // The member is loaded by path, so its bytes go through a scratch file first.
    WriteFileAtomically(dir_.File("letto.cft"), documento.ExtractBytes("Cliente.cft"));
    TvekMemTable testata;
    testata.LoadFromFileViaFormat(dir_.File("letto.cft"), &dc->SaveFormat);
    EXPECT_TRUE(testata.FindField("IdAgente") != nullptr);
    EXPECT_EQ(Colonna(testata, "Denominazione"), std::vector<std::string>{"Rossi"});

    // A second start asks nothing.
    dc.reset();
    vantix.reset();
    // No answers are queued for this start. The recorded version 3.8.9 and the cleared flag should
    // be enough to keep it silent.
    ScriptedUi nessuno;
    Crea(Opzioni());
    EXPECT_TRUE(nessuno.History().empty());
}

TEST_F(AggiornamentoReale, NaturesOfTheFormerWidthAreKeptInTheWiderField) {
    ScriviDitte({{"DITTA1", {}}});
    // The VAT rates and a document's rows as the previous data version wrote them.
    auto vecchia = [](std::initializer_list<std::pair<const char*, const char*>> campi) {
        auto t = std::make_unique<TvekMemTable>();
        // Natura gets the former width of 2, which holds "N2" but not a sub-code such as "N6.9"
        // with its four characters. The other fields are 64 wide.
        for (const auto& [nome, valore] : campi)
            t->FieldDefs().Add(nome, ftString, std::string_view(nome) == "Natura" ? 2 : 64);
        t->CreateTable();
        t->Open();
        t->Append();
        for (const auto& [nome, valore] : campi) t->FieldByName(nome)->SetAsString(valore);
        t->Post();
        return t;
    };
    TvekBinaryStreamFormat formato;
    // This also creates Data/DITTA1, into which the first table is saved.
    ForceDirectories(Shared() + "Data/DITTA1/FT/");
    vecchia({{"CodiceIva", "ES"}, {"Natura", "N2"}})
        ->SaveToFileViaFormat(Shared() + "Data/DITTA1/AliquoteIva.DAT", &formato);
    vecchia({{"CodiceIva", "ES"}, {"Natura", "N2"}})
        ->SaveToFileViaFormat(Shared() + "Data/AliquoteIva.DAT", &formato);
    TMemoryStream righe;
    vecchia({{"Nome", "VITE"}, {"Natura", "N3"}})->SaveToStreamViaFormat(righe, &formato);
    TZip zip;
    zip.FileName = Shared() + "Data/DITTA1/FT/Doc1 - Rossi (3-2-2018).zvt";
    zip.AddBytes("Articoli.aft", righe.Bytes());
    zip.AddBytes("Cliente.cft", Membro("Cliente.cft", {{"Denominazione", "Rossi"}}));
    zip.Save();
    InitSettings();
    // One step behind the current version, so this start is due because of the version alone and
    // not because of missing files or the flag.
    GetConfigurazione()->WriteString("Versioning", "Database", "3.8.8");
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    Crea(Opzioni());
    ASSERT_FALSE(dc->ModalitaSoloBackup);
    for (const char* file : {"Data/DITTA1/AliquoteIva.DAT", "Data/AliquoteIva.DAT"}) {
        SCOPED_TRACE(file);
        TvekMemTable aliquote;
        aliquote.LoadFromFileViaFormat(Shared() + file, &dc->SaveFormat);
        EXPECT_EQ(aliquote.FieldByName("Natura")->Size(), 4);
        EXPECT_EQ(Colonna(aliquote, "Natura"), std::vector<std::string>{"N2"});
    }
    TUnZip documento;
    documento.Open(Shared() + "Data/DITTA1/FT/Doc1 - Rossi (3-2-2018).zvt");
    WriteFileAtomically(dir_.File("letto.aft"), documento.ExtractBytes("Articoli.aft"));
    TvekMemTable articoli;
    articoli.LoadFromFileViaFormat(dir_.File("letto.aft"), &dc->SaveFormat);
    EXPECT_EQ(articoli.FieldByName("Natura")->Size(), 4);
    EXPECT_EQ(Colonna(articoli, "Natura"), std::vector<std::string>{"N3"});
    // A sub-code fits now.
    articoli.First();
    articoli.Edit();
    articoli.FieldByName("Natura")->SetAsString("N6.9");
    articoli.Post();
    EXPECT_EQ(Colonna(articoli, "Natura"), std::vector<std::string>{"N6.9"});
}

TEST_F(AggiornamentoReale, ARefusalChangesNoFileByte) {
    Installazione();
    // Taken after the installation is complete and before Crea, so whatever the start itself
    // writes before or after the refusal would show up in the comparison.
    const auto prima = Contenuto();
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDNO);
    Crea(Opzioni());
    EXPECT_TRUE(dc->ModalitaSoloBackup);
    EXPECT_EQ(Contenuto(), prima);
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "3.8.0");
}

TEST_F(AggiornamentoReale, CustomFieldsTravelToTheFilesUpgradedAfterThemAndPaymentModesStay) {
    // The order of the companies matters: the custom field CstZv_Colore is met in the second one.
    // PRIMA, upgraded before it, must stay without the field; DOPO and the shared customer table,
    // upgraded later, receive it, empty for rows that had no value.
    ScriviDitte({{"PRIMA", {}}, {"CONCAMPO", {}}, {"DOPO", {}}});
    ScriviVecchia(Shared() + "Data/PRIMA/Clienti.DAT", {{"Denominazione", "Uno"}});
    ScriviVecchia(Shared() + "Data/CONCAMPO/Clienti.DAT",
                  {{"Denominazione", "Due"}, {"CstZv_Colore", "rosso"}});
    ScriviVecchia(Shared() + "Data/DOPO/Clienti.DAT", {{"Denominazione", "Tre"},
                                                       {"BancaAppoggio", "Banca Tre"},
                                                       {"ModalitaPagamento", "Rimessa diretta"}});
    ScriviVecchia(Shared() + "Data/Clienti.DAT",
                  {{"Denominazione", "Comune"}, {"BancaAppoggio", "Banca Comune"}});
    InitSettings();
    GetConfigurazione()->WriteString("Versioning", "Database", "3.8.0");
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    Crea(Opzioni());
    ASSERT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "3.8.9");
    auto leggi = [&](const std::string& file) {
        auto t = std::make_unique<TvekMemTable>();
        t->LoadFromFileViaFormat(Shared() + "Data/" + file, &dc->SaveFormat);
        return t;
    };
    EXPECT_EQ(leggi("PRIMA/Clienti.DAT")->FindField("CstZv_Colore"), nullptr);
    EXPECT_EQ(Colonna(*leggi("CONCAMPO/Clienti.DAT"), "CstZv_Colore"),
              std::vector<std::string>{"rosso"});
    auto dopo = leggi("DOPO/Clienti.DAT");
    EXPECT_EQ(Colonna(*dopo, "CstZv_Colore"), std::vector<std::string>{""});
    // A payment mode of its own stays; an empty one takes the bank text.
    EXPECT_EQ(Colonna(*dopo, "ModalitaPagamento"), std::vector<std::string>{"Rimessa diretta"});
    auto comune = leggi("Clienti.DAT");
    EXPECT_TRUE(comune->FindField("CstZv_Colore") != nullptr);
    EXPECT_EQ(Colonna(*comune, "ModalitaPagamento"), std::vector<std::string>{"Banca Comune"});

    // Run again (an interrupted upgrade is repeated): the payment modes do not change.
    comune->First();
    comune->Edit();
    // The bank now differs from the payment mode derived from it. If the second run copied again,
    // "Altra banca" would replace "Banca Comune".
    comune->FieldByName("BancaAppoggio")->SetAsString("Altra banca");
    comune->Post();
    comune->SaveToFileViaFormat(Shared() + "Data/Clienti.DAT", &dc->SaveFormat);
    VersioneDati::NormalizzaAnagrafiche(*dc);
    EXPECT_EQ(Colonna(*leggi("Clienti.DAT"), "ModalitaPagamento"),
              std::vector<std::string>{"Banca Comune"});
}
