/*
 * Turns UTF-8 text into upper case and compares names by that form. Upper_Case_Append does the
 * work: it takes the leading ASCII run eight bytes at a time, looks two-byte characters up in a
 * table and gives the rest to utf8proc. Compare_No_Case walks both texts in place while they are
 * ASCII and goes over to Upper_Case at the first other byte. The quick ways must give the same
 * result as the slow one, or equal names would compare as different.
 */
#include "app/U_CD_Case.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace zavrin {
namespace {

// Has 128 entries only, so a byte must be tested to be below 0x80 before it is used as an index.
struct TAscii_Upper {
    unsigned char Map[128];
    constexpr TAscii_Upper() : Map() {
        for (int c = 0; c < 128; ++c) Map[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
};
constexpr TAscii_Upper Ascii_Upper;

// Eight ASCII bytes in upper case at once: 0x20 off every byte from 'a' to 'z'.
inline uint64_t Upper_Ascii8(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    // Needs every byte below 0x80: then the largest sum is 0x7F + 0x1F = 0x9E, and nothing carries
    // into the next byte. The top bit of a byte tells the answer, here "at least 'a'", in the next
    // line "past 'z'".
    const uint64_t ge_a = w + ones * (0x80 - 'a');
    const uint64_t gt_z = w + ones * (0x80 - 'z' - 1);
    // The top bit 0x80 moved right by two is 0x20. For 'b', 0x62 + 0x1F = 0x81 sets the bit and
    // 0x62 + 5 = 0x67 does not, so 0x62 becomes 0x42, 'B'.
    return w ^ (((ge_a & ~gt_z) & (ones * 0x80)) >> 2);
}

// Upper case of every character written in two bytes (Latin, Greek, Cyrillic, ...), looked up
// once.
struct TTwo_Byte_Upper {
    int32_t Map[0x800];
    TTwo_Byte_Upper() {
        for (int32_t cp = 0; cp < 0x800; ++cp) Map[cp] = cp < 0x80 ? cp : utf8proc_toupper(cp);
    }
};
const TTwo_Byte_Upper& Two_Byte_Upper() {
    // Built on the first call; C++ makes that initialisation safe when several threads arrive
    // together.
    static const TTwo_Byte_Upper table;
    return table;
}

} // namespace

void Upper_Case_Append(std::string_view text, std::string& out) {
    const size_t n = text.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    // Most names are ASCII: copy the ASCII start at once and upper-case it in place.
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        // Some byte of this block is not ASCII; the byte loop below finds which one.
        if (w & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    {
        const size_t base = out.size();
        // The text must not lie inside out: the append may move out's buffer, and s is still read
        // afterwards.
        out.append(text.data(), i);
        char* w = out.data() + base;
        size_t k = 0;
        for (; k + 8 <= i; k += 8) {
            uint64_t v;
            std::memcpy(&v, w + k, 8);
            v = Upper_Ascii8(v);
            std::memcpy(w + k, &v, 8);
        }
        for (; k < i; ++k) w[k] = static_cast<char>(Ascii_Upper.Map[s[k]]);
    }
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(Ascii_Upper.Map[c]));
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // For "я", bytes D1 8F, the index is 0x11 << 6 | 0x0F = 0x44F; the table gives 0x42F,
            // written as D0 AF.
            const int32_t up = Two_Byte_Upper().Map[((c & 0x1F) << 6) | (s[i + 1] & 0x3F)];
            // An upper case may need another length: "ſ" (U+017F) becomes the single byte "S".
            // Such characters take the general way below.
            if (up >= 0x80 && up < 0x800) {
                const char two[2] = {static_cast<char>(0xC0 | (up >> 6)),
                                     static_cast<char>(0x80 | (up & 0x3F))};
                out.append(two, 2);
                i += 2;
                continue;
            }
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t len = utf8proc_iterate(s + i, utf8proc_ssize_t(n - i), &cp);
        if (len <= 0) {
            // A byte that starts no valid character is copied as it is, and reading resumes at the
            // very next byte.
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_toupper(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), size_t(m));
        i += size_t(len);
    }
}

std::string Upper_Case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Upper_Case_Append(text, out);
    return out;
}

int Compare_No_Case(std::string_view a, std::string_view b) {
    // ASCII on both sides compares in place; from the first other byte on, by the upper-case texts.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 0x80 || y >= 0x80) {
            // All before i was equal ASCII, so both cuts fall between characters and the rest
            // alone decides the order.
            const std::string ua = Upper_Case(a.substr(i)), ub = Upper_Case(b.substr(i));
            const int r = ua.compare(ub);
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        x = Ascii_Upper.Map[x];
        y = Ascii_Upper.Map[y];
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is the start of the other: the shorter sorts first, "ab" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool Same_Text_No_Case(std::string_view a, std::string_view b) {
    return Compare_No_Case(a, b) == 0;
}

bool Starts_With_No_Case(std::string_view text, std::string_view prefix) {
    // Both sides are converted first because lengths can change with the case; an empty prefix
    // fits any text.
    return Upper_Case(text).starts_with(Upper_Case(prefix));
}

std::string_view Case_Mapping_Version() {
    return utf8proc_unicode_version();
}

} // namespace zavrin
