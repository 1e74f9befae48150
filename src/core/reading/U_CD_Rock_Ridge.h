#pragma once
// Rock Ridge: the POSIX names, modes and symbolic links that an ISO 9660 image keeps in the system
// use area of each directory record (as System Use Sharing Protocol entries). The Linux kernel
// shows a disc by them, so a disc read from its sectors is catalogued by them too.

#include "reading/U_CD_Byte_Source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zavrin {

// What a record's entries say; each part only when the record has it.
struct TRock_Ridge_Info {
    std::optional<std::string> Name; // NM, its pieces joined
    std::optional<std::string> Link; // SL: the target of a symbolic link, as text
    std::optional<uint32_t> Mode;    // PX: the POSIX file mode
    // RE: a folder moved here from deeper down; it is shown where its CL entry stands, not here.
    bool Relocated = false;
    // CL: this record stands for the folder that was moved to this extent.
    std::optional<uint32_t> Child_Extent;
};

// The system use area of a directory record (after its name and the pad byte), or empty when the
// record holds none. record points at the record's first byte, whose length byte decides.
struct TSystem_Use {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};
TSystem_Use System_Use_Of(const uint8_t* record);

// The bytes to skip at the start of every record's system use area when the root folder's "."
// record (given as its system use area) holds the SP entry that starts Rock Ridge; none otherwise.
std::optional<size_t> Rock_Ridge_Skip(TSystem_Use root_dot);

// Reads a record's entries, following continuation areas (CE) on the medium. Damaged entries end
// the reading of that record: what was read stays. Continuation areas are read at most
// Max_Continuations times per record, each at most one sector, so a loop of them ends; each read
// also takes one from reads_left, the walk's budget, and none is made when it is spent.
inline constexpr int Max_Continuations = 16;
TRock_Ridge_Info Read_Rock_Ridge(TSystem_Use area, size_t skip, TByte_Source& src, uint64_t& reads_left);

} // namespace zavrin
