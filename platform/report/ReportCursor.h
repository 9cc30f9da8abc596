// The narrow cursor through which the report engine reads a data set: bands loop on
// First/Next/Eof and read fields by name. Tables of the program come in through an adapter
// over TDataSet (DataSetCursor.h); tests and small callers use TfrMemoryCursor.
//
// A cursor is not owned by the report: the caller keeps it alive while the report prepares.
// Field names are matched without regard to case, as the data-access framework does.
#pragma once

#include <string>
#include <vector>

#include "platform/report/ReportValue.h"

class TfrCursor {
public:
    virtual ~TfrCursor() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // The current row's value of `field`; false when the cursor has no such field.
    virtual bool FieldValue(const std::string& field, TfrValue& value) const = 0;
    virtual std::vector<std::string> FieldNames() const = 0;
};

// Rows held in memory, one value per field in the order of the field names.
class TfrMemoryCursor : public TfrCursor {
public:
    explicit TfrMemoryCursor(std::vector<std::string> fields) : fields_(std::move(fields)) {}

    void AddRow(std::vector<TfrValue> row) { rows_.push_back(std::move(row)); }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    void First() override { row_ = 0; }
    void Next() override {
        if (row_ < rows_.size()) ++row_;
    }
    bool Eof() const override { return row_ >= rows_.size(); }
    bool FieldValue(const std::string& field, TfrValue& value) const override;
    std::vector<std::string> FieldNames() const override { return fields_; }

private:
    std::vector<std::string> fields_;
    std::vector<std::vector<TfrValue>> rows_;
    std::size_t row_ = 0;
};
