// The customer ledger over a company with an invoice index, driven through its widgets with
// the scripted modal service: debit and credit lines by date, totals and balance, the period
// checks, the registry's ledger of the current year, and the print through the installed
// template read back with pdftotext.
#include <QTest>
#include "tests/testkit/SuggerimentiRapidi.h"

#include "Support/AnteprimaStampa.h"
#include "platform/base/Codec.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "registries/DatiClienti.h"
#include "reports/MastrinoCliente.h"
#include "tests/archive/Archivio.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

struct RigaIndice {
    int numero;
    const char* cliente;
    TDateTime data;
    double imponibile;
    double iva;
    TDateTime pagato = 0;  // 0: not paid
    double sconto = 0;
    double ivaSeparata = 0;
};

TDateTime D(int a, int m, int g) {
    return EncodeDate(a, m, g);
}

int AnnoOggi() {
    int a = 0, m = 0, g = 0;
    DecodeDate(Date(), a, m, g);
    return a;
}

class Mastrino : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        Indice(2024, {{1, "Rossi Srl", D(2024, 3, 10), 100, 22, D(2024, 4, 5)},
                      {2, "Rossi Srl", D(2024, 3, 20), 50, 11},
                      {3, "Rossi Srl", D(2024, 6, 30), 200, 44, D(2024, 8, 1), 20, 4},
                      {4, "rossi srl", D(2024, 5, 1), 999, 0},
                      {5, "Bianchi", D(2024, 5, 1), 999, 0, D(2024, 5, 2)},
                      {6, "Rossi Srl", D(2024, 7, 1), 10.004, 0}});
        form = std::make_unique<TFormMastrinoCliente>();
    }
    void TearDown() override {
        form.reset();
        ArchivioTest::TearDown();
    }
    void Indice(int anno, const std::vector<RigaIndice>& righe) {
        auto t = CreateDesignedTable("TabellaFatture");
        if (!t->Active()) t->Open();
        for (const RigaIndice& r : righe) {
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(r.numero);
            t->FieldByName("Denominazione")->SetAsString(r.cliente);
            t->FieldByName("Data")->SetAsDateTime(r.data);
            t->FieldByName("Tipologia")->SetAsString("FT");
            t->FieldByName("ImportoTotale")->SetAsFloat(r.imponibile - r.sconto);
            t->FieldByName("ScontoTotale")->SetAsFloat(r.sconto);
            t->FieldByName("IVATotale")->SetAsFloat(r.iva);
            t->FieldByName("IvaSeparata")->SetAsFloat(r.ivaSeparata);
            t->FieldByName("Pagato")->SetAsBoolean(r.pagato != 0);
            if (r.pagato != 0) t->FieldByName("DataPagamento")->SetAsDateTime(r.pagato);
            t->Post();
        }
        ForceDirectories(CartellaDitta());
        t->SaveToFileViaFormat(CartellaDitta() + "FT" + IntToStr(anno) + ".DAT", &dc->SaveFormat);
    }
    // The ledger's lines as "date description debit credit".
    std::vector<std::string> Righe() {
        std::vector<std::string> r;
        TvekMemTable& m = dc->TabellaMastrino;
        for (m.First(); !m.Eof(); m.Next())
            r.push_back(DateToStr(m.FieldByName("Data")->AsDateTime()) + " " +
                        m.FieldByName("Descrizione")->AsString() + " " +
                        FloatToStr(m.FieldByName("Dare")->AsFloat()) + " " +
                        FloatToStr(m.FieldByName("Avere")->AsFloat()));
        return r;
    }
    std::vector<std::string> Totali() {
        return {S(form->LblDare->text()), S(form->LblAvere->text()), S(form->LblSaldo->text())};
    }
    // Filters as the user does while the ledger is shown; `mentre` runs after.
    void Filtra(const char* cliente, const char* dal, const char* al,
                std::function<void()> mentre = {}) {
        ui.AnswerModal([&](QDialog& d) {
            d.show();
            form->EditS_Denominazione->setCurrentText(Q(cliente));
            for (auto [edit, testo] :
                 {std::pair{form->EditS_DataDal, dal}, {form->EditS_DataAl, al}}) {
                edit->clear();
                QTest::keyClicks(edit, Q(testo));
            }
            QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
            if (mentre) mentre();
            return int(mrOk);
        });
        ShowModal(*form);
    }

    ScriptedUi ui;
    std::unique_ptr<TFormMastrinoCliente> form;
};

}  // namespace

// A paid invoice gives its debit on its date and its credit on the payment date; an unpaid one
// only the debit; a payment after the period still counts; other customers, a name differing
// in case and documents outside the period give nothing.
TEST_F(Mastrino, EveryControlHasItsQuickHintAndTheWindowItsAdvice) {
    for (const std::string& mancante : SuggerimentiMancanti(form.get(), ZV_HELPER_DIR "Helper.ini"))
        ADD_FAILURE() << "no quick hint for " << mancante;
    EXPECT_TRUE(FileExists(ZV_HELPER_DIR "FormMastrinoCliente.hpr"));
}

TEST_F(Mastrino, DebitsAndCreditsOfOneCustomerInThePeriod) {
    Filtra("Rossi Srl", "01/03/2024", "30/06/2024");
    EXPECT_EQ(Righe(), (std::vector<std::string>{
                           "10/03/2024 Fattura n.1 122 0", "20/03/2024 Fattura n.2 61 0",
                           "05/04/2024 Saldo fattura n.1 0 122", "30/06/2024 Fattura n.3 220 0",
                           "01/08/2024 Saldo fattura n.3 0 220"}));
    EXPECT_EQ(Totali(), (std::vector<std::string>{"403,00", "342,00", "61,00"}));
    EXPECT_EQ(archivio->TipoCorrente, "FATTURA");
    EXPECT_EQ(archivio->AnnoElenco(), 2024);
}

// The amount is what the document comes to less its separate VAT: lines of 200 with a discount
// of 20, VAT 44 of which 4 paid separately give 220, the discount taken off once.
TEST_F(Mastrino, TheAmountLeavesOutSeparateVatAndDiscount) {
    Filtra("Rossi Srl", "30/06/2024", "30/06/2024");
    EXPECT_EQ(Righe(), (std::vector<std::string>{"30/06/2024 Fattura n.3 220 0",
                                                 "01/08/2024 Saldo fattura n.3 0 220"}));
    EXPECT_EQ(Totali(), (std::vector<std::string>{"220,00", "220,00", "0,00"}));
}

TEST_F(Mastrino, APeriodAcrossTwoYearsIsRefusedInRed) {
    Filtra("Rossi Srl", "01/03/2024", "30/06/2024", [&] {
        for (auto [edit, testo] :
             {std::pair{form->EditS_DataDal, "01/12/2024"}, {form->EditS_DataAl, "31/01/2025"}}) {
            edit->clear();
            QTest::keyClicks(edit, Q(testo));
        }
        QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
        EXPECT_EQ(S(form->LabelInfo->text()),
                  "E' possibile selezionare solo intervalli nello stesso anno.");
        EXPECT_NE(form->LabelInfo->styleSheet().indexOf("red"), -1);
        EXPECT_EQ(form->focusWidget(), form->EditS_DataAl);
    });
    EXPECT_EQ(Righe().size(), 5u);
}

// From the registry's button: the whole current year, computed before it shows.
TEST_F(Mastrino, TheRegistryButtonShowsTheCurrentYear) {
    const int anno = AnnoOggi();
    Indice(anno, {{7, "Verdi", D(anno, 1, 1), 10, 2}, {8, "Verdi", D(anno, 12, 31), 5, 1}});
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    clienti.Append();
    clienti.FieldByName("Denominazione")->SetAsString("Verdi");
    clienti.Post();
    MostraMastrinoClienteFn = &MostraMastrinoDelCliente;
    std::unique_ptr<TFormDatiClienti> registro(DatiClienti::Create());
    ASSERT_NE(registro, nullptr);
    std::vector<std::string> righe, totali, periodo;
    ui.AnswerModal([&](QDialog& d) {
        auto& m = dynamic_cast<TFormMastrinoCliente&>(d);
        d.show();
        righe = Righe();
        totali = {S(m.LblDare->text()), S(m.LblSaldo->text())};
        periodo = {S(m.EditS_DataDal->text()), S(m.EditS_DataAl->text()),
                   S(m.EditS_Denominazione->currentText())};
        return int(mrCancel);
    });
    ASSERT_TRUE(registro->BtnMastrino->isEnabled());
    registro->BtnMastrino->click();
    MostraMastrinoClienteFn = nullptr;
    EXPECT_EQ(righe.size(), 2u);
    EXPECT_EQ(totali, (std::vector<std::string>{"18,00", "18,00"}));
    EXPECT_EQ(periodo, (std::vector<std::string>{"01/01/" + IntToStr(anno),
                                                 "31/12/" + IntToStr(anno), "Verdi"}));
}

// Lines show the amount at the totals' decimals; the totals add the amounts as read.
TEST_F(Mastrino, LinesAreRoundedTotalsShowTwoDecimals) {
    Filtra("Rossi Srl", "01/07/2024", "31/07/2024");
    EXPECT_EQ(Righe(), (std::vector<std::string>{"01/07/2024 Fattura n.6 10 0"}));
    EXPECT_EQ(Totali(), (std::vector<std::string>{"10,00", "0,00", "10,00"}));
}

TEST_F(Mastrino, PrintWithoutTemplateSaysWhichFileIsMissing) {
    Filtra("Rossi Srl", "01/03/2024", "30/06/2024", [&] {
        ui.AnswerMessage(IDOK);
        QTest::mouseClick(form->BtnStampa, Qt::LeftButton);
    });
    EXPECT_TRUE(ui.Last().caption.ends_with("Impossibile stampare")) << ui.Last().caption;
    EXPECT_EQ(ui.Last().text, "Impossibile trovare il file di report.\n\nFile non trovato: '" +
                                  Shared() + "Default/Mastrino Cliente.frf'");
}

TEST_F(Mastrino, PrintsTheLinesTotalsAndBalance) {
    const std::string installato = std::string(ZV_PROGRAM_DIR) + "/Default/Mastrino Cliente.frf";
    if (!FileExists(installato)) GTEST_SKIP() << "the installed template is missing";
    WriteFileAtomically(TFormMastrinoCliente::FileReport(), ReadFileBytes(installato));
    std::string testo;
    Filtra("Rossi Srl", "01/03/2024", "30/06/2024", [&] {
        ui.AnswerModal([&](QDialog& d) {
            auto& anteprima = dynamic_cast<TFormAnteprimaStampa&>(d);
            const std::string pdf = Shared() + "mastrino.pdf";
            ExportPdf(anteprima.Report.Prepared(), pdf);
            testo = RunTool("pdftotext", {"-layout", Q(pdf), "-"});
            return int(mrOk);
        });
        QTest::mouseClick(form->BtnStampa, Qt::LeftButton);
    });
    for (const char* atteso : {"Rossi Srl", "01/03/2024", "30/06/2024", "Fattura n.1",
                               "Saldo fattura n.3", "403,00", "342,00", "61,00"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    EXPECT_LT(testo.find("Fattura n.2"), testo.find("Saldo fattura n.1")) << testo;
}

TEST_F(Mastrino, Renders) {
    InstallaImmagini(dir_.File("app/"));
    Filtra("Rossi Srl", "01/03/2024", "30/06/2024", [&] {
        EXPECT_EQ(RenderProblems(*form, QSize(720, 480), "MastrinoCliente"),
                  std::vector<std::string>{});
    });
}

// Documents with a line discount, a document discount (both are in the stored discount total),
// contributions, withholdings and the deviation of VAT-included prices: each is debited what
// the customer pays, the lines after their discounts with contributions, VAT and withholdings,
// less the VAT paid separately. Taking the complete amount less the discount once, as written
// for the ledger, would debit a discounted document its discount a second time.
TEST_F(Mastrino, DiscountsContributionsAndWithholdingsAreDebitedAsTheCustomerPays) {
    struct Caso {
        const char* nome;
        double scontato, sconto, contributi, iva, ritenuta, enasarco, scostamento, separata;
    };
    const Caso casi[] = {
        {"line and document discounts", 180, 20, 0, 39.6, 0, 0, 0, 0},
        {"contributions and withholding", 1000, 0, 40, 228.8, -200, 0, 0, 0},
        {"everything", 450.5, 49.5, 18.02, 103.07, -90.1, -38.29, -0.02, 10},
    };
    auto t = CreateDesignedTable("TabellaFatture");
    t->Open();
    int numero = 0;
    for (const Caso& c : casi) {
        t->Append();
        t->FieldByName("Fattura")->SetAsInteger(++numero);
        t->FieldByName("Denominazione")->SetAsString("Società Caffè");
        t->FieldByName("Data")->SetAsDateTime(D(2025, 2, numero));
        t->FieldByName("Tipologia")->SetAsString("FT");
        t->FieldByName("ImportoTotale")->SetAsFloat(c.scontato);
        t->FieldByName("ScontoTotale")->SetAsFloat(c.sconto);
        t->FieldByName("AliquotaTotale")->SetAsFloat(c.contributi);
        t->FieldByName("IVATotale")->SetAsFloat(c.iva);
        t->FieldByName("RitenutaTotale")->SetAsFloat(c.ritenuta);
        t->FieldByName("RitenutaEnasarcoTotale")->SetAsFloat(c.enasarco);
        t->FieldByName("ScostamentoScorporoNegativo")->SetAsFloat(c.scostamento);
        t->FieldByName("IvaSeparata")->SetAsFloat(c.separata);
        t->FieldByName("ImportoComplessivo")
            ->SetAsFloat(c.scontato + c.sconto + c.contributi + c.iva + c.ritenuta + c.enasarco +
                         c.scostamento);
        t->Post();
    }
    t->SaveToFileViaFormat(CartellaDitta() + "FT2025.DAT", &dc->SaveFormat);
    Filtra("Società Caffè", "01/01/2025", "31/12/2025");
    // The independent model, what the document asks the customer to pay:
    // lines after discounts + contributions + VAT + withholdings + deviation - separate VAT.
    EXPECT_EQ(Righe(), (std::vector<std::string>{"01/02/2025 Fattura n.1 219,6 0",
                                                 "02/02/2025 Fattura n.2 1068,8 0",
                                                 "03/02/2025 Fattura n.3 433,18 0"}));
    EXPECT_EQ(Totali(), (std::vector<std::string>{"1.721,58", "0,00", "1.721,58"}));
}
