// The RiBa run dialog through its widgets: the proposed medium name and how it follows the
// creation date, the stamp-duty data remembered from one run to the next, the run data of a
// confirmed dialog, a cancelled one, a date that cannot be read, and its rendering.
#include "fiscal/DatiRiba.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

class DatiRibaTest : public testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app/"));
        SetCommonAppDataDir(dir_.File("common/"));
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Avvio]\r\nSharedDir=" + dir_.File("shared/") + "\r\n");
        InitSettings();
    }
    void TearDown() override {
        FreeConfigurazioni();
        SetAppDir("");
        SetCommonAppDataDir("");
        SetFixedCipherKey("");
    }
    static std::string Oggi() { return DateToStr(Date()); }
    // Types `testo` into the creation date and leaves the edit, as a user does.
    static void CambiaData(TFormDatiRiba& f, const std::string& testo) {
        f.EditS_DataCreazione->setFocus();
        f.EditS_DataCreazione->selectAll();
        QTest::keyClicks(f.EditS_DataCreazione, Q(testo));
        f.EditS_NomeSupporto->setFocus();
        QApplication::processEvents();
    }
    TempDir dir_;
};

TEST_F(DatiRibaTest, TheMediumNameFollowsTheCreationDateUntilTheUserTypesOne) {
    TFormDatiRiba f;
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(S(f.windowTitle()), "Generazione Ri.Ba.");
    EXPECT_EQ(S(f.EditS_DataCreazione->text()), Oggi());
    EXPECT_EQ(S(f.EditS_NomeSupporto->text()), "INVIO DEL " + Oggi());
    EXPECT_FALSE(f.Chk_SalvaInTabella->isChecked());
    EXPECT_TRUE(f.BtnConferma->isDefault());

    // A proposed name is renamed when the date edit is left.
    CambiaData(f, "15/03/2018");
    EXPECT_EQ(S(f.EditS_NomeSupporto->text()), "INVIO DEL 15/03/2018");
    // An emptied name is proposed again.
    f.EditS_NomeSupporto->clear();
    CambiaData(f, "16/03/2018");
    EXPECT_EQ(S(f.EditS_NomeSupporto->text()), "INVIO DEL 16/03/2018");
    // A name the user typed stays.
    f.EditS_NomeSupporto->setText(Q("MARZO"));
    CambiaData(f, "17/03/2018");
    EXPECT_EQ(S(f.EditS_NomeSupporto->text()), "MARZO");
    // The edits hold what the file's fields can.
    EXPECT_EQ(f.EditS_NomeSupporto->maxLength(), 20);
    EXPECT_EQ(f.EditS_ProvinciaFinanza->maxLength(), 15);
}

TEST_F(DatiRibaTest, AConfirmedRunGivesItsDataAndTheNextRunProposesTheStampDuty) {
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiRiba&>(d);
        f.EditS_DataCreazione->setText("02/04/2018");
        f.EditS_DataCreazioneExit();
        f.EditS_NumeroAutorizzazione->setValue(778899);
        f.EditS_DataAutorizzazione->setText("10/01/2017");
        f.EditS_ProvinciaFinanza->setText("MI");
        f.Chk_SalvaInTabella->setChecked(true);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    });
    std::unique_ptr<TDatiRibaCBI> dati = DatiRiba::ChiediDatiRiba();
    ASSERT_NE(dati, nullptr);
    EXPECT_EQ(dati->NomeSupporto, "INVIO DEL 02/04/2018");
    EXPECT_DOUBLE_EQ(dati->DataCreazione, EncodeDate(2018, 4, 2));
    EXPECT_EQ(dati->NumeroAutorizzazione, 778899);
    EXPECT_DOUBLE_EQ(dati->DataAutorizzazione, EncodeDate(2017, 1, 10));
    EXPECT_EQ(dati->ProvinciaFinanza, "MI");
    EXPECT_TRUE(dati->Memorizza);
    EXPECT_EQ(dati->NumeroRecord + dati->NumeroDisposizioni, 0);
    EXPECT_EQ(GetConfigurazione()->ReadString("Riba", "ProvinciaFinanza", ""), "MI");
    EXPECT_EQ(GetConfigurazione()->ReadInteger("Riba", "NumeroAutorizzazioneFinanza", 0), 778899);

    // A new dialog: today's name again, the stamp duty of the last run, the store flag off; an
    // emptied name becomes the proposal.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiRiba&>(d);
        EXPECT_EQ(S(f.EditS_NomeSupporto->text()), "INVIO DEL " + Oggi());
        EXPECT_EQ(S(f.EditS_ProvinciaFinanza->text()), "MI");
        EXPECT_EQ(S(f.EditS_DataAutorizzazione->text()), "10/01/2017");
        EXPECT_EQ(f.EditS_NumeroAutorizzazione->value(), 778899);
        EXPECT_FALSE(f.Chk_SalvaInTabella->isChecked());
        f.EditS_NomeSupporto->clear();
        f.BtnConfermaClick();
        return f.result();
    });
    dati = DatiRiba::ChiediDatiRiba();
    ASSERT_NE(dati, nullptr);
    EXPECT_EQ(dati->NomeSupporto, "INVIO DEL " + Oggi());
    EXPECT_FALSE(dati->Memorizza);
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(DatiRibaTest, CancellingOrClosingGivesNoRunDataAndRemembersNothing) {
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiRiba&>(d);
        f.EditS_ProvinciaFinanza->setText("TO");
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return f.result();
    });
    EXPECT_EQ(DatiRiba::ChiediDatiRiba(), nullptr);
    ui.AnswerModal([](QDialog& d) {
        d.close();
        return static_cast<int>(mrCancel);
    });
    EXPECT_EQ(DatiRiba::ChiediDatiRiba(), nullptr);
    EXPECT_EQ(GetConfigurazione()->ReadString("Riba", "ProvinciaFinanza", "nessuna"), "nessuna");
}

TEST_F(DatiRibaTest, ADateThatCannotBeReadKeepsTheDialogOpen) {
    ScriptedUi ui;
    ui.AnswerModal([&ui](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiRiba&>(d);
        ui.AnswerMessage(IDOK);
        f.EditS_DataAutorizzazione->setText("31/02/2017");
        f.BtnConfermaClick();
        EXPECT_EQ(f.result(), 0);
        // An empty authorisation date is no date at all, and is accepted.
        f.EditS_DataAutorizzazione->clear();
        f.BtnConfermaClick();
        return f.result();
    });
    std::unique_ptr<TDatiRibaCBI> dati = DatiRiba::ChiediDatiRiba();
    ASSERT_NE(dati, nullptr);
    EXPECT_DOUBLE_EQ(dati->DataAutorizzazione, 0);
    ASSERT_GE(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[1].what, "message");
    EXPECT_NE(ui.History()[1].text.find("non è una data valida"), std::string::npos);
}

TEST_F(DatiRibaTest, RendersWithoutProblems) {
    TFormDatiRiba f;
    f.FormShow();
    // A fixed dialog border: the one size it has.
    EXPECT_EQ(RenderProblems(f, f.size(), "FormDatiRiba"), std::vector<std::string>{});
}

}  // namespace
