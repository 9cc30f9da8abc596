// "Crea nuovo formato" through its widgets: the type's styles, the cleaned name, the two checks,
// the copy that never replaces a style, and what the caller gets back.
#include "mainwindow/stampa/CreaNuovoReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/SuggerimentiMostrati.h"
#include "tests/testkit/TempDir.h"

namespace {

// Runs the real dialog against a temporary company folder. Chiedi queues the script that drives
// the widgets, then opens the dialog and returns the name it yields; the tests compare that name
// with the files on disk.
class CreaNuovoReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash matters, because file names are appended to this string directly.
        report_ = dir_.File("Acme/Report/");
        ForceDirectories(report_);
        // Two styles for FT and one for NA. The tests that expect File().size() to be 3 rely on
        // this count to show that nothing was added.
        WriteFileAtomically(report_ + "FT.Base.frf", "<ZvReport base/>");
        WriteFileAtomically(report_ + "FT.Esistente.frf", "<ZvReport esistente/>");
        WriteFileAtomically(report_ + "NA.Nota.frf", "<ZvReport nota/>");
    }
    TFormatiStampa Formati() const { return TFormatiStampa(dir_.Path(), "Acme"); }
    // The dialog for FT, run by `azione` (which ends it through its buttons);
    // `avvisi` message boxes are answered with OK inside it.
    std::string Chiedi(std::function<void(TFormCreaNuovoReport&)> azione, int avvisi = 0) {
        // The lambda runs only when ChiediNuovoFormato opens the dialog. It hands back the result
        // that the clicked button left in the dialog, so the script must end with a click that
        // closes it.
        ui.AnswerModal([azione](QDialog& d) {
            auto& form = static_cast<TFormCreaNuovoReport&>(d);
            azione(form);
            return d.result();
        });
        // Queued after the modal answer because the dialog opens first and the boxes appear while
        // it is running. In the history the dialog is therefore entry 0 and the first box entry 1.
        for (int i = 0; i < avvisi; ++i) ui.AnswerMessage(IDOK);
        TFormCreaNuovoReport form(Formati());
        return form.ChiediNuovoFormato("FT");
    }
    static void Scegli(TFormCreaNuovoReport& f, const char* base, const char* nome) {
        // findText gives -1 for a style that is not listed, which leaves the combo without a
        // selection instead of choosing a wrong base.
        f.EditFormatoFatture->setCurrentIndex(f.EditFormatoFatture->findText(Q(base)));
        f.EditNomeFormato->setText(Q(nome));
    }
    // The files of the company's report folder.
    std::vector<std::string> File() const {
        // The pattern takes every file whatever its extension, so a leftover temporary file would
        // change the result too.
        const TStringList elenco = ListFiles(report_ + "*", false, false);
        std::vector<std::string> nomi;
        for (int i = 0; i < elenco.Count(); ++i) nomi.push_back(elenco[i]);
        return nomi;
    }

    TempDir dir_;
    std::string report_;
    ScriptedUi ui;
};

TEST_F(CreaNuovoReport, ConfirmedNameCopiesTheBaseStyle) {
    const std::string nome = Chiedi([](TFormCreaNuovoReport& f) {
        // Only the styles of the type, without the default one.
        ASSERT_EQ(f.EditFormatoFatture->count(), 2);
        EXPECT_EQ(f.EditFormatoFatture->itemText(0), "Base");
        EXPECT_EQ(f.EditFormatoFatture->itemText(1), "Esistente");
        // No base is preselected; the user has to choose one, which is what the "NoBase" case
        // further down depends on.
        EXPECT_EQ(f.EditFormatoFatture->currentIndex(), -1);
        // The blanks around the name are dropped: "  Nuovo  " becomes "Nuovo", both in the
        // returned name and in FT.Nuovo.frf.
        Scegli(f, "Base", "  Nuovo  ");
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
    });
    EXPECT_EQ(nome, "Nuovo");
    EXPECT_EQ(ReadFileBytes(report_ + "FT.Nuovo.frf"), "<ZvReport base/>");
    EXPECT_EQ(File(), (std::vector<std::string>{"FT.Base.frf", "FT.Esistente.frf", "FT.Nuovo.frf",
                                                "NA.Nota.frf"}));
    // The only entry is the dialog itself, so a successful copy shows no message.
    EXPECT_EQ(ui.History().size(), 1u);
}

TEST_F(CreaNuovoReport, TypedNameLosesWhatNoFileNameHolds) {
    const std::string nome = Chiedi(
        [](TFormCreaNuovoReport& f) {
            f.EditFormatoFatture->setCurrentIndex(0);
            f.EditNomeFormato->setFocus();
            // Keys are sent one by one to pass through the field's input handling. The slash
            // raises the warning and is dropped, while the letters after it still arrive, giving
            // "MioFormato".
            QTest::keyClicks(f.EditNomeFormato, "Mio/Formato");
            EXPECT_EQ(S(f.EditNomeFormato->text()), "MioFormato");
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        },
        1);
    // Stops here if no warning was shown, since the next line reads entry 1.
    ASSERT_GE(ui.History().size(), 2u);
    const ScriptedUi::Asked& avviso = ui.History()[1];
    EXPECT_EQ(avviso.caption, "Carattere non valido");
    EXPECT_EQ(avviso.text, "I caratteri \\/:*?\"<> non sono ammessi.");
    EXPECT_EQ(nome, "MioFormato");
    EXPECT_TRUE(FileExists(report_ + "FT.MioFormato.frf"));
}

// One refused input: nome becomes the test's name, formato the typed name and testo the expected
// message. Of base only emptiness counts, because any non-empty text selects the first style.
struct CasoRifiuto {
    const char* nome;
    const char* base;
    const char* formato;
    const char* testo;
};

// Adds the parameter to the fixture above, so the refused inputs run with the same folder and the
// same Chiedi.
class Rifiuti : public CreaNuovoReport, public ::testing::WithParamInterface<CasoRifiuto> {};

TEST_P(Rifiuti, FailedCheckKeepsTheDialogOpen) {
    const CasoRifiuto& caso = GetParam();
    const std::string nome = Chiedi(
        [&](TFormCreaNuovoReport& f) {
            if (*caso.base) f.EditFormatoFatture->setCurrentIndex(0);
            f.EditNomeFormato->setText(Q(caso.formato));
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            EXPECT_EQ(f.result(), 0) << "the dialog stays open";
            // The failed check does not end the dialog, so the script cancels it, and that is why
            // the returned name is empty.
            QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        },
        1);
    EXPECT_EQ(nome, "");
    // The dialog and one error box: each case fails exactly one check, and cancelling asks
    // nothing.
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[1].text, caso.testo);
    EXPECT_NE(ui.History()[1].caption.find("Errore"), std::string::npos);
    EXPECT_EQ(File().size(), 3u);
}

// The blank name shows that the check works on the trimmed text, as three spaces count as no name.
// The dotted and the reserved name share one message. The final lambda turns nome into the test
// suffix, so it must be unique and made of characters a test name accepts.
INSTANTIATE_TEST_SUITE_P(
    Controlli, Rifiuti,
    ::testing::Values(
        CasoRifiuto{"NoBase", "", "Nuovo", "Selezionare un formato base"},
        CasoRifiuto{"BlankName", "Base", "   ", "Indicare un nome per il nuovo formato"},
        CasoRifiuto{"DottedName", "Base", "Nuovo.2",
                    "Il nome del formato non può contenere il punto né essere \"Predefinito\" "
                    "o \"Crea nuovo\"."},
        CasoRifiuto{"DefaultName", "Base", "Predefinito",
                    "Il nome del formato non può contenere il punto né essere \"Predefinito\" "
                    "o \"Crea nuovo\"."}),
    [](const auto& info) { return std::string(info.param.nome); });

// The copy is refused and the message appears, yet the name comes back because a style called that
// exists. The old content proves the base was not written over it.
TEST_F(CreaNuovoReport, ExistingNameIsLeftAsItIsAndStillReturned) {
    const std::string nome = Chiedi(
        [](TFormCreaNuovoReport& f) {
            Scegli(f, "Base", "Esistente");
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        },
        1);
    EXPECT_EQ(ui.History()[1].text, "Non è stato possibile creare il formato indicato");
    EXPECT_EQ(nome, "Esistente");
    EXPECT_EQ(ReadFileBytes(report_ + "FT.Esistente.frf"), "<ZvReport esistente/>");
    EXPECT_EQ(File().size(), 3u);
}

TEST_F(CreaNuovoReport, FailedCopyOfANewNameReturnsNothing) {
    // The temporary copy cannot be written: no style appears, nothing is left behind.
    FailingFileLayer guasto(1, 0);
    // Installed only now, after SetUp has written the base styles, so the failure hits the copy
    // alone. Being declared after guasto, it is also removed before guasto is destroyed.
    ScopedFileLayer strato(guasto);
    const std::string nome = Chiedi(
        [](TFormCreaNuovoReport& f) {
            Scegli(f, "Base", "Nuovo");
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        },
        1);
    EXPECT_EQ(ui.History()[1].text, "Non è stato possibile creare il formato indicato");
    // Unlike the existing name in the previous test, "Nuovo" has no file after the failure, so
    // there is nothing to give back to the caller.
    EXPECT_EQ(nome, "");
    EXPECT_EQ(File().size(), 3u);
}

TEST_F(CreaNuovoReport, CancelReturnsNothing) {
    const std::string nome = Chiedi([](TFormCreaNuovoReport& f) {
        // Both fields hold valid values, so it is the cancel button alone that prevents the copy.
        Scegli(f, "Base", "Nuovo");
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
    });
    EXPECT_EQ(nome, "");
    EXPECT_EQ(File().size(), 3u);
}

TEST(CopiaSenzaSovrascrivere, RefusesAnExistingTargetAndAMissingSource) {
    TempDir dir;
    WriteFileAtomically(dir.File("a"), "uno");
    WriteFileAtomically(dir.File("b"), "due");
    // Source and target both exist with different contents, so "due" in b afterwards shows that
    // the refusal came before any write.
    EXPECT_FALSE(CopiaSenzaSovrascrivere(dir.File("a"), dir.File("b")));
    EXPECT_EQ(ReadFileBytes(dir.File("b")), "due");
    EXPECT_FALSE(CopiaSenzaSovrascrivere(dir.File("manca"), dir.File("c")));
    EXPECT_FALSE(FileExists(dir.File("c")));
    EXPECT_TRUE(CopiaSenzaSovrascrivere(dir.File("a"), dir.File("c")));
    EXPECT_EQ(ReadFileBytes(dir.File("c")), "uno");
    // Only a, b and c remain: neither the refused calls nor the successful one leaves a temporary
    // file.
    EXPECT_EQ(ListFiles(dir.File("*"), false, false).Count(), 3);
}

TEST_F(CreaNuovoReport, RenderedDialog) {
    TFormCreaNuovoReport form(Formati());
    // Ends the dialog at once; the form object outlives the call, so its filled controls can still
    // be inspected and rendered below.
    ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    form.ChiediNuovoFormato("NA");
    // "Nota" is the single NA style; the two FT ones must not be offered.
    EXPECT_EQ(form.EditFormatoFatture->count(), 1);
    EXPECT_EQ(S(form.windowTitle()), "Crea nuovo formato");
    EXPECT_EQ(RenderProblems(form, QSize(360, 200), "FormCreaNuovoReport"),
              std::vector<std::string>{});
}

}  // namespace

// The "?" button shows the form's installed hint file beside it.
TEST_F(CreaNuovoReport, TheQuickHintButtonShowsTheFormsHintFile) {
    TFormCreaNuovoReport form(Formati());
    form.show();
    const std::vector<std::string> righe =
        SuggerimentiMostrati(ZV_PROGRAM_DIR, "FormCreaNuovoReport", form.BtnFastHint);
    // Has to stop the test when no lines were shown, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(righe.empty());
    EXPECT_EQ(righe.front(), "<b>Crea nuovo formato</b>");
}
