/*
 * Converts between the Windows-1252 byte strings used in the program and Qt's UTF-16 or UTF-8
 * text. ToUnicode and FromUnicode map single characters, and the string functions are loops around
 * them. Decoding Windows-1252 loses nothing, but encoding into it puts "?" for whatever the code
 * page lacks, so a round trip that starts from Unicode may not restore the text.
 */
#include "platform/base/Codec.h"

#include <array>

namespace {

// Code points of bytes 0x80..0x9F; the undefined bytes map to themselves, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte carries the length and the top bits, each following byte six more: 0x20AC becomes
// E2 82 AC. The value is not checked, so callers must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace Cp1252 {

char32_t ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

char FromUnicode(char32_t cp) {
    // The range 0x80 to 0x9F is left to the table search: U+0081 is found there and returns byte
    // 0x81, while U+0080 is absent and becomes "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

QString ToQString(std::string_view text) {
    QString out;
    // Every byte gives exactly one UTF-16 unit, since no table entry exceeds 0xFFFF, so the size
    // is known beforehand and the units are written in place.
    out.resize(static_cast<qsizetype>(text.size()));
    QChar* data = out.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        data[i] = QChar(static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(text[i]))));
    return out;
}

std::string FromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        // A surrogate without its partner falls through to FromUnicode, which also gives "?".
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;  // one character outside the basic plane: one "?"
            out += '?';
            continue;
        }
        out += FromUnicode(u);
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            AppendUtf8(out, ToUnicode(c));
    }
    return out;
}

// Decodes one sequence at a time and never fails: a malformed sequence yields "?" and decoding
// resumes after it.
std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // `extra` is the number of continuation bytes expected; -1 marks a byte that cannot start
        // a sequence, such as a stray 0x80 or the overlong leads 0xC0 and 0xC1.
        int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
        // Bytes from 0xF5 up would otherwise pass the 0xE0 test and be read as three-byte leads.
        if (c >= 0xF5) extra = -1;
        char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            // The text ends inside the sequence.
            if (i + static_cast<std::size_t>(k) >= n) {
                ok = false;
                break;
            }
            unsigned char cc = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        // Only the lead and the continuation bytes after it are dropped, so the byte that broke
        // the sequence is read afresh: E2 82 41 gives "?A".
        if (!ok) {
            out += '?';
            ++i;
            // Skip the continuation bytes of the broken sequence.
            while (i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        // A well-formed character outside the code page also ends as one "?", whatever its length
        // in bytes.
        out += FromUnicode(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace Cp1252
