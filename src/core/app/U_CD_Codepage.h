#pragma once
// Text in the 8-bit Windows code pages of older files, turned into UTF-8.

#include <string>
#include <string_view>

namespace zavrin {

// Well-formed UTF-8: no stray or overlong sequences, no surrogates.
bool Is_Valid_Utf8(std::string_view text);

std::string Cp1251_To_Utf8(std::string_view bytes); // Cyrillic
std::string Cp1252_To_Utf8(std::string_view bytes); // Western European

} // namespace zavrin
