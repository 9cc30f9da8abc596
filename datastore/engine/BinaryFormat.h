// The binary table format: every table file of the program (".DAT" tables, the sample tables,
// the two tables inside a document file) is this layout, a sequence of tagged values of the
// component-streaming encoding (platform/stream/ComponentStream.h has the tag table):
//
//   #  item                    encoding
//   1  signature               "TPF0" (54 50 46 30), untagged
//   2  layout version          integer 251 (03 FB 00)
//   3  field definitions       01, per written field 10 values, 00
//   4  index definitions       01, per index definition 7 values, 00
//   5  rows                    01, per written row: 01, the version(s), 00; then 00
//
//   field entry: name, type name, size, display label (the name when it has none), edit mask,
//                display width, required, read-only, kind name ("Data" without the field-kind
//                flag), "" (reserved)
//   index entry: name, field list, name again, descending, case-insensitive, false, unique
//   version:     update status (0-3), then per written field a null flag (true = null) and,
//                when false, the value: integers narrowest, booleans as tags, floats,
//                currency, BCD and date-times as extended floats (date-times as days since
//                30 December 1899), everything else as a string of its bytes
//
// Older layouts read too: below 200 (100 when the file has no version value) fields have 8
// values, there is no index list and rows are bare; 200 adds the index list; 230 row lists
// with a status; 249 null flags; 250 the kind name; 251 and above the reserved string.
//
// A bad file raises and never reads past its end: "Invalid stream format" (signature),
// "Invalid property value" (an unexpected tag, a boolean stored with any tag but 08/09, a
// size or count beyond the engine's limits), "Stream read error" (the data ends early),
// "Unknown field type (%s)" (a type name the engine does not store), and past the limits of
// the format base (kMaxIndexDefs, kMaxIndexFields, LoadBudget) their own messages. Rows read
// before the failure stay in the table.
//
// Where the stored null flag says a value is present, a zero date or a midnight time is kept
// as that value; only files without null flags (below 249) read 0.0 as null.
#pragma once

#include <memory>

#include "datastore/engine/StreamFormat.h"

class TReader;
class TWriter;

enum TvekStreamFlagUsingIndex { sfSaveUsingIndex };
using TvekStreamFlagsUsingIndex = TvekFlagSet<TvekStreamFlagUsingIndex>;

// The type names by the class library's field-type number 0-22, and the kind names 0-4.
const char* BinaryFieldTypeName(int type);
const char* BinaryFieldKindName(int kind);
// -1 when the name is not one of the 23.
int BinaryFieldTypeByName(std::string_view name);

class TvekCustomBinaryStreamFormat : public TvekCustomStreamFormat {
public:
    static constexpr int kLayoutVersion = 251;
    static constexpr int kMaxFields = 256;
    // The largest size a string or byte field may declare.
    static constexpr int kMaxFieldSize = 65535;

    TvekCustomBinaryStreamFormat();
    ~TvekCustomBinaryStreamFormat() override;

    TvekStreamFlagsUsingIndex sfUsingIndex{sfSaveUsingIndex};

    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int size) { bufferSize_ = size < 16384 ? 16384 : size; }

    void BeforeSave(TvekFormatTable& table) override;
    void AfterSave(TvekFormatTable& table) override;
    void BeforeLoad(TvekFormatTable& table) override;
    void AfterLoad(TvekFormatTable& table) override;

    // The layout version of the stream being read.
    int LoadedVersion() const { return version_; }

protected:
    std::string GetVersion() const override { return "3.00"; }
    void SaveDef(TvekFormatTable& table) override;
    void SaveData(TvekFormatTable& table) override;
    void LoadDef(TvekFormatTable& table) override;
    void LoadData(TvekFormatTable& table) override;

private:
    using DirectField = TvekFormatTable::DirectField;
    void WriteVersionValues(TvekFormatTable& table, const std::vector<int>& fields,
                            const std::vector<int>& types, const std::vector<DirectField>& direct);
    void ReadRowVersion(TvekFormatTable& table, bool first, const std::vector<int>& types);
    // A row with its versions, each counted in `records`, value by value.
    void ReadRow(TvekFormatTable& table, const std::vector<int>& types, std::int64_t& records,
                 std::int64_t maxRecords);
    // A row of one version (with its list and status when `listed`) decoded straight from the
    // reader's buffer into the fresh row NewRow began, when every field is in place; false,
    // with nothing consumed, for anything else, which ReadRow then reads (and reports) as it
    // always does.
    bool ReadRowInPlace(TvekFormatTable& table, const std::vector<DirectField>& direct,
                        std::size_t maxBytes, bool listed);

    int bufferSize_ = 16384;
    std::unique_ptr<TWriter> writer_;
    std::unique_ptr<TReader> reader_;
    std::int64_t streamSize_ = 0;
    int version_ = kLayoutVersion;
    bool indexDefsRead_ = false;
    std::string text_;  // reused for every string value read
};

using TvekBinaryStreamFormat = TvekCustomBinaryStreamFormat;
