/*
 * Maps field kinds to the file's kind codes and back, and reads or writes the head of a table
 * file. Reading walks the image with one position that only moves forward, and reports trouble
 * through flags in the returned THeader. Writing appends to a growing buffer: Write_Header once,
 * then Write_Descriptor as many times as the count it was given.
 */
#include "store/U_CD_Table_Format.h"

#include <algorithm>
#include <iterator>

namespace zavrin::table_format {
namespace {

struct TKind {
    TFieldType Type;
    const char* Name;
};

// Indexed by the file's kind code.
constexpr TKind Kinds[] = {
    {ftUnknown, "unknown"},     {ftString, "ftString"},
    {ftSmallint, "ftSmallint"}, {ftInteger, "ftInteger"},
    {ftWord, "ftWord"},         {ftBoolean, "ftBoolean"},
    {ftFloat, "ftFloat"},       {ftCurrency, "ftCurrency"},
    {ftBCD, "ftBCD"},           {ftDate, "ftDate"},
    {ftTime, "ftTime"},         {ftDateTime, "ftDateTime"},
    {ftAutoInc, "ftAutoInc"},   {ftBlob, "ftBlob"},
    {ftMemo, "ftMemo"},         {ftGraphic, "ftGraphic"},
    {ftFmtMemo, "ftFmtMemo"},   {ftParadoxOle, "ftParadoxOle"},
    {ftDBaseOle, "ftDBaseOle"}, {ftTypedBinary, "ftTypedBinary"},
};
constexpr int Kind_Count = static_cast<int>(std::size(Kinds));

template <class T> void Put(std::vector<uint8_t>& out, T v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// Needs pos <= image.size(), or the subtraction wraps. On failure neither pos nor v changes, which
// lets Read_Header tell an empty file from a cut one.
template <class T> bool Get(std::span<const uint8_t> image, size_t& pos, T& v) {
    if (image.size() - pos < sizeof v) return false;
    std::memcpy(&v, image.data() + pos, sizeof v);
    pos += sizeof v;
    return true;
}

} // namespace

bool Is_Memo_Like(TFieldType type) {
    return Is_Memo_Code(Kind_Code(type));
}

// The search starts at 1, so ftUnknown gives code_Other, as does a kind with no row in the table,
// such as ftBytes.
int16_t Kind_Code(TFieldType type) {
    for (int code = 1; code < Kind_Count; ++code)
        if (Kinds[code].Type == type) return static_cast<int16_t>(code);
    return code_Other;
}

TFieldType Kind_Of_Code(int code) {
    return code > 0 && code < Kind_Count ? Kinds[code].Type : ftUnknown;
}

const char* Kind_Name(int code) {
    return code > 0 && code < Kind_Count ? Kinds[code].Name : Kinds[0].Name;
}

int Fixed_Width(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
        return 8;
    case ftBCD:
        return 34;
    default:
        return -1;
    }
}

THeader Read_Header(std::span<const uint8_t> image) {
    THeader h;
    size_t pos = 0;
    double version = 0;
    if (image.size() >= 3 && std::memcmp(image.data(), Signature, 3) == 0) {
        h.Has_Header = true;
        pos = 3;
        // A version cut off leaves nothing to read after it.
        if (!Get(image, pos, version)) {
            pos = image.size();
            h.Cut = true;
        }
    }
    h.Flags = version > 0;
    int32_t count = 0;
    if (!Get(image, pos, count)) {
        // An empty file is an empty table; a few bytes are what is left of a header.
        h.Cut = h.Cut || pos < image.size();
        count = 0;
    }
    // A negative count is kept in Declared but runs the loop no times, so Records_Start ends up
    // right after the count.
    if (count < 0) h.Cut = true;
    h.Declared = count;
    if (count > Max_Fields) {
        h.Damaged = h.Too_Many = true;
        count = 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        TDescriptor d;
        int16_t len = 0;
        // A negative length counts as 0 here so that it does not turn into a huge size_t; the
        // range check below then marks it as damage. A length of 300 with only 100 bytes left is
        // Cut, not Damaged.
        if (!Get(image, pos, d.Width) || !Get(image, pos, d.Code) || !Get(image, pos, len) ||
            image.size() - pos < size_t(std::max<int16_t>(len, 0))) {
            // The file ends inside the descriptors: nothing is left for records.
            pos = image.size();
            h.Cut = true;
            break;
        }
        if (len < 1 || len > Max_Name_Length) {
            h.Damaged = true;
            break;
        }
        std::string_view name(reinterpret_cast<const char*>(image.data() + pos), size_t(len));
        pos += size_t(len);
        // pos has already passed the full stored length, so cutting the name at its first zero
        // does not shift the next descriptor.
        if (const size_t zero = name.find('\0'); zero != std::string_view::npos) name = name.substr(0, zero);
        d.Name = name;
        h.Descriptors.push_back(d);
    }
    h.Records_Start = pos;
    return h;
}

void Write_Header(std::vector<uint8_t>& out, int32_t count) {
    out.insert(out.end(), Signature, Signature + 3);
    Put<double>(out, Version);
    Put<int32_t>(out, count);
}

// The name "Id" is stored with length 3, so its descriptor takes 8 + 3 = 11 bytes. A name may have
// at most 254 bytes, or Read_Header rejects its length.
void Write_Descriptor(std::vector<uint8_t>& out, int32_t width, int16_t code, std::string_view name) {
    Put<int32_t>(out, width);
    Put<int16_t>(out, code);
    Put<int16_t>(out, static_cast<int16_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

} // namespace zavrin::table_format
