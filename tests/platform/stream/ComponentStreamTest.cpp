#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "platform/base/Exception.h"
#include "platform/base/Streams.h"
#include "platform/stream/ComponentStream.h"

namespace {

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Written(const std::function<void(TWriter&)>& write) {
    TMemoryStream stream;
    {
        TWriter writer(stream, 0);
        write(writer);
    }
    return stream.Bytes();
}

std::string ExtendedBytes(double value) {
    std::uint8_t out[10];
    DoubleToExtended(value, out);
    return std::string(reinterpret_cast<const char*>(out), 10);
}

double FromExtended(std::string_view bytes) {
    return ExtendedToDouble(reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

// Runs `read` over `bytes` and returns the message it raised ("" when none).
std::string ReadFailure(const std::string& bytes, const std::function<void(TReader&)>& read) {
    TBytesReadStream stream(bytes);
    TReader reader(stream, 0);
    try {
        read(reader);
    } catch (const EReadError& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

struct IntegerCase {
    const char* name;
    std::int32_t value;
    const char* bytes;
};

class IntegerEncoding : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerEncoding, NarrowestFormAndBack) {
    const IntegerCase& c = GetParam();
    const std::string bytes = Written([&](TWriter& w) { w.WriteInteger(c.value); });
    EXPECT_EQ(Hex(bytes), c.bytes);
    TBytesReadStream stream(bytes);
    TReader reader(stream, 0);
    EXPECT_EQ(reader.ReadInteger(), c.value);
    EXPECT_EQ(reader.Remaining(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntegerEncoding,
    testing::Values(IntegerCase{"Zero", 0, "02 00"}, IntegerCase{"Max8", 127, "02 7F"},
                    IntegerCase{"Min8", -128, "02 80"}, IntegerCase{"Above8", 128, "03 80 00"},
                    IntegerCase{"Below8", -129, "03 7F FF"},
                    IntegerCase{"Max16", 32767, "03 FF 7F"},
                    IntegerCase{"Min16", -32768, "03 00 80"},
                    IntegerCase{"Above16", 40000, "04 40 9C 00 00"},
                    IntegerCase{"Below16", -32769, "04 FF 7F FF FF"},
                    IntegerCase{"Max32", 2147483647, "04 FF FF FF 7F"},
                    IntegerCase{"Min32", -2147483647 - 1, "04 00 00 00 80"}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

TEST(ComponentStream, SignatureListsBooleansAndStrings) {
    const std::string bytes = Written([](TWriter& w) {
        w.WriteSignature();
        w.WriteInteger(251);
        w.WriteListBegin();
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteString("");
        w.WriteString("Nome");
        w.WriteListEnd();
    });
    EXPECT_EQ(Hex(bytes), "54 50 46 30 03 FB 00 01 09 08 06 00 06 04 4E 6F 6D 65 00");

    TBytesReadStream stream(bytes);
    TReader reader(stream, 0);
    reader.ReadSignature();
    EXPECT_EQ(reader.ReadInteger(), 251);
    reader.ReadListBegin();
    EXPECT_FALSE(reader.EndOfList());
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.ReadString(), "Nome");
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
    EXPECT_EQ(reader.Remaining(), 0);
}

TEST(ComponentStream, StringsUpTo255BytesAreShortLongerOnesLong) {
    for (std::size_t length : {255u, 256u, 70000u}) {
        std::string text(length, 'x');
        text[0] = '\x80';  // the euro sign travels as its one Windows-1252 byte
        const std::string bytes = Written([&](TWriter& w) { w.WriteString(text); });
        if (length <= 255) {
            EXPECT_EQ(Hex(bytes.substr(0, 3)), "06 FF 80");
            EXPECT_EQ(bytes.size(), length + 2);
        } else {
            std::uint8_t head[5] = {0x0C, static_cast<std::uint8_t>(length),
                                    static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length >> 16), 0};
            EXPECT_EQ(Hex(bytes.substr(0, 5)),
                      Hex(std::string_view(reinterpret_cast<char*>(head), 5)));
            EXPECT_EQ(bytes.size(), length + 5);
        }
        TBytesReadStream stream(bytes);
        TReader reader(stream, 0);
        EXPECT_EQ(reader.ReadString(), text);
        EXPECT_EQ(reader.Remaining(), 0);
        // The same through the view, which copies only what is not buffered.
        const std::string twice = bytes + bytes;
        TBytesReadStream again(twice);
        TReader viewer(again, 0);
        EXPECT_EQ(viewer.ReadStringView(), text);
        EXPECT_EQ(viewer.ReadStringView(), text);
        EXPECT_EQ(viewer.Remaining(), 0);
    }
}

TEST(Extended, KnownBitPatterns) {
    EXPECT_EQ(Hex(ExtendedBytes(0.0)), "00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(ExtendedBytes(-0.0)), "00 00 00 00 00 00 00 00 00 80");
    EXPECT_EQ(Hex(ExtendedBytes(1.0)), "00 00 00 00 00 00 00 80 FF 3F");
    EXPECT_EQ(Hex(ExtendedBytes(-2.0)), "00 00 00 00 00 00 00 80 00 C0");
    EXPECT_EQ(Hex(ExtendedBytes(0.5)), "00 00 00 00 00 00 00 80 FE 3F");
    EXPECT_EQ(Hex(ExtendedBytes(std::numeric_limits<double>::infinity())),
              "00 00 00 00 00 00 00 80 FF 7F");
    // The smallest subnormal double, 2^-1074, is a normal extended.
    EXPECT_EQ(Hex(ExtendedBytes(std::numeric_limits<double>::denorm_min())),
              "00 00 00 00 00 00 00 80 CD 3B");
    // A date: 1 January 2024 is day 45292.
    EXPECT_EQ(FromExtended(ExtendedBytes(45292.5)), 45292.5);
}

TEST(Extended, DecimalsRoundTripExactly) {
    for (double value : {12.345, 0.1, -0.1, 1e-300, 1.7976931348623157e308, 4.9e-324,
                         2.2250738585072014e-308, 123456.789, 45292.999988425923}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(FromExtended(ExtendedBytes(value))),
                  std::bit_cast<std::uint64_t>(value))
            << value;
    }
    EXPECT_TRUE(std::isnan(FromExtended(ExtendedBytes(std::nan("")))));
}

TEST(Extended, ValuesWithMorePrecisionRoundToNearestEven) {
    // 1 + 2^-53 is halfway between 1 and the next double: ties go to the even one (1).
    EXPECT_EQ(FromExtended(std::string("\x00\x04\x00\x00\x00\x00\x00\x80\xFF\x3F", 10)), 1.0);
    // 1 + 3*2^-53 is halfway too, and the even neighbour is the upper one.
    EXPECT_EQ(FromExtended(std::string("\x00\x0C\x00\x00\x00\x00\x00\x80\xFF\x3F", 10)),
              1.0 + 4 * std::ldexp(1.0, -53));
    // Just above halfway rounds up.
    EXPECT_EQ(FromExtended(std::string("\x01\x04\x00\x00\x00\x00\x00\x80\xFF\x3F", 10)),
              std::nextafter(1.0, 2.0));
    // Beyond the double range: infinity; far below it: zero with its sign.
    EXPECT_EQ(FromExtended(std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFE\x7F", 10)),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(
                  FromExtended(std::string("\x00\x00\x00\x00\x00\x00\x00\x80\x01\x80", 10))),
              std::bit_cast<std::uint64_t>(-0.0));
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// The machine's x87 conversion is the reference: random 80-bit patterns of every exponent
// class must round to the same double in software.
TEST(Extended, AgreesWithTheHardwareOnRandomPatterns) {
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 200000; ++i) {
        std::uint8_t bytes[16] = {};
        const std::uint64_t significand = random() | (i % 7 == 0 ? 0 : (std::uint64_t{1} << 63));
        std::uint32_t exponent;
        switch (i % 4) {
            case 0:
                exponent = static_cast<std::uint32_t>(random() % 0x7FFF);
                break;
            case 1:
                exponent = 16383 - 1100 + static_cast<std::uint32_t>(random() % 120);
                break;
            case 2:
                exponent = 16383 + 960 + static_cast<std::uint32_t>(random() % 120);
                break;
            default:
                exponent = 16383 - 60 + static_cast<std::uint32_t>(random() % 120);
                break;
        }
        if ((significand >> 63) == 0 && exponent != 0) continue;  // unnormals: no x87 value
        exponent |= static_cast<std::uint32_t>(random() & 1) << 15;
        std::memcpy(bytes, &significand, 8);
        bytes[8] = static_cast<std::uint8_t>(exponent);
        bytes[9] = static_cast<std::uint8_t>(exponent >> 8);
        long double hardware;
        std::memcpy(&hardware, bytes, sizeof hardware);
        const double expected = static_cast<double>(hardware);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ExtendedToDouble(bytes)),
                  std::bit_cast<std::uint64_t>(expected))
            << "pattern " << i;
        // And every double goes out as the hardware's own widening.
        long double widened = expected;
        std::uint8_t mine[10];
        DoubleToExtended(expected, mine);
        if (!std::isnan(expected)) {
            ASSERT_EQ(std::memcmp(mine, &widened, 10), 0) << "pattern " << i;
        }
    }
}
#endif

TEST(ComponentStream, FloatsAreAlwaysExtendedAndReadersTakeIntegersToo) {
    const std::string bytes = Written([](TWriter& w) {
        w.WriteFloat(12.345);
        w.WriteInteger(-7);
    });
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(bytes[0], '\x05');
    TBytesReadStream stream(bytes);
    TReader reader(stream, 0);
    EXPECT_EQ(reader.ReadFloat(), 12.345);
    EXPECT_EQ(reader.ReadFloat(), -7.0);
}

struct TagCase {
    const char* name;
    std::string bytes;
    std::function<void(TReader&)> read;
    const char* message;
};

class ReaderErrors : public testing::TestWithParam<TagCase> {};

TEST_P(ReaderErrors, RaiseTheirMessage) {
    EXPECT_EQ(ReadFailure(GetParam().bytes, GetParam().read), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderErrors,
    testing::Values(TagCase{"WrongSignature", "TPF1", [](TReader& r) { r.ReadSignature(); },
                            "Invalid stream format"},
                    TagCase{"EmptyStreamSignature", "", [](TReader& r) { r.ReadSignature(); },
                            "Stream read error"},
                    TagCase{"StringForInteger", "\x06\x01x", [](TReader& r) { r.ReadInteger(); },
                            "Invalid property value"},
                    TagCase{"IntegerForString", "\x02\x01", [](TReader& r) { r.ReadString(); },
                            "Invalid property value"},
                    TagCase{"StringForFloat", std::string("\x06\x00", 2),
                            [](TReader& r) { r.ReadFloat(); }, "Invalid property value"},
                    TagCase{"IntegerForBoolean", "\x02\x01", [](TReader& r) { r.ReadBoolean(); },
                            "Invalid property value"},
                    TagCase{"MissingListBegin", "\x02\x01", [](TReader& r) { r.ReadListBegin(); },
                            "Invalid property value"},
                    TagCase{"MissingListEnd", "\x09", [](TReader& r) { r.ReadListEnd(); },
                            "Invalid property value"},
                    TagCase{"UnknownTagSkipped", "\x07", [](TReader& r) { r.SkipValue(); },
                            "Invalid property value"},
                    TagCase{"LongStringPastTheEnd", std::string("\x0C\xFF\xFF\xFF\x7F", 5) + "abc",
                            [](TReader& r) { r.ReadString(); }, "Stream read error"},
                    TagCase{"HugeLongStringLength", std::string("\x0C\xFF\xFF\xFF\xFF", 5),
                            [](TReader& r) { r.ReadString(); }, "Stream read error"},
                    TagCase{"ShortStringPastTheEnd",
                            "\x06\x05"
                            "abc",
                            [](TReader& r) { r.ReadString(); }, "Stream read error"},
                    TagCase{"EndOfListAtTheEnd", "", [](TReader& r) { r.EndOfList(); },
                            "Stream read error"},
                    TagCase{"DeepNesting", std::string(200, '\x01'),
                            [](TReader& r) { r.SkipValue(); }, "Invalid property value"}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST(ComponentStream, ATruncatedStreamRaisesAtEveryLength) {
    const std::string full = Written([](TWriter& w) {
        w.WriteSignature();
        w.WriteInteger(251);
        w.WriteListBegin();
        w.WriteString("Descrizione");
        w.WriteString(std::string(300, 'd'));
        w.WriteInteger(40000);
        w.WriteInteger(-129);
        w.WriteFloat(0.1);
        w.WriteBoolean(true);
        w.WriteListBegin();
        w.WriteListEnd();
        w.WriteListEnd();
    });
    auto readAll = [](TReader& r) {
        r.ReadSignature();
        EXPECT_EQ(r.ReadInteger(), 251);
        r.ReadListBegin();
        r.ReadString();
        r.ReadString();
        r.ReadInteger();
        r.ReadInteger();
        r.ReadFloat();
        r.ReadBoolean();
        r.SkipValue();
        r.ReadListEnd();
    };
    EXPECT_EQ(ReadFailure(full, readAll), "");
    for (std::size_t length = 0; length < full.size(); ++length) {
        EXPECT_EQ(ReadFailure(full.substr(0, length), readAll), "Stream read error") << length;
    }
}

TEST(ComponentStream, BufferedReadsAcrossRefillsAndTheStreamPositionAfterwards) {
    // Many small values cross the buffer boundary; the stream is left after the last value
    // read, not at the end of what was buffered.
    TMemoryStream stream;
    {
        TWriter writer(stream, 0);
        for (int i = 0; i < 20000; ++i) {
            writer.WriteInteger(i * 37);
            writer.WriteString(std::string(static_cast<std::size_t>(i % 300), 'a'));
        }
        writer.WriteString("tail");
    }
    stream.SetPosition(0);
    {
        TReader reader(stream, 0);
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(reader.ReadInteger(), i * 37);
            ASSERT_EQ(reader.ReadString().size(), static_cast<std::size_t>(i % 300));
        }
    }
    TReader rest(stream, 0);
    EXPECT_EQ(rest.ReadString(), "tail");
}

TEST(ComponentStream, ValuesEncodedInPlaceMatchTheWriterAndPeekShowsTheBytesAhead) {
    // Values put straight into the writer's buffer, many buffers' worth, are the bytes the
    // value writers make.
    TMemoryStream inPlace;
    {
        TWriter writer(inPlace, 0);
        for (int i = 0; i < 5000; ++i) {
            std::uint8_t* out = writer.Reserve(40);
            out = StreamValue::PutInteger(out, i * -977);
            out = StreamValue::PutBoolean(out, i % 2 == 0);
            out = StreamValue::PutFloat(out, i / 7.0);
            out = StreamValue::PutStringHead(out, 3);
            std::memcpy(out, "abc", 3);
            writer.Commit(out + 3);
        }
    }
    const std::string expected = Written([](TWriter& w) {
        for (int i = 0; i < 5000; ++i) {
            w.WriteInteger(i * -977);
            w.WriteBoolean(i % 2 == 0);
            w.WriteFloat(i / 7.0);
            w.WriteString("abc");
        }
    });
    ASSERT_EQ(inPlace.Bytes(), expected);

    // Peek shows what is asked for across refills, and only what there is at the end, without
    // raising; Skip consumes it.
    TBytesReadStream stream(expected);
    TReader reader(stream, 0);
    std::size_t at = 0;
    while (at < expected.size()) {
        const std::uint8_t* bytes = nullptr;
        const std::size_t shown = reader.Peek(1000, bytes);
        ASSERT_EQ(shown >= 1000 || at + shown == expected.size(), true) << at;
        ASSERT_EQ(
            std::string(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(shown, 1000)),
            expected.substr(at, std::min<std::size_t>(shown, 1000)));
        const std::size_t step = std::min<std::size_t>(shown, 777);
        reader.Skip(step);
        at += step;
        ASSERT_EQ(reader.Position(), static_cast<std::int64_t>(at));
    }
    const std::uint8_t* bytes = nullptr;
    EXPECT_EQ(reader.Peek(10, bytes), 0u);
    EXPECT_EQ(ReadFailure(expected.substr(0, 5),
                          [](TReader& r) {
                              const std::uint8_t* b = nullptr;
                              EXPECT_EQ(r.Peek(100, b), 5u);
                              r.ReadInteger();
                              r.ReadBoolean();
                              r.ReadFloat();  // two of its eleven bytes are there
                          }),
              "Stream read error");
}
