/*
 * Checks TSecHash's SHA-1 against two outside references: the system's sha1sum command for files
 * in a temporary folder, and well-known digests for messages in memory. The file tests write a
 * file, ask sha1sum for its digest and compare that with Hex of what ComputeFile returns. Sizes
 * sit around block ends and past a 32-bit length, where padding is easiest to get wrong.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Support/SecHash.h"
#include "platform/base/Numbers.h"
#include "tests/testkit/TempDir.h"

namespace {

std::string Hex(const TSha1Digest& digest) {
    std::string out;
    // Each word takes eight digits, leading zeros kept; the lower case below matches what sha1sum
    // prints.
    for (std::uint32_t word : digest) out += IntToHex(word, 8);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The digest is the first 40 characters of the line, before the file name. If the pipe does not
// open or gives no line the result is empty, which can never equal a 40-digit digest.
std::string Sha1sum(const std::string& path) {
    std::string command = "sha1sum '" + path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    std::string out = std::fgets(line, sizeof line, pipe) ? std::string(line, 40) : "";
    ::pclose(pipe);
    return out;
}

void WriteFile(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    // The pattern repeats every 251 bytes, not a multiple of the 64-byte block, so neighbouring
    // blocks differ.
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + 3) % 251));
}

}  // namespace

class SecHashFileSizes : public testing::TestWithParam<std::size_t> {};

// The sizes around the 56-byte point where the length no longer fits the last block.
TEST_P(SecHashFileSizes, DigestEqualsSha1sum) {
    TempDir dir;
    std::string path = dir.File("Support.dat");
    WriteFile(path, GetParam());
    TSecHash hash;
    std::string expected = Sha1sum(path);
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(Hex(hash.ComputeFile(path)), expected);
    EXPECT_EQ(Hex(hash.Digest()), expected);
}

// Padding adds at least 9 bytes: 55 + 9 = 64 fills one block and 56 needs a second; 119 + 9 = 128
// fills two and 120 needs a third.
INSTANTIATE_TEST_SUITE_P(Sizes, SecHashFileSizes,
                         testing::Values(0, 1, 55, 56, 63, 64, 65, 119, 120, 65536, 65537,
                                         1000000));

// Past 512 MiB the length in bits no longer fits 32 bits. The file is sparse but for a few bytes
// at each end, so it costs no disk space.
TEST(SecHash, FileLargerThan512MiBDigestEqualsSha1sum) {
    TempDir dir;
    const std::string path = dir.File("Grande.dat");
    // 536,870,915 bytes are 4,294,967,320 bits, or 2^32 + 24, so a 32-bit length would keep only
    // 24.
    const std::uint64_t size = (std::uint64_t{512} << 20) + 3;
    {
        std::ofstream out(path, std::ios::binary);
        out << "inizio";
        out.seekp(static_cast<std::streamoff>(size - 4));
        out << "fine";
    }
    ASSERT_EQ(std::filesystem::file_size(path), size);
    const std::string expected = Sha1sum(path);
    ASSERT_EQ(expected.size(), 40u);
    TSecHash hash;
    EXPECT_EQ(Hex(hash.ComputeFile(path)), expected);
}

TEST(SecHash, StandardMessagesGiveTheStandardDigests) {
    TSecHash hash;
    EXPECT_EQ(Hex(hash.ComputeBytes("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(hash.ComputeBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Hex(hash.ComputeBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    std::string million(1000000, 'a');
    EXPECT_EQ(Hex(hash.ComputeBytes(million)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SecHash, MissingFileOrFolderRaisesFileNotFound) {
    TempDir dir;
    TSecHash hash;
    for (const std::string& path : {dir.File("missing.dat"), dir.Path()}) {
        try {
            hash.ComputeFile(path);
            // Without this a call that returns normally would let the test pass.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const ESecHashException& e) {
            EXPECT_EQ(e.Message(), "File not found !");
        }
    }
}

TEST(SecHash, FileIsFoundWithoutRegardToCase) {
    TempDir dir;
    WriteFile(dir.File("Support.dat"), 3);
    TSecHash hash;
    EXPECT_EQ(Hex(hash.ComputeFile(dir.File("SUPPORT.DAT"))), Sha1sum(dir.File("Support.dat")));
}
