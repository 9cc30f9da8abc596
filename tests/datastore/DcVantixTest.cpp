/*
 * Checks how the data modules load, link and save table files, and how agent movements are booked
 * in memory. A test writes its input files below Shared() first, because Crea and Apri read them:
 * Crea builds the modules and loads the company list, then Apri opens one company. The tests then
 * move through master tables, read the linked rows, save, and load files back into a separate
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/Anagrafiche.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "tests/datastore/DataFolder.h"

using DcVantixModule = DataFolderTest;

TEST_F(DcVantixModule, AgentDetailsShowTheCurrentAgentsRowsWhileTheirFilesHoldAll) {
    ScriviDitte({{"DITTA1", {}}});
    // Bruni is written first, so the order expected below cannot come from the file.
    ScriviTabella(Shared() + "Data/Agenti.DAT", "TabellaAgenti",
                  {{{"IdAgente", 2}, {"Denominazione", "Bruni"}},
                   {{"IdAgente", 1}, {"Denominazione", "Alberti"}}});
    ScriviTabella(Shared() + "Data/CondizioniAgente.DAT", "TabellaCondizioniAgente",
                  {{{"IdAgente", 1}, {"Provvigione", 5.0}},
                   {{"IdAgente", 2}, {"Provvigione", 7.0}},
                   {{"IdAgente", 1}, {"Provvigione", 6.0}}});
    ScriviTabella(Shared() + "Data/ArticoliAgente.DAT", "TabellaArticoliAgente",
                  {{{"IdAgente", 2}, {"Nome", "Vite"}}});
    Crea();
    Apri("DITTA1");
    // Sorted on the name, so the first agent is Alberti.
    EXPECT_EQ(Colonna(vantix->TabellaAgenti, "Denominazione"),
              (std::vector<std::string>{"Alberti", "Bruni"}));
    // The detail counts depend on the current agent. Alberti has IdAgente 1, which owns conditions
    // 5 and 6 but no article.
    vantix->TabellaAgenti.First();
    EXPECT_EQ(vantix->TabellaCondizioniAgente.RecordCount(), 2);
    EXPECT_EQ(vantix->TabellaArticoliAgente.RecordCount(), 0);
    vantix->TabellaAgenti.Next();
    EXPECT_EQ(Colonna(vantix->TabellaCondizioniAgente, "Provvigione"),
              std::vector<std::string>{"7"});
    EXPECT_EQ(Colonna(vantix->TabellaArticoliAgente, "Nome"), std::vector<std::string>{"Vite"});
    // Saved while Bruni is current and one condition is visible. The file must still receive all
    // three rows, or other agents' conditions would be lost.
    vantix->SalvaCondizioniAgente();
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/CondizioniAgente.DAT", &dc->SaveFormat);
    EXPECT_EQ(letta.RecordCount(), 3);
}

TEST_F(DcVantixModule, SupplierInvoiceSummariesFollowTheCurrentInvoice) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/DITTA1/FattureFornitori.DAT", "TabellaFattureFornitori",
                  {{{"Id", 1}, {"Anno", 2024}}, {{"Id", 2}, {"Anno", 2025}}});
    ScriviTabella(Shared() + "Data/DITTA1/FattureFornitoriRiep.DAT", "TabellaFattFornRiep",
                  {{{"Id", 2}, {"Imposta", 22.0}},
                   {{"Id", 1}, {"Imposta", 10.0}},
                   {{"Id", 2}, {"Imposta", 4.0}}});
    Crea();
    Apri("DITTA1");
    vantix->TabellaFattureFornitori.First();
    EXPECT_EQ(Colonna(vantix->TabellaFattFornRiep, "Imposta"), std::vector<std::string>{"10"});
    vantix->TabellaFattureFornitori.Next();
    EXPECT_EQ(vantix->TabellaFattFornRiep.RecordCount(), 2);
}

TEST_F(DcVantixModule, AgentTablesLoadAndSaveByOneRule) {
    // A companies file that has a flag for the agents: the four agent tables are then the
    // company's, for the load and for every save.
    {
        auto t = CreateDesignedTable("TabellaDitta");
        t->Close();
        t->CreateField("CndAgenti", ftBoolean);
        // The definitions still describe the table without CndAgenti. They are cleared so that
        // Open takes the structure from the fields, the new one included.
        t->FieldDefs().Clear();
        t->Open();
        t->Append();
        t->FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        t->FieldByName("CndAgenti")->SetAsBoolean(true);
        t->Post();
        ForceDirectories(Shared() + "Data/");
        // The modules are built by Crea further down, so dc->SaveFormat cannot be used yet and a
        // local format writes the file.
        TvekBinaryStreamFormat formato;
        t->SaveToFileViaFormat(Shared() + "Data/Ditta.DAT", &formato);
    }
    // The company folder and the shared one hold the same table with different identifiers, so the
    // value read after Apri tells which file was chosen.
    ScriviTabella(Shared() + "Data/DITTA1/MovimentiAgente.DAT", "TabellaMovimentiAgente",
                  {{{"IdAgente", 1}, {"Identificativo", "FT.2024.1"}}});
    ScriviTabella(Shared() + "Data/MovimentiAgente.DAT", "TabellaMovimentiAgente",
                  {{{"IdAgente", 1}, {"Identificativo", "condiviso"}}});
    Crea();
    Apri("DITTA1");
    EXPECT_EQ(Colonna(vantix->TabellaMovimentiAgente, "Identificativo"),
              std::vector<std::string>{"FT.2024.1"});
    vantix->TabellaMovimentiAgente.Append();
    vantix->TabellaMovimentiAgente.FieldByName("IdAgente")->SetAsInteger(1);
    vantix->TabellaMovimentiAgente.FieldByName("Identificativo")->SetAsString("FT.2024.2");
    vantix->TabellaMovimentiAgente.Post();
    vantix->SalvaMovimentiAgente();
    vantix->SalvaCondizioniAgente();
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/DITTA1/MovimentiAgente.DAT", &dc->SaveFormat);
    EXPECT_EQ(letta.RecordCount(), 2);
    EXPECT_EQ(FileExists(Shared() + "Data/DITTA1/CondizioniAgente.DAT"), true);
    // letta still holds two rows from the load above, so expecting a single value relies on a load
    // replacing them. The shared file must be untouched by the saves.
    letta.LoadFromFileViaFormat(Shared() + "Data/MovimentiAgente.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(letta, "Identificativo"), std::vector<std::string>{"condiviso"});
}

TEST_F(DcVantixModule, StartLoadsTheCompaniesAndTheirElectronicInvoiceData) {
    ScriviDitte({{"B", {}}, {"A", {}}});
    ScriviTabella(Shared() + "Data/FeDitta.DAT", "TabellaFeDitta",
                  {{{"DenominazioneBreve", "A"}, {"RegimeFiscale", "RF01"}}});
    Crea();
    // Apri is not called, so these rows come from Crea. The companies keep their file order, B
    // before A.
    EXPECT_EQ(Colonna(dc->TabellaDitta, "DenominazioneBreve"),
              (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(vantix->TabellaFeDitta.RecordCount(), 1);
    EXPECT_EQ(vantix->ReportDataSet("ReporMovimentiAgente"), &vantix->TabellaStampaMovAgente);
}

TEST_F(DcVantixModule, AgentMovementsAreBookedAndRemovedByTheDocumentIdentifier) {
    Crea();
    TServiziAnagrafiche& servizi = ServiziAnagrafiche();
    const TDateTime data = EncodeDate(2024, 3, 5);
    // The identifier joins type, year of the date, number and suffix with dots. An empty suffix
    // drops its dot too, which gives FT.2024.12.
    EXPECT_EQ(TServiziAnagrafiche::IdentificativoMovimento("FT", 12, "bis", data),
              "FT.2024.12.bis");
    EXPECT_EQ(TServiziAnagrafiche::IdentificativoMovimento("FT", 12, "", data), "FT.2024.12");
    // The last argument picks the movement type: true books D, false books A. The amounts go to
    // Importo and ImportoBase in that order.
    servizi.RegistraMovimentoAgente(3, "FT", 12, "", data, "Cliente Uno", 100.0, 80.0, true);
    servizi.RegistraMovimentoAgente(3, "FT", 13, "", data, "Cliente Due", 50.0, 40.0, false);
    TvekMemTable& m = vantix->TabellaMovimentiAgente;
    ASSERT_EQ(m.RecordCount(), 2);
    m.First();
    EXPECT_EQ(m.FieldByName("TipoMovimento")->AsString(), "D");
    EXPECT_EQ(m.FieldByName("Importo")->AsFloat(), 100.0);
    EXPECT_EQ(m.FieldByName("ImportoBase")->AsFloat(), 80.0);
    EXPECT_EQ(m.FieldByName("Anno")->AsInteger(), 2024);
    m.Next();
    EXPECT_EQ(m.FieldByName("TipoMovimento")->AsString(), "A");
    // Removal takes the same four values that form the identifier. The repeat finds no row left
    // and returns false.
    EXPECT_EQ(servizi.EliminaMovimentoAgente("FT", 12, "", data), true);
    EXPECT_EQ(servizi.EliminaMovimentoAgente("FT", 12, "", data), false);
    // Number 13 was booked in 2024. A 2023 date gives FT.2023.13, which matches nothing, so the
    // movement stays.
    EXPECT_EQ(servizi.EliminaMovimentoAgente("FT", 13, "", EncodeDate(2023, 3, 5)), false);
    EXPECT_EQ(Colonna(m, "Identificativo"), std::vector<std::string>{"FT.2024.13"});
}
