/*
 * Puts a red message on a control and returns the same text, so that a caller can show and keep it
 * in one expression.
 */
#include "Support/EtichetteStato.h"

#include <QPalette>
#include <QWidget>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"

std::string SetErrorLabel(QWidget* control, std::string_view text) {
    if (control) {
        QPalette palette = control->palette();
        // Labels draw with WindowText, edit fields with Text.
        palette.setColor(QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::Text, Qt::red);
        control->setPalette(palette);
        SetCaption(control, text);
    }
    return std::string(text);
}

std::string SetErrorLabelAndFocus(QWidget* label, std::string_view text, QWidget* focus) {
    // Empty text clears the label without moving the focus.
    if (!text.empty() && focus) FocusControlOnPage(focus);
    return SetErrorLabel(label, text);
}

std::string ShowFieldFormatError(QWidget* label) {
    return SetErrorLabel(label, "Il campo specificato non è nel formato corretto");
}
