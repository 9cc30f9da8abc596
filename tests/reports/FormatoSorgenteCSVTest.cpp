// The CSV interface definition form through its widgets: the sample's columns from its first
// non-empty line, linking by hand and by name (headings unquoted first), the interface text
// written, and the trial import.
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "reports/FormatoSorgenteCSV.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Drives the CSV definition form over an empty three-field table, with scripted answers in place
// of a user, and compares the links, messages and written files with expected values. Apri queues
// an action as the answer to the form's modal run; inside it a test loads a sample through
// Campione, links columns to fields, then confirms or cancels. Links are field positions in the
// order SetUp defines them (0 Codice, 1 Descrizione, 2 Prezzo), with -1 for an unlinked column.
// Answers to boxes and file choices must be queued before the call that asks for them.
class FormatoSorgente : public ::testing::Test {
protected:
    void SetUp() override {
        // Moves the per-user data folder under the temporary directory, so a run does not touch
        // the real one.
        setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
        tabella.FieldDefs().Add("Codice", ftString, 20);
        tabella.FieldDefs().Add("Descrizione", ftString, 40);
        tabella.FieldDefs().Add("Prezzo", ftFloat);
        tabella.CreateTable();
        tabella.Open();
    }
    // Opens the form on the table as the registry form does, running `azione` while it shows.
    int Apri(std::function<int(TFormFormatoSorgenteCSV&)> azione) {
        // The callback holds `azione` by reference, so it has to run inside CreaInterfacciaCSV,
        // before Apri returns.
        ui.AnswerModal(
            [&](QDialog& d) { return azione(static_cast<TFormFormatoSorgenteCSV&>(d)); });
        return form.CreaInterfacciaCSV(tabella, dir.File("Interfacce"), "Archivio Articoli",
                                       "Articoli.hdr");
    }
    void Campione(TFormFormatoSorgenteCSV& f, const std::string& text) {
        const std::string path = dir.File("campione.csv");
        WriteFileAtomically(path, text);
        ui.AnswerFile(path);
        f.EditFileCSV->Browse();
    }
    std::vector<std::string> Colonne(TFormFormatoSorgenteCSV& f) {
        std::vector<std::string> out;
        for (int i = 0; i < f.LstCampiCSV->count(); ++i)
            out.push_back(S(f.LstCampiCSV->item(i)->text()));
        return out;
    }
    // Members are destroyed in reverse order: the form goes before the table it was opened on, and
    // the directory last.
    TempDir dir;
    ScriptedUi ui;
    TvekMemTable tabella;
    TFormFormatoSorgenteCSV form;
};

}  // namespace

TEST(EstraiCampiCSV, SplitsAtTheSeparatorKeepingEmptyNamesAndQuotes) {
    // The blanks around "a" are trimmed and the empty second name is kept, but the closing
    // separator adds no fourth column.
    EXPECT_EQ(EstraiCampiCSV(" a ;;\"b\";", ';'), (std::vector<std::string>{"a", "", "\"b\""}));
}

TEST_F(FormatoSorgente, LinksByNameAndByHandAndWritesTheInterface) {
    const int result = Apri([&](TFormFormatoSorgenteCSV& f) {
        // The separator has to be set before the sample is loaded, because the columns are split
        // at loading.
        f.EditSeparatore->setText(Q(";"));
        Campione(f, "\r\n  \r\n\"codice\";Extra;PREZZO\r\n1;2;3\r\n");
        EXPECT_EQ(Colonne(f), (std::vector<std::string>{"\"codice\"", "Extra", "PREZZO"}));
        ui.AnswerMessage(IDOK);
        f.BtnAutomaticoClick();
        EXPECT_EQ(ui.Last().text, "Trovate 2 corrispondenze su 3 campi.");
        // "codice" matches field 0 once unquoted and PREZZO matches field 2 despite its case;
        // Extra matches nothing and stays -1.
        EXPECT_EQ(f.Collegamenti(), (std::vector<int>{0, -1, 2}));
        // By hand: the second column to Descrizione.
        f.LstCampiCSV->setCurrentRow(1);
        f.LstCampiCSVClick();
        // Extra has no link yet, so choosing it leaves the fields' list without a current row.
        EXPECT_EQ(f.LstCampiTbl->currentRow(), -1);
        f.LstCampiTbl->setCurrentRow(1);
        f.LstCampiTblClick();
        // A new separator does not split again but joins the map.
        f.EditSeparatore->setText(Q(","));
        f.EditStringaVero->setText(Q("SI"));
        f.BtnConfermaClick();
        return f.result();
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ReadFileBytes(dir.File("Interfacce/Articoli.hdr")),
              "Separator=,\r\nDelimiter=\"\r\nDateFormat=DD/MM/YYYY\r\nHeaderRows=0\r\n"
              "TrueString=SI\r\nFalseString=False\r\nIgnoreEmptyRows=True\r\n"
              "FieldMapping=$Codice,$Descrizione,$Prezzo\r\n");
}

TEST_F(FormatoSorgente, ConfirmWithoutASampleSaysSoAndCancelWritesNothing) {
    Apri([&](TFormFormatoSorgenteCSV& f) {
        ui.AnswerMessage(IDOK);
        f.BtnConfermaClick();
        EXPECT_EQ(ui.Last().text,
                  "E' necessario indicare un file CSV da utilizzare come base d'esempio.");
        f.BtnAnnullaClick();
        return f.result();
    });
    EXPECT_FALSE(FileExists(dir.File("Interfacce/Articoli.hdr")));
}

TEST_F(FormatoSorgente, TrialImportFillsACopyAndLeavesTheTableAlone) {
    Apri([&](TFormFormatoSorgenteCSV& f) {
        f.EditSeparatore->setText(Q(";"));
        Campione(f, "Codice;Descrizione;Prezzo\r\nA;Vite;1,5\r\nB;Dado;2\r\n");
        ui.AnswerMessage(IDOK);
        f.BtnAutomaticoClick();
        // The heading line is skipped, so the three lines of the sample give two records.
        f.EditRigheHeader->setValue(1);
        ui.AnswerMessage(IDOK).AnswerModal([](QDialog& d) {
            EXPECT_EQ(S(d.objectName()), "FormRisultatoImportazione");
            return mrOk;
        });
        f.BtnTestClick();
        // The result form is the last entry of the history, so the box with the counts is the one
        // before it.
        EXPECT_EQ(ui.History()[ui.History().size() - 2].text,
                  "Sono state importate 2 righe. Sono stati rilevati errori su 0 righe.");
        EXPECT_EQ(f.TabellaTest->RecordCount(), 2);
        f.TabellaTest->First();
        EXPECT_EQ(f.TabellaTest->FieldByName("Descrizione")->AsString(), "Vite");
        // The sample writes the price with a decimal comma, "1,5".
        EXPECT_DOUBLE_EQ(f.TabellaTest->FieldByName("Prezzo")->AsFloat(), 1.5);
        // The trial must not leave its interface file behind in the user folder.
        EXPECT_FALSE(FileExists(UserAppDir() + "testintf.hdr"));
        EXPECT_EQ(RenderProblems(f, QSize(560, 440), "FormatoSorgenteCSV"),
                  std::vector<std::string>{});
        return mrCancel;
    });
    EXPECT_EQ(tabella.RecordCount(), 0);
}

// The keyboard links as the mouse does: a key released in the columns' list shows the column's
// field, one released in the fields' list links the column to the field it stands on.
TEST_F(FormatoSorgente, ColumnsAreLinkedFromTheKeyboard) {
    const int result = Apri([&](TFormFormatoSorgenteCSV& f) {
        // No separator is set here: the form starts with a comma, which splits this sample into
        // two columns.
        Campione(f, "Prima,Seconda\r\n1,2\r\n");
        f.LstCampiCSV->setFocus();
        f.LstCampiCSV->setCurrentRow(0);
        QTest::keyClick(f.LstCampiCSV, Qt::Key_Down);
        EXPECT_EQ(f.LstCampiCSV->currentRow(), 1);
        EXPECT_EQ(f.LstCampiTbl->currentRow(), -1);
        f.LstCampiTbl->setFocus();
        f.LstCampiTbl->setCurrentRow(0);
        QTest::keyClick(f.LstCampiTbl, Qt::Key_Down);
        // Each release links again: the second column goes first to field 1, then to field 2,
        // which replaces it. Setting row 0 from code linked nothing.
        QTest::keyClick(f.LstCampiTbl, Qt::Key_Down);
        EXPECT_EQ(f.Collegamenti(), (std::vector<int>{-1, 2}));
        QTest::keyClick(f.LstCampiCSV, Qt::Key_Up);
        EXPECT_EQ(f.LstCampiTbl->currentRow(), -1);
        QTest::keyClick(f.LstCampiCSV, Qt::Key_Down);
        EXPECT_EQ(f.LstCampiTbl->currentRow(), 2);
        EXPECT_EQ(S(f.BtnFastHint->text()), "H");
        EXPECT_EQ(S(f.BtnFastHint->toolTip()), "Suggerimenti rapidi");
        f.BtnConfermaClick();
        return f.result();
    });
    EXPECT_EQ(result, mrOk);
    // An unlinked column is written as $(ignore) rather than left out, so later fields keep their
    // column positions.
    EXPECT_NE(
        ReadFileBytes(dir.File("Interfacce/Articoli.hdr")).find("FieldMapping=$(ignore),$Prezzo"),
        std::string::npos);
}
