/*
 * Converts single values between memory and the text of a table line. Escaping and quoting are
 * separate layers: the escape functions deal with NUL, line ends and the percent sign, while
 * delimiters and quotes are left to QuoteCsvText and undone by the scanner's GetWord. The scanner
 * is the one piece with state, a position that moves past one value per call; the rest are pure
 * functions. Definition lines have their own comma-list splitter, which recognises the double
 * quote alone.
 */
#include "datastore/engine/CsvFormatText.h"

std::string StringToCodedString(std::string_view text) {
    // The length 4 is needed because the set starts with NUL: as a plain C string it would be
    // empty, and every text would be returned unescaped.
    if (text.find_first_of(std::string_view("\0\n\r%", 4)) == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '\0':
                out += "%0";
                break;
            case '\n':
                out += "%n";
                break;
            case '\r':
                out += "%c";
                break;
            // Doubling keeps literal text apart from escapes: "%n" typed by a user becomes "%%n"
            // and reads back as "%n", not as a line feed.
            case '%':
                out += "%%";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string CodedStringToString(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The end test also guards the look at text[i + 1] below.
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
            case '0':
                out += '\0';
                break;
            case 'n':
                out += '\n';
                break;
            case 'c':
                out += '\r';
                break;
            case '%':
                out += '%';
                break;
            default:
                out += '%';
                continue;  // the next character is read as itself
        }
        ++i;
    }
    return out;
}

std::string StringToBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    unsigned bits = 0;
    int held = 0;
    for (unsigned char b : bytes) {
        // New bits go above those still held, at most 4 + 8 = 12. The byte 65 gives 65 & 63 = 1,
        // written as "!", and leaves 1 in two bits, which the flush after the loop writes as
        // another "!".
        bits |= static_cast<unsigned>(b) << held;
        held += 8;
        while (held >= 6) {
            out += static_cast<char>((bits & 63) + 32);
            bits >>= 6;
            held -= 6;
        }
    }
    if (held > 0) out += static_cast<char>((bits & 63) + 32);
    return out;
}

std::string Base64ToString(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int held = 0;
    for (unsigned char c : text) {
        const unsigned value = c >= 32 ? (c - 32u) & 63u : 0u;
        bits |= value << held;
        held += 6;
        // One test is enough: at most 6 bits are held before a character adds 6, so no more than
        // one byte is complete. "!!" gives 1 | 1 << 6 = 65; the 4 bits left over are the writer's
        // zero fill and are dropped.
        if (held >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    }
    return out;
}

std::string QuoteCsvText(std::string_view text, char quote) {
    if (quote == '\0') return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        out += c;
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

// Takes one value and the delimiter behind it, so the next call starts on the next value. At the
// end of the line it returns an empty value flagged null, just like an empty column; AtEnd tells
// the two apart.
std::string TCsvLineScanner::GetWord(bool& isNull) {
    std::string value;
    isNull = false;
    const std::size_t n = line_.size();
    if (quote_ == '\0') {
        const std::size_t start = pos_;
        while (pos_ < n && line_[pos_] != fieldDelimiter_ && line_[pos_] != recordDelimiter_)
            ++pos_;
        value.assign(line_, start, pos_ - start);
        if (pos_ < n) ++pos_;
        isNull = value.empty();
        return value;
    }
    if (pos_ < n && line_[pos_] == quote_) {
        // Quoted: runs to the closing quote; a doubled quote is one quote of the value. A value
        // closed at the very end of the line counts too (the last column of a definition line).
        ++pos_;
        while (pos_ < n) {
            const char c = line_[pos_++];
            if (c != quote_) {
                value += c;
                continue;
            }
            if (pos_ < n && line_[pos_] == quote_) {
                value += quote_;
                ++pos_;
                continue;
            }
            break;
        }
        if (pos_ < n) ++pos_;  // the delimiter after the closing quote
        return value;
    }
    // Plain: up to the field delimiter, or the record delimiter that ends the line.
    const std::size_t start = pos_;
    // A record delimiter inside the line is ordinary text. With ";" between fields and "," ending
    // the record, "1,5;2," gives "1,5" and then "2".
    while (pos_ < n && line_[pos_] != fieldDelimiter_ &&
           !(line_[pos_] == recordDelimiter_ && pos_ + 1 == n)) {
        ++pos_;
    }
    value.assign(line_, start, pos_ - start);
    if (pos_ < n) ++pos_;
    isNull = value.empty();
    return value;
}

// The `any` flag makes an empty text give no items, while "a," gives "a" and an empty item.
std::vector<std::string> SplitCsvCommaList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                item += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            items.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (any) items.push_back(std::move(item));
    return items;
}

std::string CommaListQuoted(std::string_view text) {
    return QuoteCsvText(text, '"');
}
