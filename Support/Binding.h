// Binding of a form's edit controls to the fields of a record by name alone: a control named
// "EditS_" followed by a field name shows and edits that field of the data set's current
// record, and so on for the other prefixes:
//
//   "EditS_"   edits, memos, combo boxes, date, number, spin, mask, file and folder edits:
//              the field's text
//   "EditKS_"  a combo box of "code - description" entries: the code
//   "EditPW_"  an edit: the field holds the enciphered text, the edit the plain text
//   "EditI_"   a combo box: the index of the selected entry
//   "EditB_"   a check box: the field's boolean
//
// The field name is the text after the first "_" of the control's name, and a control takes
// part only when the data set defines that field. Only controls whose class is exactly one of
// the bindable classes take part (IsBindableControl): subclasses and the flat twins are left to
// their forms. Main thread only; the helpers keep no state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

class QLabel;
class QObject;
class QWidget;
class QTableView;
class TMenuItem;
class TDataSetModel;

// " - ": the separator of "code - description" entries, in lists and "EditKS_" combo boxes.
extern const std::string DefaultKeySeparator;

bool IsBindableControl(const QObject* control);

// Copies the current record into every bound control the form owns.
void RecordToFormAll(const TDataSet& dataSet, QObject* form, bool overwrite = true,
                     std::string_view suffix = {});
// Copies one field into one control. With `overwrite` clear only an empty control is filled.
// With a `suffix`, only a control whose name ends with it takes part, the suffix cut off before
// the field name is taken. An "EditKS_" combo box selects the entry whose code equals the
// field's text exactly (none for an empty text or no such code).
void RecordToForm(const TDataSet& dataSet, QObject* control,
                  std::string_view separator = DefaultKeySeparator, bool overwrite = true,
                  std::string_view suffix = {});

// Copies every bound control into the current record, which the caller has put in edit or
// insert state. "" on success; otherwise the field name of the first control whose value the
// field refused (a text that is not a number, a date edit whose text is not a date ...): that
// control is brought into view and focused, `statusLabel` (may be null) shows the format error
// in red, and the remaining controls are not copied.
std::string FormToRecord(TDataSet& dataSet, QObject* form, QLabel* statusLabel,
                         std::string_view separator = DefaultKeySeparator);
// FormToRecord, then Post on success or Cancel on a format error; true when posted.
bool PostFormRecord(TDataSet& dataSet, QObject* form, QLabel* statusLabel);
bool AppendAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel);
bool EditAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel);
// Locates the key: found, that record is edited; not found, a record is appended.
bool LocateEditOrAppendAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel,
                               std::string_view keyField, std::string_view keyValue);

// Limits every "EditS_" edit, memo or combo box bound to a string field to the field's size.
void SetMaxLengthFromFields(const TDataSet& dataSet, QObject* form);

// Lists built from every record, first to last (the data set returns to its record).
std::unique_ptr<TStringList> FieldValueList(TDataSet& dataSet, std::string_view fieldName);
void FillListFromField(TStringList& target, TDataSet& table, std::string_view fieldName);
std::unique_ptr<TStringList> KeyDescriptionList(TDataSet& dataSet, std::string_view keyField,
                                                std::string_view descriptionField,
                                                std::string_view separator = DefaultKeySeparator);
void FillListFromFields(TStringList& target, TDataSet& table, std::string_view keyField,
                        std::string_view descriptionField,
                        std::string_view separator = DefaultKeySeparator);

// One menu item per record under `parent`, named parent's name + "Item_" + the record's number
// from 0, captioned by the caption field, tagged by the record's number or by the tag field's
// integer value, clicked through `onClick`.
using TMenuClick = std::function<void(TMenuItem*)>;
void MenuFromTableTagged(QObject* owner, TMenuItem* parent, TDataSet& dataSet,
                         std::string_view captionField, TMenuClick onClick,
                         std::string_view tagField);
void MenuFromTable(QObject* owner, TMenuItem* parent, TDataSet& table,
                   std::string_view captionField, TMenuClick onClick);

// The grid's columns in order: each column's title with the field it shows (null when the
// data set lacks it).
std::vector<std::pair<std::string, TField*>> GetGridColumnFields(const TDataSetModel& grid);

// A stored password field: the two-pass text cipher with the per-user key and the fixed key.
std::string EncryptPasswordField(std::string_view text);
std::string DecryptPasswordField(std::string_view stored);
