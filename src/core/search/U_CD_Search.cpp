#include "search/U_CD_Search.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Messages.h"
#include "search/U_CD_Search_Index.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zavrin {

std::atomic<bool> Search_Running{false};

namespace {

using namespace search_index;
using TClock = std::chrono::steady_clock;

struct TDisk_Index {
    TTable_Index Folders;
    TTable_Index Files;
    bool Has_Files = false; // a search without files never reads the file table
    size_t Bytes() const { return Folders.Bytes() + Files.Bytes(); }
};

struct TCache {
    bool Keep = true;
    std::shared_ptr<TDisk_Index> Scratch; // reused for every disk when nothing is kept
    uint64_t Generation = ~uint64_t(0);
    std::unordered_map<int32_t, std::shared_ptr<TDisk_Index>> Disks;
};

TCache& Cache() {
    static TCache cache;
    return cache;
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
    TClock::time_point Last_Events;
    int Reported = -1;
    bool All_Names = true;
    std::vector<std::string> Name_Pieces;
    bool Ext_Filter = false;
    std::vector<std::string> Ext_Pieces;
    bool Has_Min = false, Has_Max = false;
    double Min_Bound = 0, Max_End = 0;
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

void Report_Count(TRun& run) {
    const int count = static_cast<int>(Hits().Items.size());
    if (!run.Listener || count == run.Reported) return;
    run.Reported = count;
    run.Listener->Show_Found_Count(count, Count_Text(count));
}

void Let_Events_Run(TRun& run) {
    if (!run.Listener) return;
    Report_Count(run);
    run.Listener->Process_Events();
    run.Last_Events = TClock::now();
}

// Called after each hit and now and then during a long pass; events run at most once per
// interval.
void Tick(TRun& run) {
    if (run.Listener && TClock::now() - run.Last_Events >= run.Listener->Event_Interval())
        Let_Events_Run(run);
}

// Calls visit(row) for each row, in order, whose name contains one of the pieces (every row
// when all); stops when visit returns false.
template <class F>
void For_Name_Matches(const TTable_Index& ix, const std::vector<std::string>& all_pieces, bool all,
                      F&& visit) {
    const size_t rows = ix.Rows();
    if (all) {
        for (size_t row = 0; row < rows; ++row)
            if (!visit(row)) return;
        return;
    }
    std::vector<const std::string*> pieces;
    for (const std::string& piece : all_pieces)
        if (ix.May_Contain(piece)) pieces.push_back(&piece);
    if (pieces.empty()) return;
    const char* base = ix.Folded.data();
    const size_t total = ix.Folded.size();
    auto find_from = [&](const std::string& piece, size_t row) -> size_t {
        if (row >= rows) return rows;
        const size_t from = ix.Start[row];
        const void* hit = ::memmem(base + from, total - from, piece.data(), piece.size());
        if (!hit) return rows;
        const auto at = static_cast<uint32_t>(static_cast<const char*>(hit) - base);
        return static_cast<size_t>(std::upper_bound(ix.Start.begin(), ix.Start.end(), at) -
                                   ix.Start.begin()) -
               1;
    };
    if (pieces.size() == 1) {
        for (size_t row = find_from(*pieces[0], 0); row < rows; row = find_from(*pieces[0], row + 1))
            if (!visit(row)) return;
        return;
    }
    std::vector<size_t> next(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) next[i] = find_from(*pieces[i], 0);
    for (;;) {
        const size_t row = *std::min_element(next.begin(), next.end());
        if (row >= rows) return;
        if (!visit(row)) return;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (next[i] == row) next[i] = find_from(*pieces[i], row + 1);
    }
}

bool Names_May_Match(const TTable_Index& ix, const TRun& run) {
    if (run.All_Names) return true;
    for (const std::string& piece : run.Name_Pieces)
        if (ix.May_Contain(piece)) return true;
    return false;
}

bool Files_May_Match(const TTable_Index& ix, const TRun& run) {
    if (!Names_May_Match(ix, run)) return false;
    if (!run.Ext_Filter) return true;
    for (const std::string& piece : run.Ext_Pieces)
        if (ix.May_Contain(piece)) return true;
    return false;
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
            if (ix.Ok || ix.Stamp.Size != -1) {
                ix.Ok = false;
                ix.Stamp = TTable_Image::TStamp{};
            }
            return nullptr;
        }
        if (!(file.Stamp() == ix.Stamp) || !ix.Ok) Build_Table_Index(ix, file, folders);
    }
    return ix.Ok ? &file : nullptr;
}

// Reads and indexes a table file whatever was there before.
void Build_Or_Fail(TTable_Index& ix, TTable_Image& file, bool& open, bool folders) {
    open = true;
    if (file.Open(ix.Path)) {
        Build_Table_Index(ix, file, folders, false);
    } else {
        ix.Ok = false;
        ix.Stamp = TTable_Image::TStamp{};
    }
}

// The disk's index, fresh for the files as they are now.
std::shared_ptr<TDisk_Index> Fresh_Index(int32_t disk_id, bool want_files, TDisk_Files& maps) {
    TCache& cache = Cache();
    if (!cache.Keep) {
        if (!cache.Scratch) cache.Scratch = std::make_shared<TDisk_Index>();
        TDisk_Index& ix = *cache.Scratch;
        ix.Folders.Path = Folders_File_Name(disk_id);
        ix.Files.Path = Files_File_Name(disk_id);
        ix.Has_Files = want_files;
        ix.Files.Ok = false;
        Build_Or_Fail(ix.Folders, maps.Folders, maps.Folders_Open, true);
        if (want_files) Build_Or_Fail(ix.Files, maps.Files, maps.Files_Open, false);
        return cache.Scratch;
    }
    if (cache.Generation != Catalogue_Generation()) {
        cache.Disks.clear();
        cache.Generation = Catalogue_Generation();
    }
    std::shared_ptr<TDisk_Index>& slot = cache.Disks[disk_id];
    const std::string folders_path = Folders_File_Name(disk_id);
    const std::string files_path = Files_File_Name(disk_id);
    if (!slot || slot->Folders.Path != folders_path) {
        slot = std::make_shared<TDisk_Index>();
        slot->Folders.Path = folders_path;
        slot->Files.Path = files_path;
        slot->Folders.Stamp.Size = -2; // never matches: forces the first read
    }
    TDisk_Index& ix = *slot;
    if (!(TTable_Image::Stamp_Of(folders_path) == ix.Folders.Stamp))
        Open_Table(ix.Folders, maps.Folders, maps.Folders_Open, true);
    if (want_files) {
        if (!ix.Has_Files) ix.Files.Stamp.Size = -2;
        if (!(TTable_Image::Stamp_Of(files_path) == ix.Files.Stamp))
            Open_Table(ix.Files, maps.Files, maps.Files_Open, false);
        ix.Has_Files = true;
    }
    return slot;
}

std::string Folder_Path_Text(const TTable_Index& folders, const TTable_Image& image, int32_t folder_id) {
    std::vector<std::string> names;
    int32_t current = folder_id;
    // A damaged table may name a missing parent or loop; a walk never takes more steps than rows.
    for (size_t steps = 0; current != 0 && steps <= folders.Rows(); ++steps) {
        const int32_t row = folders.Row_Of_Id(current);
        if (row < 0) break;
        TRecord rec = folders.Read(image.Data(), image.Size(), size_t(row));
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
    Cache().Disks.clear();
    Cache().Scratch.reset();
}

void Clear_Search_Cache() {
    Cache().Disks.clear();
}

size_t Search_Cache_Bytes() {
    size_t bytes = 0;
    for (const auto& [id, ix] : Cache().Disks)
        if (ix) bytes += ix->Bytes();
    return bytes;
}

void Search_In_Disks(const T_Search_Params& params, int scope_kind, int32_t scope_id,
                     TSearch_Listener& listener) {
    TRun& run = Run();
    Prepare(run, params);
    run.Listener = &listener;
    run.Reported = -1;
    struct TEnd {
        TRun& Run;
        ~TEnd() { Run.Listener = nullptr; }
    } end{run};
    THits& hits = Hits();
    hits.Items.clear();
    hits.Items.reserve(100);
    hits.Published = 0;
    const std::string title = listener.Title_Text();

    // The disks as they are now, in table order: events run during the search must not move
    // the walk.
    struct TDisk {
        int32_t Id, Group;
        std::string Name;
    };
    std::vector<TDisk> disks;
    TDM& dm = DM();
    if (dm.CD_T.Active()) {
        const int count = dm.CD_T.Storage_Count();
        disks.reserve(size_t(count));
        for (int pos = 0; pos < count; ++pos)
            disks.push_back({dm.CD_T.Integer_At(dm.CD_TId, pos), dm.CD_T.Integer_At(dm.CD_THeading_ID, pos),
                             std::string(dm.CD_T.String_At(dm.CD_TName, pos))});
    }
    size_t searched = 0;
    for (const TDisk& disk : disks) {
        if (!Search_Running) break;
        const bool in_scope = scope_kind == 0 || (scope_kind == 1 && disk.Group == scope_id) ||
                              (scope_kind == 2 && disk.Id == scope_id);
        if (!in_scope) continue;
        listener.Set_Title_Text(title + " (" + disk.Name + ")");
        Let_Events_Run(run);
        Search_In_Disk(disk.Id);
        // Room for as many hits again per disk as so far, so that a large list is moved a few
        // times rather than at every doubling.
        ++searched;
        const size_t expected = hits.Items.size() + hits.Items.size() / searched * (disks.size() - searched);
        if (hits.Items.capacity() < expected && hits.Items.size() * 2 > hits.Items.capacity())
            hits.Items.reserve(expected + expected / 8);
    }
    hits.Published = static_cast<int>(hits.Items.size());
    listener.Set_Title_Text(title);
    Report_Count(run);

    // Disks no longer in the catalogue are not kept.
    std::unordered_set<int32_t> present;
    for (const TDisk& disk : disks) present.insert(disk.Id);
    std::erase_if(Cache().Disks, [&](const auto& entry) { return !present.count(entry.first); });
}

void Search_In_Disk(int32_t disk_id) {
    TRun& run = Run();
    const T_Search_Params& p = run.Params;
    const int32_t group_id = Get_Disk_Group(disk_id);
    TDisk_Files maps;
    // Held here so that the index outlives anything the events do to the cache.
    const std::shared_ptr<TDisk_Index> index = Fresh_Index(disk_id, p.Search_Files, maps);
    TTable_Index& folders = index->Folders;
    TTable_Index& files = index->Files;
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

    const std::string disk_name = Read_Disk_Name(disk_id);
    std::vector<TFileFound_Item_Record>& items = Hits().Items;
    std::unordered_map<int32_t, std::string> paths;
    auto path_of = [&](int32_t folder_id) -> const std::string& {
        auto it = paths.find(folder_id);
        if (it == paths.end())
            it =
                paths
                    .emplace(folder_id,
                             Join_Disk_Path(disk_name,
                                            folder_image ? Folder_Path_Text(folders, *folder_image, folder_id)
                                                         : std::string()))
                    .first;
        return it->second;
    };
    unsigned quiet = 0;
    auto idle = [&] {
        if ((++quiet & 1023) == 0) Tick(run);
    };

    if (folder_pass) {
        For_Name_Matches(folders, run.Name_Pieces, run.All_Names, [&](size_t row) {
            if (!Search_Running) return false;
            TRecord rec = folders.Read(folder_image->Data(), folder_image->Size(), row);
            if (!Date_Ok(run, rec.Date)) {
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
        For_Name_Matches(files, run.Name_Pieces, run.All_Names, [&](size_t row) {
            if (!Search_Running) return false;
            if (!Ext_Ok(run, files.Folded_Name(row))) {
                idle();
                return true;
            }
            TRecord rec = files.Read(file_image->Data(), file_image->Size(), row);
            if (read_first && (!Date_Ok(run, rec.Date) || !Size_Ok(p, rec.Size))) {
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
