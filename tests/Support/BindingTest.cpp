/*
 * Checks the copying of values between table records and the controls of a form. A control is tied
 * to a field by its object name: a prefix that says how to convert, an underscore, then the field
 * name. The fixture builds a memory table and a two-page form that match; tests load a record with
 * RecordToFormAll or store one with FormToRecord and the posting functions built around it. A
 * store needs the table in edit or append state, and it reports the field that failed, or an empty
 * string.
 */
#include "Support/Binding.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>
#include <cstdlib>

#include "Support/Aspetto.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "tests/testkit/TempDir.h"

namespace {

// A form subclass of an edit and the flat twin of a combo box: neither is bound.
class TEditSpeciale : public TEdit {
    Q_OBJECT
public:
    using TEdit::TEdit;
};

// A record of every kind the forms bind, and a form with a control for each.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before SupportDatPath is called, so that the key file can go to the temporary folder
        // and not to the user's own data. The file must be there before a test encrypts a
        // password.
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        WriteFileAtomically(SupportDatPath(), "chiave utente di prova");
        table_.FieldDefs().Add("Nome", ftString, 20);
        table_.FieldDefs().Add("Note", ftMemo);
        table_.FieldDefs().Add("Codice", ftString, 10);
        table_.FieldDefs().Add("Tipo", ftInteger);
        table_.FieldDefs().Add("Modo", ftString, 10);
        table_.FieldDefs().Add("Attivo", ftBoolean);
        table_.FieldDefs().Add("Data", ftDate);
        table_.FieldDefs().Add("Numero", ftInteger);
        table_.FieldDefs().Add("Password", ftString, 100);
        // The field name contains an underscore itself, so only the first one in
        // EditS_Chiave_Doppia may separate prefix from field.
        table_.FieldDefs().Add("Chiave_Doppia", ftString, 10);
        table_.CreateTable();
        table_.Open();

        pages_ = new TPageControl(&form_);
        auto* first = new TTabSheet;
        first->AddTo(*pages_, "Generale");
        auto* second = new TTabSheet;
        second->AddTo(*pages_, "Altro");
        Nome = Make<TEdit>("EditS_Nome", first);
        Note = Make<TMemo>("EditS_Note", first);
        Codice = Make<TComboBox>("EditKS_Codice", first);
        // A10 stands before A1 on purpose: a search by the beginning of the text would stop at the
        // wrong entry.
        Codice->addItems({"A10 - Dieci", "A1 - Uno", "B2 - Due"});
        Tipo = Make<TComboBox>("EditI_Tipo", first);
        Tipo->addItems({"Zero", "Uno", "Due"});
        // The prefix is the same as for Tipo, but the field is a string. Loading accepts the
        // entry's text, Lento, while storing writes its index, 1.
        Modo = Make<TComboBox>("EditI_Modo", first);
        Modo->addItems({"Rapido", "Lento"});
        Attivo = Make<TCheckBox>("EditB_Attivo", first);
        Attivo->setTristate(true);
        Data = Make<TDateEdit>("EditS_Data", first);
        Password = Make<TEdit>("EditPW_Password", first);
        Doppia = Make<TEdit>("EditS_Chiave_Doppia", first);
        Numero = Make<TEdit>("EditS_Numero", second);
        // This control and Flat repeat the names of Nome and Tipo. If their classes were bound,
        // they would take part in loading and storing the same fields, and the tests would see it.
        Speciale = Make<TEditSpeciale>("EditS_Nome", first);
        Flat = Make<TFlatComboBox>("EditI_Tipo", first);
        Flat->addItems({"a", "b", "c"});
        // As the class library's combo boxes start: nothing selected.
        for (QComboBox* combo : {static_cast<QComboBox*>(Codice), static_cast<QComboBox*>(Tipo),
                                 static_cast<QComboBox*>(Modo), static_cast<QComboBox*>(Flat)})
            combo->setCurrentIndex(-1);
        // The table has no field Manca. Loading and storing must pass over such a control without
        // reporting an error.
        Manca = Make<TEdit>("EditS_Manca", first);
        status_ = new TLabel(&form_);
        // Starting on the first page makes it visible when an error on the second one switches
        // pages.
        pages_->setCurrentIndex(0);
    }

    // Creates a control under the given parent, which owns it through Qt and deletes it. The
    // object name is what the binding goes by, so it must have the form prefix, underscore, field.
    template <class W>
    W* Make(const char* name, QWidget* parent) {
        auto* w = new W(parent);
        w->setObjectName(name);
        return w;
    }

    // Appends and posts one row from text values. The new row stays current, and the tests rely on
    // that when they load or edit straight afterwards.
    void Record(std::initializer_list<std::pair<const char*, const char*>> values) {
        table_.Append();
        for (const auto& [field, value] : values) table_.FieldByName(field)->SetAsString(value);
        table_.Post();
    }
    std::string Field(const char* name) { return table_.FieldByName(name)->AsString(); }

    // Declared first, so it is destroyed last, after the table and the form.
    TempDir dir_;
    TvekMemTable table_;
    QDialog form_;
    TPageControl* pages_;
    TLabel* status_;
    TEdit* Nome;
    TMemo* Note;
    TComboBox* Codice;
    TComboBox* Tipo;
    TComboBox* Modo;
    TCheckBox* Attivo;
    TDateEdit* Data;
    TEdit* Password;
    TEdit* Doppia;
    TEdit* Numero;
    TEditSpeciale* Speciale;
    TFlatComboBox* Flat;
    TEdit* Manca;
};

TEST_F(Binding, OnlyTheListedClassesAreBound) {
    EXPECT_TRUE(IsBindableControl(Nome));
    EXPECT_TRUE(IsBindableControl(Note));
    EXPECT_TRUE(IsBindableControl(Data));
    EXPECT_TRUE(IsBindableControl(Attivo));
    // A subclass of a bound class is refused: the class must match exactly, not just by
    // inheritance.
    EXPECT_FALSE(IsBindableControl(Speciale));
    EXPECT_FALSE(IsBindableControl(Flat));
    EXPECT_FALSE(IsBindableControl(status_));
    EXPECT_FALSE(IsBindableControl(nullptr));
}

TEST_F(Binding, RecordToFormFillsEveryKindOfControl) {
    Record({{"Nome", "Rossi"},
            {"Note", "prima\r\nseconda"},
            {"Codice", "A1"},
            {"Tipo", "2"},
            {"Modo", "Lento"},
            {"Attivo", "True"},
            {"Data", "29/02/2024"},
            {"Numero", "12"},
            {"Chiave_Doppia", "tutto"}});
    table_.Edit();
    // The field holds the encrypted text, so the value is run through the cipher here; the control
    // is expected to show it in clear.
    table_.FieldByName("Password")->SetAsString(EncryptPasswordField("segreto"));
    table_.Post();
    Speciale->setText("intatto");
    Flat->setCurrentIndex(0);

    RecordToFormAll(table_, &form_);
    EXPECT_EQ(S(Nome->text()), "Rossi");
    // The field separates lines with CR LF, the control with LF alone. Storing converts the other
    // way.
    EXPECT_EQ(S(Note->toPlainText()), "prima\nseconda");
    // The code is matched whole: "A1" is not the first entry that begins with it.
    EXPECT_EQ(Codice->currentIndex(), 1);
    EXPECT_EQ(Tipo->currentIndex(), 2);
    EXPECT_EQ(S(Modo->currentText()), "Lento");
    EXPECT_TRUE(Attivo->isChecked());
    EXPECT_EQ(S(Data->text()), "29/02/2024");
    EXPECT_EQ(S(Numero->text()), "12");
    EXPECT_EQ(S(Password->text()), "segreto");
    EXPECT_EQ(S(Doppia->text()), "tutto");
    EXPECT_EQ(S(Speciale->text()), "intatto");
    EXPECT_EQ(Flat->currentIndex(), 0);
}

TEST_F(Binding, UnknownCodeOrEmptyCodeSelectsNothing) {
    Codice->setCurrentIndex(0);
    // A is the beginning of two codes but equal to none, so the selection made above must be
    // cleared, not kept.
    Record({{"Codice", "A"}});
    RecordToFormAll(table_, &form_);
    EXPECT_EQ(Codice->currentIndex(), -1);
    Codice->setCurrentIndex(0);
    table_.Edit();
    table_.FieldByName("Codice")->SetAsString("");
    table_.Post();
    RecordToFormAll(table_, &form_);
    EXPECT_EQ(Codice->currentIndex(), -1);
}

TEST_F(Binding, WithoutOverwriteOnlyEmptyControlsAreFilled) {
    Record({{"Nome", "Rossi"}, {"Tipo", "1"}});
    Nome->setText("scritto");
    RecordToFormAll(table_, &form_, false);
    EXPECT_EQ(S(Nome->text()), "scritto");
    // For a combo box, empty means that nothing is selected, index -1, so this one is filled
    // although overwriting is off.
    EXPECT_EQ(Tipo->currentIndex(), 1);
}

TEST_F(Binding, SuffixPicksTheControlsThatEndWithIt) {
    auto* withSuffix = Make<TEdit>("EditS_Nome_2", pages_->widget(0));
    Record({{"Nome", "Bianchi"}});
    // The suffix is taken off before the field is looked up, so EditS_Nome_2 reads Nome. Controls
    // without the suffix are left out, which is why the plain one stays empty.
    RecordToFormAll(table_, &form_, true, "_2");
    EXPECT_EQ(S(withSuffix->text()), "Bianchi");
    EXPECT_EQ(S(Nome->text()), "");
}

struct StoreCase {
    const char* label;
    std::function<void(Binding&)> set;
    const char* field;
    const char* expected;
};

TEST_F(Binding, FormToRecordStoresEveryKindOfControl) {
    Record({{"Nome", "vecchio"}});
    // Blanks at both ends are dropped on the way to the record.
    Nome->setText("  Verdi  ");
    Note->setPlainText("riga uno\nriga due");
    Codice->setEditText("B2 - Due");
    Codice->setCurrentIndex(2);
    Tipo->setCurrentIndex(-1);
    Modo->setCurrentIndex(1);
    Attivo->setCheckState(Qt::PartiallyChecked);
    Data->setText("");
    Numero->setText("34");
    Password->setText("parola chiave");
    table_.Edit();
    EXPECT_EQ(FormToRecord(table_, &form_, status_), "");
    table_.Post();
    EXPECT_EQ(Field("Nome"), "Verdi");
    EXPECT_EQ(Field("Note"), "riga uno\r\nriga due");
    EXPECT_EQ(Field("Codice"), "B2");
    // An index combo with no selection stores -1 as an ordinary number, not a null.
    EXPECT_EQ(table_.FieldByName("Tipo")->AsInteger(), -1);
    EXPECT_EQ(Field("Modo"), "1");
    // A greyed check box counts as unchecked.
    EXPECT_FALSE(table_.FieldByName("Attivo")->AsBoolean());
    EXPECT_TRUE(table_.FieldByName("Data")->IsNull());
    EXPECT_EQ(table_.FieldByName("Numero")->AsInteger(), 34);
    // The cipher is checked from both sides: the stored text must differ from what was typed, and
    // decrypting it must give that back.
    EXPECT_NE(Field("Password"), "parola chiave");
    EXPECT_EQ(DecryptPasswordField(Field("Password")), "parola chiave");
}

TEST_F(Binding, KeyComboWithoutSeparatorStoresNothing) {
    Record({{"Codice", "X"}});
    Codice->setEditable(true);
    // The code is the part before the separator, as B2 in B2 - Due. This text has no separator, so
    // no code is found and the old X is replaced by an empty value.
    Codice->setEditText("A1");
    table_.Edit();
    EXPECT_EQ(FormToRecord(table_, &form_, status_), "");
    table_.Post();
    EXPECT_EQ(Field("Codice"), "");
}

struct FormatErrorCase {
    const char* label;
    const char* control;
    const char* text;
    const char* field;
};

class FormatErrors : public Binding, public ::testing::WithParamInterface<FormatErrorCase> {};

TEST_P(FormatErrors, StopTheCopyFocusTheControlAndCancelThePost) {
    const FormatErrorCase& c = GetParam();
    Record({{"Nome", "prima"}, {"Numero", "5"}, {"Data", "01/01/2020"}});
    // This value is valid and differs from the stored one, so the checks at the end can tell
    // whether part of a failed copy reached the record.
    Nome->setText("dopo");
    Numero->setText("5");
    Data->setText("01/01/2020");
    // Spoils one control after all three have valid texts, so the field reported can only be the
    // one of this case. The date control is found this way too because it is a QLineEdit.
    form_.findChild<QLineEdit*>(c.control)->setText(c.text);
    table_.Edit();
    EXPECT_EQ(FormToRecord(table_, &form_, status_), c.field);
    EXPECT_EQ(S(status_->text()), "Il campo specificato non è nel formato corretto");
    EXPECT_EQ(status_->palette().color(QPalette::WindowText), QColor(Qt::red));
    // FormToRecord leaves the table in edit state after an error; ending that is up to the caller.
    table_.Cancel();

    table_.Edit();
    // PostFormRecord does the cancelling itself: the table is back in browse state and Nome still
    // reads prima, not dopo.
    EXPECT_FALSE(PostFormRecord(table_, &form_, status_));
    EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Field("Nome"), "prima");
    EXPECT_EQ(Field("Numero"), "5");
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. 31/02/2024 has the right shape but is no real day, which a check of the pattern
// alone would let through.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatErrors,
    ::testing::Values(FormatErrorCase{"LetterInANumber", "EditS_Numero", "12a", "Numero"},
                      FormatErrorCase{"DateThatDoesNotExist", "EditS_Data", "31/02/2024", "Data"},
                      FormatErrorCase{"NoDateAtAll", "EditS_Data", "domani", "Data"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Binding, FormatErrorBringsItsPageForward) {
    Record({{"Numero", "1"}});
    Numero->setText("uno");
    table_.Edit();
    EXPECT_EQ(FormToRecord(table_, &form_, status_), "Numero");
    // Numero is on the second page, index 1, while the form starts on index 0.
    EXPECT_EQ(pages_->currentIndex(), 1);
    table_.Cancel();
}

TEST_F(Binding, AppendEditAndLocateThenPost) {
    Nome->setText("Neri");
    Numero->setText("1");
    EXPECT_TRUE(AppendAndPost(table_, &form_, status_));
    Numero->setText("2");
    // Neri exists, so its record is edited and the count stays at 1; Gialli below is not found and
    // is appended, making 2.
    EXPECT_TRUE(LocateEditOrAppendAndPost(table_, &form_, status_, "Nome", "Neri"));
    EXPECT_EQ(table_.RecordCount(), 1);
    EXPECT_EQ(table_.FieldByName("Numero")->AsInteger(), 2);
    Nome->setText("Gialli");
    EXPECT_TRUE(LocateEditOrAppendAndPost(table_, &form_, status_, "Nome", "Gialli"));
    EXPECT_EQ(table_.RecordCount(), 2);
    Numero->setText("3");
    // Edits the current record, which is the one just appended for Gialli.
    EXPECT_TRUE(EditAndPost(table_, &form_, status_));
    EXPECT_EQ(table_.FieldByName("Numero")->AsInteger(), 3);
}

TEST_F(Binding, MaxLengthFollowsStringFieldsOnly) {
    SetMaxLengthFromFields(table_, &form_);
    EXPECT_EQ(Nome->maxLength(), 20);
    // An integer field sets no limit, so the control keeps Qt's default of 32767. Speciale keeps
    // it too, although its name points to a string field of 20.
    EXPECT_EQ(Numero->maxLength(), 32767);
    EXPECT_EQ(Speciale->maxLength(), 32767);
}

TEST_F(Binding, PasswordFieldUsesTheSettingsCipher) {
    TConfigurazione store(dir_.File("cfg/"), "Prova", TConfigurazione::ModoIni, SupportDatPath());
    store.WriteCrypted("Sezione", "Chiave", "segreto");
    // Compares encrypted texts, which works only as long as the cipher gives the same result for
    // the same input and key.
    EXPECT_EQ(EncryptPasswordField("segreto"), store.ReadString("Sezione", "Chiave", ""));
    EXPECT_EQ(EncryptPasswordField(""), "");
}

TEST_F(Binding, ListsFromRecords) {
    Record({{"Codice", "A1"}, {"Nome", "Uno"}, {"Numero", "10"}});
    Record({{"Codice", "B2"}, {"Nome", "Due"}, {"Numero", "20"}});
    table_.First();
    // Moves to the second record so that the RecNo check below can show that building the lists
    // walks the table and then returns to where it was.
    table_.Next();
    EXPECT_EQ(KeyDescriptionList(table_, "Codice", "Nome")->Text(), "A1 - Uno\r\nB2 - Due\r\n");
    EXPECT_EQ(FieldValueList(table_, "Nome")->CommaText(), "Uno,Due");
    EXPECT_EQ(table_.RecNo(), 2);
    TStringList target{"vecchio"};
    // The list is emptied before it is filled, so vecchio is gone from the result.
    FillListFromFields(target, table_, "Codice", "Nome", "|");
    EXPECT_EQ(target.CommaText(), "A1|Uno,B2|Due");
}

TEST_F(Binding, MenusFromRecords) {
    TMenuItem parent(&form_);
    parent.setObjectName("PopGruppi");
    TvekMemTable empty;
    empty.FieldDefs().Add("Nome", ftString, 10);
    empty.CreateTable();
    empty.Open();
    // A table without records must add no items, not even a blank one.
    MenuFromTable(&form_, &parent, empty, "Nome", nullptr);
    EXPECT_EQ(parent.SubItems()->actions().size(), 0);

    Record({{"Nome", "Uno"}, {"Numero", "10"}});
    Record({{"Nome", "Due"}, {"Numero", "20"}});
    // Item names are the parent's name, Item_ and the zero-based row, so the second row gives
    // PopGruppiItem_1. Its tag is read from Numero, here 20.
    MenuFromTableTagged(&form_, &parent, table_, "Nome", nullptr, "Numero");
    const QList<QAction*> items = parent.SubItems()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(S(items[1]->objectName()), "PopGruppiItem_1");
    EXPECT_EQ(S(items[1]->text()), "Due");
    EXPECT_EQ(static_cast<TMenuItem*>(items[1])->Tag(), 20);
}

}  // namespace

#include "BindingTest.moc"

// Loading a memo replaces its text document's objects; the controls after it still load.
TEST_F(Binding, MemoLoadedAgainLeavesTheFollowingControlsBound) {
    Record({{"Nome", "Primo"}, {"Note", "riga uno\r\nriga due"}});
    Record({{"Nome", "Secondo"}, {"Note", ""}});
    // Six loads in turn from both records, so the memo changes between two lines and none several
    // times. The last load is the second record's, and none of the first one's text may remain.
    for (int i = 0; i < 3; ++i) {
        table_.First();
        RecordToFormAll(table_, &form_);
        table_.Last();
        RecordToFormAll(table_, &form_);
    }
    EXPECT_EQ(S(Nome->text()), "Secondo");
    EXPECT_EQ(S(Note->toPlainText()), "");
}
