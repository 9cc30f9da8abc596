/*
 * Converts a generated bitmap to PNG and compares the files: levels out of range act like the
 * nearest valid one, pixels survive unchanged, and a missing source leaves no output.
 */
#include "Support/Immagini.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <QImage>

#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

// Files compared by size and hash, so a failure does not print the bytes.
std::string Digest(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

TEST(BmpToPng, LevelsAreClampedAndAMissingFileWritesNothing) {
    TempDir tmp;
    QImage image(64, 48, QImage::Format_RGB32);
    // The largest values are 252, 235 and 189, so each channel stays within a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 3));
    ASSERT_TRUE(image.save(Q(tmp.File("shot.bmp")), "BMP"));
    struct Case {
        int level, same;
    } cases[] = {{12, 9}, {-3, 0}, {100, 9}};
    // 12 and 100 must give the same file as 9, and -3 the same as 0.
    for (const Case& c : cases) {
        ASSERT_TRUE(ConvertBmpToPngLevel(tmp.File("shot.bmp"), tmp.File("a.png"), c.level));
        ASSERT_TRUE(ConvertBmpToPngLevel(tmp.File("shot.bmp"), tmp.File("b.png"), c.same));
        EXPECT_EQ(Digest(tmp.File("a.png")), Digest(tmp.File("b.png"))) << c.level;
    }
    ConvertBmpToPngLevel(tmp.File("shot.bmp"), tmp.File("zero.png"), 0);
    // a.png still comes from the last case, level 100 taken as 9. If levels were ignored, the loop
    // would pass and this would fail.
    EXPECT_NE(Digest(tmp.File("zero.png")), Digest(tmp.File("a.png")));
    QImage back(Q(tmp.File("a.png")), "PNG");
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
    EXPECT_FALSE(ConvertBmpToPng(tmp.File("missing.bmp"), tmp.File("none.png")));
    EXPECT_FALSE(std::filesystem::exists(tmp.File("none.png")));
}

}  // namespace
