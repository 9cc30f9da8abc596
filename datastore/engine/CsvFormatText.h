// The text pieces of the delimited table format, apart from any table: the escapes of string
// values, the six-bit text of binary values, quoting, the value scanner of one line and the
// comma lists of the definition lines. Everything is Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The character 0 as "%0", LF as "%n", CR as "%c" and "%" as "%%"; every other byte as it is.
std::string StringToCodedString(std::string_view text);
// The reverse. A "%" before any other character, or at the very end, stays as it is.
std::string CodedStringToString(std::string_view text);

// Binary values as text: the bytes' bits, least significant first, six at a time, each group
// plus 32 (so " " to "_"); (n * 4 + 2) / 3 characters for n bytes, no padding.
std::string StringToBase64(std::string_view bytes);
// (m * 3) / 4 bytes from m characters; a character below " " counts as 0.
std::string Base64ToString(std::string_view text);

// Encloses `text` in `quote` with every inner `quote` doubled; `quote` 0 leaves it unchanged.
std::string QuoteCsvText(std::string_view text, char quote);

// Reads the values of one line. With a quote character a value is either quoted (doubled
// quotes inside stand for one) or plain up to the field delimiter; without one, values run to
// the field or the record delimiter. An empty unquoted value is null, "" is an empty text.
class TCsvLineScanner {
public:
    TCsvLineScanner(char quote, char fieldDelimiter, char recordDelimiter)
        : quote_(quote), fieldDelimiter_(fieldDelimiter), recordDelimiter_(recordDelimiter) {}

    void SetLine(std::string line) {
        line_ = std::move(line);
        pos_ = 0;
    }
    const std::string& Line() const { return line_; }
    bool AtEnd() const { return pos_ >= line_.size(); }
    // The next value; `isNull` tells an empty column from an empty text.
    std::string GetWord(bool& isNull);

private:
    char quote_;
    char fieldDelimiter_;
    char recordDelimiter_;
    std::string line_;
    std::size_t pos_ = 0;
};

// Splits a definition line's tail: commas separate, double quotes group (a doubled quote
// inside stands for one), blanks are kept.
std::vector<std::string> SplitCsvCommaList(std::string_view text);
// One item of such a list: enclosed in double quotes with inner quotes doubled.
std::string CommaListQuoted(std::string_view text);
