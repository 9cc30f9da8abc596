// The hint box's markup, without any widget: lines of text with the tags B, I, U and STRIKE
// (and their "/" closers) for font styles, CENTER and RIGHT (with closers) for row alignment
// and BR for a row break. Parsing turns lines into rows with an alignment; laying out turns rows
// into text pieces placed in a rectangle, breaking rows that are too wide at blanks. Text is
// measured through TTextMeasure, so the painter measures with its fonts and tests with a fixed
// width per character.
//
// A tag is the text from a "<" to the next ">" after it, its name compared in upper case with
// nothing else inside (a blank makes it unknown). Unknown tags, "<>" included, stay in the text
// and are drawn as typed; a ">" before the next "<" and a "<" with no ">" after it are text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum THintAlignment : int { haLeft = 0, haCenter = 1, haRight = 2 };

// Font styles, a set.
enum THintStyle : unsigned {
    hsBold = 1,
    hsItalic = 2,
    hsUnderline = 4,
    hsStrikeOut = 8,
};

struct THintRow {
    // The row's text, style tags included, alignment tags removed.
    std::string Text;
    int Alignment = haLeft;
    bool operator==(const THintRow&) const = default;
};

struct THintPiece {
    std::string Text;
    unsigned Style = 0;
    bool operator==(const THintPiece&) const = default;
};

// One source line into its rows.
std::vector<THintRow> ParseHintLine(std::string_view line);
std::vector<THintRow> ParseHintLines(const std::vector<std::string>& lines);

// Splits a row at its style tags into the pieces drawn with one style each, starting from
// `style`, which is left as the row leaves it (styles carry on into the next rows).
std::vector<THintPiece> SplitStyles(std::string_view text, unsigned& style);
// True when the text is made only of tags and at least one of them is a style tag.
bool OnlyContainsTags(std::string_view text);
// The first 1-based position at or after `start` where `search` occurs (exact case), 0 when
// none.
int FindNext(std::string_view text, std::string_view search, int start);

class TTextMeasure {
public:
    virtual ~TTextMeasure() = default;
    virtual int Width(std::string_view text, unsigned style) = 0;
    // The height of one row.
    virtual int Height() = 0;
};

// Width of a row as drawn with its style tags, from `style` (which is not changed).
int FormattedWidth(TTextMeasure& measure, std::string_view text, unsigned style);

struct THintRect {
    int Left = 0;
    int Top = 0;
    // Exclusive, as the class library's rectangles.
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
};

struct THintTextOut {
    int X = 0;
    int Y = 0;
    THintPiece Piece;
    bool operator==(const THintTextOut&) const = default;
};

// Where each piece of text goes. `formatted`: the rows come from the parse and carry tags;
// otherwise each row is a line as typed, drawn at the left with no style. The rows use the
// width of `textRect` less `shadowSize`; a row too wide is cut at its last blank that fits (the
// blank dropped) or, with none, before the character that overflows, keeping at least one
// character. Drawing stops for good at the first row that would reach the bottom.
std::vector<THintTextOut> LayoutHintRows(const std::vector<THintRow>& rows, bool formatted,
                                         const THintRect& textRect, int shadowSize,
                                         TTextMeasure& measure);
