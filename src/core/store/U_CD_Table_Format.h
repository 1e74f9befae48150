#pragma once
// The table file format. Every catalogue table (groups, disks, and each disk's folders and files)
// is stored as one table file, and this module is the only place that knows its layout: the
// table engine's loader and writer, the field-layout reader behind `zavrin-cli dump` and the
// search's record walker all go through it, so what one of them accepts the others accept too.
//
// LAYOUT
//
// All numbers are little-endian; int16/int32 are two's complement. A file is a header, one
// descriptor per stored field, then the records up to the end of the file. There is no record
// count and no trailer.
//
//   Header
//     offset 0   3 bytes   "Ver"
//     offset 3   8 bytes   double version, 1.4 (66 66 66 66 66 66 F6 3F)
//     offset 11  4 bytes   int32 N, the number of descriptors
//   An older variant has no header: the file starts with N at offset 0. A version of 0 or less
//   (and the older variant) means that fixed-width values carry no has-value byte.
//
//   Descriptor, N times, one after the other
//     offset 0   4 bytes   int32 value width: string size + 1; 2, 4 or 8 for the fixed-width
//                          kinds; 0 for memo-like kinds
//     offset 4   2 bytes   int16 kind code (TKind_Code below; -1 for a kind without a code)
//     offset 6   2 bytes   int16 L, the name's length with its terminating zero, 1..255
//     offset 8   L bytes   the name and a zero byte
//   A descriptor cut off by the end of the file ends the list; a name length outside 1..255, or
//   more than Max_Fields descriptors, marks the file damaged, and no record of it is read.
//
//   Record: one value per descriptor, in descriptor order, nothing between values or records.
//     string (code 1)      int32 S, then S bytes ending in a zero byte: the text in UTF-8
//                          (in a file of the older 8-bit form, one byte per character). The
//                          width counts characters: at most width - 1 of them, so S is at
//                          most 4 * (width - 1) + 1 bytes. A reader keeps the text up to its
//                          first zero byte and at most width - 1 characters of it.
//     memo-like (13..19)   int32 B >= 0, then B bytes of text (no bound but the file's end)
//     any other kind       the has-value byte (only when the version is > 0), then exactly
//                          `width` bytes; a width of 0 or less is damage
//   Which of the first two forms a value takes is decided by the reader's own field of that name
//   (a field it does not know: by the stored code).
//
// A RECORD CUT SHORT (a value that does not fit in the bytes left, a negative length, a string
// longer than 4 * (width - 1) + 1 bytes, a fixed width of 0 or less) is dropped and ends the reading; the
// complete records before it count. Every reader applies exactly this rule through Read_Record.
//
// THE CHECKSUM TABLE "hashes_N.dat" (beside folders_N.dat and files_N.dat of disk N, optional)
// is a table file of this same format with the fields ID, State, Hash_0..Hash_3, Offset,
// Offset_High (ftInteger each) and Error (ftString[120]); see U_CD_Hash_Table.h. ID is a file's
// ID in files_N.dat; State 1 is a content read whole, whose 128-bit XXH3 is Hash_3:Hash_2:Hash_1:
// Hash_0 (most significant 32 bits first), State 2 a content that could not be read, Offset and
// Offset_High the offset where reading stopped, Error the system's word. Readers that know only
// the folder and file tables never open it.
//
// THE ARCHIVE FIELDS of folders_N.dat, "Archive" and "Archive_State" (ftInteger each, after
// "Size_High"), say which folders hold the members of an archive file on the medium. The members
// are stored as ordinary folders and files below a folder named like the archive (its root), in
// the folder that holds the archive's own file record, so a reader that knows nothing of these
// fields sees them as plain folders and files. A root's "Archive" is the ID of the archive's file
// record (> 0) and its "Archive_State" says how the listing went (bits of TArchive_State in
// U_CD_Dm_Disk.h); every folder below a root has "Archive" -1; a plain folder has 0 or null, as
// every folder of a table written before these fields. The root's Size, Sub_Folders and
// Sub_Files count its members; the folders above it count the archive only as its file.
//
// Example: the group table (Id ftAutoInc, Name ftString[50], Create_Date ftDateTime, Disk_Count
// ftInteger, Disks_Size ftFloat, Parent ftInteger) has a 112-byte head, and the group 1 "Films"
// is the 43 bytes 01 01000000 | 06000000 46696C6D7300 | 01 00009163 60BBCC42 | 01 02000000 |
// 01 0000000000 4A9340 | 01 00000000.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace zavrin {

// The field kinds of the dataset interface, in its own order (not the file's codes).
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
};

namespace table_format {

inline constexpr char Signature[3] = {'V', 'e', 'r'};
inline constexpr double Version = 1.4;
inline constexpr int Max_Name_Length = 255; // with the terminating zero
// No table of the catalogue has more than a few dozen fields; a file declaring more than this is
// not one of ours and is refused whole rather than read field by field.
inline constexpr int32_t Max_Fields = 1024;

enum TKind_Code : int16_t {
    code_Other = -1,
    code_String = 1,
    code_Smallint,
    code_Integer,
    code_Word,
    code_Boolean,
    code_Float,
    code_Currency,
    code_BCD,
    code_Date,
    code_Time,
    code_DateTime,
    code_AutoInc,
    code_Blob, // 13..19: the memo-like kinds
    code_Memo,
    code_Graphic,
    code_FmtMemo,
    code_ParadoxOle,
    code_DBaseOle,
    code_TypedBinary,
};

constexpr bool Is_Memo_Code(int code) {
    return code >= code_Blob && code <= code_TypedBinary;
}
constexpr bool Is_Length_Code(int code) {
    return code == code_String || Is_Memo_Code(code);
}
bool Is_Memo_Like(TFieldType type);
int16_t Kind_Code(TFieldType type);
TFieldType Kind_Of_Code(int code); // ftUnknown for a code that names no kind
const char* Kind_Name(int code);   // "ftString", ..., or "unknown"
// Value width of a fixed-width kind; -1 for a kind stored with a length or not stored at all.
int Fixed_Width(TFieldType type);

struct TDescriptor {
    int32_t Width = 0;
    int16_t Code = 0;
    std::string_view Name; // the bytes before the first zero; points into the image
};

struct THeader {
    bool Has_Header = false;
    bool Flags = false;    // fixed-width values carry a has-value byte
    bool Damaged = false;  // an impossible descriptor: no record can be trusted
    bool Cut = false;      // the file ends inside the header or the descriptors
    int32_t Declared = 0;  // the descriptor count the file declares
    bool Too_Many = false; // more than Max_Fields declared: nothing of it is read (also Damaged)
    std::vector<TDescriptor> Descriptors;
    size_t Records_Start = 0; // where the first record begins
};

THeader Read_Header(std::span<const uint8_t> image);

// Appends the header for count descriptors, then one descriptor at a time.
void Write_Header(std::vector<uint8_t>& out, int32_t count);
void Write_Descriptor(std::vector<uint8_t>& out, int32_t width, int16_t code, std::string_view name);

// The most bytes a string of width w may take: w - 1 characters of up to 4 bytes, and the zero.
constexpr int64_t Max_Text_Bytes(int32_t width) {
    return width <= 1 ? width : int64_t(width - 1) * 4 + 1;
}

// What is kept of a stored text: up to its first zero byte, at most max_chars characters, never
// a part of a character.
inline std::string_view Cut_Text(std::string_view text, size_t max_chars) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() <= max_chars) return text; // no more bytes than allowed characters
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue; // inside a character
        if (chars++ == max_chars) return text.substr(0, i);
    }
    return text;
}

// How the values of one descriptor are read.
struct TValue_Rule {
    int32_t Width = 0;
    bool Length_Kind = false; // stored with an int32 length
    bool Bounded = true;      // a string: its length never exceeds Width
};
inline TValue_Rule Rule_For(const TDescriptor& d, bool length_kind) {
    return TValue_Rule{d.Width, length_kind, !Is_Memo_Code(d.Code)};
}
inline TValue_Rule Rule_For(const TDescriptor& d) {
    return Rule_For(d, Is_Length_Code(d.Code));
}

struct TValue {
    const uint8_t* Data = nullptr;
    uint32_t Size = 0; // bytes at Data: the text, or the fixed width
    bool Has = true;   // the has-value byte of a fixed-width value
    std::string_view Text() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

// Reads the value at pos of an image of n bytes and moves past it. False when the value cannot
// be there: the record it belongs to is cut short.
inline bool Read_Value(const TValue_Rule& r, bool flags, const uint8_t* d, size_t n, size_t& pos, TValue& v) {
    if (r.Length_Kind) {
        int32_t len;
        if (n - pos < 4) return false;
        std::memcpy(&len, d + pos, 4);
        pos += 4;
        if (len < 0 || (r.Bounded && len > Max_Text_Bytes(r.Width)) || size_t(len) > n - pos) return false;
        v.Data = d + pos;
        v.Size = uint32_t(len);
        v.Has = true;
        pos += size_t(len);
        return true;
    }
    v.Has = true;
    if (flags) {
        if (pos >= n) return false;
        v.Has = d[pos++] != 0;
    }
    // No fixed-width kind is empty; records of no bytes would repeat without end.
    if (r.Width <= 0 || size_t(r.Width) > n - pos) return false;
    v.Data = d + pos;
    v.Size = uint32_t(r.Width);
    pos += size_t(r.Width);
    return true;
}

// Reads one record at pos, calling on_value(descriptor index, value) for each value in order.
// False when the record is cut short: it must be dropped and the reading ends there; pos is then
// of no use.
template <class F>
inline bool Read_Record(std::span<const TValue_Rule> rules, bool flags, const uint8_t* d, size_t n,
                        size_t& pos, F&& on_value) {
    TValue v;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!Read_Value(rules[i], flags, d, n, pos, v)) return false;
        on_value(i, v);
    }
    return true;
}

} // namespace table_format
} // namespace zavrin
