/*
 * Builds report templates in code and reads back the texts of prepared pages. The two Add
 * functions create a band or a memo, hand it over to its page or band and return a reference, so
 * that callers can set further properties on it. The two text functions work on the result of a
 * preparation. InvoiceReport puts the builders together into a complete invoice over two cursors
 * in memory, but leaves it to the caller to prepare it.
 */
#include "tests/platform/report/ReportTestKit.h"

// The page owns the band; the reference is only for setting it up. An empty dataset name leaves
// the band unbound, as for titles and footers.
TfrBand& AddBand(TfrPage& page, TfrBandType type, const std::string& name, double height,
                 const std::string& dataset) {
    auto band = std::make_unique<TfrBand>(type, name, height);
    band->dataset = dataset;
    return page.AddBand(std::move(band));
}

TfrMemoView& AddMemo(TfrBand& band, const std::string& name, const std::string& text, double x,
                     double y, double width, double height) {
    auto memo = std::make_unique<TfrMemoView>();
    memo->name = name;
    memo->SetText(text);
    memo->x = x;
    memo->y = y;
    memo->width = width;
    memo->height = height;
    // The cast is sound because AddObject gives back the object just handed over, which was
    // created here as a memo.
    return static_cast<TfrMemoView&>(band.AddObject(std::move(memo)));
}

std::vector<std::string> PageTexts(const TfrPreparedPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.items)
        if (p.kind == TfrPrimitive::Kind::Text) out.push_back(p.PlainText());
    return out;
}

// A memo split over two pages, or printed once per row, gives one entry for each piece in page
// order. The name is compared exactly, case included.
std::vector<std::string> ObjectTexts(const TfrPreparedReport& report, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& page : report.pages)
        for (const auto& p : page.items)
            if (p.objectName == name && p.kind == TfrPrimitive::Kind::Text)
                out.push_back(p.PlainText());
    return out;
}

std::string InvoiceReport::Description(int row) {
    return "Articolo numero " + std::to_string(row);
}
// Steps of 1.25 are exact in binary, so totals can be compared without a tolerance.
double InvoiceReport::Amount(int row) {
    return row * 1.25;
}

InvoiceReport::InvoiceReport(int rows)
    : righe({"Descrizione", "Quantita", "Importo"}), ditta({"Denominazione", "Citta"}) {
    // Rows count from 1, and quantities go round from 1 to 7: row 1 has 2, row 6 has 7 and row 7
    // has 1. With 0 rows the item cursor stays empty.
    for (int i = 1; i <= rows; ++i)
        righe.AddRow({TfrValue::Text(Description(i)), TfrValue::Integer(i % 7 + 1),
                      TfrValue::Float(Amount(i))});
    ditta.AddRow({TfrValue::Text("Rossi & Figli S.r.l."), TfrValue::Text("Forlì")});
    // The report gets the addresses of the struct's own cursors, so the struct should stay where
    // it was built while the report is in use.
    report.RegisterDataset("ReportArticoliInFattura", &righe);
    report.RegisterDataset("ReportDitta", &ditta);
    report.title = "Fattura 12";
    TfrPage& page = report.Template().AddPage();
    TfrBand& title = AddBand(page, TfrBandType::ReportTitle, "Titolo", 60);
    TfrMemoView& name =
        AddMemo(title, "MemoIntestazione", "[ReportDitta.\"Denominazione\"]", 0, 0, 400, 24);
    name.font.size = 16;
    name.font.style = fsBold;
    AddMemo(title, "MemoCitta", "[ReportDitta.\"Citta\"]", 0, 26, 400, 18);
    AddMemo(title, "MemoDicituraFattura", "Fattura n. 12 del 01/02/2024", 420, 0, 280, 18)
        .alignment = 25;
    TfrBand& columns = AddBand(page, TfrBandType::MasterHeader, "Colonne", 24);
    columns.repeatHeader = true;
    TfrMemoView& c1 = AddMemo(columns, "ColDescrizione", "Descrizione", 0, 2, 420, 20);
    c1.font.style = fsBold;
    c1.frame.sides = frBottom;
    TfrMemoView& c2 = AddMemo(columns, "ColQuantita", "Qta", 430, 2, 80, 20);
    c2.font.style = fsBold;
    c2.alignment = 25;
    c2.frame.sides = frBottom;
    TfrMemoView& c3 = AddMemo(columns, "ColImporto", "Importo", 520, 2, 180, 20);
    c3.font.style = fsBold;
    c3.alignment = 25;
    c3.frame.sides = frBottom;
    // "Righe" is here the name of the band; the fields are reached through the dataset name.
    TfrBand& data = AddBand(page, TfrBandType::MasterData, "Righe", 18, "ReportArticoliInFattura");
    AddMemo(data, "Descrizione", "[ReportArticoliInFattura.\"Descrizione\"]", 0, 0, 420, 18);
    AddMemo(data, "Qta", "[ReportArticoliInFattura.\"Quantita\"]", 430, 0, 80, 18).alignment = 25;
    TfrMemoView& amount =
        AddMemo(data, "TotRiga", "[ReportArticoliInFattura.\"Importo\"]", 520, 0, 180, 18);
    amount.alignment = 25;
    amount.format = {frFormatNumberUser, ",0.00"};
    TfrBand& footer = AddBand(page, TfrBandType::PageFooter, "Piede", 22);
    AddMemo(footer, "MemoFondoPagina", "Pagina [PAGE#] di [TOTALPAGES]", 0, 2, 700, 18).alignment =
        26;
    TfrBand& summary = AddBand(page, TfrBandType::ReportSummary, "Totali", 30);
    // SUM stands in the report summary, so it covers the rows of all pages.
    TfrMemoView& total = AddMemo(
        summary, "Totale",
        "Totale documento: [FORMATFLOAT(',0.00', SUM([ReportArticoliInFattura.\"Importo\"]))] €",
        300, 6, 400, 20);
    total.alignment = 25;
    total.font.style = fsBold;
    total.frame.sides = frTop;
}
