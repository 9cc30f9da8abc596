// Return in every registry window built on the base table form: typed in an editor or in the
// grid it presses no button, so the record shown is neither deleted nor overwritten and no
// question comes up.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "Support/Controlli.h"
#include "tests/registries/Registri.h"

namespace {

using registri_test::Registri;
class TastoInvio : public Registri {};

}  // namespace

TEST_P(TastoInvio, InAnEditorOrTheGridPressesNoButton) {
    std::unique_ptr<TFormTabellaBase> form = GetParam().crea(*dc);
    // Some windows fill their table when shown (the wordings bring their defaults).
    form->show();
    QApplication::processEvents();
    TDataSet& tabella = *form->Tabella();
    if (tabella.RecordCount() == 0) {
        tabella.Append();
        tabella.Post();
    }
    const int righe = tabella.RecordCount();
    form->MostraRecord();

    QLineEdit* editor = nullptr;
    for (QLineEdit* e : form->PnlCampi->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
            editor = e;
            break;
        }
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, Q("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    form->Grid->setFocus();
    QTest::keyClick(form->Grid, Qt::Key_Return);

    EXPECT_EQ(tabella.RecordCount(), righe);
    EXPECT_TRUE(ui.History().empty()) << ui.Last().text;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault()) << S(b->objectName());
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Registri, TastoInvio, ::testing::ValuesIn(registri_test::kRegistri),
                         registri_test::NomeRegistro);
