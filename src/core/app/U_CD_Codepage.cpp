/*
 * Turns 8-bit text into UTF-8 and tells whether bytes are already well-formed UTF-8.
 * Codepage_To_Utf8 picks the way: 1251 and 1252 go through the built-in tables and Decode, pure
 * ASCII is returned as it is, and other code pages go through iconv, with 1252 as the fallback
 * when iconv cannot open them. The legacy code page is one number shared by the whole process; the
 * conversions do not read it, so a caller passes the code page it wants.
 */
#include "app/U_CD_Codepage.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <string>

namespace zavrin {
namespace {

// The characters of bytes 0x80..0xFF. Bytes the code page leaves undefined stand for the control
// character of the same number, as the system's own conversion does.
const uint16_t Cp1251_High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

const uint16_t Cp1252_High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Every character of these code pages lies in the first plane: two or three bytes.
void Append_Utf8(std::string& out, uint16_t cp) {
    // Expects a character from 0x80 up, as both tables hold; ASCII would come out in an overlong
    // form. 0x0416 gives D0 96, and 0x20AC takes the longer branch and gives E2 82 AC.
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The table must have 128 entries, one for each byte from 0x80 to 0xFF, so the index needs no
// check.
std::string Decode(std::string_view bytes, const uint16_t* high) {
    std::string out;
    // A first guess, not a limit: characters from 0x800 up take three bytes and let the string
    // grow.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            Append_Utf8(out, high[b - 0x80]);
    }
    return out;
}

} // namespace

// Reads one character per round and stops at the first fault; empty text is valid.
bool Is_Valid_Utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        // min is the smallest value that needs this length. C0 AF would give 0x2F, below 0x80, and
        // is refused as overlong.
        uint32_t cp, min;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, min = 0x10000;
        } else {
            // A continuation byte, 0x80 to 0xBF, or a byte from 0xF8 up cannot start a character.
            return false;
        }
        // A character cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string Cp1251_To_Utf8(std::string_view bytes) {
    return Decode(bytes, Cp1251_High);
}

std::string Cp1252_To_Utf8(std::string_view bytes) {
    return Decode(bytes, Cp1252_High);
}

namespace {
// Atomic, so that one thread may set it while others read. Relaxed order is enough because no
// other data is published through this number.
std::atomic<int> Legacy_Codepage_Value{Default_Legacy_Codepage};
} // namespace

int Legacy_Codepage() {
    return Legacy_Codepage_Value.load(std::memory_order_relaxed);
}

void Set_Legacy_Codepage(int codepage) {
    // Zero or a negative number puts the default back; a positive one is stored without a check
    // that a converter for it exists.
    Legacy_Codepage_Value.store(codepage > 0 ? codepage : Default_Legacy_Codepage, std::memory_order_relaxed);
}

std::string Codepage_To_Utf8(int codepage, std::string_view bytes) {
    if (codepage == 1251) return Cp1251_To_Utf8(bytes);
    if (codepage == 1252) return Cp1252_To_Utf8(bytes);
    bool ascii = true;
    // Such text needs no converter. Empty text also counts as ASCII, so the code below has at
    // least one byte to convert.
    for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
    // iconv knows the code pages by names such as "CP1250".
    const std::string name = "CP" + std::to_string(codepage);
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return Cp1252_To_Utf8(bytes);
    // Four bytes is the longest UTF-8 character, so a single-byte code page cannot run out of
    // room.
    std::string out(bytes.size() * 4, '\0');
    // iconv wants a pointer to non-const, although it only reads the input.
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* to = out.data();
    size_t out_left = out.size();
    while (in_left > 0) {
        // iconv moves in, to and both counters itself. After an error they stand at the byte that
        // failed, so the next round goes on from there; any other result means the whole input was
        // taken.
        if (::iconv(cd, &in, &in_left, &to, &out_left) != static_cast<size_t>(-1)) break;
        // Other errors end the loop, and what was converted so far is returned.
        if (errno != EILSEQ && errno != EINVAL) break;
        // A byte the code page leaves undefined: U+FFFD, as a reader of such a file would see.
        if (out_left < 3) break;
        *to++ = static_cast<char>(0xEF), *to++ = static_cast<char>(0xBF), *to++ = static_cast<char>(0xBD);
        out_left -= 3;
        // Without stepping over the byte, iconv would stop at it again in the next round.
        ++in, --in_left;
    }
    ::iconv_close(cd);
    // Cuts off the unused tail: 10 bytes in make room for 40, and with 28 left over the result is
    // 12 long.
    out.resize(out.size() - out_left);
    return out;
}

} // namespace zavrin
