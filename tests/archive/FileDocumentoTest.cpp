// The document file: its exact member layout, the round trip through pack and unpack checked
// by unzip, replacing, the members it skips and its two failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/base/SafeFile.h"
#include "platform/zip/Zip.h"
#include "tests/archive/Archivio.h"

namespace {

// Checks how a document's two tables, the items and the header, are packed into one .zvt archive
// and unpacked again. The tests compose a document in the data module, pack it with
// ComprimiFileFatturaTemp and look at the result through TUnZip, the external unzip program and
// the raw header bytes, which this function reads as low byte first. Unpacking goes either to a
// folder of the test's choice or to the shared work folder. Archives that the packer would not
// make, with extra, missing or oddly named members, are built by hand with TZip. The failure tests
// script the expected message before the call that raises it.
std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

class FileDocumento : public ArchivioTest {
protected:
    // Gives the path without creating its folder; the tests that pack make doc/ first.
    std::string Doc() const { return dir_.File("doc/Doc1 - Rossi (3-2-2018).zvt"); }

    // Lets a separate program judge the archive: unzip -t checks the members without extracting
    // them and exits with 0 when all is well. The quotes are needed for the spaces and parentheses
    // in the name. A machine without unzip also gives false.
    static bool UnzipTest(const std::string& percorso) {
        const std::string comando = "unzip -tqq '" + percorso + "' >/dev/null 2>&1";
        return std::system(comando.c_str()) == 0;
    }
};

TEST_F(FileDocumento, HundredLinesRoundTripThroughTwoMembersThatUnzipAccepts) {
    std::vector<Linea> linee;
    // The half in each quantity shows that fractions survive the round trip: the last line is
    // ART99 with 99.5.
    for (int i = 0; i < 100; ++i) linee.push_back({"ART" + IntToStr(i), i + 0.5});
    Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), linee);
    ForceDirectories(dir_.File("doc/"));
    ASSERT_TRUE(ComprimiFileFatturaTemp(*dc, Doc()));
    EXPECT_TRUE(UnzipTest(Doc()));

    // Exact local headers: version needed 10, flags 0, Shrink only where it made the member
    // smaller (the hundred similar lines always shrink), the bare names in order.
    const std::string b = ReadFileBytes(Doc());
    TUnZip zip;
    zip.Open(Doc());
    ASSERT_EQ(zip.Count(), 2);
    const char* nomi[] = {"Articoli.aft", "Cliente.cft"};
    for (int i = 0; i < 2; ++i) {
        const TZipEntry& e = zip.Entries()[i];
        EXPECT_EQ(e.Name, nomi[i]);
        // The fields are read from the local header at this offset, not from the entry TUnZip
        // parsed, so the bytes on disk are what is checked.
        const std::size_t h = e.HeaderOffset;
        EXPECT_EQ(b.substr(h, 4), std::string("PK\x03\x04", 4));
        EXPECT_EQ(U16(b, h + 4), 10) << nomi[i];
        EXPECT_EQ(U16(b, h + 6), 0) << nomi[i];
        const std::uint16_t metodo = U16(b, h + 8);
        // Sizes take 32 bits, put together from two 16-bit halves with the low one first.
        const std::uint32_t compressa = U16(b, h + 18) | std::uint32_t{U16(b, h + 20)} << 16;
        const std::uint32_t intera = U16(b, h + 22) | std::uint32_t{U16(b, h + 24)} << 16;
        if (i == 0) {
            EXPECT_EQ(metodo, 1) << nomi[i];
        }
        // Ties the method to the gain in both directions: a shrunk member must be smaller, and a
        // member that would not get smaller must be stored as it is.
        EXPECT_EQ(metodo == 1, compressa < intera) << nomi[i];
        EXPECT_TRUE(metodo == 0 || metodo == 1) << nomi[i];
        // The name starts after the 30 fixed bytes and its length is in the header; a folder in
        // front of it would fail the comparison.
        EXPECT_EQ(b.substr(h + 30, U16(b, h + 26)), nomi[i]);
    }
    // The work files are gone after a pack.
    EXPECT_FALSE(FileExists(CartellaTempDocumenti() + "Articoli.aft"));

    const std::string cartella = dir_.File("out/");
    ASSERT_TRUE(EstraiFileFattura(Doc(), cartella));
    TvekMemTable righe, testata;
    // The files are loaded with the same SaveFormat object the data module writes with.
    righe.LoadFromFileViaFormat(cartella + "Articoli.aft", &dc->SaveFormat);
    testata.LoadFromFileViaFormat(cartella + "Cliente.cft", &dc->SaveFormat);
    ASSERT_EQ(righe.RecordCount(), 100);
    righe.Last();
    EXPECT_EQ(righe.FieldByName("Nome")->AsString(), "ART99");
    EXPECT_DOUBLE_EQ(righe.FieldByName("Quantita")->AsFloat(), 99.5);
    testata.First();
    EXPECT_EQ(testata.FieldByName("Denominazione")->AsString(), "Rossi");
    // Each member is exactly the table file the data module writes.
    const std::string tabella = dir_.File("ref.aft");
    // The item table has not changed since the pack, so saving it again gives the bytes the member
    // must hold.
    dc->TabellaArticoliInFattura.SaveToFileViaFormat(tabella, &dc->SaveFormat);
    EXPECT_EQ(zip.ExtractBytes("Articoli.aft"), ReadFileBytes(tabella));
}

TEST_F(FileDocumento, PackingReplacesAnOlderFileWholeAndAnEmptyItemTableStaysEmpty) {
    TZip vecchio;
    vecchio.FileName = Doc();
    vecchio.AddBytes("Articoli.aft", "old");
    vecchio.AddBytes("Cliente.cft", "old");
    // A member the packer never writes: if packing updated the old archive instead of replacing
    // it, this one would survive and the count would be 3.
    vecchio.AddBytes("Extra.txt", "old");
    ForceDirectories(dir_.File("doc/"));
    vecchio.Save();

    Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), {});
    ASSERT_TRUE(ComprimiFileFatturaTemp(*dc, Doc()));
    TUnZip zip;
    zip.Open(Doc());
    EXPECT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.IndexOf("Extra.txt"), -1);
    EXPECT_TRUE(UnzipTest(Doc()));

    ASSERT_TRUE(EstraiFileFatturaTemp(Doc()));
    TvekMemTable righe;
    righe.LoadFromFileViaFormat(CartellaTempDocumenti() + "Articoli.aft", &dc->SaveFormat);
    EXPECT_EQ(righe.RecordCount(), 0);
    // The table was created without fields, so finding this one shows that a file with no rows
    // still carries the field definitions.
    EXPECT_TRUE(righe.FindField("ScaricaMagazzino") != nullptr);
}

TEST_F(FileDocumento, UnpackTakesOnlyTheTwoBareMembersAndWritesNothingElse) {
    // Our writer refuses unsafe names, so they are patched into the bytes afterwards (the
    // names are not covered by the CRC).
    TZip zip;
    // Each substitute name is as long as the one that replaces it, "..Qx" for "../x", because the
    // lengths and offsets already written in the archive are not adjusted.
    zip.AddBytes("..Qx", "evil");
    zip.AddBytes("QtmpQassoluto", "evil");
    // Ends in a wanted name but lies in a folder; its content must not be taken for the real
    // header, which holds "testata".
    zip.AddBytes("sub/Cliente.cft", "evil");
    zip.AddBytes("Note.txt", "extra");
    zip.AddBytes("Articoli.aft", "righe");
    zip.AddBytes("Cliente.cft", "testata");
    std::string byte = zip.SaveToBytes();
    // A zip repeats each name in the local header and in the central directory, so the replacing
    // goes on until none is left. It ends because the new name does not contain the old one.
    for (auto [da, a] :
         {std::pair<std::string, std::string>{"..Qx", "../x"}, {"QtmpQassoluto", "/tmp/assoluto"}})
        for (auto at = byte.find(da); at != std::string::npos; at = byte.find(da))
            byte.replace(at, da.size(), a);
    WriteFileAtomically(Doc(), byte);

    // The target lies inside work/, so that "../x" would land in a folder the test can list
    // afterwards.
    const std::string cartella = dir_.File("work/inner/");
    ASSERT_TRUE(EstraiFileFattura(Doc(), cartella));
    EXPECT_EQ(File(cartella), (std::set<std::string>{"Articoli.aft", "Cliente.cft"}));
    EXPECT_EQ(ReadFileBytes(cartella + "Cliente.cft"), "testata");
    EXPECT_FALSE(FileExists(dir_.File("work/x")));
    EXPECT_EQ(File(dir_.File("work/")), (std::set<std::string>{"inner"}));
}

// An archive without the items member still unpacks with success, and the caller learns of the gap
// from the absent file. The leftover written beforehand has to go, or it would pass for this
// document's items.
TEST_F(FileDocumento, AMissingMemberStaysAbsentAndShrunkMembersAreRead) {
    TZip zip;
    zip.FileName = Doc();
    // Asks for Shrink explicitly; the run of 500 equal letters gives it something to compress.
    zip.Compression = TZipCompression::zcShrink;
    zip.AddBytes("Cliente.cft", std::string(500, 'a') + "testata");
    ForceDirectories(dir_.File("doc/"));
    zip.Save();
    const std::string cartella = dir_.File("out/");
    WriteFileAtomically(cartella + "Articoli.aft", "stale");
    ASSERT_TRUE(EstraiFileFattura(Doc(), cartella));
    EXPECT_EQ(File(cartella), (std::set<std::string>{"Cliente.cft"}));
    EXPECT_EQ(ReadFileBytes(cartella + "Cliente.cft"), std::string(500, 'a') + "testata");
}

// The leftovers stand for a document opened earlier. They must be gone after the failure too, so
// that its data cannot be read as this document's.
TEST_F(FileDocumento, ANonArchiveGivesOneErrorAndLeavesNoStaleWorkFiles) {
    WriteFileAtomically(Doc(), "questo non è uno zip");
    const std::string temp = CartellaTempDocumenti();
    WriteFileAtomically(temp + "Articoli.aft", "stale");
    WriteFileAtomically(temp + "Cliente.cft", "stale");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(EstraiFileFatturaTemp(Doc()));
    // Exactly one message, even though both members are unavailable.
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, "Impossibile caricare i dati della fattura.");
    EXPECT_FALSE(FileExists(temp + "Articoli.aft"));
    EXPECT_FALSE(FileExists(temp + "Cliente.cft"));
}

TEST_F(FileDocumento, AFailedPackReportsFailureAndKeepsTheOldFile) {
    Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), {{"A1"}});
    ForceDirectories(dir_.File("doc/"));
    ASSERT_TRUE(ComprimiFileFatturaTemp(*dc, Doc()));
    const std::string prima = ReadFileBytes(Doc());
    // The second version has other lines, so its archive would differ from the first and an
    // overwrite would show in the byte comparison.
    Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), {{"B1"}, {"B2"}});
    // The members are made in memory; the one write is the archive's.
    FailingFileLayer guasto(1, 0);
    // Installed after the first pack, which has to succeed, so that the failure falls on the
    // second one.
    ScopedFileLayer strato(guasto);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(ComprimiFileFatturaTemp(*dc, Doc()));
    EXPECT_EQ(ui.Last().text, "Impossibile salvare i dati della fattura.");
    EXPECT_EQ(ReadFileBytes(Doc()), prima);
}

}  // namespace
