/*
 * Pins the output and the limits of the text cipher that stored settings rely on. Each plain byte
 * becomes two letters from a to p, and EncryptText runs two passes and so gives four. Known
 * outputs guard the stored format, while the round trips guard the pairing of both directions. The
 * fixed key is shared by the whole process, so the test that replaces it also puts the default
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/Cifratura.h"
#include "Support/StringHelpers.h"

namespace {

// A new TSimpleCrypt is used for each call, so no state can pass from one text to the next. The
// length given is in bytes.
std::string Encrypt(std::string_view key, std::string_view text) {
    TSimpleCrypt crypt;
    return crypt.Encrypt(key, text, static_cast<int>(text.size()));
}

std::string Decrypt(std::string_view key, std::string_view text) {
    TSimpleCrypt crypt;
    return crypt.Decrypt(key, text, static_cast<int>(text.size()));
}

// Sixteen letters are enough to write half a byte each, which is why a byte takes two. An empty
// text passes.
bool OnlyCipherLetters(const std::string& text) {
    for (char c : text)
        if (c < 'a' || c > 'p') return false;
    return true;
}

}  // namespace

// Stored settings and tables hold these letters: the output must never change.
struct KnownCipher {
    const char* name;
    std::string key;
    // Euro and section signs count as one byte here: "Password € §" has 12 characters and its
    // cipher 24 letters. The expected letters hold only while these literals are compiled in a
    // single-byte character set.
    std::string plain;
    std::string cipher;
};

class SimpleCryptKnownOutput : public testing::TestWithParam<KnownCipher> {};

TEST_P(SimpleCryptKnownOutput, EnciphersToTheStoredLettersAndBack) {
    const KnownCipher& c = GetParam();
    EXPECT_EQ(Encrypt(c.key, c.plain), c.cipher);
    EXPECT_EQ(Decrypt(c.key, c.cipher), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleCryptKnownOutput,
    testing::Values(KnownCipher{"ThreeLettersWithTheFixedKey", "zV7#qL2!mR9$tW4&", "abc", "mfcjmn"},
                    KnownCipher{"FullKeyWithEuroAndSection", "0123456789ABCDEF", "Password € §",
                                "ldjnoilblemkbmollkomicof"},
                    KnownCipher{"ShortKey", "KEY", "Hello, World", "gihpcjmednefchfdfjlhpdhh"}),
    [](const auto& info) { return info.param.name; });

TEST(SimpleCrypt, EmptyTextGivesEmptyText) {
    EXPECT_EQ(Encrypt("chiave", ""), "");
    EXPECT_EQ(Decrypt("chiave", ""), "");
}

TEST(SimpleCrypt, EveryByteValueFrom1To255SurvivesTheRoundTrip) {
    std::string all;
    // Starts at 1, so the zero byte is not covered. Every value is tried alone first and then as
    // part of one 255-byte text, where earlier bytes influence later ones.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        std::string cipher = Encrypt("0123456789ABCDEF", one);
        EXPECT_EQ(cipher.size(), 2u);
        EXPECT_TRUE(OnlyCipherLetters(cipher)) << cipher;
        EXPECT_EQ(Decrypt("0123456789ABCDEF", cipher), one) << b;
        all += one;
    }
    std::string cipher = Encrypt("k", all);
    EXPECT_EQ(cipher.size(), 2 * all.size());
    EXPECT_TRUE(OnlyCipherLetters(cipher));
    EXPECT_EQ(Decrypt("k", cipher), all);
}

// The explicit length 16 keeps the zero byte inside the std::string. Without it the text would end
// at that byte and both sides would be given the same 15-character key.
TEST(SimpleCrypt, KeyUsesSixteenCharactersAndPadsShorterKeysWithZeros) {
    const std::string text = "segreto";
    // A 15-character key is the same key with a zero 16th byte.
    EXPECT_EQ(Encrypt("ABCDEFGHIJKLMNO", text),
              Encrypt(std::string("ABCDEFGHIJKLMNO\0", 16), text));
    // The 16th character counts; a 17th does not.
    EXPECT_NE(Encrypt("ABCDEFGHIJKLMNOP", text), Encrypt("ABCDEFGHIJKLMNOQ", text));
    // Nineteen characters against their first sixteen: the tail must have no effect.
    EXPECT_EQ(Encrypt("ABCDEFGHIJKLMNOP", text), Encrypt("ABCDEFGHIJKLMNOPXYZ", text));
}

// The texts differ in byte 3 only. The first three pairs, six letters, must match. Pairs 4 to 7
// come from equal plain bytes and must still differ, which shows that each result depends on the
// bytes before it.
TEST(SimpleCrypt, ChangingOnePlainByteChangesEveryLaterLetterPair) {
    std::string a = Encrypt("chiave", "aaaaaaaa");
    std::string b = Encrypt("chiave", "aaabaaaa");
    EXPECT_EQ(a.substr(0, 6), b.substr(0, 6));
    for (std::size_t pair = 4; pair < 8; ++pair)
        EXPECT_NE(a.substr(pair * 2, 2), b.substr(pair * 2, 2)) << pair;
}

TEST(SimpleCrypt, OddLastLetterIsIgnored) {
    std::string cipher = Encrypt("chiave", "xyz");
    EXPECT_EQ(Decrypt("chiave", cipher + "k"), "xyz");
    TSimpleCrypt crypt;
    // Five of the six letters hold two whole pairs, so "xy" comes back and the fifth letter is
    // dropped.
    EXPECT_EQ(crypt.Decrypt("chiave", cipher, 5), "xy");
}

TEST(SimpleCrypt, LengthBeyondTheTextIsClampedAndLongTextsAreNotCut) {
    TSimpleCrypt crypt;
    // A length of 100 is cut to the 3 bytes present, and a negative length counts as nothing to
    // encipher.
    EXPECT_EQ(crypt.Encrypt("k", "abc", 100), Encrypt("k", "abc"));
    EXPECT_EQ(crypt.Encrypt("k", "abc", -1), "");
    // More than a fixed 33,001-byte output buffer would hold.
    std::string longText(20000, 'x');
    std::string cipher = Encrypt("k", longText);
    EXPECT_EQ(cipher.size(), 40000u);
    EXPECT_EQ(Decrypt("k", cipher), longText);
}

// The cipher text carries nothing by which Decrypt could notice a wrong key. It returns some other
// text, so a caller who needs to know must check the result in another way.
TEST(SimpleCrypt, WrongKeyGivesOtherTextNotAnError) {
    std::string cipher = Encrypt("giusta", "La mia password");
    EXPECT_NE(Decrypt("sbagliata", cipher), "La mia password");
}

TEST(FixedCipherKey, IsTheBuiltInDefaultUntilSetAndAnEmptyTextRestoresIt) {
    EXPECT_EQ(FixedCipherKey(), std::string(DefaultFixedCipherKey));
    EXPECT_EQ(DefaultFixedCipherKey.size(), 16u);
    SetFixedCipherKey("AltraChiave12345");
    EXPECT_EQ(FixedCipherKey(), "AltraChiave12345");
    // Also leaves the default in place for whatever runs later, because the key outlives this
    // test.
    SetFixedCipherKey("");
    EXPECT_EQ(FixedCipherKey(), std::string(DefaultFixedCipherKey));
}

class TwoPassCipher : public testing::TestWithParam<std::string> {};

TEST_P(TwoPassCipher, DecryptTextOfEncryptTextGivesTheTextBack) {
    const std::string keySource = "0123456789ABCDEF0123456789ABCDEF";
    std::string cipher = EncryptText(GetParam(), keySource, DefaultFixedCipherKey);
    // Two letters per byte in the first pass, doubled again by the second: "a" gives 4 letters and
    // the 8250-byte text gives 33000.
    EXPECT_EQ(cipher.size(), 4 * GetParam().size());
    EXPECT_TRUE(OnlyCipherLetters(cipher));
    EXPECT_EQ(DecryptText(cipher, keySource, DefaultFixedCipherKey), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, TwoPassCipher,
                         testing::Values("", "a", "segreto€", "§ paragrafo § € 100,00",
                                         std::string(8250, 'p')));

TEST(TwoPassCipherKeys, SecondPassUsesTheFifteenCharactersAfterTheFirstOfTheKeySource) {
    const std::string keySource = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_EQ(EncryptText("segreto€", keySource, DefaultFixedCipherKey),
              "bjfmidphidpakjphjdnimhfcpaiikmdg");
    // Only characters 2 to 16 of the key source matter.
    EXPECT_EQ(EncryptText("segreto€", "X123456789ABCDEFzzzz", DefaultFixedCipherKey),
              "bjfmidphidpakjphjdnimhfcpaiikmdg");
    std::string cipher = EncryptText("segreto", keySource, DefaultFixedCipherKey);
    // This key source differs in its 16th character, the last one that counts. The next line
    // changes the key of the other pass instead, so each key is shown to matter on its own.
    EXPECT_NE(DecryptText(cipher, "0123456789ABCDEX", DefaultFixedCipherKey), "segreto");
    EXPECT_NE(DecryptText(cipher, keySource, "AltraChiave12345"), "segreto");
}
