// The export options dialogs through their widgets: the defaults at every show, the record
// each one gives, the band sets of "Esporta:", the sheet's font.
#include "mainwindow/stampa/OpzioniEsportazione.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDialog>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

class OpzioniEsportazione : public ::testing::Test {
protected:
    // The decimal separator is set before any dialog is built, so the numeric edits do not depend
    // on settings left by an earlier test.
    void SetUp() override { FormatSettings = TFormatSettings::Italian(); }
    ScriptedUi ui;

    // The next dialog is confirmed (or cancelled) through its button, after `prima`.
    void Risposta(bool conferma, std::function<void(TFormExportOptions&)> prima = {}) {
        // Only queues the answer. It must be called before MostraOpzioni, which runs the modal
        // dialog and returns after it has closed. Both arguments are captured by value because the
        // answer runs after this method has returned.
        ui.AnswerModal([conferma, prima](QDialog& d) {
            // The cast is unchecked, so this answer suits only the export option dialogs; the font
            // dialog below gets answers of its own.
            auto& form = static_cast<TFormExportOptions&>(d);
            if (prima) prima(form);
            // A click on the real button also exercises its connection to the dialog's result,
            // which is then handed back as it stands.
            QTest::mouseClick(conferma ? form.BtnConferma : form.BtnAnnulla, Qt::LeftButton);
            return d.result();
        });
    }
};

TEST_F(OpzioniEsportazione, ConfirmedDialogGivesTheControlsValues) {
    TFormExportOptions form;
    Risposta(true, [](TFormExportOptions& f) {
        f.EditScalaX->setValue(2.5);
        f.EditScalaY->setValue(0.5);
        // A click toggles the box: pictures start ticked and end up off, whereas the empty-line
        // option starts unticked and ends up on.
        QTest::mouseClick(f.ChkEsportaImmagini, Qt::LeftButton);
        QTest::mouseClick(f.ChkEliminaRigheVuote, Qt::LeftButton);
    });
    const std::unique_ptr<TfrExportOptions> opzioni = TFormExportOptions::MostraOpzioni(&form);
    ASSERT_NE(opzioni, nullptr);
    EXPECT_DOUBLE_EQ(opzioni->scaleX, 2.5);
    EXPECT_DOUBLE_EQ(opzioni->scaleY, 0.5);
    EXPECT_FALSE(opzioni->exportPictures);
    EXPECT_TRUE(opzioni->removeEmptyLines);
    // The band entry was left alone, so the default choice restricts nothing.
    EXPECT_FALSE(opzioni->onlyListedBands);
    EXPECT_EQ(ui.Last().caption, "FormExportOptions");
}

TEST_F(OpzioniEsportazione, CancelledOrNoDialogGivesNoRecord) {
    TFormExportOptions form;
    Risposta(false);
    EXPECT_EQ(TFormExportOptions::MostraOpzioni(&form), nullptr);
    // A window closed by its frame ends with no result either.
    ui.AnswerModal([](QDialog&) { return static_cast<int>(mrNone); });
    EXPECT_EQ(TFormExportOptions::MostraOpzioni(&form), nullptr);
    // Without a form there is no dialog to show, so no answer is queued for this call.
    EXPECT_EQ(TFormExportOptions::MostraOpzioni(nullptr), nullptr);
}

TEST_F(OpzioniEsportazione, EveryShowStartsFromTheDefaults) {
    TFormExportOptions form;
    // The first turn changes the controls and cancels; the second finds the defaults again only if
    // showing the dialog resets them. The checks run inside the answer, while the dialog is open.
    for (int volta = 0; volta < 2; ++volta) {
        Risposta(false, [volta](TFormExportOptions& f) {
            EXPECT_DOUBLE_EQ(f.EditScalaX->value(), 1) << volta;
            EXPECT_DOUBLE_EQ(f.EditScalaY->value(), 1) << volta;
            EXPECT_EQ(f.EditElementiEsportazione->currentIndex(), 0) << volta;
            EXPECT_TRUE(f.ChkEsportaImmagini->isChecked()) << volta;
            f.EditScalaX->setValue(3);
            f.EditElementiEsportazione->setCurrentIndex(2);
            f.ChkEsportaImmagini->setChecked(false);
        });
        EXPECT_EQ(TFormExportOptions::MostraOpzioni(&form), nullptr);
    }
    // What the caller disabled stays disabled, as the text exports want it.
    form.ChkEsportaImmagini->setChecked(false);
    // The box is both unticked and disabled before the show, and the confirmed record must keep
    // pictures off although the default is on.
    form.ChkEsportaImmagini->setEnabled(false);
    Risposta(true);
    const auto opzioni = TFormExportOptions::MostraOpzioni(&form);
    ASSERT_NE(opzioni, nullptr);
    EXPECT_FALSE(opzioni->exportPictures);
    EXPECT_FALSE(form.ChkEsportaImmagini->isEnabled());
}

// One entry of the "Esporta:" list: its index, the expected onlyListedBands flag and the expected
// set. The name becomes the suffix of the test's name.
struct CasoBande {
    const char* nome;
    int voce;
    bool soloElencate;
    std::set<TfrBandType> bande;
};

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BandeEsportate : public OpzioniEsportazione,
                       public ::testing::WithParamInterface<CasoBande> {};

TEST_P(BandeEsportate, EachEntryGivesItsBandSet) {
    using B = TfrBandType;
    const CasoBande& caso = GetParam();
    // The base, HTML and XLS dialogs share the entries.
    TFormExportOptions base;
    TFormHtmlExportOptions html;
    TFormXlsExportOptions xls;
    // The casts give the list a single element type, without which the loop would not compile.
    for (TFormExportOptions* form :
         {&base, static_cast<TFormExportOptions*>(&html), static_cast<TFormExportOptions*>(&xls)}) {
        // The reference captures last long enough because the answer is used up by the
        // MostraOpzioni call just below.
        Risposta(true, [&](TFormExportOptions& f) {
            f.EditElementiEsportazione->setCurrentIndex(caso.voce);
        });
        const auto opzioni = TFormExportOptions::MostraOpzioni(form);
        ASSERT_NE(opzioni, nullptr);
        EXPECT_EQ(opzioni->onlyListedBands, caso.soloElencate) << S(form->objectName());
        EXPECT_EQ(opzioni->bands, caso.bande) << S(form->objectName());
        // With entry 0 the set is empty but not applied, so page headers are exported. Entries 1
        // and 2 apply their sets, and neither contains PageHeader.
        EXPECT_EQ(opzioni->Exports(B::PageHeader), !caso.soloElencate);
        // Master data is printed under every entry, either because nothing is filtered or because
        // both sets list it.
        EXPECT_TRUE(opzioni->Exports(B::MasterData));
    }
}

// The last argument names each case by its nome, which must therefore be unique and contain only
// characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Voci, BandeEsportate,
    ::testing::Values(
        CasoBande{"TuttiGliElementi", 0, false, {}},
        CasoBande{
            "DettagliETitoli",
            1,
            true,
            {TfrBandType::MasterHeader, TfrBandType::MasterData, TfrBandType::MasterFooter,
             TfrBandType::DetailHeader, TfrBandType::DetailData, TfrBandType::DetailFooter,
             TfrBandType::SubDetailHeader, TfrBandType::SubDetailData, TfrBandType::SubDetailFooter,
             TfrBandType::GroupHeader, TfrBandType::GroupFooter}},
        CasoBande{"DettagliSenzaTitoli",
                  2,
                  true,
                  {TfrBandType::MasterHeader, TfrBandType::MasterData, TfrBandType::MasterFooter}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(OpzioniEsportazione, PageDialogGivesItsRecordWithFillPage) {
    TFormHtmlExportOptions html;
    EXPECT_EQ(html.windowTitle(), "Esporta HTML");
    Risposta(true, [](TFormExportOptions& f) {
        EXPECT_TRUE(static_cast<TFormHtmlExportOptions&>(f).ChkRiempiPagina->isChecked());
        EXPECT_TRUE(f.EditScalaX->isEnabled());
    });
    auto opzioni = TFormExportOptions::MostraOpzioni(&html);
    // The static type is the base record, so the cast proves that the HTML dialog made its own
    // kind. The pointer still belongs to opzioni.
    auto* record = dynamic_cast<const TfrHtmlExportOptions*>(opzioni.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->fillPage);
    EXPECT_TRUE(record->exportPictures);
    Risposta(true, [](TFormExportOptions& f) {
        static_cast<TFormHtmlExportOptions&>(f).ChkRiempiPagina->setChecked(false);
    });
    opzioni = TFormExportOptions::MostraOpzioni(&html);
    // Assigning to opzioni destroyed the first record, so the pointer has to be fetched again
    // before it is used.
    record = dynamic_cast<const TfrHtmlExportOptions*>(opzioni.get());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->fillPage);
}

TEST_F(OpzioniEsportazione, SheetDialogGivesItsFontByValueChosenOrNot) {
    // Declared outside the block so that the last record outlives the dialog that produced it.
    std::unique_ptr<TfrExportOptions> opzioni;
    {
        TFormXlsExportOptions xls;
        EXPECT_EQ(xls.windowTitle(), "Esporta XLS");
        // The font of the record is the dialog's initial one when none was chosen.
        Risposta(true, [](TFormExportOptions& f) {
            EXPECT_FALSE(f.EditScalaX->isEnabled());
            EXPECT_FALSE(f.EditScalaY->isEnabled());
            EXPECT_FALSE(f.ChkEsportaImmagini->isChecked());
            EXPECT_FALSE(f.ChkEsportaImmagini->isEnabled());
            QTest::mouseClick(static_cast<TFormXlsExportOptions&>(f).ChkApplicaFormati,
                              Qt::LeftButton);
        });
        opzioni = TFormExportOptions::MostraOpzioni(&xls);
        auto* record = dynamic_cast<const TfrXlsExportOptions*>(opzioni.get());
        ASSERT_NE(record, nullptr);
        // The record holds the nominal font, size 8 with no style bits, even on a machine that
        // lacks the family.
        EXPECT_EQ(record->font, (TfrFont{"MS Sans Serif", 8, 0, frclBlack}));
        EXPECT_TRUE(record->applyFormats);
        EXPECT_FALSE(record->sameFont);
        EXPECT_FALSE(record->exportPictures);

        // "F" opens the font dialog on the current font; its choice stays for the next export.
        ui.AnswerModal([](QDialog& d) {
            // This is the font dialog rather than an options form, so the answer sets the font
            // directly and returns the result code without clicking a button.
            auto& dialogo = static_cast<QFontDialog&>(d);
            EXPECT_EQ(d.objectName(), "FontDialog");
            // The family may be missing here and stand in for another; the size is kept.
            EXPECT_DOUBLE_EQ(dialogo.currentFont().pointSizeF(), 8);
            QFont scelto("DejaVu Serif");
            scelto.setPointSizeF(12);
            scelto.setBold(true);
            dialogo.setCurrentFont(scelto);
            return static_cast<int>(mrOk);
        });
        // The click opens the modal font dialog and returns only after it has closed, so its
        // answer must already be queued.
        QTest::mouseClick(xls.BtnSceltaFont, Qt::LeftButton);
        // A cancelled choice changes nothing.
        ui.AnswerModal([](QDialog& d) {
            static_cast<QFontDialog&>(d).setCurrentFont(QFont("Courier"));
            return static_cast<int>(mrCancel);
        });
        QTest::mouseClick(xls.BtnSceltaFont, Qt::LeftButton);
        Risposta(true, [](TFormExportOptions& f) {
            static_cast<TFormXlsExportOptions&>(f).ChkStessoFont->setChecked(true);
        });
        opzioni = TFormExportOptions::MostraOpzioni(&xls);
    }
    // The dialog is gone; the record still holds its font.
    auto* record = dynamic_cast<const TfrXlsExportOptions*>(opzioni.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->font.size, 12);
    EXPECT_EQ(record->font.style, fsBold);
    // The chosen family may be replaced by another on this machine, so the test only rules out the
    // one from the cancelled choice.
    EXPECT_NE(record->font.name, "Courier");
    EXPECT_TRUE(record->sameFont);
}

TEST_F(OpzioniEsportazione, RenderedDialogs) {
    const std::string cartella = std::string(ZV_RENDER_DIR);
    ForceDirectories(cartella);
    TFormExportOptions base;
    TFormHtmlExportOptions html;
    TFormXlsExportOptions xls;
    for (TFormExportOptions* form :
         {&base, static_cast<TFormExportOptions*>(&html), static_cast<TFormExportOptions*>(&xls)}) {
        // Shown without a modal loop, so no scripted answer is needed.
        form->show();
        // Lets the pending layout and paint events run before the window is grabbed.
        QApplication::processEvents();
        EXPECT_FALSE(form->windowTitle().isEmpty());
        // The object name becomes the file name, so the three dialogs need different ones to avoid
        // overwriting each other's picture.
        ASSERT_TRUE(form->grab().save(Q(cartella + "/" + S(form->objectName()) + ".png")));
    }
}

}  // namespace
