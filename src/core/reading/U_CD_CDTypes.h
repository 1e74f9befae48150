#pragma once
// Names under which a disk's stored media-type code is shown.

#include <string>

namespace zavrin {

constexpr int CD_Type_Count = 7;
// Indexed by media-type code: 0 no volume read, 1 unknown (never produced), 2 a disc. The codes
// after those name what else a disk can be read from; older catalogues hold only the first three.
extern const char* const CD_Type_Names[CD_Type_Count];

constexpr int CD_Type_None = 0;
constexpr int CD_Type_Unknown = 1;
constexpr int CD_Type_CDR = 2;
constexpr int CD_Type_USB_Stick = 3;
constexpr int CD_Type_Hard_Disk = 4;
constexpr int CD_Type_Folder = 5;
constexpr int CD_Type_Image = 6;

// What a disk was read from, as the drive layer tells it.
enum class TMedium_Kind { Disc, Removable, Hard_Disk, Folder, Image };

// The media-type code stored for a disk read from that kind of medium.
int CD_Type_For(TMedium_Kind kind);

// The name for any stored code; codes outside the table show as "?".
std::string CD_Type_Name(int code);

} // namespace zavrin
