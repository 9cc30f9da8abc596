/*
 * Checks how a report obtains its named values and how its number formats follow the user's
 * decimals. `ReportGetValue` fills a value from company, header and named texts, or leaves it as
 * it was. `ImpostaDecimaliReport` rewrites format texts inside a loaded template. The two tests
 * share no state, and each runs through a table of cases.
 */
#include "mainwindow/stampa/VariabiliReport.h"

#include <gtest/gtest.h>

#include "documents/Arrotonda.h"
#include "platform/report/Report.h"
#include "tests/documents/Tabelle.h"
#include "tests/platform/report/ReportTestKit.h"

namespace {

TEST(ReportGetValue, FlagsAndNamedValues) {
    auto ditta = TabellaProgettata("TabellaDitta");
    auto testata = TabellaProgettata("TabellaClienteInFattura");
    // The company has just a VAT number and the customer just a tax code, so each pair of flags
    // must give one 1 and one 0.
    Aggiungi(*ditta, {{"PartitaIVA", "01234567890"}});
    Aggiungi(*testata, {{"CodiceFiscale", "RSSMRA80A01H199Z"}});
    TStringList valori;
    valori.SetValue("Dicitura1", "Totale");
    valori.SetValue("DicituraExtra", " ");
    struct Caso {
        const char* nome;
        TfrValue atteso;
    };
    const Caso casi[] = {
        {"CFDitta", TfrValue::Integer(0)},
        {"PIVADitta", TfrValue::Integer(1)},
        {"PIVACliente", TfrValue::Integer(0)},
        {"CFCliente", TfrValue::Integer(1)},
        {"dicitura1", TfrValue::Text("Totale")},  // named values ignore letter case
        {"DicituraExtra", TfrValue::Text(" ")},
        {"Dicitura3", TfrValue::Text("lasciato")},  // no such line: left to the engine
        {"cfditta", TfrValue::Text("lasciato")},    // the flags compare exactly
    };
    for (const Caso& c : casi) {
        // Starts from a marker text, so a name that is not answered can be told from one answered
        // with an empty value.
        TfrValue valore = TfrValue::Text("lasciato");
        ReportGetValue(c.nome, valore, *ditta, *testata, valori);
        EXPECT_EQ(valore.AsText(), c.atteso.AsText()) << c.nome;
        EXPECT_EQ(valore.IsNull(), c.atteso.IsNull()) << c.nome;
    }
}

TEST(ImpostaDecimaliReport, TaggedFieldsOfThePageOneTakeTheUsersDecimals) {
    // Different decimals show which setting a prefix picks: line totals get 1, discounts 4, and a
    // memo with no known prefix gets the 2 of the totals. Prices and quantities both have 3, but
    // quantities use "#", which drops trailing zeros.
    TDecimaliTemporanei decimali(2, 3, 3, 1, 4);
    TfrReport report;
    TfrBand& righe = AddBand(report.Template().AddPage(), TfrBandType::MasterData, "Righe", 18);
    // Each `AddPage` call makes a new page, so this band is on the second one, where formats must
    // stay as drawn.
    TfrBand& altra = AddBand(report.Template().AddPage(), TfrBandType::MasterData, "Altra", 18);
    struct Caso {
        const char* nome;
        TfrBand* banda;
        int codice;
        const char* atteso;
    };
    const Caso casi[] = {
        {"PrzRiga", &righe, frFormatNumberUser, ",0.000"},
        {"ScoRiga", &righe, frFormatNumberUser, ",0.0000"},
        {"QtaRiga", &righe, frFormatNumberUser, ",0.###"},
        {"TotRiga", &righe, frFormatNumberUser, ",0.0"},
        {"MemoTotale", &righe, frFormatNumberUser, ",0.00"},
        {"przMinuscolo", &righe, frFormatNumberUser, ",0.00"},  // prefixes compare exactly
        {"PrzNonMarcato", &righe, 0, "come disegnato"},
        {"PrzSecondaPagina", &altra, frFormatNumberUser, "come disegnato"},
    };
    for (const Caso& c : casi) {
        TfrMemoView& memo = AddMemo(*c.banda, c.nome, "[1]");
        // The same starting text everywhere, so a memo that was passed over still reads "come
        // disegnato".
        memo.format = {c.codice, "come disegnato"};
    }
    ImpostaDecimaliReport(report);
    for (const Caso& c : casi) {
        // The cast gives null for a missing object as well as for one of another kind, and the
        // assertion then stops before it is used.
        auto* memo = dynamic_cast<TfrMemoView*>(report.Template().FindObject(c.nome));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->format.userFormat, c.atteso) << c.nome;
    }
}

}  // namespace
