/*
 * Drives the settings dialog as a user would and checks what ends up in the store. The fixture
 * writes a small template and builds an ini store on it in a temporary folder; a dialog test hands
 * Run an action, which is queued as the answer to the modal form, works on the editors found by
 * key and closes the form. After that the test reads the store back. The application folder, the
 * language and the print format lister are global to the process, so they are put back after use.
 */
#include "Support/SettingsDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Sections become pages 0, 1 and 2 in this order, which Select and PageLoaded rely on. The
// attributes after FieldType are separated by commas. A key added here changes the rows that the
// tests expect.
const char* const kTemplate =
    "[Prova]\r\n"
    "K1=FieldType=STRING\r\n"
    "K2=FieldType=INTEGER,DefaultValue=7\r\n"
    "K3=FieldType=BOOL\r\n"
    "[Date]\r\n"
    "Rotta=FieldType=STRING\r\n"
    "Giorno=FieldType=DATE\r\n"
    "Dopo=FieldType=STRING\r\n"
    "[Scelte]\r\n"
    "Fissa=FieldType=FIXEDCHOICE\r\n"
    "Indice=FieldType=CHOICEINDEX\r\n"
    "FormatoStampaFT=FieldType=FIXEDCHOICE\r\n"
    "Modulo=FieldType=FILE,FileExt=pdf\r\n"
    "Ora=FieldType=TIME\r\n";

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // No language is chosen, so the page titles expected below are the bare message keys, such
        // as "Config.Prova".
        SetCurrentLanguage("");
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app/"));
        WriteFileAtomically(dir_.File("app/Config/Settings.tpl"), kTemplate);
        // The template has to be on disk, and the application folder set, before the store loads
        // it.
        store_ = std::make_unique<TConfigurazione>(dir_.File("user/Config/"), "Brumelta\\Prova",
                                                   TConfigurazione::ModoIni, "");
        store_->LoadTemplate();
        // The choices of the row "Fissa" come from a list file named after the key, in the store's
        // Config folder.
        WriteFileAtomically(store_->GetConfigDir() + "Fissa.lst", "Uno\r\nDue\r\n");
    }
    void TearDown() override {
        // Forms still queued for deletion go first, while the application folder and the language
        // tables they may use are in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetAppDir("");
        SetCurrentLanguage("Italiano");
        FreeLanguageMessages();
    }

    // Opens the dialog on `startPage`, runs `action` on it and returns the modal result.
    int Run(const std::string& startPage, std::function<int(TFormImpostazioniCustom&)> action) {
        // The answer is queued before the form opens, because ShowSettings returns only once the
        // modal dialog has closed. The cast is unchecked, so the settings form must be the first
        // modal dialog to appear.
        ui_.AnswerModal(
            [action](QDialog& d) { return action(static_cast<TFormImpostazioniCustom&>(d)); });
        // The QPointer turns null when the form is destroyed, which lets the test see that the
        // form frees itself without touching a dead object.
        QPointer<TFormImpostazioniCustom> form = ImpostazioniCustom::Create();
        const int result = form->ShowSettings(*store_, startPage);
        // Deferred deletions wait for an event loop, and none runs here after the dialog closes,
        // so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());
        return result;
    }
    static void Select(TFormImpostazioni& f, int page) {
        f.AlberoImpostazioni->setCurrentItem(f.AlberoImpostazioni->topLevelItem(page));
    }
    // Editor names of the page's rows from the top.
    static std::vector<std::string> RowsTopDown(TFormImpostazioni& f) {
        std::vector<std::string> names;
        QLayout* rows = f.PnlImpostazioni->layout();
        for (int i = 0; i < rows->count(); ++i) {
            QWidget* row = rows->itemAt(i)->widget();
            // Layout items that hold no widget, such as spacers, return null here.
            if (row == nullptr) continue;
            for (QObject* child : row->children()) {
                // An editor is recognised by its object name, "Edit_" followed by the key, so
                // labels and buttons in the row are passed over.
                if (child->objectName().startsWith("Edit_"))
                    names.push_back(S(child->objectName()));
            }
        }
        return names;
    }

    TempDir dir_;
    std::unique_ptr<TConfigurazione> store_;
    ScriptedUi ui_;
};

TEST_F(SettingsDialog, PagesFollowTheTemplateAndRowsStandLastKeyFirst) {
    Run("", [](TFormImpostazioniCustom& f) {
        EXPECT_EQ(f.AlberoImpostazioni->topLevelItemCount(), 3);
        EXPECT_EQ(S(f.AlberoImpostazioni->topLevelItem(0)->text(0)), "Config.Prova");
        EXPECT_EQ(f.PageLoaded(), 0);
        EXPECT_EQ(RowsTopDown(f), (std::vector<std::string>{"Edit_K3", "Edit_K2", "Edit_K1"}));
        // K2 has nothing stored, so the 7 is the template's DefaultValue.
        EXPECT_EQ(S(static_cast<TEdit*>(f.Editor("K2"))->text()), "7");
        // isVisibleTo asks whether the panel would show if the form did, so the answer does not
        // depend on the form being on screen.
        EXPECT_FALSE(f.PnlHint->isVisibleTo(&f));
        f.BtnAnnullaClick();
        return f.result();
    });
    EXPECT_EQ(ReadFileBytes(store_->GetConfigDir() + "Lingua.lst"), "");
    EXPECT_EQ(ReadFileBytes(PathJoin(UserAppDir(), "Temp/SettingsTree.ini")),
              "Config.Prova\r\nConfig.Date\r\nConfig.Scelte\r\n");
}

TEST_F(SettingsDialog, PageHintComesFromTheLanguageFile) {
    WriteFileAtomically(dir_.File("prova.lng"),
                        "*Config.Prova.Hint=Le impostazioni <b>base</b>\r\n");
    LoadLanguageMessages(dir_.File("prova.lng"));
    Run("prova", [](TFormImpostazioniCustom& f) {
        EXPECT_TRUE(f.PnlHint->isVisibleTo(&f));
        // The markup is expected back unchanged, as the text of the box's lines.
        EXPECT_EQ(f.HintBox->Lines().Text(), "Le impostazioni <b>base</b>\r\n");
        f.BtnAnnullaClick();
        return f.result();
    });
}

TEST_F(SettingsDialog, ConfirmSavesThePageShown) {
    EXPECT_EQ(Run("",
                  [](TFormImpostazioniCustom& f) {
                      static_cast<TEdit*>(f.Editor("K1"))->setText("testo");
                      static_cast<TCheckBox*>(f.Editor("K3"))->setChecked(true);
                      f.BtnConfermaClick();
                      return f.result();
                  }),
              mrOk);
    EXPECT_EQ(store_->ReadString("Prova", "K1", ""), "testo");
    EXPECT_TRUE(store_->ReadBool("Prova", "K3", false));
    // K2 was not touched; the 7 must win over the fallback of 0 given here.
    EXPECT_EQ(store_->ReadInteger("Prova", "K2", 0), 7);
}

TEST_F(SettingsDialog, CancelRestoresAPageLeftEarlierAndSoDoesTheCloseBox) {
    store_->WriteString("Prova", "K1", "originale");
    // Both rounds use the same store and "originale" is written only once, so the second round
    // also depends on the first having restored it.
    for (bool closeBox : {false, true}) {
        Run("Prova", [closeBox](TFormImpostazioniCustom& f) {
            static_cast<TEdit*>(f.Editor("K1"))->setText("cambiato");
            // Changing page first leaves the edited one, so a cancel that dealt only with the page
            // shown would miss K1.
            Select(f, 1);
            EXPECT_EQ(f.PageLoaded(), 1);
            if (closeBox) {
                // QDialog turns its close box into a call of reject, so this stands for closing
                // the window.
                f.reject();
            } else {
                f.BtnAnnullaClick();
            }
            return f.result();
        });
        EXPECT_EQ(store_->ReadString("Prova", "K1", ""), "originale") << "close box " << closeBox;
    }
}

TEST_F(SettingsDialog, ClearedNumberShowsZero) {
    Run("", [](TFormImpostazioniCustom& f) {
        auto* edit = static_cast<TEdit*>(f.Editor("K2"));
        edit->setText("");
        EXPECT_EQ(S(edit->text()), "0");
        // Text that is not wholly a number gives 0; the leading 12 is not kept.
        edit->setText("12a");
        EXPECT_EQ(S(edit->text()), "0");
        f.BtnAnnullaClick();
        return f.result();
    });
}

TEST_F(SettingsDialog, DateThatDoesNotReadIsSkippedAndNeverOverwritten) {
    store_->WriteString("Date", "Rotta", "prima");
    store_->WriteString("Date", "Giorno", "31/02/2024 non data");
    store_->WriteString("Date", "Dopo", "dopo");
    // The warning comes up while the page loads, inside Run, so its answer must be queued
    // beforehand.
    ui_.AnswerMessage(IDOK);
    Run("Date", [](TFormImpostazioniCustom& f) {
        // The disabled editor marks the row as skipped: confirming must leave its stored text as
        // it was, checked below. Rows on both sides of it are looked at, so the test holds
        // whichever end loading starts from.
        EXPECT_FALSE(f.Editor("Giorno")->isEnabled());
        // The rows after the bad one still load.
        EXPECT_EQ(S(static_cast<TEdit*>(f.Editor("Rotta"))->text()), "prima");
        EXPECT_EQ(S(static_cast<TEdit*>(f.Editor("Dopo"))->text()), "dopo");
        f.BtnConfermaClick();
        return f.result();
    });
    EXPECT_NE(ui_.History()[0].text.find("is not a valid date"), std::string::npos);
    EXPECT_EQ(store_->ReadString("Date", "Giorno", ""), "31/02/2024 non data");
    EXPECT_EQ(store_->ReadString("Date", "Dopo", ""), "dopo");
}

TEST_F(SettingsDialog, DatesUseTheStoresEncodingAndReadOlderTexts) {
    // Written as plain text with WriteString, to stand for a date that WriteDate did not store.
    store_->WriteString("Date", "Giorno", "15/03/2021");
    Run("Date", [](TFormImpostazioniCustom& f) {
        auto* date = static_cast<QDateEdit*>(f.Editor("Giorno"));
        EXPECT_EQ(date->date(), QDate(2021, 3, 15));
        date->setDate(QDate(2024, 2, 29));
        f.BtnConfermaClick();
        return f.result();
    });
    // ReadDate falls back to 0, so this equality also shows that the saved text reads as a date.
    // The second opening then checks that the dialog can read what it wrote itself.
    EXPECT_EQ(store_->ReadDate("Date", "Giorno", 0), EncodeDate(2024, 2, 29));
    Run("Date", [](TFormImpostazioniCustom& f) {
        EXPECT_EQ(static_cast<QDateEdit*>(f.Editor("Giorno"))->date(), QDate(2024, 2, 29));
        f.BtnAnnullaClick();
        return f.result();
    });
}

TEST_F(SettingsDialog, ChoiceRowsAndFileFilter) {
    // "Tre" is not in Fissa.lst, which holds only "Uno" and "Due", and 5 is beyond the choices of
    // "Indice"; both rows therefore open with nothing selected, index -1.
    store_->WriteString("Scelte", "Fissa", "Tre");
    store_->WriteInteger("Scelte", "Indice", 5);
    Run("Scelte", [](TFormImpostazioniCustom& f) {
        auto* fissa = static_cast<TComboBox*>(f.Editor("Fissa"));
        EXPECT_EQ(fissa->count(), 2);
        EXPECT_EQ(fissa->currentIndex(), -1);
        EXPECT_EQ(static_cast<TComboBox*>(f.Editor("Indice"))->currentIndex(), -1);
        auto* formats = static_cast<TComboBox*>(f.Editor("FormatoStampaFT"));
        // With no lister registered only the default entry is offered.
        EXPECT_EQ(formats->count(), 1);
        EXPECT_EQ(S(formats->itemText(0)), "Predefinito");
        EXPECT_EQ(static_cast<TFileNameEdit*>(f.Editor("Modulo"))->Filter, "File PDF(*.PDF)|*.pdf");
        // The dialog makes no editor for the type TIME, so looking one up gives null; code that
        // walks the keys must expect that.
        EXPECT_EQ(f.Editor("Ora"), nullptr);
        // Confirming writes what the rows show, not what was stored: the unmatched "Tre" becomes
        // empty and the 5 becomes -1.
        f.BtnConfermaClick();
        return f.result();
    });
    // Stored empty, which the store reads as absent.
    EXPECT_EQ(store_->ReadString("Scelte", "Fissa", "x"), "x");
    EXPECT_EQ(store_->ReadInteger("Scelte", "Indice", 0), -1);
}

TEST_F(SettingsDialog, PrintFormatsComeFromTheRegisteredLister) {
    // The lister receives the end of the key, "FT" for "FormatoStampaFT", and its names follow the
    // default entry, so "Elegante" is at index 1.
    SetPrintFormatLister([](const std::string& type) {
        return type == "FT" ? std::vector<std::string>{"Elegante"} : std::vector<std::string>{};
    });
    Run("Scelte", [](TFormImpostazioniCustom& f) {
        auto* formats = static_cast<TComboBox*>(f.Editor("FormatoStampaFT"));
        EXPECT_EQ(formats->count(), 2);
        EXPECT_EQ(S(formats->itemText(1)), "Elegante");
        f.BtnAnnullaClick();
        return f.result();
    });
    // The lister outlives the fixture; left in place it would add an entry to the page in other
    // tests.
    SetPrintFormatLister(nullptr);
}

// A new key file ("Support.dat" replaced) makes the stored password unreadable: the row says
// so, stays open for a new password and keeps the old value until one is typed.
TEST_F(SettingsDialog, APasswordThatNoLongerDeciphersCanBeEnteredAgain) {
    WriteFileAtomically(
        dir_.File("app/Config/Settings.tpl"),
        "[Posta]\r\nServer=FieldType=STRING\r\nPassword=FieldType=CRYPTEDSTRING\r\n");
    WriteFileAtomically(dir_.File("Support.dat"), "prima chiave");
    // SetUp's store loaded the earlier template and has no key file, so a new one is built on the
    // files just written.
    store_ = std::make_unique<TConfigurazione>(dir_.File("user/Config/"), "Brumelta\\Prova",
                                               TConfigurazione::ModoIni, dir_.File("Support.dat"));
    store_->LoadTemplate();
    store_->WriteCrypted("Posta", "Password", "segreta");
    // The key changes under an open store, which must notice it without being built again.
    WriteFileAtomically(dir_.File("Support.dat"), "chiave nuova");
    // ReadString returns the stored cipher text as it is, so the round that types nothing can be
    // checked for leaving it alone.
    const std::string unreadable = store_->ReadString("Posta", "Password", "");

    for (const char* typed : {"", "nuova"}) {
        ui_.AnswerMessage(IDOK);
        Run("Posta", [typed](TFormImpostazioniCustom& f) {
            auto* edit = static_cast<TEdit*>(f.Editor("Password"));
            EXPECT_TRUE(edit->isEnabled());
            EXPECT_EQ(S(edit->text()), "");
            if (*typed != 0) {
                edit->setFocus();
                // Key clicks go through the widget as real typing does and emit textEdited, which
                // setText would not.
                QTest::keyClicks(edit, typed);
            }
            f.BtnConfermaClick();
            return f.result();
        });
        const auto& asked = ui_.History();
        EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const ScriptedUi::Asked& a) {
            return a.what == "message" &&
                   a.text.find("Inserire di nuovo il valore") != std::string::npos;
        }));
        if (*typed == 0) {
            EXPECT_EQ(store_->ReadString("Posta", "Password", ""), unreadable);
        }
    }
    // Reading it back shows that the new password was enciphered with the new key.
    EXPECT_EQ(store_->ReadCrypted("Posta", "Password", ""), "nuova");
}

TEST(SettingsDialogTexts, FileFilter) {
    // The extension is in capitals in the label and as given in the pattern; without an extension
    // there is no filter at all.
    EXPECT_EQ(FileSettingFilter("pdf"), "File PDF(*.PDF)|*.pdf");
    EXPECT_EQ(FileSettingFilter(""), "");
}

}  // namespace
