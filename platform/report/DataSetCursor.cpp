/*
 * Feeds a report from the rows of a data set, turning fields of the current row into report
 * values. The position lives in the data set itself, so stepping here moves it for every other
 * user of that data set.
 */
#include "platform/report/DataSetCursor.h"

#include "platform/db/DataSet.h"

void TfrDataSetCursor::First() {
    if (dataSet_.Active()) dataSet_.First();
}

void TfrDataSetCursor::Next() {
    if (dataSet_.Active()) dataSet_.Next();
}

bool TfrDataSetCursor::Eof() const {
    // A closed set is at its end from the start, so a loop on Eof stops without a single pass.
    return !dataSet_.Active() || dataSet_.Eof();
}

bool TfrDataSetCursor::FieldValue(const std::string& field, TfrValue& value) const {
    TField* f = dataSet_.FindField(field);
    // False means the field does not exist. A known field with no row or value behind it returns
    // true and a null value.
    if (!f) return false;
    if (!dataSet_.Active() || dataSet_.IsEmpty() || f->IsNull()) {
        value = TfrValue();
        return true;
    }
    switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            value = TfrValue::Integer(f->AsLargeInt());
            break;
        case ftBoolean:
            value = TfrValue::Boolean(f->AsBoolean());
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            value = TfrValue::Float(f->AsFloat());
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            value = TfrValue::Date(f->AsDateTime());
            break;
        // Kinds not listed above go out as their text form.
        default:
            value = TfrValue::Text(f->AsString());
            break;
    }
    return true;
}

std::vector<std::string> TfrDataSetCursor::FieldNames() const {
    std::vector<std::string> names;
    const TFields& fields = dataSet_.Fields();
    names.reserve(static_cast<std::size_t>(fields.Count()));
    for (int i = 0; i < fields.Count(); ++i) names.push_back(fields[i]->FieldName());
    return names;
}
