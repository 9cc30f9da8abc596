/*
 * Looks up translated texts and falls back to the default that the caller passes.
 * LoadLanguageMessages fills the process-wide table from the lines marked with "*", and
 * GetLangText reads it. Component texts do not use that table: GetComponentText searches the lines
 * its caller hands over, and the caption and hint functions only fix the property name.
 * TSimpleDictionary stands apart from the language files and carries values and objects between
 * forms.
 */
#include "Support/Lingua.h"

#include "Support/Cartelle.h"
#include "Support/Messaggi.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

// Null until the first load and after FreeLanguageMessages; GetLangText tests for that.
std::unique_ptr<TLanguageKeys> messages;
std::string currentLanguage = "Italiano";

std::vector<std::string> ReadLines(std::string_view path) {
    TStringList lines;
    lines.LoadFromFile(path);
    return lines.ToVector();
}

}  // namespace

void TLanguageKeys::Add(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // try_emplace leaves an existing key alone, which is how the first line wins. Only the first
    // "=" divides: "Msg=a=b" stores "a=b" under "MSG".
    map_.try_emplace(AnsiUpperCase(line.substr(0, eq)), std::string(line.substr(eq + 1)));
}

std::optional<std::string> TLanguageKeys::Find(std::string_view key) const {
    auto it = map_.find(AnsiUpperCase(key));
    // An empty first line also hides later ones: after "Msg=" and "Msg=Text" the key still yields
    // no text, because Add kept the empty one.
    if (it == map_.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void ShowLanguageFileMissing() {
    MessageBoxRequest request;
    request.kind = TMessageKind::Error;
    request.caption = "Error!";
    request.text = "Language file not found.\nUsing default language.";
    AskMessageBox(request);
}

std::string LanguagePath(std::string_view language) {
    return ResolvePath(AppSubDir("Langs") + std::string(language) + ".lng");
}

// Works on single bytes, so the text must be in Windows-1252, where 0xA7 is the section sign.
// "a§§b" gives "a", "" and "b"; "a§" gives only "a"; an empty text gives no pieces.
std::vector<std::string> SplitAtSection(std::string_view text, bool trimLast) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == '\xA7') {
            pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            piece.clear();
        } else {
            piece += c;
        }
    }
    // Stores what follows the last separator. Without the test on the last byte, "a§" would gain
    // an empty second piece.
    if (!text.empty() && text.back() != '\xA7') pieces.push_back(std::move(piece));
    if (trimLast && !pieces.empty()) pieces.back() = Trim(pieces.back());
    return pieces;
}

std::string GetLangText(std::string_view key, std::string_view defaultText) {
    if (messages)
        if (auto text = messages->Find(key)) return *text;
    return std::string(defaultText);
}

void LoadLanguageMessages(std::string_view path) {
    // The old table goes before any file is looked for, so a failed load leaves an empty table and
    // the defaults, not the texts of the previous language.
    messages = std::make_unique<TLanguageKeys>();
    std::string file = ResolvePath(NormalizePath(path));
    // The order is the requested file, then English, then the message box.
    if (!FileExists(file)) file = LanguagePath("English");
    if (!FileExists(file)) {
        ShowLanguageFileMissing();
        return;
    }
    try {
        // The whole file is read before the first Add, so a read error cannot leave half a table.
        // The "*" is cut off and does not become part of the key.
        for (const std::string& line : ReadLines(file))
            if (!line.empty() && line[0] == '*') messages->Add(std::string_view(line).substr(1));
    } catch (const Exception&) {
        // An unreadable file leaves the defaults.
    }
}

void FreeLanguageMessages() {
    messages.reset();
}

const std::string& CurrentLanguage() {
    return currentLanguage;
}
void SetCurrentLanguage(std::string language) {
    currentLanguage = std::move(language);
}

std::string GetComponentText(const TStringList& lines, std::string_view form,
                             std::string_view component, std::string_view property,
                             std::string_view defaultText) {
    std::string key =
        std::string(form) + "." + std::string(component) + "." + std::string(property);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || !AnsiSameText(std::string_view(line).substr(0, eq), key))
            continue;
        // The first line with the key decides: when nothing follows its "=", the default is
        // returned and later lines are not searched.
        return eq + 1 < line.size() ? line.substr(eq + 1) : std::string(defaultText);
    }
    return std::string(defaultText);
}

std::string GetCaptionText(const TStringList& lines, std::string_view form,
                           std::string_view component, std::string_view defaultText) {
    return GetComponentText(lines, form, component, "Caption", defaultText);
}

std::string GetHintText(const TStringList& lines, std::string_view form, std::string_view component,
                        std::string_view defaultText) {
    return GetComponentText(lines, form, component, "Hint", defaultText);
}

TStringList ListLanguageFiles(std::string_view folder) {
    std::string dir = IncludeTrailingPathDelimiter(NormalizePath(folder));
    // Listing has a side effect: a missing folder is created.
    if (!DirectoryExists(dir)) ForceDirectories(dir);
    TStringList names;
    for (const std::string& name : ListFolder(dir, "*.lng")) names.Add(FileNameWithoutExt(name));
    return names;
}

TStringList ListLanguages() {
    return ListLanguageFiles(AppSubDir("Langs"));
}

TSimpleDictionary::~TSimpleDictionary() {
    // Objects go in the reverse order of their adding. Value entries hold nullptr, on which delete
    // does nothing.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) delete it->object;
}

void TSimpleDictionary::Add(std::string_view key, std::string_view value) {
    entries_.push_back({std::string(key), std::string(value), true, nullptr});
}

void TSimpleDictionary::AddObject(std::string_view key, TObject* object) {
    entries_.push_back({std::string(key), {}, false, object});
}

// Skips object entries, so one key can carry both a value and an object. An unknown key and an
// empty value both give an empty string.
std::string TSimpleDictionary::Get(std::string_view key) const {
    for (const Entry& e : entries_)
        if (e.hasValue && AnsiSameText(e.key, key)) return e.value;
    return {};
}

TObject* TSimpleDictionary::GetObject(std::string_view key) const {
    for (const Entry& e : entries_)
        if (!e.hasValue && AnsiSameText(e.key, key)) return e.object;
    return nullptr;
}
