// Saving a composed document into the archive: a new document, a re-save that keeps the
// index-only values, number clashes refused, stock and movements across a re-save, a number
// change, and a failure injected at every file step leaving either version whole.
#include <gtest/gtest.h>

#include "datastore/engine/BinaryFormat.h"
#include "documents/Agenti.h"
#include "documents/Importi.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "tests/archive/Archivio.h"

namespace {

const TDateTime kData = EncodeDate(2018, 2, 3);

// A table's rows and order as its file would hold them.
std::string Righe(TvekMemTable& t) {
    TvekBinaryStreamFormat formato;
    TMemoryStream s;
    t.SaveToStreamViaFormat(s, &formato);
    return s.TakeBytes();
}

class SalvaDocumento : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologia("FT");
        archivio->ProssimoNumero(2018);
        TvekMemTable& v = dc->TabellaVecchiArticoliInFattura;
        if (!v.Active()) v.Open();
        v.EmptyTable();
    }

    // A new document saved as the wizard does.
    bool Nuovo(int numero, const std::string& cliente, const std::vector<Linea>& linee,
               int agente = -1) {
        Componi(numero, "", cliente, kData, linee);
        Agente(agente);
        dc->TabellaVecchiArticoliInFattura.EmptyTable();
        return Calcolo().SalvaDocumento(-1, "", false, false);
    }
    // Reopens a stored document and replaces its lines.
    void Riapri(int numero, const std::string& cliente, const std::vector<Linea>& linee) {
        ASSERT_TRUE(archivio->LeggiDocumento(numero, "", cliente, kData));
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        r.EmptyTable();
        for (const Linea& l : linee) {
            r.Append();
            r.FieldByName("Nome")->SetAsString(l.nome);
            r.FieldByName("Quantita")->SetAsFloat(l.quantita);
            r.FieldByName("Prezzo")->SetAsFloat(l.prezzo);
            r.FieldByName("ScaricaMagazzino")->SetAsBoolean(l.scarica);
            r.Post();
        }
    }
    void ImpostaIndice(int numero, const char* campo, const Variant& valore) {
        ASSERT_TRUE(archivio->TrovaDocumento(numero, ""));
        dc->TabellaFatture.Edit();
        dc->TabellaFatture.FieldByName(campo)->SetAsVariant(valore);
        dc->TabellaFatture.Post();
        archivio->SalvaElencoCorrente(2018);
    }
    double Scorta(const char* nome) {
        TvekMemTable& m = vantix->TabellaMagazzino;
        return m.Locate("Nome", Variant(nome), 0) ? m.FieldByName("Quantita")->AsFloat() : 0;
    }
    double Totale(int numero) {
        return archivio->TrovaDocumento(numero, "")
                   ? dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat()
                   : -1;
    }
    static TCalcolaImporti& Calcolo() { return TCalcolaImporti::Istanza(); }
};

TEST_F(SalvaDocumento, ANewDocumentGetsItsFileRowStockAndMovement) {
    ASSERT_TRUE(Nuovo(1, "Rossi", {{"VITE", 4, true, 10}, {"DADO", 1, false, 5}}, 3));
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc1 - Rossi (3-2-2018).zvt"}));
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_DOUBLE_EQ(Totale(1), 45);
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Tipologia")->AsString(), "FT");
    EXPECT_FALSE(dc->TabellaFatture.FieldByName("Protetta")->AsBoolean());
    EXPECT_DOUBLE_EQ(Scorta("VITE"), -4);
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 1, "", kData));
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    EXPECT_EQ(std::system(("unzip -tqq '" + CartellaFT() + "Doc1 - Rossi (3-2-2018).zvt'").c_str()),
              0);
}

// A failed save tells why, whether the name cannot name the file or the disk refused a write.
TEST_F(SalvaDocumento, AFailedSaveShowsItsReason) {
    struct Caso {
        const char* cliente;
        int scritturaGuasta;  // the file write that fails, counting from 1; 0 none
        const char* motivo;
    };
    for (const Caso& c : {Caso{"", 0, "Il nome '' non può essere usato come nome nel documento."},
                          Caso{"..", 0, "Il nome '..' non può essere usato"},
                          Caso{"Società Caffè", 1, "No space left on device"}}) {
        SCOPED_TRACE(c.cliente);
        FailingFileLayer guasto(c.scritturaGuasta, 0);
        ScopedFileLayer strato(guasto);
        ScriptedUi ui;
        ui.AnswerMessage(IDOK);
        EXPECT_FALSE(Nuovo(1, c.cliente, {{"VITE", 1, false, 10}}));
        ASSERT_EQ(ui.History().size(), 1u);
        EXPECT_EQ(ui.Last().text.rfind("Problema nel salvataggio del documento.\n\n", 0), 0u)
            << ui.Last().text;
        EXPECT_NE(ui.Last().text.find(c.motivo), std::string::npos) << ui.Last().text;
    }
}

TEST_F(SalvaDocumento, AReSaveKeepsTheIndexOnlyValuesAndMovesTheStockByTheDifference) {
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"VITE", 4, true}}, 3));
    ImpostaIndice(5, "Protocollo", Variant("TS-77"));
    ImpostaIndice(5, "MemoAppunto", Variant("Richiamare il cliente"));
    ImpostaIndice(5, "Esportazione", Variant(3));
    Riapri(5, "Rossi", {{"VITE", 6, true}});
    ASSERT_TRUE(Calcolo().SalvaDocumento(5, "", true, false));
    archivio->CaricaElencoDocumenti(2018);
    ASSERT_EQ(Numeri(), (std::vector<int>{5}));
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    TvekMemTable& e = dc->TabellaFatture;
    EXPECT_EQ(e.FieldByName("Protocollo")->AsString(), "TS-77");
    EXPECT_EQ(e.FieldByName("MemoAppunto")->AsString(), "Richiamare il cliente");
    EXPECT_EQ(e.FieldByName("Esportazione")->AsInteger(), 3);
    EXPECT_TRUE(e.FieldByName("FeProgressivo")->IsNull());
    EXPECT_TRUE(e.FieldByName("Protetta")->AsBoolean());
    EXPECT_DOUBLE_EQ(Totale(5), 60);
    // +4 given back, -6 taken.
    EXPECT_DOUBLE_EQ(Scorta("VITE"), -6);
    // The movement was replaced, not doubled.
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    EXPECT_EQ(File(CartellaFT()).size(), 1u);
}

TEST_F(SalvaDocumento, ANumberHeldByAnotherDocumentIsRefusedAndBothStayIntact) {
    ASSERT_TRUE(Nuovo(7, "Bianchi", {{"A1"}}));
    ASSERT_TRUE(Nuovo(8, "Rossi", {{"A1"}}));
    const std::string bianchi = Byte(CartellaFT() + "Doc7 - Bianchi (3-2-2018).zvt");
    const std::string elenco = Byte(CartellaDitta() + "FT2018.DAT");
    // A new document with 7, and document 8 renumbered to 7: both refused.
    ScriptedUi ui;
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    EXPECT_FALSE(Nuovo(7, "Verdi", {{"B1"}}));
    EXPECT_EQ(ui.Last().text,
              "Esiste già un documento con il numero 7: il documento non è stato salvato.");
    Riapri(8, "Rossi", {{"A2"}});
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    t.FieldByName("Numero")->SetAsInteger(7);
    t.Post();
    EXPECT_FALSE(Calcolo().SalvaDocumento(8, "", false, false));
    EXPECT_EQ(Byte(CartellaFT() + "Doc7 - Bianchi (3-2-2018).zvt"), bianchi);
    EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), elenco);
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc7 - Bianchi (3-2-2018).zvt",
                                                         "Doc8 - Rossi (3-2-2018).zvt"}));
}

TEST_F(SalvaDocumento, ANewNumberMovesRowFileAndMovementAndAShownDocumentReloads) {
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"A1"}}, 2));
    Riapri(5, "Rossi", {{"A1", 2}});
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    t.FieldByName("Numero")->SetAsInteger(9);
    t.Post();
    int mostrati = 0;
    archivio->VisualizzaDocumento = [&](int n, const std::string&, const std::string&, TDateTime) {
        EXPECT_EQ(n, 9);
        ++mostrati;
    };
    ASSERT_TRUE(Calcolo().SalvaDocumento(5, "", false, true));
    EXPECT_EQ(mostrati, 1);
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc9 - Rossi (3-2-2018).zvt"}));
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{9}));
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 5, "", kData));
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 9, "", kData));
}

TEST_F(SalvaDocumento, RemovingTheAgentDeletesTheOldMovement) {
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"A1"}}, 2));
    Riapri(5, "Rossi", {{"A1"}});
    Agente(-1);
    ASSERT_TRUE(Calcolo().SalvaDocumento(5, "", false, false));
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 0);
}

TEST_F(SalvaDocumento, AnIndexOfAnotherArchiveEndsTheSaveBeforeAnyWrite) {
    archivio->ImpostaTipologiaAnno("Preventivi", 2018);
    RigaElenco(1, "", "Verdi", kData, "PV");
    Componi(1, "", "Rossi", kData, {{"A1"}});
    Agente(-1);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_THROW(Calcolo().SalvaDocumento(-1, "", false, false), Exception);
    EXPECT_EQ(ui.Last().caption,
              "Zelvano Vantix - Errore salvataggio (SalvaDatiInArchivio: PV != FT)");
    EXPECT_EQ(terminazioni, 1);
    EXPECT_FALSE(FileExists(CartellaFT() + "Doc1 - Rossi (3-2-2018).zvt"));
}

TEST_F(SalvaDocumento, ADateMovedToAnotherYearMovesRowFileAndMovementToThatYear) {
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"A1"}}, 2));
    ASSERT_TRUE(Nuovo(6, "Verdi", {{"A1"}}));
    ImpostaIndice(5, "Protocollo", Variant("TS-9"));
    const TDateTime nuova = EncodeDate(2019, 1, 10);
    auto sposta = [&] {
        Riapri(5, "Rossi", {{"A1", 3}});
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        t.FieldByName("Data")->SetAsDateTime(nuova);
        t.Post();
    };
    // The last write is the old year's index: when it fails, nothing has moved.
    const std::string fatture2018 = Byte(CartellaDitta() + "FT2018.DAT");
    const auto file = File(CartellaFT());
    sposta();
    {
        // Staged: the document file, the movements, the new year's index, then the old
        // year's; the change's record would follow.
        FailingFileLayer guasto(4, 0);
        ScopedFileLayer strato(guasto);
        ScriptedUi ui;
        ui.AnswerMessage(IDOK);
        EXPECT_FALSE(Calcolo().SalvaDocumento(5, "", false, false));
    }
    EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), fatture2018);
    EXPECT_EQ(File(CartellaFT()), file);
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 5, "", kData));
    // The new year's index was never written.
    EXPECT_FALSE(FileExists(CartellaDitta() + "FT2019.DAT"));
    archivio->CaricaElencoDocumenti(2019);
    EXPECT_TRUE(Numeri().empty());

    dc->CaricaTabelleAzienda();
    archivio->CaricaElencoDocumenti(2018);
    sposta();
    ASSERT_TRUE(Calcolo().SalvaDocumento(5, "", false, false));
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc5 - Rossi (10-1-2019).zvt",
                                                         "Doc6 - Verdi (3-2-2018).zvt"}));
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{6}));
    archivio->CaricaElencoDocumenti(2019);
    EXPECT_EQ(Numeri(), (std::vector<int>{5}));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Protocollo")->AsString(), "TS-9");
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 5, "", kData));
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 5, "", nuova));
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
}

// Every write and every rename of a re-save is made to fail in turn. Up to the change's
// record in place, the archive then holds the old version whole (index row, file, stock,
// movement); a rename that fails after it leaves the change to be completed, and the next
// company open finds the new version whole.
TEST_F(SalvaDocumento, AFailureAtAnyFileStepLeavesOneVersionWhole) {
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"VITE", 4, true}}, 2));
    ImpostaIndice(5, "Protocollo", Variant("TS-1"));
    const std::string fileDoc = CartellaFT() + "Doc5 - Rossi (3-2-2018).zvt";
    const std::string vecchi[] = {Byte(fileDoc), Byte(CartellaDitta() + "FT2018.DAT"),
                                  Byte(Shared() + "Data/Magazzino.DAT"),
                                  Byte(Shared() + "Data/MovimentiAgente.DAT")};
    auto riapri = [&] { Riapri(5, "Rossi", {{"VITE", 6, true}}); };
    auto risalva = [&] { return Calcolo().SalvaDocumento(5, "", false, false); };
    int scritture = 0, rinomine = 0;
    {
        // A dry run counts the steps; then the store is put back as it was.
        riapri();
        FailingFileLayer conta(0, 0);
        ScopedFileLayer strato(conta);
        ASSERT_TRUE(risalva());
        scritture = conta.Writes();
        rinomine = conta.Renames();
    }
    // The file, stock, movements and index staged, the record; the record's rename, then
    // the staged files' renames.
    EXPECT_EQ(scritture, 5);
    EXPECT_EQ(rinomine, 5);
    struct Guasto {
        int scrittura, rinomina;
    };
    std::vector<Guasto> guasti;
    for (int n = 1; n <= scritture; ++n) guasti.push_back({n, 0});
    for (int n = 1; n <= rinomine; ++n) guasti.push_back({0, n});
    for (const Guasto& g : guasti) {
        SCOPED_TRACE("write " + IntToStr(g.scrittura) + " rename " + IntToStr(g.rinomina));
        WriteFileAtomically(fileDoc, vecchi[0]);
        WriteFileAtomically(CartellaDitta() + "FT2018.DAT", vecchi[1]);
        WriteFileAtomically(Shared() + "Data/Magazzino.DAT", vecchi[2]);
        WriteFileAtomically(Shared() + "Data/MovimentiAgente.DAT", vecchi[3]);
        dc->CaricaTabelleAzienda();
        archivio->CaricaElencoDocumenti(2018);
        riapri();
        const bool fatto = g.rinomina > 1;
        {
            FailingFileLayer guasto(g.scrittura, g.rinomina);
            ScopedFileLayer strato(guasto);
            ScriptedUi ui;
            if (!fatto) ui.AnswerMessage(IDOK);
            EXPECT_EQ(risalva(), fatto);
        }
        dc->CaricaTabelleAzienda();
        archivio->CaricaElencoDocumenti(2018);
        EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc5 - Rossi (3-2-2018).zvt"}));
        EXPECT_EQ(File(CartellaDitta()).count("Archivio.int"), 0u);
        if (fatto) {
            EXPECT_DOUBLE_EQ(Totale(5), 60);
            EXPECT_DOUBLE_EQ(Scorta("VITE"), -6);
            continue;
        }
        EXPECT_EQ(Byte(fileDoc), vecchi[0]);
        EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), vecchi[1]);
        EXPECT_EQ(Byte(Shared() + "Data/Magazzino.DAT"), vecchi[2]);
        EXPECT_EQ(Byte(Shared() + "Data/MovimentiAgente.DAT"), vecchi[3]);
        // The archive loads the old version.
        EXPECT_DOUBLE_EQ(Totale(5), 40);
        EXPECT_TRUE(archivio->LeggiDocumento(5, "", "Rossi", kData));
    }
    // Without a failure the new version stands whole.
    dc->CaricaTabelleAzienda();
    archivio->CaricaElencoDocumenti(2018);
    riapri();
    ASSERT_TRUE(risalva());
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_DOUBLE_EQ(Totale(5), 60);
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Protocollo")->AsString(), "TS-1");
    EXPECT_DOUBLE_EQ(Scorta("VITE"), -6);
}

// The index is written last: when its write fails, the undo puts the loaded index back as it
// was, row for row, whether the save added a row (a new
// document), edited one (a re-save) or deleted one and added another (a new number).
TEST_F(SalvaDocumento, AFailedIndexWriteLeavesTheLoadedIndexAsItWas) {
    struct Caso {
        const char* nome;
        int vecchio;  // the stored document reopened, -1 for a new document
        int numero;
    };
    const Caso casi[] = {{"new document", -1, 7}, {"re-save", 5, 5}, {"new number", 5, 8}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        archivio->CaricaElencoDocumenti(2018);
        dc->TabellaFatture.EmptyTable();
        archivio->SalvaElencoCorrente(2018);
        ASSERT_TRUE(Nuovo(5, "Rossi", {{"VITE", 4, true}}));
        ASSERT_TRUE(Nuovo(6, "Verdi", {{"VITE", 1, true}}));
        ImpostaIndice(5, "Protocollo", Variant("TS-5"));
        if (c.vecchio >= 0) {
            Riapri(c.vecchio, "Rossi", {{"VITE", 9, true}});
            TvekMemTable& t = dc->TabellaClienteInFattura;
            t.Edit();
            t.FieldByName("Numero")->SetAsInteger(c.numero);
            t.Post();
        } else {
            Componi(c.numero, "", "Bianchi", kData, {{"VITE", 2, true}});
            Agente(-1);
        }
        TvekMemTable& elenco = dc->TabellaFatture;
        const std::string righe = Righe(elenco);
        const std::string file = Byte(CartellaDitta() + "FT2018.DAT");
        {
            // Staged: the document file, the stock, then the index.
            FailingFileLayer guasto(3, 0);
            ScopedFileLayer strato(guasto);
            ScriptedUi ui;
            ui.AnswerMessage(IDOK);
            EXPECT_FALSE(Calcolo().SalvaDocumento(c.vecchio, "", false, false));
        }
        EXPECT_EQ(Righe(elenco), righe);
        EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), file);
        EXPECT_DOUBLE_EQ(Totale(5), 40);
        EXPECT_EQ(dc->TabellaFatture.FieldByName("Protocollo")->AsString(), "TS-5");
    }
}

// A document moved to another year with a new number leaves the new year's document that
// holds its old number where it is.
TEST_F(SalvaDocumento, AMoveToAnotherYearKeepsTheNewYearsDocumentOfTheOldNumber) {
    const TDateTime nuova = EncodeDate(2019, 1, 10);
    Componi(5, "", "Verdi", nuova, {{"A1"}});
    Agente(-1);
    ASSERT_TRUE(Calcolo().SalvaDocumento(-1, "", false, false));
    archivio->CaricaElencoDocumenti(2018);
    ASSERT_TRUE(Nuovo(5, "Rossi", {{"A1"}}));
    Riapri(5, "Rossi", {{"A1", 3}});
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    t.FieldByName("Numero")->SetAsInteger(7);
    t.FieldByName("Data")->SetAsDateTime(nuova);
    t.Post();
    ASSERT_TRUE(Calcolo().SalvaDocumento(5, "", false, false));
    archivio->CaricaElencoDocumenti(2019);
    EXPECT_EQ(Numeri(), (std::vector<int>{5, 7}));
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Denominazione")->AsString(), "Verdi");
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_TRUE(Numeri().empty());
}

}  // namespace
