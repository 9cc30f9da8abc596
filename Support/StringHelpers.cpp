/*
 * Text helpers for cutting, replacing, splitting, joining and padding, for reading numbers and
 * writing dates, for two-pass encryption and for small edits of a TStringList. They work on their
 * arguments and keep nothing between calls, though ParseFloatAnySeparator also reads the global
 * FormatSettings. SplitText, CharToLineBreaks and GetSplitField all rest on SplitTextTrimLast and
 * share its rule that a separator at the very end adds no empty piece.
 */
#include "Support/StringHelpers.h"

#include "Support/Cifratura.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

// A missing separator gives an empty text here and in TextAfter, but the whole text in
// TextBeforeOrAll. All three cut at the first occurrence: for "a=b=c" and "=" this gives "a", and
// TextAfter gives "b=c".
std::string TextBefore(std::string_view text, std::string_view separator) {
    auto at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string TextBeforeOrAll(std::string_view text, std::string_view separator) {
    auto at = text.find(separator);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string TextAfter(std::string_view text, std::string_view separator) {
    auto at = text.find(separator);
    return at == std::string_view::npos ? std::string()
                                        : std::string(text.substr(at + separator.size()));
}

int TextToIntDef(std::string_view text, int fallback) {
    return StrToIntDef(text, fallback);
}

double TextToFloatDef(std::string_view text, double fallback) {
    try {
        return StrToFloatDef(text, fallback);
    } catch (...) {
        return fallback;
    }
}

// The last point or comma counts as the decimal separator, and the other sign is dropped as
// grouping: "1.234,56" becomes "1234,56", then "1234.56" if the system uses a point. A lone sign
// is decimal too, so "1.234" is not read as 1234.
double ParseFloatAnySeparator(std::string_view text) {
    std::string s(text);
    auto sign = s.find_last_of(".,");
    if (sign != std::string::npos) {
        char decimal = s[sign];
        s = RemoveChars(s, decimal == '.' ? "," : ".");
        char system = FormatSettings.DecimalSeparator;
        if (system != decimal && (system == ',' || system == '.')) {
            for (char& c : s)
                if (c == decimal) c = system;
        }
    }
    return StrToFloat(s);
}

std::string ReplaceText(std::string_view text, std::string_view searched,
                        std::string_view replacement) {
    // An empty search text would match at the same place again and again, and the loop would not
    // end.
    if (searched.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
        auto at = text.find(searched, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.append(replacement);
        // Searching resumes behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "b" gives "ba".
        from = at + searched.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string ReplaceAllText(std::string_view text, std::string_view searched,
                           std::string_view replacement) {
    // A replacement that contains the searched text would create a new match each time and never
    // finish, so it gets a single pass.
    if (searched.empty() || replacement.find(searched) != std::string_view::npos)
        return ReplaceText(text, searched, replacement);
    std::string out(text);
    std::size_t from = 0;
    for (;;) {
        // Searches its own result again: removing "ab" from "aabb" leaves "ab", which is then
        // removed too.
        const auto at = out.find(searched, from);
        if (at == std::string::npos) break;
        out.replace(at, searched.size(), replacement);
        // Nothing before the replaced text matched; a new match can only overlap its place.
        from = at >= searched.size() - 1 ? at - (searched.size() - 1) : 0;
    }
    return out;
}

void ReplaceInList(TStringList& list, std::string_view searched, std::string_view replacement) {
    for (int i = 0; i < list.Count(); ++i)
        list.SetString(i, ReplaceText(list[i], searched, replacement));
}

// The order of chars decides, not the place in the text: "a;b,c" with ",;" gives 4, the comma,
// although the semicolon stands earlier. Positions count from 1, and 0 means none was found.
int FindAnyChar(std::string_view text, std::string_view chars) {
    for (char c : chars) {
        auto at = text.find(c);
        if (at != std::string_view::npos) return static_cast<int>(at) + 1;
    }
    return 0;
}

std::string RemoveChars(std::string_view text, std::string_view chars) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out += c;
    return out;
}

std::unique_ptr<TStringList> SplitTextTrimLast(std::string_view text, char separator,
                                               bool trimLast) {
    auto list = std::make_unique<TStringList>();
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            list->Add(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    // Adds what follows the last separator, the only piece trimLast applies to. "a;b;" gives two
    // pieces, and an empty text gives none.
    if (!text.empty() && text.back() != separator) list->Add(trimLast ? Trim(piece) : piece);
    return list;
}

std::unique_ptr<TStringList> SplitText(std::string_view text, char separator) {
    return SplitTextTrimLast(text, separator, false);
}

std::string CharToLineBreaks(std::string_view text, char separator) {
    auto pieces = SplitText(text, separator);
    std::string out;
    for (int i = 0; i < pieces->Count(); ++i) {
        if (i > 0) out += "\r\n";
        out += (*pieces)[i];
    }
    return out;
}

std::string GetSplitField(std::string_view text, char separator, int index) {
    auto pieces = SplitText(text, separator);
    // An index outside the list gives "0", but an empty piece stays empty: in "5;;7" index 1 gives
    // "" and index 3 gives "0".
    if (index < 0 || index >= pieces->Count()) return "0";
    return (*pieces)[index];
}

std::string JoinLinesWithChar(std::string_view text, char character, bool keepLast) {
    std::string out;
    std::string_view rest = text;
    bool found = true;
    while (found && !rest.empty()) {
        auto at = rest.find("\r\n");
        found = at != std::string_view::npos;
        out.append(found ? rest.substr(0, at) : rest);
        out += character;
        rest = found ? rest.substr(at + 2) : std::string_view();
    }
    if (text.empty()) out += character;
    if (!keepLast && !out.empty() && out.back() == character) out.pop_back();
    return out;
}

int FindItemByPrefix(const TStringList& list, std::string_view prefix) {
    if (prefix.empty()) return -1;
    for (int i = 0; i < list.Count(); ++i)
        if (std::string_view(list[i]).substr(0, prefix.size()) == prefix) return i;
    return -1;
}

std::string EnsureTrailingBackslash(std::string_view text) {
    std::string s = Trim(text);
    if (s.empty()) throw ERangeError("Range check error");
    if (s.back() != '/' && s.back() != '\\') s += PathDelim;
    return s;
}

std::string PadLeft(std::string_view text, int width, std::string_view fill) {
    std::string s(text);
    if (width <= 0) return std::string();
    // Whole copies of fill may overshoot the width, and the surplus is cut on the left: "7" with
    // "ab" and width 4 grows to "abab7" and ends as "bab7". A text longer than width loses its
    // start in the same way, while PadRight cuts the end.
    if (!fill.empty())
        while (static_cast<int>(s.size()) < width) s.insert(0, fill);
    return static_cast<int>(s.size()) > width ? s.substr(s.size() - width) : s;
}

std::string PadRight(std::string_view text, int width, std::string_view fill) {
    std::string s(text);
    if (width <= 0) return std::string();
    if (!fill.empty())
        while (static_cast<int>(s.size()) < width) s.append(fill);
    return static_cast<int>(s.size()) > width ? s.substr(0, width) : s;
}

std::string DateToYmdText(TDateTime date, std::string_view separator) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    std::string out = IntToStr(y);
    out.append(separator);
    out += PadLeft(IntToStr(m), 2, "0");
    out.append(separator);
    out += PadLeft(IntToStr(d), 2, "0");
    return out;
}

// Unlike the month and day in DateToYmdText, the fields are not padded: 9:05:03 with ":" gives
// "9:5:3". Milliseconds are dropped.
std::string TimeToHmsText(TDateTime time, std::string_view separator) {
    int h, n, s, ms;
    DecodeTime(time, h, n, s, ms);
    std::string out = IntToStr(h);
    out.append(separator);
    out += IntToStr(n);
    out.append(separator);
    out += IntToStr(s);
    return out;
}

namespace {

// The per-user key: the 15 characters of the key source after its first one.
std::string_view SecondKey(std::string_view keySource) {
    // The size test comes first because substr(1) raises on an empty view. A source shorter than
    // 16 characters gives a shorter key.
    return keySource.size() <= 1 ? std::string_view() : keySource.substr(1, 15);
}

}  // namespace

std::string EncryptText(std::string_view text, std::string_view keySource,
                        std::string_view fixedKey) {
    TSimpleCrypt crypt;
    std::string first = crypt.Encrypt(fixedKey, text, static_cast<int>(text.size()));
    return crypt.Encrypt(SecondKey(keySource), first, static_cast<int>(first.size()));
}

// Undoes EncryptText, so the keys come in the opposite order: the per-user key first, the fixed
// key second. A change of order or key in one function must be matched in the other.
std::string DecryptText(std::string_view text, std::string_view keySource,
                        std::string_view fixedKey) {
    TSimpleCrypt crypt;
    std::string first = crypt.Decrypt(SecondKey(keySource), text, static_cast<int>(text.size()));
    return crypt.Decrypt(fixedKey, first, static_cast<int>(first.size()));
}

TUtf8Buffer AnsiToUtf8Buffer(std::string_view text) {
    // The text ends at its first zero, as a zero-terminated text does.
    std::string utf8 = Cp1252::ToUtf8(text.substr(0, text.find('\0')));
    TUtf8Buffer buffer;
    // Length counts one closing zero, while Bytes holds two: the letter "è" takes two bytes in
    // UTF-8, so Length is 3 and Bytes has 4.
    buffer.Length = static_cast<int>(utf8.size()) + 1;
    buffer.Bytes.assign(utf8.size() + 2, '\0');
    std::copy(utf8.begin(), utf8.end(), buffer.Bytes.begin());
    return buffer;
}

void SetNameValue(TStringList& list, std::string_view name, std::string_view value) {
    if (list.Values(name).empty()) {
        list.Add(std::string(name) + "=" + std::string(value));
        return;
    }
    // Only a name that already has a non-empty value gets here. An empty new value then deletes
    // the line instead of leaving "name=" behind.
    int at = list.IndexOfName(name);
    if (value.empty())
        list.Delete(at);
    else
        list.SetString(at, std::string(name) + "=" + std::string(value));
}

bool IndirizzoMailValido(std::string_view text) {
    // For "a@b" the test below is 2 < 3 and passes; for "a@" it is 2 < 2 and fails.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    // The first "@" counted from 1 against the trimmed length, as the check has always been.
    return at + 1 < Trim(text).size();
}
