#pragma once
// The one rule for comparing names without regard to case, everywhere in the core: both sides in
// upper case by Unicode's simple case mapping (so "ς" and "σ" are the same, as are "ſ" and "s"),
// then compared byte for byte. Bytes that are not UTF-8 stand for themselves.

#include <string>
#include <string_view>

namespace zavrin {

// Appends text in upper case.
void Upper_Case_Append(std::string_view text, std::string& out);
std::string Upper_Case(std::string_view text);

bool Same_Text_No_Case(std::string_view a, std::string_view b);
// -1, 0 or 1, as the upper-case texts compare byte by byte.
int Compare_No_Case(std::string_view a, std::string_view b);
bool Starts_With_No_Case(std::string_view text, std::string_view prefix);

// The Unicode version of the case mapping: what was upper-cased under another one is done again.
std::string_view Case_Mapping_Version();

} // namespace zavrin
