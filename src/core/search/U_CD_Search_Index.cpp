#include "search/U_CD_Search_Index.h"

#include "app/U_CD_DateTime.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Codepage.h"

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Mem_Table.h"

// Inlined: the one hash the index needs, without a library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zavrin::search_index {
namespace {

// Anchors: every folder row (paths look folders up one by one), every 16th file row (a hit walks
// at most 15 records from its anchor). Blocks of 2048 names each get their own set of sequences,
// so that a large disk is skipped block by block.
constexpr uint32_t Folder_Anchor_Shift = 0;
constexpr uint32_t File_Anchor_Shift = 4;
constexpr uint32_t Block_Shift_Default = 11;
// A block's set has about three bits per distinct sequence: few false hits, little room. The
// table's set, which the summary of all disks holds, about two.
constexpr int Min_Filter_Bits_Log = 6;
constexpr int Max_Filter_Bits_Log = 16;
constexpr size_t Block_Bits_Per_Sequence = 3;
constexpr size_t Table_Bits_Per_Sequence = 2;

inline uint32_t Trigram_Of(const unsigned char* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
// A piece of one or two bytes is a sequence of its own, with the high bytes zero: never the code of
// three bytes of a name, which hold no zero byte.
inline uint32_t Short_Sequence_Of(const unsigned char* p, size_t size) {
    return size == 1 ? p[0] : p[0] | (uint32_t(p[1]) << 8);
}
inline uint32_t Trigram_Bit(uint32_t trigram, int shift) {
    return (trigram * 2654435761u) >> shift;
}

// What the search makes of each field of the disk tables, in the order of their schemas.
constexpr TRole Folder_Roles[] = {role_Id,        role_Parent,  role_Name,        role_Skip_Fixed,
                                  role_Date,      role_Size,    role_Sub_Folders, role_Sub_Files,
                                  role_Size_High, role_Archive, role_Skip_Fixed};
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

int Filter_Shift(size_t words) {
    return 32 - std::countr_zero(words * 64);
}

// The arrays of an index built in memory.
struct TBuilt {
    std::string Folded;
    std::vector<uint32_t> Name_Anchors, Record_Anchors, Filter_Starts;
    std::vector<uint64_t> Filters, Table_Filter;
    std::vector<int32_t> Dense;
    std::vector<TId_Row> Sparse;
};

// Which of the 2^24 sequences a block holds, cleared after each block by the words it set.
struct TSeen {
    std::vector<uint64_t> Bits = std::vector<uint64_t>(size_t(1) << 18, 0);
    std::vector<uint32_t> Touched;
    size_t Distinct = 0;
    void Add(uint32_t t) {
        uint64_t& word = Bits[t >> 6];
        const uint64_t bit = uint64_t(1) << (t & 63);
        if (word & bit) return;
        if (!word) Touched.push_back(t >> 6);
        word |= bit;
        ++Distinct;
    }
    void Clear() {
        for (uint32_t w : Touched) Bits[w] = 0;
        Touched.clear();
        Distinct = 0;
    }
};

// Fills a set of 2^n bits, n chosen for the number of distinct sequences, from what seen holds,
// and clears seen.
void Fill_Filter(TSeen& seen, size_t bits_per_sequence, std::vector<uint64_t>& out) {
    int bits_log = Min_Filter_Bits_Log;
    while (bits_log < Max_Filter_Bits_Log && (size_t(1) << bits_log) < seen.Distinct * bits_per_sequence)
        ++bits_log;
    const size_t first = out.size();
    const size_t words = size_t(1) << (bits_log - 6);
    out.resize(first + words, 0);
    const int shift = Filter_Shift(words);
    uint64_t* set = out.data() + first;
    // Each word of the seen bits lists its sequences.
    for (uint32_t w : seen.Touched) {
        for (uint64_t bits = seen.Bits[w]; bits; bits &= bits - 1) {
            const uint32_t t = (w << 6) | uint32_t(std::countr_zero(bits));
            const uint32_t bit = Trigram_Bit(t, shift);
            set[bit >> 6] |= uint64_t(1) << (bit & 63);
        }
    }
    seen.Clear();
}

// Appends the set of one block of names (bytes [begin, end) of folded), and adds its sequences to
// the table's.
void Add_Block_Filter(const std::string& folded, size_t begin, size_t end, TSeen& table, TBuilt& out) {
    thread_local TSeen seen;
    const auto* f = reinterpret_cast<const unsigned char*>(folded.data());
    auto add = [&](uint32_t sequence) {
        seen.Add(sequence);
        table.Add(sequence);
    };
    // A zero byte ends each name, so no sequence spans two names that holds no zero byte. Every
    // byte and byte pair goes in too, for the pieces of one or two bytes typed first into the name
    // box, which would otherwise read every name.
    for (size_t i = begin; i < end; ++i) {
        if (!f[i]) continue;
        add(Short_Sequence_Of(f + i, 1));
        if (i + 1 >= end || !f[i + 1]) continue;
        add(Short_Sequence_Of(f + i, 2));
        if (i + 2 < end && f[i + 2]) add(Trigram_Of(f + i));
    }
    Fill_Filter(seen, Block_Bits_Per_Sequence, out.Filters);
    out.Filter_Starts.push_back(uint32_t(out.Filters.size()));
}

void Set_Views(TTable_Index& ix, std::shared_ptr<const TBuilt> built) {
    const TBuilt& b = *built;
    ix.Folded = b.Folded;
    ix.Name_Anchors = b.Name_Anchors;
    ix.Record_Anchors = b.Record_Anchors;
    ix.Filter_Starts = b.Filter_Starts;
    ix.Filters = b.Filters;
    ix.Table_Filter = b.Table_Filter;
    ix.Dense_Row_Of_Id = b.Dense;
    ix.Sparse_Row_Of_Id = b.Sparse;
    ix.Owner = std::move(built);
}

} // namespace

// ----------------------------------------------------------------------------------------------

bool TTable_Image::Open(const std::string& path) {
    // A file that changed while it was read is skipped; the caller looks again next time.
    m_error = File_IO().Read_Into(path, m_buffer, m_size, m_stamp);
    return m_error == 0;
}

TTable_Image::TStamp TTable_Image::Stamp_Of(const std::string& path) {
    return File_IO().Stamp(path);
}

// ----------------------------------------------------------------------------------------------

TTable_Layout Read_Layout(std::span<const uint8_t> image, bool folders) {
    TTable_Layout l;
    const table_format::THeader head = table_format::Read_Header(image);
    l.Flags = head.Flags;
    l.Records_Start = head.Records_Start;
    const std::span<const TField_Schema> schema(folders ? std::span<const TField_Schema>(Folders_Schema)
                                                        : std::span<const TField_Schema>(Files_Schema));
    const TRole* roles = folders ? Folder_Roles : File_Roles;
    std::vector<bool> seen(schema.size(), false);
    bool any_match = false;
    // Today's disk tables carry "Size_High"; a file without it is the older 8-bit form.
    l.Legacy = std::none_of(head.Descriptors.begin(), head.Descriptors.end(),
                            [](const table_format::TDescriptor& d) { return d.Name.ends_with("_High"); });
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
        l.Rules.push_back(table_format::Rule_For(stored, length_kind));
        l.Roles.push_back(role);
    }
    l.Readable = !head.Damaged && any_match;
    bool name_seen = false;
    l.Simple = true;
    for (size_t i = 0; l.Simple && i < l.Rules.size(); ++i) {
        const table_format::TValue_Rule& r = l.Rules[i];
        if (r.Length_Kind) {
            l.Simple = l.Roles[i] == role_Name && !name_seen;
            name_seen = true;
            l.Name_Rule = r;
        } else if (r.Width <= 0 || r.Width > (1 << 20)) {
            l.Simple = false;
        } else {
            size_t& sum = name_seen ? l.After : l.Before;
            sum += l.Flags ? 1 : 0;
            if (l.Roles[i] != role_Skip_Fixed)
                l.Fixed.push_back({l.Roles[i], name_seen, uint32_t(sum), uint32_t(r.Width)});
            sum += size_t(r.Width);
        }
    }
    l.Simple = l.Simple && name_seen;
    if (!l.Simple) l.Fixed.clear();
    return l;
}

bool TTable_Layout::Skip(const uint8_t* d, size_t n, size_t& pos) const {
    if (pos > n) return false;
    if (Simple) {
        // Exactly the general reader's checks, in two sums.
        int32_t len;
        if (n - pos < Before + 4) return false;
        std::memcpy(&len, d + pos + Before, 4);
        if (len < 0 || (Name_Rule.Bounded && len > table_format::Max_Text_Bytes(Name_Rule.Width)) ||
            n - pos - Before - 4 < size_t(len) + After)
            return false;
        pos += Before + 4 + size_t(len) + After;
        return true;
    }
    return table_format::Read_Record(Rules, Flags, d, n, pos, [](size_t, const table_format::TValue&) {});
}

namespace {

// Puts one value where its role says; the size's two halves wait in low and high.
inline void Take_Value(TRole role, const table_format::TValue& v, TRecord& r, uint32_t& low, uint32_t& high) {
    switch (role) {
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
    case role_Archive:
        r.Archive = Int_Value(v);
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
}

} // namespace

bool TTable_Layout::Read(const uint8_t* d, size_t n, size_t& pos, TRecord& r) const {
    r.Id = r.Parent = r.Sub_Folders = r.Sub_Files = r.Archive = 0;
    r.Date = 0;
    r.Name.clear();
    if (pos > n) return false;
    uint32_t low = 0, high = 0;
    std::string decoded;
    if (Simple) {
        const size_t start = pos;
        if (!Skip(d, n, pos)) return false;
        int32_t len;
        std::memcpy(&len, d + start + Before, 4);
        const uint8_t* name = d + start + Before + 4;
        for (const TFixed& f : Fixed) {
            const uint8_t* value = (f.After_Name ? name + len : d + start) + f.Offset;
            // A null value reads as 0.
            if (Flags && !value[-1]) continue;
            Take_Value(f.Role, table_format::TValue{value, f.Width, true}, r, low, high);
        }
        r.Name =
            Stored_Name(std::string_view(reinterpret_cast<const char*>(name), size_t(len)), Legacy, decoded);
        r.Size = int64_t((uint64_t(high) << 32) | low);
        return true;
    }
    const bool whole =
        table_format::Read_Record(Rules, Flags, d, n, pos, [&](size_t i, const table_format::TValue& v) {
            if (!v.Has) return; // a null value reads as 0
            if (Roles[i] == role_Name)
                r.Name = Stored_Name(v.Text(), Legacy, decoded);
            else
                Take_Value(Roles[i], v, r, low, high);
        });
    r.Size = int64_t((uint64_t(high) << 32) | low);
    return whole;
}

// ----------------------------------------------------------------------------------------------

void TTable_Index::Block_Range(size_t block, size_t& begin, size_t& end) const {
    // Blocks hold whole anchor steps; the last one ends with the names.
    const size_t step = size_t(1) << (Block_Shift - Anchor_Shift);
    const size_t a = std::min(block * step, Anchors());
    const size_t b = std::min((block + 1) * step, Anchors());
    const size_t total = Folded.size();
    begin = a < Name_Anchors.size() ? std::min<size_t>(Name_Anchors[a], total) : total;
    end = b < Name_Anchors.size() ? std::min<size_t>(Name_Anchors[b], total) : total;
    if (end < begin) end = begin;
}

bool Filter_May_Contain(std::span<const uint64_t> set, std::string_view piece) {
    if (piece.empty() || set.empty() || !std::has_single_bit(set.size())) return true;
    const int shift = Filter_Shift(set.size());
    auto holds = [&](uint32_t sequence) {
        const uint32_t bit = Trigram_Bit(sequence, shift);
        return (set[bit >> 6] & (uint64_t(1) << (bit & 63))) != 0;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    if (piece.size() < 3) return holds(Short_Sequence_Of(p, piece.size()));
    for (size_t i = 0; i + 3 <= piece.size(); ++i)
        if (!holds(Trigram_Of(p + i))) return false;
    return true;
}

bool TTable_Index::Block_May_Contain(size_t block, std::string_view piece) const {
    if (piece.empty() || block + 1 >= Filter_Starts.size()) return true;
    const size_t first = Filter_Starts[block], last = Filter_Starts[block + 1];
    // A set whose bounds are not sound does not exclude anything.
    if (last <= first || last > Filters.size()) return true;
    return Filter_May_Contain(Filters.subspan(first, last - first), piece);
}

bool TTable_Index::May_Contain(std::string_view piece) const {
    if (piece.empty()) return true;
    if (!Filter_May_Contain(Table_Filter, piece)) return false;
    for (size_t b = 0, n = Blocks(); b < n; ++b)
        if (Block_May_Contain(b, piece)) return true;
    return false;
}

size_t TTable_Index::Row_At(size_t pos) const {
    const size_t anchors = std::min(Anchors(), Name_Anchors.size());
    if (anchors == 0) return 0;
    const auto first = Name_Anchors.begin();
    size_t k = size_t(std::upper_bound(first, first + ptrdiff_t(anchors), pos) - first);
    k = k == 0 ? 0 : k - 1;
    size_t from = std::min<size_t>(Name_Anchors[k], pos);
    pos = std::min(pos, Folded.size());
    from = std::min(from, pos);
    return (k << Anchor_Shift) +
           size_t(std::count(Folded.begin() + ptrdiff_t(from), Folded.begin() + ptrdiff_t(pos), '\0'));
}

int32_t TTable_Index::Row_Of_Id(int32_t id) const {
    if (id >= 0 && size_t(id) < Dense_Row_Of_Id.size()) return Dense_Row_Of_Id[size_t(id)];
    auto it = std::lower_bound(Sparse_Row_Of_Id.begin(), Sparse_Row_Of_Id.end(), id,
                               [](const TId_Row& e, int32_t v) { return e.Id < v; });
    return it == Sparse_Row_Of_Id.end() || it->Id != id ? -1 : it->Row;
}

size_t TTable_Index::Bytes() const {
    return sizeof(*this) + Path.capacity() + Folded.size() +
           (Name_Anchors.size() + Record_Anchors.size() + Filter_Starts.size()) * 4 +
           (Filters.size() + Table_Filter.size()) * 8 + Dense_Row_Of_Id.size() * 4 +
           Sparse_Row_Of_Id.size() * sizeof(TId_Row);
}

void TTable_Index::Clear() {
    Ok = false;
    Cut = false;
    Unreadable = 0;
    Stamp = TFile_Stamp{};
    Digest = 0;
    Codepage = 0;
    Row_Count = 0;
    Anchor_Shift = 0;
    Block_Shift = 0;
    Folded = {};
    Name_Anchors = {};
    Record_Anchors = {};
    Filter_Starts = {};
    Filters = {};
    Table_Filter = {};
    Dense_Row_Of_Id = {};
    Sparse_Row_Of_Id = {};
    Owner.reset();
}

// ----------------------------------------------------------------------------------------------

namespace {
std::atomic<uint64_t> Builds{0};
}

uint64_t Table_Index_Builds() {
    return Builds.load(std::memory_order_relaxed);
}

uint64_t Table_Digest(const TTable_Image& file) {
    return XXH3_64bits(file.Data(), file.Size());
}

void Build_Table_Index(TTable_Index& ix, const TTable_Image& file, bool folders) {
    ix.Clear();
    ix.Stamp = file.Stamp();
    ix.Digest = Table_Digest(file);
    Builds.fetch_add(1, std::memory_order_relaxed);
    ix.Anchor_Shift = folders ? Folder_Anchor_Shift : File_Anchor_Shift;
    ix.Block_Shift = Block_Shift_Default;

    const uint8_t* d = file.Data();
    const size_t n = file.Size();
    if (n > UINT32_MAX) return; // record positions are kept in 32 bits
    const TTable_Layout layout = Read_Layout(std::span<const uint8_t>(d, n), folders);
    if (layout.Legacy) ix.Codepage = Legacy_Codepage();

    auto built = std::make_shared<TBuilt>();
    // Names and record starts are gathered in buffers kept from table to table.
    thread_local std::string folded;
    thread_local std::vector<uint32_t> starts, offsets;
    folded.clear();
    starts.clear();
    offsets.clear();
    std::string decoded;
    size_t pos = layout.Readable ? layout.Records_Start : n;
    // Folders go through the general reader, which gives their ids too.
    if (layout.Simple && !folders) {
        const size_t before = layout.Before;
        while (pos < n) {
            const size_t start = pos;
            if (!layout.Skip(d, n, pos)) {
                pos = start; // the general reader drops it the same way
                break;
            }
            int32_t len;
            std::memcpy(&len, d + start + before, 4);
            offsets.push_back(uint32_t(start));
            starts.push_back(uint32_t(folded.size()));
            Upper_Case_Append(
                Stored_Name(
                    std::string_view(reinterpret_cast<const char*>(d + start + before + 4), size_t(len)),
                    layout.Legacy, decoded),
                folded);
            folded.push_back('\0');
        }
    }
    int32_t max_id = -1;
    std::vector<int32_t> ids;
    bool cut = false;
    while (pos < n) {
        const size_t start = pos;
        std::string_view name;
        int32_t id = 0;
        const bool whole = table_format::Read_Record(
            layout.Rules, layout.Flags, d, n, pos, [&](size_t i, const table_format::TValue& v) {
                if (layout.Roles[i] == role_Name)
                    name = Stored_Name(v.Text(), layout.Legacy, decoded);
                else if (layout.Roles[i] == role_Id && v.Has)
                    id = Int_Value(v);
            });
        if (!whole) { // a record cut short ends the table; the ones before it count
            cut = true;
            break;
        }
        offsets.push_back(uint32_t(start));
        starts.push_back(uint32_t(folded.size()));
        Upper_Case_Append(name, folded);
        folded.push_back('\0');
        if (folders) {
            ids.push_back(id);
            max_id = std::max(max_id, id);
        }
    }
    // Whatever follows the last whole record (or a head that cannot be read) is damage.
    ix.Cut = cut || (!layout.Readable && n > 0);
    if (folded.size() > UINT32_MAX) return;
    const size_t rows = offsets.size();
    ix.Row_Count = uint32_t(rows);
    built->Folded.assign(folded);
    const size_t step = size_t(1) << ix.Anchor_Shift;
    for (size_t row = 0; row < rows; row += step) {
        built->Name_Anchors.push_back(starts[row]);
        built->Record_Anchors.push_back(offsets[row]);
    }
    built->Name_Anchors.push_back(uint32_t(folded.size()));
    built->Filter_Starts.push_back(0);
    const size_t block_rows = size_t(1) << ix.Block_Shift;
    thread_local TSeen table_seen;
    for (size_t row = 0; row < rows; row += block_rows) {
        const size_t end_row = std::min(rows, row + block_rows);
        Add_Block_Filter(folded, starts[row], end_row < rows ? starts[end_row] : folded.size(), table_seen,
                         *built);
    }
    Fill_Filter(table_seen, Table_Bits_Per_Sequence, built->Table_Filter);
    if (folders) {
        // Locate finds the first row with an id.
        const bool dense = max_id < int64_t(ids.size()) * 4 + 1024;
        if (dense) built->Dense.assign(size_t(max_id + 1), -1);
        for (size_t row = ids.size(); row-- > 0;) {
            const int32_t id = ids[row];
            if (dense && id >= 0)
                built->Dense[size_t(id)] = int32_t(row);
            else
                built->Sparse.push_back({id, int32_t(row)});
        }
        // Gathered from the last row up: the stable sort keeps each id's first row first.
        std::reverse(built->Sparse.begin(), built->Sparse.end());
        std::stable_sort(built->Sparse.begin(), built->Sparse.end(),
                         [](const TId_Row& a, const TId_Row& b) { return a.Id < b.Id; });
        built->Sparse.erase(std::unique(built->Sparse.begin(), built->Sparse.end(),
                                        [](const TId_Row& a, const TId_Row& b) { return a.Id == b.Id; }),
                            built->Sparse.end());
    }
    Set_Views(ix, std::move(built));
    ix.Ok = true;
}

// ----------------------------------------------------------------------------------------------

bool TRow_Reader::Read(size_t row, TRecord& record) {
    if (row >= m_index.Rows()) return false;
    const size_t anchor = row >> m_index.Anchor_Shift;
    if (anchor >= m_index.Record_Anchors.size()) return false;
    const size_t anchor_row = anchor << m_index.Anchor_Shift;
    if (m_row == SIZE_MAX || m_row > row || m_row < anchor_row) {
        m_row = anchor_row;
        m_pos = m_index.Record_Anchors[anchor];
    }
    for (; m_row < row; ++m_row) {
        if (!m_layout.Skip(m_data, m_size, m_pos)) {
            m_row = SIZE_MAX;
            return false;
        }
    }
    if (!m_layout.Read(m_data, m_size, m_pos, record)) {
        m_row = SIZE_MAX;
        return false;
    }
    ++m_row;
    return true;
}

} // namespace zavrin::search_index
