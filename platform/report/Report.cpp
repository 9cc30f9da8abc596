/*
 * Runs a template against its data sets and produces prepared pages. PrepareReport makes one
 * Preparer pass, or two when the page total is needed; a pass parses each template page's
 * expressions, builds a tree of data bands, ties totals to the bands that feed them and then walks
 * the cursors. Each shown band is laid out relative to itself, then split or moved to a new page
 * as the free height demands, and emitted at curY_. Expressions call back into the Preparer for
 * names, fields and totals, so their values depend on the active node, the cursor position and the
 * current page.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <QByteArray>
#include <QImage>
#include <QTextDocument>

#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Expression.h"
#include "platform/report/ReportText.h"
#include "platform/report/TemplateFile.h"

// Rich text goes through a document to drop its markup, and a ticked box reads as "X". Other kinds
// join their lines, so one that has none gives an empty text.
std::string TfrPrimitive::PlainText() const {
    if (kind == Kind::RichText) {
        QTextDocument doc;
        doc.setHtml(Q(richText));
        return S(doc.toPlainText());
    }
    if (kind == Kind::CheckBox) return checked ? "X" : "";
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// The code packs four bytes, from the top: category, kind, decimals and decimal separator.
// Category 1 is numbers, 2 dates, 3 times and 4 yes or no texts; 0 and unknown categories print
// the value as plain text. For example 0x0102022C means a number of kind 2 with two decimals and a
// comma. Null prints as nothing in every category.
std::string FormatDisplayValue(const TfrValue& value, const TfrDisplayFormat& format) {
    if (value.IsNull()) return {};
    int category = (format.code >> 24) & 0xFF;
    int kind = (format.code >> 16) & 0xFF;
    int decimals = (format.code >> 8) & 0xFF;
    char separator = static_cast<char>(format.code & 0xFF);
    if (category == 0) return value.AsText();
    if (category == 1) {
        // Text that does not read as a number is printed unchanged, so a column can mix numbers
        // with remarks.
        if (value.IsText()) {
            double d = 0;
            if (!TryStrToFloat(Trim(value.AsText()), d)) return value.AsText();
        }
        // Works on a copy, so the separators chosen here do not leak into the global settings.
        TFormatSettings fs = FormatSettings;
        if (separator != 0) {
            fs.DecimalSeparator = separator;
            // The two separators must differ. With a decimal comma and a thousands comma in the
            // settings, the latter becomes a point and 1234.5 of kind 2 with two decimals prints
            // as 1.234,50.
            if (fs.ThousandSeparator == separator)
                fs.ThousandSeparator = separator == ',' ? '.' : ',';
        }
        double d = value.AsFloat();
        switch (kind) {
            case 1:
                return FloatToStrF(d, TFloatFormat::ffFixed, 15, decimals, fs);
            case 2:
                return FloatToStrF(d, TFloatFormat::ffNumber, 15, decimals, fs);
            case 4:
                return FormatFloat(format.userFormat, d, fs);
            default:
                return FloatToStr(d, fs);
        }
    }
    if (category == 2 || category == 3) {
        TDateTime d = 0;
        // A text value has to parse as a date first and is printed as it stands when it does not;
        // other values are read as a date number.
        if (value.IsText()) {
            if (!TryStrToDateTime(value.AsText(), d)) return value.AsText();
        } else {
            d = value.AsFloat();
        }
        // Tested before the category, so a user pattern serves dates and times alike. Other kinds
        // make no difference for a time.
        if (kind == 4) return FormatDateTime(format.userFormat, d);
        if (category == 3) return TimeToStr(d);
        static const char* const dateForms[] = {"dd/mm/yyyy", "dd/mm/yy", "d mmmm yyyy",
                                                "dddd d mmmm yyyy"};
        // Clamping keeps the index inside the four forms, so a kind of 7 uses the last one.
        return FormatDateTime(dateForms[std::clamp(kind, 0, 3)], d);
    }
    if (category == 4) {
        // The text for false stands before the first semicolon and the one for true after it:
        // "No;Yes" prints Yes for true. Without a semicolon both values print the same text.
        std::string texts = format.userFormat.empty() ? "0;1" : format.userFormat;
        std::size_t sep = texts.find(';');
        std::string no = sep == std::string::npos ? texts : texts.substr(0, sep);
        std::string yes = sep == std::string::npos ? texts : texts.substr(sep + 1);
        return value.AsBoolean() ? yes : no;
    }
    return value.AsText();
}

namespace {

// Lets "[Total]" and "Total" parse alike: outer blanks go first, then one enclosing pair of
// brackets.
std::string StripBrackets(const std::string& text) {
    std::string t = Trim(text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return t.substr(1, t.size() - 2);
    return t;
}

// What Compile parsed or decoded for one object, so that rows only evaluate. Totals are keyed by
// the addresses of nodes inside these expressions, so an entry must not be parsed again or dropped
// while its page runs.
struct Compiled {
    std::vector<TfrTextTemplate> lines;
    TfrTextTemplate rich;
    TfrExpression expression;
    // An embedded picture is decoded once and shared by the primitives of all rows.
    std::shared_ptr<const QImage> image;
};

// One grouping level of a data band. A group is open from its header to its footer, and last holds
// the condition value that opened it.
struct Group {
    TfrBand* header = nullptr;
    TfrBand* footer = nullptr;
    TfrExpression condition;
    TfrValue last;
    bool open = false;
};

// A data band with the bands that belong to it. The groups are ordered from outermost to
// innermost, and the children run after each row of this band.
struct DataNode {
    TfrBand* data = nullptr;
    TfrBand* header = nullptr;
    TfrBand* footer = nullptr;
    std::vector<Group> groups;
    std::vector<DataNode*> children;
    // Null both for a band without a data set and for one whose data set is not registered;
    // RunNode tells them apart by the band's dataset name.
    TfrCursor* cursor = nullptr;
    int line = 0;
    // The last printed row, read by footers once the cursor has moved past it.
    bool keepSnapshot = false;
    // Set only while this node's footers are shown; it makes ReadField answer from the snapshot
    // instead of the cursor.
    bool snapshotActive = false;
    // Runs parallel to snapshot: the value at an index belongs to the name at the same index.
    std::vector<std::string> fieldNames;
    std::vector<TfrValue> snapshot;
};

// The running state of one total. The flag any says whether min and max hold a real value yet, so
// zero is not mistaken for one.
struct Accumulator {
    double sum = 0;
    std::int64_t count = 0;
    double min = 0, max = 0;
    bool any = false;
};

// A band ready for placing. Its items are positioned from the band's own top-left corner until
// Emit moves them to the sheet.
struct BandLayout {
    double height = 0;
    std::vector<TfrPrimitive> items;
};

// One pass over the whole template. It serves as the evaluation context of the expressions it
// runs, so evaluating one reads this object's current page, rows and totals.
class Preparer : public TfrEvalContext {
public:
    Preparer(TfrReport& report, TfrPreparedReport& out, int totalPages)
        : report_(report), out_(out), totalPages_(totalPages) {}

    void Run() {
        // Page numbers carry on from one template page to the next, because pageNo_ is not reset
        // between them.
        for (const auto& page : report_.Template().pages) RunPage(*page);
    }

    // Resolves a bare name without regard to case. Built-in names win over the template's
    // variables, those over a data set field written with a dot, and the value event is asked
    // last.
    TfrValue Name(const TfrExprNode& node) override {
        const std::string& name = node.name;
        std::string upper = UpperCase(name);
        if (upper == "PAGE#") return TfrValue::Integer(pageNo_);
        if (upper == "TOTALPAGES")
            return TfrValue::Integer(totalPages_ > 0 ? totalPages_ : pageNo_);
        // Counts within the innermost active data band, and is 0 outside data bands, as in a
        // report title.
        if (upper == "LINE#") return TfrValue::Integer(active_.empty() ? 0 : active_.back()->line);
        if (upper == "DATE") return TfrValue::Date(Date());
        if (upper == "TIME") return TfrValue::Date(Time());
        if (upper == "TITLE") return TfrValue::Text(Title());
        for (const auto& [varName, expr] : variables_) {
            if (!SameText(varName, name)) continue;
            // A variable that names itself, directly or not, prints nothing.
            if (depth_ > 16) return {};
            // Evaluating a variable can come back here for another one, so the depth is raised
            // around the call. Seventeen nested evaluations go through and the next one gets null.
            ++depth_;
            TfrValue v = expr.Evaluate(*this);
            --depth_;
            return v;
        }
        // Splits at the first dot, so "Orders.Total" reads Total from Orders. When that fails, the
        // whole name goes to the value event.
        std::size_t dot = name.find('.');
        if (dot != std::string::npos) {
            TfrValue v;
            if (ReadField(name.substr(0, dot), name.substr(dot + 1), v)) return v;
        }
        return Ask(name);
    }

    TfrValue Field(const TfrExprNode& node) override {
        TfrValue v;
        if (ReadField(node.dataset, node.field, v)) return v;
        return Ask(node.name);
    }

    TfrValue Aggregate(const TfrExprNode& node) override {
        auto it = accumulators_.find(&node);
        // A total that BindAggregates did not register has no accumulator and reads as zero.
        if (it == accumulators_.end())
            return node.total == TfrExprNode::Total::Count ? TfrValue::Integer(0)
                                                           : TfrValue::Float(0);
        const Accumulator& a = it->second;
        switch (node.total) {
            case TfrExprNode::Total::Sum:
                return TfrValue::Float(a.sum);
            case TfrExprNode::Total::Count:
                return TfrValue::Integer(a.count);
            case TfrExprNode::Total::Avg:
                // Before the first row the average is 0 rather than a division by zero, whereas
                // Min and Max below are null until they have seen a value.
                return TfrValue::Float(a.count ? a.sum / static_cast<double>(a.count) : 0);
            case TfrExprNode::Total::Min:
                return a.any ? TfrValue::Float(a.min) : TfrValue();
            case TfrExprNode::Total::Max:
                return a.any ? TfrValue::Float(a.max) : TfrValue();
        }
        return {};
    }

    int Pages() const { return pageNo_; }

private:
    std::string Title() const {
        return report_.title.empty() ? report_.Template().title : report_.title;
    }

    TfrValue Ask(const std::string& name) {
        TfrValue v;
        // The value stays null when no handler is set, and null prints as nothing.
        if (report_.OnGetValue) report_.OnGetValue(name, v);
        return v;
    }

    // Finds a field in the named data set or, with an empty name, in that of the innermost active
    // band. A false answer sends the callers on to the value event.
    bool ReadField(const std::string& dataset, const std::string& field, TfrValue& v) {
        TfrCursor* cursor = nullptr;
        if (dataset.empty()) {
            if (active_.empty()) return false;
            cursor = active_.back()->cursor;
        } else {
            cursor = report_.FindDataset(dataset);
        }
        if (!cursor) return false;
        // Footers print when the cursor already stands on the next row or past the end. With an
        // active snapshot they get the last printed row instead, so the footer of group A does not
        // show values of group B. A field missing from the snapshot is still read from the cursor.
        for (DataNode* n : active_) {
            if (n->cursor != cursor || !n->snapshotActive) continue;
            for (std::size_t i = 0; i < n->fieldNames.size(); ++i) {
                if (SameText(n->fieldNames[i], field)) {
                    v = n->snapshot[i];
                    return true;
                }
            }
        }
        return cursor->FieldValue(field, v);
    }

    // --- structure -------------------------------------------------------------------------

    void Compile(const TfrPage& page) {
        for (const auto& band : page.Bands()) {
            for (const auto& object : band->Objects()) {
                Compiled c;
                if (auto* memo = dynamic_cast<const TfrMemoView*>(object.get())) {
                    for (const auto& line : memo->lines)
                        c.lines.push_back(TfrTextTemplate::Parse(line));
                } else if (auto* rich = dynamic_cast<const TfrRichView*>(object.get())) {
                    c.rich = TfrTextTemplate::Parse(rich->richText);
                } else if (auto* check = dynamic_cast<const TfrCheckBoxView*>(object.get())) {
                    // A blank expression stays empty, which LayoutBand takes as not checked.
                    if (!Trim(check->expression).empty())
                        c.expression = TfrExpression::Parse(StripBrackets(check->expression));
                } else if (auto* picture = dynamic_cast<const TfrPictureView*>(object.get())) {
                    // A field name wins over an embedded picture: the embedded data is decoded
                    // only when there is no field.
                    if (!Trim(picture->field).empty()) {
                        c.expression = TfrExpression::Parse(StripBrackets(picture->field));
                    } else if (!picture->imageData.empty()) {
                        auto image = std::make_shared<QImage>();
                        // The raw bytes are wrapped without copying and decoded inside the call.
                        // Data that is no picture leaves c.image null, and the object then shows
                        // only its fill and frame.
                        image->loadFromData(
                            QByteArray::fromRawData(picture->imageData.data(),
                                                    static_cast<int>(picture->imageData.size())));
                        if (!image->isNull()) c.image = std::move(image);
                    }
                }
                compiled_[object.get()] = std::move(c);
            }
        }
    }

    // Derives the nesting from the order of the bands. Master header, master data, detail header,
    // detail data, detail footer, master footer give one top node with its header and footer and
    // one child with its own. Bands that name their data band are linked in a second step.
    void BuildTree(const TfrPage& page) {
        nodes_.clear();
        top_.clear();
        special_.clear();
        // Indexed by data level, 1 for master to 3 for sub-detail; last holds the newest node of
        // each level.
        DataNode* last[4] = {nullptr, nullptr, nullptr, nullptr};
        DataNode* lastAny = nullptr;
        TfrBand* pendingHeader[4] = {nullptr, nullptr, nullptr, nullptr};
        std::vector<TfrBand*> pendingGroups;
        std::vector<TfrBand*> explicitLinks;
        for (const auto& bp : page.Bands()) {
            TfrBand* band = bp.get();
            // Set aside because the data band it names may come later in the list and have no node
            // yet.
            if (!band->dataBand.empty() && !IsDataBand(band->type)) {
                explicitLinks.push_back(band);
                continue;
            }
            int level = DataLevel(band->type);
            switch (band->type) {
                case TfrBandType::MasterHeader:
                case TfrBandType::DetailHeader:
                case TfrBandType::SubDetailHeader:
                    // A header waits for the next data band of its level; a second one before that
                    // takes its place.
                    pendingHeader[level] = band;
                    break;
                case TfrBandType::GroupHeader:
                    // Group headers wait for the next data band of any level and keep their order,
                    // which makes the first one the outermost group.
                    pendingGroups.push_back(band);
                    break;
                case TfrBandType::MasterData:
                case TfrBandType::DetailData:
                case TfrBandType::SubDetailData: {
                    nodes_.push_back(std::make_unique<DataNode>());
                    DataNode* node = nodes_.back().get();
                    node->data = band;
                    node->header = pendingHeader[level];
                    pendingHeader[level] = nullptr;
                    for (TfrBand* g : pendingGroups) AddGroup(*node, g);
                    pendingGroups.clear();
                    if (!band->dataset.empty()) node->cursor = report_.FindDataset(band->dataset);
                    // A detail band with no open master above it becomes a top-level node instead
                    // of being lost.
                    DataNode* parent = level > 1 ? last[level - 1] : nullptr;
                    if (parent)
                        parent->children.push_back(node);
                    else
                        top_.push_back(node);
                    last[level] = node;
                    // A new data band closes the deeper levels, so a sub-detail after a new master
                    // cannot attach to a detail of the previous one.
                    for (int l = level + 1; l < 4; ++l) last[l] = nullptr;
                    lastAny = node;
                    break;
                }
                case TfrBandType::MasterFooter:
                case TfrBandType::DetailFooter:
                case TfrBandType::SubDetailFooter:
                    // The footer goes to the newest node of its level, and the first one stays.
                    // One without a data band before it is left out.
                    if (last[level] && !last[level]->footer) last[level]->footer = band;
                    break;
                case TfrBandType::GroupFooter:
                    if (lastAny) {
                        // Group footers mirror their headers, so the search runs from the
                        // innermost group. After headers A and B, the first footer closes B and
                        // the second closes A.
                        for (auto it = lastAny->groups.rbegin(); it != lastAny->groups.rend();
                             ++it) {
                            if (!it->footer) {
                                it->footer = band;
                                break;
                            }
                        }
                    }
                    break;
                default:
                    // Bands outside the data tree, such as page headers and the report title, are
                    // looked up later by type.
                    special_.push_back(band);
                    break;
            }
        }
        for (TfrBand* band : explicitLinks) {
            DataNode* node = FindNode(band->dataBand);
            if (!node) {
                // When the named data band does not exist, only bands that need no data band are
                // kept; headers, footers and group bands are dropped.
                if (DataLevel(band->type) == 0 && band->type != TfrBandType::GroupHeader &&
                    band->type != TfrBandType::GroupFooter)
                    special_.push_back(band);
                continue;
            }
            switch (band->type) {
                case TfrBandType::MasterHeader:
                case TfrBandType::DetailHeader:
                case TfrBandType::SubDetailHeader:
                    // An explicit link replaces a header or footer found by position.
                    node->header = band;
                    break;
                case TfrBandType::MasterFooter:
                case TfrBandType::DetailFooter:
                case TfrBandType::SubDetailFooter:
                    node->footer = band;
                    break;
                case TfrBandType::GroupHeader:
                    AddGroup(*node, band);
                    break;
                case TfrBandType::GroupFooter:
                    for (auto it = node->groups.rbegin(); it != node->groups.rend(); ++it) {
                        if (!it->footer) {
                            it->footer = band;
                            break;
                        }
                    }
                    break;
                default:
                    special_.push_back(band);
                    break;
            }
        }
        for (auto& n : nodes_) {
            // Rows are copied only for nodes with a footer that could read them, which spares the
            // others reading all their fields for each row.
            n->keepSnapshot = n->footer != nullptr;
            for (const auto& g : n->groups)
                if (g.footer) n->keepSnapshot = true;
            if (n->keepSnapshot && n->cursor) n->fieldNames = n->cursor->FieldNames();
        }
    }

    void AddGroup(DataNode& node, TfrBand* header) {
        Group g;
        g.header = header;
        // The condition is parsed once here and evaluated for each row in RunNode.
        if (!Trim(header->condition).empty())
            g.condition = TfrExpression::Parse(StripBrackets(header->condition));
        node.groups.push_back(std::move(g));
    }

    DataNode* FindNode(const std::string& bandName) {
        for (auto& n : nodes_)
            if (SameText(n->data->name, bandName)) return n.get();
        return nullptr;
    }

    TfrBand* Special(TfrBandType type) const {
        // The first band of a type counts; further ones of the same type are not found.
        for (TfrBand* b : special_)
            if (b->type == type) return b;
        return nullptr;
    }

    // Band totals: each SUM/COUNT/... adds up the rows of one data band and starts again after
    // the footer that shows it.
    void BindAggregates(const TfrPage& page) {
        // Needs compiled_ and the node tree, so it runs after Compile and BuildTree. targets_
        // lists the totals each band feeds, resets_ those that start again after a band is shown,
        // and ownAggregates_ those shown by the very band that feeds them.
        targets_.clear();
        resets_.clear();
        ownAggregates_.clear();
        accumulators_.clear();
        for (const auto& bp : page.Bands()) {
            TfrBand* band = bp.get();
            std::vector<const TfrExprNode*> found;
            for (const auto& object : band->Objects()) {
                const Compiled& c = compiled_[object.get()];
                // Gathers the totals from every place an object can hold an expression: text
                // lines, rich text, and a check box or picture expression.
                for (const auto& line : c.lines)
                    for (const auto& seg : line.Segments()) seg.expression.CollectAggregates(found);
                for (const auto& seg : c.rich.Segments()) seg.expression.CollectAggregates(found);
                c.expression.CollectAggregates(found);
            }
            if (found.empty()) continue;
            TfrBand* defaultTarget = DefaultTarget(band);
            // Only footers restart their totals. One in a data band, a header or the report
            // summary keeps running.
            bool resetAfter =
                band->type == TfrBandType::GroupFooter || band->type == TfrBandType::MasterFooter ||
                band->type == TfrBandType::DetailFooter ||
                band->type == TfrBandType::SubDetailFooter || band->type == TfrBandType::PageFooter;
            for (const TfrExprNode* node : found) {
                TfrBand* target = defaultTarget;
                // A band named in the total overrides the default. If it is not on the page the
                // target is null, nothing feeds the total and it stays at zero.
                if (!node->band.empty()) target = page.FindBand(node->band);
                accumulators_[node] = Accumulator{};
                if (target) targets_[target].push_back(node);
                if (target == band) ownAggregates_.insert(node);
                if (resetAfter) resets_[band].push_back(node);
            }
        }
    }

    // Picks the rows a total counts when it names no band: a data band counts itself, and a header
    // or footer counts the band it belongs to. Others, such as a page footer or the report
    // summary, count the first top-level data band.
    TfrBand* DefaultTarget(TfrBand* band) {
        if (IsDataBand(band->type)) return band;
        for (auto& n : nodes_) {
            if (n->footer == band || n->header == band) return n->data;
            for (const auto& g : n->groups)
                if (g.footer == band || g.header == band) return n->data;
        }
        return top_.empty() ? nullptr : top_.front()->data;
    }

    // True when the band itself shows one of the totals it feeds.
    bool Accumulate(TfrBand* band) {
        // Adds the current row to the totals this band feeds, so the cursor must still stand on
        // that row.
        auto it = targets_.find(band);
        if (it == targets_.end()) return false;
        bool own = false;
        for (const TfrExprNode* node : it->second) {
            Accumulator& a = accumulators_[node];
            if (ownAggregates_.count(node)) own = true;
            // The row counts before the argument is looked at, so a COUNT without an argument
            // counts rows. Null values leave sum, min and max alone.
            ++a.count;
            if (node->args.empty()) continue;
            TfrValue v = EvaluateNode(*node->args[0], *this);
            if (v.IsNull()) continue;
            double d = v.AsFloat();
            a.sum += d;
            // The first value sets both min and max; otherwise their starting zero would win over,
            // say, a minimum of 5.
            if (!a.any || d < a.min) a.min = d;
            if (!a.any || d > a.max) a.max = d;
            a.any = true;
        }
        return own;
    }

    void ResetAfter(const TfrBand* band) {
        // Called once the band is placed, when its text already holds the old totals.
        auto it = resets_.find(band);
        if (it == resets_.end()) return;
        for (const TfrExprNode* node : it->second) accumulators_[node] = Accumulator{};
    }

    // --- layout of one band ------------------------------------------------------------------

    std::string EvalTemplate(const TfrTextTemplate& t, const TfrDisplayFormat& format) {
        std::string out;
        for (const auto& seg : t.Segments()) {
            // The format applies to each expression by itself and literal text is copied, so
            // "Total: [x] EUR" keeps its words and formats only x.
            if (seg.expression.Empty())
                out += seg.literal;
            else
                out += FormatDisplayValue(seg.expression.Evaluate(*this), format);
        }
        return out;
    }

    // Evaluates the band's objects for the current row and measures them without touching the
    // page. ShowBand may call it twice for one row, so it must not change totals, and the value
    // event can be asked more than once.
    BandLayout LayoutBand(const TfrBand& band) {
        BandLayout layout;
        layout.height = band.height;
        // Stays parallel to layout.items: an object adds to both or to neither, because
        // ShiftBelowGrown and the height calculation below match them by index.
        std::vector<Designed> designed;
        for (const auto& object : band.Objects()) {
            if (!object->visible) continue;
            const Compiled& c = compiled_[object.get()];
            TfrPrimitive p;
            p.x = object->x;
            p.y = object->y;
            p.width = object->width;
            p.height = object->height;
            p.band = band.type;
            p.objectName = object->name;
            p.frame = object->frame;
            p.fillColor = object->fillColor;
            bool grows = false;
            if (auto* memo = dynamic_cast<const TfrMemoView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::Text;
                p.font = memo->font;
                p.alignment = memo->alignment;
                p.lineHeight = TfrTextMeasure::LineHeight(memo->font);
                // Wrapping uses the same padding that drawing applies, so the measured lines fit
                // where they are drawn.
                double textWidth = memo->width - 2 * TextPaddingX;
                for (const auto& line : c.lines) {
                    std::string text = EvalTemplate(line, memo->format);
                    std::size_t start = 0;
                    // A value can bring its own line breaks, and each part is wrapped separately.
                    // CR, LF and CR LF each count as one break, so "a\r\nb" gives two parts with
                    // no empty one between them.
                    while (true) {
                        std::size_t br = text.find_first_of("\r\n", start);
                        std::string part = text.substr(
                            start, br == std::string::npos ? std::string::npos : br - start);
                        TfrTextMeasure::Wrap(part, memo->font, textWidth, memo->wordWrap, p.lines);
                        if (br == std::string::npos) break;
                        start = br + 1;
                        if (text[br] == '\r' && start < text.size() && text[start] == '\n') ++start;
                    }
                }
                // A stretched text grows but does not shrink. Three lines of 15 need 45 plus 2 of
                // padding; in an object 20 high that is a growth of 27.
                if (memo->stretched) {
                    double needed =
                        static_cast<double>(p.lines.size()) * p.lineHeight + 2 * TextPaddingY;
                    if (needed > p.height) {
                        p.height = needed;
                        grows = true;
                    }
                }
            } else if (auto* rich = dynamic_cast<const TfrRichView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::RichText;
                p.richText = EvalTemplate(c.rich, TfrDisplayFormat{});
                if (rich->stretched) {
                    // Rich text is measured by a document of the object's width. The font is set
                    // before the markup so that text without its own font uses it.
                    QTextDocument doc;
                    doc.setDefaultFont(MakeQFont(p.font));
                    doc.setHtml(Q(p.richText));
                    doc.setTextWidth(p.width);
                    double needed = doc.size().height();
                    if (needed > p.height) {
                        p.height = needed;
                        grows = true;
                    }
                }
            } else if (auto* picture = dynamic_cast<const TfrPictureView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::Picture;
                p.keepAspect = picture->keepAspect;
                p.centered = picture->centered;
                // The field's text value is taken as the bytes of a picture file. Empty or
                // undecodable bytes leave the image null for this row.
                if (!c.expression.Empty()) {
                    std::string bytes = c.expression.Evaluate(*this).AsText();
                    auto image = std::make_shared<QImage>();
                    if (!bytes.empty() && image->loadFromData(QByteArray::fromRawData(
                                              bytes.data(), static_cast<int>(bytes.size()))))
                        p.image = std::move(image);
                } else {
                    p.image = c.image;
                }
            } else if (auto* shape = dynamic_cast<const TfrShapeView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::Shape;
                p.shape = shape->shape;
            } else if (dynamic_cast<const TfrLineView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::Line;
            } else if (dynamic_cast<const TfrCheckBoxView*>(object.get())) {
                p.kind = TfrPrimitive::Kind::CheckBox;
                p.checked = !c.expression.Empty() && c.expression.Evaluate(*this).AsBoolean();
            } else {
                // An object of another class is skipped before either list is added to, which
                // keeps them in step.
                continue;
            }
            // Records the height from the design and the growth apart, because what lies below
            // what is decided by the design positions.
            designed.push_back({object->x, object->y, object->width, object->height,
                                grows ? p.height - object->height : 0});
            layout.items.push_back(std::move(p));
        }
        // Comes before the band's height is worked out, which needs the moved positions.
        ShiftBelowGrown(designed, layout.items);
        if (band.stretched) {
            // The band grows to hold what grew or moved and keeps the room the design left
            // below its lowest object.
            double lowest = 0;
            for (const Designed& d : designed) lowest = std::max(lowest, d.y + d.height);
            // For a band 50 high whose lowest object ends at 25 the room is 25. If that object
            // stands at 5 and grows to 60, the band becomes 5 + 60 + 25 = 90 high.
            double room = std::max(0.0, band.height - lowest);
            for (std::size_t i = 0; i < layout.items.size(); ++i) {
                const TfrPrimitive& p = layout.items[i];
                // The exact comparison works because an unmoved object keeps the very value it was
                // copied from. Objects that neither moved nor grew cannot enlarge the band.
                if (p.y != designed[i].y || designed[i].growth > 0)
                    layout.height = std::max(layout.height, p.y + p.height + room);
            }
        }
        return layout;
    }

    // Where an object stood in the design and how much it grew with its text.
    struct Designed {
        double x, y, width, height;
        double growth;
    };

    // An object that stands below a grown one and shares some of its width moves down by what
    // that one grew plus what moved it, as report designers do, so a stretched text never
    // covers what follows it in the band. Objects beside it stay where they are.
    static void ShiftBelowGrown(const std::vector<Designed>& designed,
                                std::vector<TfrPrimitive>& items) {
        // Say A at 0 is 10 high and grows by 15, B stands at 12 and C below B. B moves down by 15,
        // and C moves by the same 15 through B even when it shares no width with A.
        const std::size_t n = designed.size();
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // Going from top to bottom makes the shift of everything above final before it is read.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return designed[a].y < designed[b].y;
        });
        std::vector<double> shift(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const Designed& below = designed[order[k]];
            for (std::size_t m = 0; m < k; ++m) {
                const std::size_t j = order[m];
                const Designed& above = designed[j];
                double push = shift[j] + above.growth;
                // Only objects that ended above this one in the design can push it; the small
                // tolerance lets edges that touch count as below.
                if (push <= 0 || above.y >= below.y || above.y + above.height > below.y + 0.01)
                    continue;
                bool shareWidth =
                    above.x < below.x + below.width && below.x < above.x + above.width;
                // The largest push wins instead of the sum: two neighbours that grow by 10 and 15
                // move a wide object under both by 15.
                if (shareWidth) shift[order[k]] = std::max(shift[order[k]], push);
            }
        }
        for (std::size_t i = 0; i < n; ++i) items[i].y += shift[i];
    }

    // --- pages ---------------------------------------------------------------------------------

    void Emit(BandLayout& layout) {
        // Needs an open page. The items are moved out, so a layout can be emitted only once.
        for (auto& p : layout.items) {
            p.x += pageLeft_;
            p.y += curY_;
            out_.pages.back().items.push_back(std::move(p));
        }
        curY_ += layout.height;
    }

    // Cuts a layout at a height measured from its top. Items that end above the cut stay in head
    // and those that start below it go to rest. A text across the cut is divided between whole
    // lines, while a picture or other item across it stays undivided in head.
    static void Split(BandLayout& layout, double cut, BandLayout& head, BandLayout& rest) {
        head.height = cut;
        rest.height = layout.height - cut;
        for (auto& p : layout.items) {
            double bottom = p.y + p.height;
            if (bottom <= cut + 0.01) {
                head.items.push_back(std::move(p));
            } else if (p.y >= cut - 0.01) {
                p.y -= cut;
                rest.items.push_back(std::move(p));
            } else if (p.kind == TfrPrimitive::Kind::Text && p.lineHeight > 0) {
                // Only whole lines stay above the cut: with 50 units of room and lines of 15,
                // three stay and the rest move on. The tiny addition stops rounding from turning
                // an exact 3 into 2.
                double room = cut - p.y - TextPaddingY;
                std::size_t fit =
                    room > 0 ? static_cast<std::size_t>(std::floor(room / p.lineHeight + 1e-9)) : 0;
                fit = std::min(fit, p.lines.size());
                // Copied before the lines are trimmed. Both halves keep the frame and fill, so a
                // divided cell looks complete on both pages.
                TfrPrimitive tail = p;
                tail.lines.assign(p.lines.begin() + static_cast<std::ptrdiff_t>(fit),
                                  p.lines.end());
                // The rest continues at the top of the next part, with the height that lay below
                // the cut.
                tail.y = 0;
                tail.height = bottom - cut;
                p.lines.resize(fit);
                p.height = cut - p.y;
                head.items.push_back(std::move(p));
                rest.items.push_back(std::move(tail));
            } else {
                head.items.push_back(std::move(p));
            }
        }
    }

    // True when a band of this height should start on a new page rather than here.
    bool BreakBefore(double height) const {
        // With 900 units on a fresh page and 100 free, a band of 300 moves to the next page, while
        // one of 1200 starts here and is split. A band too tall for a page still moves when fewer
        // than 20 units are left, which avoids a sliver.
        double free = bottom_ - curY_;
        if (height <= free + 0.01) return false;
        // A page that shows nothing below its headers is as good as a new one; breaking there
        // would add empty pages without end.
        bool pageHasBody = curY_ > bodyTop_ + 0.01;
        double fresh = bottom_ - bodyTop_;
        return pageHasBody && (height <= fresh || free < std::min(height, 20.0));
    }

    // Repeats until the last part is down. A band of 1200 with 100 units free leaves 100 here, 900
    // on the next page and 200 on the one after.
    void Place(BandLayout layout) {
        while (true) {
            double free = bottom_ - curY_;
            if (layout.height <= free + 0.01) {
                Emit(layout);
                return;
            }
            if (BreakBefore(layout.height)) {
                NewPage();
                continue;
            }
            if (free <= 0.01) {
                // Headers leave no room at all: print over the footer rather than loop.
                Emit(layout);
                return;
            }
            // The remainder goes through the same tests again on the new page, with that page's
            // own free height.
            BandLayout head, rest;
            Split(layout, free, head, rest);
            Emit(head);
            NewPage();
            layout = std::move(rest);
        }
    }

    // Shows one band in the flow; a null band is ignored, so callers can pass a footer that does
    // not exist. With accumulate set, the current row is added to the totals on the way.
    void ShowBand(TfrBand* band, bool accumulate = false) {
        if (!band) return;
        // A page break asked for by an earlier band waits until something else is shown, so it
        // leaves no empty page at the end.
        if (pendingNewPage_) NewPage();
        BandLayout layout = LayoutBand(*band);
        if (accumulate) {
            // A row counts in the totals of the page it lands on, so the page break comes
            // first; a band that shows its own running total is laid out again.
            if (BreakBefore(layout.height)) NewPage();
            if (Accumulate(band)) layout = LayoutBand(*band);
        }
        Place(std::move(layout));
        // Must follow the layout, or a footer would print totals that were already cleared.
        ResetAfter(band);
        if (band->newPageAfter) pendingNewPage_ = true;
    }

    void EmitFixed(TfrBand* band, double y) {
        // Lays a band at a set height outside the flow, then puts curY_ back so the body position
        // is unaffected.
        double saved = curY_;
        curY_ = y;
        BandLayout layout = LayoutBand(*band);
        Emit(layout);
        curY_ = saved;
    }

    void FinishPage() {
        // Makes a second call harmless: NewPage and the end of RunPage both finish pages, and the
        // first page has none before it.
        if (!pageOpen_) return;
        pageOpen_ = false;
        // bottom_ is where the body ends, so the column footer sits directly under it, with the
        // page footer below that.
        if (TfrBand* cf = Special(TfrBandType::ColumnFooter)) EmitFixed(cf, bottom_);
        if (TfrBand* pf = Special(TfrBandType::PageFooter)) {
            if (pageNo_ > 1 || pf->printOnFirstPage) {
                EmitFixed(pf, pageHeight_ - marginBottom_ - pf->height);
            }
            // The totals restart even when the footer is not printed on the first page, so page 2
            // does not include the rows of page 1.
            ResetAfter(pf);
        }
    }

    void NewPage() {
        // The old page is finished before the number goes up, so its footer still shows its own
        // number and totals.
        FinishPage();
        TfrPreparedPage page;
        page.width = pageWidth_;
        page.height = pageHeight_;
        out_.pages.push_back(std::move(page));
        pageOpen_ = true;
        ++pageNo_;
        pendingNewPage_ = false;
        curY_ = marginTop_;
        // Room for the footers is kept on every page, even a first page that does not print them.
        // On a page 1123 high with a margin of 38 and footers of 30 and 20, the body ends at 1035.
        double footers = 0;
        if (TfrBand* pf = Special(TfrBandType::PageFooter)) footers += pf->height;
        if (TfrBand* cf = Special(TfrBandType::ColumnFooter)) footers += cf->height;
        bottom_ = pageHeight_ - marginBottom_ - footers;
        if (TfrBand* ph = Special(TfrBandType::PageHeader)) {
            if (pageNo_ > 1 || ph->printOnFirstPage) {
                // Laid out and emitted directly, because ShowBand could ask for a new page while
                // this one is still being set up.
                BandLayout layout = LayoutBand(*ph);
                Emit(layout);
            }
        }
        if (TfrBand* ch = Special(TfrBandType::ColumnHeader)) {
            BandLayout layout = LayoutBand(*ch);
            Emit(layout);
        }
        // Headers of the data bands and groups still running are printed again in the order they
        // were first shown, outermost first.
        for (TfrBand* header : repeat_) {
            BandLayout layout = LayoutBand(*header);
            Emit(layout);
        }
        // Marks the end of the headers; BreakBefore compares curY_ with it to see whether the page
        // has a body.
        bodyTop_ = curY_;
    }

    void ShowHeader(TfrBand* header) {
        if (!header) return;
        // Shown before it joins the repeat list. The other way round, a page break caused by the
        // header itself would print it twice.
        ShowBand(header);
        if (header->repeatHeader) repeat_.push_back(header);
    }

    void DropRepeat(TfrBand* header) {
        if (!header) return;
        // A header that does not repeat is not in the list, and the search then removes nothing.
        auto it = std::find(repeat_.begin(), repeat_.end(), header);
        if (it != repeat_.end()) repeat_.erase(it);
    }

    void TakeSnapshot(DataNode& node) {
        // Copies the row the cursor stands on, so it must run before the cursor moves.
        node.snapshot.resize(node.fieldNames.size());
        for (std::size_t i = 0; i < node.fieldNames.size(); ++i) {
            TfrValue v;
            node.cursor->FieldValue(node.fieldNames[i], v);
            node.snapshot[i] = std::move(v);
        }
    }

    void CloseGroups(DataNode& node, std::size_t from) {
        // The footers below belong to the row printed last, while the cursor may already be on the
        // first row of the next group.
        node.snapshotActive = node.keepSnapshot;
        // Closes from the innermost group outwards and stops after the index from. Groups that are
        // not open, as on the first row, are passed over.
        for (std::size_t i = node.groups.size(); i-- > from;) {
            Group& g = node.groups[i];
            if (!g.open) continue;
            ShowBand(g.footer);
            // The header leaves the repeat list only after the footer, so a footer that falls on a
            // new page still gets its header above it.
            DropRepeat(g.header);
            g.open = false;
        }
        node.snapshotActive = false;
    }

    void PrintRow(DataNode& node) {
        // Raised before the band is laid out, so LINE# starts at 1.
        ++node.line;
        ShowBand(node.data, true);
        // The children run in full while this cursor stays on its row, and each run starts them
        // from their first row.
        for (DataNode* child : node.children) RunNode(*child);
    }

    // Prints one data band with its headers, groups, rows, children and footers. For a child this
    // happens once per parent row, so the state of the last run is reset here.
    void RunNode(DataNode& node) {
        // Makes this band the source for LINE# and for fields without a data set name; each way
        // out must take it off again.
        active_.push_back(&node);
        node.line = 0;
        if (node.data->dataset.empty()) {
            // A data band over no data set prints once.
            ShowHeader(node.header);
            PrintRow(node);
            ShowBand(node.footer);
            DropRepeat(node.header);
            active_.pop_back();
            return;
        }
        TfrCursor* cursor = node.cursor;
        // A data set that is named but not registered prints nothing, not even the header; an
        // empty one is treated the same below.
        if (!cursor) {
            active_.pop_back();
            return;
        }
        cursor->First();
        if (cursor->Eof()) {
            active_.pop_back();
            return;
        }
        // Comes after First, so the header can show fields of the first row.
        ShowHeader(node.header);
        for (auto& g : node.groups) g.open = false;
        std::vector<TfrValue> values(node.groups.size());
        while (!cursor->Eof()) {
            if (!node.groups.empty()) {
                // Holds the index of the outermost group whose value changed; the number of groups
                // means none did.
                std::size_t changed = node.groups.size();
                for (std::size_t i = 0; i < node.groups.size(); ++i) {
                    // Every condition is evaluated, even after a change is found, because the
                    // inner groups open again with their new values. With groups by region and
                    // city, a new region restarts the city group even if the city's name is the
                    // same.
                    values[i] = node.groups[i].condition.Evaluate(*this);
                    if (changed == node.groups.size() &&
                        (!node.groups[i].open ||
                         values[i].AsText() != node.groups[i].last.AsText() ||
                         values[i].GetKind() != node.groups[i].last.GetKind()))
                        changed = i;
                }
                if (changed < node.groups.size()) {
                    // The old groups close first, with the last printed row, before the new
                    // headers read the current one.
                    CloseGroups(node, changed);
                    for (std::size_t i = changed; i < node.groups.size(); ++i) {
                        Group& g = node.groups[i];
                        g.last = values[i];
                        g.open = true;
                        ShowHeader(g.header);
                    }
                }
            }
            PrintRow(node);
            // Taken after the row and its children are printed and before Next, the last moment
            // the row can still be read.
            if (node.keepSnapshot) TakeSnapshot(node);
            cursor->Next();
        }
        CloseGroups(node, 0);
        // CloseGroups has switched the snapshot off, and the node's own footer needs it too, as
        // the cursor is now past the end.
        node.snapshotActive = node.keepSnapshot;
        ShowBand(node.footer);
        node.snapshotActive = false;
        DropRepeat(node.header);
        active_.pop_back();
    }

    // Prepares one template page from start to end. The order is fixed: Compile supplies the
    // expressions, BuildTree the nodes, and BindAggregates uses both.
    void RunPage(const TfrPage& page) {
        compiled_.clear();
        variables_.clear();
        // Variables are parsed here but evaluated each time they are used, so one can follow the
        // current row.
        for (const auto& v : report_.Template().variables)
            variables_.emplace_back(v.name, TfrExpression::Parse(StripBrackets(v.expression)));
        Compile(page);
        BuildTree(page);
        BindAggregates(page);
        repeat_.clear();
        pageWidth_ = page.PageWidth();
        pageHeight_ = page.PageHeight();
        pageLeft_ = page.MarginLeft();
        marginTop_ = page.MarginTop();
        marginBottom_ = page.marginBottomMm * DesignUnitsPerMm;
        // Opens the first page before a band is shown, since Emit writes to the last page in the
        // list. Each template page therefore starts on a new sheet.
        NewPage();
        ShowBand(Special(TfrBandType::ReportTitle));
        for (DataNode* node : top_) RunNode(*node);
        ShowBand(Special(TfrBandType::ReportSummary));
        FinishPage();
    }

    TfrReport& report_;
    TfrPreparedReport& out_;
    int totalPages_ = 0;
    // Counts the pages of the whole report and is raised by NewPage.
    int pageNo_ = 0;
    int depth_ = 0;
    double pageWidth_ = 0, pageHeight_ = 0, pageLeft_ = 0, marginTop_ = 0, marginBottom_ = 0;
    // curY_ is where the next band goes, bottom_ is where the body must end, and bodyTop_ is where
    // it began below the headers. All are measured from the top of the sheet.
    double curY_ = 0, bottom_ = 0, bodyTop_ = 0;
    bool pendingNewPage_ = false;
    bool pageOpen_ = false;
    std::unordered_map<const TfrView*, Compiled> compiled_;
    std::vector<std::pair<std::string, TfrExpression>> variables_;
    // Nodes are held through pointers, so those in top_, children and active_ stay valid while
    // this list grows.
    std::vector<std::unique_ptr<DataNode>> nodes_;
    std::vector<DataNode*> top_;
    std::vector<TfrBand*> special_;
    // The data bands now running, outermost first; the last one is the current band.
    std::vector<DataNode*> active_;
    std::vector<TfrBand*> repeat_;
    std::unordered_map<const TfrExprNode*, Accumulator> accumulators_;
    std::unordered_map<const TfrBand*, std::vector<const TfrExprNode*>> targets_;
    std::unordered_map<const TfrBand*, std::vector<const TfrExprNode*>> resets_;
    std::unordered_set<const TfrExprNode*> ownAggregates_;
};

// Looks for the word itself, not a parsed expression, so plain text that contains it also counts;
// that costs an extra pass and leaves the output the same.
bool UsesTotalPages(const TfrTemplate& t) {
    bool uses = false;
    t.ForEachObject([&](TfrPage&, TfrBand&, TfrView& view) {
        std::string text;
        if (auto* memo = dynamic_cast<TfrMemoView*>(&view))
            text = memo->Text();
        else if (auto* rich = dynamic_cast<TfrRichView*>(&view))
            text = rich->richText;
        if (UpperCase(text).find("TOTALPAGES") != std::string::npos) uses = true;
    });
    for (const auto& v : t.variables)
        if (UpperCase(v.expression).find("TOTALPAGES") != std::string::npos) uses = true;
    return uses;
}

}  // namespace

TfrReport::TfrReport() = default;
TfrReport::~TfrReport() = default;

void TfrReport::LoadFromFile(const std::string& path) {
    LoadTemplateFromFile(template_, path);
    // The name changes only after loading has succeeded, since an exception skips this line.
    fileName_ = path;
}

void TfrReport::SaveToFile(const std::string& path) const {
    SaveTemplateToFile(template_, path);
}

// Names are matched without regard to case: a known name gets the new cursor, and a null cursor
// removes it. Only the pointer is stored, so the cursor must live as long as reports are prepared
// with it.
void TfrReport::RegisterDataset(const std::string& name, TfrCursor* cursor) {
    for (auto it = datasets_.begin(); it != datasets_.end(); ++it) {
        if (SameText(it->first, name)) {
            if (cursor)
                it->second = cursor;
            else
                datasets_.erase(it);
            return;
        }
    }
    if (cursor) datasets_.emplace_back(name, cursor);
}

TfrCursor* TfrReport::FindDataset(const std::string& name) const {
    for (const auto& [n, c] : datasets_)
        if (SameText(n, name)) return c;
    // Null makes the data bands over this name print nothing.
    return nullptr;
}

void TfrReport::PrepareReport() {
    // The pages are built in a local report and handed over at the end, so a failure on the way
    // leaves the earlier prepared pages in place.
    TfrPreparedReport result;
    result.title = title.empty() ? template_.title : title;
    int total = 0;
    if (UsesTotalPages(template_)) {
        // A first pass counts the pages for TOTALPAGES.
        TfrPreparedReport count;
        // The counting pass runs the cursors and the value event just as the real one does, so a
        // handler with side effects is called in both. Its pages are thrown away and only their
        // number is kept.
        Preparer first(*this, count, 0);
        first.Run();
        total = count.PageCount();
    }
    Preparer preparer(*this, result, total);
    preparer.Run();
    prepared_ = std::move(result);
}
