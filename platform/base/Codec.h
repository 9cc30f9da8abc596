// The one codec between the program's Windows-1252 text and the outside: Qt's QString for
// every widget, UTF-8 where a file is UTF-8. Characters Windows-1252 cannot hold become "?",
// as the Windows code-page conversion does; the five undefined bytes 81 8D 8F 90 9D map to the
// control characters of the same value, as Windows maps them.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace Cp1252 {

char32_t ToUnicode(unsigned char byte);
// The Windows-1252 byte for a code point, or '?' when there is none.
char FromUnicode(char32_t codePoint);

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);
std::string ToUtf8(std::string_view text);
// Invalid UTF-8 sequences become "?".
std::string FromUtf8(std::string_view utf8);

}  // namespace Cp1252

// Short forms for widget code: Q("Totale") and S(lineEdit->text()).
inline QString Q(std::string_view text) { return Cp1252::ToQString(text); }
inline std::string S(const QString& text) { return Cp1252::FromQString(text); }
