// The report: a template, the data sets it reads, the value callback and the prepared pages.
//
// Callers register their data sets by name (the names the templates use, "ReportDitta"),
// optionally answer variables through OnGetValue, load a template and prepare it:
//     TfrReport report;
//     report.RegisterDataset("ReportDitta", &dittaCursor);
//     report.OnGetValue = [&](const std::string& name, TfrValue& value) { ... };
//     report.LoadFromFile(path);
//     report.PrepareReport();
//     ... report.Prepared() goes to the preview, the printer or an export.
//
// Names in an expression are resolved in this order: the engine's own (PAGE#, TOTALPAGES,
// LINE#, DATE, TIME, TITLE), the template's variables, a field of a registered data set,
// then OnGetValue; a name nobody answers prints as an empty text. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportCursor.h"
#include "platform/report/ReportModel.h"

class TfrReport {
public:
    TfrReport();
    ~TfrReport();
    TfrReport(const TfrReport&) = delete;
    TfrReport& operator=(const TfrReport&) = delete;

    TfrTemplate& Template() { return template_; }
    const TfrTemplate& Template() const { return template_; }

    // The template file; see TemplateFile.h for the errors.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    const std::string& FileName() const { return fileName_; }

    // Data sets by name (compared without regard to case); the cursor is not owned. A second
    // registration of a name replaces the first; nullptr removes it.
    void RegisterDataset(const std::string& name, TfrCursor* cursor);
    TfrCursor* FindDataset(const std::string& name) const;
    void ClearDatasets() { datasets_.clear(); }

    // Answers the names the engine does not resolve; leave `value` as it is to not answer.
    std::function<void(const std::string& name, TfrValue& value)> OnGetValue;

    // The title of the prepared report (document title of exports and print jobs); empty
    // means the template's title.
    std::string title;

    // Prepares the pages; raises EReportExpressionError for an expression that cannot be read.
    void PrepareReport();
    const TfrPreparedReport& Prepared() const { return prepared_; }
    TfrPreparedReport& Prepared() { return prepared_; }

    // Finds an object of the template by name (nullptr when absent).
    TfrView* FindObject(const std::string& name) const { return template_.FindObject(name); }

private:
    TfrTemplate template_;
    std::string fileName_;
    std::vector<std::pair<std::string, TfrCursor*>> datasets_;
    TfrPreparedReport prepared_;
};

// Texts of a value under a text object's display format (ReportModel.h).
std::string FormatDisplayValue(const TfrValue& value, const TfrDisplayFormat& format);
