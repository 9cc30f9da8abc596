// The statistics chart: the day buckets and the scale as a table of cases over small indexes,
// then the window over a company's yearly indexes through its real widgets: the defaults, the
// four tabs, month, customer and year changes, the archive's current type, a redraw on resize,
// and the chart rendered to PNG for a year with credit notes and for an empty month.
#include <QChart>
#include <QTest>

#include <map>

#include "Support/DateHelpers.h"
#include "platform/base/Codec.h"
#include "platform/chart/Grafico.h"
#include "reports/DatiStatistiche.h"
#include "reports/Statistiche.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The tests work at two levels. The first fills an in-memory index, calls RiempiSecchi to add its
// amounts up into one bucket per day, and passes the buckets to ScalaStatistiche for the limits
// and steps of the axis. The second saves yearly index files, opens the window on them and reads
// the plotted points after real clicks and selections. Bucket 0 is not a day: day one is bucket 1,
// so a chart has one point more than the period has days. The window reads the type set on the
// shared archive, so a test that needs another type sets it before Apri.
TDateTime D(int a, int m, int g) {
    return EncodeDate(a, m, g);
}

struct Documento {
    TDateTime data;
    const char* cliente;
    double importo;
};

// An index of the layout the window reads, with one amount field.
std::unique_ptr<TvekMemTable> Elenco(const std::vector<Documento>& documenti) {
    // The caller owns the table, which is returned open. It has just one amount field, so asking
    // for another name can be tested as an error.
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Denominazione", ftString, 80);
    t->FieldDefs().Add("Data", ftDate);
    t->FieldDefs().Add("ImportoTotale", ftFloat);
    t->CreateTable();
    t->Open();
    for (const Documento& d : documenti) {
        t->Append();
        t->FieldByName("Denominazione")->SetAsString(d.cliente);
        t->FieldByName("Data")->SetAsDateTime(d.data);
        t->FieldByName("ImportoTotale")->SetAsFloat(d.importo);
        t->Post();
    }
    return t;
}

// The filter holds the year, the month and the customer, where month 0 is the whole year and an
// empty customer is all of them. The last four numbers are the lowest and highest value of the
// scale, the step and the step of the axis.
struct CasoSecchi {
    const char* nome;
    TFiltroStatistiche filtro;
    std::vector<Documento> documenti;
    int giorni;
    std::map<int, double> pieni;  // every bucket not 0
    int minimo, massimo, passo, passoAsse;
};

class Secchi : public ::testing::TestWithParam<CasoSecchi> {};

TEST_P(Secchi, BucketsAndScale) {
    const CasoSecchi& caso = GetParam();
    const auto elenco = Elenco(caso.documenti);
    TSecchiStatistiche secchi;
    // Starting from 99 in every bucket shows that RiempiSecchi clears them first; without that,
    // days with no document would keep the old value.
    secchi.fill(99);
    RiempiSecchi(*elenco, "ImportoTotale", caso.filtro, secchi);
    // Only buckets that are not 0 are collected, so a case lists a few days instead of 366. A
    // stray amount on another day still makes the maps differ.
    std::map<int, double> pieni;
    for (int i = 0; i < kSecchiStatistiche; ++i)
        if (secchi[static_cast<std::size_t>(i)] != 0)
            pieni[i] = secchi[static_cast<std::size_t>(i)];
    EXPECT_EQ(pieni, caso.pieni);
    EXPECT_EQ(CalculateDays(caso.filtro), caso.giorni);
    // The scale is computed from the buckets just filled, so a wrong sum shows up here too.
    const TScalaStatistiche s = ScalaStatistiche(secchi, CalculateDays(caso.filtro));
    EXPECT_EQ(s.Giorni, caso.giorni);
    EXPECT_EQ(std::vector<int>({s.Minimo, s.Massimo, s.Passo, s.PassoAsse}),
              std::vector<int>({caso.minimo, caso.massimo, caso.passo, caso.passoAsse}));
}

// The limits drop the decimals towards zero: 250.9 gives 250 and -120.7 gives -120. The expected
// steps fit a tenth of the range, never below 1, and one and a half times that for the axis: -120
// to 250 is a range of 370, hence 37 and 55. A range of 7, or no documents at all, gives 1 and 1.
// Over a whole year the bucket is the day of the year, so 2 May 2024 is 31 + 29 + 31 + 30 + 2 =
// 123; within a month it is the day of the month.
INSTANTIATE_TEST_SUITE_P(
    Casi, Secchi,
    ::testing::Values(CasoSecchi{"TwoDocumentsOfOneDayAddUpInALeapFebruary",
                                 {2024, 2, "Rossi"},
                                 {{D(2024, 2, 3), "Rossi", 60},
                                  {D(2024, 2, 3), "Rossi", 40.5},
                                  {D(2024, 3, 3), "Rossi", 7},
                                  {D(2024, 2, 4), "Bianchi", 8}},
                                 29,
                                 {{3, 100.5}},
                                 0,
                                 100,
                                 10,
                                 15},
                      CasoSecchi{"FebruaryOfAnotherYearHas28Days",
                                 {2023, 2, ""},
                                 {{D(2023, 2, 28), "Rossi", 5}},
                                 28,
                                 {{28, 5}},
                                 0,
                                 5,
                                 1,
                                 1},
                      CasoSecchi{"ALeapYearEndsInBucket366",
                                 {2024, 0, ""},
                                 {{D(2024, 1, 1), "Rossi", 1},
                                  {D(2024, 12, 31), "Rossi", 2},
                                  {D(2023, 12, 31), "Rossi", 50},
                                  {D(2025, 1, 1), "Rossi", 50}},
                                 366,
                                 {{1, 1}, {366, 2}},
                                 0,
                                 2,
                                 1,
                                 1},
                      CasoSecchi{"AnotherYearEndsInBucket365",
                                 {2023, 0, ""},
                                 {{D(2023, 12, 31), "Rossi", 3}},
                                 365,
                                 {{365, 3}},
                                 0,
                                 3,
                                 1,
                                 1},
                      CasoSecchi{
                          "CreditNotesLowerTheMinimumBelowZero",
                          {2024, 0, ""},
                          {{D(2024, 5, 2), "Rossi", 250.9}, {D(2024, 6, 1), "Rossi", -120.7}},
                          366,
                          {{123, 250.9}, {153, -120.7}},
                          -120,
                          250,
                          37,
                          55},
                      CasoSecchi{"ARangeOf7HasStepOne",
                                 {2024, 3, ""},
                                 {{D(2024, 3, 31), "Rossi", 7.9}},
                                 31,
                                 {{31, 7.9}},
                                 0,
                                 7,
                                 1,
                                 1},
                      CasoSecchi{"ACustomerNameMatchesExactly",
                                 {2024, 0, "Rossi"},
                                 {{D(2024, 1, 2), "rossi", 5}, {D(2024, 1, 2), "Rossi ", 5}},
                                 366,
                                 {},
                                 0,
                                 0,
                                 1,
                                 1}),
    [](const ::testing::TestParamInfo<CasoSecchi>& info) { return info.param.nome; });

TEST(SecchiStatistiche, AnIndexWithoutTheFieldRaisesAndAClosedOneGivesNothing) {
    const auto elenco = Elenco({{D(2024, 1, 1), "Rossi", 1}});
    TSecchiStatistiche secchi{};
    // The table is open and has a matching row, so the only reason to raise is the missing amount
    // field.
    EXPECT_THROW(RiempiSecchi(*elenco, "IvaTotale", {2024, 0, ""}, secchi), EDatabaseError);
    // The error must not leave the table's controls disabled, or anything showing the table would
    // stop following it.
    EXPECT_FALSE(elenco->ControlsDisabled());
    elenco->Close();
    // The buckets start from 3, so the 0 below proves that a closed table also clears them and
    // raises no error.
    secchi.fill(3);
    RiempiSecchi(*elenco, "ImportoTotale", {2024, 0, ""}, secchi);
    EXPECT_EQ(secchi[1], 0);
}

// ---------------------------------------------------------------------------------------------
// The window

struct RigaIndice {
    int numero;
    const char* cliente;
    TDateTime data;
    double totale, contributi, iva, sconto;
};

// The window is not opened in SetUp but by Apri, so a test can first change the archive's type.
class Statistiche : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        // Two customers have a document on 3 February, so that day adds up to 750 with all
        // customers and to 250 with one. The credit note is negative in both amount and VAT, which
        // puts a point below zero on two of the tabs.
        Indice("FT", 2024,
               {{1, "Rossi Srl", D(2024, 1, 1), 1000, 40, 220, 10},
                {2, "Bianchi Spa", D(2024, 2, 3), 500, 0, 110, 0},
                {3, "Rossi Srl", D(2024, 2, 3), 250, 10, 55, 5},
                {4, "Rossi Srl", D(2024, 6, 15), -300, 0, -66, 0},  // a credit note
                {5, "Verdi", D(2024, 12, 31), 800, 32, 176, 20}});
        Indice("FT", 2023, {{9, "Rossi Srl", D(2023, 5, 5), 70, 0, 15.4, 0}});
        Indice("PV", 2024, {{1, "Neri", D(2024, 4, 10), 1234, 0, 0, 0}});
        TvekMemTable& clienti = dc->TabellaClienti;
        if (!clienti.Active()) clienti.Open();
        for (const char* nome : {"Bianchi Spa", "Rossi Srl", "Verdi"}) {
            clienti.Append();
            clienti.FieldByName("Denominazione")->SetAsString(nome);
            clienti.Post();
        }
        // The archive starts on 2023, so a window showing the 2024 amounts has really loaded the
        // year chosen in it.
        archivio->ImpostaTipologiaAnno("FATTURE", 2023);
    }
    void TearDown() override {
        // The window goes before the archive and tables it reads.
        delete form.data();
        ArchivioTest::TearDown();
    }
    // Writes a file such as FT2024.DAT in the company's folder, from a separate table with the
    // layout of TabellaFatture, so the archive's own table is not touched.
    void Indice(const char* codice, int anno, const std::vector<RigaIndice>& righe) {
        auto t = CreateDesignedTable("TabellaFatture");
        if (!t->Active()) t->Open();
        for (const RigaIndice& r : righe) {
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(r.numero);
            t->FieldByName("Denominazione")->SetAsString(r.cliente);
            t->FieldByName("Data")->SetAsDateTime(r.data);
            t->FieldByName("Tipologia")->SetAsString(codice);
            t->FieldByName("ImportoTotale")->SetAsFloat(r.totale);
            t->FieldByName("AliquotaTotale")->SetAsFloat(r.contributi);
            t->FieldByName("IvaTotale")->SetAsFloat(r.iva);
            t->FieldByName("ScontoTotale")->SetAsFloat(r.sconto);
            t->Post();
        }
        ForceDirectories(CartellaDitta());
        t->SaveToFileViaFormat(CartellaDitta() + codice + IntToStr(anno) + ".DAT", &dc->SaveFormat);
    }
    // Any earlier window is deleted first, so this can be called more than once in a test. The
    // year is then fixed to 2024, because a new window starts on the current one.
    void Apri() {
        delete form.data();
        form = new TFormStatistiche();
        form->show();
        Sceglie(form->EditAnno, "2024");
    }
    static void Sceglie(QComboBox* c, const char* testo) {
        const int i = c->findText(Q(testo));
        // A missing item fails the test but leaves only this helper, so the caller goes on with
        // the old selection.
        ASSERT_GE(i, 0) << testo;
        c->setCurrentIndex(i);
    }
    // The plotted points that are not 0, as "x=y".
    std::vector<std::string> Punti() const {
        std::vector<std::string> punti;
        // Days without documents are left out to keep the expected lists short. NumeroPunti counts
        // them, so the two together describe the whole series.
        for (const QPointF& p : form->Grafico->Points(1))
            if (p.y() != 0) punti.push_back(FloatToStr(p.x()) + "=" + FloatToStr(p.y()));
        return punti;
    }
    int NumeroPunti() const { return static_cast<int>(form->Grafico->Points(1).size()); }
    using Punti_ = std::vector<std::string>;

    ScriptedUi ui;
    QPointer<TFormStatistiche> form;
};

TEST_F(Statistiche, OpensOnTheCurrentYearWithEveryCustomerAndTheWholeYear) {
    // This test builds its own window without Apri, which would replace the default year with
    // 2024.
    TFormStatistiche nuovo;
    nuovo.show();
    EXPECT_EQ(S(nuovo.EditAnno->currentText()), IntToStr(YearOf(Date())));
    EXPECT_EQ(S(nuovo.EditAnno->itemText(0)), "2005");
    EXPECT_EQ(S(nuovo.EditAnno->itemText(nuovo.EditAnno->count() - 1)),
              IntToStr(YearOf(Date()) + 1));
    EXPECT_EQ(S(nuovo.EditMese->currentText()), "Tutti i mesi");
    // Twelve months and the item for the whole year.
    EXPECT_EQ(nuovo.EditMese->count(), 13);
    EXPECT_EQ(S(nuovo.EditDenominazione->itemText(0)), "Tutti i clienti");
    EXPECT_EQ(S(nuovo.EditDenominazione->itemText(1)), "Bianchi Spa");
    EXPECT_EQ(S(nuovo.EditDenominazione->currentText()), "Tutti i clienti");
    EXPECT_EQ(S(nuovo.Tabs->tabText(nuovo.Tabs->currentIndex())), "Importo");
    EXPECT_EQ(S(nuovo.windowTitle()), "Statistiche");
}

TEST_F(Statistiche, TheYearIsDrawnDayByDayWithTheCreditNoteBelowZero) {
    Apri();
    EXPECT_EQ(NumeroPunti(), 367);  // 2024 is a leap year: points 0 to 366
    // The line starts from an extra point at the origin, before day one.
    EXPECT_EQ(form->Grafico->Points(1).front(), QPointF(0, 0));
    // 3 February is day 31 + 3 = 34, and the credit note of 15 June is day 167 of a leap year.
    EXPECT_EQ(Punti(), (Punti_{"1=1000", "34=750", "167=-300", "366=800"}));
    EXPECT_EQ(form->Grafico->SeriesName(1), "Importo");
    EXPECT_EQ(form->Grafico->Title(), "Tutti i clienti");
    EXPECT_EQ(form->Grafico->XAxisCaption(), "Giorni");
    EXPECT_FALSE(form->Grafico->ShowLegend());
    EXPECT_EQ(form->Grafico->LegendWidth(), 0);
    const TGrafico::Scala& s = form->Grafico->Scale();
    // The values run from -300 to 1000, a range of 1300; a tenth of it is 130, and one and a half
    // times that gives the step of 195.
    EXPECT_EQ(std::vector<double>({s.EstensioneX, s.PassoY, s.MassimoY, s.MinimoY}),
              std::vector<double>({366, 195, 1000, -300}));
    ASSERT_NE(form->Grafico->Chart(), nullptr);
    EXPECT_EQ(form->Grafico->Chart()->series().size(), 1);
}

TEST_F(Statistiche, EachTabDrawsItsAmount) {
    Apri();
    struct Caso {
        const char* tab;
        Punti_ punti;
    };
    // The tab open at the start comes last, so its click is a real change too. A day whose amount
    // is 0 is missing from the list, such as the credit note's day under "Contributi".
    for (const Caso& caso : {Caso{"Contributi", {"1=40", "34=10", "366=32"}},
                             Caso{"Iva", {"1=220", "34=165", "167=-66", "366=176"}},
                             Caso{"Sconto", {"1=10", "34=5", "366=20"}},
                             Caso{"Importo", {"1=1000", "34=750", "167=-300", "366=800"}}}) {
        SCOPED_TRACE(caso.tab);
        // The click lands in the middle of the tab with the wanted text. If no tab has it nothing
        // is clicked, and the check of the current tab below fails.
        for (int i = 0; i < form->Tabs->count(); ++i)
            if (S(form->Tabs->tabText(i)) == caso.tab)
                QTest::mouseClick(form->Tabs, Qt::LeftButton, {}, form->Tabs->tabRect(i).center());
        EXPECT_EQ(S(form->Tabs->tabText(form->Tabs->currentIndex())), caso.tab);
        EXPECT_EQ(form->Grafico->SeriesName(1), caso.tab);
        EXPECT_EQ(Punti(), caso.punti);
    }
}

TEST_F(Statistiche, AMonthAndACustomerNarrowTheChart) {
    Apri();
    Sceglie(form->EditMese, "Febbraio");
    // February 2024 has 29 days, plus the point at the origin.
    EXPECT_EQ(NumeroPunti(), 30);
    // Within a month the points are numbered by the day of the month, so 3 February is now 3 and
    // not 34.
    EXPECT_EQ(Punti(), (Punti_{"3=750"}));
    Sceglie(form->EditDenominazione, "Rossi Srl");
    EXPECT_EQ(Punti(), (Punti_{"3=250"}));
    EXPECT_EQ(form->Grafico->Title(), "Rossi Srl");
    Sceglie(form->EditMese, "Tutti i mesi");
    // The customer stays selected when the month goes back to the whole year: the other customers'
    // 500 on day 34 and 800 on day 366 are missing.
    EXPECT_EQ(Punti(), (Punti_{"1=1000", "34=250", "167=-300"}));
}

TEST_F(Statistiche, AnotherYearLoadsItsIndexWhichTheArchiveKeeps) {
    Apri();
    Sceglie(form->EditAnno, "2023");
    // 2023 has 365 days, plus the origin; its only document, of 5 May, falls on day 125.
    EXPECT_EQ(NumeroPunti(), 366);
    EXPECT_EQ(Punti(), (Punti_{"125=70"}));
    // The single row is that of the 2023 index, so the archive's own table now holds the year
    // chosen in the window.
    EXPECT_EQ(dc->TabellaFatture.RecordCount(), 1);
    EXPECT_EQ(archivio->TipoCorrente, "FATTURE");
    Sceglie(form->EditAnno, "2019");  // no index: an empty chart
    EXPECT_EQ(Punti(), Punti_{});
    // A year without a file empties the table, so the rows of 2023 do not stay on the chart.
    EXPECT_EQ(dc->TabellaFatture.RecordCount(), 0);
}

TEST_F(Statistiche, TheChartFollowsTheArchivesCurrentType) {
    // The type is set before the window opens. The year given here has no index for it, and Apri
    // then moves to 2024, where the only document is on 10 April, day 101.
    archivio->ImpostaTipologiaAnno("PREVENTIVI", 2023);
    Apri();
    EXPECT_EQ(Punti(), (Punti_{"101=1234"}));
}

TEST_F(Statistiche, AResizeRedraws) {
    Apri();
    // The old chart's address is kept only to be compared; the redraw is recognised by a different
    // chart object, so this pointer must not be followed afterwards.
    const QChart* prima = form->Grafico->Chart();
    form->resize(form->width() + 120, form->height() + 60);
    // Pending events are handled here, so a redraw that waits for the event loop takes place
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_NE(form->Grafico->Chart(), prima);
    EXPECT_EQ(NumeroPunti(), 367);
}

TEST_F(Statistiche, RendersTheYearWithCreditNotesAndAnEmptyMonth) {
    Apri();
    EXPECT_EQ(RenderProblems(*form, QSize(820, 560), "Statistiche-Anno"),
              std::vector<std::string>{});
    Sceglie(form->EditMese, "Marzo");
    EXPECT_EQ(Punti(), Punti_{});
    // The scale is read after the month has changed. With no amounts both limits are 0, and the
    // step stays at 1 instead of dropping to 0.
    const TGrafico::Scala& s = form->Grafico->Scale();
    EXPECT_EQ(std::vector<double>({s.EstensioneX, s.PassoY, s.MassimoY, s.MinimoY}),
              std::vector<double>({31, 1, 0, 0}));
    EXPECT_EQ(RenderProblems(*form, QSize(820, 560), "Statistiche-MeseVuoto"),
              std::vector<std::string>{});
}

TEST_F(Statistiche, ConfirmAndCancelEndTheWindow) {
    Apri();
    QTest::mouseClick(form->BtnConferma, Qt::LeftButton);
    // The window is still there after it closes, so its result can be read; the next Apri deletes
    // it.
    EXPECT_EQ(form->result(), int(mrOk));
    Apri();
    QTest::mouseClick(form->BtnAnnulla, Qt::LeftButton);
    EXPECT_EQ(form->result(), int(mrCancel));
}

}  // namespace
