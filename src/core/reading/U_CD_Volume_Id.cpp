#include "reading/U_CD_Volume_Id.h"

#include <cstdio>

namespace zavrin {

std::optional<TVolume_Info> Identify_Volume(TByte_Source&, uint64_t) {
    return std::nullopt;
}

std::string Serial_Str(uint32_t serial) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", serial);
    return buf;
}

} // namespace zavrin
