/*
 * Builds, writes, maps and checks two kinds of cache file: an index for one disk, and a summary
 * over the disks. Both begin with the head that Make_Head fills and Sound_Head tests, then
 * fixed-size heads, then arrays which those heads locate by offset. Writing appends the arrays to
 * a byte vector first and copies the heads into room kept at the front, since offsets and file
 * size are known only then. Reading checks the heads against the file's length and points spans
 * straight into the mapping, so the mapping must outlive them. Updating or removing a disk changes
 * its index file first, then the summary.
 */
#include "search/U_CD_Search_Index_File.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Codepage.h"
#include "app/U_CD_Const.h"
#include "os/U_CD_File_IO.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace zavrin::search_index {
namespace {

constexpr char Magic[8] = {'Z', 'V', 'S', 'I', 'N', 'D', 'E', 'X'};
constexpr char Summary_Magic[8] = {'Z', 'V', 'S', 'S', 'U', 'M', 'R', 'Y'};
// 3: the sets hold single bytes and byte pairs too; a set of version 2 would leave out hits.
constexpr uint32_t Format_Version = 3;
constexpr uint32_t Byte_Order = 0x01020304;
// Shifts a sound index never exceeds.
constexpr uint32_t Max_Anchor_Shift = 16;
// Both limits keep the shifts in View_Table far below 64, where shifting a uint64_t would be
// undefined, and keep the rounding sums within 64 bits.
constexpr uint32_t Max_Block_Shift = 24;
// The largest filter accepted is 1024 words of 8 bytes, that is 8 KB or 65536 bits.
constexpr uint64_t Max_Filter_Words = 1024;

struct TFile_Head {
    char Magic[8];
    uint32_t Version;
    uint32_t Byte_Order;
    uint64_t File_Size;
    char Case_Version[16];
    uint32_t Table_Count;
    uint32_t Table_Head_Size;
    uint8_t Reserved[16];
};

// Offset counts bytes from the start of the file; Count counts items of the array's type, not
// bytes.
struct TArray_Ref {
    uint64_t Offset;
    uint64_t Count;
};

struct TTable_Head {
    uint64_t Device;
    uint64_t Inode;
    int64_t Size;
    int64_t Modified_Ns;
    int64_t Changed_Ns;
    uint32_t Ok;
    int32_t Codepage;
    uint32_t Rows;
    uint32_t Anchor_Shift;
    uint32_t Block_Shift;
    uint32_t Reserved;
    TArray_Ref Folded, Name_Anchors, Record_Anchors, Filter_Starts, Filters, Dense, Sparse, Table_Filter;
    uint64_t Digest;
    uint64_t Reserved_2;
};

// The heads are copied to and from the file as raw memory, so a changed, added or reordered field
// changes the file format. The sizes are pinned here to catch a change that adds fields or
// padding; a reordering that keeps the size needs a new Format_Version by hand.
static_assert(std::is_trivially_copyable_v<TFile_Head> && sizeof(TFile_Head) == 64);
static_assert(std::is_trivially_copyable_v<TTable_Head> && sizeof(TTable_Head) == 208);
// Pairs of this type are written and viewed as raw bytes too, so their size is part of the format.
static_assert(sizeof(TId_Row) == 8 && alignof(TId_Row) == 4);

// Clears the whole field before copying, because Sound_Head compares all 16 bytes and leftovers
// would make equal versions differ. At most 15 characters are copied, so the last byte stays zero;
// a longer version is compared by its first 15 characters.
void Case_Version_Field(char (&field)[16]) {
    std::memset(field, 0, sizeof field);
    const std::string_view version = Case_Mapping_Version();
    std::memcpy(field, version.data(), std::min(version.size(), sizeof field - 1));
}

struct TSummary_Table_Head {
    uint64_t Device;
    uint64_t Inode;
    int64_t Size;
    int64_t Modified_Ns;
    int64_t Changed_Ns;
    uint32_t Ok;
    int32_t Codepage;
    TArray_Ref Filter;
};
struct TSummary_Head {
    int32_t Disk_Id;
    uint32_t Reserved;
    TSummary_Table_Head Tables[2];
};
static_assert(std::is_trivially_copyable_v<TSummary_Head> && sizeof(TSummary_Head) == 136);

std::string Summary_File_Name() {
    // Plain concatenation: the folder's name has to end with a path delimiter.
    return Search_Index_Folder() + "summary.idx";
}

// A file head of either kind, filled but for the size.
TFile_Head Make_Head(const char (&magic)[8], uint32_t count, uint32_t item_size) {
    // Value-initialised, so the reserved bytes are zero and equal content gives equal bytes.
    // File_Size stays 0 until the caller has appended its arrays.
    TFile_Head head{};
    std::memcpy(head.Magic, magic, sizeof magic);
    head.Version = Format_Version;
    head.Byte_Order = Byte_Order;
    Case_Version_Field(head.Case_Version);
    head.Table_Count = count;
    head.Table_Head_Size = item_size;
    return head;
}

// Whether a mapped file starts with a sound head of that kind for its size.
bool Sound_Head(std::span<const uint8_t> file, const char (&magic)[8], TFile_Head& head) {
    // The length is tested before the copy, which would otherwise read past a short file. When
    // false is returned for a longer file, head has been filled all the same and must not be used.
    if (file.size() < sizeof head) return false;
    std::memcpy(&head, file.data(), sizeof head);
    char case_version[16];
    Case_Version_Field(case_version);
    // Comparing the stored size with the real one refuses a file that was cut short or has grown,
    // before any offset in it is looked at.
    return std::memcmp(head.Magic, magic, sizeof magic) == 0 && head.Version == Format_Version &&
           head.Byte_Order == Byte_Order && head.File_Size == file.size() &&
           std::memcmp(head.Case_Version, case_version, sizeof case_version) == 0;
}

bool Write_In_Index_Folder(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (File_IO().Create_Folders(Search_Index_Folder(), false)) return false;
    return bool(Replace_File(path, bytes));
}
static_assert(std::endian::native == std::endian::little, "the index file is little-endian");

// Pads the output to a multiple of 8, appends the items and returns where they lie. With 13 bytes
// in out, (13 + 7) & ~7 gives 16, so three zero bytes are added and the array starts at 16. An
// empty array still gets a valid aligned offset, with count 0. Appending can move the vector's
// memory, so callers keep offsets and no pointers into out.
template <class T> TArray_Ref Append_Array(std::vector<uint8_t>& out, std::span<const T> items) {
    out.resize((out.size() + 7) & ~size_t(7), 0);
    const TArray_Ref ref{out.size(), items.size()};
    const auto* bytes = reinterpret_cast<const uint8_t*>(items.data());
    out.insert(out.end(), bytes, bytes + items.size_bytes());
    return ref;
}

// Appends the arrays of one table and returns its head, which the caller copies to the front
// later.
TTable_Head Append_Table(std::vector<uint8_t>& out, const TTable_Index& ix) {
    TTable_Head h{};
    h.Device = ix.Stamp.Device;
    h.Inode = ix.Stamp.Inode;
    h.Size = ix.Stamp.Size;
    h.Modified_Ns = ix.Stamp.Modified_Ns;
    h.Changed_Ns = ix.Stamp.Changed_Ns;
    h.Digest = ix.Digest;
    h.Ok = ix.Ok ? 1 : 0;
    h.Codepage = ix.Codepage;
    // A table that is not Ok contributes no arrays: its head carries the stamp, digest and code
    // page, and the references stay zero.
    if (!ix.Ok) return h;
    h.Rows = ix.Row_Count;
    h.Anchor_Shift = ix.Anchor_Shift;
    h.Block_Shift = ix.Block_Shift;
    h.Folded = Append_Array(out, std::span<const char>(ix.Folded.data(), ix.Folded.size()));
    h.Name_Anchors = Append_Array(out, ix.Name_Anchors);
    h.Record_Anchors = Append_Array(out, ix.Record_Anchors);
    h.Filter_Starts = Append_Array(out, ix.Filter_Starts);
    h.Filters = Append_Array(out, ix.Filters);
    h.Dense = Append_Array(out, ix.Dense_Row_Of_Id);
    h.Sparse = Append_Array(out, ix.Sparse_Row_Of_Id);
    h.Table_Filter = Append_Array(out, ix.Table_Filter);
    return h;
}

// The array of a reference when it lies whole and aligned inside the file; false otherwise.
template <class T>
bool View_Array(std::span<const uint8_t> file, const TArray_Ref& ref, std::span<const T>& view) {
    // The offset is compared with the file size first, so the subtraction in the next test cannot
    // wrap below zero.
    if (ref.Offset % 8 != 0 || ref.Offset > file.size()) return false;
    // Dividing the room left avoids multiplying Count by the item size, which could overflow. In a
    // file of 1000 bytes an array of uint64_t at offset 904 has 96 bytes of room, so a Count up to
    // 12 passes.
    if (ref.Count > (file.size() - ref.Offset) / sizeof(T)) return false;
    view = std::span<const T>(reinterpret_cast<const T*>(file.data() + ref.Offset), size_t(ref.Count));
    return true;
}

bool Sound_Filter(std::span<const uint64_t> set) {
    // Accepts 1, 2, 4 and so on up to 1024 words; an empty set or one of 3 words is refused.
    return !set.empty() && set.size() <= Max_Filter_Words && std::has_single_bit(set.size());
}

// Points ix into the mapped file after checking every size against the file and the others.
bool View_Table(std::span<const uint8_t> file, const TTable_Head& h, TTable_Index& ix) {
    // Fields of ix are filled while the checks still run, so after false ix is half set and the
    // caller has to clear it. The caller also clears it beforehand, since a table that counts as
    // empty returns true without touching ix.Ok.
    ix.Stamp = TFile_Stamp{h.Device, h.Inode, h.Size, h.Modified_Ns, h.Changed_Ns};
    ix.Digest = h.Digest;
    ix.Codepage = h.Codepage;
    if (h.Codepage != 0 && h.Codepage != Legacy_Codepage()) return false; // names decoded otherwise
    if (h.Ok == 0) return true;                                           // counts as empty
    // Block_Shift may not be below Anchor_Shift, so a block of rows spans one or more whole anchor
    // groups.
    if (h.Ok != 1 || h.Anchor_Shift > Max_Anchor_Shift || h.Block_Shift > Max_Block_Shift ||
        h.Block_Shift < h.Anchor_Shift)
        return false;
    ix.Row_Count = h.Rows;
    ix.Anchor_Shift = h.Anchor_Shift;
    ix.Block_Shift = h.Block_Shift;
    std::span<const char> folded;
    if (!View_Array(file, h.Folded, folded) || !View_Array(file, h.Name_Anchors, ix.Name_Anchors) ||
        !View_Array(file, h.Record_Anchors, ix.Record_Anchors) ||
        !View_Array(file, h.Filter_Starts, ix.Filter_Starts) || !View_Array(file, h.Filters, ix.Filters) ||
        !View_Array(file, h.Dense, ix.Dense_Row_Of_Id) || !View_Array(file, h.Sparse, ix.Sparse_Row_Of_Id) ||
        !View_Array(file, h.Table_Filter, ix.Table_Filter) || !Sound_Filter(ix.Table_Filter))
        return false;
    ix.Folded = std::string_view(folded.data(), folded.size());
    const uint64_t rows = h.Rows;
    // Rounds up to whole groups in 64 bits, so a row count near the 32-bit limit does not wrap.
    // 130 rows with shift 6 give (130 + 63) >> 6 = 3 anchors; with block shift 7 they give (130 +
    // 127) >> 7 = 2 blocks. No rows give 0 of both.
    const uint64_t anchors = (rows + (uint64_t(1) << h.Anchor_Shift) - 1) >> h.Anchor_Shift;
    const uint64_t blocks = (rows + (uint64_t(1) << h.Block_Shift) - 1) >> h.Block_Shift;
    // Every name ends with a zero byte, so there are no more rows than bytes.
    if (rows > folded.size() || ix.Name_Anchors.size() != anchors + 1 ||
        ix.Record_Anchors.size() != anchors || ix.Filter_Starts.size() != blocks + 1 ||
        ix.Name_Anchors[anchors] != folded.size() || (!folded.empty() && folded.back() != '\0'))
        return false;
    // Each block's set: a power of two words, one after the other.
    if (ix.Filter_Starts[0] != 0 || ix.Filter_Starts[blocks] != ix.Filters.size()) return false;
    // The starts have been found to begin at 0 and end at the length of Filters. Testing last
    // against first before subtracting keeps subspan inside the array, and Sound_Filter refuses a
    // block without words. With no blocks the loop does not run and Filters must be empty.
    for (size_t b = 0; b < blocks; ++b) {
        const uint32_t first = ix.Filter_Starts[b], last = ix.Filter_Starts[b + 1];
        if (last < first || last > ix.Filters.size() ||
            !Sound_Filter(ix.Filters.subspan(first, last - first)))
            return false;
    }
    // Set only after the last check, so Ok means that the sizes agree with one another.
    ix.Ok = true;
    return true;
}

} // namespace

std::vector<uint8_t> Index_File_Bytes(const TTable_Index& folders, const TTable_Index& files) {
    // Room for the heads comes first: 64 + 2 * 208 = 480 bytes, a multiple of 8, so the first
    // array starts right there without padding.
    std::vector<uint8_t> out(sizeof(TFile_Head) + 2 * sizeof(TTable_Head), 0);
    TFile_Head head = Make_Head(Magic, 2, sizeof(TTable_Head));
    const TTable_Head folder_head = Append_Table(out, folders);
    const TTable_Head file_head = Append_Table(out, files);
    out.resize((out.size() + 7) & ~size_t(7), 0);
    // Taken after the final padding, because Sound_Head compares it with the length of the whole
    // file.
    head.File_Size = out.size();
    std::memcpy(out.data(), &head, sizeof head);
    std::memcpy(out.data() + sizeof head, &folder_head, sizeof folder_head);
    std::memcpy(out.data() + sizeof head + sizeof folder_head, &file_head, sizeof file_head);
    return out;
}

TFile_Stamp Disk_Index_Stamp(int32_t disk_id) {
    return File_IO().Stamp(Search_Index_File_Name(disk_id));
}

bool Map_Disk_Index(int32_t disk_id, TTable_Index& folders, TTable_Index& files, TFile_Stamp* index_stamp) {
    folders.Clear();
    files.Clear();
    TFile_Stamp stamp;
    std::shared_ptr<const TFile_Bytes> mapped = File_IO().Map_File(Search_Index_File_Name(disk_id), stamp);
    if (!mapped) return false;
    // Reported as soon as a file was mapped, so the caller gets the stamp of an unsound file too.
    if (index_stamp) *index_stamp = stamp;
    const std::span<const uint8_t> file = mapped->Bytes();
    TFile_Head head;
    if (!Sound_Head(file, Magic, head) || head.Table_Count != 2 ||
        head.Table_Head_Size != sizeof(TTable_Head) || file.size() < sizeof head + 2 * sizeof(TTable_Head))
        return false;
    TTable_Head folder_head, file_head;
    std::memcpy(&folder_head, file.data() + sizeof head, sizeof folder_head);
    std::memcpy(&file_head, file.data() + sizeof head + sizeof folder_head, sizeof file_head);
    // One bad table refuses both. Clearing matters here because the spans already set point into a
    // mapping that goes away when this function returns.
    if (!View_Table(file, folder_head, folders) || !View_Table(file, file_head, files)) {
        folders.Clear();
        files.Clear();
        return false;
    }
    // Both indexes share ownership of the mapping, so it lasts until the later of them lets go of
    // it.
    folders.Owner = mapped;
    files.Owner = mapped;
    return true;
}

bool Write_Disk_Index(int32_t disk_id, const TTable_Index& folders, const TTable_Index& files) {
    return Write_In_Index_Folder(Search_Index_File_Name(disk_id), Index_File_Bytes(folders, files));
}

bool Update_Disk_Index(int32_t disk_id) {
    std::vector<uint8_t> folder_buffer, file_buffer;
    TTable_Image folder_image(folder_buffer), file_image(file_buffer);
    TTable_Index folders, files;
    folders.Path = Folders_File_Name(disk_id);
    files.Path = Files_File_Name(disk_id);
    // A table that is missing counts as empty, and the index says so; one that cannot be read
    // now is left for the next search to index.
    auto build = [](TTable_Index& ix, TTable_Image& image, bool is_folders) {
        if (image.Open(ix.Path)) {
            Build_Table_Index(ix, image, is_folders);
            return true;
        }
        // A missing file is a success that leaves ix without an index; another error stops the
        // update and leaves the present index file alone.
        return image.Error() == ENOENT;
    };
    if (!build(folders, folder_image, true) || !build(files, file_image, false)) return false;
    // The index file goes first. If writing the summary then fails, the result is false although
    // the new index file is in place.
    if (!Write_Disk_Index(disk_id, folders, files)) return false;
    std::vector<TSummary_Entry> entries;
    const std::shared_ptr<const TIndex_Summary> summary = TIndex_Summary::Map();
    // The copied entries hold spans into the summary's mapping, so summary has to stay alive until
    // they have been written. Without a sound summary the new one starts with this disk alone.
    if (summary)
        for (const TSummary_Entry& e : summary->Entries())
            if (e.Disk_Id != disk_id) entries.push_back(e);
    entries.push_back(Summary_Entry_Of(disk_id, folders, files));
    return Write_Index_Summary(std::move(entries));
}

void Remove_Disk_Index(int32_t disk_id) {
    File_IO().Remove(Search_Index_File_Name(disk_id));
    const std::shared_ptr<const TIndex_Summary> summary = TIndex_Summary::Map();
    if (!summary || !summary->Find(disk_id)) return;
    std::vector<TSummary_Entry> entries;
    for (const TSummary_Entry& e : summary->Entries())
        if (e.Disk_Id != disk_id) entries.push_back(e);
    // Removing the last disk writes a summary with no entries: the bare 64-byte head, which Map
    // accepts.
    Write_Index_Summary(std::move(entries));
}

// ----------------------------------------------------------------------------------------------

std::shared_ptr<const TIndex_Summary> TIndex_Summary::Map() {
    auto summary = std::make_shared<TIndex_Summary>();
    // The mapping is kept in the object itself, so the filters of its entries stay readable as
    // long as the summary lives.
    summary->m_file = File_IO().Map_File(Summary_File_Name(), summary->m_stamp);
    if (!summary->m_file) return nullptr;
    const std::span<const uint8_t> file = summary->m_file->Bytes();
    TFile_Head head;
    // Bounding the count by the file's length keeps the reserve below from asking for memory on
    // the word of a damaged head. A file of 472 bytes has room for (472 - 64) / 136 = 3 entries.
    if (!Sound_Head(file, Summary_Magic, head) || head.Table_Head_Size != sizeof(TSummary_Head) ||
        head.Table_Count > (file.size() - sizeof head) / sizeof(TSummary_Head))
        return nullptr;
    summary->m_entries.reserve(head.Table_Count);
    for (size_t i = 0; i < head.Table_Count; ++i) {
        TSummary_Head h;
        std::memcpy(&h, file.data() + sizeof head + i * sizeof h, sizeof h);
        // Ids must rise strictly: Find searches by halves, and a disk may appear only once.
        if (!summary->m_entries.empty() && h.Disk_Id <= summary->m_entries.back().Disk_Id) return nullptr;
        TSummary_Entry& e = summary->m_entries.emplace_back();
        e.Disk_Id = h.Disk_Id;
        for (int t = 0; t < 2; ++t) {
            const TSummary_Table_Head& th = h.Tables[t];
            TSummary_Table& table = t == 0 ? e.Folders : e.Files;
            table.Stamp = TFile_Stamp{th.Device, th.Inode, th.Size, th.Modified_Ns, th.Changed_Ns};
            table.Ok = th.Ok == 1;
            table.Codepage = th.Codepage;
            // A readable table must have a sound filter and an unreadable one must have none. A
            // single bad entry refuses the whole summary.
            if (th.Ok > 1 || !View_Array(file, th.Filter, table.Filter) ||
                (table.Ok ? !Sound_Filter(table.Filter) : !table.Filter.empty()))
                return nullptr;
        }
    }
    return summary;
}

const TSummary_Entry* TIndex_Summary::Find(int32_t disk_id) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), disk_id,
                               [](const TSummary_Entry& e, int32_t id) { return e.Disk_Id < id; });
    return it == m_entries.end() || it->Disk_Id != disk_id ? nullptr : &*it;
}

TFile_Stamp Index_Summary_Stamp() {
    return File_IO().Stamp(Summary_File_Name());
}

TSummary_Entry Summary_Entry_Of(int32_t disk_id, const TTable_Index& folders, const TTable_Index& files) {
    TSummary_Entry e;
    e.Disk_Id = disk_id;
    for (auto [table, ix] : {std::pair(&e.Folders, &folders), std::pair(&e.Files, &files)}) {
        table->Stamp = ix->Stamp;
        table->Ok = ix->Ok;
        table->Codepage = ix->Codepage;
        // Only the span is copied, not the words. A table that is not Ok keeps an empty filter, as
        // Map demands.
        if (ix->Ok) table->Filter = ix->Table_Filter;
    }
    return e;
}

std::vector<uint8_t> Index_Summary_Bytes(std::vector<TSummary_Entry> entries) {
    // Sorted because Map refuses ids out of order. Callers pass one entry per disk: if two had the
    // same id, std::sort would not settle which of them stays.
    std::sort(entries.begin(), entries.end(),
              [](const TSummary_Entry& a, const TSummary_Entry& b) { return a.Disk_Id < b.Disk_Id; });
    entries.erase(
        std::unique(entries.begin(), entries.end(),
                    [](const TSummary_Entry& a, const TSummary_Entry& b) { return a.Disk_Id == b.Disk_Id; }),
        entries.end());
    std::vector<uint8_t> out(sizeof(TFile_Head) + entries.size() * sizeof(TSummary_Head), 0);
    size_t at = sizeof(TFile_Head);
    for (const TSummary_Entry& e : entries) {
        TSummary_Head h{};
        h.Disk_Id = e.Disk_Id;
        for (int t = 0; t < 2; ++t) {
            const TSummary_Table& table = t == 0 ? e.Folders : e.Files;
            TSummary_Table_Head& th = h.Tables[t];
            th.Device = table.Stamp.Device;
            th.Inode = table.Stamp.Inode;
            th.Size = table.Stamp.Size;
            th.Modified_Ns = table.Stamp.Modified_Ns;
            th.Changed_Ns = table.Stamp.Changed_Ns;
            th.Ok = table.Ok ? 1 : 0;
            th.Codepage = table.Codepage;
            // This can move the vector's memory, so the entry is built in h and copied through
            // out.data() only after both filters are appended.
            th.Filter = Append_Array(out, table.Ok ? table.Filter : std::span<const uint64_t>());
        }
        std::memcpy(out.data() + at, &h, sizeof h);
        at += sizeof h;
    }
    out.resize((out.size() + 7) & ~size_t(7), 0);
    TFile_Head head = Make_Head(Summary_Magic, uint32_t(entries.size()), sizeof(TSummary_Head));
    head.File_Size = out.size();
    std::memcpy(out.data(), &head, sizeof head);
    return out;
}

bool Write_Index_Summary(std::vector<TSummary_Entry> entries) {
    // The bytes are complete before the file is touched, so entries may view the mapping of the
    // very summary being replaced.
    return Write_In_Index_Folder(Summary_File_Name(), Index_Summary_Bytes(std::move(entries)));
}

} // namespace zavrin::search_index
