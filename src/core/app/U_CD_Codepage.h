#pragma once
// Text in the 8-bit Windows code pages of older files, turned into UTF-8.

#include <string>
#include <string_view>

namespace zavrin {

// Well-formed UTF-8: no stray or overlong sequences, no surrogates.
bool Is_Valid_Utf8(std::string_view text);

std::string Cp1251_To_Utf8(std::string_view bytes); // Cyrillic
std::string Cp1252_To_Utf8(std::string_view bytes); // Western European
// Any Windows single-byte code page (874, 1250..1258, ...): 1251 and 1252 from our own tables,
// the others through the C library's converter; a code page it does not know reads as 1252.
std::string Codepage_To_Utf8(int codepage, std::string_view bytes);

// The code page of catalogue table files written in the older 8-bit form ("[Options]
// Legacy_Codepage" of the settings; 1252 until they are read).
constexpr int Default_Legacy_Codepage = 1252;
int Legacy_Codepage();
void Set_Legacy_Codepage(int codepage);

} // namespace zavrin
