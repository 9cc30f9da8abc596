// Text written into HTML: the four characters that would read as markup become entities, every
// other byte stays as it is (the page declares its 8-bit code page).
#pragma once

#include <string>
#include <string_view>

std::string HtmlEscape(std::string_view text);
