// The cumulative discount: its rule alone, and the calculator dialog driven through its grid.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTableWidget>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "documents/ScontoCumulativo.h"
#include "documents/wizard/CalcolaSconto.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// One row of the table, applied to a price of 200. `sconto` is a percentage when `percentuale` is
// true and an amount otherwise; `scontato` is what remains of the 200. `nome` becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct CasoSconto {
    const char* nome;
    bool percentuale;
    std::vector<std::optional<double>> valori;
    double sconto;
    double scontato;
};
class Cumulativo : public testing::TestWithParam<CasoSconto> {};

TEST_P(Cumulativo, CompoundsPercentagesAndAddsAmounts) {
    const CasoSconto& c = GetParam();
    const TScontoCumulativo r = CalcolaScontoCumulativo(c.percentuale, 200, c.valori);
    EXPECT_NEAR(r.sconto, c.sconto, 1e-9);
    EXPECT_NEAR(r.scontato, c.scontato, 1e-9);
}

// Percentages act on what the previous one left: 200 x 0.90 x 0.95 = 171, which is 14.5% off and
// not 15%. Amounts simply add up: 10 + 5 = 15 leaves 185. After 100% nothing is left for the 20 to
// reduce, and an empty row counts as no discount.
INSTANTIATE_TEST_SUITE_P(
    Casi, Cumulativo,
    testing::Values(CasoSconto{"TreVolteDieci", true, {10, 10, 10}, 27.1, 145.8},
                    CasoSconto{"DieciECinque", true, {10, 5}, 14.5, 171},
                    CasoSconto{"CentoPoiAltro", true, {100, 20}, 100, 0},
                    CasoSconto{"RigheVuoteSaltate", true, {std::nullopt, 10}, 10, 180},
                    CasoSconto{"ImportiSommati", false, {10, 5}, 15, 185}),
    [](const auto& i) { return std::string(i.param.nome); });

class Calcolatore : public testing::Test {
protected:
    void SetUp() override {
        // The expected texts use the decimal comma, so the global settings are fixed before the
        // form exists.
        FormatSettings = TFormatSettings::Italian();
        form = CalcolaSconto::Create();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        // The QPointer is null if the form has already been destroyed, which avoids a second
        // delete. The next line then runs pending deleteLater calls before another test starts.
        if (form) delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Column 1 holds the typed value. Setting its text emits the table's change signal, and the
    // tests rely on that alone to have the dialog recompute.
    void Cella(int riga, const char* testo) { form->GridSconti->item(riga, 1)->setText(Q(testo)); }
    std::string Testo(int riga, int colonna) {
        return S(form->GridSconti->item(riga, colonna)->text());
    }
    ScriptedUi ui;
    QPointer<TFormCalcolaSconto> form;
};

TEST_F(Calcolatore, ThreeTensOnTwoHundred) {
    form->Prepara(200, 10, "%");
    // Row 0 already holds the 10 given to Prepara, so two more rows make three tens.
    Cella(1, "10");
    Cella(2, "10");
    EXPECT_EQ(S(form->LblSconto->text()), "27,10%");
    EXPECT_NEAR(form->EditS_ImportoScontato->Value(), 145.8, 1e-9);
    EXPECT_EQ(Testo(0, 0), "Sconto 1");
    EXPECT_EQ(Testo(0, 2), "%");
}

TEST_F(Calcolatore, CellsAreNormalisedAndLettersShowAnError) {
    form->Prepara(100, 0, "%");
    Cella(1, "12.5");
    Cella(2, "12,5");
    Cella(3, "abc");
    EXPECT_EQ(Testo(1, 1), "12,50");
    EXPECT_EQ(Testo(2, 1), "12,50");
    EXPECT_EQ(Testo(3, 1), "[Errore]");
}

TEST_F(Calcolatore, SwitchingTheModeRecomputesTheSameCells) {
    form->Prepara(200, 10, "%");
    Cella(1, "5");
    // Index 1 switches to amounts: 10 + 5 gives 15 off 200, where percentages would give 14.5.
    form->EditS_Modalita->setCurrentIndex(1);
    EXPECT_NEAR(form->Risultato(), 15, 1e-9);
    EXPECT_NEAR(form->EditS_ImportoScontato->Value(), 185, 1e-9);
    EXPECT_NE(Testo(0, 2), "%");
}

TEST_F(Calcolatore, OkGivesTheResultAndCancelNothing) {
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormCalcolaSconto&>(d);
        f.GridSconti->item(1, 1)->setText("10");
        return static_cast<int>(mrOk);
    });
    auto r = form->ChiediSconto(200, 10, "%");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Percentuale);
    // 10% twice leaves 81%, hence 19.
    EXPECT_NEAR(r->Valore, 19, 1e-9);
    ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    EXPECT_FALSE(form->ChiediSconto(200, 10, "%"));
}

TEST_F(Calcolatore, BothDialogsRender) {
    form->Prepara(200, 10, "%");
    QPointer<TFormSconto> sconto = Sconto::Create();
    ASSERT_TRUE(sconto);
    for (QWidget* w : {static_cast<QWidget*>(form.data()), static_cast<QWidget*>(sconto.data())}) {
        std::string tutti;
        for (const std::string& p : RenderProblems(*w, QSize(420, 420), S(w->objectName())))
            tutti += p + "\n";
        EXPECT_EQ(tutti, "") << S(w->objectName());
    }
    // TearDown deletes only `form`, so this second dialog is deleted here.
    delete sconto.data();
}

}  // namespace
