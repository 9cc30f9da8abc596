// The report cursor over a data set of the data-access layer: how the program's tables reach
// the report engine. It lives in its own library (zv_platform_report_db) so that the engine
// itself knows nothing of the data-access layer. The data set is not owned; a closed data set
// reads as an empty one. Values keep their kinds: texts, whole numbers, floats, booleans and
// dates; a null field gives a null value.
#pragma once

#include "platform/report/ReportCursor.h"

class TDataSet;

class TfrDataSetCursor : public TfrCursor {
public:
    explicit TfrDataSetCursor(TDataSet& dataSet) : dataSet_(dataSet) {}

    void First() override;
    void Next() override;
    bool Eof() const override;
    bool FieldValue(const std::string& field, TfrValue& value) const override;
    std::vector<std::string> FieldNames() const override;

private:
    TDataSet& dataSet_;
};
