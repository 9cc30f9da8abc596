/*
 * Exercises language files from disk to screen. In a .lng file, lines that start with an asterisk
 * feed the message table read by GetLangText, while the others, keyed form.component.property,
 * give controls their texts. LoadLanguageMessages fills the table alone; ApplyLanguage also
 * translates a form, and TranslateComponentTree does that part from lines already in memory. The
 * table and the program folder are shared by the whole process, so tests that touch them reset
 * both.
 */
#include "Support/Lingua.h"
#include "Support/Traduzione.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QDialog>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "platform/base/Codec.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A program folder of its own with a "Langs" folder; the message table starts empty.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(tmp_.Path());
        FreeLanguageMessages();
    }
    // Runs before tmp_ is destroyed, so the program folder does not go on naming a temporary
    // folder that belonged to this test.
    void TearDown() override {
        FreeLanguageMessages();
        SetAppDir("");
    }
    // Makes the Langs folder only on the first write, which lets a test start without one. Binary
    // mode keeps the mixed line ends and high bytes as given, and the temporary stream closes at
    // the end of its statement, so the file is complete when the path is returned.
    std::string Write(const std::string& language, const std::string& bytes) {
        std::filesystem::create_directories(tmp_.File("Langs"));
        std::string path = tmp_.File("Langs/" + language + ".lng");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TempDir tmp_;
};

TEST_F(LanguageTest, WithoutALanguageEveryLookupGivesItsDefault) {
    EXPECT_EQ(GetLangText("MsgErr.Any", "Testo"), "Testo");
}

// The file mixes CR LF, LF and CR line ends, and its last line has no terminator, yet each line
// counts. A key runs from after the asterisk to the first equals sign, blanks included, so
// "MsgErr.Blank " is found only with its trailing blank and MsgErr.Eq yields "a=b=c". Keys ignore
// case and the first duplicate wins. An empty value, a missing equals sign or a missing asterisk
// leads to the default.
TEST_F(LanguageTest, MessageLookupRules) {
    std::string path = Write("Prova",
                             "*MsgErr.Empty=\r\n"
                             "*MsgErr.Dup=primo\n"
                             "*MSGERR.DUP=secondo\r"
                             "*MsgErr.Blank =con blank\r\n"
                             "*MsgErr.Eq=a=b=c\r\n"
                             "MsgErr.NoStar=non messaggio\r\n"
                             "*MsgErr.NoEquals\r\n"
                             "*MsgErr.Last=\xE8 fine");
    LoadLanguageMessages(path);
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"MsgErr.Empty", "default"},    {"msgerr.dup", "primo"},
        {"MsgErr.Dup", "primo"},        {"MsgErr.Blank", "default"},
        {"MsgErr.Blank ", "con blank"}, {"MsgErr.Eq", "a=b=c"},
        {"MsgErr.NoStar", "default"},   {"*MsgErr.Dup", "default"},
        {"MsgErr.NoEquals", "default"}, {"MsgErr.Last", "\xE8 fine"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLangText(c.key, "default"), c.expected) << c.key;
}

TEST_F(LanguageTest, AMissingFileFallsBackToEnglishAndSaysSo) {
    Write("English", "*Message.Error=Error\r\n");
    LoadLanguageMessages(tmp_.File("Langs/Klingon.lng"));
    EXPECT_EQ(GetLangText("Message.Error", "Errore"), "Error");

    // Without this the English text loaded above could still answer the lookup at the end and hide
    // a failed fallback.
    FreeLanguageMessages();
    std::filesystem::remove(tmp_.File("Langs/English.lng"));
    ScriptedUi ui;
    // The answer is queued before the load because the box opens inside that call.
    ui.AnswerMessage(IDOK);
    LoadLanguageMessages(tmp_.File("Langs/Klingon.lng"));
    EXPECT_EQ(ui.Last().caption, "Error!");
    EXPECT_EQ(ui.Last().text, "Language file not found.\nUsing default language.");
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
    EXPECT_EQ(GetLangText("Message.Error", "Errore"), "Errore");
}

// The messages fall back to English but the form does not: the English file has a caption for
// BtnOk, and the button still keeps its designed text. The single box shows that the missing file
// is reported once, not once for the messages and again for the form.
TEST_F(LanguageTest, ApplyingAMissingLanguageKeepsTheFormAndShowsOneBox) {
    Write("English", "*Message.Error=Error\r\nFormProva.BtnOk.Caption=OK\r\n");
    QDialog form;
    form.setObjectName("FormProva");
    auto* button = new TBitBtn("Conferma", &form);
    button->setObjectName("BtnOk");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    ApplyLanguage(&form, "Klingon");
    EXPECT_EQ(GetLangText("Message.Error", "Errore"), "Error");
    EXPECT_EQ(button->text(), QString("Conferma"));
    EXPECT_EQ(ui.History().size(), 1u);
}

// A form with one control of each kind the translation table treats differently.
class TranslatedForm : public ::testing::Test {
protected:
    void SetUp() override {
        form_.setObjectName("FormProva");
        form_.setWindowTitle("Titolo");
        Add<TLabel>("LblNota")->setText("Nota");
        Add<TBitBtn>("BtnConferma")->setText("Conferma");
        Add<TComboBox>("ComboTipo")->addItems({"a", "b"});
        Add<TEdit>("EditS_Nome")->setText("vuoto");
        Add<TSecretPanel>("Segreto");
        Add<THintBox>("HintBoxInfo");
        auto* view = Add<TListView>("ListaCampi");
        view->setColumnCount(2);
        view->setHeaderLabels({"Campo", "Valore"});
        auto* pages = Add<TPageControl>("Pagine");
        auto* sheet = new TTabSheet;
        sheet->setObjectName("TabGenerale");
        // The sheet gets its object name from the line before, and its caption lives on the page
        // control's tab. That is why the translation of TabGenerale is later checked through
        // tabText.
        sheet->AddTo(*pages, "Generale");
        auto* item = new TMenuItem(&form_);
        item->setObjectName("PopEsci");
        item->setText("Esci");
    }
    // The form is the parent and so owns the control; callers use the returned pointer but must
    // not delete it.
    template <class T>
    T* Add(const char* name) {
        auto* control = new T(&form_);
        control->setObjectName(name);
        return control;
    }
    template <class T>
    T* Find(const char* name) {
        return form_.findChild<T*>(name);
    }
    // Bypasses files and the message table: the text is split into lines and applied straight to
    // the form, so these tests need no program folder.
    void Translate(const std::string& text) {
        TStringList lines;
        lines.SetText(text);
        TranslateComponentTree(&form_, lines);
    }
    QDialog form_;
};

// Covers the differences between classes. The form's own texts use its name twice in the key, and
// a list view's columns are keyed Col_ plus the index, with an untranslated column keeping its
// header. In Items, "primo", an empty piece and "terzo" make three entries that replace the two
// designed ones, and the trailing separator adds none. Lines also lose the blanks around their
// last piece.
TEST_F(TranslatedForm, EachClassGetsTheTextsItsRowNames) {
    Translate(
        "FormProva.FormProva.Caption=Title\r\n"
        "FormProva.FormProva.Hint=Form hint\r\n"
        "FormProva.LblNota.Caption=Riga uno\xA7riga due\r\n"
        "FormProva.LblNota.Hint=Suggerimento\r\n"
        "FormProva.BtnConferma.Caption=Uno\xA7"
        "due\r\n"
        "formprova.btnconferma.hint=Conferma i dati\r\n"
        "FormProva.ComboTipo.Items=primo\xA7\xA7terzo\xA7\r\n"
        "FormProva.EditS_Nome.Caption=Mario\r\n"
        "FormProva.Segreto.Lines=uno\xA7 due  \r\n"
        "FormProva.HintBoxInfo.Lines=Prima\xA7\xA7<b>Terza</b> \r\n"
        "FormProva.ListaCampi.Col_0.Caption=Field\r\n"
        "FormProva.TabGenerale.Caption=General\r\n"
        "FormProva.PopEsci.Caption=Exit\r\n");
    EXPECT_EQ(S(form_.windowTitle()), "Title");
    EXPECT_EQ(S(form_.toolTip()), "Form hint");
    EXPECT_EQ(S(Find<TLabel>("LblNota")->text()), "Riga uno\nriga due");
    EXPECT_EQ(S(Find<TLabel>("LblNota")->toolTip()), "Suggerimento");
    // A label turns the \xA7 byte into a line break, whereas a button keeps it. The literal is in
    // two parts because the d of "due" is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(S(Find<TBitBtn>("BtnConferma")->text()),
              "Uno\xA7"
              "due");
    EXPECT_EQ(S(Find<TBitBtn>("BtnConferma")->toolTip()), "Conferma i dati");
    auto* combo = Find<TComboBox>("ComboTipo");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(S(combo->itemText(0)), "primo");
    EXPECT_EQ(S(combo->itemText(1)), "");
    EXPECT_EQ(S(combo->itemText(2)), "terzo");
    EXPECT_EQ(S(Find<TEdit>("EditS_Nome")->text()), "Mario");
    EXPECT_EQ(Find<TSecretPanel>("Segreto")->Lines(), (QStringList{"uno", "due"}));
    EXPECT_EQ(Find<THintBox>("HintBoxInfo")->Lines().ToVector(),
              (std::vector<std::string>{"Prima", "", "<b>Terza</b>"}));
    auto* view = Find<TListView>("ListaCampi");
    EXPECT_EQ(S(view->headerItem()->text(0)), "Field");
    EXPECT_EQ(S(view->headerItem()->text(1)), "Valore");
    EXPECT_EQ(S(Find<TPageControl>("Pagine")->tabText(0)), "General");
    EXPECT_EQ(S(form_.findChild<TMenuItem*>("PopEsci")->text()), "Exit");
}

// An empty value counts as no translation, so the empty Items entry leaves the two designed items
// instead of clearing the list. The entry for Altro names another form and must not reach the
// button of the same name here.
TEST_F(TranslatedForm, MissingOrEmptyEntriesKeepTheDesignedTexts) {
    Translate(
        "FormProva.LblNota.Caption=\r\nFormProva.ComboTipo.Items=\r\nAltro.BtnConferma.Caption="
        "X\r\n");
    EXPECT_EQ(S(form_.windowTitle()), "Titolo");
    EXPECT_EQ(S(Find<TLabel>("LblNota")->text()), "Nota");
    EXPECT_EQ(S(Find<TBitBtn>("BtnConferma")->text()), "Conferma");
    EXPECT_EQ(Find<TComboBox>("ComboTipo")->count(), 2);
    EXPECT_EQ(S(Find<TEdit>("EditS_Nome")->text()), "vuoto");
}

// A subclass with a class name of its own: labels are matched by exact name, edits by kind.
class TEtichettaSpeciale : public TLabel {
    Q_OBJECT
public:
    using TLabel::TLabel;
};
// Q_OBJECT gives the subclass a class name of its own; without it Qt would report the base class's
// name and the exact-name rule would go untested. Because such classes are declared in a source
// file, the moc output has to be included at its end.
class TEditSpeciale : public TEdit {
    Q_OBJECT
public:
    using TEdit::TEdit;
};

TEST_F(TranslatedForm, ALabelSubclassIsLeftAloneAnEditSubclassIsTranslated) {
    Add<TEtichettaSpeciale>("LblSpeciale")->setText("Designed");
    Add<TEditSpeciale>("EditSpeciale")->setText("Designed");
    Translate(
        "FormProva.LblSpeciale.Caption=Tradotto\r\nFormProva.EditSpeciale.Caption=Tradotto\r\n");
    EXPECT_EQ(S(Find<QLabel>("LblSpeciale")->text()), "Designed");
    EXPECT_EQ(S(Find<QLineEdit>("EditSpeciale")->text()), "Tradotto");
}

// The second Caption entry is ignored because the first match wins, and Hint, though present, is
// empty and so yields the default just as the absent Lines entry does.
TEST(ComponentTexts, KeysAreFoundWithoutRegardToCaseAndEmptyMeansDefault) {
    TStringList lines{"FormA.Btn.Caption=Vai", "FormA.Btn.Hint=", "FormA.Btn.Caption=Secondo"};
    EXPECT_EQ(GetCaptionText(lines, "forma", "BTN", "def"), "Vai");
    EXPECT_EQ(GetHintText(lines, "FormA", "Btn", "def"), "def");
    EXPECT_EQ(GetComponentText(lines, "FormA", "Btn", "Lines", "def"), "def");
}

// A separator closes a piece, and text left after the last one forms a final piece. So "\xA7"
// alone gives one empty piece, empty text gives none, and "a\xA7\xA7b\xA7" gives "a", "" and "b".
// With trim set, only the final piece loses its outer blanks: " a \xA7 b " becomes " a " and "b".
TEST(SectionSplit, TheSplitRuleOfItemsAndLines) {
    struct Case {
        const char* text;
        bool trim;
        std::vector<std::string> expected;
    } cases[] = {
        {"a\xA7\xA7"
         "b\xA7",
         false,
         {"a", "", "b"}},
        {"\xA7", false, {""}},
        {"", false, {}},
        {"\xA7x", false, {"", "x"}},
        {" a \xA7 b ", true, {" a ", "b"}},
        {" a \xA7 b ", false, {" a ", " b "}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitAtSection(c.text, c.trim), c.expected) << c.text;
}

// Listing creates the folder as a side effect. Names come back without their extension and in
// alphabetical order, although Italiano is written first, and the .txt file is left out.
TEST_F(LanguageTest, LanguagesAreTheLngFilesAndTheFolderIsMadeWhenMissing) {
    EXPECT_EQ(ListLanguages().Count(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(tmp_.File("Langs")));
    Write("Italiano", "");
    Write("English", "");
    std::ofstream(tmp_.File("Langs/Note.txt")) << "x";
    EXPECT_EQ(ListLanguages().ToVector(), (std::vector<std::string>{"English", "Italiano"}));
}

TEST(InstalledLanguages, TheDefaultLanguageAndTheFallbackAreThere) {
    // Uses the language files of the source tree. ZV_SOURCE_DIR must expand to a string literal,
    // since it is joined to the next literal at compile time.
    SetAppDir(ZV_SOURCE_DIR "/Support/data/");
    QDialog form;
    form.setObjectName("FormUrlLauncher");
    // No box may show: the program's default language is installed.
    ApplyLanguage(&form, "Italiano");
    // The default "?" appears in neither expected text, so a missing entry cannot pass as a
    // translation.
    EXPECT_EQ(GetLangText("Message.Error", "?"), "Errore");
    ApplyLanguage(&form, "English");
    EXPECT_EQ(GetLangText("Message.Error", "?"), "Error");
    EXPECT_EQ(S(form.windowTitle()), "Error starting the browser");
    FreeLanguageMessages();
    SetAppDir("");
}

// Counts its live instances in the caller's variable, which must outlive every instance because it
// is held by reference.
struct TBoxed : TObject {
    explicit TBoxed(int& alive) : alive_(alive) { ++alive_; }
    ~TBoxed() override { --alive_; }
    int& alive_;
};

// Duplicates are stored but cannot be reached by lookup: both objects are alive although GetObject
// returns only the first, and leaving the block must free the hidden one as well. Text and object
// lookups do not mix, so a name added with an object has an empty text and a name added with text
// has a null object.
TEST(SimpleDictionary, FirstEntryWinsAndObjectsAreOwned) {
    int alive = 0;
    {
        TSimpleDictionary dict;
        dict.Add("Chiave", "uno");
        dict.Add("CHIAVE", "due");
        auto* first = new TBoxed(alive);
        dict.AddObject("Oggetto", first);
        dict.AddObject("oggetto", new TBoxed(alive));
        EXPECT_EQ(dict.Get("chiave"), "uno");
        EXPECT_EQ(dict.Get("Oggetto"), "");
        EXPECT_EQ(dict.Get("assente"), "");
        EXPECT_EQ(dict.GetObject("OGGETTO"), first);
        EXPECT_EQ(dict.GetObject("Chiave"), nullptr);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace

#include "LinguaTest.moc"
