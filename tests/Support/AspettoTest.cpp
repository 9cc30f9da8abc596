/*
 * Checks the look of the program's controls: colour arithmetic, button pictures and menus. Picture
 * tests write small images into a pics folder, point the program folder at it, and then look at
 * what the buttons received. The program folder and the glyph cache are shared by the whole
 * process, so these tests set them up first and put them back at the end. Menu tests build menus
 * with AddMenuItem and compare names, tags and order, or draw into an image and read single
 * pixels.
 */
#include "Support/Aspetto.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Support/Cartelle.h"
#include "platform/base/Codec.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(Colours, ShadingIsCappedAndSystemColoursUseTheirCurrentValue) {
    // LighterColor adds 0x78 to each byte: 0x20 gives 0x98, 0x30 gives 0xA8, and 0xF0 would pass
    // 0xFF and is held there. DarkerColor takes the same step away, 0x80 to 0x08, without reaching
    // zero in this case; black covers the lower limit. A system colour is resolved through the
    // live palette before it is shaded, so the expected values are computed rather than written as
    // constants.
    struct Case {
        const char* what;
        TColor actual, expected;
    } cases[] = {
        {"white lighter", LightenColor(clWhite, 77), clWhite},
        {"black darker", DarkenColor(clBlack, 77), clBlack},
        {"lighter caps", LighterColor(0x102030F0u & 0xFFFFFF), 0x98A8FF},
        {"darker floors", DarkerColor(0x8090A0), 0x081828},
        {"rgb stays", ColorToRGB(0x123456), 0x123456},
        {"system colour", ColorToRGB(clBtnFace),
         FromQColor(QApplication::palette().color(QPalette::Button))},
        {"system shaded", DarkenColor(clBtnFace, 10), DarkenColor(ColorToRGB(clBtnFace), 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Colours, FlatPanelsTakeMatchingBorders) {
    TFlatPanel panel;
    // Without a step the borders lie 0x78 from the face, the step LighterColor and DarkerColor
    // use: 0x80 gives 0xF8 for the highlight and 0x08 for the shadow.
    SetFlatPanelColor(&panel, 0x808080);
    EXPECT_EQ(FromQColor(panel.Color()), 0x808080u);
    EXPECT_EQ(FromQColor(panel.ColorHighLight()), 0xF8F8F8u);
    EXPECT_EQ(FromQColor(panel.ColorShadow()), 0x080808u);
    // An explicit step replaces the default one: 0x80 + 16 is 0x90.
    SetFlatPanelColorBy(&panel, 0x808080, 16);
    EXPECT_EQ(FromQColor(panel.ColorHighLight()), 0x909090u);
}

// A program folder with a "pics" folder of the test's own; the cache starts empty.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(tmp_.Path());
        // The cache outlives a test, so a picture of the same name read from an earlier folder
        // would be served instead of the file this test writes.
        FreeGlyphCache();
        std::filesystem::create_directories(tmp_.File("pics"));
    }
    void TearDown() override {
        // Emptied again so that later tests don't see pictures from the temporary folder, which
        // goes away with the fixture.
        FreeGlyphCache();
        SetAppDir("");
    }
    // Writes a picture of one plain colour, 16 pixels high. The extension in the name selects the
    // file format, and the width is what lets a test tell which file was loaded.
    void Picture(const std::string& file, int width, QColor colour) {
        QImage image(width, 16, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(Q(tmp_.File("pics/" + file))));
    }
    TempDir tmp_;
};

TEST_F(Pictures, ABitmapOfTwoGlyphsGivesNormalAndDisabledImages) {
    Picture("BtnConferma.bmp", 32, Qt::green);
    TBitBtn button;
    // The picture holds two glyphs side by side, so 32 by 16 is cut into two images of 16 by 16.
    SetButtonGlyph(&button, "BtnConferma", 2);
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.property("NumGlyphs").toInt(), 2);
}

TEST_F(Pictures, AMissingPictureEmptiesTheGlyphAndOtherClassesAreLeftAlone) {
    Picture("BtnConferma.bmp", 32, Qt::green);
    TBitBtn button;
    SetButtonGlyph(&button, "BtnConferma", 2);
    // The button already has a glyph here, so a null icon shows that the missing file cleared it
    // and was not just ignored.
    SetButtonGlyph(&button, "BtnMancante", 2);
    EXPECT_TRUE(button.icon().isNull());
    QPushButton plain;
    // The picture exists and would load; the icon stays empty because a plain QPushButton is not a
    // class that SetButtonGlyph handles.
    SetButtonGlyph(&plain, "BtnConferma", 2);
    EXPECT_TRUE(plain.icon().isNull());
}

TEST_F(Pictures, AnOrdinaryButtonPrefersTheBitmapAndTheCacheReadsOnce) {
    Picture("BtnStampa.bmp", 32, Qt::red);
    Picture("BtnStampa.png", 20, Qt::blue);
    TSpeedButton button;
    SetButtonGlyph(&button, "BtnStampa", 2);
    // The bitmap gives 32 / 2 = 16 pixels a glyph. The PNG is 20 wide, so its use would show up as
    // another size.
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    TSpeedButton second;
    SetButtonGlyph(&second, "BtnStampa", 2);
    // Two buttons were filled with one file read, so the second was served from the cache.
    EXPECT_EQ(GlyphCacheFileReads(), 1);
    // Compares pointers, not pixels: names that differ in case share one cache entry.
    EXPECT_EQ(LoadButtonPicture("btnstampa", false), LoadButtonPicture("BtnStampa", false));
    EXPECT_EQ(LoadButtonPicture("BtnAltro", true), nullptr);
    // The failed lookup just above must not be remembered, or the file written now would not be
    // found.
    Picture("BtnAltro.png", 20, Qt::blue);
    ASSERT_NE(LoadButtonPicture("BtnAltro", true), nullptr);
    EXPECT_EQ(LoadButtonPicture("BtnAltro", true)->width(), 20);
}

TEST_F(Pictures, APngButtonKeepsItsOwnOverAndDownWhenOnlyThePlainFileExists) {
    Picture("BtnAvanti.png", 24, Qt::yellow);
    TPNGButton button;
    QPixmap own(5, 5);
    own.fill(Qt::black);
    // Five pixels wide, so these images can't be confused with the files of 24 and 30.
    button.SetImageOver(own);
    button.SetImageDown(own);
    SetButtonGlyph(&button, "BtnAvanti", 2);
    EXPECT_EQ(button.ImageNormal().width(), 24);
    EXPECT_EQ(button.ImageOver().width(), 5);
    EXPECT_EQ(button.ImageDown().width(), 5);
    // The first call found no _Over file and left the button's own image alone. Now that the file
    // exists the next call must pick it up, which again needs the earlier miss not to be cached.
    Picture("BtnAvanti_Over.png", 30, Qt::white);
    SetPngButtonImages(&button, "BtnAvanti");
    EXPECT_EQ(button.ImageOver().width(), 30);
}

TEST(InstalledPictures, EveryNameTheWindowsAskForIsDrawnWithTwoGlyphs) {
    // This test has no fixture, so it sets the folder and empties the cache itself. It reads the
    // pictures in the source tree; a name added to a window belongs in this list too.
    SetAppDir(ZV_SOURCE_DIR "/Support/data/");
    FreeGlyphCache();
    for (const char* name : {"BtnConferma",
                             "BtnAnnulla",
                             "IcoLente",
                             "BtnSomma",
                             "BtnSottrai",
                             "BtnElimina",
                             "BtnSceltaIcone",
                             "BtnAvanti",
                             "BtnAggiungi",
                             "IcoMastrino",
                             "IcoMail",
                             "IcoDocumentoCliente",
                             "IcoAliquota",
                             "BtnVisAggiuntivi",
                             "BtnVerificaSdi",
                             "BtnStampaDoc",
                             "BtnSelezionaTutti",
                             "BtnInviaSdi",
                             "BtnInvertiSelezione",
                             "BtnIndietro",
                             "BtnEsportaTabella",
                             "BtnDettaglioSdi",
                             "BtnDettaglioLista",
                             "BtnCercaTesto",
                             "BtnCampiAggiuntivi",
                             "BtnAddCampi",
                             "IcoListino",
                             "IcoFattura",
                             "BtnZoomOut",
                             "BtnZoomIn",
                             "BtnTest",
                             "BtnStampaMultipla",
                             "BtnStampa",
                             "BtnRefresh",
                             "BtnPaginaSuccessiva",
                             "BtnPaginaPrecedente",
                             "BtnNuovoDocumento",
                             "BtnNormalZoom",
                             "BtnImpostaStampa",
                             "BtnImportaCSV",
                             "BtnImporta",
                             "BtnEsportaStampa",
                             "BtnChiudiPagina",
                             "BtnCercaRiga",
                             "BtnCarica",
                             "BtnAggiorna"}) {
        const QPixmap* picture = LoadButtonPicture(name, false);
        ASSERT_NE(picture, nullptr) << name;
        // Two glyphs of 16 by 16, which matches the count of 2 passed to SetButtonGlyph below.
        EXPECT_EQ(picture->size(), QSize(32, 16)) << name;
        TBitBtn button;
        SetButtonGlyph(&button, name, 2);
        QImage normal = button.icon().pixmap(16, 16).toImage();
        // The bottom-left pixel of the first glyph has to be transparent, otherwise the picture's
        // background would show as a box on the button.
        EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0) << name;
    }
    FreeGlyphCache();
    SetAppDir("");
}

// Returns the object names in menu order, so one comparison checks both which items are there and
// where they stand.
std::vector<std::string> Names(QWidget& menu) {
    std::vector<std::string> names;
    for (QAction* a : menu.actions()) names.push_back(S(a->objectName()));
    return names;
}

TEST(Menus, DeletingKeepsTheFirstOrTheLastItems) {
    for (bool keepLast : {false, true}) {
        QMenu menu;
        for (const char* n : {"a", "b", "c", "d", "e"}) AddMenuItem(&menu, &menu, n, n, nullptr, 0);
        // The number says how many items to keep, not how many to delete: of five, two stay, a and
        // b or d and e.
        DeleteMenuItems(&menu, 2, keepLast);
        EXPECT_EQ(Names(menu), keepLast ? (std::vector<std::string>{"d", "e"})
                                        : (std::vector<std::string>{"a", "b"}));
    }
    QMenu menu;
    AddMenuItem(&menu, &menu, "x", "x", nullptr, 0);
    // The last argument is the position; without it an item goes to the end.
    AddMenuItem(&menu, &menu, "first", "first", nullptr, 0, 0);
    EXPECT_EQ(Names(menu), (std::vector<std::string>{"first", "x"}));
    ClearMenuItems(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST(Menus, ClonesCarryNamesTagsHandlersAndSubItems) {
    QWidget owner;
    QMenu source;
    int clicked = 0;
    AddMenuItem(
        &owner, &source, "Apri", "&Apri", [&](TMenuItem* item) { clicked = item->Tag(); }, 3);
    // An item with no name of its own, hidden, to see what the clone is called and whether it
    // stays hidden.
    TMenuItem* unnamed = AddMenuItem(&owner, &source, "", "Senza nome", nullptr, 4);
    unnamed->setVisible(false);
    TMenuItem* parent = AddMenuItem(&owner, &source, "Altro", "Altro", nullptr, 5);
    AddMenuItem(&owner, parent->SubItems(), "Sotto", "Sotto", nullptr, 6);

    QMenu target;
    target.setObjectName("PopCopia");
    // Each clone's name is the target menu's name followed by the source's, and its tag is the
    // source's plus 100. The unnamed item takes its zero-based position instead, giving PopCopia1.
    CloneMenuItems(&owner, &target, &source, false, 100);
    EXPECT_EQ(Names(target),
              (std::vector<std::string>{"PopCopiaApri", "PopCopia1", "PopCopiaAltro"}));
    auto items = target.actions();
    EXPECT_FALSE(items[1]->isVisible());
    EXPECT_EQ(GetTag(items[2]), 105);
    items[0]->trigger();
    // The handler receives the clone, not the source item, so it reads 3 + 100.
    EXPECT_EQ(clicked, 103);
    QMenu* sub = items[2]->menu<QMenu*>();
    ASSERT_NE(sub, nullptr);
    // One level down the prefix is the name of the cloned parent, PopCopiaAltro, while the tag
    // offset stays the same: 6 becomes 106.
    EXPECT_EQ(Names(*sub), (std::vector<std::string>{"PopCopiaAltroSotto"}));
    EXPECT_EQ(GetTag(sub->actions()[0]), 106);
}

TEST(Menus, OwnerDrawnCaptions) {
    struct Case {
        const char* caption;
        TMenuCaptionKind kind;
        const char* drawn;
    } cases[] = {
        {"&File", TMenuCaptionKind::Entry, "File"},
        {"-", TMenuCaptionKind::Separator, "-"},
        {"  |  ", TMenuCaptionKind::Separator, "  |  "},
        {">Documenti", TMenuCaptionKind::Heading, "Documenti"},
        {"a - b", TMenuCaptionKind::Entry, "a - b"},
        {"--", TMenuCaptionKind::Entry, "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuCaptionKind(c.caption), c.kind) << c.caption;
        EXPECT_EQ(MenuDrawnText(c.caption), c.drawn) << c.caption;
    }
}

TEST(Menus, DrawingFillsWithTheSchemeColours) {
    QImage image(200, 24, QImage::Format_RGB32);
    image.fill(Qt::black);
    TRxMainMenu bar;
    auto* item = AddMenuItem(&bar, &bar, "MenuFile", "&File", nullptr, 0);
    const TColor base = 0x806040;
    {
        // The inner block ends the painter before the pixels are read. The same item is drawn
        // twice, plain on the left half and selected on the right.
        QPainter painter(&image);
        DrawOwnerMenuItem(painter, &bar, item, QRect(0, 0, 100, 24), false, base, clWhite, true,
                          true, 1, nullptr);
        DrawOwnerMenuItem(painter, &bar, item, QRect(100, 0, 100, 24), true, base, clWhite, true,
                          true, 1, nullptr);
    }
    // Top-level items have no inset: their surface starts at the edge.
    EXPECT_EQ(FromQColor(image.pixelColor(50, 20)), base);
    EXPECT_EQ(FromQColor(image.pixelColor(150, 20)), DarkenColor(base, 40));
    QImage separator(60, 20, QImage::Format_RGB32);
    {
        QPainter painter(&separator);
        DrawMenuSeparator(painter, separator.rect(), base);
    }
    EXPECT_EQ(FromQColor(separator.pixelColor(30, 10)), base);
    // The line is dark at its left end and back to the base colour by the middle; at x = 1 the
    // pixel still has the button face colour.
    EXPECT_EQ(FromQColor(separator.pixelColor(4, 10)), DarkenColor(base, 60));
    EXPECT_EQ(FromQColor(separator.pixelColor(1, 10)), ColorToRGB(clBtnFace));
    // Menus of other classes are not drawn.
    QImage untouched(50, 20, QImage::Format_RGB32);
    // Black differs from the base colour, so any painting at the sampled pixel would be noticed.
    untouched.fill(Qt::black);
    QMenuBar plain;
    {
        QPainter painter(&untouched);
        DrawOwnerMenuItem(painter, &plain, item, untouched.rect(), false, base, clWhite, true, true,
                          1, nullptr);
    }
    EXPECT_EQ(FromQColor(untouched.pixelColor(25, 10)), clBlack);
}

TEST(Menus, PopupBelowTheButton) {
    QWidget form;
    form.move(100, 50);
    auto* button = new TBitBtn("Nuovo", &form);
    button->setGeometry(10, 20, 80, 25);
    form.show();
    QMenu menu;
    QPoint at = PopupBelowButton(button, &menu);
    // The menu's corner goes to the button's lower left: x 10, y 20 + 25 = 45, turned into screen
    // coordinates.
    EXPECT_EQ(at, form.mapToGlobal(QPoint(10, 45)));
    menu.hide();
}

}  // namespace
