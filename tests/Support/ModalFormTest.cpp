/*
 * Tests the behaviour of modal dialogs and the helpers that act on a form's controls. It first
 * covers which dialog counts as active and how minimising spreads, then finding, focusing,
 * reading, clearing and freeing controls. The placement tests follow a window's size from hiding,
 * through a store, to the next showing. The last test sends a key to a control and reads the help
 * page that results.
 */
#include "Support/ModalForm.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(ModalForms, NothingIsFoundWhileOnlyTheMainWindowIsOpen) {
    QMainWindow main;
    main.show();
    EXPECT_EQ(FindActiveModalForm(), nullptr);
    // A dialog that has been built but not shown must not count as active.
    TModalForm hidden;
    EXPECT_EQ(FindActiveModalForm(), nullptr);
}

// The search follows what is open now: the inner dialog while it is shown, then the outer one
// again once the inner is hidden. The outer dialog reports itself as not enabled while blocked,
// although nothing has called setEnabled on it. Disabling it explicitly also removes it from the
// search, leaving no result.
TEST(ModalForms, ADialogOpenedOverAnotherIsTheOneFound) {
    TModalForm outer;
    outer.setModal(true);
    outer.show();
    EXPECT_EQ(FindActiveModalForm(), &outer);
    TModalForm inner(&outer);
    inner.setModal(true);
    inner.show();
    EXPECT_EQ(FindActiveModalForm(), &inner);
    EXPECT_FALSE(outer.WindowEnabled());
    inner.hide();
    EXPECT_EQ(FindActiveModalForm(), &outer);
    outer.setEnabled(false);
    EXPECT_EQ(FindActiveModalForm(), nullptr);
}

TEST(ModalForms, MinimisingTakesTheApplicationAlongAndRestoreGivesItBack) {
    QMainWindow main;
    main.show();
    // The dialog has no parent, so minimising the main window cannot depend on a parent link
    // between the two.
    TModalForm dialog;
    dialog.show();
    dialog.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(main.isMinimized());
    dialog.setWindowState(Qt::WindowNoState);
    dialog.MinModalRestore();
    EXPECT_FALSE(dialog.isMinimized());
}

// Names are compared with case, and the search does not descend: the edit is found from the panel
// that holds it but not from the form above.
TEST(FormHelpers, FindControlByNameSearchesDirectChildrenExactly) {
    QWidget form;
    auto* panel = new TPanel(&form);
    panel->setObjectName("Pannello");
    auto* inner = new TEdit(panel);
    inner->setObjectName("EditS_Nome");
    EXPECT_EQ(FindControlByName("Pannello", &form), panel);
    EXPECT_EQ(FindControlByName("pannello", &form), nullptr);
    EXPECT_EQ(FindControlByName("EditS_Nome", &form), nullptr);
    EXPECT_EQ(FindControlByName("EditS_Nome", panel), inner);
}

// The edit sits on the second page of a page control that itself lies on the second page of
// another. Both start on page 0, so selecting only the nearest page would leave the edit hidden;
// the helper has to work through every enclosing page control.
TEST(FormHelpers, FocusingAControlOnNestedPagesActivatesBoth) {
    QWidget form;
    auto* outer = new TPageControl(&form);
    outer->setObjectName("PagineEsterne");
    (new TTabSheet)->AddTo(*outer, "Primo");
    auto* outerSheet = new TTabSheet;
    outerSheet->AddTo(*outer, "Secondo");
    auto* inner = new TPageControl(outerSheet);
    (new TTabSheet)->AddTo(*inner, "A");
    auto* innerSheet = new TTabSheet;
    innerSheet->AddTo(*inner, "B");
    auto* edit = new TEdit(innerSheet);
    EXPECT_EQ(outer->currentIndex(), 0);
    EXPECT_EQ(inner->currentIndex(), 0);
    FocusControlOnPage(edit);
    EXPECT_EQ(outer->currentIndex(), 1);
    EXPECT_EQ(inner->currentIndex(), 1);
}

// What counts as a caption depends on the class: the window title for a form, the content for a
// memo, the current item for a combo box. A list view has none, and neither has a plain QLabel,
// although it shows text just as TLabel does.
TEST(FormHelpers, CaptionsByClass) {
    QWidget form;
    form.setWindowTitle("Finestra");
    auto* label = new TLabel("Etichetta", &form);
    auto* memo = new TMemo(&form);
    memo->setPlainText("riga");
    auto* list = new TListView(&form);
    auto* combo = new TComboBox(&form);
    combo->addItems({"uno", "due"});
    combo->setCurrentIndex(1);
    auto* check = new TCheckBox("Attivo", &form);
    auto* plain = new QLabel("Qt", &form);
    EXPECT_EQ(ControlCaption(&form), "Finestra");
    EXPECT_EQ(ControlCaption(label), "Etichetta");
    EXPECT_EQ(ControlCaption(memo), "riga");
    EXPECT_EQ(ControlCaption(list), "");
    EXPECT_EQ(ControlCaption(combo), "due");
    EXPECT_EQ(ControlCaption(check), "Attivo");
    EXPECT_EQ(ControlCaption(plain), "");
}

// Disabling also reaches the menu item, which is not a widget, and clearing still works on the
// disabled controls. Clearing stops at direct children, so the edit inside the panel keeps its
// text. FreeChildControls then deletes that edit, and the pointer deep must not be used
// afterwards.
TEST(FormHelpers, EnablingClearingAndFreeing) {
    QWidget form;
    auto* panel = new TPanel(&form);
    auto* edit = new TEdit("testo", &form);
    auto* memo = new TMemo(&form);
    memo->setPlainText("note");
    auto* combo = new TComboBox(&form);
    combo->setEditable(true);
    combo->setEditText("scelta");
    auto* deep = new TEdit("resta", panel);
    auto* item = new TMenuItem(&form);
    SetAllControlsEnabled(&form, false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    ClearEditControls(&form);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(memo->toPlainText(), QString());
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(deep->text(), QString("resta"));
    FreeChildControls(panel, false);
    EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());
}

// Measuring an empty list gives 0, and a given width is returned unchanged when measuring is off.
// The combo is only 40 wide, so the measured result has to come from the item's text plus more
// than 8 pixels of margin, and the list view receives the same value.
TEST(FormHelpers, DropDownWidths) {
    TComboBox combo;
    combo.resize(40, 20);
    EXPECT_EQ(SetComboDropDownWidth(&combo, 0, true), 0);
    EXPECT_EQ(SetComboDropDownWidth(&combo, 150, false), 150);
    combo.addItem("una voce piuttosto lunga per la lista");
    int measured = SetComboDropDownWidth(&combo, 0, true);
    EXPECT_GT(measured, QFontMetrics(combo.font()).horizontalAdvance(combo.itemText(0)) + 8);
    EXPECT_EQ(combo.view()->minimumWidth(), measured);
}

// Keeps placement values in memory under section, slash and key, and returns the fallback for a
// key never written. The map is public so that a test can see exactly what was saved.
class MemoryStore : public TPlacementStore {
public:
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        auto it = values.find(std::string(section) + "/" + std::string(key));
        return it == values.end() ? fallback : it->second;
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        values[std::string(section) + "/" + std::string(key)] = value;
    }
    std::map<std::string, int> values;
};

// The section comes from the object name without its numeric suffix, so FormDatiClienti_2 shares
// the section of FormDatiClienti. The name must therefore be set before SetupFormPlacement. Hiding
// the first window saves 333 by 222, the size after the resize rather than the initial 320 by 240,
// and showing the second one applies it.
TEST(FormPlacement, EveryInstanceOfAFormSharesOneSection) {
    MemoryStore store;
    QWidget first;
    first.setObjectName("FormDatiClienti");
    TFormPlacement placeFirst(&first);
    SetupFormPlacement(store, placeFirst, first);
    EXPECT_EQ(placeFirst.Section(), "FormDatiClienti");
    first.setGeometry(30, 40, 320, 240);
    first.show();
    first.resize(333, 222);
    first.hide();
    EXPECT_EQ(store.values["FormDatiClienti/Width"], 333);
    EXPECT_EQ(store.values["FormDatiClienti/Height"], 222);

    QWidget second;
    second.setObjectName("FormDatiClienti_2");
    TFormPlacement placeSecond(&second);
    SetupFormPlacement(store, placeSecond, second);
    EXPECT_EQ(placeSecond.Section(), "FormDatiClienti");
    second.show();
    EXPECT_EQ(second.size(), QSize(333, 222));
}

TEST(FormPlacement, KeptInTheSettingsStoreFile) {
    TempDir tmp;
    {
        // The block destroys the store before the file is read. The form and its placement are
        // declared after the store, so they go first, while the store they refer to still exists.
        // The backslash in the name turns into a folder in the file's path.
        TConfigurazione store(tmp.Path(), "Brumelta\\ZelvanoVantix3", TConfigurazione::ModoIni, "");
        QWidget form;
        form.setObjectName("FormStatistiche");
        TFormPlacement placement(&form);
        SetupFormPlacement(store, placement, form);
        form.show();
        form.resize(321, 234);
        form.hide();
    }
    TIniFile ini(tmp.File("Brumelta/ZelvanoVantix3.ini"), false);
    // The fallback 0 differs from both saved sizes, so a missing key cannot pass.
    EXPECT_EQ(ini.ReadInteger("FormStatistiche", "Width", 0), 321);
    EXPECT_EQ(ini.ReadInteger("FormStatistiche", "Height", 0), 234);
}

// The key release goes to the edit, not the dialog, so the dialog has to notice it on behalf of
// its controls. The test puts no help file in the folder, so the page it reads, named after the
// dialog's object name, must have been made on demand.
TEST(ModalForms, F1ReleasedOnAControlOpensTheDialogsHelp) {
    TempDir tmp;
    SetAppDir(tmp.Path());
    TModalForm dialog;
    dialog.setObjectName("FormSconto");
    dialog.setWindowTitle("Sconto");
    auto* edit = MakeControl<TEdit>(&dialog, "EditS_Sconto", "10", "Lo sconto in percentuale");
    EXPECT_EQ(S(edit->objectName()), "EditS_Sconto");
    EXPECT_EQ(S(edit->toolTip()), "Lo sconto in percentuale");
    dialog.show();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the page can be read afterwards.
    QApplication::sendEvent(edit, &release);
    SetAppDir("");
    // Checks the position as well as the text: 16 bytes come before the title tag, and a blank
    // follows the window title inside it.
    EXPECT_EQ(ReadFileBytes(tmp.File("Help/FormSconto.htm")).find("<title>Sconto </title>"), 16u);
}

}  // namespace
