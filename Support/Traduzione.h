// The component texts of the chosen language applied to a form and what it owns (see
// Lingua.h for the language files).
#pragma once

#include <string_view>

#include "platform/base/StringList.h"

class QObject;

// Loads the language's messages, then translates the form and what it owns.
void ApplyLanguage(QObject* form, std::string_view language);
bool TranslateComponent(QObject* form, std::string_view path);
void TranslateComponentTree(QObject* form, const TStringList& lines);
