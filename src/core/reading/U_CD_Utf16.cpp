/*
 * Turns UTF-16 bytes of either order into UTF-8. Utf16_To_Utf8 builds code units from byte pairs,
 * joins surrogates and passes the code points to Append_Utf8, which picks a length of one to four
 * bytes and puts U+FFFD for values UTF-8 cannot carry.
 */
#include "reading/U_CD_Utf16.h"

namespace zavrin {

void Append_Utf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16_To_Utf8(const uint8_t* p, size_t units, bool big_endian) {
    auto unit = [&](size_t i) -> uint32_t {
        return big_endian ? (uint32_t(p[2 * i]) << 8 | p[2 * i + 1])
                          : (uint32_t(p[2 * i + 1]) << 8 | p[2 * i]);
    };
    std::string out;
    // A lower bound: a unit yields at least one byte, and a pair yields four.
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                Append_Utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        Append_Utf8(out, u); // a lone surrogate turns into U+FFFD there
    }
    return out;
}

} // namespace zavrin
