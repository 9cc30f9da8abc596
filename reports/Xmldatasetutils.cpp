/*
 * Converts between the datapacket's text forms and memory (type names, Base64, attribute entities)
 * and finds strings in the text being read. That text is either a mapped file or a private copy;
 * both are reached through data_ and size_, so searching and copying work the same on either.
 * FindFirst prepares the search text, its shift table and the limit and leaves them in the object.
 * FindNext continues from that state, so it needs an earlier FindFirst on the text still held.
 * Both loaders start with Clear, which ends whichever source was held and drops the search state.
 */
#include "reports/Xmldatasetutils.h"

#include <array>

#include <QChar>
#include <QFile>
#include <QFileInfo>

#include "platform/base/Codec.h"
#include "platform/base/Html.h"
#include "platform/base/Streams.h"

namespace {

struct TypeName {
    TFieldType Type;
    const char* Name;
};
// The file's list, in the order of the class library's field types.
constexpr TypeName kTypeNames[] = {
    {ftString, "string"},
    {ftSmallint, "smallint"},
    {ftInteger, "integer"},
    {ftWord, "word"},
    {ftBoolean, "boolean"},
    {ftFloat, "float"},
    {ftCurrency, "currency"},
    {ftBCD, "bcd"},
    {ftDate, "date"},
    {ftTime, "time"},
    {ftDateTime, "datetime"},
    {ftBytes, "bytes"},
    {ftVarBytes, "varbytes"},
    {ftAutoInc, "autoinc"},
    {ftBlob, "blob"},
    {ftMemo, "memo"},
    {ftGraphic, "graphic"},
    {ftFmtMemo, "fmtmemo"},
    {ftParadoxOle, "paradoxole"},
    {ftDBaseOle, "dbaseole"},
    {ftTypedBinary, "typedbinary"},
    {ftCursor, "cursor"},
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The lower-case form of every Windows-1252 character, as the system maps it.
const std::array<unsigned char, 256>& LowerTable() {
    // Built once, on the first call, because every search needs it; later calls only return the
    // reference. Byte 0xC0 (À), for instance, holds 0xE0 (à), so accented capitals fold as well as
    // A to Z.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const char32_t u = Cp1252::ToUnicode(static_cast<unsigned char>(c));
            const char32_t lower = QChar::toLower(u);
            // A '?' that comes back means "no such character" unless '?' itself was asked for,
            // which is why the test below looks at both values.
            const char back = Cp1252::FromUnicode(lower);
            // A lower-case letter Windows-1252 lacks keeps the character as it is.
            t[static_cast<std::size_t>(c)] = (back == '?' && lower != U'?')
                                                 ? static_cast<unsigned char>(c)
                                                 : static_cast<unsigned char>(back);
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string DataTypeToString(TFieldType type) {
    for (const TypeName& t : kTypeNames)
        if (t.Type == type) return t.Name;
    return "unknown";
}

// The name "unknown" is not in the table, so a type that was written that way reads back as
// ftUnknown.
TFieldType StringToDataType(std::string_view name) {
    for (const TypeName& t : kTypeNames)
        if (name == t.Name) return t.Type;
    return ftUnknown;
}

std::string EncodeBase64Lines(std::string_view bytes) {
    std::string out;
    // Four characters for three bytes, two for the line break after each 57 bytes (57 bytes fill
    // one line of 76), and four for a padded last group. For 57 bytes this reserves 76 + 2 + 4 =
    // 82.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 * 2 + 4);
    int column = 0;
    // The break goes in before the 77th character, not after the 76th, so a text that exactly
    // fills its line ends without CR LF. 58 bytes give 76 characters, CR LF and 4 more.
    auto put = [&](char c) {
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended into the neighbouring bits.
        // "Ros" is 52 6F 73 in hex, which splits into the six-bit values 20, 38, 61 and 51:
        // "Um9z".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(kBase64[(v >> 6) & 63]);
        put(kBase64[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left over; the missing low bits count as zero. "si" gives "c2k=", a
    // single byte gives two characters and "==".
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::string DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            continue;
        // Older bits may run off the top of v: at most 12 bits are still unread at any time, and
        // the mask below cuts out the wanted byte. In "c2k=" three characters bring 18 bits, which
        // make two bytes; the last two bits are padding and are dropped.
        v = (v << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

std::string EscapeAttribute(std::string_view value) { return HtmlEscape(value); }

std::string UnescapeAttribute(std::string_view value) {
    if (value.find('&') == std::string_view::npos) return std::string(value);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(value.size());
    // Each entity is replaced once and the index jumps past it, so the result is not scanned
    // again: "&amp;lt;" becomes "&lt;", not "<". An ampersand that starts none of the four
    // entities is copied as it is.
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (value.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TSeekInXMLFile::TSeekInXMLFile() = default;

// Defined here because the header only declares QFile, and destroying the unique_ptr needs the
// complete type.
TSeekInXMLFile::~TSeekInXMLFile() {
    Clear();
}

// The old text goes first and the members are set only once the mapping has succeeded, so after an
// error the object is empty. The local QFile closes itself on the way out.
void TSeekInXMLFile::LoadFromFile(const std::string& fileName) {
    Clear();
    if (fileName.empty()) throw EXMLDatasetError("No FileName Given...");
    const QString path = Q(fileName);
    if (!QFileInfo(path).isFile()) throw EXMLDatasetError(fileName + "\rDoes NOT Exist...");
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw EXMLDatasetError(fileName + "\rCould NOT be Opened For Reading...");
    if (file->size() == 0) {
        // An empty file cannot be mapped; it holds an empty text.
        fileName_ = fileName;
        // data_ stays null here, so a later FindFirst raises "Nothing to search in...".
        return;
    }
    uchar* view = file->map(0, file->size());
    if (view == nullptr) throw EXMLDatasetError("MapFile Could not be opened.");
    // The view belongs to the QFile, which therefore has to live as long as data_ points into it.
    // Moving the pointer leaves the QFile object where it is.
    file_ = std::move(file);
    data_ = reinterpret_cast<const char*>(view);
    size_ = static_cast<std::size_t>(file_->size());
    fileName_ = fileName;
}

void TSeekInXMLFile::SetText(std::string_view text) {
    Clear();
    text_.assign(text);
    data_ = text_.data();
    size_ = text_.size();
}

// The view is unmapped before data_ is reset, since unmap needs its address. file_ is set only for
// a mapped text, so a text in memory never reaches that call.
void TSeekInXMLFile::Clear() {
    if (file_) {
        file_->unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
        file_->close();
        file_.reset();
    }
    text_.clear();
    text_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
    fileName_.clear();
    what_.clear();
    lastMatch_ = -1;
    limit_ = 0;
}

std::int64_t TSeekInXMLFile::FindFirst(std::string_view what, std::int64_t start,
                                       std::int64_t limit) {
    if (data_ == nullptr || size_ == 0) throw EXMLDatasetError("Nothing to search in...");
    if (what.empty()) throw EXMLDatasetError("Nothing to search For...");
    // Positions are cut to the text before they are compared. With 10 bytes held, a limit of 50
    // becomes 10, and a start of 10 then raises instead of returning -1.
    if (start < 0) start = 0;
    if (limit > Size()) limit = Size();
    if (start >= limit) throw EXMLDatasetError("Begin position can not exceed End position");

    const auto& lower = LowerTable();
    what_.assign(what);
    if (!CaseSensitive)
        for (char& c : what_) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    const std::size_t length = what_.size();
    // Tells how far the window may move for the character under its end. For "<row>" that is 4 for
    // '<', 3 for 'r', 2 for 'o', 1 for 'w' and 5 for characters not in it; a repeated character
    // keeps the smallest distance.
    shift_.assign(256, length);
    for (std::size_t j = 1; j < length; ++j)
        shift_[static_cast<unsigned char>(what_[j - 1])] = length - j;
    const auto last = static_cast<unsigned char>(what_[length - 1]);
    // Zero marks the last character as "compare the rest now". Its real distance, the full length
    // when it occurs only once, is kept in skip_ for the case that the comparison fails.
    skip_ = shift_[last];
    shift_[last] = 0;
    limit_ = limit;
    lastMatch_ = Search(start);
    return lastMatch_;
}

std::int64_t TSeekInXMLFile::FindNext() {
    if (lastMatch_ < 0 || what_.empty()) return -1;
    // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2. After a miss lastMatch_ is -1,
    // so further calls keep returning -1.
    const std::int64_t start = lastMatch_ + static_cast<std::int64_t>(what_.size());
    lastMatch_ = start < limit_ ? Search(start) : -1;
    return lastMatch_;
}

// Expects what_ and shift_ as FindFirst left them, so CaseSensitive must not change between
// FindFirst and FindNext. Looking for "<row>" in "</row><row>", the end position goes from 4 ('w',
// move 1) to 5, where '>' fits but '/' is not '<'; skip_ moves it by 5 to 10, and the match starts
// at 6.
std::int64_t TSeekInXMLFile::Search(std::int64_t start) {
    const auto& lower = LowerTable();
    const auto length = static_cast<std::int64_t>(what_.size());
    const bool folding = !CaseSensitive;
    auto at = [&](std::int64_t i) {
        const auto c = static_cast<unsigned char>(data_[i]);
        return folding ? lower[c] : c;
    };
    // The candidate's last character; a limit never lies beyond the text.
    std::int64_t pos = start + length - 1;
    while (pos < limit_) {
        const std::size_t shift = shift_[at(pos)];
        if (shift != 0) {
            pos += static_cast<std::int64_t>(shift);
            continue;
        }
        // Compares backwards from the last character but one. For a search text of one character k
        // starts at -1 and the match is complete at once.
        std::int64_t k = length - 2;
        while (k >= 0 && at(pos - (length - 1) + k) == static_cast<unsigned char>(what_[k])) --k;
        if (k < 0) return pos - (length - 1);
        pos += static_cast<std::int64_t>(skip_);
    }
    return -1;
}

std::string TSeekInXMLFile::CopyToString(std::int64_t from, std::int64_t to) const {
    if (from < 0) from = 0;
    // With no text the end becomes -1 and the result is empty. Both ends count, hence the + 1
    // below: 2 to 4 copies three characters.
    if (to >= Size()) to = Size() - 1;
    if (data_ == nullptr || to < from) return {};
    return std::string(data_ + from, static_cast<std::size_t>(to - from + 1));
}

void TSeekInXMLFile::SaveToStream(TStream& stream) const {
    if (size_ > 0) stream.WriteBuffer(data_, static_cast<std::int64_t>(size_));
}
