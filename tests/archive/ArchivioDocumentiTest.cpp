// The archive service: index files per archive and year, numbering, the consistency check,
// type texts, lookups, loading a document, deleting it (with renumbering and the undo of a
// failed step) and renumbering.
#include "archive/ArchivioDocumenti.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/Settings.h"
#include "documents/Agenti.h"
#include "documents/ChiaveDocumento.h"
#include "documents/Importi.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"

namespace {

const TDateTime kData = EncodeDate(2018, 2, 3);

class Archivio : public ArchivioTest {};

// Each archive has a folder for its documents and beside it one index file per year, so FT in 2018
// gives the folder FT and the file FT2018.DAT.
TEST_F(Archivio, ASavedCompanyFolderHoldsTheYearlyIndexAndTheDocumentFiles) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(1, "", "Rossi", kData);
    Documento(2, "A", "Bianchi", EncodeDate(2018, 3, 10));
    archivio->SalvaElencoCorrente(2018);
    archivio->ImpostaTipologia("PV");
    // Loading comes before the new row: the index in memory is a single table, and it has to hold
    // the rows of PV 2019 when that index is saved.
    archivio->CaricaElencoDocumenti(2019);
    Documento(1, "", "Verdi", EncodeDate(2019, 1, 5), {{"A1"}}, "PV");
    archivio->SalvaElencoCorrente(2019);

    EXPECT_EQ(File(CartellaDitta()),
              (std::set<std::string>{"FT", "FT2018.DAT", "PV", "PV2019.DAT"}));
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc1 - Rossi (3-2-2018).zvt",
                                                         "Doc2.A - Bianchi (10-3-2018).zvt"}));
    EXPECT_EQ(File(CartellaDitta() + "PV/"),
              (std::set<std::string>{"Doc1 - Verdi (5-1-2019).zvt"}));
    // A document file is a zip container, and unzip -t returns 0 when its contents pass the test.
    // The single quotes keep the spaces and parentheses of the names away from the shell.
    for (const std::string& f : File(CartellaFT()))
        EXPECT_EQ(std::system(("unzip -tqq '" + CartellaFT() + f + "' >/dev/null").c_str()), 0)
            << f;
    EXPECT_EQ(archivio->NomeFileElenco(2018, "FT"), CartellaDitta() + "FT2018.DAT");
}

TEST_F(Archivio, NextNumberIgnoresModifiersAndAMissingIndexGivesOne) {
    // Asking for a number is not a pure query: AnnoCorrente moves to the year asked for. A year
    // without an index file counts as empty.
    EXPECT_EQ(archivio->ProssimoNumero(2018), 1);
    EXPECT_EQ(archivio->AnnoCorrente, 2018);
    // Out of order on purpose, with 2A ahead of 2. The highest number is 3, so the next is 4
    // whatever the modifiers, and the two rows numbered 2 show that the sort is stable.
    for (auto [n, m] :
         std::vector<std::pair<int, const char*>>{{3, "B"}, {1, ""}, {2, "A"}, {2, ""}})
        RigaElenco(n, m, "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    EXPECT_EQ(archivio->ProssimoNumero(2018), 4);
    // Sorted on the number alone; 2 "A" and 2 keep their file order.
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(Colonna(dc->TabellaFatture, "Modificatore"),
              (std::vector<std::string>{"", "A", "", "B"}));
}

TEST_F(Archivio, IndexFilesAreFoundWhateverTheCaseOfTheirName) {
    RigaElenco(7, "", "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    std::filesystem::rename(CartellaDitta() + "FT2018.DAT", CartellaDitta() + "ft2018.dat");
    EXPECT_EQ(archivio->ProssimoNumero(2018), 8);
    // Saving has to write to the name already on disk. On a case-sensitive file system a fresh
    // FT2018.DAT would leave two indexes for the same year.
    archivio->SalvaElencoCorrente(2018);
    EXPECT_EQ(File(CartellaDitta()), (std::set<std::string>{"ft2018.dat"}));
}

TEST_F(Archivio, SavingAnotherArchivesIndexEndsTheProgramAndLeavesTheFileUntouched) {
    RigaElenco(1, "", "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    const std::string fatture = Byte(CartellaDitta() + "FT2018.DAT");
    archivio->ImpostaTipologiaAnno("Preventivi", 2018);
    RigaElenco(1, "", "Verdi", kData, "PV");
    // Changes the type without loading its index, so the rows in memory are still PV while the
    // save would go to the FT file. Without the check the invoice index of 2018 would be
    // overwritten with PV rows.
    archivio->TipoCorrente = "FATTURE";
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_THROW(archivio->SalvaElencoCorrente(2018), Exception);
    EXPECT_EQ(ui.Last().caption,
              "Zelvano Vantix - Errore salvataggio (SalvaElencoDocumenti: PV != FT)");
    // The fixture's TerminaApplicazione counts instead of ending the process, so the test can go
    // on to compare the file.
    EXPECT_EQ(terminazioni, 1);
    EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), fatture);
}

TEST_F(Archivio, ABlankOnlyRowOrAnEmptyTableSavesWithoutTheCheck) {
    archivio->CaricaElencoDocumenti(2018);
    archivio->SalvaElencoCorrente(2018);
    EXPECT_TRUE(FileExists(CartellaDitta() + "FT2018.DAT"));
    dc->TabellaFatture.Append();
    dc->TabellaFatture.Post();
    // A posted row with no type gives the check nothing to compare, so it returns the empty
    // string, its result for no mismatch.
    EXPECT_EQ(archivio->VerificaTipologiaElenco(dc->TabellaFatture, "FT.FT"), "");
    EXPECT_NO_THROW(archivio->SalvaElencoCorrente(2018));
}

struct CasoTesto {
    const char* testo;
    const char* chiave;
};
class ChiaveDiTipologia : public Archivio, public testing::WithParamInterface<CasoTesto> {};

// The key joins the archive folder and the type code: FT.NA says that credit notes are kept in the
// FT archive, together with invoices. A text that matches no description gives an empty key.
TEST_P(ChiaveDiTipologia, AnyOfTheThreeDescriptionsWithoutRegardToCase) {
    EXPECT_EQ(ChiaveTipologia(GetParam().testo), GetParam().chiave);
}

INSTANTIATE_TEST_SUITE_P(
    Testi, ChiaveDiTipologia,
    testing::Values(CasoTesto{"ddt", "DT.DT"}, CasoTesto{"Documenti di trasporto", "DT.DT"},
                    CasoTesto{"DOCUMENTO DI TRASPORTO", "DT.DT"}, CasoTesto{"Fatture", "FT.FT"},
                    CasoTesto{"nota accredito", "FT.NA"}, CasoTesto{"Sconosciuto", ""}));

TEST_F(Archivio, TypeTextsSetTheCurrentType) {
    EXPECT_EQ(archivio->TipoCorrente, "FATTURA");
    // Asking for the folder has a side effect: the text passed in becomes the current type, in
    // upper case. A caller that asks about another type has to set the type back before it saves
    // the index.
    EXPECT_EQ(archivio->CartellaArchivio("Note d'accredito"), "FT");
    EXPECT_EQ(archivio->TipoCorrente, "NOTE D'ACCREDITO");
    EXPECT_EQ(archivio->ImpostaTipologia("NA"), "NOTA D'ACCREDITO");
    EXPECT_EQ(archivio->ArchivioTipologia("Fatture"), "FT.FT");
    EXPECT_EQ(DescrizioneTipologia("xx"), "");
}

TEST_F(Archivio, AnEmptyModifierIsAValueOfItsOwn) {
    RigaElenco(12, "A", "Rossi", kData);
    RigaElenco(13, "", "Rossi", kData);
    RigaElenco(14, "", "Rossi", kData);
    TvekMemTable& e = dc->TabellaFatture;
    // Parks the cursor on the last row, 14, so that the two failed lookups can be seen to leave it
    // there. The second one fails on case alone: a is not A.
    e.Last();
    EXPECT_FALSE(archivio->TrovaDocumento(12, ""));
    EXPECT_EQ(e.FieldByName("Fattura")->AsInteger(), 14);
    EXPECT_FALSE(archivio->TrovaDocumento(12, "a"));
    EXPECT_EQ(e.FieldByName("Fattura")->AsInteger(), 14);
    RigaElenco(12, "", "Bianchi", kData);
    // The new row was appended at the end; sorting puts it next to 12A, and the modifier then has
    // to tell two rows with equal numbers apart.
    e.SortOn("Fattura", 0);
    ASSERT_TRUE(archivio->TrovaDocumento(12, ""));
    EXPECT_EQ(e.FieldByName("Denominazione")->AsString(), "Bianchi");
    ASSERT_TRUE(archivio->TrovaDocumento(12, "A"));
    EXPECT_EQ(e.FieldByName("Denominazione")->AsString(), "Rossi");
    EXPECT_TRUE(archivio->TrovaDocumentoTipologia(e, 12, "", "FT"));
    EXPECT_FALSE(archivio->TrovaDocumentoTipologia(e, 12, "", "NA"));
}

TEST_F(Archivio, OtherDocumentDataAreFoundByYearToo) {
    TvekMemTable& altro = dc->TabellaAltroFatture;
    if (!altro.Active()) altro.Open();
    // Modificatore is left without a value in this row, and the lookup takes that as the empty
    // modifier.
    altro.Append();
    altro.FieldByName("Fattura")->SetAsInteger(5);
    altro.FieldByName("Tipologia")->SetAsString("FT");
    altro.FieldByName("Anno")->SetAsInteger(2018);
    altro.Post();
    EXPECT_TRUE(archivio->TrovaAltroFattura(5, "", "FT", 2018));
    EXPECT_FALSE(archivio->TrovaAltroFattura(5, "", "FT", 2019));
    EXPECT_FALSE(archivio->TrovaAltroFattura(5, "A", "FT", 2018));
}

TEST_F(Archivio, KeysAndAmountsComeFromAnIndexRow) {
    RigaElenco(9, "bis", "Rossi", kData, "NA");
    TvekMemTable& e = dc->TabellaFatture;
    e.Edit();
    e.FieldByName("ImportoTotale")->SetAsFloat(100);
    e.FieldByName("ScontoTotale")->SetAsFloat(10);
    e.FieldByName("IVATotale")->SetAsFloat(22.004);
    e.Post();
    TAggregazioneImporti importi;
    // The total is rebuilt as it was before the discount, 100 + 10 = 110, and the tax is rounded
    // to cents, 22.004 to 22.
    archivio->LeggiImportiElenco(e, importi);
    EXPECT_DOUBLE_EQ(importi.ImportoTotale, 110);
    EXPECT_DOUBLE_EQ(importi.IvaTotale, 22);
    auto chiave = CreaChiaveDocumentoElenco(e);
    EXPECT_EQ(chiave->Numero, 9);
    EXPECT_EQ(chiave->Modificatore, "bis");
    EXPECT_EQ(chiave->Tipologia, "NA");
    archivio->SalvaElencoCorrente(2018);
    EXPECT_TRUE(archivio->EsisteDocumento(*chiave));
    // The date of the key picks the year: no index was saved for 2019, so the same number,
    // modifier and type no longer exist.
    chiave->Data = EncodeDate(2019, 1, 1);
    EXPECT_FALSE(archivio->EsisteDocumento(*chiave));
}

TEST_F(Archivio, LoadingTakesTheIndexNumberAndPaymentAndDropsEmptyLines) {
    archivio->CaricaElencoDocumenti(2018);
    // The file of document 8 renamed to 7 by a renumbering: its header still says 8.
    Componi(8, "", "Rossi", kData, {{"A1"}, {"A2"}});
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    r.Append();  // every one of the five fields without value
    r.Post();
    r.Append();
    // A price of 0 is still a value, so this line survives loading with an empty name, while the
    // one before it, without values, is dropped.
    r.FieldByName("Prezzo")->SetAsFloat(0);
    r.Post();
    ASSERT_TRUE(archivio->SalvaFileDocumentoData(kData, 7, "", "Rossi"));
    RigaElenco(7, "", "Rossi", kData);
    // The cursor still stands on the row just appended, so the payment goes to document 7.
    TvekMemTable& e = dc->TabellaFatture;
    e.Edit();
    e.FieldByName("Pagato")->SetAsBoolean(true);
    e.FieldByName("DataPagamento")->SetAsDateTime(EncodeDate(2018, 4, 1));
    e.Post();

    int mostrati = 0;
    archivio->VisualizzaDocumento = [&](int n, const std::string&, const std::string&, TDateTime) {
        EXPECT_EQ(n, 7);
        ++mostrati;
    };
    ASSERT_TRUE(archivio->ApriDocumento(7, "", "Rossi", kData));
    EXPECT_EQ(mostrati, 1);
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.First();
    EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), 7);
    EXPECT_TRUE(t.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(t.FieldByName("DataPagamento")->AsDateTime(), EncodeDate(2018, 4, 1));
    dc->TabellaVecchioClienteInFattura.First();
    EXPECT_EQ(dc->TabellaVecchioClienteInFattura.FieldByName("Numero")->AsInteger(), 7);
    EXPECT_EQ(Colonna(r, "Nome"), (std::vector<std::string>{"A1", "A2", ""}));
    // The old copy counts 4 lines against the 3 of the current table: it still has the blank line
    // that was dropped there.
    EXPECT_EQ(dc->TabellaVecchiArticoliInFattura.RecordCount(), 4);
    // The customer has no bank data: the placeholder row, never another customer's.
    EXPECT_EQ(dc->TabellaFiscaleClienti.FieldByName("Denominazione")->AsString(), "$Bogus$");
}

TEST_F(Archivio, AMissingDocumentFileClosesTheShownDocument) {
    RigaElenco(3, "", "Rossi", kData);
    int chiusi = 0;
    archivio->ChiudiDocumento = [&] { ++chiusi; };
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // The index row exists but no file was written for it. Opening it shows a message, runs
    // ChiudiDocumento and returns false, so a document shown before does not stay open.
    EXPECT_FALSE(archivio->ApriDocumento(3, "", "Rossi", kData));
    EXPECT_EQ(chiusi, 1);
}

TEST_F(Archivio, ThePlaceholderBankRowNeverReachesTheFile) {
    TvekMemTable& f = dc->TabellaFiscaleClienti;
    if (!f.Active()) f.Open();
    f.Append();
    f.FieldByName("Denominazione")->SetAsString("Rossi");
    f.Post();
    // A miss does not leave the cursor on some other customer: it stands on a row named $Bogus$,
    // added to the table, which is why the count after the save is 2.
    EXPECT_FALSE(PosizionaDatiBancariCliente(f, "Bianchi"));
    EXPECT_EQ(f.FieldByName("Denominazione")->AsString(), "$Bogus$");
    dc->SalvaTabellaAuto(&f, "Data", "FiscaleClienti", 1);
    EXPECT_EQ(f.RecordCount(), 2);
    // Read back into a table of its own, since f still has the placeholder after the save.
    TvekMemTable letto;
    letto.LoadFromFileViaFormat(ResolvePath(Shared() + "Data/FiscaleClienti.DAT"), &dc->SaveFormat);
    EXPECT_EQ(Colonna(letto, "Denominazione"), (std::vector<std::string>{"Rossi"}));
    EXPECT_TRUE(PosizionaDatiBancariCliente(f, "Rossi"));
}

class Eliminazione : public Archivio {
protected:
    // Stores documents 1 to 9 with number, customer and day of January all equal. After a
    // renumbering the customer and the day still tell which document a file was.
    void Nove() {
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        for (int n = 1; n <= 9; ++n)
            Documento(n, "", "Cliente" + IntToStr(n), EncodeDate(2018, 1, n));
        archivio->SalvaElencoCorrente(2018);
    }
    // Builds the expected file name from the present number and the original one: Nome(5, 6) is
    // Doc5 - Cliente6 (6-1-2018).zvt, document 6 after it moved down by one.
    std::string Nome(int n, int giorno) {
        return "Doc" + IntToStr(n) + " - Cliente" + IntToStr(giorno) + " (" + IntToStr(giorno) +
               "-1-2018).zvt";
    }
};

TEST_F(Eliminazione, DeletingFiveOfNineWithRenumberingShiftsTheRestDown) {
    Nove();
    ASSERT_TRUE(archivio->EliminaFattura(5, "", true, false));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::set<std::string> attesi;
    for (int n = 1; n <= 4; ++n) attesi.insert(Nome(n, n));
    for (int n = 5; n <= 8; ++n) attesi.insert(Nome(n, n + 1));
    EXPECT_EQ(File(CartellaFT()), attesi);
    // The saved index agrees.
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Denominazione")->AsString(), "Cliente6");
}

TEST_F(Eliminazione, AnUnknownDocumentChangesNothing) {
    Nove();
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(archivio->EliminaFattura(12, "", false, true));
    EXPECT_EQ(ui.Last().text, "Impossibile trovare la fattura.");
    EXPECT_EQ(File(CartellaFT()).size(), 9u);
}

TEST_F(Eliminazione, StockAndMovementGoWithTheDocument) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    // VITE is marked as taken from stock, so its 4 pieces go back and a stock row appears for it.
    // DADO is not marked, so the deletion must not create a row for it.
    Documento(1, "", "Rossi", kData, {{"VITE", 4, true}, {"DADO", 2, false}});
    archivio->SalvaElencoCorrente(2018);
    TAggregazioneImporti totali, base;
    // The totals are zero, yet a movement is booked, and the deletion has to remove it together
    // with the document.
    RegistraMovimentoAgente(3, "FT", 1, "", kData, "Rossi", totali, base, false);
    vantix->SalvaMovimentiAgente();
    ASSERT_TRUE(archivio->EliminaFattura(1, "", false, true));
    TvekMemTable& m = vantix->TabellaMagazzino;
    ASSERT_TRUE(m.Locate("Nome", Variant("VITE"), 0));
    EXPECT_DOUBLE_EQ(m.FieldByName("Quantita")->AsFloat(), 4);
    EXPECT_FALSE(m.Locate("Nome", Variant("DADO"), 0));
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 0);
    EXPECT_TRUE(File(CartellaFT()).empty());
    EXPECT_EQ(dc->TabellaFatture.RecordCount(), 0);
}

// The index is written last; when its write fails, file, stock and movements come back.
TEST_F(Eliminazione, AFailedIndexWriteUndoesEveryEarlierStep) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(1, "", "Rossi", kData, {{"VITE", 4, true}});
    Documento(2, "", "Verdi", kData);
    archivio->SalvaElencoCorrente(2018);
    TAggregazioneImporti totali, base;
    RegistraMovimentoAgente(3, "FT", 1, "", kData, "Rossi", totali, base, false);
    vantix->SalvaMovimentiAgente();
    // Written beforehand so that stock and movements have a state on disk whose bytes can be
    // compared after the undo.
    vantix->SalvaMagazzino();
    const std::string elenco = Byte(CartellaDitta() + "FT2018.DAT");
    const std::string movimenti = Byte(Shared() + "Data/MovimentiAgente.DAT");
    const std::string magazzino = Byte(Shared() + "Data/Magazzino.DAT");
    const auto file = File(CartellaFT());
    {
        // Stock, movements, then the index: the third write fails.
        FailingFileLayer guasto(3, 0);
        // strato refers to guasto and is declared after it, so at the end of this block it is
        // destroyed first, while the layer it refers to still exists.
        ScopedFileLayer strato(guasto);
        ScriptedUi ui;
        ui.AnswerMessage(IDOK);
        EXPECT_FALSE(archivio->EliminaFattura(1, "", true, true));
        EXPECT_EQ(ui.Last().text, "Problema nell'eliminazione della fattura.");
    }
    EXPECT_EQ(File(CartellaFT()), file);
    EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), elenco);
    EXPECT_EQ(Byte(Shared() + "Data/MovimentiAgente.DAT"), movimenti);
    EXPECT_EQ(Byte(Shared() + "Data/Magazzino.DAT"), magazzino);
    // The tables in memory have to come back along with the files: both index rows, the movement,
    // and no VITE row, since stock had none before the deletion tried to give the pieces back.
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2}));
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    EXPECT_FALSE(vantix->TabellaMagazzino.Locate("Nome", Variant("VITE"), 0));
}

TEST_F(Eliminazione, AStockGiveBackThatFailsIsReportedAndRefusingKeepsEverything) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(1, "", "Rossi", kData, {{"VITE", 4, true}});
    archivio->SalvaElencoCorrente(2018);
    // The name must be that of document 1, so that the deletion meets this unreadable content when
    // it loads the lines to give back to stock.
    WriteFileAtomically(CartellaFT() + "Doc1 - Rossi (3-2-2018).zvt", "rovinato");
    ScriptedUi ui;
    // The answers follow the order of the dialogs: the load error is acknowledged, then the
    // question about the stock gets No, which cancels the deletion with index and file in place.
    ui.AnswerMessage(IDOK).AnswerMessage(IDNO);
    EXPECT_FALSE(archivio->EliminaFattura(1, "", false, true));
    EXPECT_EQ(ui.History()[0].text, "Impossibile caricare i dati della fattura.");
    EXPECT_NE(ui.History()[1].text.find("restituire al magazzino"), std::string::npos);
    EXPECT_EQ(Numeri(), (std::vector<int>{1}));
    EXPECT_EQ(File(CartellaFT()).size(), 1u);
}

TEST_F(Eliminazione, TheWindowsDeleteAsksAboutTheProtocolFirst) {
    Nove();
    ASSERT_TRUE(archivio->TrovaDocumento(4, ""));
    dc->TabellaFatture.Edit();
    dc->TabellaFatture.FieldByName("Protocollo")->SetAsString("TS123");
    dc->TabellaFatture.Post();
    int chiusi = 0;
    archivio->ChiudiDocumento = [&] { ++chiusi; };
    ScriptedUi ui;
    // The confirmation gets Yes and the protocol question that follows gets No, which is enough to
    // stop the deletion.
    ui.AnswerMessage(IDYES).AnswerMessage(IDNO);
    EXPECT_FALSE(archivio->EliminaDocumentoConferma(4, ""));
    EXPECT_NE(ui.Last().text.find("protocollo SistemaTS"), std::string::npos);
    // The document is closed even though the deletion is then refused, so a caller cannot assume
    // that it is still shown.
    EXPECT_EQ(chiusi, 1);
    EXPECT_EQ(Numeri().size(), 9u);
    EXPECT_EQ(File(CartellaFT()).size(), 9u);
}

TEST_F(Eliminazione, TheWindowsDeleteRenumbersOnlyWithTheSettingAndAYes) {
    Nove();
    ScriptedUi ui;
    // Without the setting a single question is asked and none follows about the numbers. Document
    // 9 is the last one, so its deletion leaves no gap.
    ui.AnswerMessage(IDYES);
    ASSERT_TRUE(archivio->EliminaDocumentoConferma(9, ""));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    GetConfigurazione()->WriteBool("Fatture", "CancellaAggiornaNumerazione", true);
    // With the setting on, a second question follows. No leaves the gap at 2; the later Yes, on
    // deleting 3, moves 4 to 8 down to 3 to 7.
    ui.AnswerMessage(IDYES).AnswerMessage(IDNO);
    ASSERT_TRUE(archivio->EliminaDocumentoConferma(2, ""));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES);
    ASSERT_TRUE(archivio->EliminaDocumentoConferma(3, ""));
    EXPECT_EQ(ui.Last().text, "Aggiornare i numeri di documento successivi?");
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(File(CartellaFT()).size(), 6u);
}

class Rinumerazione : public Eliminazione {};

TEST_F(Rinumerazione, ClashesAreListedUpToTenWithTheirModifier) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    for (int n = 5; n <= 9; ++n) Documento(n, "A", "C", kData);
    Documento(10, "", "C", kData);
    Documento(11, "A", "C", kData);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // Starts as true to show that a refused renumbering resets it.
    bool movimenti = true;
    // 5A to 9A would become 7A to 11A. 7A, 8A and 9A are themselves moving and do not count, 10
    // has no modifier and so is not 10A, which leaves 11A as the one clash.
    EXPECT_FALSE(archivio->RinumeraDocumenti(5, 9, "A", 2, movimenti));
    EXPECT_EQ(ui.Last().text, "Esistono già fatture con la numerazione indicata: 11A,...");
    EXPECT_FALSE(movimenti);

    archivio->CaricaElencoDocumenti(2019);
    // Index rows are enough, with no files, because clashes are found before a document is moved.
    // Numbers 1 to 12 plus 100 meet twelve occupied numbers, and the text stops after ten.
    for (int n = 1; n <= 12; ++n) RigaElenco(n, "", "C", kData);
    for (int n = 101; n <= 112; ++n) RigaElenco(n, "", "C", kData);
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(archivio->RinumeraDocumenti(1, 12, "", 100, movimenti));
    EXPECT_EQ(ui.Last().text,
              "Esistono già fatture con la numerazione indicata: "
              "101,102,103,104,105,106,107,108,109,110,...");
}

TEST_F(Rinumerazione, AShiftUpMovesEachDocumentOnceAndCarriesItsMovement) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    for (int n = 3; n <= 5; ++n) Documento(n, "", "C" + IntToStr(n), kData);
    TAggregazioneImporti totali, base;
    totali.ImportoTotale = 50;
    RegistraMovimentoAgente(1, "FT", 4, "", kData, "C4", totali, base, false);
    bool movimenti = false;
    // An end of -1 leaves the range open, so 3, 4 and 5 move. The highest goes first: were 3 to
    // become 4 before 4 had moved, two documents would share the number and one could be moved
    // twice.
    ASSERT_TRUE(archivio->RinumeraDocumenti(3, -1, "", 1, movimenti));
    // Reports that a movement was renumbered as well, here the one booked for document 4.
    EXPECT_TRUE(movimenti);
    EXPECT_EQ(File(CartellaFT()),
              (std::set<std::string>{"Doc4 - C3 (3-2-2018).zvt", "Doc5 - C4 (3-2-2018).zvt",
                                     "Doc6 - C5 (3-2-2018).zvt"}));
    // The lookup also places the cursor on the movement found, and the next check reads the
    // description from there.
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 5, "", kData));
    EXPECT_NE(
        vantix->TabellaMovimentiAgente.FieldByName("Descrizione")->AsString().find(" 5 del 2018"),
        std::string::npos);
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 4, "", kData));
}

TEST_F(Rinumerazione, AShiftDownOntoAnotherDocumentIsRefusedLikeOneUp) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    for (int n : {1, 2, 5, 6}) Documento(n, "", "C", kData);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    bool movimenti = false;
    // 5 and 6 would become 2 and 3, and 2 is taken. With -2 they become 3 and 4, which are free,
    // so that call needs no scripted answer.
    EXPECT_FALSE(archivio->RinumeraDocumenti(5, 6, "", -3, movimenti));
    EXPECT_EQ(ui.Last().text, "Esistono già fatture con la numerazione indicata: 2,...");
    EXPECT_TRUE(archivio->RinumeraDocumenti(5, 6, "", -2, movimenti));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Rinumerazione, AFailedMoveLeavesFilesAndIndexAsTheyWere) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    for (int n = 1; n <= 4; ++n) Documento(n, "", "C", kData);
    // The file of 2 is gone: its move fails after 4 and 3 were moved.
    DeleteFile(CartellaFT() + "Doc2 - C (3-2-2018).zvt");
    // Taken after the file was removed, so it lists 1, 3 and 4. With a shift of 10, documents 4
    // and 3 become 14 and 13 before 2 fails, and both must get their old names back.
    const auto prima = File(CartellaFT());
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    bool movimenti = false;
    EXPECT_FALSE(archivio->RinumeraDocumenti(1, 4, "", 10, movimenti));
    EXPECT_EQ(ui.Last().text, "Errore nella ridefinizione dei numeri di fattura.");
    EXPECT_EQ(File(CartellaFT()), prima);
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
