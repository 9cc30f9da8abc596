/*
 * Checks the conversions between Windows-1252 text, QString, UTF-8 and single code points. Byte
 * values 0 to 255 must come back unchanged through both text forms. Input the code page can't hold
 * becomes a question mark.
 */
#include <gtest/gtest.h>

#include "platform/base/Codec.h"

TEST(Codec, EveryByteSurvivesTheRoundTripThroughQStringAndUtf8) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1252::FromQString(Cp1252::ToQString(one)), one) << b;
        EXPECT_EQ(Cp1252::FromUtf8(Cp1252::ToUtf8(one)), one) << b;
    }
}

TEST(Codec, EuroSignAndAccentsAreTheWindowsBytes) {
    // The source is UTF-8; narrow literals are compiled to Windows-1252.
    EXPECT_EQ(std::string("€"), std::string("\x80"));
    EXPECT_EQ(std::string("già"), std::string("gi\xE0"));
    EXPECT_EQ(Cp1252::ToUtf8("€ già"), "\xE2\x82\xAC gi\xC3\xA0");
    EXPECT_EQ(Cp1252::ToQString("€").at(0).unicode(), 0x20AC);
}

TEST(Codec, UndefinedBytesMapToControlCharactersOfTheSameValue) {
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(Cp1252::ToUnicode(b), static_cast<char32_t>(b));
        EXPECT_EQ(static_cast<unsigned char>(Cp1252::FromUnicode(b)), b);
    }
}

TEST(Codec, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The literal is split because a hex escape takes every hex digit after it, so b would join
    // \x92.
    EXPECT_EQ(Cp1252::FromQString(QString::fromUtf8("a\xE2\x86\x92" "b")), "a?b");           // arrow
    // The emoji is two UTF-16 units in a QString, yet gives one mark.
    EXPECT_EQ(Cp1252::FromQString(QString::fromUtf8("\xF0\x9F\x98\x80")), "?");            // emoji: one "?"
    EXPECT_EQ(Cp1252::FromUtf8("x\xC3(y"), "x?(y");                                         // broken sequence
    EXPECT_EQ(Cp1252::FromUtf8("\xC0\xAF"), "?");                                           // overlong
    EXPECT_EQ(Cp1252::FromUtf8("\xE2\x82\xAC"), "\x80");
}
