// Exports of prepared pages to files. Each export writes its file through the atomic write
// (a failed export leaves an older file of that name as it was) and raises EFCreateError when
// it cannot. Exports that write one file per page name them after the chosen path: a
// one-page report gets the path itself, a longer one the path's name followed by "_" and the
// page number ("Doc12_1.bmp", "Doc12_2.bmp"); they return the files written.
#pragma once

#include <string>
#include <vector>

#include "platform/report/ExportOptions.h"
#include "platform/report/PreparedReport.h"

// PDF with vector drawing and real, selectable text.
void ExportPdf(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options = nullptr);
// PDF whose pages are pictures of the prepared pages.
void ExportPdfImages(const TfrPreparedReport& report, const std::string& path, double dpi = 150);
std::vector<std::string> ExportBmp(const TfrPreparedReport& report, const std::string& path,
                                   double dpi = 96);
std::vector<std::string> ExportJpeg(const TfrPreparedReport& report, const std::string& path,
                                    double dpi = 150, int quality = 90);
// Windows metafiles (Metafile.cpp).
std::vector<std::string> ExportEmf(const TfrPreparedReport& report, const std::string& path);
std::vector<std::string> ExportWmf(const TfrPreparedReport& report, const std::string& path);

// Text: each text object's lines at their place on a grid of characters, CR LF line ends,
// a form feed between pages.
void ExportText(const TfrPreparedReport& report, const std::string& path,
                const TfrExportOptions* options = nullptr);
// CSV: the objects of one visual row become the fields of one record, left to right,
// separated by ";" and quoted when they hold ";", quotes or line breaks.
void ExportCsv(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options = nullptr);
// RTF with the text only, one paragraph per visual row, a page break between pages.
void ExportRtf(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options = nullptr);
// HTML: each page a block with its texts placed where they print.
void ExportHtml(const TfrPreparedReport& report, const std::string& path,
                const TfrExportOptions* options = nullptr);

// XLS through the program's XLS writer library (XlsExport.cpp): one spreadsheet row per visual
// row, one column per distinct left edge of the texts; with applyFormats, printed numbers become
// number cells. Without the library, or with more rows or columns than a sheet holds, it
// raises before anything is written.
void ExportXls(const TfrPreparedReport& report, const std::string& path,
               const TfrXlsExportOptions* options = nullptr);

// The file names of a per-page export of `pages` pages.
std::vector<std::string> PageFileNames(const std::string& path, int pages);

// The visual rows of a page: the texts of its text objects grouped by their top line, each row
// left to right. Shared by the text-like exports.
struct TfrTextCell {
    double x = 0, y = 0, width = 0;
    std::string text;
    const TfrPrimitive* primitive = nullptr;
};
std::vector<std::vector<TfrTextCell>> TextRows(const TfrPreparedPage& page,
                                               const TfrExportOptions* options);
