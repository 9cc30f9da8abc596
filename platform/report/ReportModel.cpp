/*
 * Holds a report template in memory as a tree in which the template owns its pages, a page its
 * bands and a band its objects, each node through a unique_ptr. Copying walks down that tree and
 * ends in the virtual Clone of each object, so a copy shares no node with its source. Pointers and
 * references to a node stay valid while its siblings are added or moved, and end when the node is
 * removed or its template is cleared or assigned over. Small tables translate band kinds and paper
 * names, and a registry creates objects from a kind name.
 */
#include "platform/report/ReportModel.h"

#include <algorithm>

#include <QByteArray>
#include <QImage>

#include "platform/base/SysUtils.h"
#include "platform/report/ReportErrors.h"

namespace {

struct BandName {
    TfrBandType type;
    const char* name;
};
// Serves both directions of the name lookup and also fixes the order AllBandTypes returns. A band
// type without a row here would be named "MasterData" and could not be found by name.
const BandName kBandNames[] = {
    {TfrBandType::ReportTitle, "ReportTitle"},
    {TfrBandType::ReportSummary, "ReportSummary"},
    {TfrBandType::PageHeader, "PageHeader"},
    {TfrBandType::PageFooter, "PageFooter"},
    {TfrBandType::ColumnHeader, "ColumnHeader"},
    {TfrBandType::ColumnFooter, "ColumnFooter"},
    {TfrBandType::MasterHeader, "MasterHeader"},
    {TfrBandType::MasterData, "MasterData"},
    {TfrBandType::MasterFooter, "MasterFooter"},
    {TfrBandType::DetailHeader, "DetailHeader"},
    {TfrBandType::DetailData, "DetailData"},
    {TfrBandType::DetailFooter, "DetailFooter"},
    {TfrBandType::SubDetailHeader, "SubDetailHeader"},
    {TfrBandType::SubDetailData, "SubDetailData"},
    {TfrBandType::SubDetailFooter, "SubDetailFooter"},
    {TfrBandType::GroupHeader, "GroupHeader"},
    {TfrBandType::GroupFooter, "GroupFooter"},
};

struct PaperSize {
    const char* name;
    double width, height;
};
// Millimetres, upright: the shorter side is the width. Landscape is applied later, in PageWidth
// and PageHeight.
const PaperSize kPapers[] = {
    {"A3", 297, 420},         {"A4", 210, 297},        {"A5", 148, 210},
    {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

// Runs the copy constructor of the concrete class T. Each view class needs its own Clone that
// passes its own type, or a copy made through a TfrView pointer would lose the derived part.
template <typename T>
std::unique_ptr<TfrView> CloneAs(const T& self) {
    return std::make_unique<T>(self);
}

}  // namespace

const char* TfrBandTypeName(TfrBandType type) {
    for (const auto& b : kBandNames)
        if (b.type == type) return b.name;
    return "MasterData";
}

// On an unknown name the caller's type is left as it was, so a default set beforehand survives a
// false return.
bool TfrBandTypeFromName(const std::string& name, TfrBandType& type) {
    for (const auto& b : kBandNames) {
        if (SameText(name, b.name)) {
            type = b.type;
            return true;
        }
    }
    return false;
}

// Built from the name table on the first call and then shared, so the returned reference stays
// valid.
const std::vector<TfrBandType>& AllBandTypes() {
    static const std::vector<TfrBandType> all = [] {
        std::vector<TfrBandType> v;
        for (const auto& b : kBandNames) v.push_back(b.type);
        return v;
    }();
    return all;
}

// Nesting depth of the data a band belongs to: 1 master, 2 detail, 3 subdetail. Report, page,
// column and group bands give 0, as they have no fixed level.
int DataLevel(TfrBandType type) {
    switch (type) {
        case TfrBandType::MasterHeader:
        case TfrBandType::MasterData:
        case TfrBandType::MasterFooter:
            return 1;
        case TfrBandType::DetailHeader:
        case TfrBandType::DetailData:
        case TfrBandType::DetailFooter:
            return 2;
        case TfrBandType::SubDetailHeader:
        case TfrBandType::SubDetailData:
        case TfrBandType::SubDetailFooter:
            return 3;
        default:
            return 0;
    }
}

bool IsDataBand(TfrBandType type) {
    return type == TfrBandType::MasterData || type == TfrBandType::DetailData ||
           type == TfrBandType::SubDetailData;
}

// An alignment code keeps the horizontal part in bits 0 and 1 and the vertical part in bits 3 and
// 4; bit 2 is read by neither function.
TfrHAlign HAlignOf(int alignment) {
    return static_cast<TfrHAlign>(alignment & 3);
}

TfrVAlign VAlignOf(int alignment) {
    switch ((alignment >> 3) & 3) {
        case 1:
            return TfrVAlign::Middle;
        case 2:
            return TfrVAlign::Bottom;
        // Both 0 and 3 mean top, so a code with no vertical bits set reads as top.
        default:
            return TfrVAlign::Top;
    }
}

// Top is written as 3, not 0, so reading a code and writing it back can change the number but not
// its meaning: vertical bits 0 come back as 24. Middle gives 8 and bottom 16, each combined with
// the horizontal value.
int AlignmentCode(TfrHAlign h, TfrVAlign v) {
    int vertical = v == TfrVAlign::Top ? 3 : (v == TfrVAlign::Middle ? 1 : 2);
    return (vertical << 3) | static_cast<int>(h);
}

std::unique_ptr<TfrView> TfrMemoView::Clone() const {
    return CloneAs(*this);
}
std::unique_ptr<TfrView> TfrPictureView::Clone() const {
    return CloneAs(*this);
}
std::unique_ptr<TfrView> TfrLineView::Clone() const {
    return CloneAs(*this);
}
std::unique_ptr<TfrView> TfrShapeView::Clone() const {
    return CloneAs(*this);
}
std::unique_ptr<TfrView> TfrCheckBoxView::Clone() const {
    return CloneAs(*this);
}
std::unique_ptr<TfrView> TfrRichView::Clone() const {
    return CloneAs(*this);
}

// Joins with CR LF between lines and none after the last. No lines and a single empty line both
// give an empty string.
std::string TfrMemoView::Text() const {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// Accepts CR, LF or CR LF as one break each. "a\r\nb" gives two lines, and "a\n" gives "a" and an
// empty line, so a trailing break survives a round trip through Text. Empty text leaves no lines
// at all.
void TfrMemoView::SetText(const std::string& text) {
    lines.clear();
    if (text.empty()) return;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
}

// Decodes the file only to prove that it is an image; what is kept is the file's own bytes, not
// the pixels. The member is assigned last, so a failed load leaves the previous picture in place.
void TfrPictureView::LoadFromFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    QImage probe;
    if (!probe.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()))))
        throw EReportError("Il file \"" + path + "\" non contiene un'immagine");
    imageData = std::move(bytes);
}

// Written by hand because the objects are held by unique_ptr. A new field must be added to this
// list too, or copies, including the designer's undo snapshots, silently lose it.
TfrBand::TfrBand(const TfrBand& other)
    : type(other.type),
      name(other.name),
      height(other.height),
      dataset(other.dataset),
      condition(other.condition),
      dataBand(other.dataBand),
      stretched(other.stretched),
      newPageAfter(other.newPageAfter),
      printOnFirstPage(other.printOnFirstPage),
      repeatHeader(other.repeatHeader) {
    // Keeps the order, which selections stored as positions rely on.
    for (const auto& o : other.objects_) objects_.push_back(o->Clone());
}

TfrView& TfrBand::AddObject(std::unique_ptr<TfrView> object) {
    objects_.push_back(std::move(object));
    return *objects_.back();
}

// Matches by address and destroys the object, so the caller's pointer is dead after a true return.
bool TfrBand::RemoveObject(const TfrView* object) {
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& o) { return o.get() == object; });
    if (it == objects_.end()) return false;
    objects_.erase(it);
    return true;
}

// The new index counts positions after the object has been taken out. With A, B, C, moving A to 2
// gives B, C, A; a larger index also means the end.
void TfrBand::MoveObject(const TfrView* object, std::size_t newIndex) {
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& o) { return o.get() == object; });
    if (it == objects_.end()) return;
    // Taking ownership first keeps the object alive through the erase, so pointers to it remain
    // good.
    std::unique_ptr<TfrView> held = std::move(*it);
    objects_.erase(it);
    newIndex = std::min(newIndex, objects_.size());
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(held));
}

// As with bands, each new page field has to be listed here to be copied.
TfrPage::TfrPage(const TfrPage& other)
    : paper(other.paper),
      paperWidthMm(other.paperWidthMm),
      paperHeightMm(other.paperHeightMm),
      orientation(other.orientation),
      marginLeftMm(other.marginLeftMm),
      marginTopMm(other.marginTopMm),
      marginRightMm(other.marginRightMm),
      marginBottomMm(other.marginBottomMm) {
    for (const auto& b : other.bands_) bands_.push_back(std::make_unique<TfrBand>(*b));
}

// Stores the table's spelling of the name, whatever spelling was passed. An unknown name returns
// false and changes nothing.
bool TfrPage::SetPaper(const std::string& name) {
    for (const auto& p : kPapers) {
        if (SameText(name, p.name)) {
            paper = p.name;
            paperWidthMm = p.width;
            paperHeightMm = p.height;
            return true;
        }
    }
    // Only the name changes: the width and height already set stay, and the caller sets its own
    // sizes separately.
    if (SameText(name, "Custom")) {
        paper = "Custom";
        return true;
    }
    return false;
}

// The stored paper size is never swapped; landscape exchanges the sides here. A4 is 210 mm wide in
// portrait and 297 mm in landscape, before conversion to design units.
double TfrPage::PageWidth() const {
    double w = orientation == TfrOrientation::Portrait ? paperWidthMm : paperHeightMm;
    return w * DesignUnitsPerMm;
}

double TfrPage::PageHeight() const {
    double h = orientation == TfrOrientation::Portrait ? paperHeightMm : paperWidthMm;
    return h * DesignUnitsPerMm;
}

double TfrPage::PrintableWidth() const {
    return PageWidth() - (marginLeftMm + marginRightMm) * DesignUnitsPerMm;
}

double TfrPage::PrintableHeight() const {
    return PageHeight() - (marginTopMm + marginBottomMm) * DesignUnitsPerMm;
}

double TfrPage::MarginLeft() const {
    return marginLeftMm * DesignUnitsPerMm;
}
double TfrPage::MarginTop() const {
    return marginTopMm * DesignUnitsPerMm;
}

TfrBand& TfrPage::AddBand(std::unique_ptr<TfrBand> band) {
    bands_.push_back(std::move(band));
    return *bands_.back();
}

// An index past the end appends.
TfrBand& TfrPage::InsertBand(std::size_t index, std::unique_ptr<TfrBand> band) {
    index = std::min(index, bands_.size());
    auto it = bands_.insert(bands_.begin() + static_cast<std::ptrdiff_t>(index), std::move(band));
    return **it;
}

bool TfrPage::RemoveBand(const TfrBand* band) {
    auto it =
        std::find_if(bands_.begin(), bands_.end(), [&](const auto& b) { return b.get() == band; });
    if (it == bands_.end()) return false;
    bands_.erase(it);
    return true;
}

// Same index rule as TfrBand::MoveObject: the position is counted with the band already removed.
void TfrPage::MoveBand(const TfrBand* band, std::size_t newIndex) {
    auto it =
        std::find_if(bands_.begin(), bands_.end(), [&](const auto& b) { return b.get() == band; });
    if (it == bands_.end()) return;
    std::unique_ptr<TfrBand> held = std::move(*it);
    bands_.erase(it);
    newIndex = std::min(newIndex, bands_.size());
    bands_.insert(bands_.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(held));
}

TfrBand* TfrPage::FindBand(const std::string& name) const {
    for (const auto& b : bands_)
        if (SameText(b->name, name)) return b.get();
    return nullptr;
}

TfrObjectRegistry& TfrObjectRegistry::Instance() {
    static TfrObjectRegistry registry;
    return registry;
}

TfrObjectRegistry::TfrObjectRegistry() {
    Register("Memo", [] { return std::make_unique<TfrMemoView>(); });
    Register("Picture", [] { return std::make_unique<TfrPictureView>(); });
    Register("Line", [] { return std::make_unique<TfrLineView>(); });
    Register("Rectangle", [] { return std::make_unique<TfrShapeView>(); });
    Register("CheckBox", [] { return std::make_unique<TfrCheckBoxView>(); });
    Register("RichText", [] { return std::make_unique<TfrRichView>(); });
}

// Registering a kind again replaces its factory but keeps its place in Kinds. Kinds are compared
// exactly here and in Create, unlike band and object names, which go through SameText.
void TfrObjectRegistry::Register(const std::string& kind, Factory factory) {
    for (auto& f : factories_) {
        if (f.first == kind) {
            f.second = std::move(factory);
            return;
        }
    }
    factories_.emplace_back(kind, std::move(factory));
}

// Returns null for an unregistered kind, so callers must check before handing the result to a
// band.
std::unique_ptr<TfrView> TfrObjectRegistry::Create(const std::string& kind) const {
    for (const auto& f : factories_)
        if (f.first == kind) return f.second();
    return nullptr;
}

std::vector<std::string> TfrObjectRegistry::Kinds() const {
    std::vector<std::string> out;
    for (const auto& f : factories_) out.push_back(f.first);
    return out;
}

TfrTemplate::TfrTemplate(const TfrTemplate& other)
    : title(other.title), variables(other.variables) {
    for (const auto& p : other.pages) pages.push_back(std::make_unique<TfrPage>(*p));
}

// The full copy is made before any member is touched, so an exception while copying leaves this
// template intact. Afterwards the old pages are gone, and pointers into them must be looked up
// again, while references to the template itself still hold.
TfrTemplate& TfrTemplate::operator=(const TfrTemplate& other) {
    if (this == &other) return *this;
    TfrTemplate copy(other);
    title = std::move(copy.title);
    variables = std::move(copy.variables);
    pages = std::move(copy.pages);
    return *this;
}

void TfrTemplate::Clear() {
    title.clear();
    variables.clear();
    pages.clear();
}

TfrPage& TfrTemplate::AddPage() {
    pages.push_back(std::make_unique<TfrPage>());
    return *pages.back();
}

// Searches pages, bands and objects in order and returns the first match if a name occurs twice.
// The band output is written only on a hit and may be null.
TfrView* TfrTemplate::FindObject(const std::string& name, TfrBand** band) const {
    for (const auto& p : pages) {
        for (const auto& b : p->Bands()) {
            for (const auto& o : b->Objects()) {
                if (SameText(o->name, name)) {
                    if (band) *band = b.get();
                    return o.get();
                }
            }
        }
    }
    return nullptr;
}

// The visitor may change the nodes it receives even though the method is const, but must not add,
// remove or move pages, bands or objects, since that would invalidate the running loops.
void TfrTemplate::ForEachObject(
    const std::function<void(TfrPage&, TfrBand&, TfrView&)>& visit) const {
    for (const auto& p : pages)
        for (const auto& b : p->Bands())
            for (const auto& o : b->Objects()) visit(*p, *b, *o);
}
