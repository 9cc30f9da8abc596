// Text measuring of the engine. Preparing breaks text into lines once, with metrics taken at
// 96 dots per inch and no hinting, so every back-end draws the same lines.
#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QStringList>

#include "platform/report/ReportModel.h"

// The Qt font a template font is measured and drawn with; `pointScale` multiplies the point size
// (back-ends whose painter is scaled use it to keep the size in design units). Where the
// template names Arial, Helvetica, Times (New Roman) or Courier (New), the metric-compatible
// Liberation family the program installs comes first, so a document breaks its lines and pages
// the same on every machine; the named family follows for a machine without it.
QFont MakeQFont(const TfrFont& font, double pointScale = 1.0);
// The families MakeQFont asks for, in order.
QStringList FamiliesOf(const std::string& name);
// The template font as the font dialogs show and give it back: the named family alone, so that
// confirming a dialog never renames the font.
QFont NamedQFont(const TfrFont& font);
// The template font of a Qt font (a font dialog's choice); the colour is the caller's.
TfrFont FontFromQFont(const QFont& font, int color = frclBlack);

class TfrTextMeasure {
public:
    // Line height of the font in design units.
    static double LineHeight(const TfrFont& font);
    // Distance from the top of a line to its base line, in design units.
    static double Ascent(const TfrFont& font);
    static double TextWidth(const TfrFont& font, const std::string& text);
    // Breaks each line at blanks (or inside a word longer than the width) so that no line is
    // wider than `width`; without word wrap the lines stay as they are. Appends to `out`.
    static void Wrap(const std::string& line, const TfrFont& font, double width, bool wordWrap,
                     std::vector<std::string>& out);
};
