// The export options dialogs through their widgets: the record each one gives.
#include "mainwindow/stampa/OpzioniEsportazione.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

class OpzioniEsportazione : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings = TFormatSettings::Italian(); }
    ScriptedUi ui;
};

TEST_F(OpzioniEsportazione, ConfirmedDialogGivesTheControlsValues) {
    TFormExportOptions form;
    form.EditScalaX->setText("2,5");
    form.EditScalaY->setText("abc");
    QTest::mouseClick(form.ChkEsportaImmagini, Qt::LeftButton);
    QTest::mouseClick(form.ChkRimuoviRigheVuote, Qt::LeftButton);
    ui.AnswerModal([](QDialog& d) {
        QTest::mouseClick(static_cast<TFormExportOptions&>(d).BtnConferma, Qt::LeftButton);
        return d.result();
    });
    const std::unique_ptr<TfrExportOptions> opzioni = form.MostraOpzioni();
    ASSERT_NE(opzioni, nullptr);
    EXPECT_DOUBLE_EQ(opzioni->scaleX, 2.5);
    // What is no positive number keeps the printed size.
    EXPECT_DOUBLE_EQ(opzioni->scaleY, 1);
    EXPECT_FALSE(opzioni->exportPictures);
    EXPECT_TRUE(opzioni->removeEmptyLines);
}

TEST_F(OpzioniEsportazione, CancelledDialogGivesNoRecord) {
    TFormExportOptions form;
    ui.AnswerModal([](QDialog& d) {
        QTest::mouseClick(static_cast<TFormExportOptions&>(d).BtnAnnulla, Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(form.MostraOpzioni(), nullptr);
}

TEST_F(OpzioniEsportazione, SheetAndPageDialogsGiveTheirOwnRecords) {
    TFormXlsExportOptions xls;
    QTest::mouseClick(xls.ChkApplicaFormati, Qt::LeftButton);
    const auto foglio = xls.CreaOpzioni();
    const auto* opzioniXls = dynamic_cast<const TfrXlsExportOptions*>(foglio.get());
    ASSERT_NE(opzioniXls, nullptr);
    EXPECT_TRUE(opzioniXls->applyFormats);
    EXPECT_FALSE(opzioniXls->sameFont);
    TFormHtmlExportOptions html;
    QTest::mouseClick(html.ChkRiempiPagina, Qt::LeftButton);
    const auto pagina = html.CreaOpzioni();
    const auto* opzioniHtml = dynamic_cast<const TfrHtmlExportOptions*>(pagina.get());
    ASSERT_NE(opzioniHtml, nullptr);
    EXPECT_TRUE(opzioniHtml->fillPage);
    EXPECT_TRUE(opzioniHtml->exportPictures);
}

TEST_F(OpzioniEsportazione, RenderedDialogs) {
    const std::string cartella = std::string(ZV_RENDER_DIR);
    ForceDirectories(cartella);
    TFormExportOptions base;
    TFormXlsExportOptions xls;
    for (TFormExportOptions* form : {&base, static_cast<TFormExportOptions*>(&xls)}) {
        form->show();
        QApplication::processEvents();
        EXPECT_FALSE(form->windowTitle().isEmpty());
        ASSERT_TRUE(form->grab().save(Q(cartella + "/" + S(form->objectName()) + ".png")));
    }
}

}  // namespace
