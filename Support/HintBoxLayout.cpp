/*
 * Turns marked-up lines into positioned pieces of text in two stages. ParseHintLine cuts lines
 * into rows at the alignment and break tags and leaves style tags in the text. LayoutHintRows then
 * wraps and places the rows, using SplitStyles to cut each one into pieces of a single style.
 * Alignment starts afresh with each source line, while the style set runs on from row to row, so
 * rows must be laid out in order from the first.
 */
#include "Support/HintBoxLayout.h"

#include "platform/base/SysUtils.h"

namespace {

constexpr std::string_view::size_type npos = std::string_view::npos;

std::string_view TrimLeading(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    return text.substr(first);
}

// The longest tag name the markup knows ("/STRIKE", "/CENTER"). A longer name is unknown
// without looking at it, so that a run of "<" costs nothing per "<" (upper-casing every
// candidate name would make the parsers quadratic).
constexpr std::size_t kLongestTagName = 7;

// The style a style tag switches on (positive) or off (negative); 0 for any other tag.
int StyleTag(std::string_view name) {
    // Returning before UpperCase keeps the cost of a long candidate constant.
    if (name.size() > kLongestTagName) return 0;
    std::string upper = UpperCase(name);
    bool closer = !upper.empty() && upper[0] == '/';
    std::string_view bare = closer ? std::string_view(upper).substr(1) : std::string_view(upper);
    int style = 0;
    if (bare == "B")
        style = hsBold;
    else if (bare == "I")
        style = hsItalic;
    else if (bare == "U")
        style = hsUnderline;
    else if (bare == "STRIKE")
        style = hsStrikeOut;
    // The sign carries the direction: "b" gives 1 and "/b" gives -1. Callers must negate a closer
    // before using it as a bit mask.
    return closer ? -style : style;
}

}  // namespace

std::vector<THintRow> ParseHintLine(std::string_view line) {
    std::vector<THintRow> rows;
    std::string_view rest = line;
    std::size_t from = 0;
    // pending is the alignment of the text up to the next tag; opening remembers the last CENTER
    // or RIGHT for the closers. In "<CENTER>a<BR>b</CENTER>c", a and b become centred rows and c a
    // left one.
    int pending = haLeft;
    int opening = haLeft;
    // The next "<" and ">" at or after `from`, kept while they stay ahead of it, so that every
    // character of the line is searched once (until `rest` moves past a tag).
    std::size_t open = npos, close = npos;
    bool searched = false;
    for (;;) {
        if (rest.empty()) {
            // An empty line still gives one empty row, which keeps its height in the layout. For
            // the same reason "a<BR>" gives two rows, the second one empty.
            rows.push_back({std::string(rest), pending});
            return rows;
        }
        if (!searched || open < from) open = rest.find('<', from);
        if (!searched || close < from) close = rest.find('>', from);
        searched = true;
        if (open == npos || close == npos) {
            rows.push_back({std::string(rest), pending});
            return rows;
        }
        if (close < open) {
            from = close + 1;
            continue;
        }
        const std::size_t length = close - open - 1;
        const std::string name =
            length > kLongestTagName ? std::string() : UpperCase(rest.substr(open + 1, length));
        const bool known = name == "CENTER" || name == "RIGHT" || name == "BR" ||
                           name == "/CENTER" || name == "/RIGHT";
        if (!known) {
            // Resumes just after the "<", not after the ">", because a real tag may start in
            // between: in "<<BR>" the first try reads "<BR" and the second finds BR.
            from = open + 1;
            continue;
        }
        // Only a known tag moves `rest` on (the blanks after it are skipped once).
        const std::string_view before = rest.substr(0, open);
        const std::string_view after = TrimLeading(rest.substr(close + 1));
        if (name == "CENTER" || name == "RIGHT") {
            int alignment = name == "CENTER" ? haCenter : haRight;
            // Text before the tag becomes a row with the earlier alignment. A tag at the very
            // start adds no empty row.
            if (open != 0) rows.push_back({std::string(before), pending});
            opening = alignment;
            pending = alignment;
            rest = after;
            from = 0;
            // The stored positions are offsets into the old rest, so both searches must start
            // over.
            searched = false;
        } else if (name == "BR") {
            rows.push_back({std::string(before), pending});
            rest = after;
            from = 0;
            searched = false;
        } else {  // "/CENTER" or "/RIGHT"
            // The closer's name is not compared with the opener's: "</RIGHT>" after "<CENTER>"
            // still ends a centred row.
            rows.push_back({std::string(before), opening});
            rest = after;
            from = 0;
            searched = false;
            pending = haLeft;
            // A closer at the end of the line adds no empty row, unlike a BR there.
            if (rest.empty()) return rows;
        }
    }
}

std::vector<THintRow> ParseHintLines(const std::vector<std::string>& lines) {
    std::vector<THintRow> rows;
    for (const std::string& line : lines) {
        std::vector<THintRow> more = ParseHintLine(line);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    }
    return rows;
}

std::vector<THintPiece> SplitStyles(std::string_view text, unsigned& style) {
    std::vector<THintPiece> pieces;
    std::size_t pieceStart = 0;
    std::size_t from = 0;
    // The ">" after the last "<" looked at: still the next one while it lies ahead.
    std::size_t close = 0;
    bool searched = false;
    for (;;) {
        std::size_t open = text.find('<', from);
        if (open == npos) break;
        // A ">" still ahead of this "<" is reused, so a run of "<" doesn't scan the same text
        // again and again.
        if (!searched || close < open) close = text.find('>', open);
        searched = true;
        if (close == npos) break;
        int change = StyleTag(text.substr(open + 1, close - open - 1));
        if (change == 0) {  // shown as typed, part of the piece
            from = open + 1;
            continue;
        }
        // Skips the empty piece between neighbouring tags. "a<B>b</B>" from style 0 gives a with 0
        // and b with 1, and leaves style at 0.
        if (open > pieceStart)
            pieces.push_back({std::string(text.substr(pieceStart, open - pieceStart)), style});
        if (change > 0)
            style |= static_cast<unsigned>(change);
        else
            style &= ~static_cast<unsigned>(-change);
        // Styles are bits and not counted, so one closer ends a style that was opened twice.
        pieceStart = from = close + 1;
    }
    if (pieceStart < text.size()) pieces.push_back({std::string(text.substr(pieceStart)), style});
    return pieces;
}

bool OnlyContainsTags(std::string_view text) {
    bool styleTag = false;
    while (!text.empty()) {
        // A blank between tags counts as text, so "<B> <I>" gives false.
        if (text[0] != '<') return false;
        std::size_t close = text.find('>');
        if (close == npos) return false;
        if (StyleTag(text.substr(1, close - 1)) != 0) styleTag = true;
        text.remove_prefix(close + 1);
    }
    return styleTag;
}

int FindNext(std::string_view text, std::string_view search, int start) {
    if (start < 1) start = 1;
    if (static_cast<std::size_t>(start) > text.size() + 1) return 0;
    // Converts between 1-based and 0-based positions: "bc" in "abcabc" from 3 searches from offset
    // 2, finds 4 and returns 5.
    std::size_t at = text.find(search, static_cast<std::size_t>(start - 1));
    return at == npos ? 0 : static_cast<int>(at) + 1;
}

int FormattedWidth(TTextMeasure& measure, std::string_view text, unsigned style) {
    int width = 0;
    // SplitStyles changes the by-value copy, so the caller's style survives the measuring.
    for (const THintPiece& piece : SplitStyles(text, style))
        width += measure.Width(piece.Text, piece.Style);
    return width;
}

namespace {

// The pieces of a row too wide for `available`, measured as raw text (tags counted).
std::vector<std::string_view> BreakRow(std::string_view text, int available, unsigned style,
                                       TTextMeasure& measure) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t blank = npos;
    std::size_t i = start;
    while (i < text.size()) {
        // Noted before measuring, so a blank that itself overflows can still be the break. With 10
        // units per character and 50 available, "aaa bbb" overflows at its second b and breaks
        // into "aaa" and "bbb".
        if (text[i] == ' ') blank = i;
        if (measure.Width(text.substr(start, i - start + 1), style) > available) {
            if (blank != npos) {
                pieces.push_back(text.substr(start, blank - start));
                start = blank + 1;
            } else if (i == start) {  // one character wider than the box keeps a row of its own
                // Taking one character even when it doesn't fit moves start forward, so the loop
                // ends even if available is zero or negative.
                pieces.push_back(text.substr(start, 1));
                start = i + 1;
            } else {
                pieces.push_back(text.substr(start, i - start));
                start = i;
            }
            // A blank from before the new start would make the next length wrap around.
            blank = npos;
            i = start;
            continue;
        }
        ++i;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

std::vector<THintTextOut> LayoutHintRows(const std::vector<THintRow>& rows, bool formatted,
                                         const THintRect& textRect, int shadowSize,
                                         TTextMeasure& measure) {
    std::vector<THintTextOut> outs;
    const int available = textRect.Width() - shadowSize;
    const int height = measure.Height();
    int row = 0;
    unsigned style = 0;
    // False once a row would reach the bottom: nothing more is drawn.
    auto place = [&](std::string_view text, int alignment) {
        int y = textRect.Top + row * height;
        // A row that just touches the bottom is refused too: with Top 4, height 10 and Bottom 24,
        // the first row ends at 14 and is placed, the second ends at 24 and is not.
        if (y + height >= textRect.Bottom) return false;
        if (!text.empty()) {
            int width = formatted ? FormattedWidth(measure, text, style) : 0;
            int x = textRect.Left;
            if (alignment == haCenter)
                x = textRect.Left + (textRect.Width() - width) / 2 - 4;
            else if (alignment == haRight)
                x = textRect.Right - width - 4;
            if (formatted) {
                for (THintPiece& piece : SplitStyles(text, style)) {
                    // Measured before the piece is moved into outs, which may leave its text
                    // empty.
                    int pieceWidth = measure.Width(piece.Text, piece.Style);
                    outs.push_back({x, y, std::move(piece)});
                    x += pieceWidth;
                }
            } else {
                outs.push_back({x, y, {std::string(text), 0}});
            }
        }
        // Empty text advances the row as well, which is how blank lines take up space.
        ++row;
        return true;
    };

    for (const THintRow& r : rows) {
        if (formatted && (r.Alignment < haLeft || r.Alignment > haRight)) continue;
        if (r.Text.empty()) {
            if (!place(r.Text, r.Alignment)) break;
            continue;
        }
        if (formatted && OnlyContainsTags(r.Text)) {
            // The pieces are dropped on purpose; the call is made for its change to style. A line
            // holding just "<B>" makes the following rows bold without leaving a gap.
            SplitStyles(r.Text, style);  // only the style changes; no space taken
            continue;
        }
        const int width =
            formatted ? FormattedWidth(measure, r.Text, style) : measure.Width(r.Text, style);
        bool more = true;
        if (width <= available) {
            more = place(r.Text, formatted ? r.Alignment : haLeft);
        } else {
            // All the pieces are cut before the first is placed, so they are measured with the
            // style at the row's start even though place changes it along the way.
            for (std::string_view piece : BreakRow(r.Text, available, style, measure))
                if (!(more = place(piece, formatted ? r.Alignment : haLeft))) break;
        }
        if (!more) break;
    }
    return outs;
}
