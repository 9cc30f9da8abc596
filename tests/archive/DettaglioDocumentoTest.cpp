// The detail page: placeholders filled from a listed row and escaped, the mail and RiBa dates,
// the extended page's tables of linked documents, the window that follows its owner's list
// only once shown, its links, and its rendering.
#include "archive/DettaglioDocumento.h"

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QUrl>

#include "Support/SupportDB.h"
#include "documents/Arrotonda.h"
#include "documents/Importi.h"
#include "platform/base/Codec.h"
#include "tests/archive/Elenchi.h"
#include "tests/testkit/FormRender.h"

namespace {

// Checks the invoice detail page both as text and as a window. The fixture empties the filtered
// list for the tests to fill through Riga and Collega, and Pagina turns the list's current row and
// a short template into text to compare. The totals tests take a longer road: they compose a
// document, save it and read the row the save left in TabellaFatture, so shown and stored amounts
// can be compared. The window tests prepare FormAltroFattura, then move the list's cursor and call
// MostraDettaglioDocumento. The base fixture is set up first, because the tables and the archive
// are reached through it.
class Dettaglio : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        t = &dc->TabellaFattureFiltrate;
        if (!t->Active()) t->Open();
        t->EmptyTable();
    }
    // The window was prepared on the fixture's archive, so it is closed before the base class
    // tears down.
    void TearDown() override {
        ChiudiDettaglioDocumento();
        ElenchiTest::TearDown();
    }
    // Appends one listed invoice and leaves it as the current row, which is the one Pagina reads.
    // The amounts agree with each other: 1000 for the lines after a discount of 10, 220 of VAT,
    // and 1000 + 220 + 10 = 1230 overall.
    void Riga(int numero, const char* modificatore, const char* cliente, bool pagato) {
        t->Append();
        t->FieldByName("Fattura")->SetAsInteger(numero);
        t->FieldByName("Modificatore")->SetAsString(modificatore);
        t->FieldByName("Denominazione")->SetAsString(cliente);
        t->FieldByName("Data")->SetAsDateTime(EncodeDate(2018, 2, 3));
        t->FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2018, 3, 31));
        t->FieldByName("Tipologia")->SetAsString("FT");
        t->FieldByName("Pagato")->SetAsBoolean(pagato);
        // Set for unpaid rows too, so the dash expected for them has to come from Pagato and not
        // from an empty date.
        t->FieldByName("DataPagamento")->SetAsDateTime(EncodeDate(2018, 4, 1));
        t->FieldByName("ImportoTotale")->SetAsFloat(1000);
        t->FieldByName("ScontoTotale")->SetAsFloat(10);
        t->FieldByName("IVATotale")->SetAsFloat(220);
        // As a save stores it: with the line discount added back.
        t->FieldByName("ImportoComplessivo")->SetAsFloat(1230);
        t->FieldByName("IvaSeparata")->SetAsFloat(0);
        // The angle brackets are there to show that the page escapes this value.
        t->FieldByName("Protocollo")->SetAsString("P<1>");
        t->Post();
    }
    // Links document `origine` to invoice `fattura` as one it was made from. The invoice's
    // modifier, type and date repeat what Riga writes for a row with an empty modifier, so the
    // link belongs to such a row.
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
    // The model name chooses which placeholders are filled, while the text to fill is passed in
    // directly, so no template file takes part. The folder comes without a final slash, and
    // [AppDirectory] is expected as "/prog/".
    std::string Pagina(const std::string& modello, const std::string& testo) {
        return CompilaDettaglio(*archivio, *t, modello, testo, "/prog");
    }
    TvekMemTable* t = nullptr;
};

struct CasoSegnaposto {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits or underscores.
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

// The page shows the line total before the discount, 1000 + 10 = 1.010,00, and to pay 1000 + 220 =
// 1.220,00, although the row stores 1230 overall and Riga sets no ImportoPagare. The first case
// repeats a placeholder to show that every occurrence is replaced, and the last one shows that an
// unknown name stays in the text as written.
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
                       "/prog/|1.010,00|10,00|220,00|1.220,00|31/03/2018"},
        CasoSegnaposto{"NoMailNoRiba", 1, "", "Alfa", false, "[InvioMail] [Riba] [Ignoto]",
                       "- - [Ignoto]"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Documents saved through the save road (22% VAT on every line) and the amounts the page
// shows for them; what it shows to pay is the document's own total to pay.
struct CasoTotali {
    const char* nome;
    // The header's contribution rate, withholding rate and the part of the base it is on.
    double aliquota, ritenuta, ritenutaSul;
    // One document line. `percentuale` decides how `sconto` is read: 10 is an amount taken off the
    // line when false and ten per cent of price times quantity when true.
    struct Riga {
        double prezzo, quantita, sconto;
        bool percentuale = false;
        const char* esigibilita = "";
    };
    // The document gets as many lines as there are entries here, in the same order.
    std::vector<Riga> righe;
    // "[ImportoTotale]|[ScontoTotale]|[Contributi]|[IvaTotale]|[RitenutaTotale]|[ImportoPagare]"
    const char* atteso;
};
class TotaliDettaglio : public Dettaglio, public testing::WithParamInterface<CasoTotali> {};

TEST_P(TotaliDettaglio, ShowWhatTheDocumentGivesToPay) {
    const CasoTotali& c = GetParam();
    // The type and year are set before composing, and the date given to Componi lies in that same
    // year.
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    std::vector<Linea> linee;
    // Componi has to make one line for each entry of the case, because the loop further down edits
    // rows that already exist and moves on with Next. The names A0, A1 and so on merely keep the
    // lines apart.
    for (std::size_t i = 0; i < c.righe.size(); ++i) linee.push_back({"A" + IntToStr(int(i))});
    Componi(30, "", "Società Caffè", EncodeDate(2018, 5, 4), linee);
    TvekMemTable& testata = dc->TabellaClienteInFattura;
    // The rates go into the header before the save, since the stored totals depend on them.
    testata.Edit();
    testata.FieldByName("Aliquota")->SetAsFloat(c.aliquota);
    testata.FieldByName("Ritenuta")->SetAsFloat(c.ritenuta);
    testata.FieldByName("RitenutaSul")->SetAsFloat(c.ritenutaSul);
    testata.Post();
    TvekMemTable& righe = dc->TabellaArticoliInFattura;
    righe.First();
    for (const CasoTotali::Riga& r : c.righe) {
        righe.Edit();
        righe.FieldByName("Prezzo")->SetAsFloat(r.prezzo);
        righe.FieldByName("Quantita")->SetAsFloat(r.quantita);
        righe.FieldByName("Sconto")->SetAsFloat(r.sconto);
        righe.FieldByName("ScontoPercentuale")->SetAsBoolean(r.percentuale);
        righe.FieldByName("IVA")->SetAsFloat(22);
        righe.FieldByName("EsigibilitaIva")->SetAsString(r.esigibilita);
        righe.Post();
        righe.Next();
    }
    // The rest of the test reads the row this save writes to the index, so a failed save ends the
    // test here.
    ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false));
    TvekMemTable& elenco = dc->TabellaFatture;
    // Puts the cursor on the saved document, number 30 as given to Componi, because
    // CompilaDettaglio is passed the table and not a row.
    ASSERT_TRUE(LocateField(elenco, "Fattura", "30"));
    const std::string pagina =
        CompilaDettaglio(*archivio, elenco, "DettaglioFattura",
                         "[ImportoTotale]|[ScontoTotale]|[Contributi]|[IvaTotale]|"
                         "[RitenutaTotale]|[ImportoPagare]",
                         "/prog");
    EXPECT_EQ(pagina, c.atteso);
    // The amount to pay the save stored, which the lists sum.
    EXPECT_EQ(pagina.substr(pagina.rfind('|') + 1),
              FormattaTotale(elenco.FieldByName("ImportoPagare")->AsFloat()));
    // DaPagareDocumentoElenco has to give the same amount for the row. Comparing formatted text
    // leaves out differences too small to be printed.
    EXPECT_EQ(FormattaTotale(DaPagareDocumentoElenco(elenco)),
              FormattaTotale(elenco.FieldByName("ImportoPagare")->AsFloat()));
}

// With contribution and withholding, 1010 - 10 leaves a base of 1000; 4% of it is 40, VAT at 22%
// is 220 and not raised by the contribution, and 20% withheld on 100% of the base is -200, so 1000
// + 40 + 220 - 200 = 1.060,00. With a percentage discount, 2 x 500 less 10% is 900, VAT is 198 and
// 1.098,00 is to pay. With split payment, marked "S", the VAT of 220 is shown but left out of the
// amount to pay.
INSTANTIATE_TEST_SUITE_P(
    Documenti, TotaliDettaglio,
    testing::Values(
        CasoTotali{"Plain", 0, 0, 0, {{1000, 1, 0}}, "1.000,00|0,00|0,00|220,00|0,00|1.220,00"},
        CasoTotali{
            "LineDiscount", 0, 0, 0, {{1010, 1, 10}}, "1.010,00|10,00|0,00|220,00|0,00|1.220,00"},
        CasoTotali{"PercentDiscountOnTwoPieces",
                   0,
                   0,
                   0,
                   {{500, 2, 10, true}},
                   "1.000,00|100,00|0,00|198,00|0,00|1.098,00"},
        // A discount on the whole document is a line of its own with a negative price.
        CasoTotali{"DocumentDiscount",
                   0,
                   0,
                   0,
                   {{1000, 1, 0}, {-100, 1, 0}},
                   "900,00|0,00|0,00|198,00|0,00|1.098,00"},
        CasoTotali{"ContributionAndWithholding",
                   4,
                   20,
                   100,
                   {{1010, 1, 10}},
                   "1.010,00|10,00|40,00|220,00|-200,00|1.060,00"},
        CasoTotali{"SplitPayment",
                   0,
                   0,
                   0,
                   {{1000, 1, 0, false, "S"}},
                   "1.000,00|0,00|0,00|220,00|0,00|1.000,00"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Both side tables get the invoice's number, type and year, with no modifier. The expected text
// differs in form: the mail date stands alone, while the RiBa date has words before it.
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

// The links are appended as 8 then 7 but expected as 7 then 8, and the one belonging to invoice 21
// must not appear. The number cell joins number and modifier with a dot, which stays when the
// modifier is empty: "8.b" and "7.".
TEST_F(Dettaglio, TheExtendedPageListsTheLinkedDocuments) {
    Riga(20, "", "Alfa", false);
    Collega(20, 8, "b", "PV");
    Collega(20, 7, "", "DT");
    Collega(21, 9, "", "DT");
    const std::string pagina =
        Pagina("DettaglioFatturaEsteso", "[DocumentiImportati]#[DocumentiEsportati]#[Protocollo]");
    // Compared character by character, so the double space after TABLE and the CRLF line ends are
    // part of the expected text.
    const std::string intestazione =
        "<TABLE  BORDER=\"1\" WIDTH=\"100%\">\r\n<TR>\r\n<TH>Tipologia</TH>\r\n<TH>Numero</TH>\r\n"
        "<TH>Data</TH>\r\n</TR>\r\n";
    const std::string riga7 =
        "<TR>\r\n<TD WIDTH=\"50%\">\r\nDocumento di trasporto\r\n</TD>\r\n<TD WIDTH=\"20%\">\r\n7."
        "\r\n</TD>\r\n<TD WIDTH=\"30%\">\r\n20/01/2018\r\n</TD>\r\n</TR>\r\n";
    const std::string riga8 =
        "<TR>\r\n<TD WIDTH=\"50%\">\r\nPreventivo\r\n</TD>\r\n<TD WIDTH=\"20%\">\r\n8.b"
        "\r\n</TD>\r\n<TD WIDTH=\"30%\">\r\n20/01/2018\r\n</TD>\r\n</TR>\r\n";
    // With no exported documents the second table still has its heading and its closing tag.
    // [Protocollo] stays unfilled on this model although the row has a value for it.
    EXPECT_EQ(pagina, intestazione + riga7 + riga8 + "</TABLE>#" + intestazione + "</TABLE>#" +
                          "[Protocollo]");
}

TEST_F(Dettaglio, TheWindowFollowsTheListOnlyOnceShownAndItsLinksAct) {
    Riga(1, "", "Alfa", true);
    Riga(2, "x", "Beta", false);
    PreparaDettaglioDocumento(*archivio, nullptr);
    ASSERT_TRUE(FormAltroFattura);
    t->First();
    // With true the call may only refresh a window that is already open, so the hidden one stays
    // hidden; the call with false is what shows it.
    MostraDettaglioDocumento(*t, true);
    EXPECT_FALSE(FormAltroFattura->isVisible());
    MostraDettaglioDocumento(*t, false);
    EXPECT_TRUE(FormAltroFattura->isVisible());
    EXPECT_NE(
        S(FormAltroFattura->DettaglioFattura->toPlainText()).find("Fattura n. 1 del 03/02/2018"),
        std::string::npos);
    // The window does not watch the cursor by itself here: the list moves first, then the call
    // with true brings the open page to row 2x.
    t->Next();
    MostraDettaglioDocumento(*t, true);
    EXPECT_NE(S(FormAltroFattura->DettaglioFattura->toPlainText()).find("n. 2x"),
              std::string::npos);

    ScriptedUi ui;
    // Answers are queued before the clicks, one for each of the two links that need a protocol.
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    t->Edit();
    // Riga gave the row a protocol, so it is cleared to reach the message about an empty one.
    t->FieldByName("Protocollo")->Clear();
    t->Post();
    // The result tells whether the link was recognised, not whether its action succeeded: it is
    // true even when the click ends in a message.
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("CheckProtocollo")));
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("RicevutaPDF")));
    // A document never sent has no protocol to ask about.
    EXPECT_EQ(ui.Last().text, "Il numero di protocollo non può essere vuoto");
    // Replaces the page in the same window with the extended one, known here by its heading for
    // the linked documents.
    EXPECT_TRUE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("Detail_Imp_Exp")));
    EXPECT_NE(S(FormAltroFattura->DettaglioFattura->toPlainText()).find("Composto dai documenti"),
              std::string::npos);
    // A link the window does not know gives false.
    EXPECT_FALSE(FormAltroFattura->DettaglioFatturaHotSpotClick(QUrl("http://altro")));
    // Closing only hides it.
    FormAltroFattura->close();
    // The pointer still holds after the close, so the form was not destroyed.
    EXPECT_TRUE(FormAltroFattura);
    EXPECT_FALSE(FormAltroFattura->isVisible());
}

// The ampersand in the customer's name also passes through the template into the rendered page.
// The page is drawn both narrower and wider, to bring out layout trouble that a single size could
// hide.
TEST_F(Dettaglio, RendersWithoutProblems) {
    Riga(12, "bis", "Rossi & Figli S.r.l.", true);
    PreparaDettaglioDocumento(*archivio, nullptr);
    MostraDettaglioDocumento(*t, false);
    for (const auto& [size, png] : {std::pair{QSize(320, 420), std::string("dettaglio_narrow")},
                                    std::pair{QSize(600, 700), std::string("dettaglio_wide")}}) {
        // The problems are joined into one text, so a failure prints them all together with the
        // picture's name.
        std::string tutti;
        for (const std::string& p : RenderProblems(*FormAltroFattura, size, png)) tutti += p + "\n";
        EXPECT_EQ(tutti, "") << png;
    }
}

}  // namespace
