// The electronic-invoice line references follow their document: a renumbering moves them to
// the new numbers, a deletion removes them (so a later document of the same key inherits
// nothing), a re-save under another key moves them, and a failed renumbering puts them back.
// Checked in the company's file, whatever the user's date format.
#include <gtest/gtest.h>

#include <map>

#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "documents/DettagliFe.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

const TDateTime kData = EncodeDate(2018, 2, 3);

class RiferimentiFe : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        // The keys must not depend on the user's date format.
        FormatSettings.DateSeparator = '-';
        FormatSettings.ShortDateFormat = "yyyy-mm-dd";
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        TvekMemTable& v = dc->TabellaVecchiArticoliInFattura;
        if (!v.Active()) v.Open();
        v.EmptyTable();
    }

    // Stored documents 1..n, customer "C<n>", each with the purchase order "ORD<n>" on line 1.
    void Documenti(int n) {
        for (int i = 1; i <= n; ++i) {
            Documento(i, "", "C" + IntToStr(i), kData);
            Riferimento(i, 1, "ORD" + IntToStr(i));
        }
        archivio->SalvaElencoCorrente(2018);
    }
    void Riferimento(int numero, int linea, const std::string& ordine, int gruppo = 0,
                     TDateTime data = kData) {
        TGruppiFe gruppi;
        gruppi[static_cast<size_t>(gruppo)][0] = ordine;
        SalvaDettagliFe(vantix->TabellaFeDettaglio, IdDocFe("FT", numero, "", data), linea, gruppi);
        vantix->SalvaFeDettaglio();
    }

    // "number/line/group" -> purchase order, as the company's file holds them.
    std::map<std::string, std::string> NelFile() {
        auto t = CreateDesignedTable("TabellaFeDettaglio");
        TvekBinaryStreamFormat formato;
        t->LoadFromFileViaFormat(CartellaDitta() + "FeDettaglio.DAT", &formato);
        if (!t->Active()) t->Open();
        std::map<std::string, std::string> righe;
        for (t->First(); !t->Eof(); t->Next())
            righe[t->FieldByName("IdDoc")->AsString() + "/" +
                  t->FieldByName("IdLinea")->AsString() + "/" +
                  t->FieldByName("FeTipoRecord")->AsString()] =
                t->FieldByName("FeIdDocumento")->AsString();
        return righe;
    }
    static std::string Chiave(int numero, int linea = 1, int gruppo = 0,
                              const char* data = "03/02/2018") {
        return "FT;" + IntToStr(numero) + ";;" + data + "/" + IntToStr(linea) + "/" +
               IntToStr(gruppo);
    }
};

TEST_F(RiferimentiFe, ARenumberingMovesEachDocumentsReferencesAndDropsOrphansAtTheTarget) {
    Documenti(3);
    // A row left under a number no document holds (a file of an earlier installation).
    Riferimento(4, 1, "ORFANO");
    ASSERT_TRUE(archivio->RinumeraDocumentiESalva(2, -1, "", 1));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(NelFile(), (std::map<std::string, std::string>{
                             {Chiave(1), "ORD1"}, {Chiave(3), "ORD2"}, {Chiave(4), "ORD3"}}));
}

TEST_F(RiferimentiFe, ADeletionRemovesTheDocumentsReferencesAndARenumberingMovesTheLaterOnes) {
    struct Caso {
        const char* nome;
        bool rinumera;
        std::map<std::string, std::string> attese;
    };
    const Caso casi[] = {
        {"plain delete", false, {{Chiave(1), "ORD1"}, {Chiave(3), "ORD3"}}},
        {"delete and renumber", true, {{Chiave(1), "ORD1"}, {Chiave(2), "ORD3"}}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        vantix->TabellaFeDettaglio.EmptyTable();
        dc->TabellaFatture.EmptyTable();
        for (const std::string& f : ListFolder(CartellaFT(), "*", true, true))
            DeleteFile(CartellaFT() + f);
        Documenti(3);
        ASSERT_TRUE(archivio->EliminaFattura(2, "", caso.rinumera, false));
        EXPECT_EQ(NelFile(), caso.attese);
    }
}

TEST_F(RiferimentiFe, ADocumentMadeAgainUnderADeletedKeyFindsNoReference) {
    Documenti(1);
    ASSERT_TRUE(archivio->EliminaFattura(1, "", false, false));
    Componi(1, "", "Nuovo", kData, {{"A1"}});
    ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false));
    TFatturaElettronicaDao dao(vantix->TabellaFeDettaglio, dc->TabellaClienteInFattura);
    EXPECT_FALSE(dao.TrovaDettaglioFe(1, 0));
    EXPECT_TRUE(NelFile().empty());
}

TEST_F(RiferimentiFe, AReSaveUnderAnotherKeyTakesTheReferencesAlong) {
    struct Caso {
        const char* nome;
        int numero;
        TDateTime data;
        const char* testoData;
    };
    const Caso casi[] = {
        {"new number", 9, kData, "03/02/2018"},
        {"new date", 5, EncodeDate(2018, 2, 4), "04/02/2018"},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        vantix->TabellaFeDettaglio.EmptyTable();
        archivio->CaricaElencoDocumenti(2018);
        dc->TabellaFatture.EmptyTable();
        archivio->SalvaElencoCorrente(2018);
        for (const std::string& f : ListFolder(CartellaFT(), "*", true, true))
            DeleteFile(CartellaFT() + f);
        Componi(5, "", "Rossi", kData, {{"A1"}, {"A2"}});
        ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false));
        Riferimento(5, 1, "ORD-A");
        Riferimento(5, 2, "CONTRATTO-VECCHIO", 1);
        // While the document is edited under its new key, the item page stores line 2 again.
        Riferimento(caso.numero, 2, "CONTRATTO-NUOVO", 1, caso.data);

        ASSERT_TRUE(archivio->LeggiDocumento(5, "", "Rossi", kData));
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        t.FieldByName("Numero")->SetAsInteger(caso.numero);
        t.FieldByName("Data")->SetAsDateTime(caso.data);
        t.Post();
        ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(5, "", false, false));

        EXPECT_EQ(NelFile(), (std::map<std::string, std::string>{
                                 {Chiave(caso.numero, 1, 0, caso.testoData), "ORD-A"},
                                 {Chiave(caso.numero, 2, 1, caso.testoData), "CONTRATTO-NUOVO"}}));
        TFatturaElettronicaDao dao(vantix->TabellaFeDettaglio, t);
        EXPECT_TRUE(dao.TrovaDettaglioFe(1, 0));
    }
}

TEST_F(RiferimentiFe, ARenumberingThatFailsHalfWayPutsTheReferencesBack) {
    Documenti(3);
    const auto prima = NelFile();
    // Document 3 moves to 4 first; document 2 then finds its target name taken.
    WriteFileAtomically(CartellaFT() + "Doc3 - C2 (3-2-2018).zvt", "altro");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(archivio->RinumeraDocumentiESalva(2, -1, "", 1));
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(NelFile(), prima);
    vantix->SalvaFeDettaglio();
    EXPECT_EQ(NelFile(), prima);
}

}  // namespace
