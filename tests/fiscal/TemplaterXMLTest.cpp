/*
 * Checks the text helpers of the XML templater, its lookup of registered tables and the document
 * type codes for electronic invoices. The helpers are static and are called directly with tables
 * of cases, while the lookup tests build a templater over a module list.
 */
#include <gtest/gtest.h>

#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "fiscal/TemplaterXML.h"

namespace {

struct CasoEscape {
    const char* nome;
    std::string testo;
    std::string atteso;
};

class EscapeXMLTest : public testing::TestWithParam<CasoEscape> {};

TEST_P(EscapeXMLTest, Sostituisce) {
    EXPECT_EQ(TTemplaterXML::EscapeXML(GetParam().testo), GetParam().atteso);
}

// Text is handled byte by byte: 0xE8 is 232 and becomes &#232;, while 0xE7 and 0x80 pass through
// unchanged. An ampersand is escaped even when it already begins a reference, so input must not be
// escaped twice.
INSTANTIATE_TEST_SUITE_P(
    Casi, EscapeXMLTest,
    testing::Values(CasoEscape{"RiferimentoGiaPresente", "&lt;", "&amp;lt;"},
                    CasoEscape{"Speciali", "a<b>\"c'", "a&lt;b&gt;&quot;c&apos;"},
                    CasoEscape{"VocaleAccentata", "\xE8", "&#232;"},
                    CasoEscape{"MaiuscolaAccentata", "\xC8\xDA", "&#200;&#218;"},
                    CasoEscape{"CedigliaInvariata", "\xE7", "\xE7"},
                    CasoEscape{"EuroInvariato", "\x80", "\x80"}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoTipo {
    const char* nome;
    const char* tipo;
    const char* valore;
    std::string atteso;
};

class VerificaTipoTest : public testing::TestWithParam<CasoTipo> {};

// The answer is the error message itself, so an empty string means that the value was accepted.
TEST_P(VerificaTipoTest, Messaggio) {
    EXPECT_EQ(TTemplaterXML::VerificaTipo(GetParam().tipo, GetParam().valore, "<Cap>"),
              GetParam().atteso);
}

// Type 9 takes digits only, so 0123 passes and 12.5 does not, and an empty value is accepted. The
// check looks at the escaped text: in citt&#224; the signs and digits of the reference fail type
// A. Type codes are case-sensitive, and a lower-case a checks nothing.
INSTANTIATE_TEST_SUITE_P(
    Casi, VerificaTipoTest,
    testing::Values(
        CasoTipo{"NumericoConZero", "9", "0123", ""},
        CasoTipo{"NumericoConPunto", "9", "12.5", "Il campo <Cap> deve essere numerico"},
        CasoTipo{"NumericoVuoto", "9", "", ""},
        CasoTipo{"AlfabeticoEscapato", "A", "citt&#224;", "Il campo <Cap> deve essere alfabetico"},
        CasoTipo{"AlfanumericoConBlank", "X", "AB 12", "Il campo <Cap> deve essere alfanumerico"},
        CasoTipo{"AlfanumericoBuono", "X", "AB12", ""},
        CasoTipo{"TipoMinuscoloNonETipo", "a", "123", ""},
        CasoTipo{"CarattereAlto", "A", "\xE7", "Il campo <Cap> deve essere alfabetico"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The tag list is filled on construction, even when the module list is empty.
TEST(TemplaterXML, SediciTagNellOrdine) {
    TElencoModuli moduli;
    TTemplaterXML t(moduli);
    ASSERT_EQ(t.ListaFunzioni.size(), 16u);
    EXPECT_EQ(t.ListaFunzioni.front(), "@TestoFromDb@:");
    EXPECT_EQ(t.ListaFunzioni[12], "@DataOraNotNullFromDb@:");
    EXPECT_EQ(t.ListaFunzioni.back(), "@CheckValueFromDb@:");
}

TEST(TemplaterXML, TrovaTabellaSenzaRiguardoAlleMaiuscole) {
    TvekMemTable tabella;
    TElencoModuli moduli;
    moduli.AggiungiTabella("DC", "TabellaStampaArticoli", &tabella);
    TTemplaterXML t(moduli);
    EXPECT_EQ(t.TrovaTabella("dc", "tabellastampaarticoli"), &tabella);
    EXPECT_EQ(t.TrovaTabella("DC", "TabellaCheNonCE"), nullptr);
    // The module name must match as a whole: DcVantix begins with DC and the table name is right,
    // yet nothing is found.
    EXPECT_EQ(t.TrovaTabella("DcVantix", "TabellaStampaArticoli"), nullptr);
}

TEST(TemplaterXML, SostituisciBarreEtipoDocumento) {
    // Both kinds of slash become hyphens, while spaces stay.
    EXPECT_EQ(TTemplaterXML::SostituisciBarre("12/A\\2026 x"), "12-A-2026 x");
    TChiaveDocumento nota;
    nota.Tipologia = "NA";
    TChiaveDocumento fattura;
    fattura.Tipologia = "FT";
    EXPECT_EQ(TipoDocumentoFe(nota), "TD04");
    EXPECT_EQ(TipoDocumentoFe(fattura), "TD01");
}

}  // namespace
