// Errors of the data-access layer and the class library's English texts for them. These texts
// are not looked up in the language files: callers show them as they stand.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"

ZV_DECLARE_EXCEPTION(EVariantError, Exception);

namespace DBText {
// Texts with %s are filled by position, so the arguments given to DatabaseErrorFmt must follow the
// order of the places in the text.
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* NotEditing = "Dataset is not in edit mode.";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* FieldReadOnly = "Field %s is read only";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* FieldIndexError = "Field index out of range";
// The refused value comes first and the field name second, as in the three conversion texts after
// this one: 'abc' is not a valid integer value for field 'Age'.
inline constexpr const char* InvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* InvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* InvalidDateValue = "'%s' is not a valid date and time for field '%s'";
// Takes four arguments: value, field name, lowest and highest allowed value, as in 300, Age, 0 and
// 255.
inline constexpr const char* FieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// Here the field name comes first and the name of the type second.
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SelfRefMasterDetail =
    "Selfreferencing master/detail relations not allowed.";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* IndexNotFound = "Index '%s' not found";
inline constexpr const char* CantIndex = "Can't index on field %s";
inline constexpr const char* NoDataSet = "Missing data set";
inline constexpr const char* FieldTypeNotSupported = "Field '%s' is of an unsupported type";
}  // namespace DBText

// Callers rely on this not returning: TDataSet::CreateField uses its field pointer right after the
// null check that ends here. An implementation must therefore throw on every path.
[[noreturn]] void DatabaseError(std::string message);
// The list lives only for the duration of the call, so the message has to be built before the
// exception leaves.
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<FormatArg> args);
