/*
 * Runs the two data modules on a data folder on disk and checks what they load, save, repair and
 * name. The usual order is to write the table files, call Crea, which builds the modules, loads
 * the companies and writes the empty samples, and then Apri, which moves to a company and loads
 * its tables. Flags in the company's row decide whether a table comes from the company's own
 * folder or from the shared one. Where a message is expected, its answer must be queued in a
 * ScriptedUi before the call that shows it. Results are read from the loaded tables and from the
 * files left on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/Settings.h"
#include "datastore/Anagrafiche.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/ScriptedUi.h"

using DataModule = DataFolderTest;

TEST_F(DataModule, StartWritesTheEmptySamplesWithTheDesignedStructure) {
    Crea();
    EXPECT_EQ(File(Shared() + "TableSamples/"),
              (std::set<std::string>{"Articoli.aft", "Cliente.cft"}));
    // Read back into tables that know nothing of the design.
    struct Caso {
        const char* file;
        const char* tabella;
        std::size_t campi;
    };
    for (const Caso& c : {Caso{"Cliente.cft", "TabellaClienteInFattura", 78},
                          Caso{"Articoli.aft", "TabellaArticoliInFattura", 22}}) {
        SCOPED_TRACE(c.file);
        TvekMemTable letta;
        letta.LoadFromFileViaFormat(Shared() + "TableSamples/" + c.file, &dc->SaveFormat);
        // An assertion that stops the test, because the loop below indexes the fields up to this
        // count.
        ASSERT_EQ(static_cast<std::size_t>(letta.FieldCount()), c.campi);
        const TTableDesign& d = *FindTableDesign(c.tabella);
        for (std::size_t i = 0; i < c.campi; ++i) {
            TField* f = letta.Fields()[static_cast<int>(i)];
            // Fields are compared by position, so a changed order fails just as a changed name
            // does.
            EXPECT_EQ(f->FieldName(), d.Fields[i].Name);
            EXPECT_EQ(f->DataType(), d.Fields[i].Type) << f->FieldName();
            EXPECT_EQ(f->Size(), d.Fields[i].Size) << f->FieldName();
            // The width is not compared with a stored value but with the one DesignDisplayWidth
            // derives from the field's design.
            EXPECT_EQ(f->DisplayWidth(), DesignDisplayWidth(d.Fields[i])) << f->FieldName();
        }
        EXPECT_EQ(letta.RecordCount(), 0);
    }
    TvekMemTable cliente;
    cliente.LoadFromFileViaFormat(Shared() + "TableSamples/Cliente.cft", &dc->SaveFormat);
    // The loop compares the file with the design, so a wrong design would pass it; this type and
    // size are written out to hold on their own.
    EXPECT_EQ(cliente.FieldByName("CodiceDestinatario")->DataType(), ftString);
    EXPECT_EQ(cliente.FieldByName("CodiceDestinatario")->Size(), 7);
    // Writing the samples must not leave the module's own document table open.
    EXPECT_EQ(dc->TabellaClienteInFattura.Active(), false);
    EXPECT_EQ(dc->CampiClienteInFattura.Count(), 78);
    EXPECT_EQ(dc->CampiArticoliInFattura.Count(), 22);
}

TEST_F(DataModule, FirstSaveOfAnUnloadedTableWritesTheDesignAndItsIndexes) {
    Crea();
    // True picks the shared folder and the last argument is the save flag. No company was opened,
    // so the structure written can only come from the design.
    dc->SalvaTabella(true, &dc->TabellaArticoli, "Data", "Articoli", 1);
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/Articoli.DAT", &dc->SaveFormat);
    EXPECT_EQ(letta.FieldCount(), 20);
    ASSERT_EQ(letta.IndexDefs().Count(), 2);
    EXPECT_EQ(letta.IndexDefs()[0].Name, "ArticoliKey");
    // The first index joins name and price list, since the same item can stand in several lists,
    // as "Vite" does in the price list test below.
    EXPECT_EQ(letta.IndexDefs()[0].Fields, "Nome;Listino");
    EXPECT_EQ(letta.IndexDefs()[1].Name, "ListinoKey");
    // A save flag other than 1 saves nothing.
    dc->SalvaTabella(true, &dc->TabellaClienti, "Data", "Clienti", 0);
    EXPECT_EQ(FileExists(Shared() + "Data/Clienti.DAT"), false);
}

struct FlagCase {
    // Becomes the ending of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Whether CndClienti is set in the company's row.
    bool flag;
    const char* expected;
};

class DataModuleCndFlag : public DataFolderTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(DataModuleCndFlag, CustomersComeFromTheCompanyFolderOnlyWhenItsFlagIsSet) {
    const FlagCase& c = GetParam();
    if (c.flag)
        ScriviDitte({{"DITTA1", {"CndClienti"}}});
    else
        ScriviDitte({{"DITTA1", {}}});
    // Both customers files exist in either case, each with its own name in it, so the result
    // depends on the flag and not on which file is found.
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Condiviso"}, {"Provincia", "MI"}}});
    ScriviTabella(Shared() + "Data/DITTA1/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Della ditta"}, {"Provincia", "TO"}}});
    Crea();
    Apri("DITTA1");
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"), std::vector<std::string>{c.expected});
    // The method answers "is it shared", the reverse of the flag: CndClienti set gives false. That
    // answer is what ComponiCartellaDati takes as its first argument.
    EXPECT_EQ(dc->VerificaTabellaCondivisa("Clienti"), !c.flag);
    EXPECT_EQ(dc->ComponiCartellaDati(dc->VerificaTabellaCondivisa("Clienti"), "Data"),
              c.flag ? Shared() + "Data/DITTA1/" : Shared() + "Data/");
}

INSTANTIATE_TEST_SUITE_P(Flags, DataModuleCndFlag,
                         testing::Values(FlagCase{"FlagSet", true, "Della ditta"},
                                         FlagCase{"FlagCleared", false, "Condiviso"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModule, ClearingTheFlagMakesTheNextOpenReadTheSharedFile) {
    ScriviDitte({{"DITTA1", {"CndClienti"}}});
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Condiviso"}}});
    ScriviTabella(Shared() + "Data/DITTA1/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Della ditta"}}});
    Crea();
    Apri("DITTA1");
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"),
              std::vector<std::string>{"Della ditta"});
    // Changed only in the loaded companies table, with no save of Ditta.DAT: the next open has to
    // look at the current row and not at an answer kept from the first one.
    dc->TabellaDitta.Edit();
    dc->TabellaDitta.FieldByName("CndClienti")->SetAsBoolean(false);
    dc->TabellaDitta.Post();
    dc->CaricaTabelleAzienda();
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"), std::vector<std::string>{"Condiviso"});
}

TEST_F(DataModule, TablesWithoutAFlagInTheCompaniesTableAreAlwaysShared) {
    // Sets nine flags at once, so a table still reported as shared below is so because no flag
    // exists for it.
    ScriviDitte({{"DITTA1",
                  {"CndArticoli", "CndClienti", "CndAppunti", "CndContributi", "CndAliquoteIva",
                   "CndUnitaMisura", "CndCommenti", "CndDiciture", "CndFormati"}}});
    ScriviTabella(Shared() + "Data/Gruppi.DAT", "TabellaGruppi",
                  {{{"Gruppo", "Rivenditori"}, {"Listino", "Standard"}}});
    Crea();
    Apri("DITTA1");
    for (const char* nome : {"Gruppi", "GruppiClienti", "Trasporto", "Comunicazioni",
                             "ScontiCliente", "Listini", "Agenti", "Magazzino"})
        EXPECT_EQ(dc->VerificaTabellaCondivisa(nome), true) << nome;
    // The counterpart: Articoli has a flag and it is set, which shows that the flags above are
    // really in force.
    EXPECT_EQ(dc->VerificaTabellaCondivisa("Articoli"), false);
    EXPECT_EQ(Colonna(dc->TabellaGruppi, "Gruppo"), std::vector<std::string>{"Rivenditori"});
}

TEST_F(DataModule, TableExtensionsAreFoundWhateverTheirCase) {
    ScriviDitte({{"DITTA1", {"CndFormati"}}});
    // Written once as "Formati.DAT" by a save and looked for as "Formati.dat" by the load.
    ScriviTabella(Shared() + "Data/DITTA1/formati.DAT", "TabellaFormati",
                  {{{"Tipologia", "FT"}, {"Formato", "Elegante"}}});
    // The same in the shared folder, with the extension in lower case; CndClienti is not set, so
    // this is the file the open reads.
    ScriviTabella(Shared() + "Data/Clienti.dat", "TabellaClienti",
                  {{{"Denominazione", "Minuscolo"}}});
    Crea();
    Apri("DITTA1");
    EXPECT_EQ(Colonna(dc->TabellaFormati, "Formato"), std::vector<std::string>{"Elegante"});
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"), std::vector<std::string>{"Minuscolo"});
    // The formats save goes over the same file, leaving no twin behind.
    EXPECT_EQ(File(Shared() + "Data/DITTA1/"), (std::set<std::string>{"formati.DAT"}));
}

TEST_F(DataModule, GoodLoadLeavesASafetyCopyMirroringTheFoldersBelowTheSharedFolder) {
    ScriviDitte({{"DITTA1", {"CndClienti"}}});
    ScriviTabella(Shared() + "Data/DITTA1/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Rossi"}}});
    Crea();
    // Crea itself loads the companies, so their copy is there before any company is opened.
    EXPECT_EQ(FileExists(Shared() + "TableBkps/Data/Ditta.DAT"), true);
    Apri("DITTA1");
    // The copy keeps the path below the shared folder, so the Clienti.DAT files of two companies
    // do not overwrite each other.
    const std::string copia = Shared() + "TableBkps/Data/DITTA1/Clienti.DAT";
    ASSERT_EQ(FileExists(copia), true);
    EXPECT_EQ(ReadFileBytes(copia), ReadFileBytes(Shared() + "Data/DITTA1/Clienti.DAT"));
    // Only loaded files are copied.
    EXPECT_EQ(File(Shared() + "TableBkps/Data/DITTA1/"), (std::set<std::string>{"Clienti.DAT"}));
}

struct BackupPathCase {
    const char* name;
    std::string file;  // below the shared folder, or absolute when starting with "/"
    // Expected path below TableBkps/.
    std::string backup;
};

class DataModuleBackupPath : public DataFolderTest,
                             public testing::WithParamInterface<BackupPathCase> {};

TEST_P(DataModuleBackupPath, MirrorsTheFileFoldersBelowTheSharedFolder) {
    Crea();
    const BackupPathCase& c = GetParam();
    // The parameters are built before the fixture has its temporary folder, so the shared folder
    // can only be put in front here.
    const std::string file = c.file[0] == '/' ? c.file : Shared() + c.file;
    // A file outside the shared folder keeps its whole path without the leading slash:
    // /var/tmp/altro/Ft2024.DAT goes to TableBkps/var/tmp/altro/Ft2024.DAT.
    EXPECT_EQ(dc->PercorsoBackup(file), Shared() + "TableBkps/" + c.backup);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DataModuleBackupPath,
    testing::Values(
        BackupPathCase{"SharedTable", "Data/Clienti.DAT", "Data/Clienti.DAT"},
        BackupPathCase{"CompanyTable", "Data/DITTA1/Clienti.DAT", "Data/DITTA1/Clienti.DAT"},
        BackupPathCase{"Sample", "TableSamples/Cliente.cft", "TableSamples/Cliente.cft"},
        BackupPathCase{"OutsideTheSharedFolder", "/var/tmp/altro/Ft2024.DAT",
                       "var/tmp/altro/Ft2024.DAT"}),
    [](const auto& info) { return std::string(info.param.name); });

class DataModuleRestore : public DataFolderTest {
protected:
    // A good first open, then the customers file damaged.
    void DanneggiaDopoCaricamento() {
        ScriviDitte({{"DITTA1", {}}});
        ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                      {{{"Denominazione", "Rossi"}}, {{"Denominazione", "Verdi"}}});
        Crea();
        // This good load makes the safety copy that the restore tests need, so the damage has to
        // come after it.
        Apri("DITTA1");
        WriteFileAtomically(Shared() + "Data/Clienti.DAT", "TPF0 rovinato");
    }
};

TEST_F(DataModuleRestore, YesRestoresTheCopyOfTheLastGoodLoadAndLoadsIt) {
    DanneggiaDopoCaricamento();
    ScriptedUi ui;
    ui.AnswerMessage(IDYES);
    dc->CaricaTabelleAzienda();
    // One message, the question itself: a restore that works says nothing more.
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("La tabella Clienti sembra essere corrotta."),
              std::string::npos);
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"),
              (std::vector<std::string>{"Rossi", "Verdi"}));
    // The damaged file on disk is replaced by the copy; loading the copy into memory alone would
    // leave the next open with the same damage.
    EXPECT_EQ(ReadFileBytes(Shared() + "Data/Clienti.DAT"),
              ReadFileBytes(Shared() + "TableBkps/Data/Clienti.DAT"));
}

TEST_F(DataModuleRestore, NoReportsTheDamagedTableAndStopsTheOpen) {
    DanneggiaDopoCaricamento();
    ScriptedUi ui;
    // Two answers for two messages in turn: No to the offer of the copy, then OK to the report of
    // the damage.
    ui.AnswerMessage(IDNO).AnswerMessage(IDOK);
    EXPECT_THROW(dc->CaricaTabelleAzienda(), Exception);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.History()[1].text.find("nel caricamento della tabella 'Clienti'"),
              std::string::npos);
    EXPECT_NE(ui.History()[1].text.find("risulta essere corrotta"), std::string::npos);
    // The damaged file is left for the user; the copy is not overwritten by it.
    EXPECT_EQ(ReadFileBytes(Shared() + "Data/Clienti.DAT"), "TPF0 rovinato");
    // The copy may be refreshed only after a load that worked; otherwise the damage would wipe out
    // the last good version.
    EXPECT_NE(ReadFileBytes(Shared() + "TableBkps/Data/Clienti.DAT"), "TPF0 rovinato");
}

TEST_F(DataModuleRestore, ADamagedCopyIsOfferedOnceThenReported) {
    DanneggiaDopoCaricamento();
    // Now both the file and its copy are damaged, so accepting the restore leads to a second
    // failed load.
    WriteFileAtomically(Shared() + "TableBkps/Data/Clienti.DAT", "anche questa rovinata");
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    EXPECT_THROW(dc->CaricaTabelleAzienda(), Exception);
    // Two messages and no more: after one restore the second failure is reported, without offering
    // the same copy again and again.
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.History()[1].text.find("risulta essere corrotta"), std::string::npos);
}

TEST_F(DataModuleRestore, AFailedRestoreCopyWarnsAndTheDamageIsReported) {
    DanneggiaDopoCaricamento();
    ScriptedUi ui;
    // Three messages in turn: the offer of the copy, the warning that the restore failed and the
    // report of the damage.
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK).AnswerMessage(IDOK);
    FailingFileLayer layer(1, 0);
    // In force only from here, since the setup above writes files that have to succeed. It stays
    // in place until the end of the test.
    ScopedFileLayer scoped(layer);
    // Loads this one table and not the whole company, so that no other table's file work comes
    // before the restore copy.
    EXPECT_THROW(dc->CaricaTabella(true, &dc->TabellaClienti, "Data", "Clienti", ""), Exception);
    ASSERT_EQ(ui.History().size(), 3u);
    EXPECT_NE(ui.History()[1].text.find("Non è stato possibile ripristinare"), std::string::npos);
    EXPECT_NE(ui.History()[2].text.find("risulta essere corrotta"), std::string::npos);
}

TEST_F(DataModule, AFailedSafetyCopyOnlyWarns) {
    // No companies are written: a shared table can be loaded by itself without a current company.
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti", {{{"Denominazione", "Rossi"}}});
    Crea();
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    FailingFileLayer layer(1, 0);
    // Installed after Crea, whose own writes of the samples must go through.
    ScopedFileLayer scoped(layer);
    // Must return normally: the rows are already read when the copy fails, and a missing copy is
    // no reason to refuse them.
    dc->CaricaTabella(true, &dc->TabellaClienti, "Data", "Clienti", "Denominazione");
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"), std::vector<std::string>{"Rossi"});
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("Non è stato possibile creare una copia di backup"),
              std::string::npos);
    // The failed copy leaves no file that a later restore could take for a good one.
    EXPECT_EQ(FileExists(Shared() + "TableBkps/Data/Clienti.DAT"), false);
}

TEST_F(DataModuleRestore, WithoutACopyTheDamageIsReportedAtOnce) {
    ScriviDitte({{"DITTA1", {}}});
    ForceDirectories(Shared() + "Data/");
    WriteFileAtomically(Shared() + "Data/Riba.DAT", "niente");
    Crea();
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // Riba is a company table: the shared file is not read.
    Apri("DITTA1");
    // The answer queued above is still unused: the bad shared file raised no message, as it was
    // never read.
    EXPECT_EQ(ui.History().size(), 0u);
    // Riba has had no good load so far, hence no safety copy, and the damage is reported without
    // the question about restoring.
    WriteFileAtomically(Shared() + "Data/DITTA1/Riba.DAT", "niente");
    EXPECT_THROW(dc->CaricaTabelleAzienda(), Exception);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("'Riba'"), std::string::npos);
}

TEST_F(DataModule, SwitchingToACompanyWithoutAFileLeavesThatTableEmpty) {
    ScriviDitte({{"DITTA1", {}}, {"DITTA2", {}}});
    // Only the first company gets files; the second has none for either table.
    ScriviTabella(Shared() + "Data/DITTA1/Riba.DAT", "TabellaRiba",
                  {{{"Fattura", 7}, {"Tipologia", "FT"}}});
    ScriviTabella(Shared() + "Data/DITTA1/FeInvio.DAT", "TabellaFeInvio", {{{"IdInvio", "I1"}}});
    Crea();
    Apri("DITTA1");
    EXPECT_EQ(dc->TabellaRiba.RecordCount(), 1);
    // This table belongs to the other module, so opening a company loads the tables of both.
    EXPECT_EQ(vantix->TabellaFeInvio.RecordCount(), 1);
    Apri("DITTA2");
    // A missing file has to empty the table; keeping the old rows would show one company's data
    // under another.
    EXPECT_EQ(dc->TabellaRiba.RecordCount(), 0);
    EXPECT_EQ(vantix->TabellaFeInvio.RecordCount(), 0);
    // Nothing of the first company reaches the second's folder.
    dc->SalvaTabella(false, &dc->TabellaRiba, "Data", "Riba", 1);
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/DITTA2/Riba.DAT", &dc->SaveFormat);
    EXPECT_EQ(letta.RecordCount(), 0);
}

TEST_F(DataModule, StandardPriceListIsAlwaysThereAndCurrent) {
    ScriviDitte({{"DITTA1", {}}, {"DITTA2", {}}});
    ScriviTabella(Shared() + "Data/Articoli.DAT", "TabellaArticoli",
                  {{{"Nome", "Vite"}, {"Listino", "Standard"}, {"Prezzo", 1.5}},
                   {{"Nome", "Vite"}, {"Listino", "Ingrosso"}, {"Prezzo", 1.0}},
                   {{"Nome", "Dado"}, {"Listino", "Standard"}, {"Prezzo", 0.5}}});
    Crea();
    Apri("DITTA1");
    // With no Listini.DAT on disk the open still supplies the "Standard" row, in memory only, as
    // the next check shows.
    EXPECT_EQ(Colonna(dc->TabellaListini, "Listino"), std::vector<std::string>{"Standard"});
    EXPECT_EQ(FileExists(Shared() + "Data/Listini.DAT"), false);
    // Written after the first open and with "Standard" in second place, so being current after the
    // next open cannot come from being first.
    ScriviTabella(Shared() + "Data/Listini.DAT", "TabellaListini",
                  {{{"Listino", "Ingrosso"}}, {{"Listino", "Standard"}}});
    Apri("DITTA2");
    EXPECT_EQ(dc->TabellaListini.FieldByName("Listino")->AsString(), "Standard");
    // The items shown are those of the current price list, sorted by name.
    EXPECT_EQ(Colonna(dc->TabellaArticoli, "Nome"), (std::vector<std::string>{"Dado", "Vite"}));
    // The first list is "Ingrosso". Moving to it filters the items again and leaves only "Vite" at
    // 1.0, which reads as "1".
    dc->TabellaListini.First();
    EXPECT_EQ(Colonna(dc->TabellaArticoli, "Prezzo"), std::vector<std::string>{"1"});
    // "Standard" was in the file already and is not added a second time.
    EXPECT_EQ(dc->TabellaListini.RecordCount(), 2);
}

TEST_F(DataModule, MissingPrintFormatsAreTakenFromTheSettingsAndSaved) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/Formati.DAT", "TabellaFormati",
                  {{{"Tipologia", "FT"}, {"Formato", "Mio"}}});
    Crea();
    // Fills the document types by hand before the open. "FT" comes twice to show that a repeated
    // type does not give two format rows.
    for (const char* tipo : {"FT", "NA", "FT"}) {
        dc->TabellaTipologieDocumenti.Append();
        dc->TabellaTipologieDocumenti.FieldByName("TipoDocumento")->SetAsString(tipo);
        dc->TabellaTipologieDocumenti.Post();
    }
    // Only "NA" has no row in Formati.DAT, so only its format has to come from the settings.
    GetConfigurazione()->WriteString("FormatiStampa", "FormatoStampaNA", "Elegante");
    Apri("DITTA1");
    TvekMemTable letta;
    // Read from the file, since the open must save the completed formats as well. CndFormati is
    // not set, so they go to the shared folder.
    letta.LoadFromFileViaFormat(Shared() + "Data/Formati.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(letta, "Tipologia"), (std::vector<std::string>{"FT", "NA"}));
    // "Mio" was chosen before and stays; only the missing type is filled in.
    EXPECT_EQ(Colonna(letta, "Formato"), (std::vector<std::string>{"Mio", "Elegante"}));
}

TEST_F(DataModule, UnitsOfMeasureAreListedInTableOrderAfterEachOpen) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/UnitaMisura.DAT", "TabellaUnitaMisura",
                  {{{"Unita", "pz"}}, {{"Unita", "kg"}}});
    Crea();
    Apri("DITTA1");
    // Stops the test if the count is wrong, as the next lines index the list.
    ASSERT_EQ(dc->ElencoUnitaMisura.Count(), 2);
    // "pz" stands before "kg", as in the table: the list is not sorted.
    EXPECT_EQ(dc->ElencoUnitaMisura[0], "pz");
    EXPECT_EQ(dc->ElencoUnitaMisura[1], "kg");
}

TEST_F(DataModule, FirstOpenAndSaveLeavesExactlyTheNamedFiles) {
    ScriviDitte({{"DITTA1",
                  {"CndArticoli", "CndClienti", "CndAppunti", "CndContributi", "CndAliquoteIva",
                   "CndUnitaMisura", "CndCommenti", "CndDiciture", "CndFormati"}}});
    Crea();
    Apri("DITTA1");
    // Only the print formats are saved by the open itself.
    EXPECT_EQ(File(Shared() + "Data/DITTA1/"), (std::set<std::string>{"Formati.DAT"}));
    // Every table of the open, saved by its own rule.
    struct Salvataggio {
        TvekMemTable* tabella;
        const char* nome;
        const char* regola;  // null: the company's folder
    };
    // The rule can differ from the file name: FiscaleClienti goes where Clienti goes, so the flag
    // CndClienti moves both. AltroFatture, Riba and DocumentiImportati have no rule and stay in
    // the company's folder.
    const Salvataggio salvataggi[] = {
        {&dc->TabellaAppunti, "Appunti", "Appunti"},
        {&dc->TabellaContributi, "Contributi", "Contributi"},
        {&dc->TabellaAliquoteIva, "AliquoteIva", "AliquoteIva"},
        {&dc->TabellaUnitaMisura, "UnitaMisura", "UnitaMisura"},
        {&dc->TabellaAltroFatture, "AltroFatture", nullptr},
        {&dc->TabellaCommenti, "Commenti", "Commenti"},
        {&dc->TabellaDiciture, "Diciture", "Diciture"},
        {&dc->TabellaFiscaleClienti, "FiscaleClienti", "Clienti"},
        {&dc->TabellaRiba, "Riba", nullptr},
        {&dc->TabellaArticoli, "Articoli", "Articoli"},
        {&dc->TabellaClienti, "Clienti", "Clienti"},
        {&dc->TabellaGruppiClienti, "GruppiClienti", "GruppiClienti"},
        {&dc->TabellaGruppi, "Gruppi", "Gruppi"},
        {&dc->TabellaTrasporto, "Trasporto", "Trasporto"},
        {&dc->TabellaDocumentiImportati, "DocumentiImportati", nullptr},
        {&dc->TabellaComunicazioni, "Comunicazioni", "Comunicazioni"},
        {&dc->TabellaScontiCliente, "ScontiCliente", "ScontiCliente"},
        {&dc->TabellaListini, "Listini", "Listini"},
    };
    for (const Salvataggio& s : salvataggi)
        dc->SalvaTabella(s.regola ? dc->VerificaTabellaCondivisa(s.regola) : false, s.tabella,
                         "Data", s.nome, 1);
    // The other module's methods choose folder and file name themselves: FeDettaglio goes to the
    // company, the other three to the shared folder.
    vantix->SalvaFeDettaglio();
    vantix->SalvaMovimentiAgente();
    vantix->SalvaCondizioniAgente();
    vantix->SalvaMagazzino();
    // Compared as a whole set, so one file too many fails as well as one missing. The 14 names are
    // the nine flagged tables, FiscaleClienti, the three without a rule and FeDettaglio.
    EXPECT_EQ(
        File(Shared() + "Data/DITTA1/"),
        (std::set<std::string>{"AliquoteIva.DAT", "AltroFatture.DAT", "Appunti.DAT", "Articoli.DAT",
                               "Clienti.DAT", "Commenti.DAT", "Contributi.DAT", "Diciture.DAT",
                               "DocumentiImportati.DAT", "FeDettaglio.DAT", "FiscaleClienti.DAT",
                               "Formati.DAT", "Riba.DAT", "UnitaMisura.DAT"}));
    // The listing includes folders, which is why DITTA1 stands among the files.
    EXPECT_EQ(
        File(Shared() + "Data/"),
        (std::set<std::string>{"CondizioniAgente.DAT", "DITTA1", "Ditta.DAT", "Comunicazioni.DAT",
                               "Gruppi.DAT", "GruppiClienti.DAT", "Listini.DAT", "Magazzino.DAT",
                               "MovimentiAgente.DAT", "ScontiCliente.DAT", "Trasporto.DAT"}));
}

struct NomeCase {
    const char* name;
    int numero;
    std::string modificatore;
    std::string cliente;
    // The name without extension; ComponiPercorsoDocumento is the one that adds ".zvt".
    std::string atteso;
};

// Needs no data folder, since the method under test is static and works on its arguments alone.
class DocumentFileName : public testing::TestWithParam<NomeCase> {};

TEST_P(DocumentFileName, ComposesNumberModifierNameAndDate) {
    const NomeCase& c = GetParam();
    // The date is written day-month-year without leading zeros: 5 March 2024 gives 5-3-2024.
    EXPECT_EQ(
        TDC::ComponiNomeFileDocumento(c.numero, c.modificatore, c.cliente, EncodeDate(2024, 3, 5)),
        c.atteso);
}

// Each character that cannot stand in a file name becomes one underscore, without joining
// neighbours: the ?" in C?"D gives C__D, and CR LF gives two. Dots, accents and "&" stay. The tab
// at the end of "Due" is trimmed and not replaced, so no underscore stands before the date.
INSTANTIATE_TEST_SUITE_P(
    Names, DocumentFileName,
    testing::Values(
        NomeCase{"WithModifier", 12, "bis", "Cliente Uno", "Doc12.bis - Cliente Uno (5-3-2024)"},
        NomeCase{"WithoutModifier", 12, "", "Cliente Uno", "Doc12 - Cliente Uno (5-3-2024)"},
        NomeCase{"AccentsAndPunctuationKept", 3, "", "Caffè & Co. S.r.l.",
                 "Doc3 - Caffè & Co. S.r.l. (5-3-2024)"},
        NomeCase{"SeparatorsBecomeUnderscores", 4, "", "Rossi/Bianchi\\..\\x",
                 "Doc4 - Rossi_Bianchi_.._x (5-3-2024)"},
        NomeCase{"ReservedCharacters", 5, "", "A:B*C?\"D<E>F|G",
                 "Doc5 - A_B_C__D_E_F_G (5-3-2024)"},
        NomeCase{"ControlCharacters", 6, "", "Riga\r\nDue\t", "Doc6 - Riga__Due (5-3-2024)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentFileNameRefused, NamesOfDotsOrNothingAreRefused) {
    // The last two are spaces alone and dots between spaces: the surrounding blanks must not hide
    // that nothing usable is left.
    for (const char* nome : {"..", ".", "", "   ", " ... "})
        EXPECT_THROW(TDC::ComponiNomeFileDocumento(1, "", nome, EncodeDate(2024, 3, 5)),
                     ENomeFileNonValido)
            << nome;
}

TEST_F(DataModule, DocumentPathsStayInTheCompanyArchiveFolder) {
    ScriviDitte({{"DITTA1", {}}});
    Crea();
    // Composing a path reads the current company's row, so moving to it is enough; its tables need
    // not be loaded.
    ASSERT_TRUE(dc->TabellaDitta.Locate("DenominazioneBreve", Variant("DITTA1"), 0));
    EXPECT_EQ(dc->ComponiPercorsoDocumento("FT", 12, "bis", "Cliente Uno", EncodeDate(2024, 3, 5)),
              Shared() + "Data/DITTA1/FT/Doc12.bis - Cliente Uno (5-3-2024).zvt");
    // Asking for the path also creates the document type's folder, so a save can follow at once.
    EXPECT_EQ(DirectoryExists(Shared() + "Data/DITTA1/FT/"), true);
    // The slashes are replaced before the name enters the path: "../../../etc/x" becomes
    // ".._.._.._etc_x", part of one file name, and the path cannot climb out of FT.
    EXPECT_EQ(dc->ComponiPercorsoDocumento("FT", 1, "", "../../../etc/x", EncodeDate(2024, 3, 5)),
              Shared() + "Data/DITTA1/FT/Doc1 - .._.._.._etc_x (5-3-2024).zvt");
    // The star is kept, so the result can be used as a search mask. The extension is in lower case
    // here, while saves write ".DAT".
    EXPECT_EQ(dc->ComponiPercorsoTabella(false, "FT*"), Shared() + "Data/DITTA1/FT*.dat");
    // With true the company's folder is left out, even though a company is current.
    EXPECT_EQ(dc->ComponiPercorsoTabella(true, "Ditta"), Shared() + "Data/Ditta.dat");
}

TEST_F(DataModule, CompanyShortNamesAreCleanedOrRefusedBeforeTheyBecomeFolders) {
    ScriviDitte({{"Ditta/Uno", {"CndClienti"}}, {"..", {"CndClienti"}}});
    Crea();
    Apri("Ditta/Uno");
    // The slash in the short name becomes an underscore, which gives one folder and not "Uno"
    // inside "Ditta".
    EXPECT_EQ(DirectoryExists(Shared() + "Data/Ditta_Uno/"), true);
    EXPECT_EQ(DirectoryExists(Shared() + "Data/Ditta/"), false);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // Moves by hand and not through Apri, because the load itself is expected to throw.
    ASSERT_TRUE(dc->TabellaDitta.Locate("DenominazioneBreve", Variant(".."), 0));
    // As a folder name ".." would lead from Data/ up to the shared folder itself, so it is refused
    // and not cleaned.
    EXPECT_THROW(dc->CaricaTabelleAzienda(), ENomeFileNonValido);
    EXPECT_EQ(ui.History().size(), 1u);
}

TEST_F(DataModule, RefusedUpgradeLeavesBackupOnlyModeWithNoTableLoaded) {
    ScriviDitte({{"DITTA1", {}}});
    bool chiesto = false;
    TOpzioniDC opzioni;
    // Called while the module is being built, so it has to be in the options before Crea. False
    // stands for a refused upgrade.
    opzioni.ControlloVersioneDati = [&](TDC&) {
        chiesto = true;
        return false;
    };
    Crea(std::move(opzioni));
    EXPECT_EQ(chiesto, true);
    EXPECT_EQ(dc->ModalitaSoloBackup, true);
    // Ditta.DAT holds DITTA1, so an empty table shows that the start stopped before loading the
    // companies.
    EXPECT_EQ(dc->TabellaDitta.RecordCount(), 0);
    // The samples were written before the check.
    EXPECT_EQ(FileExists(Shared() + "TableSamples/Cliente.cft"), true);
}

TEST_F(DataModule, CustomFieldsAreCopiedByNameBooleansAsBooleans) {
    Crea();
    TvekMemTable sorgente;
    sorgente.FieldDefs().Add("Nome", ftString, 10);
    sorgente.FieldDefs().Add("CstZv_Colore", ftString, 10);
    sorgente.FieldDefs().Add("CstZv_Usato", ftBoolean);
    // Has no match in the target; the copy has to pass over it without an error.
    sorgente.FieldDefs().Add("CstZv_Solo", ftInteger);
    sorgente.CreateTable();
    sorgente.Open();
    sorgente.Append();
    sorgente.FieldByName("Nome")->SetAsString("n");
    sorgente.FieldByName("CstZv_Colore")->SetAsString("rosso");
    sorgente.FieldByName("CstZv_Usato")->SetAsBoolean(true);
    sorgente.FieldByName("CstZv_Solo")->SetAsInteger(3);
    sorgente.Post();
    TvekMemTable destinazione;
    destinazione.FieldDefs().Add("Nome", ftString, 10);
    destinazione.FieldDefs().Add("CstZv_Colore", ftString, 10);
    destinazione.FieldDefs().Add("CstZv_Usato", ftBoolean);
    destinazione.CreateTable();
    destinazione.Open();
    destinazione.Append();
    // Called on a row still being appended: the method only fills fields, and Post stays with the
    // caller.
    dc->CopiaCampiAggiuntivi(sorgente, destinazione);
    destinazione.Post();
    EXPECT_EQ(destinazione.FieldByName("CstZv_Colore")->AsString(), "rosso");
    EXPECT_EQ(destinazione.FieldByName("CstZv_Usato")->AsBoolean(), true);
    // Both tables have Nome, but without the CstZv_ prefix it is no custom field and is not
    // copied.
    EXPECT_EQ(destinazione.FieldByName("Nome")->IsNull(), true);
}

// The filtered lists show their amounts with the totals' decimals, after every settings read.
TEST_F(DataModule, FilteredListAmountsTakeTheTotalsDecimals) {
    Crea();
    auto formato = [this](TvekMemTable& tabella, const char* campo) {
        // The cast is not checked at run time, so each field listed below must be a TFloatField.
        return static_cast<TFloatField*>(tabella.FieldByName(campo))->DisplayFormat;
    };
    const std::pair<TvekMemTable*, const char*> importi[] = {
        {&dc->TabellaFattureFiltrate, "ImportoComplessivo"},
        {&dc->TabellaFattureFiltrate, "ImportoPagare"},
        {&dc->TabellaFattureFiltrate, "ScontoTotale"},
        {&dc->TabellaFattureFiltrate, "IvaSeparata"},
        {&dc->TabellaFattureFiltrate, "TotaleDocumento"},
        {&dc->TabellaDocumentiFiltrati, "ImportoComplessivo"},
        {&dc->TabellaDocumentiFiltrati, "ImportoPagare"},
        {&dc->TabellaDocumentiFiltrati, "TotaleDocumento"},
    };
    for (const auto& [tabella, campo] : importi)
        EXPECT_EQ(formato(*tabella, campo), ",0.00") << campo;
    // Has no effect on the fields until LoadSettings runs; the module was built before and must
    // take up the new value without being created again.
    GetConfigurazione()->WriteInteger("Fatture", "DecimaliTotali", 3);
    LoadSettings();
    for (const auto& [tabella, campo] : importi)
        EXPECT_EQ(formato(*tabella, campo), ",0.000") << campo;
    // This table has a ScontoTotale as well, but it is not among the amounts that get the format.
    EXPECT_EQ(formato(dc->TabellaDocumentiFiltrati, "ScontoTotale"), "");
    dc->TabellaFattureFiltrate.Append();
    dc->TabellaFattureFiltrate.FieldByName("ImportoPagare")->SetAsFloat(1234.5);
    // In the format the comma asks for thousands separators and the point marks the decimals;
    // Italian text shows them the other way round, so 1234.5 with three decimals reads 1.234,500.
    EXPECT_EQ(dc->TabellaFattureFiltrate.FieldByName("ImportoPagare")->DisplayText(), "1.234,500");
    // The row served only to show a value and is dropped without being posted.
    dc->TabellaFattureFiltrate.Cancel();
}

TEST_F(DataModule, ACustomFieldKeptByTypeAndSizeTakesTheRequiredFlagAndPrecision) {
    Crea();
    TvekMemTable sorgente;
    sorgente.FieldDefs().Add("CstZv_Nota", ftString, 20);
    sorgente.FieldDefs().Add("CstZv_Peso", ftFloat);
    sorgente.CreateTable();
    // Set on the field objects after CreateTable, so these are properties that a comparison of
    // type and size alone would not notice.
    sorgente.FieldByName("CstZv_Nota")->Required = true;
    static_cast<TFloatField*>(sorgente.FieldByName("CstZv_Peso"))->Precision = 4;
    TvekMemTable destinazione;
    destinazione.FieldDefs().Add("Codice", ftString, 10);
    // Both custom fields are already here with the same type and size, so there is nothing to add
    // and only their properties can change.
    destinazione.FieldDefs().Add("CstZv_Nota", ftString, 20);
    destinazione.FieldDefs().Add("CstZv_Peso", ftFloat);
    destinazione.CreateTable();
    // The names are given without the CstZv_ prefix that the fields carry.
    dc->CopiaDefinizioniAggiuntive(sorgente, destinazione, TStringList{"Nota", "Peso"});
    EXPECT_TRUE(destinazione.FieldByName("CstZv_Nota")->Required);
    EXPECT_EQ(static_cast<TFloatField*>(destinazione.FieldByName("CstZv_Peso"))->Precision, 4);
    EXPECT_TRUE(destinazione.Active());
    // Still three fields: the existing ones were neither dropped nor doubled.
    EXPECT_EQ(destinazione.FieldCount(), 3);
}

namespace {

// The custom-field dialogue as the registries' adds a field: it rewrites the items table with it.
class DialogoCheAggiunge : public TServiziAnagrafiche {
public:
    std::unique_ptr<TStringList> GestisciCampiAggiuntivi(TvekMemTable& tabella,
                                                         std::string_view nomeTabella,
                                                         std::string_view campoChiave,
                                                         const TStringList& campiStandard) override {
        // The field is created while the table is closed, and the old definitions, which lack it,
        // are cleared before it is opened again.
        tabella.Close();
        tabella.CreateField("CstZv_Colore", ftString, 20);
        tabella.FieldDefs().Clear();
        tabella.Open();
        // The base class still provides the list to return, now from a table that has the new
        // field.
        return TServiziAnagrafiche::GestisciCampiAggiuntivi(tabella, nomeTabella, campoChiave,
                                                            campiStandard);
    }
};

}  // namespace

TEST_F(DataModule, AddedCustomFieldsReachTheDocumentTablesAndThePrintSample) {
    ScriviDitte({{"DITTA1", {}}});
    int conversioni = 0;
    TOpzioniDC opzioni;
    // Only counts the calls, so the test can tell whether a conversion of the company's documents
    // was asked for.
    opzioni.ConvertiDocumentiAzienda = [&conversioni](TDC&) { ++conversioni; };
    Crea(std::move(opzioni));
    Apri("DITTA1");
    DialogoCheAggiunge dialogo;
    // The services are set for the whole program through a plain pointer to this local object, so
    // they have to be reset below before it goes out of scope.
    ImpostaServiziAnagrafiche(&dialogo);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    dc->AggiungiCampiArticoli();
    ImpostaServiziAnagrafiche(nullptr);
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(conversioni, 1);
    // Added to the items table alone, the field must reach both the table of items in a document
    // and the one used for printing.
    EXPECT_NE(dc->TabellaArticoliInFattura.FindField("CstZv_Colore"), nullptr);
    EXPECT_NE(dc->TabellaStampaArticoli.FindField("CstZv_Colore"), nullptr);
    TvekMemTable campione;
    campione.LoadFromFileViaFormat(Shared() + "TableSamples/StampaArticoli.DAT", &dc->SaveFormat);
    EXPECT_NE(campione.FindField("CstZv_Colore"), nullptr);
    // The count includes the added field.
    EXPECT_EQ(campione.FieldCount(), 20);
    // The designed lists stay as designed.
    EXPECT_EQ(dc->CampiArticoliInFattura.IndexOf("CstZv_Colore"), -1);
}

TEST_F(DataModule, ADialogueThatChangesNoFieldConvertsNothing) {
    ScriviDitte({{"DITTA1", {}}});
    int conversioni = 0;
    TOpzioniDC opzioni;
    opzioni.ConvertiDocumentiAzienda = [&conversioni](TDC&) { ++conversioni; };
    Crea(std::move(opzioni));
    Apri("DITTA1");
    // Custom fields the tables had before: closing the dialogue unchanged keeps them as they are.
    for (TvekMemTable* t : {&dc->TabellaArticoli, &dc->TabellaClienti}) {
        t->Close();
        t->CreateField("CstZv_Colore", ftString, 20);
        t->FieldDefs().Clear();
        t->Open();
    }
    // No answer is queued, as no message is expected from either call.
    ScriptedUi ui;
    dc->AggiungiCampiArticoli();
    dc->AggiungiCampiClienti();
    EXPECT_TRUE(ui.History().empty());
    EXPECT_EQ(conversioni, 0);
    // The field is in the items table and still does not reach the document table: only a change
    // made in the dialogue sets the copying off.
    EXPECT_EQ(dc->TabellaArticoliInFattura.FindField("CstZv_Colore"), nullptr);
    EXPECT_EQ(dc->TabellaClienteInFattura.FindField("CstZv_Colore"), nullptr);
    EXPECT_FALSE(FileExists(Shared() + "TableSamples/StampaArticoli.DAT"));
}

TEST_F(DataModule, TablesSourcesAndReportDataSetsAreReachableByName) {
    Crea();
    // Goes through the whole design, so a table added there without being reachable by name fails
    // here.
    for (const TTableDesign& d : DesignDC().Tables)
        EXPECT_NE(dc->Tabella(d.Name), nullptr) << d.Name;
    for (const TSourceDesign& s : DesignDC().Sources) {
        // Stops the test on null, because the next line uses the pointer.
        ASSERT_NE(dc->Sorgente(s.Name), nullptr) << s.Name;
        EXPECT_EQ(dc->Sorgente(s.Name)->DataSet(), dc->Tabella(s.Table)) << s.Name;
    }
    // The lookup takes names of two kinds: that of a report data set here and that of a data
    // source on the next line.
    EXPECT_EQ(dc->ReportDataSet("ReportArticoliInFattura"), &dc->TabellaStampaArticoli);
    EXPECT_EQ(dc->ReportDataSet("SourceRibaDebitore"), &dc->TabellaRibaDebitore);
    // This link makes the items follow the current price list, which the price list test relies
    // on.
    EXPECT_EQ(dc->TabellaArticoli.MasterSource(), &dc->SrcListini);
    // The two message numbers must differ, or a receiver could not tell one message from the
    // other.
    EXPECT_NE(dc->MsgOpenThisFattura, dc->MsgUpdateTable);
    // The global pointer refers to the module that Crea has just built.
    EXPECT_EQ(DC, dc.get());
}
