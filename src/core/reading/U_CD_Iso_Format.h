#pragma once
// Volume descriptors of ISO 9660 and Joliet, shared by volume identification and the ISO reader.

#include "reading/U_CD_Byte_Source.h"

#include <array>
#include <cstdint>

namespace zavrin {

constexpr uint32_t Iso_Sector = 2048;
using TIso_Sector = std::array<uint8_t, Iso_Sector>;

struct TIso_Descriptors {
    bool Has_Primary = false;
    bool Has_Joliet = false;
    TIso_Sector Primary{};
    TIso_Sector Joliet{};
    // The descriptor Windows uses: Joliet when there is one.
    const TIso_Sector& Chosen() const { return Has_Joliet ? Joliet : Primary; }
};

// Reads the descriptor set that starts at sector base+16. False when there is neither a primary
// nor a Joliet descriptor.
bool Read_Iso_Descriptors(TByte_Source& src, uint64_t base, TIso_Descriptors& out);

// What a file holds, judged by its content whatever its name: an image whose folders we list
// (ISO 9660 descriptors, with or without UDF beside them), a UDF volume alone, or neither.
enum class TImage_Content { Iso9660, Udf_Only, Other };
TImage_Content Disc_Image_Content(TByte_Source& src);

inline uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) {
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

} // namespace zavrin
