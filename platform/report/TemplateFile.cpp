/*
 * Turns a report template into XML and back. Writer walks the template from pages to bands to
 * objects and leaves out many attributes that hold their default; Reader walks the same tree and
 * puts those defaults back, so the two must agree on each name and fallback. Both move through the
 * XML in one direction, which is why the attributes of an element are handled before its children.
 * Reader stops at the first thing it does not know by throwing EReportOpenError, and loading
 * builds a separate template first so that such a stop costs the caller nothing.
 */
#include "platform/report/TemplateFile.h"

#include <charconv>
#include <cstdlib>

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/base/Codec.h"
#include "platform/base/Format.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportErrors.h"

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the very same double,
// with a point whatever the locale: 0.1 is written "0.1". Real parses it with from_chars, so
// saving and loading again does not shift a measure. The shortest form of a double fits well
// within 64 characters.
QString Number(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// The absence of a colour is written as a word instead of the number behind frclNone; ColourValue
// turns the word back.
QString Colour(int colour) {
    return colour == frclNone ? QStringLiteral("none") : QString::number(colour);
}

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes one template into the byte array given to the constructor, which must outlive the writer.
// The methods follow the nesting of the template, and each closes the element it opened, so that
// the next sibling lands at the right level.
class Writer {
public:
    explicit Writer(QByteArray& out) : xml_(&out) {
        // The indentation adds only blanks between elements, which the reader passes over; the
        // text inside Line, Image and Text is not touched.
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(2);
    }

    void Write(const TfrTemplate& report) {
        xml_.writeStartDocument();
        xml_.writeStartElement("ZvReport");
        // The version is written every time, because Read refuses a template that lacks it.
        xml_.writeAttribute("version", QString::number(TemplateFileVersion));
        if (!report.title.empty()) xml_.writeAttribute("title", Q(report.title));
        if (!report.variables.empty()) {
            xml_.writeStartElement("Variables");
            for (const auto& v : report.variables) {
                xml_.writeStartElement("Variable");
                xml_.writeAttribute("name", Q(v.name));
                xml_.writeAttribute("expression", Q(v.expression));
                xml_.writeEndElement();
            }
            xml_.writeEndElement();
        }
        for (const auto& page : report.pages) WritePage(*page);
        xml_.writeEndElement();
        xml_.writeEndDocument();
    }

private:
    void WritePage(const TfrPage& page) {
        xml_.writeStartElement("Page");
        xml_.writeAttribute("paper", Q(page.paper));
        xml_.writeAttribute("width", Number(page.paperWidthMm));
        xml_.writeAttribute("height", Number(page.paperHeightMm));
        xml_.writeAttribute("orientation", page.orientation == TfrOrientation::Portrait
                                               ? QStringLiteral("Portrait")
                                               : QStringLiteral("Landscape"));
        xml_.writeAttribute("marginLeft", Number(page.marginLeftMm));
        xml_.writeAttribute("marginTop", Number(page.marginTopMm));
        xml_.writeAttribute("marginRight", Number(page.marginRightMm));
        xml_.writeAttribute("marginBottom", Number(page.marginBottomMm));
        for (const auto& band : page.Bands()) WriteBand(*band);
        xml_.writeEndElement();
    }

    // An attribute is left out when it holds the value ReadBand falls back to. Most flags fall
    // back to false and are written only when true; printOnFirstPage falls back to true and is
    // written only when false. Changing a fallback on one side alone would alter the meaning of
    // saved templates.
    void WriteBand(const TfrBand& band) {
        xml_.writeStartElement("Band");
        xml_.writeAttribute("kind", TfrBandTypeName(band.type));
        xml_.writeAttribute("name", Q(band.name));
        xml_.writeAttribute("height", Number(band.height));
        if (!band.dataset.empty()) xml_.writeAttribute("dataset", Q(band.dataset));
        if (!band.condition.empty()) xml_.writeAttribute("condition", Q(band.condition));
        if (!band.dataBand.empty()) xml_.writeAttribute("dataBand", Q(band.dataBand));
        if (band.stretched) xml_.writeAttribute("stretched", Bool(true));
        if (band.newPageAfter) xml_.writeAttribute("newPageAfter", Bool(true));
        if (!band.printOnFirstPage) xml_.writeAttribute("printOnFirstPage", Bool(false));
        if (band.repeatHeader) xml_.writeAttribute("repeatHeader", Bool(true));
        for (const auto& object : band.Objects()) WriteObject(*object);
        xml_.writeEndElement();
    }

    // The kind of object is looked up twice because the stream writer takes attributes only until
    // the first child element is written. The first round writes the attributes of the kind, then
    // come the frame and the second round with the font, lines, image or rich text.
    void WriteObject(const TfrView& view) {
        // The element is named after the object's kind, and ReadBand hands that name to the
        // registry to create the object again.
        xml_.writeStartElement(view.Kind());
        xml_.writeAttribute("name", Q(view.name));
        xml_.writeAttribute("x", Number(view.x));
        xml_.writeAttribute("y", Number(view.y));
        xml_.writeAttribute("width", Number(view.width));
        xml_.writeAttribute("height", Number(view.height));
        if (view.fillColor != frclNone) xml_.writeAttribute("fill", Colour(view.fillColor));
        if (!view.visible) xml_.writeAttribute("visible", Bool(false));
        if (auto* memo = dynamic_cast<const TfrMemoView*>(&view)) {
            // 24 is also the fallback of ReadObject, so the two numbers have to change together.
            if (memo->alignment != 24)
                xml_.writeAttribute("alignment", QString::number(memo->alignment));
            if (!memo->wordWrap) xml_.writeAttribute("wordWrap", Bool(false));
            if (memo->stretched) xml_.writeAttribute("stretched", Bool(true));
            if (memo->format.code != 0)
                xml_.writeAttribute("format", QString::number(memo->format.code));
            if (!memo->format.userFormat.empty())
                xml_.writeAttribute("formatString", Q(memo->format.userFormat));
        } else if (auto* picture = dynamic_cast<const TfrPictureView*>(&view)) {
            if (!picture->field.empty()) xml_.writeAttribute("field", Q(picture->field));
            if (!picture->keepAspect) xml_.writeAttribute("keepAspect", Bool(false));
            if (!picture->centered) xml_.writeAttribute("centered", Bool(false));
        } else if (auto* shape = dynamic_cast<const TfrShapeView*>(&view)) {
            if (shape->shape != TfrShapeView::Rectangle)
                xml_.writeAttribute("shape", QString::number(shape->shape));
        } else if (auto* check = dynamic_cast<const TfrCheckBoxView*>(&view)) {
            xml_.writeAttribute("expression", Q(check->expression));
        } else if (auto* rich = dynamic_cast<const TfrRichView*>(&view)) {
            if (rich->stretched) xml_.writeAttribute("stretched", Bool(true));
        }
        WriteFrame(view.frame);
        if (auto* memo = dynamic_cast<const TfrMemoView*>(&view)) {
            WriteFont(memo->font);
            for (const auto& line : memo->lines) xml_.writeTextElement("Line", Q(line));
        } else if (auto* picture = dynamic_cast<const TfrPictureView*>(&view)) {
            if (!picture->imageData.empty()) {
                QByteArray raw(picture->imageData.data(),
                               static_cast<qsizetype>(picture->imageData.size()));
                // Image bytes may hold values that XML text cannot carry, so they travel as
                // base64, which takes 4 characters for every 3 bytes.
                xml_.writeTextElement("Image", QString::fromLatin1(raw.toBase64()));
            }
        } else if (auto* rich = dynamic_cast<const TfrRichView*>(&view)) {
            xml_.writeTextElement("Text", Q(rich->richText));
        }
        xml_.writeEndElement();
    }

    void WriteFrame(const TfrFrame& frame) {
        // A frame equal to a default one leaves no element at all, and on loading the object then
        // keeps the frame it was created with.
        if (frame == TfrFrame{}) return;
        xml_.writeStartElement("Frame");
        xml_.writeAttribute("color", Colour(frame.color));
        xml_.writeAttribute("width", Number(frame.width));
        xml_.writeAttribute("style", QString::number(frame.style));
        xml_.writeAttribute("sides", QString::number(frame.sides));
        xml_.writeEndElement();
    }

    void WriteFont(const TfrFont& font) {
        xml_.writeStartElement("Font");
        xml_.writeAttribute("name", Q(font.name));
        xml_.writeAttribute("size", Number(font.size));
        xml_.writeAttribute("style", QString::number(font.style));
        xml_.writeAttribute("color", Colour(font.color));
        xml_.writeEndElement();
    }

    QXmlStreamWriter xml_;
};

// Reads a template from bytes held in memory. All methods share the one stream position in xml_:
// the attribute helpers look at the element the stream stands on, so they have to be called before
// anything moves it. Each method that reads an element leaves the stream at its end, where the
// caller's loop looks for the next sibling.
class Reader {
public:
    Reader(QByteArray bytes, std::string source) : xml_(bytes), source_(std::move(source)) {}

    void Read(TfrTemplate& report) {
        // Empty input ends here too, since there is no first element to find.
        if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("ZvReport"))
            Fail("non è un modello di stampa");
        bool ok = false;
        int version = xml_.attributes().value("version").toInt(&ok);
        if (!ok || version < 1) Fail("versione del modello mancante");
        // Versions from 1 up to the current one are accepted; a later one is refused before the
        // template is cleared or filled.
        if (version > TemplateFileVersion)
            Fail(Format("versione del modello %d non supportata", {version}));
        report.Clear();
        report.title = Text("title");
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Variables")) {
                while (xml_.readNextStartElement()) {
                    if (xml_.name() != QLatin1String("Variable")) Unexpected();
                    report.variables.push_back({Text("name"), Text("expression")});
                    // Moves to the end of this Variable. Otherwise the next call would meet that
                    // end, return false and finish the inner loop after one variable, and the
                    // second Variable would reach the outer loop as an unexpected element.
                    xml_.skipCurrentElement();
                }
            } else if (xml_.name() == QLatin1String("Page")) {
                ReadPage(report.AddPage());
            } else {
                Unexpected();
            }
        }
        // readNextStartElement returns false both at the end of the parent and on malformed XML,
        // so the loops here and in the methods below end quietly on a file cut short. This check
        // turns that into a failure.
        if (xml_.hasError()) Fail(S(xml_.errorString()));
    }

private:
    // Names the source in each message. It never returns, which lets Flag end on a call to it
    // without a return value.
    [[noreturn]] void Fail(const std::string& what) {
        throw EReportOpenError(
            Format("Impossibile aprire il modello di stampa \"%s\": %s", {source_, what}));
    }
    [[noreturn]] void Unexpected() {
        if (xml_.hasError()) Fail(S(xml_.errorString()));
        Fail(Format("elemento inatteso <%s> alla riga %d",
                    {S(xml_.name().toString()), static_cast<int>(xml_.lineNumber())}));
    }

    bool Has(const char* name) { return xml_.attributes().hasAttribute(name); }
    // The fallback stands in for a missing attribute only: one that is present but empty gives an
    // empty text.
    std::string Text(const char* name, const std::string& fallback = {}) {
        return Has(name) ? S(xml_.attributes().value(name).toString()) : fallback;
    }
    // The whole attribute has to be a number with a decimal point. "12.5" is read, while "12,5"
    // and "12mm" stop at the third character and fail, as does an empty value.
    double Real(const char* name, double fallback) {
        if (!Has(name)) return fallback;
        QByteArray a = xml_.attributes().value(name).toLatin1();
        double value = 0;
        auto r = std::from_chars(a.constData(), a.constData() + a.size(), value);
        if (r.ec != std::errc() || r.ptr != a.constData() + a.size())
            Fail(Format("valore \"%s\" non valido per %s", {std::string(a.constData()), name}));
        return value;
    }
    int Int(const char* name, int fallback) {
        if (!Has(name)) return fallback;
        bool ok = false;
        int value = xml_.attributes().value(name).toInt(&ok);
        if (!ok) Fail(Format("valore non valido per %s", {name}));
        return value;
    }
    // The word "none" is tested first, because Int would reject it as no number.
    int ColourValue(const char* name, int fallback) {
        if (!Has(name)) return fallback;
        if (xml_.attributes().value(name) == QLatin1String("none")) return frclNone;
        return Int(name, fallback);
    }
    // Only the exact words "true" and "false" are taken; "1" or "True" fails rather than passing
    // for the fallback.
    bool Flag(const char* name, bool fallback) {
        if (!Has(name)) return fallback;
        auto v = xml_.attributes().value(name);
        if (v == QLatin1String("true")) return true;
        if (v == QLatin1String("false")) return false;
        Fail(Format("valore non valido per %s", {name}));
    }

    // A page without attributes becomes an upright A4 sheet of 210 x 297 mm with margins of 10 mm.
    // The attributes are read ahead of the loop, which moves the stream on to the bands.
    void ReadPage(TfrPage& page) {
        page.paper = Text("paper", "A4");
        page.paperWidthMm = Real("width", 210);
        page.paperHeightMm = Real("height", 297);
        std::string orientation = Text("orientation", "Portrait");
        if (orientation == "Portrait")
            page.orientation = TfrOrientation::Portrait;
        else if (orientation == "Landscape")
            page.orientation = TfrOrientation::Landscape;
        else
            Fail("orientamento \"" + orientation + "\" non valido");
        page.marginLeftMm = Real("marginLeft", 10);
        page.marginTopMm = Real("marginTop", 10);
        page.marginRightMm = Real("marginRight", 10);
        page.marginBottomMm = Real("marginBottom", 10);
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("Band")) Unexpected();
            auto band = std::make_unique<TfrBand>();
            ReadBand(*band);
            // The band joins the page only once it has been read with its objects, and the page
            // takes ownership of it.
            page.AddBand(std::move(band));
        }
    }

    void ReadBand(TfrBand& band) {
        std::string kind = Text("kind");
        if (!TfrBandTypeFromName(kind, band.type))
            Fail("tipo di banda \"" + kind + "\" sconosciuto");
        band.name = Text("name");
        band.height = Real("height", 20);
        band.dataset = Text("dataset");
        band.condition = Text("condition");
        band.dataBand = Text("dataBand");
        band.stretched = Flag("stretched", false);
        band.newPageAfter = Flag("newPageAfter", false);
        // The one flag of a band that holds when it is missing, matching WriteBand, which writes
        // it only when false.
        band.printOnFirstPage = Flag("printOnFirstPage", true);
        band.repeatHeader = Flag("repeatHeader", false);
        while (xml_.readNextStartElement()) {
            std::string kindName = S(xml_.name().toString());
            // The registry decides which elements may stand in a band. An unknown name yields no
            // object and fails the load, so no part of a template is dropped silently.
            std::unique_ptr<TfrView> view = TfrObjectRegistry::Instance().Create(kindName);
            if (!view) Fail("tipo di oggetto \"" + kindName + "\" sconosciuto");
            ReadObject(*view);
            band.AddObject(std::move(view));
        }
    }

    // Fills an object the registry has just created. The attributes common to all kinds come
    // first, then those of its own kind, then the child elements. The memo, picture and rich
    // pointers are kept for the loop because they decide which children are allowed; at most the
    // one matching the object's kind is set.
    void ReadObject(TfrView& view) {
        view.name = Text("name");
        view.x = Real("x", 0);
        view.y = Real("y", 0);
        view.width = Real("width", 0);
        view.height = Real("height", 0);
        view.fillColor = ColourValue("fill", frclNone);
        view.visible = Flag("visible", true);
        auto* memo = dynamic_cast<TfrMemoView*>(&view);
        auto* picture = dynamic_cast<TfrPictureView*>(&view);
        auto* rich = dynamic_cast<TfrRichView*>(&view);
        if (memo) {
            memo->alignment = Int("alignment", 24);
            memo->wordWrap = Flag("wordWrap", true);
            memo->stretched = Flag("stretched", false);
            memo->format.code = Int("format", 0);
            memo->format.userFormat = Text("formatString");
        } else if (picture) {
            picture->field = Text("field");
            picture->keepAspect = Flag("keepAspect", true);
            picture->centered = Flag("centered", true);
        } else if (auto* shape = dynamic_cast<TfrShapeView*>(&view)) {
            shape->shape = Int("shape", TfrShapeView::Rectangle);
        } else if (auto* check = dynamic_cast<TfrCheckBoxView*>(&view)) {
            check->expression = Text("expression");
        } else if (rich) {
            rich->stretched = Flag("stretched", false);
        }
        while (xml_.readNextStartElement()) {
            // This name refers to data of the reader and holds only until the stream moves, so
            // every comparison is made before a branch reads on.
            auto name = xml_.name();
            if (name == QLatin1String("Frame")) {
                // These fallbacks serve a Frame element that lacks an attribute; an object without
                // the element does not pass here.
                view.frame.color = ColourValue("color", frclBlack);
                view.frame.width = Real("width", 1);
                view.frame.style = Int("style", psSolid);
                view.frame.sides = Int("sides", 0);
                xml_.skipCurrentElement();
            } else if (memo && name == QLatin1String("Font")) {
                memo->font.name = Text("name", "Arial");
                memo->font.size = Real("size", 10);
                memo->font.style = Int("style", 0);
                memo->font.color = ColourValue("color", frclBlack);
                xml_.skipCurrentElement();
            } else if (memo && name == QLatin1String("Line")) {
                // Lines are added in file order, and an empty element gives an empty line.
                // readElementText itself goes to the end of the element, so no skip follows,
                // unlike Frame and Font. An element nested in the text raises a parser error,
                // which ends the loops and is reported by Read.
                memo->lines.push_back(S(xml_.readElementText()));
            } else if (picture && name == QLatin1String("Image")) {
                // Decoding passes over characters outside the base64 alphabet, so line breaks
                // inside the data do no harm.
                QByteArray raw = QByteArray::fromBase64(xml_.readElementText().toLatin1());
                picture->imageData.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
            } else if (rich && name == QLatin1String("Text")) {
                rich->richText = S(xml_.readElementText());
            } else {
                // A child that belongs to another kind ends up here as well, such as a Font inside
                // a picture.
                Unexpected();
            }
        }
    }

    QXmlStreamReader xml_;
    std::string source_;
};

}  // namespace

// The result is the complete XML document as bytes, in the form LoadTemplateFromString takes.
std::string SaveTemplateToString(const TfrTemplate& report) {
    QByteArray out;
    Writer(out).Write(report);
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

// Reading goes into a local template, since Read clears and fills its target step by step and may
// throw halfway, for instance on the third page. The name in `source` is used only in error
// messages.
void LoadTemplateFromString(TfrTemplate& report, std::string_view bytes,
                            const std::string& source) {
    TfrTemplate loaded;
    Reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), source).Read(loaded);
    // Only a complete read replaces what the caller had.
    report = std::move(loaded);
}

// The path doubles as the source, so a message names the file that could not be opened.
void LoadTemplateFromFile(TfrTemplate& report, const std::string& path) {
    LoadTemplateFromString(report, ReadFileBytes(path), path);
}

void SaveTemplateToFile(const TfrTemplate& report, const std::string& path) {
    // The text is built in full before the write begins, so a failure while building it leaves the
    // file as it was.
    WriteFileAtomically(path, SaveTemplateToString(report));
}
