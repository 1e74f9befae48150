#pragma once
// Names under which a disk's stored media-type code is shown.

#include <string>

namespace zavrin {

constexpr int CD_Type_Count = 3;
// Indexed by media-type code: 0 no volume read, 1 unknown (never produced), 2 a volume was read.
extern const char* const CD_Type_Names[CD_Type_Count];

constexpr int CD_Type_None = 0;
constexpr int CD_Type_Unknown = 1;
constexpr int CD_Type_CDR = 2;

// The name for any stored code; codes outside the table show as "?".
std::string CD_Type_Name(int code);

} // namespace zavrin
