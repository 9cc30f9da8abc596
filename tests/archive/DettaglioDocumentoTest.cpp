// The detail page: placeholders filled from a listed row and escaped, the mail and RiBa dates,
// the extended page's tables of linked documents, the window that follows its owner's list
// only once shown, its links, and its rendering.
#include "archive/DettaglioDocumento.h"

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QUrl>

#include "platform/base/Codec.h"
#include "tests/archive/Elenchi.h"
#include "tests/testkit/FormRender.h"

namespace {

class Dettaglio : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        t = &dc->TabellaFattureFiltrate;
        if (!t->Active()) t->Open();
        t->EmptyTable();
    }
    void TearDown() override {
        ChiudiDettaglioDocumento();
        ElenchiTest::TearDown();
    }
    void Riga(int numero, const char* modificatore, const char* cliente, bool pagato) {
        t->Append();
        t->FieldByName("Fattura")->SetAsInteger(numero);
        t->FieldByName("Modificatore")->SetAsString(modificatore);
        t->FieldByName("Denominazione")->SetAsString(cliente);
        t->FieldByName("Data")->SetAsDateTime(EncodeDate(2018, 2, 3));
        t->FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2018, 3, 31));
        t->FieldByName("Tipologia")->SetAsString("FT");
        t->FieldByName("Pagato")->SetAsBoolean(pagato);
        t->FieldByName("DataPagamento")->SetAsDateTime(EncodeDate(2018, 4, 1));
        t->FieldByName("ImportoTotale")->SetAsFloat(1000);
        t->FieldByName("ScontoTotale")->SetAsFloat(10);
        t->FieldByName("IVATotale")->SetAsFloat(220);
        t->FieldByName("ImportoComplessivo")->SetAsFloat(1210);
        t->FieldByName("IvaSeparata")->SetAsFloat(0);
        t->FieldByName("Protocollo")->SetAsString("P<1>");
        t->Post();
    }
    void Collega(int fattura, int origine, const char* modOrigine, const char* tipoOrigine) {
        TvekMemTable& l = dc->TabellaDocumentiImportati;
        if (!l.Active()) l.Open();
        l.Append();
        l.FieldByName("Fattura")->SetAsInteger(fattura);
        l.FieldByName("Modificatore")->SetAsString("");
        l.FieldByName("Tipologia")->SetAsString("FT");
        l.FieldByName("Data")->SetAsDateTime(EncodeDate(2018, 2, 3));
        l.FieldByName("FatturaExp")->SetAsInteger(origine);
        l.FieldByName("ModificatoreExp")->SetAsString(modOrigine);
        l.FieldByName("TipologiaExp")->SetAsString(tipoOrigine);
        l.FieldByName("DataExp")->SetAsDateTime(EncodeDate(2018, 1, 20));
        l.Post();
    }
    std::string Pagina(const std::string& modello, const std::string& testo) {
        return CompilaDettaglio(*archivio, *t, modello, testo, "/prog");
    }
    TvekMemTable* t = nullptr;
};

struct CasoSegnaposto {
    const char* nome;
    int numero;
    const char* modificatore;
    const char* cliente;
    bool pagato;
    const char* modello;
    const char* atteso;
};
class Segnaposti : public Dettaglio, public testing::WithParamInterface<CasoSegnaposto> {};

TEST_P(Segnaposti, AreFilledFromTheRow) {
    const CasoSegnaposto& c = GetParam();
    Riga(c.numero, c.modificatore, c.cliente, c.pagato);
    EXPECT_EQ(Pagina("DettaglioFattura", c.modello), c.atteso);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Segnaposti,
    testing::Values(
        CasoSegnaposto{"NumberAndModifier", 12, "bis", "Alfa", true,
                       "[IdDocumento] [IdDocumento]|[TipoDocumento]|[DataDocumento]",
                       "12bis 12bis|Fattura|03/02/2018"},
        CasoSegnaposto{"NumberAlone", 12, "", "Alfa", true, "[IdDocumento]", "12"},
        CasoSegnaposto{"PaidShowsItsDate", 1, "", "Alfa", true, "[DataPagamento]", "01/04/2018"},
        CasoSegnaposto{"UnpaidShowsADash", 1, "", "Alfa", false, "[DataPagamento]", "-"},
        CasoSegnaposto{"ValuesAreEscaped", 1, "", "A&B <Srl> \"x\"", false,
                       "<b>[Denominazione]</b> [Protocollo]",
                       "<b>A&amp;B &lt;Srl&gt; &quot;x&quot;</b> P&lt;1&gt;"},
        CasoSegnaposto{"AmountsAndFolder", 1, "", "Alfa", false,
                       "[AppDirectory]|[ImportoTotale]|[ScontoTotale]|[IvaTotale]|[ImportoPagare]"
                       "|[DataScadenza]",
                       "/prog/|1.010,00|10,00|220,00|1.230,00|31/03/2018"},
        CasoSegnaposto{"NoMailNoRiba", 1, "", "Alfa", false, "[InvioMail] [Riba] [Ignoto]",
                       "- - [Ignoto]"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Dettaglio, MailAndRibaDatesComeFromTheirTables) {
    Riga(5, "", "Alfa", false);
    TvekMemTable& mail = dc->TabellaAltroFatture;
    if (!mail.Active()) mail.Open();
    mail.Append();
    mail.FieldByName("Fattura")->SetAsInteger(5);
    mail.FieldByName("Tipologia")->SetAsString("FT");
    mail.FieldByName("Anno")->SetAsInteger(2018);
    mail.FieldByName("DataInvioMail")->SetAsDateTime(EncodeDate(2018, 2, 4));
    mail.Post();
    TvekMemTable& riba = dc->TabellaRiba;
    if (!riba.Active()) riba.Open();
    riba.Append();
    riba.FieldByName("Fattura")->SetAsInteger(5);
    riba.FieldByName("Tipologia")->SetAsString("FT");
    riba.FieldByName("Anno")->SetAsInteger(2018);
    riba.FieldByName("DataRiba")->SetAsDateTime(EncodeDate(2018, 3, 1));
    riba.Post();
    t->First();
    EXPECT_EQ(Pagina("DettaglioFattura", "[InvioMail]|[Riba]"), "04/02/2018|Riba del 01/03/2018");
}

TEST_F(Dettaglio, TheExtendedPageListsTheLinkedDocuments) {
    Riga(20, "", "Alfa", false);
    Collega(20, 8, "b", "PV");
    Collega(20, 7, "", "DT");
    Collega(21, 9, "", "DT");
    const std::string pagina =
        Pagina("DettaglioFatturaEsteso", "[DocumentiImportati]#[DocumentiEsportati]#[Protocollo]");
    const std::string intestazione =
        "<TABLE  BORDER=\"1\" WIDTH=\"100%\">\r\n<TR>\r\n<TH>Tipologia</TH>\r\n<TH>Numero</TH>\r\n"
        "<TH>Data</TH>\r\n</TR>\r\n";
    const std::string riga7 =
        "<TR>\r\n<TD WIDTH=\"50%\">\r\nDocumento di trasporto\r\n</TD>\r\n<TD WIDTH=\"20%\">\r\n7."
        "\r\n</TD>\r\n<TD WIDTH=\"30%\">\r\n20/01/2018\r\n</TD>\r\n</TR>\r\n";
    const std::string riga8 =
        "<TR>\r\n<TD WIDTH=\"50%\">\r\nPreventivo\r\n</TD>\r\n<TD WIDTH=\"20%\">\r\n8.b"
        "\r\n</TD>\r\n<TD WIDTH=\"30%\">\r\n20/01/2018\r\n</TD>\r\n</TR>\r\n";
    EXPECT_EQ(pagina, intestazione + riga7 + riga8 + "</TABLE>#" + intestazione + "</TABLE>#" +
                          "[Protocollo]");
}

TEST_F(Dettaglio, TheWindowFollowsTheListOnlyOnceShownAndItsLinksAct) {
    Riga(1, "", "Alfa", true);
    Riga(2, "x", "Beta", false);
    PreparaDettaglioDocumento(*archivio, nullptr);
    ASSERT_TRUE(FormAltroFattura);
    t->First();
    MostraDettaglioDocumento(*t, true);
    EXPECT_FALSE(FormAltroFattura->isVisible());
    MostraDettaglioDocumento(*t, false);
    EXPECT_TRUE(FormAltroFattura->isVisible());
    EXPECT_NE(
        S(FormAltroFattura->DettaglioFattura->toPlainText()).find("Fattura n. 1 del 03/02/2018"),
        std::string::npos);
    t->Next();
    MostraDettaglioDocumento(*t, true);
    EXPECT_NE(S(FormAltroFattura->DettaglioFattura->toPlainText()).find("n. 2x"),
              std::string::npos);

    ScriptedUi ui;
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    t->Edit();
    t->FieldByName("Protocollo")->Clear();
    t->Post();
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("CheckProtocollo")));
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("RicevutaPDF")));
    // A document never sent has no protocol to ask about.
    EXPECT_EQ(ui.Last().text, "Il numero di protocollo non può essere vuoto");
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("Detail_Imp_Exp")));
    EXPECT_NE(S(FormAltroFattura->DettaglioFattura->toPlainText()).find("Composto dai documenti"),
              std::string::npos);
    EXPECT_FALSE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("http://altro")));
    // Closing only hides it.
    FormAltroFattura->close();
    EXPECT_TRUE(FormAltroFattura);
    EXPECT_FALSE(FormAltroFattura->isVisible());
}

TEST_F(Dettaglio, RendersWithoutProblems) {
    Riga(12, "bis", "Rossi & Figli S.r.l.", true);
    PreparaDettaglioDocumento(*archivio, nullptr);
    MostraDettaglioDocumento(*t, false);
    for (const auto& [size, png] : {std::pair{QSize(320, 420), std::string("dettaglio_narrow")},
                                    std::pair{QSize(600, 700), std::string("dettaglio_wide")}}) {
        std::string tutti;
        for (const std::string& p : RenderProblems(*FormAltroFattura, size, png)) tutti += p + "\n";
        EXPECT_EQ(tutti, "") << png;
    }
}

}  // namespace
