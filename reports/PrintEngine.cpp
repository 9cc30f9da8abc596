/*
 * Collects a report as a list of items (headings, texts, string lists, grids) and writes it either
 * to a text, CSV, HTML or RTF file or as laid-out pages for a printer. Grids take the display
 * texts of their data set when they are added, so output does not read it again. For a file the
 * items append lines to one string in memory, which then replaces the target. For paper the items
 * run in passes: a grid too wide for the sheet prints its next columns in each further pass, until
 * a pass draws nothing. Items take fonts, line heights, Y and drawing from their engine, and
 * OutputToPages sets these up before an item prints.
 */
#include "reports/PrintEngine.h"

#include <QPageLayout>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "platform/base/Exception.h"
#include "platform/base/Html.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportPrint.h"
#include "platform/report/ReportText.h"

namespace {

// A4 in design units and the unprintable border a printer keeps on every side.
constexpr int SheetWidth = 794;
constexpr int SheetHeight = 1123;
constexpr int Unprintable = 24;
// Twips per inch and the screen's pixels per inch of the grid widths.
constexpr int Twips = 1440;
constexpr int ScreenDpi = 96;

// Index into the tables of ten fonts and line heights. txNone gives -1, so callers check the range
// before they use it.
int KindIndex(TPrintItemType kind) {
    return static_cast<int>(kind) - 1;
}

// Pads on the right up to the width, or cuts from the right. With width 10, a text of 4 gets 6
// blanks and one of 30 loses 20 characters; a negative width counts as 0.
std::string AlignFromLeft(const std::string& text, int width) {
    if (width < 0) width = 0;
    std::size_t w = static_cast<std::size_t>(width);
    if (text.size() <= w) return text + std::string(w - text.size(), ' ');
    // A longer text loses the characters after the width, at most 100 of them.
    std::size_t cut = std::min<std::size_t>(text.size() - w, 100);
    return text.substr(0, text.size() - cut);
}

int Measure(const TfrFont& font, const std::string& text) {
    return static_cast<int>(std::lround(TfrTextMeasure::TextWidth(font, text)));
}

}  // namespace

// The names stand in the order of the enum values, because the kind is used directly as the index;
// OutputToRtf casts 1 to 10 to kinds to name its styles. A value outside 0 to 10 gives an empty
// text.
const char* PrintItemTypeName(TPrintItemType kind) {
    static const char* const names[] = {
        "txNone", "txHeader",      "txHeader2", "txHeader3",       "txHeading1", "txHeading2",
        "txText", "txWrappedText", "txStrings", "txDBGridCaption", "txDBGrid"};
    int i = static_cast<int>(kind);
    return i >= 0 && i <= 10 ? names[i] : "";
}

// Puts the left blanks in front and leaves the right side to AlignFromLeft. Centring a text of 3
// in width 10 gives 7 / 2 = 3 blanks before it and 4 after. A text longer than the width gets no
// blanks and loses its end, right-aligned ones included. Widths count bytes.
std::string Align(const std::string& text, int width, TAlignment alignment) {
    int len = static_cast<int>(text.size());
    switch (alignment) {
        case TAlignment::taRightJustify:
            return AlignFromLeft(std::string(std::max(0, width - len), ' ') + text, width);
        case TAlignment::taCenter:
            return AlignFromLeft(std::string(std::max(0, width - len) / 2, ' ') + text, width);
        case TAlignment::taLeftJustify:
            break;
    }
    return AlignFromLeft(text, width);
}

// Encloses a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b", while a plain word is returned unchanged.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CommasAsBlanks(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    return text;
}

// Breaks a text into lines of at most 80 characters. 200 characters without a blank give lines of
// 60, 60 and 80: at 200 and 140 left the cut is at 60, and the last 80 fit whole. An empty text
// gives no lines.
std::vector<std::string> CutTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t left = text.size() - pos;
        if (left > 81) {
            // The last blank among the remainder's characters 62 to 81 (1-based).
            std::size_t blank = std::string::npos;
            // More than 81 characters are left here, so pos + 80 is still inside the text.
            for (std::size_t i = 61; i <= 80; ++i)
                if (text[pos + i] == ' ') blank = i;
            if (blank != std::string::npos) {
                lines.push_back(text.substr(pos, blank));
                // The blank at the break belongs to neither line, hence the extra 1.
                pos += blank + 1;
            } else {
                lines.push_back(text.substr(pos, 60));
                pos += 60;
            }
        } else {
            lines.push_back(text.substr(pos, 80));
            pos += std::min<std::size_t>(80, left);
        }
    }
    return lines;
}

// Backslash and braces are RTF syntax and get a backslash in front; other bytes pass unchanged,
// which is why OutputToRtf declares a character set for its fonts.
std::string RtfEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
    return out;
}

// ----- items -----

void TPrintItem::LineToStream(const std::string& text) {
    engine_.LineToStream(text);
}
std::string TPrintItem::RtfFormat(TPrintItemType kind) const {
    return engine_.RtfFormat(kind);
}

// An empty text takes no room on paper. Otherwise the item moves down one line, starting a new
// page if needed, prints, and leaves Y below its line.
void TPrintTextItem::OutputToPrinter() {
    if (text_.empty()) return;
    if (kind_ == TPrintItemType::txWrappedText) {
        WrappedToPrinter();
        return;
    }
    TPrintEngine& e = engine_;
    e.SelectFont(kind_);
    e.MoveDownChecked(kind_);
    // Drawn in the first pass only. CanvasTextOut marks the pass as having printed, so drawing in
    // every pass would keep the multi-pass loop of OutputToPages from ending. Y still moves in
    // later passes.
    if (e.Pass() == 0) e.CanvasTextOut(e.LeftMargin(), e.Y(), text_);
    e.Y() += e.LineHeight(kind_);
}

// Fills lines greedily: it adds words while the measured line fits, prints it, moves down and
// starts again after the blanks. Lines are worked out in all passes so that Y advances, but drawn
// only in pass 0.
void TPrintTextItem::WrappedToPrinter() {
    TPrintEngine& e = engine_;
    e.SelectFont(kind_);
    e.MoveDownChecked(kind_);
    // X positions and the page width share one origin, the left edge of the printable area, so the
    // room is the width less the left margin.
    const int room = e.PageWidth() - e.LeftMargin();
    std::size_t pos = 0;
    while (pos < text_.size()) {
        while (pos < text_.size() && text_[pos] == ' ') ++pos;
        if (pos >= text_.size()) break;
        // Words while the line up to the end of the next word fits.
        std::size_t end = pos;
        while (end < text_.size()) {
            std::size_t next = text_.find_first_not_of(' ', end);
            if (next == std::string::npos) break;
            // The candidate line runs from pos to the end of the next word and is measured as a
            // whole, inner blanks included.
            next = text_.find(' ', next);
            if (next == std::string::npos) next = text_.size();
            if (e.TextWidth(text_.substr(pos, next - pos)) > room) break;
            end = next;
        }
        if (end == pos) {
            // One word wider than the line: cut at the last character that fits.
            std::size_t next = text_.find(' ', pos);
            if (next == std::string::npos) next = text_.size();
            // At least one character is taken even if it is wider than the room; otherwise end
            // would stay at pos and the loop would never advance.
            end = pos + 1;
            while (end < next && e.TextWidth(text_.substr(pos, end + 1 - pos)) <= room) ++end;
        }
        if (e.Pass() == 0) e.CanvasTextOut(e.LeftMargin(), e.Y(), text_.substr(pos, end - pos));
        // Moving down after each line, the last one included, leaves Y one line below the text for
        // the next item.
        e.MoveDownChecked(kind_);
        pos = end;
    }
}

void TPrintTextItem::OutputToText() {
    LineToStream("");
    if (kind_ == TPrintItemType::txWrappedText) {
        for (const auto& line : CutTextLines(text_)) LineToStream(line);
    } else {
        LineToStream(text_);
    }
}

void TPrintTextItem::OutputToCSV() {
    LineToStream("");
    if (kind_ == TPrintItemType::txWrappedText) {
        for (const auto& line : CutTextLines(text_)) LineToStream(CsvField(line));
    } else {
        LineToStream(CsvField(text_));
    }
}

void TPrintTextItem::OutputToHTML() {
    LineToStream("<P>");
    if (kind_ == TPrintItemType::txWrappedText) {
        LineToStream("");
        for (const auto& line : CutTextLines(text_)) LineToStream(HtmlEscape(line));
    } else {
        LineToStream(HtmlEscape(text_));
    }
    LineToStream("</P>");
}

void TPrintTextItem::OutputToRtf() {
    if (text_.empty()) return;
    // RtfFormat returns its codes without the leading backslash, so the caller writes it.
    LineToStream("\\pard\\plain\\" + RtfFormat(kind_) + "\\par ");
    LineToStream(RtfEscape(text_) + "\\par");
}

void TPrintStrings::Load(const TStringList& strings) {
    lines_.clear();
    for (int i = 0; i < strings.Count(); ++i) lines_.push_back(strings[i]);
}

void TPrintStrings::OutputToPrinter() {
    TPrintEngine& e = engine_;
    // Suppressed output returns before it opens a sheet or marks the pass as printed, so the
    // strings appear in pass 0 only and cause no further pass. The former setting is put back at
    // the end.
    const bool suppressed = e.Suppress();
    e.Suppress() = e.Pass() > 0;
    e.SelectFont(TPrintItemType::txStrings);
    const int lh = e.LineHeight(TPrintItemType::txStrings);
    e.Y() += lh;
    for (const auto& line : lines_) {
        e.CanvasTextOut(e.LeftMargin(), e.Y(), line);
        e.Y() += lh;
    }
    e.Suppress() = suppressed;
}

void TPrintStrings::OutputToText() {
    LineToStream("");
    for (const auto& line : lines_) LineToStream(line);
}

void TPrintStrings::OutputToCSV() {
    LineToStream("");
    for (const auto& line : lines_) LineToStream(CsvField(line));
}

void TPrintStrings::OutputToHTML() {
    LineToStream("<P>");
    // Commas turn into blanks in HTML alone; the text, CSV and RTF outputs keep them.
    for (const auto& line : lines_) LineToStream(HtmlEscape(CommasAsBlanks(line)) + "<BR>");
    LineToStream("</P>");
}

void TPrintStrings::OutputToRtf() {
    LineToStream("\\pard\\plain\\" + RtfFormat(TPrintItemType::txStrings) + "\\par ");
    for (const auto& line : lines_) LineToStream("{\\par " + RtfEscape(line) + "}");
    LineToStream("\\par");
}

// ----- grid -----

void TPrintDBGrid::KeepColumns(const std::vector<TPrintGridColumn>& columns, const TField* leaveOut,
                               std::vector<TField*>& fields) {
    // Fills cols_ and fields in step: fields[c] is the source of cols_[c], and the loading loops
    // rely on that. Columns without a field, those narrower than 2 and the one left out are
    // dropped from both.
    cols_.clear();
    fields.clear();
    for (const auto& c : columns) {
        if (c.field == nullptr || c.width < 2 || c.field == leaveOut) continue;
        TColData col;
        col.caption = c.caption;
        col.headingAlignment = col.cellAlignment = c.alignment;
        col.gridWidth = c.width;
        col.sampleWidth = c.sampleWidth;
        cols_.push_back(std::move(col));
        fields.push_back(c.field);
    }
}

// Reads all rows into the item as display texts. Controls are disabled during the scan and enabled
// again on both the normal and the error path.
void TPrintDBGrid::Load(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                        const std::string& caption) {
    caption_ = caption;
    std::vector<TField*> fields;
    KeepColumns(columns, nullptr, fields);
    dataSet.DisableControls();
    try {
        // The scan starts from the first row, so the current row is remembered and returned to
        // afterwards; an empty bookmark is not used.
        TBookmark mark = dataSet.GetBookmark();
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            for (std::size_t c = 0; c < fields.size(); ++c)
                cols_[c].cells.push_back(fields[c]->DisplayText());
        if (!mark.empty()) dataSet.GotoBookmark(mark);
    } catch (...) {
        dataSet.EnableControls();
        throw;
    }
    dataSet.EnableControls();
}

// Reads one block of rows, starting at the current row and not at the first, and leaves the data
// set where the next block begins, so repeated calls walk through it. Rows must be grouped by the
// break field. With values A, A, blank, B, the first call loads two rows, passes the blank one and
// stops at B.
void TPrintDBGrid::LoadBlock(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                             const std::string& caption, const std::string& breakField) {
    caption_ = caption;
    TField* brk = dataSet.FieldByName(breakField);
    std::vector<TField*> fields;
    // The break field is the same throughout the block, so its column is left out.
    KeepColumns(columns, brk, fields);
    dataSet.DisableControls();
    try {
        // The value is saved before the loop moves the data set, because the field then shows the
        // value of the new row.
        const std::string block = brk->DisplayText();
        while (!dataSet.Eof() && brk->DisplayText() == block) {
            for (std::size_t c = 0; c < fields.size(); ++c)
                cols_[c].cells.push_back(fields[c]->DisplayText());
            dataSet.Next();
        }
        while (!dataSet.Eof() && Trim(brk->DisplayText()).empty()) dataSet.Next();
    } catch (...) {
        dataSet.EnableControls();
        throw;
    }
    dataSet.EnableControls();
}

void TPrintDBGrid::SetupForPrinter() {
    TPrintEngine& e = engine_;
    e.SelectFont(TPrintItemType::txDBGrid);
    // Screen widths are scaled by the ratio of one sample text's printed width to its screen
    // width. With a printed sample of 300 and a screen sample of 400, a column of 80 becomes 300 *
    // 80 / 400 = 60. Without a sample width the grid width is taken as it is.
    const int sample = e.TextWidth(PrintSampleText);
    for (auto& c : cols_)
        c.printedWidth = c.sampleWidth > 0 ? sample * c.gridWidth / c.sampleWidth : c.gridWidth;
    colGap_ = e.TextWidth("A");
    // Back to the first column, so the same report can be laid out again.
    firstCol_ = 0;
    endCol_ = 0;
}

// Prints the columns from firstCol_ that fit the sheet, for all rows over as many pages as they
// need, then moves firstCol_ on for the next pass. With 10 columns fitting 4, 4 and 2, three
// passes print the grid.
void TPrintDBGrid::OutputToPrinter() {
    TPrintEngine& e = engine_;
    const int glh = e.LineHeight(TPrintItemType::txDBGrid);
    const int clh = e.LineHeight(TPrintItemType::txDBGridCaption);
    bool newPage = false;
    // A grid starts on a new page unless five grid lines, plus two caption lines if it has a
    // caption, are left. With both line heights at 18 that is 90 units, or 126 with a caption.
    if (e.NewPagePerGrid && e.GridPrinted())
        newPage = true;
    else if (e.PageHeight() - e.Y() < glh * 5 + (caption_.empty() ? 0 : clh * 2))
        newPage = true;
    // Set after the test above, so NewPagePerGrid does not push the first grid off its page.
    e.GridPrinted() = true;
    if (newPage) e.NewPage();

    const int count = static_cast<int>(cols_.size());
    e.Y() += clh;
    // A grid without a printable column still prints its caption, once.
    const bool columnsLeft = firstCol_ < count;
    // The pass test matters for a grid without columns: a caption drawn in each pass would count
    // as output each time, and the passes would never end.
    if (!caption_.empty() && (columnsLeft || (count == 0 && e.Pass() == 0))) {
        e.SelectFont(TPrintItemType::txDBGridCaption);
        e.CanvasTextOut(e.LeftMargin(), e.Y(), caption_);
        e.Y() += clh;
    }
    // A grid whose columns are all printed draws nothing more, which lets the passes come to an
    // end.
    if (!columnsLeft) return;

    OutputPrinterColHeadings();
    const int rows = RowCount();
    int inGroup = 0;
    for (int r = 0; r < rows; ++r) {
        // With RowsPerGroup at 5 a blank line follows rows 5 and 10. The gap is added before the
        // page check, so it can itself send the next row to a new page; the count starts again
        // there.
        if (inGroup == e.RowsPerGroup) {
            e.Y() += glh;
            inGroup = 0;
        }
        if (e.Y() + glh > e.PageHeight()) {
            e.NewPage();
            OutputPrinterColHeadings();
            inGroup = 0;
        }
        OutputPrinterRow(r);
        e.Y() += glh;
        ++inGroup;
    }
    ToNextPrinterCol();
}

// Draws the headings and, by doing so, decides which columns this pass prints: it sets endCol_,
// which OutputPrinterRow and ToNextPrinterCol use. It must run before the rows. Repeated on a
// later page of the pass it finds the same columns, since firstCol_ has not moved.
void TPrintDBGrid::OutputPrinterColHeadings() {
    TPrintEngine& e = engine_;
    // Selected here because the caption, or NewPage when it stamps a header, may have left another
    // font selected.
    e.SelectFont(TPrintItemType::txDBGrid);
    const int glh = e.LineHeight(TPrintItemType::txDBGrid);
    e.Y() += glh;
    int x = e.LeftMargin();
    int c = firstCol_;
    for (; c < static_cast<int>(cols_.size()); ++c) {
        // With a page width of 700, a left margin of 20, a gap of 10 and columns of 300, the first
        // two end at 320 and 630 and the third would end at 940, so it waits. The first column is
        // taken even when too wide; otherwise endCol_ would not advance and the passes would not
        // end.
        if (c != firstCol_ && x + cols_[c].printedWidth > e.PageWidth()) break;
        e.CanvasTextJustified(x, x + cols_[c].printedWidth, cols_[c].headingAlignment,
                              cols_[c].caption);
        x += cols_[c].printedWidth + colGap_;
    }
    endCol_ = c;
    e.Y() += glh * 2;
}

void TPrintDBGrid::OutputPrinterRow(int row) {
    TPrintEngine& e = engine_;
    e.SelectFont(TPrintItemType::txDBGrid);
    int x = e.LeftMargin();
    for (int c = firstCol_; c < endCol_; ++c) {
        e.CanvasTextJustified(x, x + cols_[c].printedWidth, cols_[c].cellAlignment,
                              cols_[c].cells[row]);
        // The same step as in the headings, which keeps cells under their captions.
        x += cols_[c].printedWidth + colGap_;
    }
}

// Called after the last row, as all pages of a pass need the same first column.
void TPrintDBGrid::ToNextPrinterCol() {
    firstCol_ = endCol_;
}

void TPrintDBGrid::OutputToText() {
    LineToStream("");
    if (!caption_.empty()) {
        LineToStream(caption_);
        LineToStream("");
    }
    if (cols_.empty()) return;
    for (auto& c : cols_) {
        // The width is that of the longest text in the column, caption included, so Align pads
        // here and does not cut.
        std::size_t w = c.caption.size();
        for (const auto& cell : c.cells) w = std::max(w, cell.size());
        c.charWidth = static_cast<int>(w);
    }
    std::string line;
    for (const auto& c : cols_) line += Align(c.caption, c.charWidth, c.headingAlignment) + " ";
    LineToStream(line);
    LineToStream("");
    for (int r = 0; r < RowCount(); ++r) {
        line.clear();
        for (const auto& c : cols_) line += Align(c.cells[r], c.charWidth, c.cellAlignment) + " ";
        LineToStream(line);
    }
}

void TPrintDBGrid::OutputToCSV() {
    LineToStream("");
    if (!caption_.empty()) {
        LineToStream(CsvField(caption_));
        LineToStream("");
    }
    if (cols_.empty()) return;
    std::string line;
    for (std::size_t c = 0; c < cols_.size(); ++c)
        line += (c ? "," : "") + CsvField(cols_[c].caption);
    LineToStream(line);
    LineToStream("");
    for (int r = 0; r < RowCount(); ++r) {
        line.clear();
        for (std::size_t c = 0; c < cols_.size(); ++c)
            line += (c ? "," : "") + CsvField(cols_[c].cells[r]);
        LineToStream(line);
    }
}

void TPrintDBGrid::OutputToHTML() {
    LineToStream("<P>");
    LineToStream("<TABLE BORDER>");
    if (!caption_.empty()) {
        LineToStream("<CAPTION>");
        LineToStream(HtmlEscape(caption_));
        LineToStream("</CAPTION>");
    }
    LineToStream("<TR>");
    for (const auto& c : cols_) LineToStream("<TH>" + HtmlEscape(c.caption) + "</TH>");
    LineToStream("</TR>");
    for (int r = 0; r < RowCount(); ++r) {
        LineToStream("<TR>");
        for (const auto& c : cols_) {
            const char* open = c.cellAlignment == TAlignment::taRightJustify
                                   ? "<TD ALIGN=\"RIGHT\">"
                               : c.cellAlignment == TAlignment::taCenter ? "<TD ALIGN=\"CENTER\">"
                                                                         : "<TD ALIGN=\"LEFT\">";
            // The alignment is carried by the tag, so blanks around the value are dropped; a cell
            // left empty gets a non-breaking space.
            std::string text = Trim(c.cells[r]);
            LineToStream(std::string(open) + "<SAMP>" +
                         (text.empty() ? " &nbsp " : HtmlEscape(text)) + "</SAMP></TD>");
        }
        LineToStream("</TR>");
    }
    LineToStream("</TABLE>");
    LineToStream("</P>");
}

void TPrintDBGrid::OutputToRtf() {
    const std::string grid = "\\pard\\plain\\" + RtfFormat(TPrintItemType::txDBGrid);
    if (!caption_.empty()) {
        LineToStream("\\pard\\plain\\" + RtfFormat(TPrintItemType::txDBGridCaption) + "\\par");
        LineToStream(RtfEscape(caption_) + "\\par");
        LineToStream(grid + "\\par ");
    }
    std::string line = "\\trowd";
    int edge = 0;
    for (const auto& c : cols_) {
        // \cellx takes the right edge of a cell from the start of the row, in twips, so widths add
        // up. Columns of 64 and 96 pixels give 64 * 1440 / 96 = 960 and 960 + 1440 = 2400.
        edge += c.gridWidth * Twips / ScreenDpi;
        line += "\\cellx" + std::to_string(edge);
    }
    LineToStream(line);
    LineToStream(grid + "\\intbl");
    for (const auto& c : cols_)
        LineToStream((c.caption.empty() ? "\\~" : RtfEscape(c.caption)) + "\\cell");
    LineToStream("\\row");
    for (int r = 0; r < RowCount(); ++r) {
        LineToStream(grid + "\\intbl");
        for (const auto& c : cols_)
            LineToStream((c.cells[r].empty() ? "." : RtfEscape(c.cells[r])) + "\\cell");
        LineToStream("\\row");
    }
}

// ----- engine -----

std::function<TDateTime()>& TPrintEngine::Clock() {
    // One clock shared by all engines. It is returned by reference, so assigning to it replaces
    // the time source for the outputs that follow.
    static std::function<TDateTime()> clock = [] { return Now(); };
    return clock;
}

TPrintEngine::TPrintEngine() = default;
TPrintEngine::~TPrintEngine() {
    Clear();
}

// Gives the font itself, so a caller can change it. The ten kinds from txHeader to txDBGrid have
// one; txNone raises.
TfrFont& TPrintEngine::Font(TPrintItemType kind) {
    int i = KindIndex(kind);
    if (i < 0 || i > 9) throw Exception("Missing print item type");
    return fonts_[i];
}

// Reads the table OutputToPages fills from the fonts and the line spacing; a kind without an entry
// gives 0.
int TPrintEngine::LineHeight(TPrintItemType kind) const {
    int i = KindIndex(kind);
    return i >= 0 && i <= 9 ? lineHeights_[i] : 0;
}

// Takes ownership and returns the item's index, from 0.
int TPrintEngine::AddItem(std::unique_ptr<TPrintItem> item) {
    items_.push_back(std::move(item));
    return static_cast<int>(items_.size()) - 1;
}

// Header lines are kept apart from the items, as they repeat on each printed sheet. The result is
// the index the next item will get; an empty text is ignored.
int TPrintEngine::PrintHeader(const std::string& text) {
    if (!text.empty()) header_.Add(text);
    return static_cast<int>(items_.size());
}
int TPrintEngine::PrintHeader2(const std::string& text) {
    if (!text.empty()) header2_.Add(text);
    return static_cast<int>(items_.size());
}
int TPrintEngine::PrintHeader3(const std::string& text) {
    if (!text.empty()) header3_.Add(text);
    return static_cast<int>(items_.size());
}

namespace {
std::unique_ptr<TPrintItem> TextItem(TPrintEngine& e, TPrintItemType kind,
                                     const std::string& text) {
    auto item = std::make_unique<TPrintTextItem>(e, kind);
    item->Load(text);
    return item;
}
}  // namespace

int TPrintEngine::PrintHeading1(const std::string& text) {
    return AddItem(TextItem(*this, TPrintItemType::txHeading1, text));
}
int TPrintEngine::PrintHeading2(const std::string& text) {
    return AddItem(TextItem(*this, TPrintItemType::txHeading2, text));
}
int TPrintEngine::PrintText(const std::string& text) {
    return AddItem(TextItem(*this, TPrintItemType::txText, text));
}
int TPrintEngine::PrintWrappedText(const std::string& text) {
    return AddItem(TextItem(*this, TPrintItemType::txWrappedText, text));
}
int TPrintEngine::PrintStrings(const TStringList& strings) {
    auto item = std::make_unique<TPrintStrings>(*this);
    item->Load(strings);
    return AddItem(std::move(item));
}
int TPrintEngine::PrintDBGrid(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                              const std::string& caption) {
    auto item = std::make_unique<TPrintDBGrid>(*this);
    // Loaded before it is added, so an error while reading the data set leaves the item list as it
    // was.
    item->Load(dataSet, columns, caption);
    return AddItem(std::move(item));
}
int TPrintEngine::PrintDBGridBlock(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                                   const std::string& caption, const std::string& breakField) {
    auto item = std::make_unique<TPrintDBGrid>(*this);
    item->LoadBlock(dataSet, columns, caption, breakField);
    return AddItem(std::move(item));
}

// Reads the clock once, so the title and the print time of one output agree. The first header line
// is part of the title, which is why the outputs list the header from index 1; an empty header
// gets an empty line so that index 0 exists.
void TPrintEngine::PrepareForOutput() {
    printTime_ = Clock()();
    if (header_.Count() == 0) header_.Add("");
    title_ = header_[0] + " - " + DateTimeToStr(printTime_);
}

// Drops headers and items and resets the page range; fonts, margins and other settings stay.
void TPrintEngine::Clear() {
    header_.Clear();
    header2_.Clear();
    header3_.Clear();
    items_.clear();
    FirstPageWanted = 1;
    LastPageWanted = AllPages;
}

// Lines end in CR LF on all platforms. Writing outside a file output raises.
void TPrintEngine::LineToStream(const std::string& text) {
    if (!streamOpen_) throw EFCreateError("Nessun file di stampa aperto");
    stream_ += text;
    stream_ += "\r\n";
}

// Builds style, font and size codes under one number, the same one the font table and stylesheet
// of OutputToRtf use. \fs counts half points, so txHeading1 at 10.5 points starts with s4\f4\fs21.
std::string TPrintEngine::RtfFormat(TPrintItemType kind) const {
    int i = KindIndex(kind);
    if (i < 0 || i > 9) throw Exception("Missing print item type");
    const TfrFont& f = fonts_[i];
    std::string s = "s" + std::to_string(i + 1) + "\\f" + std::to_string(i + 1) + "\\fs" +
                    std::to_string(static_cast<int>(std::lround(f.size * 2)));
    if (f.style & fsBold) s += "\\b";
    if (f.style & fsItalic) s += "\\i";
    if (f.style & fsUnderline) s += "\\ul";
    return s;
}

void TPrintEngine::WriteFile() {
    // The whole file is in memory: it replaces the target only once it is complete.
    streamOpen_ = false;
    std::string bytes;
    // The swap empties the stream whether or not the write succeeds.
    bytes.swap(stream_);
    WriteFileAtomically(OutputFileName, bytes);
}

void TPrintEngine::WriteTextPreamble() {
    LineToStream(title_);
    for (int i = 1; i < header_.Count(); ++i) LineToStream(header_[i]);
    for (const TStringList* block : {&header2_, &header3_}) {
        if (block->Count() == 0) continue;
        LineToStream("");
        for (int i = 0; i < block->Count(); ++i) LineToStream((*block)[i]);
    }
}

namespace {
// Runs one file output: the stream is dropped after an error so nothing half-built is kept.
template <typename F>
void RunFileOutput(bool& open, std::string& stream, F&& body) {
    // After a successful run the stream stays open and filled; WriteFile, called next, closes it
    // and takes the text.
    open = true;
    stream.clear();
    try {
        body();
    } catch (...) {
        open = false;
        stream.clear();
        throw;
    }
}
}  // namespace

void TPrintEngine::OutputToText() {
    PrepareForOutput();
    RunFileOutput(streamOpen_, stream_, [this] {
        WriteTextPreamble();
        for (auto& item : items_) item->OutputToText();
    });
    WriteFile();
}

void TPrintEngine::OutputToCsv() {
    PrepareForOutput();
    RunFileOutput(streamOpen_, stream_, [this] {
        WriteTextPreamble();
        for (auto& item : items_) item->OutputToCSV();
    });
    WriteFile();
}

void TPrintEngine::OutputToHtml() {
    PrepareForOutput();
    RunFileOutput(streamOpen_, stream_, [this] {
        LineToStream("<HTML>");
        LineToStream("<HEAD>");
        LineToStream("<TITLE>" + HtmlEscape(title_) + "</TITLE>");
        LineToStream("</HEAD>");
        LineToStream("<BODY>");
        LineToStream("<P>");
        LineToStream(HtmlEscape(title_) + "<BR>");
        for (int i = 1; i < header_.Count(); ++i) LineToStream(HtmlEscape(header_[i]) + "<BR>");
        LineToStream("</P>");
        for (const TStringList* block : {&header2_, &header3_}) {
            if (block->Count() == 0) continue;
            LineToStream("<P>");
            for (int i = 0; i < block->Count(); ++i) LineToStream(HtmlEscape((*block)[i]) + "<BR>");
            LineToStream("</P>");
        }
        LineToStream("<P>");
        LineToStream("Printed on : " + DateTimeToStr(printTime_));
        LineToStream("</P>");
        for (auto& item : items_) item->OutputToHTML();
        LineToStream("</BODY>");
        LineToStream("</HTML>");
    });
    WriteFile();
}

void TPrintEngine::OutputToRtf() {
    PrepareForOutput();
    RunFileOutput(streamOpen_, stream_, [this] {
        LineToStream("{\\rtf1\\ansi");
        LineToStream("{\\fonttbl");
        // Character set 0 for every font: the 8-bit texts are read in the ANSI code page.
        for (int n = 1; n <= 10; ++n)
            LineToStream("{\\f" + std::to_string(n) + "\\fnil\\fcharset0 " + fonts_[n - 1].name +
                         ";}");
        LineToStream("}");
        // The font table and the stylesheet come before the header and the items, whose codes
        // refer to them by number.
        LineToStream("{\\stylesheet");
        LineToStream("{\\s0\\f1\\fs24 default;}");
        for (int n = 1; n <= 10; ++n)
            LineToStream("{\\s" + std::to_string(n) + "\\f" + std::to_string(n) + "\\fs" +
                         std::to_string(static_cast<int>(std::lround(fonts_[n - 1].size * 2))) +
                         " " + PrintItemTypeName(static_cast<TPrintItemType>(n)) + ";}");
        LineToStream("}");
        LineToStream("{\\header");
        LineToStream("\\pard\\plain\\" + RtfFormat(TPrintItemType::txHeader));
        LineToStream(RtfEscape(title_));
        for (int i = 1; i < header_.Count(); ++i) LineToStream("\\par " + RtfEscape(header_[i]));
        const TStringList* blocks[] = {&header2_, &header3_};
        const TPrintItemType kinds[] = {TPrintItemType::txHeader2, TPrintItemType::txHeader3};
        for (int b = 0; b < 2; ++b) {
            if (blocks[b]->Count() == 0) continue;
            LineToStream("\\par\\pard\\plain\\" + RtfFormat(kinds[b]));
            for (int i = 0; i < blocks[b]->Count(); ++i)
                LineToStream("\\par " + RtfEscape((*blocks[b])[i]));
        }
        LineToStream("}");
        for (auto& item : items_) item->OutputToRtf();
        LineToStream("}");
    });
    WriteFile();
}

// ----- printer -----

int TPrintEngine::TextWidth(const std::string& text) const {
    return Measure(selected_, text);
}

int TPrintEngine::TextHeight() const {
    return static_cast<int>(std::lround(TfrTextMeasure::LineHeight(selected_)));
}

bool TPrintEngine::PageWanted() const {
    return page_ >= FirstPageWanted && page_ <= LastPageWanted;
}

// Sheets are added on demand, when something is about to be drawn. firstPage_ means the ready-made
// first sheet is still empty; pageOpen_ means the last sheet already has its header, so a new one
// of the same size is needed. With neither set the current sheet goes on. Pages that receive no
// output thus use no paper.
void TPrintEngine::CheckPaper() {
    if (firstPage_) {
        firstPage_ = false;
    } else if (pageOpen_) {
        TfrPreparedPage sheet;
        sheet.width = sheets_->pages.back().width;
        sheet.height = sheets_->pages.back().height;
        sheets_->pages.push_back(std::move(sheet));
        pageOpen_ = false;
    } else {
        return;
    }
    // The header is stamped later, when page_ may already be back at 0 for the next pass, so the
    // sheet's own page and pass are remembered here.
    labelPage_ = page_;
    labelPass_ = pass_;
}

// Adds one text to the last sheet. Coordinates are relative to the printable area and moved by the
// unprintable border. It does not check the page range or suppression, which is left to the Canvas
// methods.
void TPrintEngine::Draw(int x, int y, const std::string& text, bool clip, double cx, double cy,
                        double cw, double ch) {
    TfrPrimitive p;
    p.kind = TfrPrimitive::Kind::Text;
    p.font = selected_;
    p.lineHeight = TfrTextMeasure::LineHeight(selected_);
    // The text starts at (x, y): the primitive's padding is taken off its box.
    p.x = offsetX_ + x - TextPaddingX;
    p.y = offsetY_ + y - TextPaddingY;
    p.width = TfrTextMeasure::TextWidth(selected_, text) + 2 * TextPaddingX + 1;
    p.height = p.lineHeight + 2 * TextPaddingY;
    p.lines.push_back(text);
    p.objectName = "PrintEngine";
    if (clip) {
        p.clipX = offsetX_ + cx;
        p.clipY = offsetY_ + cy;
        p.clipWidth = std::max(cw, 0.01);
        p.clipHeight = std::max(ch, 0.01);
    }
    sheets_->pages.back().items.push_back(std::move(p));
}

void TPrintEngine::CanvasTextOut(int x, int y, const std::string& text) {
    // Tested before CheckPaper: text that is suppressed or outside the wanted pages must neither
    // add a sheet nor count as output of the pass.
    if (suppress_ || !PageWanted()) return;
    CheckPaper();
    Draw(x, y, text, false, 0, 0, 0, 0);
    printedInPass_ = true;
}

void TPrintEngine::CanvasTextRect(int left, int top, int right, int bottom, int x, int y,
                                  const std::string& text) {
    if (suppress_ || !PageWanted()) return;
    CheckPaper();
    Draw(x, y, text, true, left, top, right - left, bottom - top);
    printedInPass_ = true;
}

// Places a text of width 40 in a column from 100 to 160 at 120 when right-aligned and at 110 when
// centred. The text is clipped to the column: a right-aligned one that is too wide loses its
// start, the others their end.
void TPrintEngine::CanvasTextJustified(int left, int right, TAlignment alignment,
                                       const std::string& text) {
    int x = left;
    if (alignment == TAlignment::taRightJustify) {
        x = right - TextWidth(text);
    } else if (alignment == TAlignment::taCenter) {
        x = left + std::max(0, (right - left - TextWidth(text)) / 2);
    }
    CanvasTextRect(left, y_, right, y_ + TextHeight(), x, y_, text);
}

// Breaks the page when a line of this kind starting at the new Y would pass the bottom; NewPage
// then sets Y below the headers.
void TPrintEngine::MoveDownChecked(TPrintItemType kind) {
    const int lh = LineHeight(kind);
    y_ += lh;
    if (y_ + lh > pageHeight_) NewPage();
}

// Finishes the current sheet, if it received output, by drawing its header, then sets Y to the top
// of the next page. The sheet itself is added by CheckPaper at the next output.
void TPrintEngine::NewPage() {
    if (!firstPage_ && !pageOpen_) {
        // The sheet in the printer received output: stamp its header now.
        SelectFont(TPrintItemType::txHeader);
        const int lh1 = LineHeight(TPrintItemType::txHeader);
        Draw(leftMargin_, topMargin_, title_, false, 0, 0, 0, 0);
        for (int i = 1; i < header_.Count(); ++i)
            Draw(leftMargin_, topMargin_ + i * lh1, header_[i], false, 0, 0, 0, 0);
        int y = topMargin_ + header_.Count() * lh1;
        const TStringList* blocks[] = {&header2_, &header3_};
        const TPrintItemType kinds[] = {TPrintItemType::txHeader2, TPrintItemType::txHeader3};
        for (int b = 0; b < 2; ++b) {
            if (blocks[b]->Count() == 0) continue;
            SelectFont(kinds[b]);
            const int lh = LineHeight(kinds[b]);
            y += lh;
            for (int i = 0; i < blocks[b]->Count(); ++i, y += lh)
                Draw(leftMargin_, y, (*blocks[b])[i], false, 0, 0, 0, 0);
        }
        // The first pass has no letter and the second has B, so the further columns of page 3 are
        // labelled 3B, then 3C.
        const std::string letter = labelPass_ == 0 ? " " : std::string(1, char('A' + labelPass_));
        const std::string label = "  Page " + std::to_string(labelPage_) + letter;
        Draw(pageWidth_ - TextWidth(label), topMargin_, label, false, 0, 0, 0, 0);
        pageOpen_ = true;
    }
    // Repeats the heights used when stamping: the header lines, then for each further block its
    // lines plus one blank line before it. The two calculations must stay in step, or the body
    // runs into the header.
    y_ = topMargin_ + header_.Count() * LineHeight(TPrintItemType::txHeader);
    if (header2_.Count() > 0) y_ += LineHeight(TPrintItemType::txHeader2) * (header2_.Count() + 1);
    if (header3_.Count() > 0) y_ += LineHeight(TPrintItemType::txHeader3) * (header3_.Count() + 1);
    // Counts pages without output too, so the wanted page range refers to the full layout.
    ++page_;
}

TfrPreparedReport TPrintEngine::OutputToPages() {
    PrepareForOutput();
    TfrPreparedReport report;
    report.title = header_[0];
    TfrPreparedPage first;
    first.width = Landscape ? SheetHeight : SheetWidth;
    first.height = Landscape ? SheetWidth : SheetHeight;
    report.pages.push_back(first);
    // The drawing methods write into this local report, so the pointer is cleared on both ways
    // out.
    sheets_ = &report;
    offsetX_ = offsetY_ = Unprintable;

    firstPage_ = true;
    pageOpen_ = suppress_ = gridPrinted_ = false;
    for (int k = 1; k <= 10; ++k) {
        SelectFont(static_cast<TPrintItemType>(k));
        // LineSpacing is a percentage: a text height of 15 at 120 gives 18.
        lineHeights_[k - 1] = TextHeight() * LineSpacing / 100;
    }
    // The margins are measured in the default font, so they do not depend on the fonts of the
    // items.
    selected_ = TfrFont{};
    leftMargin_ = TextWidth("A") * LeftMarginChars;
    topMargin_ = TextHeight() * TopMarginLines;
    // The border is taken off both sides: in portrait 794 - 48 = 746 wide and 1123 - 48 = 1075
    // high.
    pageWidth_ = static_cast<int>(first.width) - 2 * Unprintable;
    pageHeight_ = static_cast<int>(first.height) - 2 * Unprintable;
    try {
        // Once, before the passes: the setup sends grids back to their first column, and inside
        // the loop it would print the same columns without end.
        for (auto& item : items_) item->SetupForPrinter();
        pass_ = -1;
        do {
            printedInPass_ = false;
            page_ = 0;
            // From the second pass on this also stamps the last sheet of the pass before.
            NewPage();
            ++pass_;
            for (auto& item : items_) item->OutputToPrinter();
        } while (printedInPass_ && MultiPass);
        // Stamps the last sheet when the loop ended after a pass that printed, as it does with
        // MultiPass off.
        NewPage();
    } catch (...) {
        sheets_ = nullptr;
        throw;
    }
    sheets_ = nullptr;
    return report;
}

void TPrintEngine::OutputToPrinter(QPrinter& printer) {
    // The printer gets the same orientation as the sheets laid out below.
    printer.setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    TfrPreparedReport report = OutputToPages();
    PrintPrepared(report, printer);
}
