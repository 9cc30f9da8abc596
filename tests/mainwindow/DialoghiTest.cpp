/*
 * Drives the reminder window, the date picker and the about box through their real widgets and
 * checks what they show and return. A modal run is scripted in advance: a handler queued on
 * ScriptedUi receives the open dialog, reads or presses its controls and hands back the result
 * that the opening call then returns. The handler therefore has to be queued before that call.
 * Some tests also save a picture of the window for a person to look at. The about box tests
 * replace the process-wide opener of links, which their fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>

#include "Support/HintBox.h"
#include "Support/Sistema.h"
#include "mainwindow/AboutBox.h"
#include "mainwindow/Promemoria.h"
#include "mainwindow/SelezioneData.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Events are processed between show and grab so that pending layout and painting are done before
// the picture is taken. The check covers writing the file; the picture itself is compared with
// nothing.
void Salva(QWidget& w, const char* nome) {
    ForceDirectories(ZV_RENDER_DIR);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString(ZV_RENDER_DIR) + "/" + nome + ".png"));
    w.hide();
}

// One priority with the symbols expected for it. The name becomes the suffix of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct PrioritaCase {
    const char* name;
    int priorita;
    bool verde, giallo, rosso;
};

class PromemoriaTest : public testing::TestWithParam<PrioritaCase> {};

TEST_P(PromemoriaTest, ShowsOnlyTheSymbolOfThePriority) {
    const PrioritaCase& c = GetParam();
    // A QPointer turns null when its object is destroyed, which is what the last check of this
    // test reads.
    QPointer<TFormPromemoria> f = Promemoria::Create();
    ASSERT_NE(f, nullptr);
    ScriptedUi ui;
    ui.AnswerModal([&](QDialog& d) {
        auto& p = static_cast<TFormPromemoria&>(d);
        // isHidden reads the widget's own flag, while isVisible would also depend on the dialog
        // being on screen.
        EXPECT_EQ(!p.ImmagineVerde->isHidden(), c.verde);
        EXPECT_EQ(!p.ImmagineGiallo->isHidden(), c.giallo);
        EXPECT_EQ(!p.ImmagineRosso->isHidden(), c.rosso);
        EXPECT_EQ(S(p.LabelTitolo->text()), "Riunione");
        EXPECT_EQ(S(p.LabelGiorno->text()), "15/05/2024");
        EXPECT_EQ(S(p.Testo->toPlainText()), "Prima riga\nSeconda riga");
        EXPECT_EQ(S(p.windowTitle()), "Promemoria");
        Salva(p, "FormPromemoria");
        p.BtnOkClick();
        return p.result();
    });
    TStringList righe;
    righe.Add("Prima riga");
    righe.Add("Seconda riga");
    EXPECT_EQ(f->MostraPromemoria("Riunione", righe, c.priorita, EncodeDate(2024, 5, 15),
                                  EncodeTime(10, 30, 0, 0)),
              int(mrOk));
    f->close();
    // processEvents does not deliver deferred deletions at this level, so they are sent by type;
    // without this the window would still exist at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f, nullptr) << "the window frees itself when closed";
}

// Priorities 0, 1 and 2 light one symbol; -1 is the case outside that range and must light none.
INSTANTIATE_TEST_SUITE_P(Casi, PromemoriaTest,
                         testing::Values(PrioritaCase{"Green", 0, true, false, false},
                                         PrioritaCase{"Yellow", 1, false, true, false},
                                         PrioritaCase{"Red", 2, false, false, true},
                                         PrioritaCase{"None", -1, false, false, false}),
                         [](const testing::TestParamInfo<PrioritaCase>& i) {
                             return i.param.name;
                         });

// The first pass presses the cancel button, the second calls reject(), which is what closing a
// QDialog ends in. Both must come back as 0, the value for no date chosen.
TEST(SelezioneDataTest, CancelOrCloseGivesZero) {
    for (bool chiusura : {false, true}) {
        TFormSelezioneData* f = SelezioneData::Create();
        ScriptedUi ui;
        ui.AnswerModal([&](QDialog& d) {
            if (chiusura)
                d.reject();
            else
                static_cast<TFormSelezioneData&>(d).BtnAnnullaClick();
            return d.result();
        });
        EXPECT_EQ(f->ScegliData("Selezionare data"), 0);
        f->close();
    }
}

TEST(SelezioneDataTest, OpensOnTodayWithMondayFirstAndScrolls) {
    TFormSelezioneData* f = SelezioneData::Create();
    EXPECT_EQ(f->GrigliaCalendario->selectedDate(), QDate::currentDate());
    EXPECT_EQ(f->GrigliaCalendario->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(S(f->windowTitle()), "Selezionare data");
    // 31 January is chosen because the next month has no such day: the step lands on 29 February
    // 2024, a leap year, and going back one year shortens it again to 28 February 2023.
    f->GrigliaCalendario->setSelectedDate(QDate(2024, 1, 31));
    f->BtnAvantiMeseClick();
    EXPECT_EQ(f->GrigliaCalendario->selectedDate(), QDate(2024, 2, 29));
    EXPECT_EQ(f->EditData->date(), QDate(2024, 2, 29));
    EXPECT_EQ(S(f->LabelMeseAnno->text()), "29/02/2024");
    f->BtnIndietroAnnoClick();
    EXPECT_EQ(f->GrigliaCalendario->selectedDate(), QDate(2023, 2, 28));
    // The opposite direction of the link: a date typed in the field has to move the calendar.
    f->EditData->setDate(QDate(2022, 7, 4));
    EXPECT_EQ(f->GrigliaCalendario->selectedDate(), QDate(2022, 7, 4));
    Salva(*f, "FormSelezioneData");
    f->close();
}

TEST(SelezioneDataTest, DoubleClickOnADayReturnsItAtOnce) {
    TFormSelezioneData* f = SelezioneData::Create();
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& s = static_cast<TFormSelezioneData&>(d);
        s.GrigliaCalendario->setSelectedDate(QDate(2024, 5, 10));
        // The calendar emits this signal on a double click. It does not move the selection by
        // itself, so the day is selected first, and the result is read straight after it without
        // any confirm button.
        emit s.GrigliaCalendario->activated(QDate(2024, 5, 10));
        return s.result();
    });
    EXPECT_EQ(f->ScegliData("Seleziona data di partenza"), EncodeDate(2024, 5, 10));
    f->close();
}

class AboutBoxTest : public testing::Test {
protected:
    // The opener set by a test captures that test's local variables by reference, so it must not
    // outlive it.
    void TearDown() override { SetDesktopOpener(nullptr); }
    static std::vector<std::string> Righe(const TStringList& l) {
        std::vector<std::string> r;
        for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
        return r;
    }
};

// The key is repeatable and matched exactly: the two "Credits" lines are kept in order, while the
// lower-case one and "CreditsX" are left out.
TEST_F(AboutBoxTest, CreditsInTheirOrderWithTheBrandingCreditsAfterTheFileDate) {
    TStringList p;
    p.Add("Credits=Studio Rossi");
    p.Add("credits=non conta");
    p.Add("Credits=Assistenza locale");
    p.Add("CreditsX=neanche");
    const std::vector<std::string> r = Righe(CreditiAbout(&p, "01/02/2024 10:00:00"));
    // Guards the begin() + 12 below, which would run past the end of a shorter list.
    ASSERT_GE(r.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 12),
              (std::vector<std::string>{"ZelvanoVantix", "Versione 3.8.0", "Archivi 3.8.9",
                                        "Installazione Utente corrente", "", "Ultima Modifica",
                                        "01/02/2024 10:00:00", "Studio Rossi", "Assistenza locale",
                                        "", "Brumelta web site", "https://www.brumelta.it"}));
    EXPECT_EQ(r.back(), "Renata Bellucci");
    // With no branding the two credits vanish, so index 7 is already the blank line that was at
    // index 9. The difference of exactly two shows that the date's line stays even when its text
    // is empty.
    const std::vector<std::string> senza = Righe(CreditiAbout(nullptr, ""));
    EXPECT_EQ(senza[7], "");
    EXPECT_EQ(senza.size() + 2, r.size());
}

TEST_F(AboutBoxTest, BrandingReplacesTextsAndBlankMailUrlHidesTheLink) {
    TStringList p;
    p.Add("LblSegnalazioni=Scrivete a noi:");
    p.Add("LblMail=assistenza@rossi.example");
    // Three blanks count as no address, so the link is hidden although LblMail itself has a text.
    p.Add("LblMailUrl=   ");
    p.Add("LblIndirizzoUrl=https://rossi.example");
    p.Add("HintBox=Versione personalizzata");
    TFormAboutBox* f = AboutBox::Create(&p);
    f->FormShow();
    EXPECT_EQ(S(f->LblSegnalazioni->text()), "Scrivete a noi:");
    EXPECT_TRUE(f->LblMail->isHidden());
    EXPECT_TRUE(f->LblIndirizzo->text().contains("https://rossi.example"));
    EXPECT_EQ(f->HintBox->Lines().Text(), "Versione personalizzata\r\n");
    EXPECT_FALSE(S(f->EditS_Identificativo->text()).empty());
    EXPECT_TRUE(f->EditS_Identificativo->isReadOnly());
    f->close();
}

TEST_F(AboutBoxTest, WithoutBrandingTheDesignTextsStay) {
    TFormAboutBox* f = AboutBox::Create(nullptr);
    f->FormShow();
    EXPECT_EQ(S(f->LblSegnalazioni->text()), "Per eventuali segnalazioni scrivere a:");
    EXPECT_FALSE(f->LblMail->isHidden());
    EXPECT_EQ(S(f->windowTitle()), "Autore");
    EXPECT_EQ(f->Crediti->Lines().first(), "ZelvanoVantix");
    f->resize(440, 720);
    Salva(*f, "FormAboutBox");
    f->close();
}

TEST_F(AboutBoxTest, ButtonsOpenTheirPageOnceAndOfferTheAddressWhenNoBrowserStarts) {
    std::vector<std::string> aperti;
    bool riesce = true;
    // riesce is captured by reference, so changing it later makes the same opener report failure.
    SetDesktopOpener([&](const std::string& u) {
        aperti.push_back(u);
        return riesce;
    });
    TFormAboutBox* f = AboutBox::Create(nullptr);
    f->BtnWWWClick();
    f->BtnForumClick();
    EXPECT_EQ(aperti, (std::vector<std::string>{"https://www.brumelta.it/zelvano",
                                                "https://forum.brumelta.it"}));
    riesce = false;
    ScriptedUi ui;
    std::string mostrato;
    ui.AnswerModal([&](QDialog& d) {
        mostrato = S(static_cast<TFormUrlLauncher&>(d).EditS_Url->text());
        return int(mrOk);
    });
    f->BtnFacebookClick();
    EXPECT_EQ(mostrato, "https://www.facebook.com/zelvano");
    // A link that is not a web or mail address opens nothing.
    riesce = true;
    // The failed attempt above was recorded too, so the list is emptied before checking that
    // nothing is added.
    aperti.clear();
    f->ApriCollegamento("file:///etc/passwd");
    EXPECT_TRUE(aperti.empty());
    f->close();
}

}  // namespace
