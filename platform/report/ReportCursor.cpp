#include "platform/report/ReportCursor.h"

#include "platform/base/SysUtils.h"

bool TfrMemoryCursor::FieldValue(const std::string& field, TfrValue& value) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!SameText(fields_[i], field)) continue;
        value = (row_ < rows_.size() && i < rows_[row_].size()) ? rows_[row_][i] : TfrValue();
        return true;
    }
    return false;
}
