/*
 * Checks that a static table of component rows becomes a working Qt form with names, texts,
 * parents, layouts, handlers and button pictures. Two small dialogs call BuildForm in their
 * constructors, so a test only has to construct one and inspect it. Faulty tables go straight to
 * BuildComponents, which must raise an Exception naming the culprit. The last test covers
 * SafeCreateForm, which turns a throwing constructor into a message box and a null pointer.
 */
#include "Support/FormBuilder.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <filesystem>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A form of the pattern: a caption edit, a row of buttons aligned right.
class TFormProva : public QDialog {
public:
    TFormProva();
    void BtnConfermaClick() { ++confirmed; }
    void EditNomeChange() { ++edited; }
    // Bound by BuildForm through the Field<> rows of the table. It starts as null, so a row that
    // failed to bind its member shows up in the test.
    TEdit* EditNome = nullptr;
    TBitBtn* BtnConferma = nullptr;
    // Counters rather than flags, so that a handler connected twice would be noticed as well.
    int confirmed = 0;
    int edited = 0;
};

// Row order matters: a parent row stands before the rows that name it, and items enter their
// layout in table order. Rows without a parent go on the form itself.
const TComponent<TFormProva> kComponents[] = {
    {.name = "LblNome", .kind = Widget<TLabel>, .caption = "Nome"},
    {.name = "EditNome",
     .kind = Field<&TFormProva::EditNome>,
     .hint = "Il nome del cliente",
     .handler = &TFormProva::EditNomeChange,
     .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row, .height = 37},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&TFormProva::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &TFormProva::BtnConfermaClick},
};

TFormProva::TFormProva() {
    BuildForm(*this, kComponents, TLayout::Column);
}

TEST(FormBuilder, BuildsTheTableWithNamesTextsLayoutsAndHandlers) {
    TFormProva form;
    // ASSERT rather than EXPECT, because the lines below dereference both pointers.
    ASSERT_NE(form.EditNome, nullptr);
    ASSERT_NE(form.BtnConferma, nullptr);
    EXPECT_EQ(S(form.EditNome->objectName()), "EditNome");
    EXPECT_EQ(S(form.EditNome->toolTip()), "Il nome del cliente");
    EXPECT_EQ(S(form.findChild<TLabel*>("LblNome")->text()), "Nome");
    EXPECT_EQ(S(form.BtnConferma->text()), "Conferma");

    auto* panel = form.findChild<TPanel*>("PnlPulsanti");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form.BtnConferma->parentWidget(), panel);
    // The test has not shown the form, so the height from the table must hold as soon as the
    // constructor returns.
    EXPECT_EQ(panel->height(), 37);
    // The form's column holds the label, the edit and the panel in table order; the panel's
    // row puts the free space before the button.
    auto* column = qobject_cast<QVBoxLayout*>(form.layout());
    ASSERT_NE(column, nullptr);
    // Five table rows, two of them with PnlPulsanti as parent: three items remain for the column
    // and two go into the panel's row.
    ASSERT_EQ(column->count(), 3);
    EXPECT_EQ(column->itemAt(1)->widget(), form.EditNome);
    EXPECT_EQ(column->stretch(1), 1);
    auto* row = qobject_cast<QHBoxLayout*>(panel->layout());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->count(), 2);
    EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(row->itemAt(1)->widget(), form.BtnConferma);

    QTest::mouseClick(form.BtnConferma, Qt::LeftButton);
    // A text set by the program, not typed, must reach the change handler too, and once per call.
    form.EditNome->setText("Rossi");
    EXPECT_EQ(form.confirmed, 1);
    EXPECT_EQ(form.edited, 1);
}

// One picture rule for every button of a table: the picture named as the button or the one
// its row names; no picture file leaves the caption alone.
class TFormPulsanti : public QDialog {
public:
    TFormPulsanti();
    void Nulla() {}
    TBitBtn* BtnConferma = nullptr;
    TSpeedButton* BtnEsporta = nullptr;
    TBitBtn* BtnSenzaFigura = nullptr;
};

const TComponent<TFormPulsanti> kPulsanti[] = {
    {.name = "BtnConferma", .kind = Field<&TFormPulsanti::BtnConferma>, .caption = "Conferma"},
    {.name = "BtnEsporta",
     .kind = Field<&TFormPulsanti::BtnEsporta>,
     .caption = "Esporta",
     .picture = "BtnEsportaStampa"},
    {.name = "BtnSenzaFigura", .kind = Field<&TFormPulsanti::BtnSenzaFigura>, .caption = "Altro"},
};

TFormPulsanti::TFormPulsanti() {
    BuildForm(*this, kPulsanti, TLayout::Row);
}

TEST(FormBuilder, EveryButtonGetsItsPictureByOneRule) {
    TempDir tmp;
    SetAppDir(tmp.Path());
    // Emptied before and after the test, so that neither pictures looked up earlier nor the ones
    // made here carry over to another test.
    FreeGlyphCache();
    std::filesystem::create_directories(tmp.File("pics"));
    // There is deliberately no BtnEsporta.bmp: an icon on that button proves that the row's
    // picture name was used instead of its own name.
    for (const char* name : {"BtnConferma", "BtnEsportaStampa"}) {
        // The bitmap is twice as wide as it is high, yet the icon size expected below is 16 by 16.
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(Q(tmp.File(std::string("pics/") + name + ".bmp"))));
    }
    {
        // The block destroys the form and its icons before the cache is emptied and the program
        // folder is reset.
        TFormPulsanti form;
        EXPECT_FALSE(form.BtnConferma->icon().isNull());
        EXPECT_FALSE(form.BtnEsporta->icon().isNull());
        EXPECT_EQ(form.BtnEsporta->iconSize(), QSize(16, 16));
        EXPECT_TRUE(form.BtnSenzaFigura->icon().isNull());
        EXPECT_EQ(S(form.BtnSenzaFigura->text()), "Altro");
    }
    FreeGlyphCache();
    SetAppDir("");
}

// Faults of a table are found when the form is first made, not when a user clicks.
struct BadTable {
    const char* name;
    std::vector<TComponentRow> rows;
    // Searched for inside the exception's message, so the rest of the wording may change freely.
    const char* message;
};

class FormBuilderBadTable : public ::testing::TestWithParam<BadTable> {};

TEST_P(FormBuilderBadTable, RaisesWithTheComponentsName) {
    QWidget root;
    try {
        BuildComponents(root, GetParam().rows, TLayout::Column);
        // Reached only when the table was accepted; without it a silent success would pass.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(GetParam().message), std::string::npos) << e.Message();
    }
}

QWidget* MakeLabel(QWidget* parent) {
    return new TLabel(parent);
}

// The first table names a parent that no row declares, and the message must carry that parent's
// name, not BtnOk. The second gives a click handler to a label.
INSTANTIATE_TEST_SUITE_P(
    Tables, FormBuilderBadTable,
    ::testing::Values(BadTable{"ParentDeclaredLater",
                               {{.name = "BtnOk", .make = MakeLabel, .parent = "PnlPulsanti"}},
                               "PnlPulsanti"},
                      BadTable{"HandlerOnALabel",
                               {{.name = "LblTitolo", .make = MakeLabel, .handler = [] {}}},
                               "LblTitolo"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TFormCheFallisce : QDialog {
    TFormCheFallisce() { throw EInvalidOperation("manca la tabella"); }
};

TEST(FormCreation, AFailureIsReportedAsThePolicySaysAndGivesNoForm) {
    ScriptedUi ui;
    // Queued before the call, because the box is answered while SafeCreateForm is still running.
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(SafeCreateForm<TFormCheFallisce>(), nullptr);
    EXPECT_EQ(ui.Last().text, "Errore nella creazione della finestra.");
    ui.AnswerMessage(IDOK);
    // The default policy shows a general text; ExceptionBox shows the message of the exception
    // itself.
    EXPECT_EQ((SafeCreateForm<TFormCheFallisce, TCreateFailure::ExceptionBox>()), nullptr);
    EXPECT_EQ(ui.Last().text, "manca la tabella");

    QPointer<QDialog> made = SafeCreateForm<QDialog>();
    ASSERT_FALSE(made.isNull());
    delete made;
}

}  // namespace
