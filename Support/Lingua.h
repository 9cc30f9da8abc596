// Language files: every text the program shows has its Italian default where it is used, and
// the chosen language's file "Langs/<language>.lng" (Windows-1252, any line end) replaces it.
// Lines starting with "*" are messages ("*Key=Text", looked up by GetLangText); the others are
// component texts ("FormName.Component.Property=Text", applied to the forms by
// TranslateComponentTree of Traduzione.h).
// Keys are everything before the first "=", blanks included, compared without regard to case;
// the first line of a key wins and an empty text counts as no entry.
//
// The message table is process-wide and belongs to the main thread. Until a language is first
// applied every lookup returns its default.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/StringList.h"

// Keys of a language file mapped to the text of their first line, case folded.
class TLanguageKeys {
public:
    void Add(std::string_view line);
    // The text of the key when present and not empty.
    std::optional<std::string> Find(std::string_view key) const;

private:
    std::unordered_map<std::string, std::string> map_;
};

std::string GetLangText(std::string_view key, std::string_view defaultText);
void LoadLanguageMessages(std::string_view path);
void FreeLanguageMessages();

// The language the settings chose ("Interfaccia"/"Lingua", default "Italiano").
const std::string& CurrentLanguage();
void SetCurrentLanguage(std::string language);

// The language file "Langs/<language>.lng" of the program folder.
std::string LanguagePath(std::string_view language);
// The box for a language file that is not there.
void ShowLanguageFileMissing();

std::string GetComponentText(const TStringList& lines, std::string_view form,
                             std::string_view component, std::string_view property,
                             std::string_view defaultText);
std::string GetCaptionText(const TStringList& lines, std::string_view form,
                           std::string_view component, std::string_view defaultText);
std::string GetHintText(const TStringList& lines, std::string_view form, std::string_view component,
                        std::string_view defaultText);

// The languages installed in the program's "Langs" folder ("English", "Italiano" ...), sorted.
TStringList ListLanguages();
TStringList ListLanguageFiles(std::string_view folder);

// Splits at "§" by the program's split rule: an empty piece between two "§" stays, nothing
// follows a final "§"; `trimLast` trims the last piece.
std::vector<std::string> SplitAtSection(std::string_view text, bool trimLast);

// Keys with values and keys with objects a form hands to another; keys compared without
// regard to case, the first entry of a key wins. Owns the objects.
class TSimpleDictionary {
public:
    TSimpleDictionary() = default;
    ~TSimpleDictionary();
    TSimpleDictionary(const TSimpleDictionary&) = delete;
    TSimpleDictionary& operator=(const TSimpleDictionary&) = delete;

    void Add(std::string_view key, std::string_view value);
    void AddObject(std::string_view key, TObject* object);
    std::string Get(std::string_view key) const;
    TObject* GetObject(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        std::string value;
        bool hasValue = false;
        TObject* object = nullptr;
    };
    std::vector<Entry> entries_;
};
