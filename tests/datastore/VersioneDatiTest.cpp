#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/VersioneDati.h"
#include "platform/ui/UiService.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/ScriptedUi.h"

using VersioneDatiTest = DataFolderTest;

struct VersionCase {
    const char* name;
    const char* stored;  // null: none stored
    bool inCorso;
    bool due;
};

class StoredVersion : public DataFolderTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(StoredVersion, UpgradeIsDueForOlderVersionsOrAnUnfinishedOne) {
    const VersionCase& c = GetParam();
    InitSettings();
    if (c.stored) GetConfigurazione()->WriteString("Versioning", "Database", c.stored);
    GetConfigurazione()->WriteBool("Versioning", "AggiornamentoInCorso", c.inCorso);
    EXPECT_EQ(VersioneDati::VerificaVersioneDati(), c.due);
    FreeConfigurazioni();
}

INSTANTIATE_TEST_SUITE_P(Versions, StoredVersion,
                         testing::Values(VersionCase{"Older", "3.8.0", false, true},
                                         VersionCase{"Current", "3.8.8", false, false},
                                         VersionCase{"None", nullptr, false, true},
                                         VersionCase{"CurrentButUnfinished", "3.8.8", true, true},
                                         VersionCase{"Newer", "3.9.0", false, false},
                                         VersionCase{"NewerWithTwoDigitGroup", "3.10", false,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST_F(VersioneDatiTest, RefusingLeavesBackupOnlyModeAndTheSettingsAsTheyWere) {
    ScriviDitte({{"DITTA1", {}}});
    ScriptedUi ui;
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
    EXPECT_EQ(dc->TabellaDitta.RecordCount(), 0);
    EXPECT_EQ(GetConfigurazione()->ReadString("Versioning", "Database", ""), "");
    EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false), false);
}

TEST_F(VersioneDatiTest, AcceptedUpgradeRunsTheStagesInsideTheFlag) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Rossi"}, {"BancaAppoggio", "Banca Uno"}}});
    ScriviTabella(Shared() + "Data/DITTA1/Articoli.DAT", "TabellaArticoli",
                  {{{"Nome", "Vite"}}, {{"Nome", "Dado"}, {"Listino", "Ingrosso"}}});
    ScriviTabella(Shared() + "Data/DITTA1/FT2024.DAT", "TabellaFatture",
                  {{{"ImportoTotale", 100.0}, {"IVATotale", 22.0}, {"RitenutaTotale", -20.0}},
                   {{"ImportoTotale", 100.0},
                    {"IVATotale", 22.0},
                    {"RitenutaTotale", -20.0},
                    {"IvaSeparata", 22.0}}});
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES);
    TOpzioniDC opzioni;
    opzioni.ControlloVersioneDati = [](TDC& dc) {
        // The archive codes come from the document types.
        dc.TabellaTipologieDocumenti.Append();
        dc.TabellaTipologieDocumenti.FieldByName("TipoArchivio")->SetAsString("FT");
        dc.TabellaTipologieDocumenti.Post();
        return VersioneDati::ControllaVersioneDati(dc, {});
    };
    bool inCorso = false;
    opzioni.AggiornaTabelle = [&](TDC&) {
        inCorso = GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false);
    };
    Crea(std::move(opzioni));
    EXPECT_EQ(dc->ModalitaSoloBackup, false);
    EXPECT_EQ(inCorso, true);
    EXPECT_EQ(GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", true), false);
    TvekMemTable clienti, articoli, indice;
    clienti.LoadFromFileViaFormat(Shared() + "Data/Clienti.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(clienti, "ModalitaPagamento"), std::vector<std::string>{"Banca Uno"});
    articoli.LoadFromFileViaFormat(Shared() + "Data/DITTA1/Articoli.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(articoli, "Listino"), (std::vector<std::string>{"Standard", "Ingrosso"}));
    indice.LoadFromFileViaFormat(Shared() + "Data/DITTA1/FT2024.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(indice, "ImportoComplessivo"), (std::vector<std::string>{"102", "102"}));
    EXPECT_EQ(Colonna(indice, "ImportoPagare"), (std::vector<std::string>{"102", "80"}));
}

TEST_F(VersioneDatiTest, AFailingFirstStageIsReportedAndTheOthersStillRun) {
    ScriviDitte({{"DITTA1", {}}});
    ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", "Rossi"}, {"BancaAppoggio", "Banca Uno"}}});
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    TOpzioniDC opzioni;
    opzioni.ControlloVersioneDati = [](TDC& dc) {
        return VersioneDati::ControllaVersioneDati(dc, {});
    };
    opzioni.AggiornaTabelle = [](TDC&) { throw Exception("disco pieno"); };
    Crea(std::move(opzioni));
    ASSERT_EQ(ui.History().size(), 3u);
    EXPECT_NE(ui.History()[2].text.find("nell'importazione delle tabelle"), std::string::npos);
    EXPECT_NE(ui.History()[2].text.find("disco pieno"), std::string::npos);
    TvekMemTable letta;
    letta.LoadFromFileViaFormat(Shared() + "Data/Clienti.DAT", &dc->SaveFormat);
    EXPECT_EQ(Colonna(letta, "ModalitaPagamento"), std::vector<std::string>{"Banca Uno"});
}
