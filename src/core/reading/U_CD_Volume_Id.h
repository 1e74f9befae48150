#pragma once
// What the catalogue needs to know of a volume, read from its own descriptors so that
// serial numbers and labels match what Windows shows for the same medium.

#include "reading/U_CD_Byte_Source.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zavrin {

struct TVolume_Info {
    std::string Label; // UTF-8
    uint32_t Serial = 0;
    std::string File_System; // "CDFS", "UDF", "FAT", "FAT32", "exFAT", "NTFS"
    uint64_t Total_Size = 0;
    uint64_t Free_Space = 0;
};

// Tries UDF, ISO 9660/Joliet, FAT12/16, FAT32, exFAT and NTFS in that order.
// session_start_sector: first sector of the last session of a multi-session disc (0 for an image).
// Empty when no known file system is found.
std::optional<TVolume_Info> Identify_Volume(TByte_Source& src, uint64_t session_start_sector = 0);

// Eight upper-case hexadecimal digits, as the catalogue shows serial numbers.
std::string Serial_Str(uint32_t serial);

} // namespace zavrin
