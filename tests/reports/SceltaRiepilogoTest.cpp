// The summary chooser over a company with yearly indexes, driven through its widgets with the
// scripted modal service: the period and customer filter, the two orderings, the checks in
// their order, the archive's type and year around a run, and the installed templates printed
// to PDF and read back with pdftotext.
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "platform/base/Codec.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "reports/SceltaRiepilogo.h"
#include "tests/archive/Archivio.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/SuggerimentiMostrati.h"

namespace {

// Each test saves yearly index files into a company folder, chooses the filters on a visible
// chooser, runs it and then reads two results: the rows copied to dc->TabellaFattureReport and the
// text of the exported PDF. SetUp saves the files and opens a chooser on 2024; Esegui queues the
// answer to the preview and clicks, so filters must be chosen before it is called. A successful
// run closes the chooser, and a test that runs twice calls NuovaScelta in between. The archive
// object is shared with the chooser, so several tests also check which type and year a run leaves
// there.
struct Riga {
    int numero;
    const char* cliente;
    TDateTime data;
    double totale;
    const char* tipo = "FT";
    bool nulli = false;  // no value in the two fields the summary gives 0
};

// The arguments go year, month, day, the reverse of the day/month/year text typed into the date
// fields.
TDateTime D(int a, int m, int g) {
    return EncodeDate(a, m, g);
}

// The archive and the data tables come from ArchivioTest; this class adds the index files, two
// customers, the templates and the chooser.
class Riepilogo : public ArchivioTest {
protected:
    // The order matters: the indexes, the customers and the templates are in place before the
    // chooser is created. GTEST_SKIP inside InstallaModelli leaves only that helper, so
    // NuovaScelta still runs before the test body is skipped.
    void SetUp() override {
        ArchivioTest::SetUp();
        // The rows are saved out of number order (3, 1, 2, 5, 4), so an ordered result can only
        // come from the chooser. Two rows share 15 March, two lie on the first and last day of the
        // year, and number 5 differs from numbers 2 and 3 only in the case of the customer's name.
        // The five totals add up to 1379.71.
        Indice("FT", 2024,
               {{3, "Rossi Srl", D(2024, 1, 1), 122},
                {1, "Bianchi Spa", D(2024, 3, 15), 244.4, "NA"},
                {2, "Rossi Srl", D(2024, 3, 15), 1000.01, "FT", true},
                {5, "rossi srl", D(2024, 6, 30), 10},
                {4, "Verdi", D(2024, 12, 31), 3.3, "AC"}});
        Indice("FT", 2023, {{9, "Rossi Srl", D(2023, 5, 5), 50}});
        // The other archive has a single row under a different customer, so a summary that reads
        // the wrong index shows at once.
        Indice("PV", 2024, {{1, "Neri", D(2024, 2, 2), 77}});
        TvekMemTable& clienti = dc->TabellaClienti;
        if (!clienti.Active()) clienti.Open();
        for (const char* nome : {"Bianchi Spa", "Rossi Srl"}) {
            clienti.Append();
            clienti.FieldByName("Denominazione")->SetAsString(nome);
            clienti.Post();
        }
        // The archive starts on 2023 while the chooser is moved to 2024, so a test can tell that
        // the year really changed.
        archivio->ImpostaTipologiaAnno("FATTURE", 2023);
        InstallaModelli();
        NuovaScelta();
    }
    // A chooser shown afresh on the year of the fixture (a run closes the previous one).
    void NuovaScelta() {
        // The QPointer turns null when the form is destroyed elsewhere, so this deletes a chooser
        // that still exists and does nothing otherwise.
        delete form.data();
        form = new TFormSceltaRiepilogo();
        form->show();
        // Choosing the year fixes the period to 2024 whatever the date of the test run, since a
        // new chooser starts on the current year.
        Sceglie(form->EditAnno, "2024");
    }
    // The chooser works on the archive and tables of the base fixture, so it goes before they are
    // torn down.
    void TearDown() override {
        delete form.data();
        ArchivioTest::TearDown();
    }
    // An index file of an archive and year, with the amounts the templates print.
    void Indice(const char* codice, int anno, const std::vector<Riga>& righe) {
        // The rows are built in a table of their own, so dc->TabellaFatture keeps its content
        // until the chooser loads an index.
        auto t = CreateDesignedTable("TabellaFatture");
        if (!t->Active()) t->Open();
        for (const Riga& r : righe) {
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(r.numero);
            t->FieldByName("Denominazione")->SetAsString(r.cliente);
            t->FieldByName("Data")->SetAsDateTime(r.data);
            t->FieldByName("Tipologia")->SetAsString(r.tipo);
            t->FieldByName("ImportoComplessivo")->SetAsFloat(r.totale);
            // The amount given is gross: it is split into a net part at 22% and the rest as VAT,
            // so 122 becomes 100 and 22. Taking VAT as the remainder makes the two parts add back
            // to the total, which the printed column relies on.
            t->FieldByName("ImportoTotale")->SetAsFloat(r.totale / 1.22);
            t->FieldByName("IVATotale")->SetAsFloat(r.totale - r.totale / 1.22);
            // Skipping the assignment leaves both fields null in the saved file, as in number 2;
            // writing 0 here would leave MissingValuesBecomeZero nothing to prove.
            if (!r.nulli) {
                t->FieldByName("ScostamentoScorporoNegativo")->SetAsFloat(0.5);
                t->FieldByName("IvaSeparata")->SetAsFloat(1.5);
            }
            t->Post();
        }
        ForceDirectories(CartellaDitta());
        // The name is the archive's code followed by the year, as in FT2024.DAT, and the folder
        // has to exist before the save.
        t->SaveToFileViaFormat(CartellaDitta() + codice + IntToStr(anno) + ".DAT", &dc->SaveFormat);
    }
    // The text must match a whole item, case included. A failed assertion leaves only this helper:
    // the test is marked as failed but goes on with the old selection.
    static void Sceglie(QComboBox* c, const char* testo) {
        const int i = c->findText(Q(testo));
        ASSERT_GE(i, 0) << testo;
        c->setCurrentIndex(i);
    }
    // The text arrives as key presses, so the field handles it as it would a user's typing.
    // Without the clear it would be added to the date already there.
    static void Scrivi(QLineEdit* edit, const std::string& testo) {
        edit->clear();
        QTest::keyClicks(edit, Q(testo));
    }
    // The numbers come in the table's current order, so comparing them checks the ordering as well
    // as the filter. The table belongs to dc and can still be read after the chooser has closed.
    std::vector<std::string> Numeri() { return Colonna(dc->TabellaFattureReport, "Fattura"); }
    // The templates are copied into the test's shared folder, where a test can delete one without
    // touching the installed set. The names join the ordering code and the orientation code, as in
    // "Fat" and "Orz".
    void InstallaModelli() {
        if (!FileExists(std::string(ZV_PROGRAM_DIR) + "/Default/Riepilogo FatOrz.frf"))
            GTEST_SKIP() << "the installed templates are missing";
        for (const char* nome : {"Riepilogo FatOrz.frf", "Riepilogo FatVrt.frf",
                                 "Riepilogo CliOrz.frf", "Riepilogo CliVrt.frf"})
            WriteFileAtomically(SharedSubDir("Default") + nome,
                                ReadFileBytes(std::string(ZV_PROGRAM_DIR) + "/Default/" + nome));
    }
    // Clicks "Riepilogo"; the preview, when one opens, is exported to PDF and read back.
    std::string Esegui(TContesto* contesto = nullptr) {
        std::string testo;
        // The answer is queued before the click, because the click does not return until the
        // preview has been dealt with. The lambda writes to local variables by reference, so it
        // has to run during that click. When no preview opens the returned text stays empty.
        ui.AnswerModal([&](QDialog& d) {
            // The cast to a reference throws if the dialog that opens is not the print preview.
            auto& anteprima = dynamic_cast<TFormAnteprimaStampa&>(d);
            // The context is copied out while the preview is open, for the caller to read after it
            // has gone.
            if (contesto) *contesto = anteprima.Contesto;
            const std::string pdf = Shared() + "riepilogo.pdf";
            ExportPdf(anteprima.Report.Prepared(), pdf);
            // The -layout option keeps the cells of a printed row on one text line, which the
            // subtotal test needs to pair a name with its amount; "-" sends the text to standard
            // output.
            testo = RunTool("pdftotext", {"-layout", Q(pdf), "-"});
            return int(mrOk);
        });
        QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
        return testo;
    }

    ScriptedUi ui;
    // A QPointer, because a run may destroy the chooser and the tests must be able to notice it.
    QPointer<TFormSceltaRiepilogo> form;
};

}  // namespace

TEST_F(Riepilogo, ShowsTheArchivesYearsAndCustomers) {
    EXPECT_EQ(S(form->EditTipologia->itemText(0)), "FT - Fatture");
    EXPECT_NE(form->EditTipologia->findText(Q("PV - Preventivi")), -1);
    EXPECT_EQ(S(form->EditAnno->itemText(0)), "2005");
    int a = 0, m = 0, g = 0;
    DecodeDate(Date(), a, m, g);
    // The list runs from 2005 to the year after the current one, so the last item is computed from
    // today's date.
    EXPECT_EQ(S(form->EditAnno->itemText(form->EditAnno->count() - 1)), IntToStr(a + 1));
    // A second chooser is needed to see the default year, since the fixture has already moved its
    // own to 2024.
    TFormSceltaRiepilogo nuovo;
    nuovo.show();
    EXPECT_EQ(S(nuovo.EditAnno->currentText()), IntToStr(a));
    EXPECT_EQ(S(form->EditDenominazione->itemText(0)), "Tutti i clienti");
    EXPECT_EQ(S(form->EditDenominazione->itemText(1)), "Bianchi Spa");
    EXPECT_EQ(form->Pages->currentWidget(), form->PageStandard);
    // These are the two codes that pick the template: with the defaults the run loads "Riepilogo
    // FatOrz.frf", ordering first and orientation second.
    EXPECT_EQ(form->CodiceOrientamento() + form->CodiceOrdinamento(), "OrzFat");
}

// The year and the archive set the archive's current year and the whole year as the period.
TEST_F(Riepilogo, ChangingTheArchiveOrYearResetsThePeriod) {
    // SetUp left the archive on 2023, so 2024 here comes from the choice made in NuovaScelta.
    EXPECT_EQ(archivio->AnnoCorrente, 2024);
    EXPECT_EQ(S(form->EditS_DataDa->text()), "01/01/2024");
    // The end date is shortened first, so the next check proves that changing only the archive
    // restores the whole year.
    Scrivi(form->EditS_DataA, "15/03/2024");
    Sceglie(form->EditTipologia, "PV - Preventivi");
    EXPECT_EQ(S(form->EditS_DataA->text()), "31/12/2024");
    Sceglie(form->EditAnno, "2023");
    EXPECT_EQ(archivio->AnnoCorrente, 2023);
    EXPECT_EQ(S(form->EditS_DataDa->text()), "01/01/2023");
    EXPECT_EQ(S(form->EditS_DataA->text()), "31/12/2023");
}

// The first field becomes part of the test's name, so it must be unique and made of letters and
// digits. The dates are the text to type, and the numbers are expected in the default order, by
// document number.
struct CasoFiltro {
    const char* nome;
    const char* cliente;
    const char* dal;
    const char* al;
    std::vector<std::string> numeri;
};

class FiltroRiepilogo : public Riepilogo, public ::testing::WithParamInterface<CasoFiltro> {};

// The customer is set as free text and not picked from the list, because some cases use names that
// are not among the customers. The PDF text is ignored; only the copied rows count.
TEST_P(FiltroRiepilogo, CopiesTheRowsOfThePeriodAndCustomer) {
    const CasoFiltro& c = GetParam();
    form->EditDenominazione->setCurrentText(Q(c.cliente));
    Scrivi(form->EditS_DataDa, c.dal);
    Scrivi(form->EditS_DataA, c.al);
    Esegui();
    EXPECT_EQ(Numeri(), c.numeri);
}

// Both ends of the period are included: 1 January to 30 June keeps number 3, dated on the first
// day, and number 5, dated on the last, and drops number 4 of 31 December. A name has to match
// whole and with the same case, so the lower-case spelling finds only number 5 and a bare first
// word finds nothing. An empty customer means all of them, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Casi, FiltroRiepilogo,
    ::testing::Values(
        CasoFiltro{"TuttiIClienti",
                   "Tutti i clienti",
                   "01/01/2024",
                   "31/12/2024",
                   {"1", "2", "3", "4", "5"}},
        CasoFiltro{"NomeEsatto", "Rossi Srl", "01/01/2024", "31/12/2024", {"2", "3"}},
        CasoFiltro{"MaiuscoleDiverse", "rossi srl", "01/01/2024", "31/12/2024", {"5"}},
        CasoFiltro{"NessunoConQuelNome", "Rossi", "01/01/2024", "31/12/2024", {}},
        CasoFiltro{"UnGiorno", "Tutti i clienti", "15/03/2024", "15/03/2024", {"1", "2"}},
        CasoFiltro{
            "EstremiInclusi", "Tutti i clienti", "01/01/2024", "30/06/2024", {"1", "2", "3", "5"}},
        CasoFiltro{"UltimoGiorno", "", "31/12/2024", "31/12/2024", {"4"}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Riepilogo, OrdersByCustomerThenNumberOrByNumber) {
    Sceglie(form->EditS_Ordinamento, "Per cliente");
    Esegui();
    // Names compare as the table's sort options say (case apart only to break a tie).
    EXPECT_EQ(
        Colonna(dc->TabellaFattureReport, "Denominazione"),
        (std::vector<std::string>{"Bianchi Spa", "rossi srl", "Rossi Srl", "Rossi Srl", "Verdi"}));
    // Within one customer the number decides, not the date or the saved order: number 2 of 15
    // March comes before number 3 of 1 January.
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "5", "2", "3", "4"}));
    // The first run closed the chooser, so the second ordering needs a new one.
    NuovaScelta();
    Sceglie(form->EditS_Ordinamento, "Per numero documento");
    Esegui();
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(Riepilogo, MissingValuesBecomeZero) {
    Esegui();
    TvekMemTable& r = dc->TabellaFattureReport;
    ASSERT_TRUE(r.Locate("Fattura", Variant(2), 0));
    // The null check stands apart from the value check, so that a stored 0 is told from a field
    // left empty.
    EXPECT_FALSE(r.FieldByName("IvaSeparata")->IsNull());
    EXPECT_EQ(r.FieldByName("IvaSeparata")->AsFloat(), 0);
    EXPECT_EQ(r.FieldByName("ScostamentoScorporoNegativo")->AsFloat(), 0);
    // Number 3 was saved with 1.5, which shows that the replacement touches only missing values.
    ASSERT_TRUE(r.Locate("Fattura", Variant(3), 0));
    EXPECT_EQ(r.FieldByName("IvaSeparata")->AsFloat(), 1.5);
}

// The end date is checked first and reset; the start date only once the end date is right.
TEST_F(Riepilogo, DatesOutsideTheYearAreReportedInOrderAndReset) {
    // Both dates are wrong from the start, so which one is reported first depends only on the
    // order of the checks.
    Scrivi(form->EditS_DataDa, "01/01/2023");
    Scrivi(form->EditS_DataA, "01/01/2025");
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Selezionare una data compatibile con l'anno di riferimento");
    EXPECT_EQ(S(form->EditS_DataA->text()), "31/12/2024");
    // The start date is still the wrong one that was typed: one click reports and resets a single
    // date.
    EXPECT_EQ(S(form->EditS_DataDa->text()), "01/01/2023");
    EXPECT_TRUE(form->isVisible());
    // An empty report table shows that the dates are checked before any row is copied.
    EXPECT_EQ(dc->TabellaFattureReport.RecordCount(), 0);
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
    EXPECT_EQ(S(form->EditS_DataDa->text()), "01/01/2024");
    EXPECT_TRUE(form->isVisible());
    // No scripted answer is left over, so the second click did show its own message.
    EXPECT_EQ(ui.Pending(), 0);
}

// With no custom summary to run the "Speciali" page refuses, keeping the chooser open.
TEST_F(Riepilogo, SpecialPageWithoutASummaryRefuses) {
    // The page in view decides what the button runs, so switching the page is enough to reach this
    // check.
    form->Pages->setCurrentWidget(form->PageSpeciali);
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Selezionare una tipologia di report");
    EXPECT_TRUE(form->isVisible());
}

// A summary of another archive leaves the archive with its type and the chosen year's index.
TEST_F(Riepilogo, TheArchiveKeepsItsTypeAfterASummaryOfAnotherArchive) {
    Sceglie(form->EditTipologia, "PV - Preventivi");
    Esegui();
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Colonna(dc->TabellaFattureReport, "Denominazione"),
              (std::vector<std::string>{"Neri"}));
    // The run had to read the other archive's index, yet the type is back to the one SetUp gave.
    EXPECT_EQ(archivio->TipoCorrente, "FATTURE");
    EXPECT_EQ(archivio->AnnoElenco(), 2024);
    // Five rows are those of FT2024; the 2023 index and the other archive's index have one row
    // each, so the count tells which file is loaded.
    EXPECT_EQ(dc->TabellaFatture.RecordCount(), 5);
}

// A missing template fails the run with the file's error and keeps the chooser open; the
// archive still gets its type back.
TEST_F(Riepilogo, AMissingTemplateKeepsTheChooserOpen) {
    // This is the template for the default ordering and orientation, the one the run will ask for.
    DeleteFile(SharedSubDir("Default") + "Riepilogo FatOrz.frf");
    // Another archive is chosen so that the type has to be put back after the failure; with the
    // same archive the last check would prove nothing.
    Sceglie(form->EditTipologia, "PV - Preventivi");
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
    // Only the file name is looked for, so the test does not depend on the wording of the error.
    EXPECT_NE(ui.Last().text.find("Riepilogo FatOrz.frf"), std::string::npos) << ui.Last().text;
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(archivio->TipoCorrente, "FATTURE");
}

TEST_F(Riepilogo, EveryTemplatePrintsTheContextTheRowsAndTheirTotals) {
    for (const char* ordinamento : {"Per numero documento", "Per cliente"}) {
        for (const char* orientamento : {"Orizzontale", "Verticale"}) {
            SCOPED_TRACE(std::string(ordinamento) + " " + orientamento);
            // Each of the four runs closes its chooser, so each combination starts from a new one
            // with the whole year as its period.
            NuovaScelta();
            Sceglie(form->EditS_Ordinamento, ordinamento);
            Sceglie(form->EditS_Orientamento, orientamento);
            Scrivi(form->EditS_DataDa, "01/03/2024");
            // This object is filled inside Esegui while the preview is open; the values checked
            // below are what the template received.
            TContesto contesto("ContestoStampa");
            const std::string testo = Esegui(&contesto);
            EXPECT_EQ(contesto.LeggiValore("TipoDocumento"), "FT - Fatture");
            EXPECT_EQ(contesto.LeggiValore("Cliente"), "Tutti i clienti");
            EXPECT_EQ(contesto.LeggiValore("Anno"), "2024");
            EXPECT_EQ(contesto.LeggiValore("Valuta"), "€.");
            // Amounts are searched in their printed Italian form. The last one is the total of the
            // four rows from March on: 244.40 + 1000.01 + 10 + 3.30 = 1257.71.
            for (const char* atteso :
                 {"FT - Fatture", "01/03/2024", "31/12/2024", "Tutti i clienti", "15/03/2024",
                  "30/06/2024", "31/12/2024", "1.000,01", "244,40", "3,30", "1.257,71"})
                EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
            // Number 3 is of 1 January, before the period.
            EXPECT_EQ(testo.find("01/01/2024"), std::string::npos) << testo;
            // 122,00 is the total of number 3, so neither its date nor its amount may show up.
            EXPECT_EQ(testo.find("122,00"), std::string::npos) << testo;
            // After a successful run the chooser may be hidden or already destroyed, and both
            // count as closed.
            EXPECT_TRUE(form.isNull() || !form->isVisible());
        }
    }
}

TEST_F(Riepilogo, Renders) {
    // The images are installed before drawing, since the pages are rendered with them.
    InstallaImmagini(dir_.File("app/"));
    EXPECT_EQ(RenderProblems(*form, form->size(), "SceltaRiepilogo"), std::vector<std::string>{});
    form->Pages->setCurrentWidget(form->PageSpeciali);
    EXPECT_EQ(RenderProblems(*form, form->size(), "SceltaRiepilogo-Speciali"),
              std::vector<std::string>{});
}

// The "Totale" column is what was invoiced, the total printed on the document: the lines after
// their discounts, the contributions and the VAT; the index's overall amount adds the line
// discounts back and takes the withholding off.
TEST_F(Riepilogo, TheTotalColumnIsTheDocumentsPrintedTotal) {
    // The document goes into a year of its own, so the rows and totals of the 2024 index stay as
    // the other tests expect.
    auto t = CreateDesignedTable("TabellaFatture");
    if (!t->Active()) t->Open();
    t->Append();
    t->FieldByName("Fattura")->SetAsInteger(7);
    t->FieldByName("Denominazione")->SetAsString("Società Caffè");
    t->FieldByName("Data")->SetAsDateTime(D(2025, 2, 3));
    t->FieldByName("Tipologia")->SetAsString("FT");
    t->FieldByName("ImportoTotale")->SetAsFloat(90);
    t->FieldByName("ScontoTotale")->SetAsFloat(10);
    t->FieldByName("AliquotaTotale")->SetAsFloat(3.6);
    t->FieldByName("IVATotale")->SetAsFloat(20.59);
    t->FieldByName("RitenutaTotale")->SetAsFloat(-18);
    // The withholding is stored as a negative amount, so the overall amount is 90 + 10 + 3.6 +
    // 20.59 - 18 = 106.19.
    t->FieldByName("ImportoComplessivo")->SetAsFloat(90 + 10 + 3.6 + 20.59 - 18);
    t->Post();
    t->SaveToFileViaFormat(CartellaDitta() + "FT2025.DAT", &dc->SaveFormat);
    // The year is chosen after the file has been saved, so the index is there to be read.
    Sceglie(form->EditAnno, "2025");
    const std::string testo = Esegui();
    // The printed total is 90 + 3.6 + 20.59 = 114.19. The two wrong values are the overall amount,
    // 106.19, and the total with the discount added back, 124.19.
    EXPECT_NE(testo.find("114,19"), std::string::npos) << testo;
    for (const char* sbagliato : {"106,19", "124,19"})
        EXPECT_EQ(testo.find(sbagliato), std::string::npos) << sbagliato << "\n" << testo;
}

// Ordered by customer, each customer's documents end with the customer's subtotals.
TEST_F(Riepilogo, ByCustomerEachCustomerHasItsSubtotal) {
    for (const char* orientamento : {"Orizzontale", "Verticale"}) {
        SCOPED_TRACE(orientamento);
        NuovaScelta();
        Sceglie(form->EditS_Ordinamento, "Per cliente");
        Sceglie(form->EditS_Orientamento, orientamento);
        const std::string testo = Esegui();
        // Returns the text from the first match to the end of its line, or an empty string when
        // there is no match, in which case the search for the amount fails too. On a last line
        // without a line break, substr stops at the end of the text.
        const auto riga = [&testo](const std::string& inizio) {
            const std::size_t p = testo.find(inizio);
            if (p == std::string::npos) return std::string();
            return testo.substr(p, testo.find('\n', p) - p);
        };
        // The two documents of this customer give 122 + 1000.01 = 1122.01. The lower-case spelling
        // has its own subtotal of 10,00, so the grouping tells case apart even though the two
        // names sort next to each other.
        EXPECT_NE(riga("Totale Rossi Srl").find("1.122,01"), std::string::npos) << testo;
        EXPECT_NE(riga("Totale Bianchi Spa").find("244,40"), std::string::npos) << testo;
        EXPECT_NE(riga("Totale rossi srl").find("10,00"), std::string::npos) << testo;
        // The subtotal comes after the customer's last row and before the next customer.
        EXPECT_LT(testo.find("Totale Bianchi Spa"), testo.find("rossi srl")) << testo;
        // "Totali" cannot match a subtotal line, which starts with "Totale"; the amount is the sum
        // of all five rows.
        EXPECT_NE(riga("Totali").find("1.379,71"), std::string::npos) << testo;
    }
}

// The "?" button shows the chooser's installed hint file beside it.
TEST_F(Riepilogo, TheQuickHintButtonShowsTheChoosersHintFile) {
    const std::vector<std::string> righe =
        SuggerimentiMostrati(ZV_PROGRAM_DIR, "FormSceltaRiepilogo", form->BtnFastHint);
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(righe.empty());
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // first line begins.
    EXPECT_EQ(righe.front().rfind("<b>Riepiloghi</b>", 0), 0u) << righe.front();
}
