#include "search/U_CD_Search.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Codepage.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Messages.h"
#include "os/U_CD_Path.h"
#include "search/U_CD_Search_Index.h"
#include "search/U_CD_Search_Index_File.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavrin {

std::atomic<bool> Search_Running{false};

namespace {

using namespace search_index;
using TClock = std::chrono::steady_clock;

struct TDisk_Index {
    TTable_Index Folders;
    TTable_Index Files;
    // Mapped from the index file with this stamp (a built index is not).
    bool Mapped = false;
    bool Sound = true; // made from tables that could be read (or were missing)
    TFile_Stamp Index_Stamp;
    uint64_t Generation = 0; // the catalogue generation it was last found fresh in
    size_t Bytes() const { return Folders.Bytes() + Files.Bytes(); }
};

struct TTable_Stamps {
    std::vector<int32_t> Ids;        // the disks searched, in order
    std::vector<TFile_Stamp> Stamps; // per disk its folders table's, then its files table's
};

// Mappings are kept even by a process that searches once: unmapping each one costs more than the
// search of its disk, and the process's end drops them all at once.
struct TCache {
    bool Keep = true; // built indexes too
    std::unordered_map<int32_t, std::shared_ptr<TDisk_Index>> Disks;
    // The summary of all disks' indexes as last mapped, and the stamp of its file then.
    std::shared_ptr<const TIndex_Summary> Summary;
    TFile_Stamp Summary_Stamp;
    bool Summary_Looked = false;
    // The catalogue folder's watch, and the stamps of the disks' tables as the last search took
    // them: where the system tells of changes, a search takes again only those of tables that
    // changed (thousands of lookups otherwise).
    std::shared_ptr<TFolder_Stamps> Stamps;
    std::string Stamps_Folder;
    std::shared_ptr<const TTable_Stamps> Tables;
};

// Never destroyed: the process's end drops the mappings at once, which costs far less than
// unmapping them one by one.
TCache& Cache() {
    static TCache* cache = new TCache;
    return *cache;
}

struct THits {
    std::vector<TFileFound_Item_Record> Items;
    int Published = 0;
};

THits& Hits() {
    static THits hits;
    return hits;
}

// The parameters of the running search, split and upper-cased once.
struct TRun {
    T_Search_Params Params;
    TSearch_Listener* Listener = nullptr;
    // Where hits go: the process-wide list, or the batch a streaming listener takes.
    bool Streaming = false;
    std::vector<TFileFound_Item_Record>* Out = nullptr;
    std::vector<TFileFound_Item_Record> Batch;
    TClock::time_point Last_Events;
    int Reported = -1;
    bool All_Names = true;
    std::vector<std::string> Name_Pieces;
    bool Ext_Filter = false;
    std::vector<std::string> Ext_Pieces;
    bool Has_Min = false, Has_Max = false;
    double Min_Bound = 0, Max_End = 0;
    // While Search_In_Disks runs: the summary of the disks' indexes, and the entries of disks
    // that it lacked or had stale, with what their filters point into.
    bool In_Search = false;
    std::shared_ptr<const TTable_Stamps> Tables;
    std::shared_ptr<const TIndex_Summary> Summary;
    std::vector<TSummary_Entry> Summary_Changes;
    std::vector<std::shared_ptr<const void>> Summary_Owners;
    std::vector<std::string> Damaged; // the tables read up to their damage or skipped, one line each
};

TRun& Run() {
    static TRun run;
    return run;
}

std::vector<std::string> Upper_Pieces(std::string_view list, char separator) {
    std::vector<std::string> pieces;
    const std::string upper = Upper_Case(list);
    std::string_view rest = upper;
    while (!rest.empty()) {
        const size_t cut = rest.find(separator);
        const std::string_view piece = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // A piece with a zero byte can never occur in a name, which ends at its first zero byte.
        if (!piece.empty() && piece.find('\0') == std::string_view::npos) pieces.emplace_back(piece);
    }
    return pieces;
}

void Prepare(TRun& run, const T_Search_Params& params) {
    run.Params = params;
    run.All_Names = params.Name_Parts.empty();
    run.Name_Pieces = Upper_Pieces(params.Name_Parts, '|');
    run.Ext_Filter = !params.Extensions.empty();
    run.Ext_Pieces = Upper_Pieces(params.Extensions, ';');
    // Bounds from date-only pickers: the earliest from the start of its day, the latest to the
    // end of its day, both inclusive.
    run.Has_Min = params.Min_Date != 0;
    run.Has_Max = params.Max_Date != 0;
    run.Min_Bound = std::floor(params.Min_Date);
    run.Max_End = std::floor(params.Max_Date) + 1;
}

bool Date_Ok(const TRun& run, double date) {
    if (run.Has_Min && date < run.Min_Bound) return false;
    if (run.Has_Max && date >= run.Max_End) return false;
    return true;
}

bool Size_Ok(const T_Search_Params& p, int64_t size) {
    if (p.Size_Limit == -1) return true;
    if (p.Size_Condition == 0) return size <= p.Size_Limit;
    if (p.Size_Condition == 1) return size >= p.Size_Limit;
    return false;
}

// The extension of an upper-cased name (from its last dot) contains one of the pieces.
bool Ext_Ok(const TRun& run, std::string_view upper_name) {
    if (!run.Ext_Filter) return true;
    const size_t dot = upper_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = upper_name.substr(dot);
    for (const std::string& piece : run.Ext_Pieces)
        if (ext.find(piece) != std::string_view::npos) return true;
    return false;
}

std::string Count_Text(int count) {
    try {
        return Format_Text(Cap_Text(cap_Found_Count), {count});
    } catch (const std::exception&) {
        return std::to_string(count);
    }
}

// A streaming listener counts its batches itself and needs no events let through.
void Report_Count(TRun& run) {
    if (!run.Listener || run.Streaming) return;
    const int count = static_cast<int>(Hits().Items.size());
    if (count == run.Reported) return;
    run.Reported = count;
    run.Listener->Show_Found_Count(count, Count_Text(count));
}

void Hand_Over(TRun& run) {
    run.Listener->Hits_Found(std::move(run.Batch));
    run.Batch.clear();
}

void Let_Events_Run(TRun& run) {
    if (!run.Listener) return;
    if (run.Streaming) {
        if (!run.Batch.empty() && run.Listener->Ready_For_Hits()) Hand_Over(run);
        return;
    }
    Report_Count(run);
    run.Listener->Process_Events();
    run.Last_Events = TClock::now();
}

// Called after each hit and now and then during a long pass; events run at most once per
// interval. A streaming listener gets the hits whenever it is ready for more.
void Tick(TRun& run) {
    if (run.Listener && (run.Streaming || TClock::now() - run.Last_Events >= run.Listener->Event_Interval()))
        Let_Events_Run(run);
}

// The first place in [data, data + size) where the piece occurs, or null. A piece of two bytes
// (the first two keys typed into the name box) is looked for sixteen places at a time: the C
// library takes it a byte at a time, which over ten million names cost a fifth of a second.
const char* Find_Piece(const char* data, size_t size, std::string_view piece) {
#if defined(__SSE2__)
    if (piece.size() == 2 && size >= 2) {
        const __m128i first = _mm_set1_epi8(piece[0]), second = _mm_set1_epi8(piece[1]);
        size_t i = 0;
        for (; i + 17 <= size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const unsigned mask = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
            if (mask) return data + i + unsigned(std::countr_zero(mask));
        }
        for (; i + 2 <= size; ++i)
            if (data[i] == piece[0] && data[i + 1] == piece[1]) return data + i;
        return nullptr;
    }
#endif
    return static_cast<const char*>(::memmem(data, size, piece.data(), piece.size()));
}

// Calls visit(row, upper-case name) for each row, in order, whose name contains one of the
// pieces (every row when all); stops when visit returns false. Only the blocks whose set holds a
// piece's sequences are looked through for it.
template <class F>
void For_Name_Matches(const TTable_Index& ix, const std::vector<std::string>& pieces, bool all, F&& visit) {
    const std::string_view names = ix.Folded;
    const size_t rows = ix.Rows();
    auto name_end = [&](size_t start) {
        const size_t end = names.find('\0', start);
        return end == std::string_view::npos ? names.size() : end;
    };
    if (all) {
        size_t pos = 0;
        for (size_t row = 0; row < rows && pos < names.size(); ++row) {
            const size_t end = name_end(pos);
            if (!visit(row, names.substr(pos, end - pos))) return;
            pos = end + 1;
        }
        return;
    }
    constexpr size_t none = std::string_view::npos;
    // Per piece: the block it is looked for in, and the start of the next name holding it.
    struct TCursor {
        const std::string* Piece;
        size_t Block = 0;
        size_t Next = none;
    };
    const size_t blocks = ix.Blocks();
    auto advance = [&](TCursor& c, size_t from) {
        for (; c.Block < blocks; ++c.Block) {
            size_t begin, end;
            ix.Block_Range(c.Block, begin, end);
            if (from >= end || !ix.Block_May_Contain(c.Block, *c.Piece)) continue;
            const size_t at = std::max(from, begin);
            const char* hit = Find_Piece(names.data() + at, end - at, *c.Piece);
            if (!hit) continue;
            const size_t found = size_t(hit - names.data());
            // No piece holds a zero byte: the name starts after the last one before the hit.
            const void* zero = ::memrchr(names.data() + at, '\0', found - at);
            c.Next = zero ? size_t(static_cast<const char*>(zero) - names.data()) + 1 : at;
            return;
        }
        c.Next = none;
    };
    std::vector<TCursor> cursors;
    for (const std::string& piece : pieces) cursors.push_back({&piece});
    for (TCursor& c : cursors) advance(c, 0);
    // Rows are counted on from the last hit when it is near, else found from the anchors.
    size_t last_start = 0, last_row = 0;
    for (;;) {
        size_t start = none;
        for (const TCursor& c : cursors) start = std::min(start, c.Next);
        if (start == none) return;
        const size_t end = name_end(start);
        const size_t row = start - last_start <= 1024
                               ? last_row + size_t(std::count(names.begin() + ptrdiff_t(last_start),
                                                              names.begin() + ptrdiff_t(start), '\0'))
                               : ix.Row_At(start);
        last_start = start;
        last_row = row;
        if (row >= rows) return; // only a damaged index gets here
        if (!visit(row, names.substr(start, end - start))) return;
        for (TCursor& c : cursors)
            if (c.Next == start) advance(c, end + 1);
    }
}

// Whether the names of a table may match, by a test of whether a piece may occur in them.
template <class May> bool Names_May(const TRun& run, May&& may) {
    if (run.All_Names) return true;
    return std::any_of(run.Name_Pieces.begin(), run.Name_Pieces.end(), may);
}
template <class May> bool Files_May(const TRun& run, May&& may) {
    return Names_May(run, may) &&
           (!run.Ext_Filter || std::any_of(run.Ext_Pieces.begin(), run.Ext_Pieces.end(), may));
}

bool Names_May_Match(const TTable_Index& ix, const TRun& run) {
    return Names_May(run, [&](const std::string& piece) { return ix.May_Contain(piece); });
}

bool Files_May_Match(const TTable_Index& ix, const TRun& run) {
    return Files_May(run, [&](const std::string& piece) { return ix.May_Contain(piece); });
}

// Read buffers kept from disk to disk and from search to search.
std::vector<uint8_t>& Folder_Buffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
}
std::vector<uint8_t>& File_Buffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
}

struct TDisk_Files {
    TTable_Image Folders{Folder_Buffer()}, Files{File_Buffer()};
    bool Folders_Open = false, Files_Open = false;
};

// Opens a table file (once per search of a disk) and rebuilds its index when the file is not
// the one the index was made from.
const TTable_Image* Open_Table(TTable_Index& ix, TTable_Image& file, bool& open, bool folders) {
    if (!open) {
        open = true;
        if (!file.Open(ix.Path)) {
            if (ix.Ok || ix.Stamp.Size != -1) ix.Clear();
            return nullptr;
        }
        if (!(file.Stamp() == ix.Stamp) || !ix.Ok) Build_Table_Index(ix, file, folders);
    }
    return ix.Ok ? &file : nullptr;
}

// A disk's table files and their stamps.
class TDisk_Tables {
public:
    // As they are now.
    explicit TDisk_Tables(int32_t disk_id)
        : m_id(disk_id), m_folders(Folders_File_Name(disk_id)), m_files(Files_File_Name(disk_id)),
          Folders_Stamp(TTable_Image::Stamp_Of(m_folders)), Files_Stamp(TTable_Image::Stamp_Of(m_files)) {}
    // As a search took them.
    TDisk_Tables(const TTable_Stamps& taken, size_t disk)
        : m_id(taken.Ids[disk]), Folders_Stamp(taken.Stamps[2 * disk]),
          Files_Stamp(taken.Stamps[2 * disk + 1]) {}

    // Made when first asked for: a disk that the summary rules out never needs them.
    const std::string& Folders_Path() const {
        if (m_folders.empty()) m_folders = Folders_File_Name(m_id);
        return m_folders;
    }
    const std::string& Files_Path() const {
        if (m_files.empty()) m_files = Files_File_Name(m_id);
        return m_files;
    }
    bool Made_From(const TFile_Stamp& folders, const TFile_Stamp& files) const {
        return folders == Folders_Stamp && files == Files_Stamp;
    }

private:
    int32_t m_id;
    mutable std::string m_folders, m_files;

public:
    const TFile_Stamp Folders_Stamp, Files_Stamp;
};

bool Codepage_Ok(int32_t codepage) {
    return codepage == 0 || codepage == Legacy_Codepage();
}

// The disk's index kept from an earlier search when it is still fresh; null otherwise.
std::shared_ptr<TDisk_Index> Kept_Index(int32_t disk_id, const TDisk_Tables& tables) {
    TCache& cache = Cache();
    auto it = cache.Disks.find(disk_id);
    if (it == cache.Disks.end()) return nullptr;
    TDisk_Index& kept = *it->second;
    const uint64_t generation = Catalogue_Generation();
    // After this process changed the catalogue, stamps alone could be fooled by a table written
    // again at once under a reused inode; whoever writes tables here writes their index too, so
    // an index file that did not change vouches for the tables.
    if (kept.Folders.Path == tables.Folders_Path() &&
        tables.Made_From(kept.Folders.Stamp, kept.Files.Stamp) &&
        (kept.Generation == generation || (kept.Mapped && Disk_Index_Stamp(disk_id) == kept.Index_Stamp))) {
        kept.Generation = generation;
        return it->second;
    }
    cache.Disks.erase(it);
    return nullptr;
}

// Whether the table files of a mapped index whose stamps no longer agree are still the files it
// was made from, copied: a copy that kept the times (cp -a, a backup restored) changes the
// device, the inode and the change time, never the size, the modification time or the bytes.
// The stamps are then taken over, so that the index is not built again.
bool Same_Tables_Copied(TDisk_Index& ix, const TDisk_Tables& tables, TDisk_Files& maps) {
    for (auto [index, now, image, open] :
         {std::tuple(&ix.Folders, &tables.Folders_Stamp, &maps.Folders, &maps.Folders_Open),
          std::tuple(&ix.Files, &tables.Files_Stamp, &maps.Files, &maps.Files_Open)}) {
        if (index->Stamp == *now) continue;
        if (index->Stamp.Size < 0 || index->Stamp.Size != now->Size ||
            index->Stamp.Modified_Ns != now->Modified_Ns)
            return false;
        *open = true;
        if (!image->Open(index->Path) || !(image->Stamp() == *now) || Table_Digest(*image) != index->Digest)
            return false;
        index->Stamp = *now;
    }
    return true;
}

// The disk's index mapped from its index file, or built from the tables (and then written for
// the next process).
std::shared_ptr<TDisk_Index> New_Index(int32_t disk_id, const TDisk_Tables& tables, TDisk_Files& maps) {
    TCache& cache = Cache();
    auto ix = std::make_shared<TDisk_Index>();
    ix->Folders.Path = tables.Folders_Path();
    ix->Files.Path = tables.Files_Path();
    ix->Generation = Catalogue_Generation();
    ix->Mapped = Map_Disk_Index(disk_id, ix->Folders, ix->Files, &ix->Index_Stamp);
    if (ix->Mapped && !tables.Made_From(ix->Folders.Stamp, ix->Files.Stamp)) {
        ix->Mapped = Same_Tables_Copied(*ix, tables, maps);
        // Written with the new stamps for the next process; when it cannot be, each search looks
        // at the bytes again, which still costs less than building.
        if (ix->Mapped && Write_Disk_Index(disk_id, ix->Folders, ix->Files))
            ix->Index_Stamp = Disk_Index_Stamp(disk_id);
    }
    if (!ix->Mapped) {
        maps.Folders_Open = maps.Files_Open = true;
        // A table that is missing counts as empty; one that cannot be read now is not indexed
        // for later.
        for (auto [index, image, folders] :
             {std::tuple(&ix->Folders, &maps.Folders, true), std::tuple(&ix->Files, &maps.Files, false)}) {
            if (image->Open(index->Path)) {
                Build_Table_Index(*index, *image, folders);
                // A cut table is not indexed for later: each search reads it again and says so.
                ix->Sound = ix->Sound && !index->Cut;
            } else {
                index->Clear();
                if (image->Error() != ENOENT) index->Unreadable = image->Error();
                ix->Sound = ix->Sound && image->Error() == ENOENT;
            }
        }
        // A catalogue folder that cannot be written only costs the next process the same work.
        if (ix->Sound) Write_Disk_Index(disk_id, ix->Folders, ix->Files);
    }
    if (ix->Mapped || cache.Keep) cache.Disks[disk_id] = ix;
    return ix;
}

// The summary as its file is now, mapped again only when the file changed.
std::shared_ptr<const TIndex_Summary> Current_Summary() {
    TCache& cache = Cache();
    const TFile_Stamp stamp = Index_Summary_Stamp();
    if (!cache.Summary_Looked || !(stamp == cache.Summary_Stamp)) {
        cache.Summary = TIndex_Summary::Map();
        cache.Summary_Stamp = cache.Summary ? cache.Summary->File_Stamp() : stamp;
        cache.Summary_Looked = true;
    }
    return cache.Summary;
}

// The stamps of the tables of these disks, taken again only for tables that changed since the
// last search.
std::shared_ptr<const TTable_Stamps> Table_Stamps(std::vector<int32_t> ids) {
    TCache& cache = Cache();
    TFolder_Stamps::TChanges changes;
    if (cache.Stamps && cache.Stamps_Folder == DB_Path) changes = cache.Stamps->Changes();
    if (!cache.Stamps || cache.Stamps_Folder != DB_Path || changes.Folder_Gone) {
        // A process that searches once never asks what changed: the watch would only cost.
        cache.Stamps = File_IO().Folder_Stamps(DB_Path, cache.Keep);
        cache.Stamps_Folder = DB_Path;
        cache.Tables.reset();
    }
    TFolder_Stamps& stamps = *cache.Stamps;
    if (cache.Tables && changes.Known && cache.Tables->Ids == ids) {
        if (changes.Names.empty()) return cache.Tables;
        auto updated = std::make_shared<TTable_Stamps>(*cache.Tables);
        for (const std::string& name : changes.Names) {
            int32_t id = 0;
            if (!Parse_Disk_File_Name(name, id)) continue;
            const auto at = std::find(updated->Ids.begin(), updated->Ids.end(), id);
            if (at != updated->Ids.end())
                updated
                    ->Stamps[2 * size_t(at - updated->Ids.begin()) + (name.starts_with("files_") ? 1 : 0)] =
                    stamps.Stamp(name);
        }
        return cache.Tables = updated;
    }
    auto taken = std::make_shared<TTable_Stamps>();
    taken->Ids = std::move(ids);
    std::vector<std::string> names;
    names.reserve(2 * taken->Ids.size());
    for (int32_t id : taken->Ids) {
        names.push_back(Folders_Table_Name(id));
        names.push_back(Files_Table_Name(id));
    }
    taken->Stamps = stamps.Take(names);
    return cache.Tables = taken;
}

// Rewrites the summary when the search found disks it lacked or had stale, or disks that are
// gone. Entries of disks that were not searched stay as they were.
// present: the catalogue's disk ids, sorted.
void Write_Summary_Changes(TRun& run, const std::vector<int32_t>& present) {
    const auto gone = [&](const TSummary_Entry& e) {
        return !std::binary_search(present.begin(), present.end(), e.Disk_Id);
    };
    // The usual case, checked without copying anything: nothing to write.
    if (run.Summary_Changes.empty() &&
        (!run.Summary || std::none_of(run.Summary->Entries().begin(), run.Summary->Entries().end(), gone)))
        return;
    std::unordered_set<int32_t> changed;
    for (const TSummary_Entry& e : run.Summary_Changes) changed.insert(e.Disk_Id);
    std::vector<TSummary_Entry> entries = run.Summary_Changes;
    if (run.Summary)
        for (const TSummary_Entry& e : run.Summary->Entries())
            if (!gone(e) && !changed.count(e.Disk_Id)) entries.push_back(e);
    Write_Index_Summary(std::move(entries));
}

std::string Folder_Path_Text(const TTable_Index& folders, TRow_Reader& reader, int32_t folder_id) {
    std::vector<std::string> names;
    int32_t current = folder_id;
    TRecord rec;
    // A damaged table may name a missing parent or loop; a walk never takes more steps than rows.
    for (size_t steps = 0; current != 0 && steps <= folders.Rows(); ++steps) {
        const int32_t row = folders.Row_Of_Id(current);
        if (row < 0 || !reader.Read(size_t(row), rec)) break;
        names.push_back(std::move(rec.Name));
        current = rec.Parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += *it;
    }
    return path;
}

// One disk of the search, with its tables as the search took them.
void Search_Disk(const TSearch_Disk& disk, const TDisk_Tables& tables);

} // namespace

// ----------------------------------------------------------------------------------------------

std::vector<TFileFound_Item_Record>& Found_Items() {
    return Hits().Items;
}

int Found_Count() {
    return Hits().Published;
}

void Clear_Found_Items() {
    Hits().Items.clear();
    Hits().Published = 0;
}

void Set_Search_Keep(bool keep) {
    Cache().Keep = keep;
    Clear_Search_Cache();
}

void Clear_Search_Cache() {
    Cache().Disks.clear();
    Cache().Stamps.reset();
    Cache().Tables.reset();
}

size_t Search_Cache_Bytes() {
    size_t bytes = 0;
    for (const auto& [id, ix] : Cache().Disks)
        if (ix) bytes += ix->Bytes();
    return bytes;
}

TSearch_Disks Search_Disks(int scope_kind, int32_t scope_id) {
    TSearch_Disks disks;
    TDM& dm = DM();
    if (!dm.CD_T.Active()) return disks;
    const int count = dm.CD_T.Storage_Count();
    disks.All.reserve(size_t(count));
    for (int pos = 0; pos < count; ++pos) {
        const int32_t id = dm.CD_T.Integer_At(dm.CD_TId, pos);
        const int32_t group = dm.CD_T.Integer_At(dm.CD_THeading_ID, pos);
        disks.All.push_back(id);
        if (scope_kind == 0 || (scope_kind == 1 && group == scope_id) || (scope_kind == 2 && id == scope_id))
            disks.In_Scope.push_back(
                {id, group, Cut_Text(std::string(dm.CD_T.String_At(dm.CD_TName, pos)), 50)});
    }
    std::sort(disks.All.begin(), disks.All.end());
    return disks;
}

void Search_In_Disks(const T_Search_Params& params, int scope_kind, int32_t scope_id,
                     TSearch_Listener& listener) {
    Search_In_Disks(params, Search_Disks(scope_kind, scope_id), listener);
}

void Search_In_Disks(const T_Search_Params& params, const TSearch_Disks& disks, TSearch_Listener& listener) {
    TRun& run = Run();
    Prepare(run, params);
    run.Listener = &listener;
    run.Reported = -1;
    run.Streaming = listener.Streams();
    THits& hits = Hits();
    run.Out = run.Streaming ? &run.Batch : &hits.Items;
    struct TEnd {
        TRun& Run;
        ~TEnd() {
            Run.Listener = nullptr;
            Run.In_Search = false;
            Run.Streaming = false;
            Run.Out = nullptr;
            Run.Batch = {};
            Run.Tables.reset();
            Run.Summary.reset();
            Run.Summary_Changes.clear();
            Run.Summary_Owners.clear();
        }
    } end{run};
    run.Damaged.clear();
    if (!run.Streaming) {
        hits.Items.clear();
        hits.Items.reserve(100);
        hits.Published = 0;
    }
    const std::string title = listener.Title_Text();
    run.In_Search = true;
    run.Summary = Current_Summary();
    run.Summary_Changes.clear();
    run.Summary_Owners.clear();

    std::vector<int32_t> ids;
    ids.reserve(disks.In_Scope.size());
    for (const TSearch_Disk& disk : disks.In_Scope) ids.push_back(disk.Id);
    run.Tables = Table_Stamps(std::move(ids));
    // Held here: the events of the walk may start another search.
    const std::shared_ptr<const TTable_Stamps> taken = run.Tables;

    size_t searched = 0;
    for (const TSearch_Disk& disk : disks.In_Scope) {
        if (!Search_Running) break;
        listener.Set_Title_Text(title + " (" + disk.Name + ")");
        Let_Events_Run(run);
        Search_Disk(disk, TDisk_Tables(*taken, searched));
        ++searched;
        if (run.Streaming) continue;
        // Room for as many hits again per disk as so far, so that a large list is moved a few
        // times rather than at every doubling.
        const size_t expected =
            hits.Items.size() + hits.Items.size() / searched * (disks.In_Scope.size() - searched);
        if (hits.Items.capacity() < expected && hits.Items.size() * 2 > hits.Items.capacity())
            hits.Items.reserve(expected + expected / 8);
    }
    if (run.Streaming) {
        if (!run.Batch.empty()) Hand_Over(run);
    } else {
        hits.Published = static_cast<int>(hits.Items.size());
    }
    listener.Set_Title_Text(title);
    Report_Count(run);
    if (!run.Damaged.empty()) listener.Show_Damaged_Tables(run.Damaged);

    // Disks no longer in the catalogue are not kept.
    std::erase_if(Cache().Disks, [&](const auto& entry) {
        return !std::binary_search(disks.All.begin(), disks.All.end(), entry.first);
    });
    // A cache: a folder that cannot be written just leaves the next search the same work.
    try {
        Write_Summary_Changes(run, disks.All);
    } catch (const std::exception&) {
    }
}

std::string Damaged_Tables_Text(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    std::string text = "The search may have missed hits: " + lines.front();
    if (lines.size() > 1) text += " (and " + std::to_string(lines.size() - 1) + " more)";
    return text + ". The catalogue check can repair it.";
}

void Search_In_Disk(int32_t disk_id) {
    TSearch_Disk disk{disk_id, Get_Disk_Group(disk_id), Read_Disk_Name(disk_id)};
    TRun& run = Run();
    if (!run.Out) run.Out = &Hits().Items;
    Search_Disk(disk, TDisk_Tables(disk_id));
    if (!run.In_Search) run.Out = nullptr;
}

namespace {

void Search_Disk(const TSearch_Disk& disk, const TDisk_Tables& tables) {
    const int32_t disk_id = disk.Id;
    TRun& run = Run();
    const T_Search_Params& p = run.Params;
    // Held here so that the index outlives anything the events do to the cache.
    std::shared_ptr<TDisk_Index> index = Kept_Index(disk_id, tables);
    const TSummary_Entry* entry = run.In_Search && run.Summary ? run.Summary->Find(disk_id) : nullptr;
    const bool summary_fresh = entry && tables.Made_From(entry->Folders.Stamp, entry->Files.Stamp) &&
                               Codepage_Ok(entry->Folders.Codepage) && Codepage_Ok(entry->Files.Codepage);
    if (!index && summary_fresh) {
        // The summary alone tells that nothing of the disk can match.
        const bool folders_may = p.Search_Folders && p.Size_Limit == -1 && entry->Folders.Ok &&
                                 Names_May(run, [&](const std::string& piece) {
                                     return Filter_May_Contain(entry->Folders.Filter, piece);
                                 });
        const bool files_may =
            p.Search_Files && entry->Files.Ok && Files_May(run, [&](const std::string& piece) {
                return Filter_May_Contain(entry->Files.Filter, piece);
            });
        if (!folders_may && !files_may) return;
    }
    TDisk_Files maps;
    if (!index) index = New_Index(disk_id, tables, maps);
    if (run.In_Search && !summary_fresh && index->Sound) {
        run.Summary_Changes.push_back(Summary_Entry_Of(disk_id, index->Folders, index->Files));
        run.Summary_Owners.push_back(index->Folders.Owner);
        run.Summary_Owners.push_back(index->Files.Owner);
    }
    const int32_t group_id = disk.Group;
    TTable_Index& folders = index->Folders;
    TTable_Index& files = index->Files;
    for (const TTable_Index* table : {&folders, &files}) {
        const std::string name = Path_Name(table->Path);
        if (table->Cut)
            run.Damaged.push_back(name +
                                  ": damaged or cut short; only the records before the damage were searched");
        else if (table->Unreadable)
            run.Damaged.push_back(name + ": cannot be read (" + std::strerror(table->Unreadable) +
                                  "); skipped");
    }
    // A missing table counts as empty, as it does when the disk is browsed.
    // A size condition excludes every folder.
    const bool folder_pass =
        p.Search_Folders && p.Size_Limit == -1 && folders.Ok && Names_May_Match(folders, run);
    const bool file_pass = p.Search_Files && files.Ok && Files_May_Match(files, run);
    if (!folder_pass && !file_pass) return;
    const TTable_Image* folder_image =
        folders.Ok ? Open_Table(folders, maps.Folders, maps.Folders_Open, true) : nullptr;
    const TTable_Image* file_image =
        file_pass ? Open_Table(files, maps.Files, maps.Files_Open, false) : nullptr;
    if ((folder_pass && !folder_image) || (file_pass && !file_image)) return;
    const TTable_Layout folder_layout =
        folder_image ? Read_Layout({folder_image->Data(), folder_image->Size()}, true) : TTable_Layout{};
    const TTable_Layout file_layout =
        file_image ? Read_Layout({file_image->Data(), file_image->Size()}, false) : TTable_Layout{};
    TRow_Reader folder_rows(folders, folder_layout, folder_image ? folder_image->Data() : nullptr,
                            folder_image ? folder_image->Size() : 0);
    TRow_Reader file_rows(files, file_layout, file_image ? file_image->Data() : nullptr,
                          file_image ? file_image->Size() : 0);
    // The paths walk the folder table on a reader of their own, so that the pass keeps its place.
    TRow_Reader path_rows(folders, folder_layout, folder_image ? folder_image->Data() : nullptr,
                          folder_image ? folder_image->Size() : 0);

    const std::string& disk_name = disk.Name;
    std::vector<TFileFound_Item_Record>& items = *run.Out;
    std::unordered_map<int32_t, std::string> paths;
    auto path_of = [&](int32_t folder_id) -> const std::string& {
        auto it = paths.find(folder_id);
        if (it == paths.end())
            it = paths
                     .emplace(folder_id,
                              Join_Disk_Path(disk_name, folder_image
                                                            ? Folder_Path_Text(folders, path_rows, folder_id)
                                                            : std::string()))
                     .first;
        return it->second;
    };
    unsigned quiet = 0;
    auto idle = [&] {
        if ((++quiet & 1023) == 0) Tick(run);
    };
    TRecord rec;

    if (folder_pass) {
        For_Name_Matches(folders, run.Name_Pieces, run.All_Names, [&](size_t row, std::string_view) {
            if (!Search_Running) return false;
            // An archive's root is found as the archive's file record.
            if (!folder_rows.Read(row, rec) || rec.Archive > 0 || !Date_Ok(run, rec.Date)) {
                idle();
                return true;
            }
            TFileFound_Item_Record& hit = items.emplace_back();
            hit.Id = rec.Id;
            hit.Is_Folder = true;
            hit.Name = std::move(rec.Name);
            hit.Date = rec.Date;
            hit.Size = rec.Size;
            hit.Sub_Folders = rec.Sub_Folders;
            hit.Sub_Files = rec.Sub_Files;
            hit.Disk_Id = disk_id;
            hit.Group_Id = group_id;
            hit.Path = path_of(rec.Id);
            Tick(run);
            return true;
        });
    }
    if (file_pass && Search_Running) {
        const bool read_first = run.Has_Min || run.Has_Max || p.Size_Limit != -1;
        // Without name pieces, the extension pieces pick the names to look at: a name whose
        // extension holds a piece holds it too.
        const bool by_ext = run.All_Names && run.Ext_Filter;
        For_Name_Matches(files, by_ext ? run.Ext_Pieces : run.Name_Pieces, run.All_Names && !by_ext,
                         [&](size_t row, std::string_view upper_name) {
                             if (!Search_Running) return false;
                             if (!Ext_Ok(run, upper_name) || !file_rows.Read(row, rec) ||
                                 (read_first && (!Date_Ok(run, rec.Date) || !Size_Ok(p, rec.Size)))) {
                                 idle();
                                 return true;
                             }
                             TFileFound_Item_Record& hit = items.emplace_back();
                             hit.Id = rec.Id;
                             hit.Is_Folder = false;
                             hit.Name = std::move(rec.Name);
                             hit.Date = rec.Date;
                             hit.Size = rec.Size;
                             hit.Disk_Id = disk_id;
                             hit.Group_Id = group_id;
                             hit.Path = path_of(rec.Parent);
                             Tick(run);
                             return true;
                         });
    }
}

} // namespace

// ----------------------------------------------------------------------------------------------

bool Match_Text_List(std::string_view list, char separator, std::string_view value) {
    if (list.empty()) return true;
    const std::string upper_list = Upper_Case(list);
    const std::string upper_value = Upper_Case(value);
    std::string_view rest = upper_list;
    while (!rest.empty()) {
        const size_t cut = rest.find(separator);
        const std::string_view piece = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (!piece.empty() && upper_value.find(piece) != std::string::npos) return true;
    }
    return false;
}

void Get_Folder_Path(TDm_Disk& module, int32_t folder_id, TFolderPath& path) {
    path.Disk_Id = module.Tag;
    path.Folder_Ids.assign(1, folder_id);
    path.Path_Text.clear();
    int32_t current = folder_id;
    if (!module.Folders_T.Active()) return;
    const int limit = module.Folders_T.RecordCount();
    for (int steps = 0; current != 0 && steps <= limit; ++steps) {
        if (!module.Folders_T.Locate("ID", TKey_Value(current))) break;
        current = module.Folders_TParent_ID->AsInteger();
        path.Folder_Ids.push_back(current);
        path.Path_Text = "/" + module.Folders_TFolder_Name->AsString() + path.Path_Text;
    }
}

bool Get_File_Path(TDm_Disk& module, int32_t file_id, bool disk_only, TFolderPath& path) {
    if (!module.Files_T.Active() || !module.Files_T.Locate("ID", TKey_Value(file_id))) return false;
    if (disk_only) {
        path.Disk_Id = module.Tag;
        return true;
    }
    Get_Folder_Path(module, module.Files_TFolder_ID->AsInteger(), path);
    return true;
}

int32_t Get_Disk_Group(int32_t disk_id) {
    TDM& dm = DM();
    if (!dm.CD_T.Active() || !dm.CD_T.Locate("ID", TKey_Value(disk_id))) return -1;
    return dm.CD_THeading_ID->AsInteger();
}

std::string Join_Disk_Path(std::string_view disk_name, std::string_view path) {
    std::string joined;
    joined.reserve(disk_name.size() + 1 + path.size());
    joined.append(disk_name).append(":").append(path);
    return joined;
}

void Split_Disk_Path(std::string_view joined, std::string& disk_name, std::string& path) {
    const size_t colon = joined.find(':');
    if (colon == std::string_view::npos) {
        disk_name.clear();
        path.assign(joined.substr(joined.empty() ? 0 : 1));
        return;
    }
    disk_name.assign(joined.substr(0, colon));
    path.assign(colon + 2 <= joined.size() ? joined.substr(colon + 2) : std::string_view());
}

} // namespace zavrin
