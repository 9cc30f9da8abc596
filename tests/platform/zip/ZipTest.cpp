#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <random>

#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "platform/zip/ZipCodecs.h"
#include "tests/testkit/SharedData.h"
#include "tests/testkit/TempDir.h"

namespace {

struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs an outside tool with an argument vector and returns its exit code and standard output.
ToolResult RunTool(const QString& program, const QStringList& arguments,
                   const std::string& folder = {}) {
    QProcess process;
    if (!folder.empty()) process.setWorkingDirectory(Q(folder));
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(60000)) return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QByteArray out = process.readAllStandardOutput();
    result.out.assign(out.constData(), static_cast<std::size_t>(out.size()));
    return result;
}

// The member's bytes as Info-ZIP unzip extracts them ("-p": to standard output, no conversion).
std::string UnzipMember(const std::string& archive, const std::string& member) {
    ToolResult r = RunTool("/usr/bin/unzip", {"-p", Q(archive), Q(member)});
    EXPECT_EQ(r.exitCode, 0) << archive << " " << member;
    return r.out;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Text-like data: words drawn from a small vocabulary, so that strings repeat often enough to
// fill the Shrink table many times over, with clears in between.
std::string WordText(std::size_t size, unsigned seed) {
    static const char* const words[] = {"fattura ",  "cliente ",   "importo ",      "IVA ",
                                        "22% ",      "totale\r\n", "sconto ",       "righe ",
                                        "0,00 ",     "€ ",         "Articoli.aft ", "Cliente.cft ",
                                        "documento "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        if (random() % 7 == 0) text += std::to_string(random() % 100000);
    }
    text.resize(size);
    return text;
}

// Structured data as documents hold it: runs of one byte (1, 300 or 5000 times), short words,
// repeats of earlier stretches, and alphabets that change now and then. Such data keeps codes
// alive across partial clears, which plain text and random bytes rarely do.
std::string RunsAndRepeats(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size);
    int alphabet = 2 + static_cast<int>(random() % 60);
    int base = static_cast<int>(random() % 200);
    static const int runs[] = {1, 300, 5000};
    while (out.size() < size) {
        unsigned kind = random() % 10;
        if (kind < 5) {
            const auto length = static_cast<std::size_t>(runs[random() % 3]);
            out.append(length, static_cast<char>(base + static_cast<int>(random() % alphabet)));
        } else if (kind < 8) {
            int length = 1 + static_cast<int>(random() % 64);
            for (int i = 0; i < length; ++i)
                out.push_back(static_cast<char>(base + static_cast<int>(random() % alphabet)));
        } else if (kind < 9 && out.size() > 16) {
            std::size_t from = random() % out.size();
            std::size_t length = std::min<std::size_t>(1 + random() % 2000, out.size() - from);
            out.append(out, from, length);
        } else {
            alphabet = 2 + static_cast<int>(random() % 60);
            base = static_cast<int>(random() % 200);
        }
    }
    out.resize(size);
    return out;
}

const TDateTime kWhen = EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0);

}  // namespace

// --- Shrink, checked by the outside reader

struct ShrinkCase {
    const char* name;
    std::string data;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ShrinkAgainstUnzip : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkAgainstUnzip, ForcedShrinkExtractsByteForByte) {
    const ShrinkCase& c = GetParam();
    TempDir dir;
    TZip zip;
    zip.FileName = dir.File("shrunk.zip");
    zip.Compression = TZipCompression::zcShrink;
    zip.AddBytes("member.bin", c.data, kWhen);
    zip.Save();

    TUnZip unzip;
    unzip.Open(zip.FileName);
    ASSERT_EQ(unzip.Count(), 1);
    EXPECT_EQ(unzip.Entries()[0].Method, 1);
    EXPECT_EQ(unzip.Entries()[0].Size, c.data.size());
    EXPECT_EQ(unzip.ExtractBytes("member.bin"), c.data);

    EXPECT_EQ(UnzipMember(zip.FileName, "member.bin"), c.data);
    EXPECT_EQ(RunTool("/usr/bin/unzip", {"-tq", Q(zip.FileName)}).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ShrinkAgainstUnzip,
    ::testing::Values(ShrinkCase{"Empty", ""}, ShrinkCase{"OneByte", "x"},
                      ShrinkCase{"Tiny", "abracadabra"},
                      // Each new string is the previous one plus its own first byte.
                      ShrinkCase{"SameByteRun", std::string(5000, 'a')},
                      ShrinkCase{"Incompressible", RandomBytes(70000, 1)},
                      ShrinkCase{"Text1MB", WordText(1 << 20, 2)},
                      ShrinkCase{"Random1MB", RandomBytes(1 << 20, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// Our writer against our reader and Info-ZIP's over generated inputs of 100 KB to 2 MB. The
// seeds kept here are the ones whose archives our reader once refused ("Invalid Shrink code")
// while unzip read them: a code kept across a partial clear named a freed parent that the
// writer handed out again in the same step.
struct GeneratedShrinkCase {
    const char* name;
    unsigned seed;
    std::size_t size;
};

void PrintTo(const GeneratedShrinkCase& c, std::ostream* os) {
    *os << c.name;
}

namespace {
// Where two byte strings first differ (the shorter one's length when one is a prefix), or -1.
long FirstDifference(const std::string& a, const std::string& b) {
    auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (left == a.end() && right == b.end()) return -1;
    return static_cast<long>(left - a.begin());
}
}  // namespace

class ShrinkDifferential : public ::testing::TestWithParam<GeneratedShrinkCase> {};

TEST_P(ShrinkDifferential, BothReadersGetTheInputBack) {
    const GeneratedShrinkCase& c = GetParam();
    const std::string data = RunsAndRepeats(c.size, c.seed);
    TempDir dir;
    TZip zip;
    zip.FileName = dir.File("generated.zip");
    zip.Compression = TZipCompression::zcShrink;
    zip.AddBytes("data.bin", data, kWhen);
    zip.Save();

    TUnZip ours;
    ours.Open(zip.FileName);
    std::string back;
    ASSERT_NO_THROW(back = ours.ExtractBytes("data.bin"));
    EXPECT_EQ(FirstDifference(back, data), -1) << "our reader";
    EXPECT_EQ(FirstDifference(UnzipMember(zip.FileName, "data.bin"), data), -1) << "unzip";
}

INSTANTIATE_TEST_SUITE_P(Corpus, ShrinkDifferential,
                         ::testing::Values(GeneratedShrinkCase{"Small100K", 100, 100000},
                                           GeneratedShrinkCase{"Kept780K", 16, 777306},
                                           GeneratedShrinkCase{"Kept880K", 22, 878555},
                                           GeneratedShrinkCase{"Kept1M", 8, 1008384},
                                           GeneratedShrinkCase{"Kept2M", 20, 1987441}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipWriter, StoresWhatShrinkingDoesNotMakeSmaller) {
    struct Case {
        const char* name;
        std::string data;
        std::uint16_t method;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"tiny", "ab", 0},
        {"random", RandomBytes(4096, 7), 0},
        {"text", WordText(4096, 8), 1},
    };
    TZip zip;
    for (const Case& c : cases) zip.AddBytes(c.name, c.data, kWhen);
    TUnZip unzip;
    unzip.OpenBytes(zip.SaveToBytes());
    ASSERT_EQ(unzip.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TZipEntry& entry = unzip.Entries()[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.Name, cases[i].name);
        EXPECT_EQ(entry.Method, cases[i].method) << cases[i].name;
        if (entry.Method == 1) {
            EXPECT_LT(entry.CompressedSize, entry.Size);
        }
        EXPECT_EQ(unzip.ExtractBytes(i), cases[i].data);
    }
}

// --- Exact bytes of the layout

TEST(ZipWriter, StoredArchiveHasTheExactLayout) {
    TZip zip;
    zip.Compression = TZipCompression::zcStore;
    zip.AddBytes("a.txt", "hello", kWhen);
    // CRC-32 of "hello" is 0x3610A686; 2024-03-15 is 0x586F, 10:20:30 is 0x528F.
    const std::string local =
        std::string("PK\x03\x04", 4) + std::string("\x0A\x00\x00\x00\x00\x00", 6) +
        std::string("\x8F\x52\x6F\x58", 4) + std::string("\x86\xA6\x10\x36", 4) +
        std::string("\x05\x00\x00\x00\x05\x00\x00\x00", 8) + std::string("\x05\x00\x00\x00", 4) +
        "a.txt" + "hello";
    const std::string central =
        std::string("PK\x01\x02", 4) + std::string("\x14\x00", 2) +
        std::string("\x0A\x00\x00\x00\x00\x00", 6) + std::string("\x8F\x52\x6F\x58", 4) +
        std::string("\x86\xA6\x10\x36", 4) + std::string("\x05\x00\x00\x00\x05\x00\x00\x00", 8) +
        std::string("\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10) +
        std::string("\x20\x00\x00\x00", 4) + std::string("\x00\x00\x00\x00", 4) + "a.txt";
    const std::string end = std::string("PK\x05\x06", 4) + std::string("\x00\x00\x00\x00", 4) +
                            std::string("\x01\x00\x01\x00", 4) +
                            std::string("\x33\x00\x00\x00", 4) +  // 46 + 5
                            std::string("\x28\x00\x00\x00", 4) +  // 30 + 5 + 5
                            std::string("\x00\x00", 2);
    EXPECT_EQ(zip.SaveToBytes(), local + central + end);

    TempDir dir;
    WriteFileAtomically(dir.File("a.zip"), zip.SaveToBytes());
    ToolResult listing = RunTool("/usr/bin/unzip", {"-Z", "-l", Q(dir.File("a.zip"))});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.out.find("24-Mar-15 10:20"), std::string::npos) << listing.out;
    EXPECT_EQ(UnzipMember(dir.File("a.zip"), "a.txt"), "hello");
}

TEST(ZipWriter, ShrinkCodesForARepeatedByte) {
    // "aaaaaa": 'a'; then 257 = "aa" (learnt as the previous string plus its own first byte);
    // then 258 = "aaa" in the same way; 9-bit codes, least significant bit first.
    // 97 = 0 0110 0001, 257 = 1 0000 0001, 258 = 1 0000 0010.
    EXPECT_EQ(zipcodec::Shrink("aaaaaa"), std::string("\x61\x02\x0A\x04", 4));
    EXPECT_EQ(zipcodec::Unshrink(std::string("\x61\x02\x0A\x04", 4), 6), "aaaaaa");
}

// --- Reading what other writers wrote

TEST(ZipReader, ReadsWhatInfoZipStoresAndDeflates) {
    TempDir dir;
    const std::string text = WordText(20000, 4);
    WriteFileAtomically(dir.File("Cliente.cft"), text);
    WriteFileAtomically(dir.File("Articoli.aft"), RandomBytes(3000, 5));
    ASSERT_EQ(RunTool("/usr/bin/zip", {"-q", "-0", "stored.zip", "Cliente.cft", "Articoli.aft"},
                      dir.Path())
                  .exitCode,
              0);
    ASSERT_EQ(
        RunTool("/usr/bin/zip", {"-q", "-9", "deflated.zip", "Cliente.cft"}, dir.Path()).exitCode,
        0);

    TUnZip stored;
    stored.Open(dir.File("stored.zip"));
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(stored.Entries()[0].Method, 0);
    EXPECT_EQ(stored.ExtractBytes("Cliente.cft"), text);
    EXPECT_EQ(stored.ExtractBytes("articoli.AFT"), RandomBytes(3000, 5));

    // Document files never hold deflate members; backups ask for them.
    TUnZip deflated;
    deflated.Open(dir.File("deflated.zip"));
    EXPECT_EQ(deflated.Entries()[0].Method, 8);
    EXPECT_THROW(deflated.ExtractBytes("Cliente.cft"), EZipError);
    deflated.AcceptDeflate = true;
    EXPECT_EQ(deflated.ExtractBytes("Cliente.cft"), text);
}

TEST(ZipWriter, DeflatedArchivesExtractWithUnzip) {
    TempDir dir;
    const std::string text = WordText(100000, 9);
    TZip zip;
    zip.FileName = dir.File("backup.zip");
    zip.Compression = TZipCompression::zcDeflateOrStore;
    zip.AddBytes("Data/Clienti.DAT", text, kWhen);
    zip.AddBytes("random.bin", RandomBytes(1000, 10), kWhen);
    zip.Save();
    EXPECT_EQ(UnzipMember(zip.FileName, "Data/Clienti.DAT"), text);
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Open(zip.FileName);
    EXPECT_EQ(unzip.Entries()[0].Method, 8);
    EXPECT_EQ(unzip.Entries()[1].Method, 0);
    EXPECT_EQ(unzip.ExtractBytes(0), text);
}

struct SampleCase {
    const char* file;
    const char* member;
    std::uint16_t method;
    std::uint64_t size;
    std::uint32_t crc;
    // Whether Info-ZIP unzip can extract it, to compare the bytes too.
    bool unzipReads;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.file << " " << c.member;
}

class OldMethodSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(OldMethodSamples, DecodeToTheirRecordedCrc) {
    const SampleCase& c = GetParam();
    ZV_SKIP_WITHOUT_SHARED("formats/zip/" + std::string(c.file));
    const std::string samples = SharedFile("formats/zip/");
    TUnZip unzip;
    unzip.Open(samples + c.file);
    int index = unzip.IndexOf(c.member);
    ASSERT_GE(index, 0);
    const TZipEntry& entry = unzip.Entries()[static_cast<std::size_t>(index)];
    EXPECT_EQ(entry.Method, c.method);
    std::string bytes = unzip.ExtractBytes(index);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(zipcodec::Crc32(bytes), c.crc);
    if (c.unzipReads) {
        EXPECT_EQ(bytes, UnzipMember(samples + c.file, c.member));
    } else {
        // The Reduce sample holds the same text as the Shrink one.
        TUnZip shrunk;
        shrunk.Open(samples + "shrink.zip");
        EXPECT_EQ(bytes, shrunk.ExtractBytes("FIRST.TXT"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, OldMethodSamples,
    ::testing::Values(
        SampleCase{"shrink.zip", "FIRST.TXT", 1, 1092, 0x22957a6e, true},
        SampleCase{"SHRUNK.ZIP", "TEST1.XML", 1, 76, 0x393a497a, true},
        SampleCase{"SHRUNK.ZIP", "TEST2.XML", 1, 81, 0xd19abf92, true},
        SampleCase{"reduce.zip", "first.txt", 5, 1092, 0x22957a6e, false},
        SampleCase{"implode.zip", "first.txt", 6, 1092, 0x22957a6e, true},
        SampleCase{"imploding-4Kdict-2trees.zip", "HEADER.TXT", 6, 818, 0x3222d8c7, true},
        SampleCase{"imploding-8Kdict-3trees.zip", "LICENSE.TXT", 6, 11560, 0x495fc599, true}),
    [](const auto& info) {
        std::string name = std::string(info.param.file) + "_" + info.param.member;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ZipReader, ReduceCopiesForEveryFactor) {
    // With empty follower sets (256 counts of 0: 192 zero bytes) every byte is 8 plain bits, so
    // the expander's input can be written directly: 0x90 0x00 is a literal 0x90; 0x90 V [L] D
    // copies from ((V >> (8 - factor)) * 256 + D + 1) back.
    for (int factor = 1; factor <= 4; ++factor) {
        const int mask = 0xFF >> factor;
        std::string history;
        for (int i = 0; i < 300; ++i) history += static_cast<char>(i % 251 == 0x90 ? 1 : i % 251);
        std::string packed(192, '\0');
        packed += history;
        // 4 bytes from 290 back: high part 1, D = 33.
        packed += {'\x90', static_cast<char>(1 << (8 - factor) | 1), 33};
        // The longest length of the factor and one more: mask + 1 + 3 bytes from 1 back.
        packed += {'\x90', static_cast<char>(mask), 1, 0};
        packed += {'\x90', 0};
        std::string expected = history + history.substr(10, 4);
        expected += std::string(static_cast<std::size_t>(mask + 4), expected.back());
        expected += '\x90';
        EXPECT_EQ(zipcodec::Unreduce(packed, expected.size(), factor), expected) << factor;
        EXPECT_THROW(zipcodec::Unreduce(packed, expected.size() + 1, factor), EZipError);
    }
}

// --- Names, targets and damaged archives

TEST(ZipNames, OnlyNamesThatStayInsideTheTargetAreSafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"Cliente.cft", true},
        {"sub/dir/file.txt", true},
        {"a..b.txt", true},
        {"../x", false},
        {"a/../../x", false},
        {"..\\x", false},
        {"..", false},
        {"/etc/passwd", false},
        {"\\windows\\x", false},
        {"C:x.txt", false},
        {"c:\\x.txt", false},
        {"folder/", false},
        {"", false},
        {"a//b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << c.name;
    EXPECT_FALSE(IsSafeMemberName(std::string("a\0b", 3)));
    TZip zip;
    EXPECT_THROW(zip.AddBytes("../x", "data"), EZipError);
    EXPECT_EQ(zip.Count(), 0);
}

// An archive with a member named "../x" (written under a harmless name of the same length,
// then renamed in both headers, as a hostile archive would be).
std::string ArchiveWithHostileMember() {
    TZip zip;
    zip.AddBytes("Cliente.cft", "good", kWhen);
    zip.AddBytes("..-x", "evil", kWhen);
    std::string bytes = zip.SaveToBytes();
    for (std::size_t at = bytes.find("..-x"); at != std::string::npos; at = bytes.find("..-x"))
        bytes[at + 2] = '/';
    return bytes;
}

TEST(ZipReader, ExtractionRefusesAMemberThatLeavesTheFolder) {
    TempDir dir;
    ForceDirectories(dir.File("target"));
    TUnZip unzip;
    unzip.OpenBytes(ArchiveWithHostileMember());
    ASSERT_EQ(unzip.Entries()[1].Name, "../x");
    EXPECT_THROW(unzip.ExtractToFolder("../x", dir.File("target")), EZipError);
    EXPECT_FALSE(FileExists(dir.File("x")));
    // Only the member asked for is written.
    EXPECT_EQ(unzip.ExtractToFolder("Cliente.cft", dir.File("target")),
              dir.File("target/Cliente.cft"));
    EXPECT_EQ(ListFolder(dir.File("target"), "*").size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir.File("target/Cliente.cft")), "good");
    // A stream has no path to escape by.
    TMemoryStream stream;
    unzip.ExtractToStream("../x", stream);
    EXPECT_EQ(stream.Bytes(), "evil");
}

TEST(ZipReader, ExtractionIntoSubFoldersAndOverwriting) {
    TempDir dir;
    TZip zip;
    zip.AddBytes("sub/inner.txt", "inner", kWhen);
    TUnZip unzip;
    unzip.OpenBytes(zip.SaveToBytes());
    std::string path = unzip.ExtractToFolder("sub/inner.txt", dir.Path());
    EXPECT_EQ(path, dir.File("sub/inner.txt"));
    EXPECT_EQ(ReadFileBytes(path), "inner");
    WriteFileAtomically(path, "changed");
    EXPECT_THROW(unzip.ExtractToFolder("sub/inner.txt", dir.Path()), EFCreateError);
    EXPECT_EQ(ReadFileBytes(path), "changed");
    unzip.Overwrite = true;
    unzip.ExtractToFolder("sub/inner.txt", dir.Path());
    EXPECT_EQ(ReadFileBytes(path), "inner");
    EXPECT_THROW(unzip.ExtractBytes("missing.txt"), EZipError);
}

TEST(ZipReader, DamagedArchivesRaiseAndNeverWrite) {
    TZip zip;
    zip.AddBytes("Articoli.aft", WordText(3000, 11), kWhen);
    zip.AddBytes("Cliente.cft", RandomBytes(300, 12), kWhen);
    const std::string good = zip.SaveToBytes();
    TempDir dir;

    // Every truncation: either the directory is refused or a member is, never a crash.
    for (std::size_t length = 0; length < good.size(); ++length) {
        TUnZip unzip;
        try {
            unzip.OpenBytes(good.substr(0, length));
            for (int i = 0; i < unzip.Count(); ++i) unzip.ExtractBytes(i);
            ADD_FAILURE() << "a truncation to " << length << " bytes was accepted";
        } catch (const EZipError&) {
        }
    }
    // Every single flipped byte: refused, or (in fields the reader does not rely on) the
    // members come out whole.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        TUnZip unzip;
        try {
            unzip.OpenBytes(bad);
            unzip.ExtractToFolder(unzip.Entries().at(0).Name, dir.Path());
            EXPECT_EQ(ReadFileBytes(dir.File("Articoli.aft")), WordText(3000, 11)) << at;
            DeleteFile(dir.File("Articoli.aft"));
        } catch (const EStreamError&) {
        } catch (const EListError&) {
        } catch (const std::out_of_range&) {
        }
        EXPECT_FALSE(FileExists(dir.File("Articoli.aft"))) << at;
    }
}

TEST(ZipReader, ChecksTheCrcOfEveryMethod) {
    for (auto compression : {TZipCompression::zcStore, TZipCompression::zcShrink}) {
        TZip zip;
        zip.Compression = compression;
        zip.AddBytes("a.txt", WordText(2000, 13), kWhen);
        std::string bytes = zip.SaveToBytes();
        bytes[14] = static_cast<char>(bytes[14] ^ 1);  // the CRC in the local header
        std::size_t central = bytes.find("PK\x01\x02");
        bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 1);
        TUnZip unzip;
        unzip.OpenBytes(bytes);
        EXPECT_THROW(unzip.ExtractBytes(0), EZipError);
    }
}

TEST(ZipReader, NotAnArchive) {
    TempDir dir;
    WriteFileAtomically(dir.File("note.txt"), "Impossibile: this is no archive at all.");
    TUnZip unzip;
    EXPECT_THROW(unzip.Open(dir.File("note.txt")), EZipError);
    EXPECT_THROW(unzip.Open(dir.File("missing.zvt")), EFOpenError);
    EXPECT_EQ(unzip.Count(), 0);
}

// --- Writing archives

TEST(ZipWriter, FilesAndStreamsUnderMemberNames) {
    TempDir dir;
    WriteFileAtomically(dir.File("Articoli.aft"), WordText(5000, 14));
    TMemoryStream header(std::string("header table"));
    header.SetPosition(7);
    TZip zip;
    zip.FileName = dir.File("doc.zvt");
    zip.AddFile(dir.File("Articoli.aft"));
    zip.AddStream("Cliente.cft", header, kWhen);
    EXPECT_THROW(zip.AddFile(dir.File("absent.aft")), EFOpenError);
    ASSERT_EQ(zip.Count(), 2);
    zip.Save();

    TUnZip unzip;
    unzip.Open(zip.FileName);
    ASSERT_EQ(unzip.Count(), 2);
    EXPECT_EQ(unzip.Entries()[0].Name, "Articoli.aft");
    EXPECT_EQ(unzip.Entries()[1].Name, "Cliente.cft");
    EXPECT_EQ(unzip.Entries()[1].Modified, kWhen);
    EXPECT_EQ(unzip.ExtractBytes("Cliente.cft"), "table");
    EXPECT_EQ(UnzipMember(zip.FileName, "Articoli.aft"), WordText(5000, 14));
}

TEST(ZipWriter, ReplacesAnArchiveOnlyWhenAllowedAndKeepsItOnAFailedWrite) {
    TempDir dir;
    const std::string path = dir.File("Excp.exc");
    WriteFileAtomically(path, "old archive");
    TZip zip;
    zip.FileName = path;
    zip.AddBytes("ExcpText.txt", "report", kWhen);
    EXPECT_THROW(zip.Save(), EFCreateError);
    EXPECT_EQ(ReadFileBytes(path), "old archive");

    zip.Overwrite = true;
    {
        FailingFileLayer failing(0, 1);
        ScopedFileLayer scope(failing);
        EXPECT_THROW(zip.Save(), EFCreateError);
    }
    EXPECT_EQ(ReadFileBytes(path), "old archive");
    zip.Save();
    TUnZip unzip;
    unzip.Open(path);
    EXPECT_EQ(unzip.ExtractBytes("ExcpText.txt"), "report");
    // Clear starts a new member list: the archive never keeps members of an earlier version.
    zip.Clear();
    zip.AddBytes("other.txt", "x", kWhen);
    zip.Save();
    unzip.Open(path);
    ASSERT_EQ(unzip.Count(), 1);
    EXPECT_EQ(unzip.Entries()[0].Name, "other.txt");
}
