// Status labels of the forms: a message in red on the control, and the field-format error.
#pragma once

#include <string>
#include <string_view>

class QWidget;

std::string SetErrorLabel(QWidget* control, std::string_view text);
std::string SetErrorLabelAndFocus(QWidget* label, std::string_view text, QWidget* focus);
std::string ShowFieldFormatError(QWidget* label);
