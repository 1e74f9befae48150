#include "search/U_CD_Search_Index.h"

#include "app/U_CD_DateTime.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Codepage.h"

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Mem_Table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zavrin::search_index {
namespace {

// At most 65536 bits per table, and about two bits per name byte below that, so that a small
// table keeps a small set.
constexpr int Max_Trigram_Bits_Log = 16;

inline uint32_t Trigram_Bit(const unsigned char* p, int shift) {
    const uint32_t t = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (t * 2654435761u) >> shift;
}

// What the search makes of each field of the disk tables, in the order of their schemas.
constexpr TRole Folder_Roles[] = {role_Id,   role_Parent,      role_Name,      role_Skip_Fixed, role_Date,
                                  role_Size, role_Sub_Folders, role_Sub_Files, role_Size_High};
constexpr TRole File_Roles[] = {role_Id,   role_Parent,     role_Name,     role_Size,
                                role_Date, role_Skip_Fixed, role_Size_High};
static_assert(std::size(Folder_Roles) == std::size(Folders_Schema));
static_assert(std::size(File_Roles) == std::size(Files_Schema));

// As the table engine keeps a name.
std::string_view Cut_Name(std::string_view text) {
    return table_format::Cut_Text(text, 255);
}

// A name as the engine reads it from a table of either form; buffer holds a decoded one.
std::string_view Stored_Name(std::string_view raw, bool legacy, std::string& buffer) {
    if (!legacy) return Cut_Name(raw);
    buffer = Codepage_To_Utf8(Legacy_Codepage(), raw.substr(0, std::min(raw.find('\0'), raw.size())));
    return Cut_Name(buffer);
}

int32_t Int_Value(const table_format::TValue& value) {
    int32_t v = 0;
    std::memcpy(&v, value.Data, std::min<size_t>(value.Size, 4));
    return v;
}

} // namespace

// ----------------------------------------------------------------------------------------------

// ----------------------------------------------------------------------------------------------

bool TTable_Image::Open(const std::string& path) {
    // A file that changed while it was read is skipped; the caller looks again next time.
    return File_IO().Read_Into(path, m_buffer, m_size, m_stamp) == 0;
}

TTable_Image::TStamp TTable_Image::Stamp_Of(const std::string& path) {
    return File_IO().Stamp(path);
}

// ----------------------------------------------------------------------------------------------

bool TTable_Index::May_Contain(std::string_view piece) const {
    if (piece.size() < 3 || Trigrams.empty()) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (size_t i = 0; i + 3 <= piece.size(); ++i) {
        const uint32_t bit = Trigram_Bit(p + i, Trigram_Shift);
        if (!(Trigrams[bit >> 6] & (uint64_t(1) << (bit & 63)))) return false;
    }
    return true;
}

int32_t TTable_Index::Row_Of_Id(int32_t id) const {
    if (id >= 0 && size_t(id) < Dense_Row_Of_Id.size()) return Dense_Row_Of_Id[size_t(id)];
    auto it = Sparse_Row_Of_Id.find(id);
    return it == Sparse_Row_Of_Id.end() ? -1 : it->second;
}

TRecord TTable_Index::Read(const uint8_t* image, size_t image_size, size_t row) const {
    TRecord r;
    size_t pos = Offset[row];
    uint32_t low = 0, high = 0;
    table_format::Read_Record(Rules, Flags, image, image_size, pos,
                              [&](size_t i, const table_format::TValue& v) {
                                  if (!v.Has) return; // a null value reads as 0
                                  switch (Roles[i]) {
                                  case role_Name: {
                                      std::string decoded;
                                      r.Name = Stored_Name(v.Text(), Legacy, decoded);
                                      break;
                                  }
                                  case role_Id:
                                      r.Id = Int_Value(v);
                                      break;
                                  case role_Parent:
                                      r.Parent = Int_Value(v);
                                      break;
                                  case role_Size:
                                      low = uint32_t(Int_Value(v));
                                      break;
                                  case role_Size_High:
                                      high = uint32_t(Int_Value(v));
                                      break;
                                  case role_Sub_Folders:
                                      r.Sub_Folders = Int_Value(v);
                                      break;
                                  case role_Sub_Files:
                                      r.Sub_Files = Int_Value(v);
                                      break;
                                  case role_Date: {
                                      double stored = 0;
                                      std::memcpy(&stored, v.Data, std::min<size_t>(v.Size, 8));
                                      r.Date = Date_Time_From_Stored(stored);
                                      break;
                                  }
                                  default:
                                      break;
                                  }
                              });
    r.Size = int64_t((uint64_t(high) << 32) | low);
    return r;
}

size_t TTable_Index::Bytes() const {
    return sizeof(*this) + Path.capacity() + Rules.capacity() * sizeof(table_format::TValue_Rule) +
           Roles.capacity() + Folded.capacity() + (Start.capacity() + Offset.capacity()) * 4 +
           Trigrams.capacity() * 8 + Dense_Row_Of_Id.capacity() * 4 + Sparse_Row_Of_Id.size() * 32;
}

void Build_Table_Index(TTable_Index& ix, const TTable_Image& file, bool folders, bool trigrams) {
    ix.Ok = false;
    ix.Flags = false;
    ix.Rules.clear();
    ix.Roles.clear();
    ix.Folded.clear();
    ix.Start.clear();
    ix.Offset.clear();
    ix.Trigrams.clear();
    ix.Dense_Row_Of_Id.clear();
    ix.Sparse_Row_Of_Id.clear();
    ix.Stamp = file.Stamp();

    const uint8_t* d = file.Data();
    const size_t n = file.Size();
    if (n > UINT32_MAX) return; // record positions are kept in 32 bits
    const table_format::THeader head = table_format::Read_Header(std::span<const uint8_t>(d, n));
    ix.Flags = head.Flags;
    const std::span<const TField_Schema> schema(folders ? std::span<const TField_Schema>(Folders_Schema)
                                                        : std::span<const TField_Schema>(Files_Schema));
    const TRole* roles = folders ? Folder_Roles : File_Roles;
    std::vector<bool> seen(schema.size(), false);
    bool any_match = false;
    // Today's disk tables carry "Size_High"; a file without it is the older 8-bit form.
    ix.Legacy = std::none_of(head.Descriptors.begin(), head.Descriptors.end(),
                             [](const table_format::TDescriptor& d) { return d.Name.ends_with("_High"); });
    std::string decoded;
    for (const table_format::TDescriptor& stored : head.Descriptors) {
        bool length_kind = table_format::Is_Length_Code(stored.Code);
        TRole role = length_kind ? role_Skip_Length : role_Skip_Fixed;
        for (size_t k = 0; k < schema.size(); ++k) {
            if (!Same_Text_No_Case(schema[k].Name, stored.Name)) continue;
            // The engine reads a known field by its own kind; only the first copy counts.
            any_match = true;
            length_kind = schema[k].Type == ftString;
            role = seen[k] ? (length_kind ? role_Skip_Length : role_Skip_Fixed) : roles[k];
            seen[k] = true;
            break;
        }
        ix.Rules.push_back(table_format::Rule_For(stored, length_kind));
        ix.Roles.push_back(role);
    }

    // Built in buffers kept from table to table, then copied at their exact size.
    static std::string folded;
    static std::vector<uint32_t> starts, offsets;
    folded.clear();
    starts.clear();
    offsets.clear();
    size_t pos = head.Records_Start;
    if (head.Damaged || !any_match) pos = n;
    // The file table's usual layout, fixed-width fields around one name, is walked by two sums;
    // the first record that does not fit hands over to the general reader, which drops it.
    size_t before = 0, after = 0;
    const table_format::TValue_Rule* name_rule = nullptr;
    bool simple = !folders;
    for (size_t i = 0; simple && i < ix.Rules.size(); ++i) {
        const table_format::TValue_Rule& r = ix.Rules[i];
        if (r.Length_Kind) {
            simple = ix.Roles[i] == role_Name && !name_rule;
            name_rule = &r;
        } else if (r.Width <= 0) {
            simple = false;
        } else {
            (name_rule ? after : before) += size_t(r.Width) + (ix.Flags ? 1 : 0);
        }
    }
    if (simple && name_rule) {
        while (pos < n) {
            int32_t len;
            if (n - pos < before + 4) break;
            std::memcpy(&len, d + pos + before, 4);
            if (len < 0 || (name_rule->Bounded && len > table_format::Max_Text_Bytes(name_rule->Width)) ||
                n - pos - before - 4 < size_t(len) + after)
                break;
            offsets.push_back(uint32_t(pos));
            starts.push_back(uint32_t(folded.size()));
            Upper_Case_Append(
                Stored_Name(
                    std::string_view(reinterpret_cast<const char*>(d + pos + before + 4), size_t(len)),
                    ix.Legacy, decoded),
                folded);
            folded.push_back('\0');
            pos += before + 4 + size_t(len) + after;
        }
    }
    int32_t max_id = -1;
    std::vector<int32_t> ids;
    while (pos < n) {
        const size_t start = pos;
        std::string_view name;
        int32_t id = 0;
        const bool whole = table_format::Read_Record(ix.Rules, ix.Flags, d, n, pos,
                                                     [&](size_t i, const table_format::TValue& v) {
                                                         if (ix.Roles[i] == role_Name)
                                                             name = Stored_Name(v.Text(), ix.Legacy, decoded);
                                                         else if (ix.Roles[i] == role_Id && v.Has)
                                                             id = Int_Value(v);
                                                     });
        if (!whole) break; // a record cut short ends the table; the ones before it count
        offsets.push_back(uint32_t(start));
        starts.push_back(uint32_t(folded.size()));
        Upper_Case_Append(name, folded);
        folded.push_back('\0');
        if (folders) {
            ids.push_back(id);
            max_id = std::max(max_id, id);
        }
    }
    starts.push_back(uint32_t(folded.size()));
    ix.Folded.assign(folded);
    ix.Start.assign(starts.begin(), starts.end());
    ix.Offset.assign(offsets.begin(), offsets.end());
    if (!trigrams) {
        ix.Trigram_Shift = 32;
    } else {
        int bits_log = 6;
        while (bits_log < Max_Trigram_Bits_Log && (size_t(1) << bits_log) < ix.Folded.size() * 2) ++bits_log;
        ix.Trigram_Shift = 32 - bits_log;
        ix.Trigrams.assign(size_t(1) << (bits_log - 6), 0);
        {
            // A zero byte ends each name, so no sequence spans two names that holds no zero byte.
            const auto* f = reinterpret_cast<const unsigned char*>(ix.Folded.data());
            for (size_t i = 0; i + 3 <= ix.Folded.size(); ++i) {
                if (!f[i] || !f[i + 1] || !f[i + 2]) continue;
                const uint32_t bit = Trigram_Bit(f + i, ix.Trigram_Shift);
                ix.Trigrams[bit >> 6] |= uint64_t(1) << (bit & 63);
            }
        }
    }
    if (folders) {
        // Locate finds the first row with an id.
        const bool dense = max_id < int64_t(ids.size()) * 4 + 1024;
        if (dense) ix.Dense_Row_Of_Id.assign(size_t(max_id + 1), -1);
        for (size_t row = ids.size(); row-- > 0;) {
            const int32_t id = ids[row];
            if (dense && id >= 0)
                ix.Dense_Row_Of_Id[size_t(id)] = int32_t(row);
            else
                ix.Sparse_Row_Of_Id[id] = int32_t(row);
        }
    }
    ix.Ok = true;
}

} // namespace zavrin::search_index
