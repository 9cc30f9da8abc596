/*
 * Replaces the visible texts of a form and its named descendants with those of a language file.
 * The file's lines are indexed once, then each object is looked up by form name, component name
 * and property, and its class decides which properties are read and how they are set. Captions and
 * hints without an entry are set back to their present text, so a partial file leaves the rest as
 * it was.
 */
#include "Support/Traduzione.h"

#include <QComboBox>
#include <QObject>
#include <QStringList>
#include <QTreeWidget>

#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

QStringList ToQStringList(const std::vector<std::string>& pieces) {
    QStringList list;
    for (const std::string& p : pieces) list.append(Q(p));
    return list;
}

// Ignores case, as SameText does.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameText(name, n)) return true;
    return false;
}

}  // namespace

void ApplyLanguage(QObject* form, std::string_view language) {
    std::string path = LanguagePath(language);
    LoadLanguageMessages(path);
    // The result is dropped: a missing file has been announced by then, and a file that cannot be
    // read leaves the form untranslated without a message.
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
    TLanguageKeys index;
    for (int i = 0; i < lines.Count(); ++i) index.Add(lines[i]);
    const std::string formName = S(form->objectName());
    // Builds keys such as "FormX.BtnOk.Caption" from the objects' names, so renaming a form or
    // component in code cuts it off from its entries.
    auto entry = [&](const std::string& component, std::string_view property) {
        return index.Find(formName + "." + component + "." + std::string(property));
    };
    auto caption = [&](QObject* c, const std::string& name) {
        SetCaption(c, entry(name, "Caption").value_or(GetCaption(c)));
    };
    auto hint = [&](QObject* c, const std::string& name) {
        SetHint(c, entry(name, "Hint").value_or(GetHint(c)));
    };

    // The form's own texts use its name twice, as in "FormX.FormX.Caption".
    if (IsForm(form)) {
        caption(form, formName);
        hint(form, formName);
    }
    // The search is recursive, so controls nested in panels are reached and keyed directly under
    // the form, without their panel's name. Unnamed objects cannot have a key and are skipped.
    for (QObject* c : form->findChildren<QObject*>()) {
        const std::string name = S(c->objectName());
        if (name.empty()) continue;
        // The tests down to the combo boxes compare the exact class name, while the later ones use
        // inherits() and so accept derived classes too. A new control class has to be added to a
        // branch, or its texts stay untranslated.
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
                // A caption "One§Two" becomes "One", CR LF, "Two"; the break goes before each
                // piece but the first, so none trails.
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
                // The two classes share the "Lines" property but take different list types, hence
                // the casts.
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
                // Done only when an entry exists, so an untranslated combo box keeps its items.
                // Clearing also loses the current selection, so a choice has to be set after
                // translating.
                combo->clear();
                combo->addItems(ToQStringList(SplitAtSection(*text, false)));
            }
        } else if (c->inherits("TEdit")) {
            caption(c, name);
            hint(c, name);
        } else if (c->inherits("TListView")) {
            auto* view = static_cast<QTreeWidget*>(c);
            QTreeWidgetItem* header = view->headerItem();
            // Columns are keyed from 0, as in "FormX.Lista.Col_0.Caption"; a column without an
            // entry keeps its heading.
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
