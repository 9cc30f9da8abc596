// The print engine of plain print-outs: header lines, headings, lines of text, wrapped text,
// lists of lines and data grids, rendered on the printer or written as a text, CSV, HTML or
// RTF file. The grid commands of the tables and lists put the grid's title and the grid into
// a fresh engine and run one output.
//
// The printer output is laid out as the report engine's prepared pages (in its design units
// of 1/96 inch, measured with its text metrics), so the printer, the PDF file, the pictures
// and the preview show the same sheets. Cell texts are taken once, when a grid is loaded;
// every output and every pass works on them. File outputs build the whole file in memory and
// write it through the atomic write: a failed output leaves an older file as it was.
//
// Texts are Windows-1252. Texts from data and captions are escaped in the HTML form (&, <, >
// and ") and in the RTF form (\, { and }); the forms' own markup is written as it stands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Html.h"
#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"
#include "platform/report/PreparedReport.h"

class QPrinter;

// Item kinds; each kind from 1 on owns a font and a line height of the engine. The value
// names are the RTF style names.
enum class TPrintItemType {
    txNone,
    txHeader,
    txHeader2,
    txHeader3,
    txHeading1,
    txHeading2,
    txText,
    txWrappedText,
    txStrings,
    txDBGridCaption,
    txDBGrid,
};
const char* PrintItemTypeName(TPrintItemType kind);

// The text padded or cut to `width` characters in the alignment (source name Justify).
std::string Align(const std::string& text, int width, TAlignment alignment);
// Every "," of the text as a blank (the HTML print-out of a list of strings).
std::string CommasAsBlanks(std::string text);
// One field of the CSV print-out as RFC 4180 writes it: as it is, or between double quotes
// (a quote inside doubled) when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// The lines of a wrapped text in the file forms: 61 to 80 characters cut at a blank, 60
// without one, the rest in lines of 80.
std::vector<std::string> CutTextLines(const std::string& text);
std::string RtfEscape(const std::string& text);

class TPrintEngine;

class TPrintItem {
public:
    explicit TPrintItem(TPrintEngine& engine) : engine_(engine) {}
    virtual ~TPrintItem() = default;
    TPrintItem(const TPrintItem&) = delete;
    TPrintItem& operator=(const TPrintItem&) = delete;

    virtual void SetupForPrinter() {}
    virtual void OutputToPrinter() {}
    virtual void OutputToText() {}
    virtual void OutputToCSV() {}
    virtual void OutputToHTML() {}
    virtual void OutputToRtf() {}

protected:
    void LineToStream(const std::string& text);
    std::string RtfFormat(TPrintItemType kind) const;
    TPrintEngine& engine_;
};

// Heading 1, heading 2, text and wrapped text: one text each.
class TPrintTextItem : public TPrintItem {
public:
    TPrintTextItem(TPrintEngine& engine, TPrintItemType kind) : TPrintItem(engine), kind_(kind) {}
    void Load(const std::string& text) { text_ = text; }
    const std::string& Text() const { return text_; }
    TPrintItemType Kind() const { return kind_; }

    void OutputToPrinter() override;
    void OutputToText() override;
    void OutputToCSV() override;
    void OutputToHTML() override;
    void OutputToRtf() override;

private:
    void WrappedToPrinter();
    TPrintItemType kind_;
    std::string text_;
};

class TPrintStrings : public TPrintItem {
public:
    using TPrintItem::TPrintItem;
    void Load(const TStringList& strings);
    const std::vector<std::string>& Lines() const { return lines_; }

    void OutputToPrinter() override;
    void OutputToText() override;
    void OutputToCSV() override;
    void OutputToHTML() override;
    void OutputToRtf() override;

private:
    std::vector<std::string> lines_;
};

// A printed column of a grid.
struct TColData {
    std::string caption;
    TAlignment headingAlignment = TAlignment::taLeftJustify;
    TAlignment cellAlignment = TAlignment::taLeftJustify;
    // Printer units (design units), set up for the printer.
    int printedWidth = 0;
    // Screen pixels: the column's width in the grid and the sample text's width in its font.
    int gridWidth = 0;
    int sampleWidth = 0;
    std::vector<std::string> cells;
    // Characters, set by the text form.
    int charWidth = 0;
};

// A column of a grid as the grid shows it: what loading a grid reads of each column.
struct TPrintGridColumn {
    // The column's field; a column without one is not printed.
    TField* field = nullptr;
    std::string caption;
    TAlignment alignment = TAlignment::taLeftJustify;
    // Pixels on screen: the column's width and the sample text's width in the column's font.
    int width = 0;
    int sampleWidth = 0;
};

// The sample text whose widths scale a column from the screen to the printer.
constexpr const char* PrintSampleText = "ABCDEFGHIJKLMNOPQRSTUVabcdefghijklmnopqrstuv";

class TPrintDBGrid : public TPrintItem {
public:
    using TPrintItem::TPrintItem;
    // Keeps the caption and every column with a field and a width of at least 2 pixels, and
    // takes every row's display texts from the first row; the data set returns to its row and
    // its controls are thawed, also after an error.
    void Load(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
              const std::string& caption);
    // One block: the break field's column is left out, rows are taken from the current row
    // while the break field's text stays the same; the data set then moves past the rows whose
    // break-field text is blank.
    void LoadBlock(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                   const std::string& caption, const std::string& breakField);

    const std::string& Caption() const { return caption_; }
    const std::vector<TColData>& Columns() const { return cols_; }
    int RowCount() const { return cols_.empty() ? 0 : static_cast<int>(cols_[0].cells.size()); }

    void SetupForPrinter() override;
    void OutputToPrinter() override;
    void OutputToText() override;
    void OutputToCSV() override;
    void OutputToHTML() override;
    void OutputToRtf() override;

    void ToNextPrinterCol();
    void OutputPrinterColHeadings();
    void OutputPrinterRow(int row);

private:
    void KeepColumns(const std::vector<TPrintGridColumn>& columns, const TField* leaveOut,
                     std::vector<TField*>& fields);
    std::string caption_;
    std::vector<TColData> cols_;
    int colGap_ = 0;
    int firstCol_ = 0;
    // The first column that did not fit in the current pass.
    int endCol_ = 0;
};

class TPrintEngine {
public:
    // The clock of the print time; tests set it so files compare byte for byte.
    static std::function<TDateTime()>& Clock();

    TPrintEngine();
    virtual ~TPrintEngine();
    TPrintEngine(const TPrintEngine&) = delete;
    TPrintEngine& operator=(const TPrintEngine&) = delete;

    // Building; each returns the new item's position in the item list.
    int PrintHeader(const std::string& text);
    int PrintHeader2(const std::string& text);
    int PrintHeader3(const std::string& text);
    int PrintHeading1(const std::string& text);
    int PrintHeading2(const std::string& text);
    int PrintText(const std::string& text);
    int PrintWrappedText(const std::string& text);
    int PrintStrings(const TStringList& strings);
    int PrintDBGrid(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                    const std::string& caption);
    int PrintDBGridBlock(TDataSet& dataSet, const std::vector<TPrintGridColumn>& columns,
                         const std::string& caption, const std::string& breakField);

    // Notes the print time; the title line is the first header line, " - " and the time.
    virtual void PrepareForOutput();
    // Empties the header blocks and the items; the pages wanted are all again.
    virtual void Clear();

    // The printer output laid out as prepared pages (nothing is printed).
    TfrPreparedReport OutputToPages();
    // Lays the pages out and prints them on the printer, which the print dialog set up (its
    // page range is not applied).
    void OutputToPrinter(QPrinter& printer);
    void OutputToText();
    void OutputToCsv();
    void OutputToHtml();
    void OutputToRtf();

    void LineToStream(const std::string& text);
    std::string RtfFormat(TPrintItemType kind) const;

    // Settings.
    std::string OutputFileName;
    bool Landscape = false;
    bool MultiPass = true;
    bool NewPagePerGrid = false;
    int RowsPerGroup = 5;
    int FirstPageWanted = 1;
    // No cap by default: a long listing is never cut short.
    int LastPageWanted = AllPages;
    int LineSpacing = 100;
    int LeftMarginChars = 3;
    int TopMarginLines = 2;
    static constexpr int AllPages = 0x7FFFFFFF;

    TfrFont& Font(TPrintItemType kind);
    const TStringList& HeaderLines() const { return header_; }
    const std::string& TitleLine() const { return title_; }
    TDateTime PrintTime() const { return printTime_; }
    const std::vector<std::unique_ptr<TPrintItem>>& Items() const { return items_; }

    // Printer state and operations, used by the items during the printer output.
    int Pass() const { return pass_; }
    int LineHeight(TPrintItemType kind) const;
    const TfrFont& SelectedFont() const { return selected_; }
    void SelectFont(TPrintItemType kind) { selected_ = Font(kind); }
    int LeftMargin() const { return leftMargin_; }
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    int& Y() { return y_; }
    bool& Suppress() { return suppress_; }
    bool& GridPrinted() { return gridPrinted_; }
    bool PageWanted() const;
    void CheckPaper();
    void NewPage();
    // Moves down one line height of the kind and begins a new page when that line would end
    // below the page.
    void MoveDownChecked(TPrintItemType kind);
    void CanvasTextOut(int x, int y, const std::string& text);
    void CanvasTextRect(int left, int top, int right, int bottom, int x, int y,
                        const std::string& text);
    void CanvasTextJustified(int left, int right, TAlignment alignment, const std::string& text);
    // Printer metrics of the selected font, in design units.
    int TextWidth(const std::string& text) const;
    int TextHeight() const;

private:
    int AddItem(std::unique_ptr<TPrintItem> item);
    void WriteTextPreamble();
    void WriteFile();
    void Draw(int x, int y, const std::string& text, bool clip, double cx, double cy, double cw,
              double ch);

    std::vector<std::unique_ptr<TPrintItem>> items_;
    TStringList header_, header2_, header3_;
    std::string title_;
    // The file being written.
    std::string stream_;
    bool streamOpen_ = false;
    int pass_ = 0;
    TDateTime printTime_ = 0;
    bool printedInPass_ = false;
    int page_ = 0;
    int y_ = 0;
    bool gridPrinted_ = false, firstPage_ = false, pageOpen_ = false;
    int labelPage_ = 0, labelPass_ = 0;
    bool suppress_ = false;
    TfrFont fonts_[10];
    TfrFont selected_;
    int leftMargin_ = 0, pageWidth_ = 0, topMargin_ = 0, pageHeight_ = 0;
    int lineHeights_[10] = {};
    // The sheets of the printer output and the printable area's place on them.
    TfrPreparedReport* sheets_ = nullptr;
    double offsetX_ = 0, offsetY_ = 0;
};
