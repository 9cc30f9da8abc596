/*
 * Moves data between a dataset's current record and a form's controls, pairing them by control
 * name: a prefix tells how the value is converted and the rest names the field. RecordToForm loads
 * one control and FormToRecord writes them back, stopping at the first field that fails. The
 * posting functions put the dataset in append or edit state, run FormToRecord and then post or
 * cancel. Other functions walk a whole dataset to fill lists and menus, and a last pair enciphers
 * password fields with a key derived from the key file.
 */
#include "Support/Binding.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>
#include <QVariant>
#include <array>

#include "Support/Aspetto.h"
#include "Support/Cifratura.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/SecHash.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

// The form-wide load and the posting functions split codes with this text, so combo entries meant
// for them must be built with it too.
const std::string DefaultKeySeparator = " - ";

namespace {

// Names are compared whole with the control's class name, so a new edit class takes part in
// binding only once it is listed here.
constexpr std::array<const char*, 11> kBindable = {
    "TEdit",     "TRxCalcEdit", "TFileNameEdit", "TDirectoryEdit", "TDateEdit", "TCurrencyEdit",
    "TMaskEdit", "TRxSpinEdit", "TComboBox",     "TMemo",          "TCheckBox"};

enum class Prefix { None, S, KS, PW, I, B };

Prefix PrefixOf(std::string_view name) {
    // Longest first: "EditS_" must not swallow nothing else, but "EditKS_" and "EditPW_" differ
    // from it at the fifth character, so the order only matters for readability.
    if (name.starts_with("EditKS_")) return Prefix::KS;
    if (name.starts_with("EditPW_")) return Prefix::PW;
    if (name.starts_with("EditS_")) return Prefix::S;
    if (name.starts_with("EditI_")) return Prefix::I;
    if (name.starts_with("EditB_")) return Prefix::B;
    return Prefix::None;
}

std::string FieldNameOf(std::string_view name) {
    // Cutting at the first underscore lets field names hold others: "EditS_COD_CLI" gives
    // "COD_CLI".
    const std::size_t underscore = name.find('_');
    return underscore == std::string_view::npos ? std::string()
                                                : std::string(name.substr(underscore + 1));
}

// Memo lines as the class library joins them: every line followed by CR LF.
std::string MemoText(const QPlainTextEdit& memo) {
    const QString plain = memo.toPlainText();
    // An empty memo gives an empty text; without this test it would give a lone line break.
    if (plain.isEmpty()) return "";
    std::string text = S(plain);
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    // The last line gets its break too, so "a\nb" becomes "a\r\nb\r\n". SetMemoText takes that one
    // off again.
    out += "\r\n";
    return out;
}

void SetMemoText(QPlainTextEdit& memo, std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            plain += '\n';
            // Skips the LF of a CR LF pair, which would otherwise count as a second line break. A
            // lone CR or a lone LF also ends a line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            plain += text[i];
        }
    }
    // A final line break ends the last line; it does not start another.
    if (!plain.empty() && plain.back() == '\n') plain.pop_back();
    memo.setPlainText(Q(plain));
}

// The text of an edit of any kind (line edit, spin box, or a control with a text property).
QString EditText(const QObject* control) {
    if (auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) return spin->text();
    return control->property("text").toString();
}

void SetEditText(QObject* control, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(text);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        // Spin boxes hold numbers only, so a text that does not convert becomes 0 instead of
        // raising an error.
        spin->setValue(StrToFloatDef(S(text), 0));
    } else if (auto* intSpin = qobject_cast<QSpinBox*>(control)) {
        intSpin->setValue(StrToIntDef(S(text), 0));
    } else {
        control->setProperty("text", text);
    }
}

// An empty date edit may still show its mask's separators.
bool IsBlankDateText(std::string_view text) {
    // One digit or letter is enough to make the text non-blank. "  /  /    " is blank, and so is
    // an empty string.
    for (char c : text) {
        if (c != ' ' && c != '/' && c != '.' && c != '-') return false;
    }
    return true;
}

// The combo entry whose code (the text before the separator, or the whole entry when it has
// none) is exactly `code`.
int FindCode(const QComboBox& combo, std::string_view code, std::string_view separator) {
    // An empty code selects nothing, even if the list has an empty entry.
    if (code.empty()) return -1;
    for (int i = 0; i < combo.count(); ++i) {
        const std::string item = S(combo.itemText(i));
        const std::size_t at = separator.empty() ? std::string::npos : item.find(separator);
        // With separator " - ", the entry "10 - Roma" has code "10". The whole code is compared,
        // so looking for "1" does not stop at it. Among entries with equal codes the first wins.
        const std::string_view itemCode =
            at == std::string::npos ? std::string_view(item) : std::string_view(item).substr(0, at);
        if (itemCode == code) return i;
    }
    return -1;
}

bool IsComboEmpty(const QComboBox& combo) {
    // Text typed in an editable combo counts as content even when no list entry is selected.
    return combo.currentIndex() < 0 && combo.currentText().isEmpty();
}

// Puts a field's text in a control according to its kind. The special kinds are tested first and
// return, so the last lines serve the remaining edits. With overwrite off, a control that already
// has content keeps it.
void LoadTextControl(QObject* control, Prefix prefix, const std::string& value,
                     std::string_view separator, bool overwrite) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        if (overwrite || memo->toPlainText().isEmpty()) SetMemoText(*memo, value);
        return;
    }
    if (control->inherits("TRxCalcEdit")) {
        if (!overwrite && !EditText(control).isEmpty()) return;
        // An empty field shows as zero. Any other text must be a number, since StrToFloat raises
        // an error that nothing here catches.
        const double number = value.empty() ? 0.0 : StrToFloat(value);
        // A control without a "Value" property gets the number as text instead.
        if (control->property("Value").isValid()) {
            control->setProperty("Value", number);
        } else {
            SetEditText(control, Q(FloatToStr(number)));
        }
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (!overwrite && !IsComboEmpty(*combo)) return;
        if (prefix == Prefix::KS) {
            // A code missing from the list gives -1, which clears the selection.
            combo->setCurrentIndex(FindCode(*combo, value, separator));
            return;
        }
        if (value.empty() && !combo->isEditable()) {
            // Selects the list's empty entry if it has one; otherwise findText gives -1 and the
            // combo is left with no selection.
            combo->setCurrentIndex(combo->findText(QString(), Qt::MatchExactly));
            return;
        }
        const int item = combo->findText(Q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (combo->isEditable()) {
            combo->setCurrentIndex(item);
            // Must follow setCurrentIndex, which replaces the edit text with that of the chosen
            // entry. Set last, a value that is not in the list still shows.
            combo->setEditText(Q(value));
        } else {
            combo->setCurrentIndex(item);
        }
        return;
    }
    if (qobject_cast<QCheckBox*>(control) != nullptr) return;
    if (!overwrite && !EditText(control).isEmpty()) return;
    SetEditText(control, Q(prefix == Prefix::PW ? DecryptPasswordField(value) : value));
}

// The bindable controls a form owns, in the order they were made. Only those: loading a memo
// frees objects of its text document, which a list of every child would still hold.
QObjectList OwnedComponents(QObject* form) {
    QObjectList all;
    for (QObject* child : form->findChildren<QObject*>())
        if (IsBindableControl(child)) all.push_back(child);
    return all;
}

}  // namespace

bool IsBindableControl(const QObject* control) {
    if (control == nullptr) return false;
    const std::string cls = ClassNameOf(control);
    for (const char* name : kBindable) {
        if (cls == name) return true;
    }
    return false;
}

// Loads one control from the current record. A control that is not bindable, has no known prefix
// or names a field the dataset lacks is left untouched, so a form may hold controls for other
// uses.
void RecordToForm(const TDataSet& dataSet, QObject* control, std::string_view separator,
                  bool overwrite, std::string_view suffix) {
    if (!IsBindableControl(control)) return;
    std::string name = S(control->objectName());
    if (!suffix.empty()) {
        if (!name.ends_with(suffix)) return;
        // The suffix is taken off before the name is read: with suffix "_2", "EditS_NOME_2" loads
        // field "NOME". This lets one form show the same fields in several sets of controls.
        name.resize(name.size() - suffix.size());
    }
    const Prefix prefix = PrefixOf(name);
    if (prefix == Prefix::None) return;
    const std::string fieldName = FieldNameOf(name);
    if (!FieldExists(dataSet, fieldName)) return;
    const std::string value = FieldText(dataSet, fieldName);

    switch (prefix) {
        case Prefix::S:
        case Prefix::KS:
        case Prefix::PW:
            LoadTextControl(control, prefix, value, separator, overwrite);
            break;
        case Prefix::I:
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                if (!overwrite && combo->currentIndex() >= 0) break;
                // An integer field holds the index itself; for any other type the index is that of
                // the entry whose text equals the value.
                int index =
                    IsIntegerField(dataSet, fieldName)
                        ? FieldAsInteger(dataSet, fieldName)
                        : combo->findText(Q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
                // A stored index may be past the end of the list: with 3 entries the last valid
                // one is 2, so 3 becomes no selection.
                if (index >= combo->count()) index = -1;
                combo->setCurrentIndex(index);
            }
            break;
        case Prefix::B:
            if (auto* check = qobject_cast<QCheckBox*>(control)) {
                // With overwrite off, a ticked box counts as filled in and stays; an unticked one
                // is loaded from the field.
                if (!overwrite && check->isChecked()) break;
                check->setChecked(dataSet.FieldByName(fieldName)->AsBoolean());
            }
            break;
        case Prefix::None:
            break;
    }
}

void RecordToFormAll(const TDataSet& dataSet, QObject* form, bool overwrite,
                     std::string_view suffix) {
    for (QObject* component : OwnedComponents(form)) {
        RecordToForm(dataSet, component, DefaultKeySeparator, overwrite, suffix);
    }
}

// Writes the bound controls into the current record, which must already be in edit or append
// state. Returns an empty string on success, or the name of the first field that failed. Fields
// written before the failure stay changed in the record, so the caller has to cancel it, as
// PostFormRecord does. Control suffixes are not handled here.
std::string FormToRecord(TDataSet& dataSet, QObject* form, QLabel* statusLabel,
                         std::string_view separator) {
    for (QObject* component : OwnedComponents(form)) {
        if (!IsBindableControl(component)) continue;
        const std::string name = S(component->objectName());
        const Prefix prefix = PrefixOf(name);
        if (prefix == Prefix::None) continue;
        const std::string fieldName = FieldNameOf(name);
        if (!FieldExists(dataSet, fieldName)) continue;
        // The try sits inside the loop so that the handler still knows which control and field
        // failed.
        try {
            TField* field = dataSet.FieldByName(fieldName);
            switch (prefix) {
                case Prefix::S:
                case Prefix::KS:
                case Prefix::PW: {
                    std::string value;
                    if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) {
                        value = MemoText(*memo);
                    } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
                        value = S(combo->currentText());
                    } else if (qobject_cast<QCheckBox*>(component) == nullptr) {
                        value = S(EditText(component));
                        if (ClassNameOf(component) == "TDateEdit") {
                            // A blank date edit stores an empty date; a text that is not a date
                            // is a format error, not an empty date.
                            if (IsBlankDateText(value)) {
                                value.clear();
                            } else {
                                TDateTime date;
                                // The parsed date is only a check; what goes to the field is the
                                // text. The error thrown here is caught below like any other
                                // conversion error.
                                if (!TryStrToDate(Trim(value), date)) {
                                    throw EConvertError("'" + value + "' is not a valid date");
                                }
                            }
                        }
                    }
                    if (prefix == Prefix::PW) {
                        // A password is enciphered as typed, without the Trim the other texts get,
                        // so blanks at its ends are kept.
                        field->SetAsString(EncryptPasswordField(value));
                    } else {
                        if (prefix == Prefix::KS) {
                            const std::size_t at = value.find(separator);
                            // Only the code is stored: "10 - Roma" is written as "10".
                            value = at == std::string::npos ? std::string() : value.substr(0, at);
                        }
                        field->SetAsString(Trim(value));
                    }
                    break;
                }
                case Prefix::I:
                    if (auto* combo = qobject_cast<QComboBox*>(component)) {
                        // With nothing selected this writes -1, which RecordToForm turns back into
                        // no selection when the field is an integer one.
                        field->SetAsInteger(combo->currentIndex());
                    }
                    break;
                case Prefix::B:
                    if (auto* check = qobject_cast<QCheckBox*>(component)) {
                        // A box in the partially checked state is stored as false.
                        field->SetAsBoolean(check->checkState() == Qt::Checked);
                    }
                    break;
                case Prefix::None:
                    break;
            }
        } catch (const Exception&) {
            // Takes the user to the control at fault. Controls after it have not been written.
            if (auto* widget = qobject_cast<QWidget*>(component)) FocusControlOnPage(widget);
            ShowFieldFormatError(statusLabel);
            return fieldName;
        }
    }
    return "";
}

// Finishes an edit begun by the caller: posts if the form was written whole, otherwise cancels,
// which discards the partial changes. Errors raised by Post itself are not caught here and reach
// the caller.
bool PostFormRecord(TDataSet& dataSet, QObject* form, QLabel* statusLabel) {
    if (FormToRecord(dataSet, form, statusLabel, DefaultKeySeparator).empty()) {
        dataSet.Post();
        return true;
    }
    dataSet.Cancel();
    return false;
}

bool AppendAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel) {
    // The new record has to be open before the form is written, or the fields would change the
    // record the dataset stood on.
    dataSet.Append();
    return PostFormRecord(dataSet, form, statusLabel);
}

bool EditAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel) {
    dataSet.Edit();
    return PostFormRecord(dataSet, form, statusLabel);
}

bool LocateEditOrAppendAndPost(TDataSet& dataSet, QObject* form, QLabel* statusLabel,
                               std::string_view keyField, std::string_view keyValue) {
    // The key value serves only to find the record. When a record is appended, its key field must
    // come from a bound control on the form.
    if (LocateField(dataSet, keyField, keyValue)) {
        dataSet.Edit();
    } else {
        dataSet.Append();
    }
    return PostFormRecord(dataSet, form, statusLabel);
}

// Limits typing to the size of string fields, for "EditS_" controls only. An "EditKS_" combo shows
// the description as well as the code, so the code's field size would not fit its text. Call it
// once per form: each call connects another handler to every such memo.
void SetMaxLengthFromFields(const TDataSet& dataSet, QObject* form) {
    for (QObject* component : OwnedComponents(form)) {
        if (!IsBindableControl(component)) continue;
        const std::string name = S(component->objectName());
        if (!name.starts_with("EditS_")) continue;
        const TFieldDef* def = dataSet.FieldDefs().Find(name.substr(6));
        if (def == nullptr || def->DataType != ftString) continue;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) {
            // A plain-text edit has no length limit of its own: cut what goes past the size.
            const int size = def->Size;
            // The memo is also the connection's context, so the handler goes away with it. The
            // size is copied because the field definition may not outlive this call.
            QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, size] {
                const QString text = memo->toPlainText();
                if (text.size() > size) {
                    // Setting the text emits textChanged again; the nested call finds the length
                    // within the limit and ends there. With size 50, a paste that makes 60
                    // characters leaves the first 50.
                    memo->setPlainText(text.left(size));
                    QTextCursor cursor = memo->textCursor();
                    // setPlainText puts the cursor at the start, so without this the next typed
                    // character would land before the text.
                    cursor.movePosition(QTextCursor::End);
                    memo->setTextCursor(cursor);
                }
            });
        } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
            // Only an editable combo has a line edit.
            if (combo->lineEdit() != nullptr) combo->lineEdit()->setMaxLength(def->Size);
        } else if (auto* line = qobject_cast<QLineEdit*>(component)) {
            line->setMaxLength(def->Size);
        }
    }
}

namespace {

// Walks every record, first to last, and returns to the record it started on.
template <class Visit>
void ForEachRecord(TDataSet& dataSet, Visit visit) {
    TBookmark here;
    // An empty dataset has no record to return to, so the bookmark stays empty and the jump back
    // is skipped.
    if (!dataSet.IsEmpty()) here = dataSet.GetBookmark();
    dataSet.First();
    for (int n = 0; !dataSet.Eof(); ++n) {
        // The visitor gets the record's number, counted from 0. It must not move the dataset
        // itself, or records would be skipped or repeated.
        visit(n);
        dataSet.Next();
    }
    if (!here.empty()) dataSet.GotoBookmark(here);
}

}  // namespace

std::unique_ptr<TStringList> FieldValueList(TDataSet& dataSet, std::string_view fieldName) {
    auto list = std::make_unique<TStringList>();
    // The field is looked up once: it belongs to the dataset and reads whichever record is current
    // as the walk moves on.
    TField* field = dataSet.FieldByName(fieldName);
    ForEachRecord(dataSet, [&](int) { list->Add(field->AsString()); });
    return list;
}

void FillListFromField(TStringList& target, TDataSet& table, std::string_view fieldName) {
    // The values are read in full before the target is cleared, so an error while reading leaves
    // the old list in place.
    std::unique_ptr<TStringList> values = FieldValueList(table, fieldName);
    target.Clear();
    target.AddStrings(*values);
}

std::unique_ptr<TStringList> KeyDescriptionList(TDataSet& dataSet, std::string_view keyField,
                                                std::string_view descriptionField,
                                                std::string_view separator) {
    auto list = std::make_unique<TStringList>();
    TField* key = dataSet.FieldByName(keyField);
    TField* description = dataSet.FieldByName(descriptionField);
    ForEachRecord(dataSet, [&](int) {
        // Builds entries such as "10 - Roma", the form that FindCode and the KS case of
        // FormToRecord take apart. Both sides must use the same separator.
        list->Add(key->AsString() + std::string(separator) + description->AsString());
    });
    return list;
}

void FillListFromFields(TStringList& target, TDataSet& table, std::string_view keyField,
                        std::string_view descriptionField, std::string_view separator) {
    std::unique_ptr<TStringList> values =
        KeyDescriptionList(table, keyField, descriptionField, separator);
    target.Clear();
    target.AddStrings(*values);
}

// Adds one sub-item per record, in dataset order, after those already there; nothing is cleared
// here, so a second call adds the items again.
void MenuFromTableTagged(QObject* owner, TMenuItem* parent, TDataSet& dataSet,
                         std::string_view captionField, TMenuClick onClick,
                         std::string_view tagField) {
    TField* caption = dataSet.FieldByName(captionField);
    TField* tag = tagField.empty() ? nullptr : dataSet.FieldByName(tagField);
    // Names follow the parent's: under "MnuStampe" the first two items are "MnuStampeItem_0" and
    // "MnuStampeItem_1".
    const std::string prefix = S(parent->objectName()) + "Item_";
    ForEachRecord(dataSet, [&](int n) {
        // Without a tag field the item carries its record number, from which a click handler can
        // tell the record's position.
        AddMenuItem(owner, parent->SubItems(), prefix + std::to_string(n), caption->AsString(),
                    onClick, tag != nullptr ? tag->AsInteger() : n, -1);
    });
}

void MenuFromTable(QObject* owner, TMenuItem* parent, TDataSet& table,
                   std::string_view captionField, TMenuClick onClick) {
    MenuFromTableTagged(owner, parent, table, captionField, std::move(onClick), {});
}

std::vector<std::pair<std::string, TField*>> GetGridColumnFields(const TDataSetModel& grid) {
    std::vector<std::pair<std::string, TField*>> columns;
    TDataSet* ds = grid.DataSet();
    for (const TDataSetModel::Column& c : grid.Columns()) {
        // There is one pair per grid column, in column order. The field is null when the grid has
        // no dataset or the dataset lacks that field, so callers must test it.
        columns.emplace_back(c.title, ds != nullptr ? ds->FindField(c.fieldName) : nullptr);
    }
    return columns;
}

namespace {

// The per-user key text, built as the settings store builds it for its enciphered values
// (words 4, 3, 2 and 5 of the key file's SHA-1 digest in hexadecimal), so a password field
// and an enciphered setting written on one installation decipher with the same key file.
std::string PerUserKeyText() {
    TConfigurazione* store = GetConfigurazione();
    // With no settings store yet, the default file's path is used. Both directions go through this
    // choice, so a text enciphered with one key file needs the same file contents to be
    // deciphered.
    const std::string keyFile = store != nullptr ? store->GetKeyFile() : SupportDatPath();
    TSecHash hash;
    const TSha1Digest d = hash.ComputeFile(keyFile);
    // Each word is padded to 8 digits, so 0x1A gives "0000001A" and the key text has 32 characters
    // in all. The word order is part of the stored format: changing it would make saved values
    // unreadable.
    return IntToHex(d[3], 8) + IntToHex(d[2], 8) + IntToHex(d[1], 8) + IntToHex(d[4], 8);
}

}  // namespace

std::string EncryptPasswordField(std::string_view text) {
    // An empty password is stored as an empty field, with no key file read; DecryptPasswordField
    // mirrors this.
    if (text.empty()) return "";
    return EncryptText(text, PerUserKeyText(), FixedCipherKey());
}

std::string DecryptPasswordField(std::string_view stored) {
    if (stored.empty()) return "";
    // Must use the same key text and fixed key as EncryptPasswordField, or stored passwords no
    // longer come back.
    return DecryptText(stored, PerUserKeyText(), FixedCipherKey());
}
