// The option records of the exports, filled by the export option dialogs. No record means the
// export's defaults: every band, scale 1, pictures exported, empty lines kept.
#pragma once

#include <set>
#include <string>

#include "platform/report/ReportModel.h"

struct TfrExportOptions {
    virtual ~TfrExportOptions() = default;
    // With onlyListedBands, only objects of these band kinds are exported.
    std::set<TfrBandType> bands;
    bool onlyListedBands = false;
    bool removeEmptyLines = false;
    double scaleX = 1;
    double scaleY = 1;
    bool exportPictures = true;

    bool Exports(TfrBandType band) const { return !onlyListedBands || bands.count(band) > 0; }
};

struct TfrHtmlExportOptions : TfrExportOptions {
    // The page fills the browser window's width.
    bool fillPage = false;
};

struct TfrXlsExportOptions : TfrExportOptions {
    // Every cell in this font when sameFont is set; number formats applied with applyFormats.
    TfrFont font{"MS Sans Serif", 8, 0, frclBlack};
    bool sameFont = false;
    bool applyFormats = false;
};
