// The object model of a report template: pages, bands on the pages and objects on the bands.
// It holds data only; preparing (Report.h) reads it, the template file (TemplateFile.h) stores
// it, and the layout editors change it through the same members.
//
// Geometry is in design units of 1/96 inch: an object's position is relative to the top-left
// corner of its band, a band's width is the printable width of its page. Colours are the
// class library's colour values (0x00BBGGRR: 255 is red); frclNone means "no colour".
// Objects and bands are owned by their band and page; pointers to them stay valid until they
// are removed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int frclBlack = 0x000000;
constexpr int frclWhite = 0xFFFFFF;
constexpr int frclNone = 0x1FFFFFFF;

// The band kinds. Their names (TfrBandTypeName) are the names the template file uses.
enum class TfrBandType {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    ColumnHeader,
    ColumnFooter,
    MasterHeader,
    MasterData,
    MasterFooter,
    DetailHeader,
    DetailData,
    DetailFooter,
    SubDetailHeader,
    SubDetailData,
    SubDetailFooter,
    GroupHeader,
    GroupFooter,
};

const char* TfrBandTypeName(TfrBandType type);
// False for a name that is no band kind.
bool TfrBandTypeFromName(const std::string& name, TfrBandType& type);
const std::vector<TfrBandType>& AllBandTypes();
bool IsDataBand(TfrBandType type);
// 1 master, 2 detail, 3 sub-detail, 0 for bands outside the data levels.
int DataLevel(TfrBandType type);

// Sides of a frame.
enum TfrFrameSide : int { frLeft = 1, frTop = 2, frRight = 4, frBottom = 8, frAllSides = 15 };
// Line styles of frames and lines.
enum TfrLineStyle : int { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4 };

struct TfrFrame {
    int color = frclBlack;
    double width = 1;
    int style = psSolid;
    int sides = 0;
    bool operator==(const TfrFrame&) const = default;
};

enum TfrFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TfrFont {
    std::string name = "Arial";
    double size = 10;  // points
    int style = 0;     // TfrFontStyle bits
    int color = frclBlack;
    bool operator==(const TfrFont&) const = default;
};

// Text alignment codes: bits 0-1 horizontal (0 left, 1 right, 2 centre, 3 justified), bits 3-4
// vertical (3 or 0 top, 1 middle, 2 bottom). Left and top is 24, right and bottom 17.
enum class TfrHAlign { Left, Right, Center, Justify };
enum class TfrVAlign { Top, Middle, Bottom };
TfrHAlign HAlignOf(int alignment);
TfrVAlign VAlignOf(int alignment);
int AlignmentCode(TfrHAlign h, TfrVAlign v);

// Display formats of a text object: category in the top byte (0 text, 1 number, 2 date,
// 3 time, 4 boolean), kind in the next (for numbers 0 general, 1 fixed, 2 with thousands,
// 4 the user format string; for dates and times 0-3 fixed forms, 4 the user format string),
// decimals in the next and the decimal separator character in the low byte.
// 0x0104022C (17039916) is a number with a user format string, 2 decimals, comma separator.
struct TfrDisplayFormat {
    int code = 0;
    std::string userFormat;
    bool operator==(const TfrDisplayFormat&) const = default;
};
constexpr int frFormatNumberUser = 0x0104022C;

class TfrView {
public:
    virtual ~TfrView() = default;
    // The class name callers test ("TfrMemoView") and the registry key the template file uses.
    virtual const char* ClassName() const = 0;
    virtual const char* Kind() const = 0;
    virtual std::unique_ptr<TfrView> Clone() const = 0;

    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
    TfrFrame frame;
    int fillColor = frclNone;
    bool visible = true;
};

class TfrMemoView : public TfrView {
public:
    const char* ClassName() const override { return "TfrMemoView"; }
    const char* Kind() const override { return "Memo"; }
    std::unique_ptr<TfrView> Clone() const override;

    // The lines joined by CR LF, and set back from any line breaks.
    std::string Text() const;
    void SetText(const std::string& text);

    std::vector<std::string> lines;
    TfrFont font;
    int alignment = 24;
    bool wordWrap = true;
    // The object grows with its text and moves what stands below it in its band; a stretched
    // band grows with them.
    bool stretched = false;
    TfrDisplayFormat format;
};

class TfrPictureView : public TfrView {
public:
    const char* ClassName() const override { return "TfrPictureView"; }
    const char* Kind() const override { return "Picture"; }
    std::unique_ptr<TfrView> Clone() const override;

    // The picture file's bytes (PNG, BMP or JPEG) when embedded.
    std::string imageData;
    // An expression giving the picture's bytes from a field, instead of the embedded picture.
    std::string field;
    bool keepAspect = true;
    bool centered = true;
    // Reads a picture file into imageData; raises EFOpenError when it cannot be read and
    // EReportError when it is no picture.
    void LoadFromFile(const std::string& path);
};

class TfrLineView : public TfrView {
public:
    const char* ClassName() const override { return "TfrLineView"; }
    const char* Kind() const override { return "Line"; }
    std::unique_ptr<TfrView> Clone() const override;
    // The line runs from (x, y) to (x + width, y + height); its pen is the frame's colour,
    // width and style.
};

class TfrShapeView : public TfrView {
public:
    enum Shape { Rectangle = 0, RoundRect = 1, Ellipse = 2 };
    const char* ClassName() const override { return "TfrShapeView"; }
    const char* Kind() const override { return "Rectangle"; }
    std::unique_ptr<TfrView> Clone() const override;
    int shape = Rectangle;
};

class TfrCheckBoxView : public TfrView {
public:
    const char* ClassName() const override { return "TfrCheckBoxView"; }
    const char* Kind() const override { return "CheckBox"; }
    std::unique_ptr<TfrView> Clone() const override;
    // Checked when the expression is true.
    std::string expression;
};

class TfrRichView : public TfrView {
public:
    const char* ClassName() const override { return "TfrRichView"; }
    const char* Kind() const override { return "RichText"; }
    std::unique_ptr<TfrView> Clone() const override;
    // Rich text as simple HTML (b, i, u, font, p, br, span style); bracketed expressions in it
    // are replaced like a text object's.
    std::string richText;
    bool stretched = false;
};

class TfrBand {
public:
    TfrBand() = default;
    TfrBand(TfrBandType t, std::string n, double h) : type(t), name(std::move(n)), height(h) {}
    TfrBand(const TfrBand& other);
    TfrBand& operator=(const TfrBand&) = delete;

    TfrBandType type = TfrBandType::MasterData;
    std::string name;
    double height = 20;
    // Data bands: the name of the report data set they run over. A name that is not registered
    // when the report prepares gives no rows; the name stays in the template.
    std::string dataset;
    // Group header: the expression whose change starts a new group.
    std::string condition;
    // Headers, footers and groups: the data band they belong to; empty means the nearest data
    // band of their level (the next one for headers, the previous one for footers).
    std::string dataBand;
    bool stretched = false;
    bool newPageAfter = false;
    // Page header and footer: printed on the first page too.
    bool printOnFirstPage = true;
    // Master, detail and group headers: printed again at the top of every new page.
    bool repeatHeader = false;

    std::vector<std::unique_ptr<TfrView>>& Objects() { return objects_; }
    const std::vector<std::unique_ptr<TfrView>>& Objects() const { return objects_; }
    TfrView& AddObject(std::unique_ptr<TfrView> object);
    // Removes and frees the object; false when it is not on this band.
    bool RemoveObject(const TfrView* object);
    // Moves an object to another place in the drawing order (later is drawn on top).
    void MoveObject(const TfrView* object, std::size_t newIndex);

private:
    std::vector<std::unique_ptr<TfrView>> objects_;
};

enum class TfrOrientation { Portrait, Landscape };

class TfrPage {
public:
    TfrPage() = default;
    TfrPage(const TfrPage& other);
    TfrPage& operator=(const TfrPage&) = delete;

    // "A4", "A5", "A3", "Letter", "Legal" or "Custom"; the size in millimetres of the portrait
    // sheet (SetPaper fills it from the name).
    std::string paper = "A4";
    double paperWidthMm = 210;
    double paperHeightMm = 297;
    TfrOrientation orientation = TfrOrientation::Portrait;
    double marginLeftMm = 10, marginTopMm = 10, marginRightMm = 10, marginBottomMm = 10;

    // Known names set the size; false for an unknown name (size unchanged).
    bool SetPaper(const std::string& name);
    // The sheet as printed (orientation applied) and its printable area, in design units.
    double PageWidth() const;
    double PageHeight() const;
    double PrintableWidth() const;
    double PrintableHeight() const;
    double MarginLeft() const;
    double MarginTop() const;

    std::vector<std::unique_ptr<TfrBand>>& Bands() { return bands_; }
    const std::vector<std::unique_ptr<TfrBand>>& Bands() const { return bands_; }
    TfrBand& AddBand(std::unique_ptr<TfrBand> band);
    TfrBand& InsertBand(std::size_t index, std::unique_ptr<TfrBand> band);
    bool RemoveBand(const TfrBand* band);
    void MoveBand(const TfrBand* band, std::size_t newIndex);
    TfrBand* FindBand(const std::string& name) const;

private:
    std::vector<std::unique_ptr<TfrBand>> bands_;
};

constexpr double DesignUnitsPerMm = 96.0 / 25.4;

// The registry of object kinds, keyed by the name the template file uses ("Memo"). The reader
// asks it for a new object of the kind it reads; a kind registered later (a designer's own
// object) is read and written the same way as long as it registers a factory.
class TfrObjectRegistry {
public:
    using Factory = std::function<std::unique_ptr<TfrView>()>;
    static TfrObjectRegistry& Instance();
    void Register(const std::string& kind, Factory factory);
    // nullptr for an unknown kind.
    std::unique_ptr<TfrView> Create(const std::string& kind) const;
    std::vector<std::string> Kinds() const;

private:
    TfrObjectRegistry();
    std::vector<std::pair<std::string, Factory>> factories_;
};

// A variable of the template: a name and the expression that gives its value.
struct TfrVariable {
    std::string name;
    std::string expression;
    bool operator==(const TfrVariable&) const = default;
};

// A whole template: its pages, title and variables.
class TfrTemplate {
public:
    TfrTemplate() = default;
    TfrTemplate(const TfrTemplate& other);
    TfrTemplate& operator=(const TfrTemplate& other);
    TfrTemplate(TfrTemplate&&) = default;
    TfrTemplate& operator=(TfrTemplate&&) = default;

    std::string title;
    std::vector<TfrVariable> variables;
    std::vector<std::unique_ptr<TfrPage>> pages;

    void Clear();
    TfrPage& AddPage();
    // The first object of that name on any page (names compare without regard to case);
    // nullptr when there is none. `band` receives the band that holds it.
    TfrView* FindObject(const std::string& name, TfrBand** band = nullptr) const;
    // Every object of the template, page by page and band by band.
    void ForEachObject(const std::function<void(TfrPage&, TfrBand&, TfrView&)>& visit) const;
};
