#include "platform/report/ReportText.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include <QFontMetricsF>
#include <QImage>

#include "platform/base/Codec.h"

namespace {

// The measuring device: 96 dots per inch whatever the screen, so that line breaks never depend
// on the machine the report prepares on.
const QPaintDevice& MeasureDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

using FontKey = std::tuple<std::string, double, int>;

// Main thread only, as the rest of the engine.
const QFontMetricsF& Metrics(const TfrFont& font) {
    static std::map<FontKey, std::unique_ptr<QFontMetricsF>> cache;
    FontKey key{font.name, font.size, font.style};
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont qfont(MakeQFont(font), const_cast<QPaintDevice*>(&MeasureDevice()));
        it = cache
                 .emplace(key, std::make_unique<QFontMetricsF>(
                                   qfont, const_cast<QPaintDevice*>(&MeasureDevice())))
                 .first;
    }
    return *it->second;
}

}  // namespace

QStringList FamiliesOf(const std::string& name) {
    static constexpr std::pair<const char*, const char*> kStandIns[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    QStringList families;
    const QString named = Q(name);
    for (const auto& [family, standIn] : kStandIns)
        if (named.compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
            families << QLatin1String(standIn);
    families << named;
    return families;
}

QFont NamedQFont(const TfrFont& font) {
    QFont f(Q(font.name));
    f.setPointSizeF(font.size > 0 ? font.size : 10);
    f.setBold(font.style & fsBold);
    f.setItalic(font.style & fsItalic);
    f.setUnderline(font.style & fsUnderline);
    f.setStrikeOut(font.style & fsStrikeOut);
    return f;
}

QFont MakeQFont(const TfrFont& font, double pointScale) {
    QFont f;
    f.setFamilies(FamiliesOf(font.name));
    f.setPointSizeF(font.size > 0 ? font.size * pointScale : 10 * pointScale);
    f.setBold(font.style & fsBold);
    f.setItalic(font.style & fsItalic);
    f.setUnderline(font.style & fsUnderline);
    f.setStrikeOut(font.style & fsStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: a PDF's text layer would hold the ligature glyph ("ﬀ") in place of the
    // letters, and searching the file for the printed words would fail. Latin text needs no
    // shaping, and every device then measures and draws the same glyphs.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

TfrFont FontFromQFont(const QFont& font, int color) {
    TfrFont f;
    f.name = S(font.family());
    f.size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    f.style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
              (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    f.color = color;
    return f;
}

double TfrTextMeasure::LineHeight(const TfrFont& font) {
    return Metrics(font).height();
}

double TfrTextMeasure::Ascent(const TfrFont& font) {
    return Metrics(font).ascent();
}

double TfrTextMeasure::TextWidth(const TfrFont& font, const std::string& text) {
    return Metrics(font).horizontalAdvance(Q(text));
}

void TfrTextMeasure::Wrap(const std::string& line, const TfrFont& font, double width, bool wordWrap,
                          std::vector<std::string>& out) {
    const QFontMetricsF& m = Metrics(font);
    // A tab (pasted into a description) prints as the blank it separates words with, never as
    // a box or a jump the page has no stops for.
    std::string pulita = line;
    std::replace(pulita.begin(), pulita.end(), '\t', ' ');
    QString text = Q(pulita);
    if (!wordWrap || width <= 0 || m.horizontalAdvance(text) <= width) {
        out.push_back(std::move(pulita));
        return;
    }
    QString current;
    auto flush = [&] {
        out.push_back(S(current));
        current.clear();
    };
    const QStringList words = text.split(QLatin1Char(' '));
    for (const QString& word : words) {
        QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (m.horizontalAdvance(candidate) <= width) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty()) flush();
        if (m.horizontalAdvance(word) <= width) {
            current = word;
            continue;
        }
        // A word wider than the object is broken where it must.
        for (QChar c : word) {
            if (!current.isEmpty() && m.horizontalAdvance(current + c) > width) flush();
            current += c;
        }
    }
    if (!current.isEmpty() || out.empty()) flush();
}
