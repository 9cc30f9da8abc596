// The helpers of the XML datapacket component (Xmldataset.h): the tag constants, the
// data-type names, Base64 in MIME lines and TSeekInXMLFile, which holds the text being read (a
// file mapped into memory, or a text in memory) and finds strings in it.
//
// Positions are 0-based byte offsets into the text; a limit is exclusive: a match counts only
// when its last character lies before the limit. Searches never read outside the text held,
// whatever the positions asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/db/Fields.h"

class QFile;
class TStream;

ZV_DECLARE_EXCEPTION(EXMLDatasetError, Exception);

constexpr float FILE_VERSION = 2.0f;
constexpr const char* EQUAL_CHAR = "=";
// The reader keeps at most this many attributes of one element and field definitions of one
// file; more are refused.
constexpr int MAX_XML_ATTRIBUTES = 256;
constexpr int MAX_XML_FIELDDEFS = 256;

struct TBoundsInfo {
    std::string_view Begin;
    std::string_view End;
};

inline constexpr TBoundsInfo DATAPACKET_BOUNDS{"<datapacket", "</datapacket>"};
inline constexpr TBoundsInfo METADATA_BOUNDS{"<metadata", "</metadata>"};
inline constexpr TBoundsInfo FIELDDEFS_BOUNDS{"<fielddefs", "</fielddefs>"};
inline constexpr TBoundsInfo FIELDDEF_BOUNDS{"<fielddef", "/>"};
inline constexpr TBoundsInfo INDEXDEFS_BOUNDS{"<indexdefs", "</indexdefs>"};
inline constexpr TBoundsInfo RECORDDATA_BOUNDS{"<recorddata", "</recorddata>"};
inline constexpr TBoundsInfo ROWDATA_BOUNDS{"<row>", "</row>"};
inline constexpr TBoundsInfo FIELD_BOUNDS{"<field", ">"};
inline constexpr TBoundsInfo CDATA_BOUNDS{"<![CDATA[", "]]>"};

// One attribute of an element.
struct TParamAndValue {
    std::string Param;
    std::string Value;
};

// The file's type name of a field type ("string", "integer"); "unknown" for a type outside the
// file's list (a 64-bit integer, a wide string).
std::string DataTypeToString(TFieldType type);
// Exact comparison (letter case counts); ftUnknown for a name not in the list.
TFieldType StringToDataType(std::string_view name);

// Standard Base64 (RFC 2045 alphabet, "=" padding) in lines of 76 characters joined by CR LF,
// without a line break after the last character.
std::string EncodeBase64Lines(std::string_view bytes);
// Skips every character outside the alphabet (line breaks, blanks, "=").
std::string DecodeBase64(std::string_view text);

// Attribute values as the writer escapes them (& < > ") and the reader takes them back.
std::string EscapeAttribute(std::string_view value);
std::string UnescapeAttribute(std::string_view value);

class TSeekInXMLFile {
public:
    TSeekInXMLFile();
    ~TSeekInXMLFile();
    TSeekInXMLFile(const TSeekInXMLFile&) = delete;
    TSeekInXMLFile& operator=(const TSeekInXMLFile&) = delete;

    bool CaseSensitive = false;

    // Maps the file read-only. Raises "No FileName Given...", the file name with
    // "\rDoes NOT Exist...", "\rCould NOT be Opened For Reading..." or "MapFile Could not be
    // opened.".
    void LoadFromFile(const std::string& fileName);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName) { LoadFromFile(fileName); }

    // Holds a copy of `text`; its length is the size.
    void SetText(std::string_view text);
    std::string_view GetText() const { return {data_, size_}; }
    std::int64_t Size() const { return static_cast<std::int64_t>(size_); }

    // The 0-based position of the first match of `what` in [start, limit), or -1. Raises
    // "Nothing to search in...", "Nothing to search For..." and "Begin position can not exceed
    // End position".
    std::int64_t FindFirst(std::string_view what, std::int64_t start, std::int64_t limit);
    // The next match after the previous one, within the same limit; -1 when none.
    std::int64_t FindNext();
    // The characters from `from` to `to`, both included (cut to the text).
    std::string CopyToString(std::int64_t from, std::int64_t to) const;
    void SaveToStream(TStream& stream) const;
    // Unmaps a mapped view, forgets a held text and the file name, resets the search.
    void Clear();

private:
    std::int64_t Search(std::int64_t start);

    std::unique_ptr<QFile> file_;
    std::string text_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::string fileName_;
    // The last search: its text, shift table and limit.
    std::string what_;
    std::vector<std::size_t> shift_;
    std::size_t skip_ = 0;
    std::int64_t limit_ = 0;
    std::int64_t lastMatch_ = -1;
};
