/*
 * Checks how the colour settings become a scheme and how that scheme reaches the screen. The first
 * tests call CalcolaSchemiColori without a window and read Corrente, a pointer to one of the
 * schemes in the same object. The next ones write the settings, open a company in a real window,
 * and read button properties, the menu's style and pixels of a grabbed image. The last tests leave
 * colours aside: they trigger support menu entries and read the mail files these write, and follow
 * the registration of the error mailer over the window's life.
 */
#include <gtest/gtest.h>

#include "Support/Controlli.h"
#include "Support/InstallationId.h"
#include "Support/Settings.h"
#include "mail/ExMailSend.h"
#include "mainwindow/SchemaColori.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Lets the assertions compare red, green and blue values instead of packed integers.
QColor Colore(TColor c) {
    return ToQColor(c);
}

class SchemiTest : public FinestraTest {
protected:
    void SetUp() override {
        FinestraTest::SetUp();
        Crea();
        cfg = GetConfigurazione();
    }
    TConfigurazione* cfg = nullptr;
    // Corrente points into this object, so the object must outlive each reading of it.
    TSchemiColori schemi;
};

// A company colour of 0 stands for none and gives (6, 83, 159). The other shades follow from it:
// the background adds 80 to each channel, the border takes away 10 and the highlight 40, stopping
// at zero. Red 6 therefore becomes 86, 0 and 0.
TEST_F(SchemiTest, CompanyWithoutColourTakesTheDefaultCompanyColour) {
    cfg->WriteBool("Interfaccia", "ColoriAzienda", true);
    CalcolaSchemiColori(schemi, 0, *cfg);
    ASSERT_EQ(schemi.Corrente, &schemi.Azienda);
    EXPECT_EQ(Colore(schemi.Corrente->ColoreFuoco), QColor(6, 83, 159));
    EXPECT_EQ(Colore(schemi.Corrente->ColoreSfondo), QColor(86, 163, 239));
    EXPECT_EQ(Colore(schemi.Corrente->ColoreBordo), QColor(0, 73, 149));
    EXPECT_EQ(Colore(schemi.Corrente->ColoreRilievo), QColor(0, 43, 119));
}

// With both flags on the company scheme is current. The custom one takes over only after the
// company flag is cleared and the schemes are calculated again.
TEST_F(SchemiTest, CompanySchemeWinsOverTheCustomOne) {
    cfg->WriteBool("Interfaccia", "ColoriAzienda", true);
    cfg->WriteBool("Interfaccia", "ColoriPersonalizzati", true);
    CalcolaSchemiColori(schemi, 0x102030, *cfg);
    EXPECT_EQ(schemi.Corrente, &schemi.Azienda);
    cfg->WriteBool("Interfaccia", "ColoriAzienda", false);
    // Pure green has the same value whichever end of the integer holds red. The focus colour is
    // not written, so the last check sees its fallback.
    cfg->WriteInteger("Interfaccia", "ColoriPersonalizzati1", 0x00FF00);
    CalcolaSchemiColori(schemi, 0x102030, *cfg);
    EXPECT_EQ(schemi.Corrente, &schemi.Personalizzato);
    EXPECT_EQ(Colore(schemi.Corrente->ColoreSfondo), QColor(0, 255, 0));
    EXPECT_EQ(Colore(schemi.Corrente->ColoreFuoco), QColor(188, 194, 252));
}

// The menu flag does not choose a scheme. It is recorded in the company scheme, but the current
// one is the standard scheme, whose menu stays plain.
TEST_F(SchemiTest, ColouredMenuFlagAloneKeepsTheStandardMenu) {
    cfg->WriteBool("Interfaccia", "MenuColorati", true);
    CalcolaSchemiColori(schemi, 0, *cfg);
    EXPECT_EQ(schemi.Corrente, &schemi.Predefinito);
    EXPECT_FALSE(schemi.Corrente->MenuColorati);
    EXPECT_EQ(Colore(schemi.Corrente->ColoreSfondo), QColor(255, 255, 255));
    EXPECT_TRUE(schemi.Azienda.MenuColorati);
}

TEST_F(SchemiTest, LighteningNeverPassesTheTop) {
    cfg->WriteBool("Interfaccia", "ColoriAzienda", true);
    // The channels are 240, 224 and 208; adding 80 gives 320, 304 and 288, and each must stop at
    // 255. Kept to eight bits without that limit, 320 would turn into 64.
    CalcolaSchemiColori(schemi, 0xF0E0D0, *cfg);
    EXPECT_EQ(Colore(schemi.Corrente->ColoreSfondo), QColor(255, 255, 255));
}

class AspettoFinestraTest : public FinestraTest {
protected:
    // The settings go in before the window is created and the company opened, so that the start
    // already finds them.
    void ApriConColori(bool menuColorati) {
        ScriviDitte({{"Alfa", {}}});
        Crea();
        GetConfigurazione()->WriteBool("Interfaccia", "ColoriAzienda", true);
        GetConfigurazione()->WriteBool("Interfaccia", "MenuColorati", menuColorati);
        CreaFinestra();
        ASSERT_TRUE(Avvia());
    }
};

TEST_F(AspettoFinestraTest, OpenedCompanyColoursTheFlatButtons) {
    ApriConColori(false);
    ASSERT_NE(finestra->SchemaCorrente, nullptr);
    for (QWidget* b :
         {static_cast<QWidget*>(finestra->BtnNuovo), static_cast<QWidget*>(finestra->BtnStampa),
          static_cast<QWidget*>(finestra->BtnAggiungiAppunto)}) {
        EXPECT_EQ(b->property("Color").value<QColor>(), QColor(86, 163, 239)) << S(b->objectName());
        EXPECT_EQ(b->property("ColorBorder").value<QColor>(), QColor(0, 73, 149));
        EXPECT_EQ(b->property("ColorHighLight").value<QColor>(), QColor(0, 43, 119));
    }
    EXPECT_EQ(finestra->PnlAziende->Color(), QColor(6, 83, 159));
    // The company scheme is active but the menu flag is off, so the menu must keep a style that is
    // not the owner-drawn one.
    EXPECT_EQ(dynamic_cast<TOwnerMenuStyle*>(finestra->MainMenu->style()), nullptr);

    // The rendered window shows the scheme where the Part puts it.
    finestra->resize(1100, 700);
    // Lets the resize and the repaint it causes happen before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage immagine = finestra->grab().toImage();
    ForceDirectories(ZV_RENDER_DIR);
    immagine.save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFattura-Azienda.png");
    // The image covers the whole window, so a point inside a widget is first mapped to window
    // coordinates.
    auto pixel = [&](QWidget* w, QPoint p) {
        return immagine.pixelColor(w->mapTo(finestra.get(), p));
    };
    // Three pixels in from the corner lies inside the border and shows the fill; x = 0 at half
    // height, used below, hits the left border away from the corners.
    EXPECT_EQ(pixel(finestra->BtnNuovo, QPoint(3, 3)), QColor(86, 163, 239));
    // The first button has the focus and its border takes the focus colour.
    EXPECT_EQ(pixel(finestra->BtnNuovo, QPoint(0, finestra->BtnNuovo->height() / 2)),
              QColor(6, 83, 159));
    EXPECT_EQ(pixel(finestra->BtnClienti, QPoint(0, finestra->BtnClienti->height() / 2)),
              QColor(0, 73, 149));
    EXPECT_EQ(pixel(finestra->PnlAziende, QPoint(3, 3)), QColor(6, 83, 159));
}

TEST_F(AspettoFinestraTest, ColouredMenuIsOwnerDrawnWithTheCompanyScheme) {
    ApriConColori(true);
    auto* stile = dynamic_cast<TOwnerMenuStyle*>(finestra->MainMenu->style());
    ASSERT_NE(stile, nullptr);
    QStyleOptionMenuItem voce;
    voce.text = "&Documenti";
    voce.menuItemType = QStyleOptionMenuItem::Normal;
    // The style is asked directly: a content 18 pixels high must give a menu bar item of 23.
    EXPECT_EQ(
        stile->sizeFromContents(QStyle::CT_MenuBarItem, &voce, QSize(60, 18), finestra->MainMenu)
            .height(),
        23);
    const QImage immagine = finestra->MainMenu->grab().toImage();
    const QRect voce0 = finestra->MainMenu->actionGeometry(finestra->MainMenu->actions().first());
    EXPECT_EQ(immagine.pixelColor(voce0.left() + 3, voce0.center().y()), QColor(86, 163, 239));
}

TEST_F(AspettoFinestraTest, HoverLightensTheLabelAndLeavingTurnsItWhite) {
    ApriConColori(false);
    finestra->LblCustomMouseEnter(finestra->LblAzienda);
    // The hover colour is the company colour plus 40 on each channel: (6, 83, 159) becomes (46,
    // 123, 199), looked up in the style sheet in its #rrggbb form.
    EXPECT_TRUE(finestra->LblAzienda->styleSheet().contains(QColor(46, 123, 199).name()))
        << S(finestra->LblAzienda->styleSheet());
    finestra->LblCustomMouseLeave(finestra->LblAzienda);
    EXPECT_TRUE(finestra->LblAzienda->styleSheet().contains("#ffffff"));
}

TEST_F(AspettoFinestraTest, SupportItemsHandTheirAddressAndSubjectToTheSender) {
    Crea();
    GetConfigurazione()->WriteString("EMail", "ServerSMTP", "smtp.esempio.it");
    GetConfigurazione()->WriteString("EMail", "Username", "utente");
    std::vector<std::vector<std::string>> avvii;
    // Replaces the program launcher, so that triggering an entry records the command line instead
    // of starting a mail program.
    TExMailSend::SetAvvioProgramma(
        [&avvii](const std::vector<std::string>& argomenti) { avvii.push_back(argomenti); });
    CreaFinestra();
    // An entry is text, address and subject separated by semicolons. Without the third part a
    // standard subject is used; with no separator at all the entry is refused and none is added,
    // hence three entries in total with the built-in one.
    ASSERT_TRUE(finestra->AggiungiVoceAssistenza("Assistenza locale;aiuto@esempio.it;Domanda"));
    ASSERT_TRUE(finestra->AggiungiVoceAssistenza("Solo indirizzo;altro@esempio.it"));
    EXPECT_FALSE(finestra->AggiungiVoceAssistenza("Senza separatore"));
    const QList<QAction*> voci = finestra->PopAssistenza->SubItems()->actions();
    ASSERT_EQ(voci.size(), 3);
    // The maker's address is an installation setting, empty unless the start store sets it.
    EXPECT_EQ(S(voci[0]->text()), "Contatta assistenza Brumelta");
    EXPECT_EQ(GetHint(voci[0]),
              ";Richiesta assistenza ZelvanoVantix (3.8.0, " + InstallationId() + ")");
    struct Attesa {
        int voce;
        const char* a;
        const char* oggetto;
    };
    for (const Attesa& attesa : {Attesa{1, "aiuto@esempio.it", "Domanda"},
                                 Attesa{2, "altro@esempio.it", "Richiesta assistenza"}}) {
        SCOPED_TRACE(attesa.a);
        ASSERT_TRUE(voci[attesa.voce]->isEnabled());
        voci[attesa.voce]->trigger();
        // Read inside the loop, before the next entry writes a header of its own.
        const std::string intestazione = ReadFileBytes(TExMailSend::FileIntestazioneMail());
        // The line breaks on both sides make this match a complete header line and not a part of a
        // longer one.
        EXPECT_NE(intestazione.find(std::string("\r\nTo: ") + attesa.a + "\r\n"), std::string::npos)
            << intestazione;
        EXPECT_NE(intestazione.find(std::string("\r\nSubject: ") + attesa.oggetto + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(ReadFileBytes(TExMailSend::FileTesto()), "Inserire il testo della richiesta\r\n");
    }
    EXPECT_EQ(avvii.size(), 2u);
    // The launcher holds a reference to the local avvii, so it is removed before the vector goes
    // out of scope.
    TExMailSend::SetAvvioProgramma({});
}

TEST_F(AspettoFinestraTest, TheWindowRegistersTheErrorReportSenderWhileItExists) {
    Crea();
    CreaFinestra();
    EXPECT_NE(dynamic_cast<TExMailSend*>(GetExceptionMailer()), nullptr);
    // Destroying the window must also withdraw the mailer; otherwise the global pointer would
    // outlive the object it points to.
    finestra.reset();
    EXPECT_EQ(GetExceptionMailer(), nullptr);
}

}  // namespace
