// Every form of the support library rendered offscreen, narrow and wide, with the installed
// language file and pictures: the PNGs land in renders/ of the test folder, and what a user
// would see as broken fails the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>

#include "Support/AnteprimaStampa.h"
#include "Support/Avanzamento.h"
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/Configurazione.h"
#include "Support/DataSetModel.h"
#include "Support/Controlli.h"
#include "Support/ErrorReportDialog.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "Support/Log.h"
#include "Support/LogViewer.h"
#include "Support/Memo.h"
#include "Support/SettingsDialog.h"
#include "Support/Sistema.h"
#include "Support/StandardPrompt.h"
#include "Support/Suggerimenti.h"
#include "Support/VisualizzaTabella.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

const QSize kNarrow(420, 320);
const QSize kWide(900, 600);

// Renders the form once per size and joins the findings, one per line, so an empty string means
// that neither size had a problem. With png "FormMemo" the two renders are named FormMemo_narrow
// and FormMemo_wide, and a finding of the first starts with "narrow: ", the suffix without its
// underscore. A caller passes its own narrow size when the form is not meant to go down to 420 by
// 320.
std::string Problems(QWidget& form, const std::string& png, QSize narrow = kNarrow) {
    std::string all;
    // The suffixes are made std::string explicitly so that both pairs have one type, which the
    // braced list needs, and so that they can be appended to png.
    for (const auto& [size, suffix] :
         {std::pair{narrow, std::string("_narrow")}, std::pair{kWide, std::string("_wide")}}) {
        for (const std::string& p : RenderProblems(form, size, png + suffix))
            all += suffix.substr(1) + ": " + p + "\n";
    }
    return all;
}

// The program folder of the build, with the installed pictures, language files and settings
// template; the user's data in a folder of the test.
class FormRender : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(ZV_APP_DIR);
        SetCurrentLanguage("Italiano");
        // The path is built from AppDir(), so SetAppDir has to come first.
        LoadLanguageMessages(PathJoin(AppDir(), "Langs/Italiano.lng"));
    }
    void TearDown() override {
        // Objects released with deleteLater wait for an event loop that handles DeferredDelete.
        // They are flushed here, while the language messages and the program folder are still in
        // place for their destructors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeLanguageMessages();
        SetAppDir("");
    }
    // Runs `check` on the dialog that the call inside `show` opens modally.
    template <class TForm>
    void OnModal(std::function<void(TForm&)> check) {
        // Only registers the answer, so OnModal must come before the call that opens the dialog.
        // The cast is unchecked: TForm has to be the class of the dialog that really opens.
        // `check` is copied into the answer because it runs after OnModal has returned; what a
        // check captures by reference must live until the dialog has closed.
        ui_.AnswerModal([check](QDialog& d) {
            check(static_cast<TForm&>(d));
            d.hide();
            // The opener sees a cancelled dialog, so these tests do not go down the path of a
            // confirmed one.
            return static_cast<int>(mrCancel);
        });
    }

    TempDir dir_;
    ScriptedUi ui_;
};

TEST_F(FormRender, Memo) {
    // A QPointer turns null if the form destroys itself, and the delete at the end then does
    // nothing.
    QPointer<TFormMemo> form = Memo::Create();
    form->SetText("Consegna al piano terra.\r\nCitofonare Bianchi.");
    EXPECT_EQ(Problems(*form, "FormMemo"), "");
    delete form;
}

TEST_F(FormRender, Progress) {
    QPointer<TFormAvanzamento> form = Avanzamento::Create();
    form->Avvia("Esporta ODBC", "In attesa", true);
    // Taken after the start and before the long status, so that the comparison below sees only the
    // effect of the status text.
    const int width = form->width();
    form->Aggiorna(
        "Esportazione delle righe dei documenti dell'anno 2026 verso il database esterno in corso",
        40, 100);
    // Layout changes travel as posted events. Without handling them the window would still have
    // its old width and the check would prove nothing.
    QCoreApplication::processEvents();
    // A long status wraps: the window keeps its width in the middle of a run.
    EXPECT_EQ(form->width(), width);
    EXPECT_EQ(Problems(*form, "FormAvanzamento"), "");
    delete form;
}

TEST_F(FormRender, Prompt) {
    OnModal<TFormStandardPrompt>(
        [](TFormStandardPrompt& f) { EXPECT_EQ(Problems(f, "FormStandardPrompt"), ""); });
    StandardPrompt::Create()->Prompt("Inserire ordine di riferimento", "Ordine");
}

TEST_F(FormRender, CheckList) {
    TStringList items;
    for (const char* item : {"Fattura 12/2026", "Fattura 13/2026", "Nota di credito 2/2026"})
        items.Add(item);
    // The check runs inside Execute, while the dialog is open with its three items.
    OnModal<TFormConfermaLista>(
        [](TFormConfermaLista& f) { EXPECT_EQ(Problems(f, "FormConfermaLista"), ""); });
    ConfermaLista::Create()->Execute("Documenti da replicare",
                                     "Premere <b>Conferma</b> per replicare i documenti scelti",
                                     items, true, false, false, 320, 460, 90);
}

TEST_F(FormRender, TableViewer) {
    TvekMemTable table;
    table.FieldDefs().Add("Codice", ftString, 10);
    table.FieldDefs().Add("Prezzo", ftFloat);
    table.FieldDefs().Add("Pezzi", ftInteger);
    table.CreateTable();
    table.Open();
    // The cast holds because Prezzo was defined as ftFloat above. The format groups thousands and
    // keeps two decimals, so 1890 is expected as "1.890,00" in the viewer.
    static_cast<TFloatField*>(table.FieldByName("Prezzo"))->DisplayFormat = ",0.00";
    table.Append();
    table.FieldByName("Codice")->SetAsString("A1");
    table.FieldByName("Prezzo")->SetAsFloat(1890);
    table.FieldByName("Pezzi")->SetAsInteger(18);
    // Ends the insertion begun by Append, so the viewer is opened on a stored record.
    table.Post();
    OnModal<TFormVisualizzaTabella>([](TFormVisualizzaTabella& f) {
        EXPECT_EQ(Problems(f, "FormVisualizzaTabella"), "");
        EXPECT_TRUE(f.PnlHint->isVisible());
        // Numbers right-aligned, in the field's display format.
        EXPECT_EQ(S(f.Model->index(0, 1).data().toString()), "1.890,00");
        // Masked rather than compared, since the role's value can also hold a vertical alignment.
        EXPECT_TRUE(f.Model->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    });
    VisualizzaTabella::Create()->MostraTabella(
        "Gli articoli <b>sotto scorta</b> del magazzino principale", table, {}, {}, {}, 0);
}

TEST_F(FormRender, PrintPreview) {
    TFormAnteprimaStampa* form = AnteprimaStampa::CreateDefault();
    // The test deletes the form itself, so closing it must not destroy it first.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // A maximized or full-screen window would not take on the two sizes of the render.
    form->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(Problems(*form, "FormAnteprimaStampa"), "");
    delete form;
}

TEST_F(FormRender, ErrorReport) {
    // Built directly and filled by hand, so no modal answer is needed here.
    TFormExceptMessage form;
    form.setWindowTitle(Q("Segnalazione errore"));
    form.MemoErrore->setPlainText(Q("Impossibile aprire la tabella Clienti."));
    EXPECT_EQ(Problems(form, "FormExceptMessage"), "");
}

TEST_F(FormRender, LogViewer) {
    TStringList lines;
    lines.Add("Mail a rossi@example.com inviata=0");
    lines.Add("Mail a bianchi@example.com non inviata=2");
    OnModal<TFormLogViewer>([](TFormLogViewer& f) { EXPECT_EQ(Problems(f, "FormLogViewer"), ""); });
    ShowLogViewer("Mail non inviate", lines, 400, 300);
}

TEST_F(FormRender, Advice) {
    TFormSuggerimenti form;
    TStringList lines;
    lines.Add(
        "Il <b>codice fiscale</b> del cliente si controlla da solo quando si esce dal campo.");
    form.HintBox->SetLines(lines);
    form.setWindowTitle(Q("Suggerimenti"));
    EXPECT_EQ(Problems(form, "FormSuggerimenti"), "");
}

TEST_F(FormRender, UrlLauncher) {
    // Registered first, because MostraUrl opens the dialog modally and the check runs before it
    // returns.
    OnModal<TFormUrlLauncher>(
        [](TFormUrlLauncher& f) { EXPECT_EQ(Problems(f, "FormUrlLauncher"), ""); });
    TFormUrlLauncher form;
    form.MostraUrl("https://www.example.com/assistenza/richiesta?id=20261226");
}

// The settings dialog with the installed template and language file: real captions and page
// hints, never key names.
TEST_F(FormRender, Settings) {
    // Written first, because the store below is handed the path of this file.
    WriteFileAtomically(dir_.File("Support.dat"), "chiave di prova");
    TConfigurazione store(dir_.File("user/Config/"), "Brumelta\\Prova", TConfigurazione::ModoIni,
                          dir_.File("Support.dat"));
    store.LoadTemplate();
    // Without sections the loop over the pages would run zero times and the test would pass
    // without checking anything.
    ASSERT_GT(store.SectionCount(), 0) << "no settings template next to the tests";
    // The store is captured by reference, which holds because the dialog opens and closes within
    // ShowSettings, while the store is still in scope.
    OnModal<TFormImpostazioniCustom>([&store](TFormImpostazioniCustom& f) {
        for (int page = 0; page < f.AlberoImpostazioni->topLevelItemCount(); ++page) {
            f.AlberoImpostazioni->setCurrentItem(f.AlberoImpostazioni->topLevelItem(page));
            // The page number serves as the section number too, so the top-level items of the tree
            // have to keep the order of the store's sections.
            const std::string section = store.GetSectionName(page);
            // rfind with position 0 is a test for a prefix: a caption beginning with "Config." is
            // a key that found no translation.
            EXPECT_NE(S(f.LblSezione->text()).rfind("Config.", 0), 0u) << section;
            // Asks about the panel in relation to the dialog, so the result does not depend on the
            // dialog itself being on screen.
            EXPECT_TRUE(f.PnlHint->isVisibleTo(&f)) << section << " has no page hint";
            // Narrow is the dialog's designed size.
            EXPECT_EQ(Problems(f, "FormImpostazioni_" + section, QSize(580, 423)), "") << section;
        }
    });
    QPointer<TFormImpostazioniCustom> form = ImpostazioniCustom::Create();
    form->ShowSettings(store, "");
}

// Every page and every setting of the installed template has its caption and hint in each
// installed language, so the dialog never shows a key name.
class InstalledSettingTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledSettingTexts, EveryPageAndSettingHasCaptionAndHint) {
    TempDir dir;
    SetAppDir(ZV_APP_DIR);
    LoadLanguageMessages(PathJoin(AppDir(), std::string("Langs/") + GetParam() + ".lng"));
    TConfigurazione store(dir.File("Config/"), "Brumelta\\Prova", TConfigurazione::ModoIni, "");
    store.LoadTemplate();
    ASSERT_GT(store.SectionCount(), 0);
    // Captions and section names are read by the same index below, so both lists must run in the
    // same order.
    std::unique_ptr<TStringList> pages = store.GetSectionCaptions();
    for (int i = 0; i < store.SectionCount(); ++i) {
        const std::string section = store.GetSectionName(i);
        // A caption equal to its key means that the language file has no text for it. For a
        // setting the key is the section, a dot and the setting's name.
        EXPECT_NE((*pages)[i], "Config." + section);
        // EXPECT lets the loops go on after a failure, so one run lists all the missing texts of a
        // language, each with its section and key.
        EXPECT_NE(store.GetConfigText(section, "Hint", ""), "") << section;
        std::unique_ptr<TStringList> keys = store.GetSectionKeys(section);
        for (int k = 0; k < keys->Count(); ++k) {
            const std::string& key = (*keys)[k];
            EXPECT_NE(store.GetCaption(section, key), section + "." + key);
            EXPECT_NE(store.GetHint(section, key), "") << section << "." << key;
        }
    }
    FreeLanguageMessages();
    SetAppDir("");
}

// The value is both the name of the file under Langs/ and the suffix of the test's name, so a
// further language needs just its name here.
INSTANTIATE_TEST_SUITE_P(Languages, InstalledSettingTexts, ::testing::Values("Italiano", "English"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
