#include "reading/U_CD_Iso_Format.h"

#include <cstring>

namespace zavrin {

namespace {
// A real set has a handful of descriptors; this only stops a damaged one from being read to its end.
constexpr int Max_Descriptors = 256;

bool Is_Joliet_Escape(const uint8_t* d) {
    return d[88] == 0x25 && d[89] == 0x2F && (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
}
} // namespace

bool Read_Iso_Descriptors(TByte_Source& src, uint64_t base, TIso_Descriptors& out) {
    out = TIso_Descriptors{};
    TIso_Sector d;
    for (int i = 0; i < Max_Descriptors; ++i) {
        uint64_t sector = base + 16 + uint64_t(i);
        if (sector > src.Size() / Iso_Sector) break;
        if (!src.Read_At(sector * Iso_Sector, d.data(), d.size())) break;
        if (std::memcmp(d.data() + 1, "CD001", 5) != 0 || d[6] != 1 || d[0] == 255) break;
        if (d[0] == 1 && !out.Has_Primary) {
            out.Primary = d;
            out.Has_Primary = true;
        } else if (d[0] == 2 && !out.Has_Joliet && Is_Joliet_Escape(d.data())) {
            out.Joliet = d;
            out.Has_Joliet = true;
        }
    }
    return out.Has_Primary || out.Has_Joliet;
}

TImage_Content Disc_Image_Content(TByte_Source& src) {
    TIso_Descriptors ds;
    if (Read_Iso_Descriptors(src, 0, ds)) return TImage_Content::Iso9660;
    // UDF's volume recognition sequence lies where ISO 9660's descriptors would.
    TIso_Sector d;
    for (uint64_t sector = 16; sector < 32 && (sector + 1) * Iso_Sector <= src.Size(); ++sector) {
        if (!src.Read_At(sector * Iso_Sector, d.data(), d.size())) break;
        if (std::memcmp(d.data() + 1, "NSR02", 5) == 0 || std::memcmp(d.data() + 1, "NSR03", 5) == 0)
            return TImage_Content::Udf_Only;
    }
    return TImage_Content::Other;
}

} // namespace zavrin
