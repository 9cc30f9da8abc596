// Copying rows from saved documents: how rows of one item merge in each mode, the reference
// rows, the text-only rows, the stock flag, the header of a new document and a document whose
// file is missing.
#include "archive/CopiaDocumenti.h"

#include <gtest/gtest.h>

#include "Support/ErrorReport.h"
#include "tests/archive/Elenchi.h"

namespace {

// One row to be written by Metti. Tests fill it by position, as in {"A", 2, 10}, so the order of
// the fields matters; what is left out gives an ordinary item row with VAT at 22 and the stock
// flag set.
struct Riga {
    std::string nome;
    double quantita;
    double prezzo;
    bool descrittivo = false;
    double iva = 22;
    bool scarica = true;
};

// Writes a table as one line so that order, amounts and flags are compared together: "A 5@10 S; "
// is five of A at 10 with the stock flag, and T marks a text row. It leaves the table at its end,
// so a caller must move to a row before reading fields. VAT is not shown.
std::string Descrivi(TDataSet& t) {
    std::string testo;
    for (t.First(); !t.Eof(); t.Next()) {
        testo += t.FieldByName("Nome")->AsString() + " " + t.FieldByName("Quantita")->AsString() +
                 "@" + t.FieldByName("Prezzo")->AsString();
        if (t.FieldByName("Descrittivo")->AsBoolean()) testo += " T";
        if (t.FieldByName("ScaricaMagazzino")->AsBoolean()) testo += " S";
        testo += "; ";
    }
    return testo;
}

class Copia : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        // Copies the structure without the rows, so each test starts with an empty target that has
        // the fields of a document's item table.
        righe.CreateTableAs(&dc->TabellaArticoliInFattura, mtcpoStructure);
        if (!righe.Active()) righe.Open();
    }
    void Metti(TDataSet& t, const std::vector<Riga>& elenco) {
        for (const Riga& r : elenco) {
            t.Append();
            t.FieldByName("Nome")->SetAsString(r.nome);
            t.FieldByName("Descrizione")->SetAsString("Riga " + r.nome);
            t.FieldByName("Quantita")->SetAsFloat(r.quantita);
            t.FieldByName("Prezzo")->SetAsFloat(r.prezzo);
            t.FieldByName("Descrittivo")->SetAsBoolean(r.descrittivo);
            t.FieldByName("IVA")->SetAsFloat(r.iva);
            t.FieldByName("ScaricaMagazzino")->SetAsBoolean(r.scarica);
            t.Post();
        }
    }
    // A stored invoice of 2020 with the rows, listed in TabellaDocumentiFiltrati, ticked.
    void Salvato(int numero, const char* cliente, const std::vector<Riga>& elenco,
                 bool spunta = true) {
        // The archive is set to invoices of 2020 before anything is composed and saved, so the
        // document is stored there.
        archivio->ImpostaTipologiaAnno("FATTURA", 2020);
        // The number is also the day in January, so it must lie between 1 and 31. The rows are
        // left empty here because Metti adds them below with their flags.
        Componi(numero, "", cliente, EncodeDate(2020, 1, numero), {});
        dc->TabellaClienteInFattura.Edit();
        dc->TabellaClienteInFattura.FieldByName("Commenti")
            ->SetAsString("Nota " + std::string(cliente));
        dc->TabellaClienteInFattura.Post();
        Metti(dc->TabellaArticoliInFattura, elenco);
        // Failure leaves the helper before the document is listed, though the calling test goes
        // on.
        ASSERT_TRUE(
            archivio->SalvaFileDocumentoData(EncodeDate(2020, 1, numero), numero, "", cliente));
        TvekMemTable& l = dc->TabellaDocumentiFiltrati;
        // Opened on first use and never emptied here, so repeated calls build up the list in the
        // order in which the import goes through it.
        if (!l.Active()) l.Open();
        l.Append();
        l.FieldByName("Fattura")->SetAsInteger(numero);
        l.FieldByName("Denominazione")->SetAsString(cliente);
        l.FieldByName("Data")->SetAsDateTime(EncodeDate(2020, 1, numero));
        l.FieldByName("Tipologia")->SetAsString("FT");
        l.FieldByName("Selezione")->SetAsBoolean(spunta);
        l.Post();
    }
    TvekMemTable righe;
};

// One merge: the mode number, the rows before it and the text Descrivi gives afterwards.
struct CasoAggregazione {
    const char* nome;
    int modalita;
    std::vector<Riga> righe;
    const char* atteso;
};
class Aggregazione : public Copia, public testing::WithParamInterface<CasoAggregazione> {};

TEST_P(Aggregazione, MergesRowsOfTheSameItemAsTheModeSays) {
    const CasoAggregazione& c = GetParam();
    Metti(righe, c.righe);
    // Works on the table in place: a merged row keeps the position of the first one and the later
    // one disappears.
    AggregaRighe(righe, c.modalita);
    EXPECT_EQ(Descrivi(righe), c.atteso);
}

// Quantities add up to 5 in the merging modes, and the two prices tell the modes apart: 12 is the
// higher, 10 the lower, 11 the plain mean. A mean weighted by quantity would give 11.2; the later
// case with quantities 1 and 9 makes the gap plain, 15 against 19.
const std::vector<Riga> kDueA = {{"A", 2, 10}, {"A", 3, 12}};
INSTANTIATE_TEST_SUITE_P(
    Casi, Aggregazione,
    testing::Values(
        CasoAggregazione{"DistinctKeepsBoth", 0, kDueA, "A 2@10 S; A 3@12 S; "},
        CasoAggregazione{"SamePriceOnlyKeepsDifferentPrices", 1, kDueA, "A 2@10 S; A 3@12 S; "},
        CasoAggregazione{
            "SamePriceMergesEqualPrices", 1, {{"A", 2, 10}, {"A", 3, 10}}, "A 5@10 S; "},
        CasoAggregazione{"HigherPrice", 2, kDueA, "A 5@12 S; "},
        CasoAggregazione{"LowerPrice", 3, kDueA, "A 5@10 S; "},
        CasoAggregazione{"MeanOfThePrices", 4, kDueA, "A 5@11 S; "},
        CasoAggregazione{
            "MeanIsNotWeightedByQuantity", 4, {{"A", 1, 10}, {"A", 9, 20}}, "A 10@15 S; "},
        CasoAggregazione{"CaseCounts", 2, {{"A", 1, 10}, {"a", 1, 20}}, "A 1@10 S; a 1@20 S; "},
        // Only the code (and in mode 1 the price) decides; the first row's other fields stay.
        CasoAggregazione{
            "OnlyTheCodeCounts", 2, {{"A", 1, 10}, {"A", 1, 20, false, 10}}, "A 2@20 S; "},
        CasoAggregazione{"TextRowsNeverMerge",
                         2,
                         {{"", 0, 0, true}, {"B", 1, 5}, {"", 0, 0, true}, {"B", 1, 7}},
                         " 0@0 T S; B 2@7 S;  0@0 T S; "}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Copia, RowsModeAppendsReferencesAndRowsAfterTheRowsAlreadyThere) {
    Salvato(1, "Alfa", {{"A", 2, 10}, {"", 0, 0, true}});
    Salvato(2, "Beta", {{"B", 3, 12}}, false);
    Salvato(3, "Gamma", {{"A", 3, 12}});
    // A row already in the target shows that the import appends, and that it leaves that row's
    // stock flag alone.
    Metti(righe, {{"GIA", 1, 1, false, 22, true}});
    std::vector<TChiaveDocumento> chiavi;
    const std::string testo =
        ImportaSelezionati(*archivio, dc->TabellaDocumentiFiltrati, "FT", righe, nullptr,
                           TSceltaAggregazione{0, true, false}, &chiavi);
    // Document 2 is not ticked, so neither the text nor the rows mention it.
    EXPECT_EQ(testo, "Rif. FT 1, 3");
    // Each document brings its reference row first, then its own rows. The imported rows have lost
    // the stock flag they were saved with, while the row already there keeps it.
    EXPECT_EQ(Descrivi(righe),
              "GIA 1@1 S; Rif. FATTURA 0@0 T; A 2@10;  0@0 T; Rif. FATTURA 0@0 T; A 3@12; ");
    // Descrivi has left the table at its end. Records count from 1, so 2 is the first reference
    // row, just after "GIA".
    righe.SetRecNo(2);
    EXPECT_EQ(righe.FieldByName("Descrizione")->AsString(),
              "Riferimento FATTURA n.1 del 01/01/2020");
    // The keys follow the ticked documents and not the positions in the list, so index 1 is
    // document 3.
    ASSERT_EQ(chiavi.size(), 2u);
    EXPECT_EQ(chiavi[1].Numero, 3);
    EXPECT_EQ(chiavi[1].Denominazione, "Gamma");
}

TEST_F(Copia, TextRowsCanBeLeftOutAndRowsOfTwoDocumentsMerge) {
    Salvato(1, "Alfa", {{"A", 2, 10}, {"", 0, 0, true}});
    Salvato(2, "Beta", {{"A", 3, 12}});
    // With mode 2 the rows of both documents become one: 2 and 3 make 5, at the higher price of
    // 12. With these flags neither the text row nor any reference row is written.
    ImportaSelezionati(*archivio, dc->TabellaDocumentiFiltrati, "FT", righe, nullptr,
                       TSceltaAggregazione{2, false, true}, nullptr);
    EXPECT_EQ(Descrivi(righe), "A 5@12; ");
}

TEST_F(Copia, DocumentsModeTakesTheFirstHeaderWithoutItsDate) {
    // Listed first but not ticked, so the header must come from the first ticked document and not
    // from the first in the list.
    Salvato(1, "Beta", {{"B", 1, 5}}, false);
    Salvato(2, "Alfa", {{"A", 2, 10}});
    Salvato(3, "Gamma", {{"C", 1, 1}});
    TvekMemTable testata;
    testata.CreateTableAs(&dc->TabellaClienteInFattura, mtcpoStructure);
    if (!testata.Active()) testata.Open();
    // Passing a header table is what sets this mode apart from the import of rows alone, where it
    // is null. The default choice adds no reference rows, since the references go into the
    // comment.
    const std::string testo = ImportaSelezionati(*archivio, dc->TabellaDocumentiFiltrati, "FT",
                                                 righe, &testata, {}, nullptr);
    ASSERT_EQ(testata.RecordCount(), 1);
    testata.First();
    EXPECT_EQ(testata.FieldByName("Denominazione")->AsString(), "Alfa");
    EXPECT_TRUE(testata.FieldByName("Data")->IsNull());
    // A separate step, using the text returned by the import. It keeps the comment copied from
    // Alfa and adds the references on a new line.
    AggiungiRiferimentiCommento(testata, testo);
    EXPECT_EQ(testata.FieldByName("Commenti")->AsString(), "Nota Alfa\r\nRif. FT 2, 3");
    EXPECT_EQ(Descrivi(righe), "A 2@10; C 1@1; ");
}

TEST_F(Copia, NothingTickedLeavesBothTargetsEmpty) {
    Salvato(1, "Alfa", {{"A", 2, 10}}, false);
    TvekMemTable testata;
    testata.CreateTableAs(&dc->TabellaClienteInFattura, mtcpoStructure);
    if (!testata.Active()) testata.Open();
    // A blank record is put in first, so the count of 0 proves that the import empties the header
    // table and not merely that it adds nothing.
    testata.Append();
    testata.Post();
    ImportaSelezionati(*archivio, dc->TabellaDocumentiFiltrati, "FT", righe, &testata, {}, nullptr);
    EXPECT_EQ(testata.RecordCount(), 0);
    EXPECT_EQ(righe.RecordCount(), 0);
}

TEST_F(Copia, AMissingDocumentIsReportedAndKeepsItsReferenceRow) {
    Salvato(1, "Alfa", {{"A", 2, 10}});
    Salvato(2, "Beta", {{"B", 1, 5}});
    // Removes the file but leaves the document ticked in the list, so the import finds out only
    // when it tries to read it.
    ASSERT_TRUE(DeleteFile(CartellaFT() + "Doc1 - Alfa (1-1-2020).zvt"));
    std::vector<std::string> segnalati;
    // Collects the reports in a local list instead of the usual place. The handler refers to that
    // list, so the previous one must be put back before the test ends.
    auto precedente =
        SetErrorReportSink([&](const TErrorInfo& e) { segnalati.push_back(e.message); });
    ImportaSelezionati(*archivio, dc->TabellaDocumentiFiltrati, "FT", righe, nullptr,
                       TSceltaAggregazione{0, true, false}, nullptr);
    SetErrorReportSink(precedente);
    ASSERT_EQ(segnalati.size(), 1u);
    EXPECT_NE(segnalati[0].find("Doc1 - Alfa"), std::string::npos) << segnalati[0];
    // The first document leaves its reference row with nothing under it, and the import carries on
    // with the second instead of stopping.
    EXPECT_EQ(Descrivi(righe), "Rif. FATTURA 0@0 T; Rif. FATTURA 0@0 T; B 1@5; ");
}

}  // namespace
