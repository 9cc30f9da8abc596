// The independent checker of the exchange system's rules finds each rejection of the list in a
// file made by hand, one fault at a time, and nothing in the file without faults.
#include "tests/fiscal/ControlliSdi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One invoice line of 1 x 100.00 at 22%, its summary and a payment, as the exchange system
// accepts it.
const std::string kValido = R"(<?xml version="1.0" encoding="UTF-8"?>
<p:FatturaElettronica versione="FPR12" xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">
<FatturaElettronicaHeader>
<DatiTrasmissione><FormatoTrasmissione>FPR12</FormatoTrasmissione><CodiceDestinatario>ABC1234</CodiceDestinatario></DatiTrasmissione>
<CessionarioCommittente><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>09876543210</IdCodice></IdFiscaleIVA></DatiAnagrafici></CessionarioCommittente>
</FatturaElettronicaHeader>
<FatturaElettronicaBody>
<DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2024-03-15</Data><Numero>7</Numero><ImportoTotaleDocumento>122.00</ImportoTotaleDocumento></DatiGeneraliDocumento></DatiGenerali>
<DatiBeniServizi>
<DettaglioLinee><NumeroLinea>1</NumeroLinea><Quantita>1.00</Quantita><PrezzoUnitario>100.00</PrezzoUnitario><PrezzoTotale>100.00</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>
<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>100.00</ImponibileImporto><Imposta>22.00</Imposta></DatiRiepilogo>
</DatiBeniServizi>
<DatiPagamento><DettaglioPagamento><ImportoPagamento>122.00</ImportoPagamento></DettaglioPagamento></DatiPagamento>
</FatturaElettronicaBody>
</p:FatturaElettronica>
)";

// Replaces the first occurrence only. The line and its summary both contain the same rate element,
// so a case that targets one of them includes enough neighbouring text in `da` to reach the right
// one. An empty `a` removes the text.
std::string Cambia(std::string xml, const std::string& da, const std::string& a) {
    const size_t i = xml.find(da);
    // Text that no longer occurs in the sample fails the test here, with the text shown, instead
    // of leaving an unchanged file to be checked.
    EXPECT_NE(i, std::string::npos) << da;
    if (i != std::string::npos) xml.replace(i, da.size(), a);
    return xml;
}

TEST(ControlliSdi, TheFileWithoutFaultsPasses) {
    // Comparing the description and not just the list's size makes a failure print the findings.
    EXPECT_EQ(DescriviScarti(ControllaFileSdi(kValido)), "");
}

// One fault: `da` is replaced by `a` in the valid file, and `codice` must then be among the
// findings. `nome` becomes the test's suffix.
struct CasoScarto {
    const char* nome;
    const char* da;
    const char* a;
    const char* codice;
};

class ScartiSdi : public testing::TestWithParam<CasoScarto> {};

TEST_P(ScartiSdi, EachFaultIsFoundWithItsCode) {
    const CasoScarto& c = GetParam();
    const std::vector<TScartoSdi> s = ControllaFileSdi(Cambia(kValido, c.da, c.a));
    bool trovato = false;
    // The code only has to be among the findings, since one change can break several rules.
    // Setting the line's rate to 0.00 gives 00400, but also 00419, because no summary has that
    // rate, and 00422, because the 22.00 summary has lost its line.
    for (const TScartoSdi& x : s) trovato |= x.codice == c.codice;
    EXPECT_TRUE(trovato) << DescriviScarti(s);
}

// Amounts are picked to cross a tolerance. A line total of 100.02 is two cents off where one is
// allowed, yet stays within the 1.00 granted to the summary; a tax of 22.44 misses 22.00 by far
// more than a cent. The negative summary keeps tax and taxable amount consistent, so 00421 stays
// silent while 00422 sees -100 against 100. The bare N3 is reported because the sample is dated
// 2024. UF9XZ2 has six characters, which FPR12 does not admit. A payment of 102.00 would be right
// only with 20 withheld.
INSTANTIATE_TEST_SUITE_P(
    Casi, ScartiSdi,
    testing::Values(
        CasoScarto{"NotaDiCreditoColRiepilogoNegativo",
                   "<ImponibileImporto>100.00</ImponibileImporto><Imposta>22.00",
                   "<ImponibileImporto>-100.00</ImponibileImporto><Imposta>-22.00", "00422"},
        CasoScarto{"AliquotaZeroSenzaNatura",
                   "<PrezzoTotale>100.00</PrezzoTotale><AliquotaIVA>22.00",
                   "<PrezzoTotale>100.00</PrezzoTotale><AliquotaIVA>0.00", "00400"},
        CasoScarto{"NaturaConAliquota", "<AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>",
                   "<AliquotaIVA>22.00</AliquotaIVA><Natura>N4</Natura></DettaglioLinee>", "00401"},
        CasoScarto{"AliquotaSenzaRiepilogo", "<AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>",
                   "<AliquotaIVA>10.00</AliquotaIVA></DettaglioLinee>", "00419"},
        CasoScarto{"ImpostaNonCoerente", "<Imposta>22.00</Imposta>", "<Imposta>22.44</Imposta>",
                   "00421"},
        CasoScarto{"TotaleDiRigaNonCoerente", "<PrezzoTotale>100.00</PrezzoTotale>",
                   "<PrezzoTotale>100.02</PrezzoTotale>", "00423"},
        CasoScarto{"RitenutaSenzaDatiRitenuta", "<AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>",
                   "<AliquotaIVA>22.00</AliquotaIVA><Ritenuta>SI</Ritenuta></DettaglioLinee>",
                   "00411"},
        CasoScarto{"ScissioneConInversioneContabile", "<Imposta>22.00</Imposta></DatiRiepilogo>",
                   "<Imposta>22.00</Imposta><EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo>"
                   "<DatiRiepilogo><AliquotaIVA>0.00</AliquotaIVA><Natura>N6.1</Natura>"
                   "<ImponibileImporto>0.00</ImponibileImporto><Imposta>0.00</Imposta>"
                   "<EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo>",
                   "00420"},
        CasoScarto{"ClienteSenzaIdentificativi",
                   "<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>09876543210</IdCodice>"
                   "</IdFiscaleIVA>",
                   "", "00417"},
        CasoScarto{"CodiceUfficioConFormatoPrivati", "<CodiceDestinatario>ABC1234",
                   "<CodiceDestinatario>UF9XZ2", "00427"},
        CasoScarto{"VersioneDiversaDalFormato", "versione=\"FPR12\"", "versione=\"FPA12\"",
                   "00428"},
        CasoScarto{"NaturaSenzaSottocodice", "<AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>",
                   "<AliquotaIVA>0.00</AliquotaIVA><Natura>N3</Natura></DettaglioLinee>", "00445"},
        CasoScarto{"TotaleConLoScontoRiaggiunto", "<ImportoTotaleDocumento>122.00",
                   "<ImportoTotaleDocumento>132.00", "totale"},
        CasoScarto{"PagamentoDopoLaRitenutaSenzaRitenuta", "<ImportoPagamento>122.00",
                   "<ImportoPagamento>102.00", "pagamento"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
