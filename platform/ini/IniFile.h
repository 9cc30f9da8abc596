// INI files with the class library's in-memory semantics: the whole file is read once, sections
// and keys are compared without regard to case and the first match wins, values are kept as
// Windows-1252 bytes as written after the first "=" and read without their surrounding blanks
// (key names are trimmed too), and every change is written back at once (CR LF line ends)
// through a temporary file and a rename. Comment lines (";") are kept where they stand; a line
// without "=" is an entry of its section with no name and no value: it makes the section exist
// and the listings show it (ReadSection with an empty name, ReadSectionValues as it stands),
// while no key reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"

class TStringList;

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(std::string fileName, bool autoSave = true);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Integers in decimal or "0x" hexadecimal; anything else gives the fallback.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // "0" is false, any other number true; a text that is no number gives the fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Floats accept "." and "," as decimal separator; they are written with ".".
    double ReadFloat(std::string_view section, std::string_view key, double fallback) const;
    void WriteFloat(std::string_view section, std::string_view key, double value);
    TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime fallback) const;
    void WriteDate(std::string_view section, std::string_view key, TDateTime value);

    // A section exists when it has an entry; a header alone (or with comments only) does not.
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Keys of a section, with an empty name for each line without "=".
    void ReadSection(std::string_view section, TStringList& keys) const;
    void ReadSections(TStringList& sections) const;
    // "Key=Value" lines of a section with the value trimmed, and its lines without "=" as they
    // stand.
    void ReadSectionValues(std::string_view section, TStringList& values) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // The file's text as it would be written.
    std::string Text() const;
    void SetText(std::string_view text);
    // Writes the file now (done after every change when autoSave is on).
    void UpdateFile() const;
    // Reads the file again, dropping unsaved changes.
    void Reload();

private:
    struct Line {
        enum Kind { Key, Plain, Comment };
        std::string key;    // trimmed; empty for the other kinds
        std::string value;  // after the first "="; the whole line for the other kinds
        Kind kind = Key;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Line* FindKey(const Section& section, std::string_view key) const;
    void Changed();

    std::string fileName_;
    bool autoSave_;
    std::vector<Section> sections_;
};
