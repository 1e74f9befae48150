#pragma once
// Folder listings of an ISO 9660 image or disc read straight from its sectors.

#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Copy_Source.h"
#include "reading/U_CD_Medium.h"

#include <cstdint>
#include <memory>

namespace zavrin {

// A TMedium_Reader over an ISO 9660 image or disc; uses the Joliet tree when there is one.
// session_start_sector: first sector of the last session (0 for an image). Null when not ISO 9660.
std::unique_ptr<TMedium_Reader> Open_Iso_Medium(std::unique_ptr<TByte_Source> src,
                                                uint64_t session_start_sector = 0);

// The files of an ISO 9660 image or disc for copying, read through their extents (files recorded
// in several extents are read whole); the Joliet tree when there is one. Null when not ISO 9660.
std::unique_ptr<TCopy_Source> Open_Iso_Copy_Source(std::unique_ptr<TByte_Source> src,
                                                   uint64_t session_start_sector = 0);

} // namespace zavrin
