#include "store/U_CD_Table_File.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace zavrin {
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

// The largest string the engine is asked to hold; wider descriptors come from damaged files.
constexpr int Max_String_Width = 1 << 16;

class TReader {
public:
    explicit TReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool Read(void* out, size_t n) {
        if (m_bytes.size() - m_pos < n) return false;
        std::memcpy(out, m_bytes.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    void Seek(size_t pos) { m_pos = pos; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

} // namespace

TTable_File_Layout Read_Table_File_Layout(std::span<const uint8_t> image) {
    TTable_File_Layout layout;
    TReader reader(image);
    char signature[3];
    double version = 0;
    if (reader.Read(signature, 3) && std::memcmp(signature, "Ver", 3) == 0 && reader.Read(&version, 8)) {
        layout.Has_Header = true;
    } else {
        reader.Seek(0);
    }
    int32_t count = 0;
    if (!reader.Read(&count, 4)) return layout;
    for (int32_t i = 0; i < count; ++i) {
        int32_t width;
        int16_t code, length;
        if (!reader.Read(&width, 4) || !reader.Read(&code, 2) || !reader.Read(&length, 2)) break;
        if (length < 1 || length > 255) break;
        char name[256];
        if (!reader.Read(name, static_cast<size_t>(length))) break;
        TTable_File_Descriptor descriptor;
        descriptor.Name.assign(name, strnlen(name, static_cast<size_t>(length)));
        descriptor.Code = code;
        descriptor.Width = width;
        descriptor.Kind_Name = code > 0 && code < Kind_Count ? Kinds[code].Name : "unknown";
        layout.Descriptors.push_back(std::move(descriptor));
    }
    return layout;
}

bool Open_Table_File(const std::string& path, TMem_Table& table, TTable_File_Layout& layout) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    layout = Read_Table_File_Layout(image);
    for (const auto& descriptor : layout.Descriptors) {
        if (descriptor.Code <= 0 || descriptor.Code >= Kind_Count || table.FindField(descriptor.Name))
            continue;
        TFieldType type = Kinds[descriptor.Code].Type;
        if (type == ftString) {
            if (descriptor.Width < 1 || descriptor.Width > Max_String_Width) continue;
            table.Add_Field(descriptor.Name, type, descriptor.Width - 1);
        } else {
            table.Add_Field(descriptor.Name, type);
        }
    }
    table.Open();
    table.LoadFromStream(image);
    return true;
}

} // namespace zavrin
