/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of lines, and
 * converts it from and to text. Loading runs from Reload into SetText, which sorts the lines into
 * kinds. The typed readers go through ReadString to FindSection and FindKey, and the typed writers
 * through WriteString. A write or deletion that alters the list ends in Changed, which rewrites
 * the whole file when auto-save is on.
 */
#include "platform/ini/IniFile.h"

#include <cmath>

#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"

TIniFile::TIniFile(std::string fileName, bool autoSave)
    : fileName_(std::move(fileName)), autoSave_(autoSave) {
    Reload();
}

void TIniFile::Reload() {
    sections_.clear();
    if (FileExists(fileName_)) SetText(ReadFileBytes(fileName_));
}

// Replaces the content without calling Changed, so loading a file never writes it back.
void TIniFile::SetText(std::string_view text) {
    sections_.clear();
    TStringList lines;
    lines.SetText(text);
    Section* current = nullptr;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = Trim(lines[i]);
        if (line.empty()) continue;
        // Both brackets must be there, so the line has at least two characters and the length
        // below cannot wrap. "[Main]" has 6 characters and gives the 4 from index 1, "Main".
        if (line.front() == '[' && line.back() == ']') {
            sections_.push_back({line.substr(1, line.size() - 2), {}});
            // Adding a section may move the earlier ones in memory, so the pointer is taken afresh
            // after each addition.
            current = &sections_.back();
            continue;
        }
        if (!current) continue;  // text before the first section is not part of any
        std::size_t eq = line.find('=');
        // The semicolon is tested before the "=", so "; a=b" stays a comment. "a = b = c" splits
        // at the first "=" into key "a" and value " b = c".
        if (line.front() == ';')
            current->lines.push_back({{}, line, Line::Comment});
        else if (eq != std::string::npos)
            current->lines.push_back({Trim(line.substr(0, eq)), line.substr(eq + 1), Line::Key});
        else
            current->lines.push_back({{}, line, Line::Plain});
    }
}

std::string TIniFile::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        out += '[' + s.name + "]\r\n";
        for (const Line& l : s.lines) {
            if (l.kind == Line::Key)
                out += l.key + '=' + l.value;
            else
                out += l.value;
            out += "\r\n";
        }
        // This blank line is dropped again by SetText, so repeated loading and saving does not
        // pile up empty lines.
        out += "\r\n";
    }
    return out;
}

void TIniFile::UpdateFile() const {
    WriteFileAtomically(fileName_, Text());
}

void TIniFile::Changed() {
    if (autoSave_) UpdateFile();
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const Section& s : sections_)
        if (AnsiSameText(s.name, name)) return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    // The cast is sound because this overload is called on a non-const object. The pointer holds
    // only until sections_ is next changed.
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::Line* TIniFile::FindKey(const Section& section, std::string_view key) const {
    for (const Line& l : section.lines)
        if (l.kind == Line::Key && AnsiSameText(l.key, key)) return &l;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    const Section* s = FindSection(section);
    const Line* l = s ? FindKey(*s, key) : nullptr;
    // A key that is present but empty gives an empty string, not the fallback.
    return l ? Trim(l->value) : std::string(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back({std::string(section), {}});
        s = &sections_.back();
    }
    // Only the first matching key is changed, in its place among the lines; a new key goes to the
    // end of the section.
    if (Line* l = const_cast<Line*>(FindKey(*s, key)))
        l->value = std::string(value);
    else
        s->lines.push_back({std::string(key), std::string(value), Line::Key});
    Changed();
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    std::string v = ReadString(section, key, "");
    // A missing key arrives here as empty text, which is no number and so gives the fallback.
    return StrToIntDef(v, fallback);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, IntToStr(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // The fallback travels as 1 or 0, so a missing key with fallback true reads as 1 and gives
    // true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double fallback) const {
    std::string v = Trim(ReadString(section, key, ""));
    if (v.empty()) return fallback;
    // Files written under another regional setting hold the other separator.
    TFormatSettings fs = TFormatSettings::Invariant();
    double result;
    // The point is tried first, then the comma: "3,5" fails here and gives 3.5 on the second
    // attempt.
    if (TryStrToFloat(v, result, fs)) return result;
    fs.DecimalSeparator = ',';
    return TryStrToFloat(v, result, fs) ? result : fallback;
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, FloatToStr(value, TFormatSettings::Invariant()));
}

TDateTime TIniFile::ReadDate(std::string_view section, std::string_view key,
                             TDateTime fallback) const {
    std::string v = ReadString(section, key, "");
    TDateTime result;
    return TryStrToDate(v, result) ? result : fallback;
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, DateToStr(value));
}

bool TIniFile::SectionExists(std::string_view section) const {
    const Section* s = FindSection(section);
    if (!s) return false;
    for (const Line& l : s->lines)
        if (l.kind != Line::Comment) return true;
    return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

void TIniFile::ReadSection(std::string_view section, TStringList& keys) const {
    keys.Clear();
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines) {
            // A line without "=" has no name, as the class library's Names[] gives it.
            if (l.kind == Line::Key)
                keys.Add(l.key);
            else if (l.kind == Line::Plain)
                keys.Add(std::string());
        }
}

void TIniFile::ReadSections(TStringList& sections) const {
    sections.Clear();
    // Lists headers without entries too, for which SectionExists answers false, and repeats a name
    // that occurs twice.
    for (const Section& s : sections_) sections.Add(s.name);
}

void TIniFile::ReadSectionValues(std::string_view section, TStringList& values) const {
    values.Clear();
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines) {
            if (l.kind == Line::Key)
                values.Add(l.key + '=' + Trim(l.value));
            else if (l.kind == Line::Plain)
                values.Add(l.value);
        }
}

void TIniFile::EraseSection(std::string_view section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (AnsiSameText(it->name, section)) {
            sections_.erase(it);
            // Erasing invalidates the iterator, so the loop must end here. A second section of the
            // same name stays and becomes the one that lookups find.
            Changed();
            return;
        }
    }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->kind == Line::Key && AnsiSameText(it->key, key)) {
            s->lines.erase(it);
            // Changed runs only when a key was really removed; a missing key leaves the file
            // untouched. A later duplicate of the key then becomes visible.
            Changed();
            return;
        }
    }
}
