/*
 * Drives the table viewer dialog over an in-memory table of three articles, without a person at
 * the screen. Each test first scripts the answers in ScriptedUi, then calls MostraTabella, which
 * hands the open dialog to the scripted function. That function presses buttons through the form's
 * click methods and returns the form's result. The viewer frees itself through Qt's deferred
 * deletion, so the fixture has to deliver the posted delete events by hand.
 */
#include "Support/VisualizzaTabella.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include "Support/DataSetModel.h"
#include "Support/HintBox.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

class VisualizzaTabellaTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.FieldDefs().Add("Codice", ftString, 10);
        table_.FieldDefs().Add("Descrizione", ftString, 30);
        table_.FieldDefs().Add("Pezzi", ftInteger);
        table_.CreateTable();
        table_.Open();
        for (const char* code : {"A1", "B2", "C3"}) {
            table_.Append();
            table_.FieldByName("Codice")->SetAsString(code);
            table_.FieldByName("Descrizione")->SetAsString(std::string("Articolo ") + code);
            table_.FieldByName("Pezzi")->SetAsInteger(1);
            table_.Post();
        }
    }
    void TearDown() override {
        // Delivers pending deleteLater events now, while the table the viewer refers to still
        // exists: the members are destroyed after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TvekMemTable table_;
    ScriptedUi ui_;
    TempDir dir_;
};

TEST_F(VisualizzaTabellaTest, ShowsTheGivenColumnsAndFollowsTheCursor) {
    table_.First();
    // Has to be queued before MostraTabella, which does not return until the dialog is closed.
    ui_.AnswerModal([this](QDialog& d) {
        auto& f = static_cast<TFormVisualizzaTabella&>(d);
        EXPECT_EQ(f.HintBox->Lines().Text(), "Articoli <b>mancanti</b>\r\n");
        EXPECT_EQ(f.Model->columnCount(), 2);
        EXPECT_EQ(f.Model->headerData(0, Qt::Horizontal).toString(), "Art.");
        // Column 1 is the second one, so its width is the second entry of {60, 150}.
        EXPECT_EQ(f.Grid->columnWidth(1), 150);
        EXPECT_EQ(f.Model->rowCount(), 3);
        // Choosing a row moves the data set; moving the data set moves the selection.
        f.Grid->selectionModel()->setCurrentIndex(f.Model->index(2, 0),
                                                  QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(table_.RecNo(), 3);
        table_.First();
        EXPECT_EQ(f.Grid->selectionModel()->currentIndex().row(), 0);
        f.BtnConfermaClick();
        return f.result();
    });
    // QPointer turns null when the form is destroyed, which lets the test see the self-deletion
    // without touching freed memory.
    QPointer<TFormVisualizzaTabella> form = VisualizzaTabella::Create();
    EXPECT_EQ(form->MostraTabella("Articoli <b>mancanti</b>", table_, {"Codice", "Descrizione"},
                                  {"Art.", "Descrizione"}, {60, 150}, 2),
              mrOk);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // The data set outlives the viewer and is left alone.
    EXPECT_TRUE(table_.Active());
}

TEST_F(VisualizzaTabellaTest, CountZeroShowsEveryField) {
    // With a count of 0 the empty lists do not mean an empty grid: the three fields of the table
    // appear.
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormVisualizzaTabella&>(d);
        EXPECT_EQ(f.Model->columnCount(), 3);
        f.BtnConfermaClick();
        return f.result();
    });
    VisualizzaTabella::Create()->MostraTabella("", table_, {}, {}, {}, 0);
}

TEST_F(VisualizzaTabellaTest, ExportButtonsAskForTheFileThemselves) {
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    const std::string xls = dir_.File("tabella.xls");
    const std::string html = dir_.File("tabella.html");
    // The file answers are used in the order of the clicks: the first path goes to the XLS export,
    // the second to the HTML one.
    ui_.AnswerModal([](QDialog& d) {
           auto& f = static_cast<TFormVisualizzaTabella&>(d);
           f.BtnEsportaXlsClick();
           f.BtnEsportaHtmlClick();
           f.BtnConfermaClick();
           return f.result();
       })
        .AnswerFile(xls)
        .AnswerFile(html);
    VisualizzaTabella::Create()->MostraTabella("", table_, {}, {}, {}, 0);
    EXPECT_TRUE(FileExists(xls));
    EXPECT_NE(ReadFileBytes(html).find("Articolo B2"), std::string::npos);
}

TEST_F(VisualizzaTabellaTest, ExportFailureIsReportedNotThrown) {
    // The folder senza is not created here, so the export library cannot be found and the click
    // has to end in a message box, which IDOK answers.
    ScopedLibsFolder libs(dir_.File("senza"));
    ui_.AnswerModal([](QDialog& d) {
           auto& f = static_cast<TFormVisualizzaTabella&>(d);
           f.BtnEsportaXlsClick();
           f.BtnConfermaClick();
           return f.result();
       })
        .AnswerFile(dir_.File("x.xls"))
        .AnswerMessage(IDOK);
    VisualizzaTabella::Create()->MostraTabella("", table_, {}, {}, {}, 0);
    EXPECT_NE(ui_.Last().text.find("Libreria 'Foglix.dll' non trovata"), std::string::npos);
}

}  // namespace
