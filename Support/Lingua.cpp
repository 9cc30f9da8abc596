#include "Support/Lingua.h"

#include <optional>
#include <unordered_map>

#include <QComboBox>
#include <QObject>
#include <QStringList>
#include <QTreeWidget>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// Keys of a language file mapped to the text of their first line, case folded.
class TKeyIndex {
public:
    void Add(std::string_view line) {
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        map_.try_emplace(AnsiUpperCase(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    // The text of the key when present and not empty.
    std::optional<std::string> Find(std::string_view key) const {
        auto it = map_.find(AnsiUpperCase(key));
        if (it == map_.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> map_;
};

std::unique_ptr<TKeyIndex> messages;
std::string currentLanguage = "Italiano";

std::vector<std::string> ReadLines(std::string_view path) {
    TStringList lines;
    lines.LoadFromFile(path);
    return lines.ToVector();
}

void ShowLanguageFileMissing() {
    MessageBoxRequest request;
    request.kind = TMessageKind::Error;
    request.caption = "Error!";
    request.text = "Language file not found.\nUsing default language.";
    ShowMessageBox(request);
}

std::string LanguagePath(std::string_view language) {
    return ResolvePath(AppSubDir("Langs") + std::string(language) + ".lng");
}

QStringList ToQStringList(const std::vector<std::string>& pieces) {
    QStringList list;
    for (const std::string& p : pieces) list.append(Q(p));
    return list;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameText(name, n)) return true;
    return false;
}

}  // namespace

std::vector<std::string> SplitAtSection(std::string_view text, bool trimLast) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == '\xA7') {
            pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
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
    messages = std::make_unique<TKeyIndex>();
    std::string file = ResolvePath(NormalizePath(path));
    if (!FileExists(file)) file = LanguagePath("English");
    if (!FileExists(file)) {
        ShowLanguageFileMissing();
        return;
    }
    try {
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

void ApplyLanguage(QObject* form, std::string_view language) {
    std::string path = LanguagePath(language);
    LoadLanguageMessages(path);
    TranslateComponent(form, path);
}

bool TranslateComponent(QObject* form, std::string_view path) {
    std::string file = ResolvePath(NormalizePath(path));
    if (!FileExists(file)) {
        ShowLanguageFileMissing();
        return false;
    }
    TStringList lines;
    try {
        lines.LoadFromFile(file);
    } catch (const Exception&) {
        return false;
    }
    TranslateComponentTree(form, lines);
    return true;
}

void TranslateComponentTree(QObject* form, const TStringList& lines) {
    if (!form) return;
    TKeyIndex index;
    for (int i = 0; i < lines.Count(); ++i) index.Add(lines[i]);
    const std::string formName = S(form->objectName());
    auto entry = [&](const std::string& component, std::string_view property) {
        return index.Find(formName + "." + component + "." + std::string(property));
    };
    auto caption = [&](QObject* c, const std::string& name) {
        SetCaption(c, entry(name, "Caption").value_or(GetCaption(c)));
    };
    auto hint = [&](QObject* c, const std::string& name) {
        SetHint(c, entry(name, "Hint").value_or(GetHint(c)));
    };

    if (IsForm(form)) {
        caption(form, formName);
        hint(form, formName);
    }
    for (QObject* c : form->findChildren<QObject*>()) {
        const std::string name = S(c->objectName());
        if (name.empty()) continue;
        const std::string cls = ClassNameOf(c);
        if (IsOneOf(cls, {"TSpeedItem", "TBitBtn", "TSpeedButton", "TPNGButton", "TGroupBox",
                          "TFlatGroupBox", "TPanel", "TMenuItem", "TCheckBox", "TFlatCheckBox",
                          "TRxSpeedButton", "TFlatButton", "TFlatSpeedButton", "TFlatPanel",
                          "TFlatTitlebar", "TLbSpeedButton"})) {
            caption(c, name);
            hint(c, name);
        } else if (SameText(cls, "TLabel")) {
            hint(c, name);
            // In a label "§" is a line break.
            if (auto text = entry(name, "Caption")) {
                std::string joined;
                std::vector<std::string> pieces = SplitAtSection(*text, false);
                for (std::size_t i = 0; i < pieces.size(); ++i)
                    joined += (i ? "\r\n" : "") + pieces[i];
                SetCaption(c, joined);
            }
        } else if (IsOneOf(cls, {"TSecretPanel", "THintBox"})) {
            hint(c, name);
            if (auto text = entry(name, "Lines")) {
                std::vector<std::string> pieces = SplitAtSection(*text, true);
                if (auto* box = qobject_cast<THintBox*>(c)) {
                    TStringList lines;
                    for (std::string& p : pieces) lines.Add(std::move(p));
                    box->SetLines(lines);
                } else if (auto* panel = qobject_cast<TSecretPanel*>(c)) {
                    panel->SetLines(ToQStringList(pieces));
                }
            }
        } else if (IsOneOf(cls, {"TComboBox", "TFlatComboBox"})) {
            hint(c, name);
            if (auto text = entry(name, "Items")) {
                auto* combo = static_cast<QComboBox*>(c);
                combo->clear();
                combo->addItems(ToQStringList(SplitAtSection(*text, false)));
            }
        } else if (c->inherits("TEdit")) {
            caption(c, name);
            hint(c, name);
        } else if (c->inherits("TListView")) {
            auto* view = static_cast<QTreeWidget*>(c);
            QTreeWidgetItem* header = view->headerItem();
            for (int n = 0; header && n < view->columnCount(); ++n)
                if (auto text = entry(name + ".Col_" + std::to_string(n), "Caption"))
                    header->setText(n, Q(*text));
        } else if (c->inherits("TantAngleLabel") || c->inherits("TantLabel") ||
                   c->inherits("TTabSheet")) {
            caption(c, name);
            hint(c, name);
        }
    }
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
    if (!DirectoryExists(dir)) ForceDirectories(dir);
    TStringList names;
    for (const std::string& name : ListFolder(dir, "*.lng")) names.Add(FileNameWithoutExt(name));
    return names;
}

TStringList ListLanguages() {
    return ListLanguageFiles(AppSubDir("Langs"));
}

TSimpleDictionary::~TSimpleDictionary() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) delete it->object;
}

void TSimpleDictionary::Add(std::string_view key, std::string_view value) {
    entries_.push_back({std::string(key), std::string(value), true, nullptr});
}

void TSimpleDictionary::AddObject(std::string_view key, TObject* object) {
    entries_.push_back({std::string(key), {}, false, object});
}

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
