#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive/ElencoFiltrato.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "platform/base/FormatSettings.h"

namespace {

struct Documento {
    int numero;
    const char* cliente;  // null: no customer
    int mese, giorno;
    double importo;
    bool pagato;
    bool elettronica;
};

// An index in the archive's order (by number) whose rows were written out of order, with
// accented and missing customers, one row of another year and a row without a date.
std::unique_ptr<TvekMemTable> Indice() {
    auto t = CreateDesignedTable("TabellaFatture");
    if (!t->Active()) t->Open();
    const std::vector<Documento> righe = {
        {5, "Società Caffè", 12, 31, 75.5, true, true},
        {1, "città di Ìsola", 1, 1, 100, true, false},
        {3, nullptr, 6, 1, 40.25, false, true},
        {2, "Società Caffè", 3, 10, 250, false, false},
        {4, "Beta", 0, 0, 9, false, false},
        {6, "Gamma", 13, 1, 11, true, false},
    };
    for (const Documento& d : righe) {
        t->Append();
        t->FieldByName("Fattura")->SetAsInteger(d.numero);
        t->FieldByName("Modificatore")->SetAsString(d.numero % 2 ? "" : "B");
        if (d.cliente) t->FieldByName("Denominazione")->SetAsString(d.cliente);
        // Month 13 is January of the next year; month 0 leaves the date empty.
        if (d.mese == 13)
            t->FieldByName("Data")->SetAsDateTime(EncodeDate(2019, 1, d.giorno));
        else if (d.mese > 0)
            t->FieldByName("Data")->SetAsDateTime(EncodeDate(2018, d.mese, d.giorno));
        // The lines after a discount of 5, their VAT, and the overall total that adds the
        // discount back, as a save stores them.
        t->FieldByName("ImportoTotale")->SetAsFloat(d.importo);
        t->FieldByName("ScontoTotale")->SetAsFloat(5);
        t->FieldByName("IVATotale")->SetAsFloat(d.importo * 0.22);
        t->FieldByName("ImportoPagare")->SetAsFloat(d.importo * 1.22);
        t->FieldByName("ImportoComplessivo")->SetAsFloat(d.importo * 1.22 + 5);
        t->FieldByName("Pagato")->SetAsBoolean(d.pagato);
        if (d.pagato) t->FieldByName("DataPagamento")->SetAsDateTime(EncodeDate(2018, 12, 1));
        t->FieldByName("Elettronica")->SetAsBoolean(d.elettronica);
        t->FieldByName("Tipologia")->SetAsString("FT");
        t->FieldByName("Protocollo")->SetAsString("IT01234567890_0000" + std::to_string(d.numero));
        t->FieldByName("Avanzamento")->SetAsString(d.elettronica ? "MN" : "");
        t->FieldByName("IdAgente")->SetAsInteger(d.numero * 7);
        t->FieldByName("Appunto")->SetAsString("solo nell'indice");
        t->Post();
    }
    t->SortOn("Fattura", 0);
    return t;
}

struct Caso {
    const char* nome;
    TFiltroDocumenti filtro;
    std::vector<int> numeri;
};

void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nome;
}

TFiltroDocumenti Anno2018() {
    TFiltroDocumenti f;
    f.AnnoIntero(2018);
    return f;
}

template <typename F>
TFiltroDocumenti Con(F cambia) {
    TFiltroDocumenti f = Anno2018();
    cambia(f);
    return f;
}

std::vector<int> Numeri(TDataSet& elenco) {
    std::vector<int> numeri;
    for (elenco.First(); !elenco.Eof(); elenco.Next())
        numeri.push_back(elenco.FieldByName("Fattura")->AsInteger());
    return numeri;
}

class ElencoFiltrato : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override { FormatSettings = TFormatSettings::Italian(); }
};

// The list fills from the index's stored rows; a list with a handler on its posts fills
// through its fields. Both hold the rows that pass, in the index's order, with the same
// values (Selezione cleared), and give the same totals.
TEST_P(ElencoFiltrato, TheStoredRowsAndTheFieldsGiveTheSameList) {
    const Caso& caso = GetParam();
    auto indice = Indice();
    auto diretto = CreateDesignedTable("TabellaFattureFiltrate");
    auto perCampi = CreateDesignedTable("TabellaFattureFiltrate");
    int posted = 0;
    perCampi->AfterPost = [&posted](TDataSet&) { ++posted; };

    indice->First();
    const TTotaleElenco a = FiltraElenco(*indice, *diretto, caso.filtro);
    // Read from the stored rows, the index keeps its current row.
    EXPECT_EQ(indice->FieldByName("Fattura")->AsInteger(), 1);
    const TTotaleElenco b = FiltraElenco(*indice, *perCampi, caso.filtro);

    EXPECT_EQ(Numeri(*diretto), caso.numeri);
    EXPECT_EQ(Numeri(*perCampi), caso.numeri);
    EXPECT_EQ(posted, static_cast<int>(caso.numeri.size()));
    EXPECT_EQ(a.Righe, static_cast<int>(caso.numeri.size()));
    EXPECT_EQ(b.Righe, a.Righe);
    EXPECT_DOUBLE_EQ(b.Importo, a.Importo);
    diretto->First();
    perCampi->First();
    for (; !diretto->Eof(); diretto->Next(), perCampi->Next()) {
        for (int i = 0; i < diretto->FieldCount(); ++i) {
            TField* x = diretto->Fields()[i];
            TField* y = perCampi->Fields()[i];
            EXPECT_EQ(x->IsNull(), y->IsNull()) << x->FieldName();
            EXPECT_EQ(x->AsString(), y->AsString()) << x->FieldName();
        }
        EXPECT_FALSE(diretto->FieldByName("Selezione")->IsNull());
        EXPECT_FALSE(diretto->FieldByName("Selezione")->AsBoolean());
        // The total as printed: the lines after their discount and the VAT, each rounded,
        // never the stored overall total with the discount added back.
        const double righe = diretto->FieldByName("ImportoTotale")->AsFloat();
        EXPECT_EQ(diretto->FieldByName("TotaleDocumento")->AsFloat(),
                  Arrotonda(Arrotonda(righe, 2) + Arrotonda(righe * 0.22, 2), 2))
            << diretto->FieldByName("Fattura")->AsInteger();
    }
    // The list is a table like any other afterwards: a sort and an edit work on it.
    diretto->SortOn("Denominazione", 0);
    diretto->First();
    if (!diretto->Eof()) {
        diretto->Edit();
        diretto->FieldByName("Selezione")->SetAsBoolean(true);
        diretto->Post();
        EXPECT_TRUE(diretto->FieldByName("Selezione")->AsBoolean());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filtri, ElencoFiltrato,
    ::testing::Values(
        Caso{"TuttoLAnno", Anno2018(), {1, 2, 3, 5}},
        Caso{"Periodo",
             Con([](TFiltroDocumenti& f) {
                 f.DataInizio = EncodeDate(2018, 3, 10);
                 f.DataFine = EncodeDate(2018, 6, 1);
             }),
             {2, 3}},
        Caso{"ClienteAccentato",
             Con([](TFiltroDocumenti& f) { f.Cliente = std::string("Società Caffè"); }),
             {2, 5}},
        Caso{"Pagati", Con([](TFiltroDocumenti& f) { f.Pagato = true; }), {1, 5}},
        Caso{"NonElettroniche", Con([](TFiltroDocumenti& f) { f.Elettronica = false; }), {1, 2}},
        Caso{"NessunaRiga",
             Con([](TFiltroDocumenti& f) { f.Cliente = std::string("Nessuno"); }),
             {}}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
