/*
 * Packs listed files into an archive and unpacks them again, using real files in a temporary
 * folder. One test unpacks both its own archive and one whose member names were altered in the
 * bytes; the other covers failures, with ScriptedUi answering the message boxes.
 */
#include "Support/ArchiviZip.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(FileLists, PackAndUnpackOnlyTheExpectedNames) {
    TempDir tmp;
    std::ofstream(tmp.File("Cliente.cft"), std::ios::binary) << "testata";
    std::ofstream(tmp.File("Articoli.aft"), std::ios::binary) << "righe";
    TStringList files{tmp.File("Cliente.cft"), tmp.File("Articoli.aft")};
    ASSERT_TRUE(ComprimiFiles(tmp.File("doc.zvt"), files, "", true, false));
    EXPECT_FALSE(FileExists(tmp.File("Cliente.cft")));
    // An archive with an extra and a hostile member: only the expected ones come out.
    // The writer refuses such names, so the name is put into the bytes afterwards.
    TZip zip;
    zip.AddBytes("Cliente.cft", "testata");
    zip.AddBytes("___fuori.txt", "x");
    zip.AddBytes("extra.txt", "y");
    std::string bytes = zip.SaveToBytes();
    // Three characters replace three, so the name lengths and offsets recorded in the archive stay
    // valid. A zip holds a member's name in its local header and again in the central directory,
    // hence the loop, which ends because each pass removes one match.
    for (std::size_t at; (at = bytes.find("___fuori.txt")) != std::string::npos;)
        bytes.replace(at, 3, "../");
    std::ofstream(tmp.File("ostile.zvt"), std::ios::binary) << bytes;
    TStringList wanted{tmp.File("out/Cliente.cft")};
    EXPECT_TRUE(EstraiFiles(tmp.File("ostile.zvt"), wanted, tmp.File("out"), false));
    EXPECT_EQ(ReadFileBytes(tmp.File("out/Cliente.cft")), "testata");
    // Seen from out, ../fuori.txt would land here, one level up.
    EXPECT_FALSE(FileExists(tmp.File("fuori.txt")));
    EXPECT_FALSE(FileExists(tmp.File("out/extra.txt")));
    EXPECT_TRUE(EstraiFiles(tmp.File("doc.zvt"), files, tmp.Path(), false));
    EXPECT_EQ(ReadFileBytes(tmp.File("Articoli.aft")), "righe");
}

TEST(FileLists, AMissingArchiveIsReportedAndFalse) {
    TempDir tmp;
    ScriptedUi ui;
    EXPECT_FALSE(EstraiFiles(tmp.File("none.zvt"), TStringList{}, tmp.Path(), false));
    EXPECT_TRUE(ui.History().empty());
    // The answer is queued before the call that opens the box; the silent call above needed none.
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(EstraiFiles(tmp.File("none.zvt"), TStringList{}, tmp.Path(), true));
    EXPECT_EQ(ui.Last().text, "Errore estrazione: impossibile estrarre il file.");
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(
        ComprimiFiles(tmp.File("a.zip"), TStringList{tmp.File("missing")}, "", false, true));
    EXPECT_EQ(ui.Last().text, "Errore compressione: impossibile comprimere il file.");
}

}  // namespace
