// Object access for the quick layout editor, on the demonstration template.
#include <gtest/gtest.h>
#include <QImage>

#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/report/ObjectApi.h"
#include "platform/report/Report.h"
#include "platform/report/ReportErrors.h"
#include "platform/report/TemplateFile.h"
#include "tests/testkit/TempDir.h"

namespace {

// Exercises reading and changing template objects by name, using the demonstration invoice. The
// fixture ties an access object to the report's template, so edits made through it are what the
// report later saves. The tests cover lookup, the neutral results for absent or unsuitable
// objects, whole-number coordinates, and edits and pictures that survive saving and reloading into
// a second report.
const std::string kDemo = std::string(ZV_PROGRAM_DIR) + "/Default/Dimostrazione.frf";

class ObjectAccess : public ::testing::Test {
protected:
    // The access object is created before the file is loaded, so loading has to fill the template
    // it already refers to. It also needs report_ to be declared first, because members are
    // initialised in declaration order.
    ObjectAccess() : access_(report_.Template()) { report_.LoadFromFile(kDemo); }
    TfrReport report_;
    TfrObjectAccess access_;
};

TEST_F(ObjectAccess, FindsTheEditorsElements) {
    for (const char* name :
         {"MemoIntestazione", "MemoFondoPagina", "MemoCommenti", "MemoDicituraFattura",
          "MemoCompetenze", "ImgLogo", "MemoModalitaPagamento"})
        EXPECT_TRUE(access_.Exists(name)) << name;
    EXPECT_EQ(access_.ClassName("MemoIntestazione"), "TfrMemoView");
    EXPECT_EQ(access_.ClassName("ImgLogo"), "TfrPictureView");
    EXPECT_EQ(access_.ClassName("LineaTotali"), "TfrLineView");
    EXPECT_EQ(access_.ClassName("Assente"), "");
}

TEST_F(ObjectAccess, AbsentObjectsGiveNeutralValuesAndStayAbsent) {
    EXPECT_EQ(access_.ReadMemo("Assente"), "");
    EXPECT_EQ(access_.ReadX("Assente"), -1);
    EXPECT_EQ(access_.ReadY("Assente"), -1);
    EXPECT_EQ(access_.ReadW("Assente"), -1);
    EXPECT_EQ(access_.ReadH("Assente"), -1);
    // The object exists but is a picture, which has no text alignment, so it gives the same -1 as
    // an absent one.
    EXPECT_EQ(access_.ReadAlignment("ImgLogo"), -1);
    TfrFrame frame;
    EXPECT_FALSE(access_.ReadFrame("Assente", frame));
    // Comparing the whole serialised template shows that the ignored writes neither create an
    // object nor alter an existing one.
    std::string before = SaveTemplateToString(report_.Template());
    access_.ChangeMemo("Assente", "x");
    access_.WriteX("Assente", 5);
    access_.WriteFrame("Assente", {255, 2, 2, 15});
    access_.WriteAlignment("ImgLogo", 17);
    // A memo cannot take a picture, so the answer is false without the file being opened; for
    // ImgLogo a missing file raises EFOpenError.
    EXPECT_FALSE(access_.LoadPicture("MemoIntestazione", "nessuno.bmp"));
    EXPECT_EQ(SaveTemplateToString(report_.Template()), before);
}

TEST_F(ObjectAccess, PositionsAreWholeUnits) {
    // Fractions are cut off toward zero: 12.7 reads as 12 where rounding would give 13, and -3.2
    // reads as -3 where rounding down would give -4.
    report_.FindObject("MemoCompetenze")->x = 12.7;
    report_.FindObject("MemoCompetenze")->y = -3.2;
    EXPECT_EQ(access_.ReadX("MemoCompetenze"), 12);
    EXPECT_EQ(access_.ReadY("MemoCompetenze"), -3);
    access_.WriteW("MemoCompetenze", 250);
    access_.WriteH("MemoCompetenze", 44);
    EXPECT_EQ(access_.ReadW("MemoCompetenze"), 250);
    EXPECT_EQ(access_.ReadH("MemoCompetenze"), 44);
}

TEST_F(ObjectAccess, EditsAreSavedBackToTheFile) {
    TempDir dir;
    const std::string path = dir.File("FT.Stile1.frf");
    access_.ChangeMemo("MemoFondoPagina", "Grazie\r\nArrivederci");
    access_.WriteAlignment("MemoFondoPagina", 17);
    access_.WriteFrame("MemoIntestazione", {255, 2.0, 2, 15});
    access_.WriteFont("MemoDicituraFattura", {"Times New Roman", 18, fsItalic, 0x800000});
    access_.WriteX("MemoDicituraFattura", 40);
    report_.SaveToFile(path);

    // Reading through a second report proves that the values came from the file and not from the
    // edited template in memory. The line break must come back as the same \r\n pair.
    TfrReport reloaded;
    reloaded.LoadFromFile(path);
    TfrObjectAccess after(reloaded.Template());
    EXPECT_EQ(after.ReadMemo("MemoFondoPagina"), "Grazie\r\nArrivederci");
    EXPECT_EQ(after.ReadAlignment("MemoFondoPagina"), 17);
    TfrFrame frame;
    ASSERT_TRUE(after.ReadFrame("MemoIntestazione", frame));
    // The extra parentheses keep the preprocessor from splitting the braced values into separate
    // macro arguments.
    EXPECT_EQ(frame, (TfrFrame{255, 2.0, 2, 15}));
    TfrFont font;
    ASSERT_TRUE(after.ReadFont("MemoDicituraFattura", font));
    EXPECT_EQ(font, (TfrFont{"Times New Roman", 18, fsItalic, 0x800000}));
    EXPECT_EQ(after.ReadX("MemoDicituraFattura"), 40);
}

TEST_F(ObjectAccess, PictureIsEmbeddedFromAFile) {
    TempDir dir;
    QImage logo(40, 20, QImage::Format_RGB32);
    // A single colour in an uncompressed format lets the pixel be compared exactly after the
    // reload.
    logo.fill(QColor(200, 10, 10));
    ASSERT_TRUE(logo.save(Q(dir.File("logo.bmp")), "BMP"));
    EXPECT_TRUE(access_.ReadPicture("ImgLogo").isNull());
    EXPECT_TRUE(access_.LoadPicture("ImgLogo", dir.File("logo.bmp")));
    report_.SaveToFile(dir.File("FT.Logo.frf"));
    TfrReport reloaded;
    reloaded.LoadFromFile(dir.File("FT.Logo.frf"));
    QImage image = TfrObjectAccess(reloaded.Template()).ReadPicture("ImgLogo");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(200, 10, 10));
    // Two failures are kept distinct: a file that opens but holds no image raises EReportError,
    // while one that is not there raises EFOpenError.
    WriteFileAtomically(dir.File("finto.bmp"), "non un'immagine");
    EXPECT_THROW(access_.LoadPicture("ImgLogo", dir.File("finto.bmp")), EReportError);
    EXPECT_THROW(access_.LoadPicture("ImgLogo", dir.File("manca.bmp")), EFOpenError);
}

}  // namespace
