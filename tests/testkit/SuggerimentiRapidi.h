// The quick hints a window lacks in a hint file: one "[Form] Control" entry for each control
// that shows a hint when it gets the focus and has no text for it, so that a failing check
// names exactly what to add to "Helper.ini".
#pragma once

#include <QStackedWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "Support/Help.h"
#include "platform/base/Codec.h"
#include "platform/ini/IniFile.h"

// Whether the control can take the focus in the window: neither it nor a panel around it is kept
// hidden, a tab page not shown yet counting as shown.
inline bool RaggiungibileIn(QWidget* control, QWidget* form) {
    if (control->focusPolicy() == Qt::NoFocus) return false;
    for (QWidget* w = control; w && w != form; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget())) return false;
    return true;
}

inline std::vector<std::string> SuggerimentiMancanti(QWidget* form, const std::string& helperIni) {
    TIniFile hints(helperIni, false);
    const std::string section = S(form->objectName());
    std::vector<std::string> mancanti;
    for (QWidget* control : QuickHintControls(form)) {
        // A control the window keeps hidden or out of the focus chain never shows its hint.
        if (!RaggiungibileIn(control, form)) continue;
        const std::string key = S(control->objectName());
        if (key.empty() || hints.ReadString(section, key, "").empty())
            mancanti.push_back("[" + section + "] " + (key.empty() ? "(senza nome)" : key));
    }
    return mancanti;
}
