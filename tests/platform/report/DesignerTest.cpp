// The template designer through its real widgets: bands and objects added with its buttons,
// objects dragged, resized and nudged on the page view, properties typed into the grid, a
// field picked, undo and redo, saving in place, the question on closing with changes, a
// template saved back byte for byte, and the window rendered for a person to look at.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/base/Codec.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/TemplateFile.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A file that cannot be opened gives "<missing>" and not an empty string, so a comparison tells an
// absent file from an empty one and the failure message shows which it was.
std::string ReadBytes(const std::string& path) {
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// An ASSERT leaves just the function it stands in, so after a failed open the test is marked
// failed but still goes on. The length is passed explicitly, so zero bytes are written too, and
// the QFile destructor flushes and closes before the caller reads the file back.
void WriteBytes(const std::string& path, const std::string& bytes) {
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The order counts: the field tree is checked by position, "ReportDitta" at 0 with two children
// and "ReportVuoto" at 1 with none, which covers a data set without fields.
std::vector<TfrDesignerDataSet> DataSets() {
    return {{"ReportDitta", {"Denominazione", "Indirizzo"}}, {"ReportVuoto", {}}};
}

// A mouse event with the left button held, as a drag sends it.
void SendMouse(QWidget* w, QEvent::Type type, QPointF at) {
    // The fourth argument is the button that caused the event, the fifth the buttons still held
    // after it. On release nothing is held any more, so the fifth turns to NoButton there.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    // sendEvent delivers at once, without the event queue, so the template can be checked on the
    // line after the call.
    QApplication::sendEvent(w, &e);
}

// Looks a property up by the label in column 0, so the tests do not depend on row numbers. The
// first match wins and -1 means the grid has no such row; callers that pass the result straight to
// item() need a label that exists.
int PropertyRow(TfrDesigner& d, const std::string& label) {
    for (int r = 0; r < d.GrigliaProprieta->rowCount(); ++r)
        if (S(d.GrigliaProprieta->item(r, 0)->text()) == label) return r;
    return -1;
}

// Changing the item's text makes the table send its change signal as an edit in the cell would, so
// the designer's own handling runs before this returns. A missing label fails here, but the
// calling test continues.
void SetProperty(TfrDesigner& d, const std::string& label, const std::string& text) {
    const int row = PropertyRow(d, label);
    ASSERT_GE(row, 0) << label;
    d.GrigliaProprieta->item(row, 1)->setText(Q(text));
}

// gtest builds a new fixture for each test, so every test starts with its own folder, an empty
// template and a path where no file exists yet. The path is initialised from the folder, which
// must therefore stay declared before it. The designer edits the template in place, and the
// fixture outlives the designer declared inside a test.
struct DesignerFixture : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("Modello.frf");
    TfrTemplate report;
};

}  // namespace

// One continuous session: each section works on the objects, positions and selection left by the
// one before, so adding or moving a step changes the numbers expected further down.
TEST_F(DesignerFixture, BuildsATemplateWithItsButtonsMouseAndKeys) {
    TfrDesigner d(report, path, DataSets());
    d.show();
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    // The fixture's template was given no page, yet pages[0] can be read by now: opening a
    // template without pages must end in one that can hold a band.
    ASSERT_EQ(report.pages[0]->Bands().size(), 1u);
    EXPECT_EQ(report.pages[0]->Bands()[0]->type, TfrBandType::MasterData);
    // Typing a name changes nothing until the typing ends; picking one counts at once.
    d.CmbDataSetBanda->setFocus();
    d.CmbDataSetBanda->lineEdit()->clear();
    QTest::keyClicks(d.CmbDataSetBanda->lineEdit(), "Altro");
    EXPECT_EQ(report.pages[0]->Bands()[0]->dataset, "");
    QTest::keyClick(d.CmbDataSetBanda->lineEdit(), Qt::Key_Tab);
    // The signal is sent by hand so that the check does not depend on the window really having the
    // keyboard focus. If Tab has sent it already, the second one must record no undo step of its
    // own, since a single undo below has to bring back the empty name.
    emit d.CmbDataSetBanda->lineEdit()->editingFinished();
    EXPECT_EQ(report.pages[0]->Bands()[0]->dataset, "Altro");
    QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
    EXPECT_EQ(report.pages[0]->Bands()[0]->dataset, "");
    d.CmbDataSetBanda->setCurrentIndex(d.CmbDataSetBanda->findText("ReportDitta"));
    // setCurrentIndex from code does not send activated, which Qt keeps for a choice made by the
    // user, so the test sends it.
    emit d.CmbDataSetBanda->activated(d.CmbDataSetBanda->currentIndex());
    EXPECT_EQ(report.pages[0]->Bands()[0]->dataset, "ReportDitta");

    QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
    // This reference is taken after the undo above and no undo follows in this test. The object
    // pointers, in contrast, are fetched again after the mouse and key steps, so the checks do not
    // rest on an edit keeping the same object.
    TfrBand& band = *report.pages[0]->Bands()[0];
    ASSERT_EQ(band.Objects().size(), 1u);
    TfrView* memo = band.Objects()[0].get();
    EXPECT_EQ(memo->name, "Memo1");
    EXPECT_EQ(d.SelectedObject(), 0);

    // Drag it by 30 right and 5 down.
    const QPointF origin = d.Canvas->ObjectOrigin(0, 0);
    // The grab point lies inside the object and away from its corner, so the press starts a move
    // and not a resize.
    const QPointF grab = origin + QPointF(10, 5);
    SendMouse(d.Canvas, QEvent::MouseButtonPress, grab);
    // The halfway move shows that the distance counts from the press: 15 and then 30 must give 30
    // in total, not 45.
    SendMouse(d.Canvas, QEvent::MouseMove, grab + QPointF(15, 2));
    SendMouse(d.Canvas, QEvent::MouseMove, grab + QPointF(30, 5));
    SendMouse(d.Canvas, QEvent::MouseButtonRelease, grab + QPointF(30, 5));
    memo = band.Objects()[0].get();
    // A new object stands at 4, 2, so the drag by 30 and 5 ends at 34, 7. The grid must follow the
    // mouse as well.
    EXPECT_EQ(memo->x, 34);
    EXPECT_EQ(memo->y, 7);
    EXPECT_EQ(S(d.GrigliaProprieta->item(PropertyRow(d, "X"), 1)->text()), "34");

    // Resize it from the corner handle.
    const QPointF corner = d.Canvas->ObjectOrigin(0, 0) + QPointF(memo->width, memo->height);
    SendMouse(d.Canvas, QEvent::MouseButtonPress, corner);
    SendMouse(d.Canvas, QEvent::MouseMove, corner + QPointF(20, 4));
    SendMouse(d.Canvas, QEvent::MouseButtonRelease, corner + QPointF(20, 4));
    memo = band.Objects()[0].get();
    // 100 + 20 gives 120 and 18 + 4 gives 22: the size grows by the drag.
    EXPECT_EQ(memo->width, 120);
    EXPECT_EQ(memo->height, 22);

    // Arrows move it, Shift+arrows size it.
    d.Canvas->setFocus();
    QTest::keyClick(d.Canvas, Qt::Key_Left);
    QTest::keyClick(d.Canvas, Qt::Key_Down);
    QTest::keyClick(d.Canvas, Qt::Key_Right, Qt::ShiftModifier);
    memo = band.Objects()[0].get();
    // One key press is one unit: x goes from 34 to 33, y from 7 to 8, and with Shift the width
    // from 120 to 121.
    EXPECT_EQ(memo->x, 33);
    EXPECT_EQ(memo->y, 8);
    EXPECT_EQ(memo->width, 121);

    // The grid and the text box.
    SetProperty(d, "Larghezza", "150,5");
    SetProperty(d, "Allineamento", "Destra");
    SetProperty(d, "Colore testo", "#FF0000");
    // Bold is a check box in the value cell, so its check state is changed and not its text.
    d.GrigliaProprieta->item(PropertyRow(d, "Grassetto"), 1)->setCheckState(Qt::Checked);
    auto* text = dynamic_cast<TfrMemoView*>(band.Objects()[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->width, 150.5);
    EXPECT_EQ(HAlignOf(text->alignment), TfrHAlign::Right);
    // The typed colour is red, green, blue, but the stored number keeps red in the lowest byte:
    // #FF0000 becomes 0x0000FF, which is 255.
    EXPECT_EQ(text->font.color, 255);
    EXPECT_EQ(text->font.style, fsBold);
    // Unlike the data set name, the text counts with each change of the box; no end of editing is
    // needed before the template holds it.
    d.EditTesto->setPlainText(Q("Ditta: "));
    EXPECT_EQ(text->Text(), "Ditta: ");

    // The field picker adds to the selected text.
    QTreeWidgetItem* ditta = d.AlberoCampi->topLevelItem(0);
    ASSERT_EQ(S(ditta->text(0)), "ReportDitta");
    ASSERT_EQ(ditta->childCount(), 2);
    EXPECT_EQ(d.AlberoCampi->topLevelItem(1)->childCount(), 0);
    d.AlberoCampi->setCurrentItem(ditta->child(0));
    // The field goes behind the text already there, written as data set, dot and quoted field name
    // in square brackets, the form the engine evaluates at the end of this test.
    QTest::mouseClick(d.BtnInserisciCampo, Qt::LeftButton);
    text = dynamic_cast<TfrMemoView*>(band.Objects()[0].get());
    EXPECT_EQ(text->Text(), "Ditta: [ReportDitta.\"Denominazione\"]");
    EXPECT_EQ(S(d.EditTesto->toPlainText()), "Ditta: [ReportDitta.\"Denominazione\"]");

    // With the band selected, a picked field drops a new text object.
    d.Select(0, -1);
    d.AlberoCampi->setCurrentItem(ditta->child(1));
    QTest::mouseClick(d.BtnInserisciCampo, Qt::LeftButton);
    ASSERT_EQ(band.Objects().size(), 2u);
    EXPECT_EQ(dynamic_cast<TfrMemoView*>(band.Objects()[1].get())->Text(),
              "[ReportDitta.\"Indirizzo\"]");

    // The other palette objects.
    for (QPushButton* b :
         {d.BtnImmagine, d.BtnLinea, d.BtnRettangolo, d.BtnCasella, d.BtnTestoRicco})
        QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(band.Objects().size(), 7u);
    EXPECT_STREQ(band.Objects()[6]->Kind(), "RichText");
    EXPECT_STREQ(band.Objects()[4]->Kind(), "Rectangle");
    EXPECT_EQ(band.Objects()[4]->frame.sides, frAllSides);

    // Saved in place, the engine reads what the designer shows.
    QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(ReadBytes(path), SaveTemplateToString(report));
    // A separate engine loads the saved file, so the result proves what is on disk and not what
    // the designer holds in memory. The cursor's column names must match the fields picked above,
    // and it is registered before PrepareReport reads it.
    TfrReport engine;
    engine.LoadFromFile(path);
    TfrMemoryCursor cursor({"Denominazione", "Indirizzo"});
    cursor.AddRow({TfrValue::Text("Rossi S.r.l."), TfrValue::Text("Via Roma 1")});
    engine.RegisterDataset("ReportDitta", &cursor);
    engine.PrepareReport();
    const auto texts = ObjectTexts(engine.Prepared(), "Memo1");
    // The master band repeats once per row and the cursor has one row, so "Memo1" yields one text
    // with its field replaced by the value.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Ditta: Rossi S.r.l.");
    d.hide();
}

TEST_F(DesignerFixture, BandsAreAddedRemovedReorderedAndEditedThroughTheirControls) {
    TfrDesigner d(report, path, DataSets());
    // This box decides the type of the next band to be added; CmbTipoBanda further down changes
    // the type of the selected one.
    d.CmbNuovaBanda->setCurrentText("PageHeader");
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    d.CmbNuovaBanda->setCurrentText("GroupHeader");
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    d.EditCondizione->setText("[ReportDitta.\"Denominazione\"]");
    // setText sends no editingFinished, so the signal that commits the condition is sent by hand.
    // The spin box and the check box below report a change made from code by themselves.
    emit d.EditCondizione->editingFinished();
    d.SpinAltezzaBanda->setValue(33);
    d.ChkRipetiIntestazione->setChecked(true);
    TfrPage& page = *report.pages[0];
    ASSERT_EQ(page.Bands().size(), 2u);
    EXPECT_EQ(page.Bands()[1]->type, TfrBandType::GroupHeader);
    EXPECT_EQ(page.Bands()[1]->condition, "[ReportDitta.\"Denominazione\"]");
    EXPECT_EQ(page.Bands()[1]->height, 33);
    EXPECT_TRUE(page.Bands()[1]->repeatHeader);
    QTest::mouseClick(d.BtnBandaSu, Qt::LeftButton);
    EXPECT_EQ(page.Bands()[0]->type, TfrBandType::GroupHeader);
    // The selection moves with the band, which the next steps rely on: the type change and the
    // deletion must hit the band now at 0, not the page header that slid to 1.
    EXPECT_EQ(d.SelectedBand(), 0);
    d.CmbTipoBanda->setCurrentText("ReportTitle");
    EXPECT_EQ(page.Bands()[0]->type, TfrBandType::ReportTitle);
    QTest::mouseClick(d.BtnEliminaBanda, Qt::LeftButton);
    ASSERT_EQ(page.Bands().size(), 1u);
    EXPECT_EQ(page.Bands()[0]->type, TfrBandType::PageHeader);

    d.CmbCarta->setCurrentText("A5");
    d.CmbOrientamento->setCurrentIndex(1);
    d.SpinMargineSinistro->setValue(22.5);
    EXPECT_EQ(page.paper, "A5");
    // Landscape leaves the stored paper width at the 148 mm of upright A5; the orientation is kept
    // as a separate value.
    EXPECT_EQ(page.paperWidthMm, 148);
    EXPECT_EQ(page.orientation, TfrOrientation::Landscape);
    EXPECT_EQ(page.marginLeftMm, 22.5);

    // Every one of those steps undoes, and redoes, in order.
    int steps = 0;
    // The button's enabled state tells when the history is used up. Eleven edits were made: two
    // additions, condition, height, repeat flag, move, type, deletion, paper, orientation and
    // margin. The check asks for at least ten, so it does not fix the exact number of steps.
    while (d.BtnAnnulla->isEnabled()) {
        QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
        ++steps;
    }
    EXPECT_GE(steps, 10);
    // The template is read again through the report here, so the checks do not depend on undo
    // keeping the page object that was referenced above.
    EXPECT_TRUE(report.pages[0]->Bands().empty());
    EXPECT_EQ(report.pages[0]->paper, "A4");
    // Being back at the starting state counts as unchanged, even though a full redo history
    // remains.
    EXPECT_FALSE(d.Modified());
    // As many redo clicks as there were undo clicks must use up the redo history exactly and end
    // with the one band that survived the deletion.
    for (int i = 0; i < steps; ++i) QTest::mouseClick(d.BtnRipristina, Qt::LeftButton);
    EXPECT_EQ(report.pages[0]->Bands().size(), 1u);
    EXPECT_EQ(report.pages[0]->paper, "A5");
    EXPECT_EQ(report.pages[0]->marginLeftMm, 22.5);
    EXPECT_FALSE(d.BtnRipristina->isEnabled());
}

TEST_F(DesignerFixture, WrongValuesInTheGridChangeNothing) {
    TfrDesigner d(report, path, DataSets());
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
    QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
    // The text added last, "Memo2", is selected, and this is the state every wrong value must
    // leave: no number, a negative size, an unknown colour, an unknown alignment, letters outside
    // SADB, a name the other text already has, and no name.
    const std::string before = SaveTemplateToString(report);
    for (auto [label, value] :
         std::vector<std::pair<std::string, std::string>>{{"Larghezza", "largo"},
                                                          {"Altezza", "-3"},
                                                          {"Colore testo", "rosso"},
                                                          {"Allineamento", "obliquo"},
                                                          {"Cornice (SADB)", "XYZ"},
                                                          {"Nome", "Memo1"},
                                                          {"Nome", ""}}) {
        SetProperty(d, label, value);
        EXPECT_EQ(SaveTemplateToString(report), before) << label << " " << value;
    }
    // The grid shows the value that stands.
    EXPECT_EQ(S(d.GrigliaProprieta->item(PropertyRow(d, "Nome"), 1)->text()), "Memo2");
    // One undo removes the second text, which shows that none of the seven refused values left a
    // step in the history.
    QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
    EXPECT_EQ(report.pages[0]->Bands()[0]->Objects().size(), 1u);
    // A wrong value neither takes the redo step away nor marks the template changed.
    QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    // The undo took away the object that was selected, so the remaining one is selected before its
    // grid is used.
    d.Select(0, 0);
    SetProperty(d, "Larghezza", "largo");
    EXPECT_FALSE(d.Modified());
    EXPECT_TRUE(d.BtnRipristina->isEnabled());
    QTest::mouseClick(d.BtnRipristina, Qt::LeftButton);
    EXPECT_EQ(report.pages[0]->Bands()[0]->Objects().size(), 2u);
}

TEST_F(DesignerFixture, EveryPageOfATemplateIsShownAndEdited) {
    // The bands go in before the designer is built, so it has to show a template it did not create
    // itself.
    AddBand(report.AddPage(), TfrBandType::ReportTitle, "Prima", 40);
    TfrPage& second = report.AddPage();
    second.SetPaper("A5");
    AddBand(second, TfrBandType::MasterData, "Seconda", 20, "ReportDitta");
    TfrDesigner d(report, path, DataSets());
    EXPECT_EQ(d.CmbPagina->count(), 2);
    // A list entry is the band type and name; the data set follows in brackets when there is one,
    // as the second page shows.
    EXPECT_EQ(S(d.ListaBande->item(0)->text()), "ReportTitle: Prima");
    d.CmbPagina->setCurrentIndex(1);
    EXPECT_EQ(d.ShownPage(), 1);
    EXPECT_EQ(S(d.CmbCarta->currentText()), "A5");
    ASSERT_EQ(d.ListaBande->count(), 1);
    EXPECT_EQ(S(d.ListaBande->item(0)->text()), "MasterData: Seconda (ReportDitta)");
    d.Select(0, -1);
    QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
    EXPECT_EQ(report.pages[1]->Bands()[0]->Objects().size(), 1u);
    EXPECT_TRUE(report.pages[0]->Bands()[0]->Objects().empty());
    // Undo comes back to the page of the change.
    d.CmbPagina->setCurrentIndex(0);
    // The change lies on page 1 while page 0 is shown, so the undo has to switch pages as well, or
    // the user would not see what it did.
    QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
    EXPECT_EQ(d.ShownPage(), 1);
    EXPECT_TRUE(report.pages[1]->Bands()[0]->Objects().empty());
}

TEST_F(DesignerFixture, APictureIsLoadedFromTheChosenFile) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(Q(dir.File("Logo.png"))));
    // The name ends in .png but the content is plain text, so the refusal has to come from the
    // content.
    WriteBytes(dir.File("Finto.png"), "non una immagine");
    TfrDesigner d(report, path, DataSets());
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    EXPECT_FALSE(d.BtnCaricaImmagine->isEnabled());
    QTest::mouseClick(d.BtnImmagine, Qt::LeftButton);
    ASSERT_TRUE(d.BtnCaricaImmagine->isEnabled());
    ScriptedUi ui;
    // Answers are used up in the order given: the first click takes the false picture and the OK
    // on the error message, the second click takes the real one.
    ui.AnswerFile(dir.File("Finto.png")).AnswerMessage(IDOK).AnswerFile(dir.File("Logo.png"));
    QTest::mouseClick(d.BtnCaricaImmagine, Qt::LeftButton);
    EXPECT_NE(ui.Last().text.find("Impossibile caricare l'immagine."), std::string::npos);
    auto* picture = dynamic_cast<TfrPictureView*>(d.SelectedView());
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->imageData.empty());
    QTest::mouseClick(d.BtnCaricaImmagine, Qt::LeftButton);
    picture = dynamic_cast<TfrPictureView*>(d.SelectedView());
    // The picture keeps the file's own bytes; decoding and encoding it again could give different
    // ones.
    EXPECT_EQ(picture->imageData, ReadBytes(dir.File("Logo.png")));
    QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
    EXPECT_TRUE(dynamic_cast<TfrPictureView*>(d.SelectedView())->imageData.empty());
}

TEST_F(DesignerFixture, ATemplateTheEngineWroteSavesBackByteForByte) {
    // Every object kind, every band flag, and bindings to data sets nobody registers.
    TfrPage& page = report.AddPage();
    page.SetPaper("Letter");
    page.orientation = TfrOrientation::Landscape;
    TfrBand& title = AddBand(page, TfrBandType::ReportTitle, "Titolo", 60);
    AddMemo(title, "MemoTitolo", "[ReportDitta.\"Denominazione\"]").format = {frFormatNumberUser,
                                                                              "0.00"};
    auto line = std::make_unique<TfrLineView>();
    line->name = "Linea1";
    line->width = 300;
    title.AddObject(std::move(line));
    auto shape = std::make_unique<TfrShapeView>();
    shape->name = "Forma1";
    shape->shape = TfrShapeView::Ellipse;
    shape->fillColor = 0x00FF00;
    title.AddObject(std::move(shape));
    auto check = std::make_unique<TfrCheckBoxView>();
    check->name = "Casella1";
    check->expression = "[Assente.\"Flag\"]";
    title.AddObject(std::move(check));
    auto rich = std::make_unique<TfrRichView>();
    rich->name = "Ricco1";
    rich->richText = "<b>Grassetto</b> &amp; [DATE]";
    title.AddObject(std::move(rich));
    TfrBand& group = AddBand(page, TfrBandType::GroupHeader, "Gruppo", 20, "");
    group.condition = "[Assente.\"Gruppo\"]";
    group.repeatHeader = true;
    TfrBand& rows = AddBand(page, TfrBandType::MasterData, "Righe", 18, "DatiAssenti");
    rows.stretched = true;
    rows.newPageAfter = true;
    AddMemo(rows, "MemoRiga", "[DatiAssenti.\"Campo\"]");
    report.variables.push_back({"Totale", "[DatiAssenti.\"Importo\"] * 2"});
    // The file is written from the engine's own output and loaded into a second template, so the
    // designer starts from what was read and not from the objects built above.
    const std::string original = SaveTemplateToString(report);
    WriteBytes(path, original);

    TfrTemplate loaded;
    LoadTemplateFromFile(loaded, path);
    TfrDesigner d(loaded, path, DataSets());
    EXPECT_EQ(d.ListaBande->count(), 3);
    EXPECT_EQ(S(d.ListaBande->item(2)->text()), "MasterData: Righe (DatiAssenti)");
    // Saving without any edit still writes the file, and the result must not differ by a byte,
    // even for data sets the designer was not told about.
    QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(path), original);

    // A change undone is no change.
    d.Select(2, 0);
    SetProperty(d, "X", "40");
    EXPECT_TRUE(d.Modified());
    QTest::mouseClick(d.BtnAnnulla, Qt::LeftButton);
    // The changed state goes back with the undo, and the save after it gives the original bytes
    // again.
    EXPECT_FALSE(d.Modified());
    QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(DesignerFixture, ClosingWithChangesAsksWhetherToSave) {
    struct Case {
        int answer;
        bool closed;
        bool saved;
    };
    for (const Case c :
         {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        TfrTemplate t;
        // The file saved by an earlier case would make the existence check pass for the wrong
        // reason, so each case starts without it.
        QFile::remove(Q(path));
        TfrDesigner d(t, path, DataSets());
        d.show();
        QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
        ScriptedUi ui;
        ui.AnswerMessage(c.answer);
        QTest::mouseClick(d.BtnChiudi, Qt::LeftButton);
        ASSERT_EQ(ui.History().size(), 1u);
        EXPECT_EQ(ui.Last().text, "Il modello è stato modificato. Salvare le modifiche?");
        // Cancel keeps the window open, while No and Yes both close it; only Yes leaves a file.
        EXPECT_EQ(d.isVisible(), !c.closed);
        EXPECT_EQ(QFile::exists(Q(path)), c.saved);
        // After Cancel the window is still up with unsaved changes. hide sends no close event, so
        // it is gone before its destructor runs and no second question comes.
        d.hide();
    }
    // Without changes it closes without a question.
    TfrDesigner d(report, path, DataSets());
    d.show();
    ScriptedUi ui;
    // No answer is scripted here, and the empty history proves that nothing was asked.
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(ui.History().empty());
}

TEST_F(DesignerFixture, AFailedSaveIsShownAndKeepsTheChanges) {
    // The path ends in a slash below a folder that does not exist, so there is no file that could
    // be opened for writing.
    TfrDesigner d(report, dir.File("manca/"), DataSets());
    QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(d.Save());
    EXPECT_NE(ui.Last().text.find("Impossibile salvare il modello."), std::string::npos);
    // The template must still count as changed, so that closing asks again and the work is not
    // lost.
    EXPECT_TRUE(d.Modified());
}

TEST_F(DesignerFixture, WindowRendersWithoutProblems) {
    TfrTemplate shipped;
    LoadTemplateFromFile(shipped, ZV_PROGRAM_DIR "/Default/Dimostrazione.frf");
    TfrDesigner d(shipped, path, DataSets());
    d.Select(0, 1);
    // The problems are compared with an empty list, not merely counted, so a failure prints them.
    // An object is selected first so that its properties are in the picture too.
    EXPECT_EQ(RenderProblems(d, QSize(1600, 900), "TfrDesigner"), std::vector<std::string>{});
    d.hide();
}
