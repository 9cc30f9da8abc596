#include "Support/SupportDB.h"

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace {

bool IsIntegerType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) {
    return t == ftFloat || t == ftCurrency;
}
bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

// One value from a source field into a target field. Same kind: the typed value, so a double
// keeps every digit and a time its milliseconds; otherwise the text form, which the target
// parses (and refuses with its own error when it cannot).
void CopyValue(const TField& from, TField& to) {
    const TFieldType a = from.DataType();
    const TFieldType b = to.DataType();
    if (from.IsNull()) {
        to.SetAsString("");
        return;
    }
    if (IsDateTimeType(a) && IsDateTimeType(b)) {
        to.SetAsDateTime(from.AsDateTime());
    } else if (IsFloatType(a) && IsFloatType(b)) {
        to.SetAsFloat(from.AsFloat());
    } else if (IsIntegerType(a) && IsIntegerType(b)) {
        to.SetAsInteger(from.AsLargeInt());
    } else if (a == ftBoolean && b == ftBoolean) {
        to.SetAsBoolean(from.AsBoolean());
    } else {
        to.SetAsString(from.AsString());
    }
}

// Remembers a data set's current record and goes back to it.
class KeepPosition {
public:
    explicit KeepPosition(TDataSet& dataSet) : dataSet_(dataSet) {
        if (!dataSet_.IsEmpty()) here_ = dataSet_.GetBookmark();
    }
    void Restore() {
        if (!here_.empty()) dataSet_.GotoBookmark(here_);
    }

private:
    TDataSet& dataSet_;
    TBookmark here_;
};

constexpr const char* kDuplicateIndex = "Duplicate index value. Operation aborted.";

void CopyByName(const TDataSet& source, TDataSet& target, bool skipNulls) {
    const TFields& fields = target.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        TField* to = fields[i];
        if (source.FieldDefs().IndexOf(to->FieldName()) < 0) continue;
        TField* from = source.FindField(to->FieldName());
        if (from == nullptr) continue;
        if (skipNulls && from->IsNull()) continue;
        CopyValue(*from, *to);
    }
}

}  // namespace

bool LocateField(TDataSet& dataSet, std::string_view fieldName, std::string_view value) {
    return dataSet.Locate(fieldName, Variant(value), 0);
}

bool LocateFieldLike(TDataSet& dataSet, std::string_view fieldName, std::string_view value) {
    return dataSet.Locate(fieldName, Variant(value), loCaseInsensitive | loPartialKey);
}

bool LocateFields(TDataSet& dataSet, std::string_view fieldNames,
                  const std::vector<Variant>& values, int count) {
    std::vector<Variant> keys;
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i)
        keys.push_back(values[i]);
    return dataSet.Locate(fieldNames, Variant::Array(std::move(keys)), 0);
}

bool FieldExists(const TDataSet& dataSet, std::string_view name) {
    return dataSet.FieldDefs().IndexOf(name) >= 0;
}

TFieldType FieldDataType(const TDataSet& dataSet, std::string_view name) {
    return dataSet.FieldDefs().FieldDefByName(name).DataType;
}

bool IsIntegerField(const TDataSet& dataSet, std::string_view name) {
    const TFieldDef* def = dataSet.FieldDefs().Find(name);
    return def != nullptr && (def->DataType == ftSmallint || def->DataType == ftInteger);
}

std::string FieldText(const TDataSet& dataSet, std::string_view name) {
    if (!FieldExists(dataSet, name)) return "";
    return dataSet.FieldByName(name)->AsString();
}

int FieldAsInteger(const TDataSet& dataSet, std::string_view name) {
    if (!FieldExists(dataSet, name)) return -1;
    try {
        return dataSet.FieldByName(name)->AsInteger();
    } catch (const Exception&) {
        return -1;
    }
}

std::unique_ptr<TStringList> FieldNames(const TDataSet& table) {
    auto names = std::make_unique<TStringList>();
    for (int i = 0; i < table.FieldDefs().Count(); ++i) names->Add(table.FieldDefs()[i].Name);
    return names;
}

bool IsRecordBlank(const TDataSet& dataSet) {
    const TFieldDefs& defs = dataSet.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TField* field = dataSet.FindField(defs[i].Name);
        if (field == nullptr) continue;
        const TFieldType type = defs[i].DataType;
        if (type == ftBoolean) continue;
        if (Trim(field->AsString()).empty()) continue;
        if ((type == ftSmallint || type == ftInteger || type == ftFloat) && field->AsFloat() == 0)
            continue;
        return false;
    }
    return true;
}

Variant RecordValuesArray(const TDataSet& table) {
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(table.FieldCount()));
    for (int i = 0; i < table.FieldCount(); ++i) values.push_back(table.Fields()[i]->AsVariant());
    return Variant::Array(std::move(values));
}

bool AreDateTimeTypes(TFieldType a, TFieldType b) {
    return IsDateTimeType(a) && IsDateTimeType(b);
}

bool CopyFieldsByName(const TDataSet& source, TDataSet& target) {
    CopyByName(source, target, false);
    return true;
}

bool CopyFieldsByNameSkipNulls(const TDataSet& source, TDataSet& target) {
    CopyByName(source, target, true);
    return true;
}

bool PostRecordByFieldName(const TDataSet& source, TDataSet& target, bool append) {
    if (append) {
        target.Append();
    } else {
        target.Edit();
    }
    CopyFieldsByName(source, target);
    target.Post();
    return true;
}

bool AppendRecordByFieldName(const TDataSet& source, TDataSet& target) {
    return PostRecordByFieldName(source, target, true);
}

bool CopyFieldsByPosition(const TDataSet& source, TDataSet& target) {
    if (source.FieldCount() != target.FieldCount()) return false;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField* from = source.Fields()[i];
        TField* to = target.Fields()[i];
        if (from->FieldName() != to->FieldName()) return false;
        to->SetAsVariant(from->AsVariant());
    }
    return true;
}

bool CopySameLayoutRecord(const TDataSet& source, TDataSet& target, bool append) {
    if (append) {
        target.Append();
    } else {
        target.Edit();
    }
    if (CopyFieldsByPosition(source, target)) {
        target.Post();
        return true;
    }
    target.Cancel();
    return false;
}

bool AppendSameLayoutRecord(const TDataSet& source, TDataSet& target) {
    return CopySameLayoutRecord(source, target, true);
}

bool CopyRecordByFieldName(const TDataSet& source, TDataSet& target, bool append) {
    try {
        return PostRecordByFieldName(source, target, append);
    } catch (const Exception& e) {
        ReportCaught(e, "", "CopyRecordByFieldName", 1);
        return false;
    }
}

int CopyTable(TDataSet& source, TDataSet& target, bool emptyFirst) {
    if (emptyFirst) {
        if (auto* mem = dynamic_cast<TvekCustomMemTable*>(&target)) {
            mem->EmptyTable();
        } else {
            while (!target.IsEmpty()) {
                target.First();
                target.Delete();
            }
        }
    }
    KeepPosition position(source);
    int copied = 0;
    source.First();
    while (!source.Eof()) {
        target.Append();
        CopyFieldsByName(source, target);
        target.Post();
        ++copied;
        source.Next();
    }
    position.Restore();
    return copied;
}

namespace {

// The records of `source` into the emptied `target` by field name; with `blankWhenEmpty` an
// empty source leaves one empty record.
void CopyAllByName(TDataSet& source, TvekCustomMemTable& target, bool blankWhenEmpty) {
    KeepPosition position(source);
    target.EmptyTable();
    target.First();
    source.First();
    while (!source.Eof()) {
        target.Append();
        CopyFieldsByName(source, target);
        target.Post();
        source.Next();
    }
    if (blankWhenEmpty && target.IsEmpty()) {
        target.Append();
        target.Post();
    }
    position.Restore();
}

}  // namespace

bool CopyTableByFieldName(TDataSet& source, TvekCustomMemTable& target) {
    CopyAllByName(source, target, true);
    return true;
}

std::unique_ptr<TvekMemTable> CreateTableLikeExcept(const TDataSet& dataSet,
                                                    const TStringList* leaveOut) {
    auto table = std::make_unique<TvekMemTable>();
    const TFieldDefs& defs = dataSet.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        if (leaveOut != nullptr && leaveOut->IndexOf(defs[i].Name) >= 0) continue;
        table->FieldDefs().Add(defs[i].Name, defs[i].DataType, defs[i].Size, defs[i].Required);
    }
    table->CreateTable();
    return table;
}

std::unique_ptr<TvekMemTable> CreateTableLike(const TDataSet& dataSet) {
    return CreateTableLikeExcept(dataSet, nullptr);
}

int IntegraCampiVecchi(const TDataSet& oldDataSet, TvekCustomMemTable& table) {
    int added = 0;
    const TFieldDefs& old = oldDataSet.FieldDefs();
    for (int i = 0; i < old.Count(); ++i) {
        if (table.FieldDefs().IndexOf(old[i].Name) >= 0) continue;
        try {
            table.FieldDefs().Add(old[i].Name, old[i].DataType, old[i].Size, old[i].Required);
            ++added;
        } catch (const Exception& e) {
            ReportCaught(e, "", "IntegraCampiVecchi", 1);
        }
    }
    return added;
}

void FillMenuWithFieldValues(TMenuItem* parent, TDataSet& dataSet, std::string_view fieldName,
                             int tag, std::function<void(TMenuItem*)> onClick) {
    ClearMenuItems(parent->SubItems());
    TField* field = dataSet.FieldByName(fieldName);
    KeepPosition position(dataSet);
    dataSet.First();
    while (!dataSet.Eof()) {
        AddMenuItem(parent, parent->SubItems(), "", field->AsString(), onClick, tag, -1);
        dataSet.Next();
    }
    position.Restore();
}

bool UpgradeTableFile(TvekCustomMemTable& table, const std::string& path,
                      TvekStreamFormatInterface& format, bool) {
    if (!FileExists(path)) return false;
    TvekMemTable scratch;
    scratch.LoadFromFileViaFormat(path, &format);

    table.Close();
    const int added = IntegraCampiVecchi(scratch, table);
    table.CreateTable();
    table.Open();

    bool same = added == 0;
    for (int i = 0; same && i < table.FieldDefs().Count(); ++i) {
        const TFieldDef& def = table.FieldDefs()[i];
        const TFieldDef* stored = scratch.FieldDefs().Find(def.Name);
        same = stored != nullptr && stored->DataType == def.DataType && stored->Size == def.Size;
    }
    if (same) return false;

    try {
        // An empty stored table stays empty in its new design.
        CopyAllByName(scratch, table, false);
    } catch (const EMemTableError& e) {
        if (e.Message() == kDuplicateIndex) {
            MsgErrorParams("MsgErr.ImportOldDuplicateIndex",
                           "E' stato rilevato un indice duplicato nella tabella '{0}'. Sarà "
                           "necessario correggere il duplicato nella tabella originale.",
                           {FileNameWithoutExt(path)});
        }
        // A partial copy must never replace the stored table.
        throw;
    }
    table.SaveToFileViaFormat(path, &format);
    return true;
}

void UpgradeTableFiles(const std::string& mask, TvekCustomMemTable& table,
                       TvekStreamFormatInterface& format, bool unused) {
    const TStringList files = ListFilePaths(mask);
    for (int i = 0; i < files.Count(); ++i) UpgradeTableFile(table, files[i], format, unused);
}

int UpgradeArchiveTables(const std::string& mask, const std::string& folder,
                         const std::vector<TArchiveTable>& tables,
                         TvekStreamFormatInterface& format, bool unused,
                         const std::string& sampleFolder) {
    (void)folder;  // the listed paths already lie in it
    TStringList messages;
    const TStringList archives = ListFilePaths(mask);
    int opened = 0;
    for (int a = 0; a < archives.Count(); ++a) {
        const std::string& archive = archives[a];
        for (const TArchiveTable& t : tables) DeleteFile(t.path);
        try {
            // Only the listed members come out, each to the path the caller chose.
            TUnZip unzip;
            unzip.Overwrite = true;
            unzip.Open(archive);
            for (const TArchiveTable& t : tables) {
                const std::string member = ExtractFileName(t.path);
                if (unzip.IndexOf(member) >= 0) unzip.ExtractToFile(member, t.path);
            }
        } catch (const Exception&) {
            messages.Add("Impossibile aprire il file '" + archive + "'.");
            for (const TArchiveTable& t : tables) DeleteFile(t.path);
            continue;
        }

        bool changed = false;
        for (const TArchiveTable& t : tables) {
            try {
                if (UpgradeTableFile(*t.table, t.path, format, unused)) {
                    changed = true;
                    if (a == 0 && !sampleFolder.empty()) {
                        ForceDirectories(sampleFolder);
                        t.table->EmptyTable();
                        t.table->SaveToFileViaFormat(
                            PathJoin(sampleFolder, ExtractFileName(t.path)), &format);
                    }
                }
            } catch (const Exception&) {
                messages.Add("Errore importando il file '" + t.path + "'.");
            }
        }

        if (changed) {
            try {
                // A new archive renamed over the old one: a failure keeps the old archive.
                TZip zip;
                zip.FileName = archive;
                zip.Overwrite = true;
                for (const TArchiveTable& t : tables) zip.AddFile(t.path, ExtractFileName(t.path));
                zip.Save();
            } catch (const Exception&) {
                messages.Add("Impossibile chiudere il file '" + archive + "'.");
            }
        }
        for (const TArchiveTable& t : tables) DeleteFile(t.path);
        ++opened;
    }
    messages.SaveToFile(PathJoin(UserAppSubDir("logs"), "import.err"));
    return opened;
}
