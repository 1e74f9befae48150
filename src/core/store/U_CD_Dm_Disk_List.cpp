#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Hash_Table.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Messages.h"

#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <tuple>

namespace zavrin {
namespace {

std::vector<std::unique_ptr<TDm_Disk>>& Modules() {
    static std::vector<std::unique_ptr<TDm_Disk>> modules;
    return modules;
}

TBusy_Cursor_Hook& Busy_Hook() {
    static TBusy_Cursor_Hook hook;
    return hook;
}

uint64_t& Generation() {
    static uint64_t generation = 0;
    return generation;
}

TTable_Write_Hook& Write_Hook() {
    static TTable_Write_Hook hook;
    return hook;
}

TDamaged_Table_Hook& Damage_Hook() {
    static TDamaged_Table_Hook hook;
    return hook;
}

// Disk table files found damaged since the catalogue was loaded (told once each).
std::set<std::string>& Damaged_Disk_Tables() {
    static std::set<std::string> files;
    return files;
}

// Files found damaged at the last load: each is copied aside before its first rewrite.
std::set<std::string>& Damaged_Files() {
    static std::set<std::string> files;
    return files;
}

std::vector<std::string>& Load_Problems() {
    static std::vector<std::string> problems;
    return problems;
}

std::vector<int32_t>& Recomputed_At_Load() {
    static std::vector<int32_t> groups;
    return groups;
}

// Whether the disk ids of this load were raised past the table files in the folder.
bool& Ids_Raised() {
    static bool raised = false;
    return raised;
}

bool& Swept() {
    static bool swept = false;
    return swept;
}

// Temporaries of writes that a kill cut short. Only a writer (who holds the lock) sweeps, so
// another writer's temporary is never taken for a leftover.
// The search index's folder is swept too: a search writing there at the same moment only loses
// its write (the index is made again next time).
void Sweep_Temporaries() {
    if (Swept()) return;
    Swept() = true;
    for (const std::string& folder : {DB_Path, Search_Index_Folder()}) {
        std::vector<std::string> names;
        File_IO().List_Folder(folder, names);
        for (const std::string& name : names)
            if (Is_Replace_Temporary(name)) File_IO().Remove(Path_Append(folder, name));
    }
}

void Keep_Damaged_Copy(const std::string& file_name) {
    if (!Damaged_Files().count(file_name)) return;
    const std::string copy = Keep_Damaged_File(file_name);
    if (copy.empty())
        throw std::runtime_error("The damaged file \"" + file_name +
                                 "\" could not be copied aside, so it is not rewritten.");
    Damaged_Files().erase(file_name);
}

void Save_Table(TMem_Table& table, const std::string& file_name) {
    Sweep_Temporaries();
    Keep_Damaged_Copy(file_name);
    table.SaveToFile(file_name);
    if (Write_Hook()) Write_Hook()(file_name);
}

enum class TLoad { Missing, Whole, Damaged };

// Loads a group or disk table file; a damaged or unreadable one is reported and remembered, and
// whatever could be read of it is loaded.
TLoad Load_Table(TMem_Table& table, const std::string& file_name) {
    int error = 0;
    const std::unique_ptr<TFile_Bytes> file = File_IO().Read_Whole(file_name, error);
    if (!file && error == 0) return TLoad::Missing;
    std::string problem;
    if (!file) {
        problem = std::strerror(error);
    } else {
        try {
            table.LoadFromStream(file->Bytes());
            if (!table.Last_Load_Problem().empty())
                problem = table.Last_Load_Problem();
            else if (!table.Last_Load_Whole())
                problem = "damaged or cut short; what could be read was loaded";
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    if (problem.empty()) return TLoad::Whole;
    Damaged_Files().insert(file_name);
    Load_Problems().push_back(Path_Name(file_name) + ": " + problem);
    return TLoad::Damaged;
}

// The largest N of folders_N.dat and files_N.dat in the catalogue folder.
int32_t Largest_Table_File_Id() {
    int32_t largest = 0;
    std::vector<std::string> names;
    File_IO().List_Folder(DB_Path, names);
    for (const std::string& name : names) {
        int32_t id = 0;
        // A checksum table left behind must never be taken for a new disk's.
        if (Parse_Disk_File_Name(name, id) || Parse_Hashes_File_Name(name, id))
            largest = std::max(largest, id);
    }
    return largest;
}

class TBusy_Cursor {
public:
    TBusy_Cursor() {
        if (Busy_Hook()) Busy_Hook()(true);
    }
    ~TBusy_Cursor() {
        if (Busy_Hook()) Busy_Hook()(false);
    }
};

void Close_Module(TDm_Disk& module) {
    module.Files_T.Close();
    module.Folders_T.Close();
}

// What a load of the table found wrong; empty when it read the file whole (or found none).
std::string Load_Problem(const TMem_Table& table) {
    if (!table.Last_Load_Problem().empty()) return table.Last_Load_Problem();
    if (!table.Last_Load_Whole()) return "damaged or cut short; only the records before the damage are shown";
    return {};
}

// Makes and loads a module; null (and nothing cached) when any step fails.
TDm_Disk* Make_Module(int32_t disk_id, bool load_folders, bool load_files) {
    auto module = std::make_unique<TDm_Disk>();
    std::vector<std::pair<std::string, std::string>> damaged;
    try {
        module->Tag = disk_id;
        module->Folders_T.Open();
        module->Files_T.Open();
        for (auto [load, table, file] :
             {std::tuple(load_folders, &module->Folders_T, Folders_File_Name(disk_id)),
              std::tuple(load_files, &module->Files_T, Files_File_Name(disk_id))}) {
            if (!load) continue;
            table->LoadFromFile(file);
            if (std::string problem = Load_Problem(*table); !problem.empty())
                damaged.emplace_back(file, std::move(problem));
        }
    } catch (const std::exception&) {
        Close_Module(*module);
        return nullptr;
    }
    Modules().push_back(std::move(module));
    TDm_Disk* made = Modules().back().get();
    // Shown as whole, a cut table would silently hide what it lost: the user is told.
    for (const auto& [file, problem] : damaged)
        if (Damaged_Disk_Tables().insert(file).second && Damage_Hook())
            Damage_Hook()(disk_id, Path_Name(file), problem);
    return made;
}

} // namespace

TDM& DM() {
    static TDM dm;
    return dm;
}

void Load_Catalogue() {
    ++Generation();
    Drop_All_Disk_Modules();
    Damaged_Files().clear();
    Damaged_Disk_Tables().clear();
    Load_Problems().clear();
    Recomputed_At_Load().clear();
    Swept() = false;
    TDM& dm = DM();
    dm.Heading_T.Open();
    dm.CD_T.Open();
    // Nothing here writes unless the catalogue is new: a damaged file is reported and kept.
    const TLoad groups = Load_Table(dm.Heading_T, Group_File_Name());
    const TLoad disks = Load_Table(dm.CD_T, Cd_File_Name());
    Ids_Raised() = false;
    Recomputed_At_Load() = Recompute_Group_Totals();
    if (dm.Heading_T.RecordCount() > 0) return;
    if (groups == TLoad::Missing) {
        Append_Default_Group();
        Save_Groups();
        if (disks == TLoad::Missing) Save_Disks();
    } else if (groups == TLoad::Whole) {
        // An empty group file: the default group lives in memory until the next change is saved.
        Append_Default_Group();
    }
}

void Prepare_New_Disk_Id() {
    if (Ids_Raised()) return;
    Ids_Raised() = true;
    TDM& dm = DM();
    dm.CD_T.Raise_Auto_Inc(dm.CD_TId, Largest_Table_File_Id());
}

std::vector<std::string> Catalogue_Load_Problems() {
    return Load_Problems();
}

bool Loaded_Damaged(const std::string& file_name) {
    return Damaged_Files().count(file_name) > 0;
}

std::vector<int32_t> Totals_Recomputed_At_Load() {
    return Recomputed_At_Load();
}

static uint64_t& Group_Writes() {
    static uint64_t writes = 0;
    return writes;
}

void Save_Groups() {
    if (!DM().Heading_T.Active()) return;
    Save_Table(DM().Heading_T, Group_File_Name());
    ++Group_Writes();
}

uint64_t Group_File_Writes() {
    return Group_Writes();
}

void Save_Disks() {
    if (DM().CD_T.Active()) Save_Table(DM().CD_T, Cd_File_Name());
}

void Save_Catalogue() {
    Save_Groups();
    Save_Disks();
}

void Close_Catalogue() {
    ++Generation();
    Drop_All_Disk_Modules();
    Damaged_Files().clear();
    Load_Problems().clear();
    Recomputed_At_Load().clear();
    Swept() = false;
    DM().CD_T.Close();
    DM().Heading_T.Close();
}

void Init_Disk_Modules() {
    Modules().clear();
}

void Free_Disk_Modules() {
    Drop_All_Disk_Modules();
}

TDm_Disk* Get_Disk_Module(int32_t disk_id) {
    TBusy_Cursor busy;
    for (auto& module : Modules())
        if (module->Tag == disk_id) return module.get();
    return Make_Module(disk_id, true, true);
}

std::unique_ptr<TDm_Disk> Read_Disk_Tables(int32_t disk_id, std::vector<std::string>& problems) {
    auto module = std::make_unique<TDm_Disk>();
    module->Tag = disk_id;
    module->Folders_T.Open();
    module->Files_T.Open();
    for (auto [table, file] : {std::pair(&module->Folders_T, Folders_File_Name(disk_id)),
                               std::pair(&module->Files_T, Files_File_Name(disk_id))}) {
        try {
            table->LoadFromFile(file);
            if (std::string problem = Load_Problem(*table); !problem.empty())
                problems.push_back(file + ": " + problem);
        } catch (const std::exception& e) {
            problems.push_back(file + ": " + e.what());
        }
    }
    return module;
}

TDm_Disk* New_Disk_Module(int32_t disk_id) {
    return Make_Module(disk_id, false, false);
}

TDm_Disk* Adopt_Disk_Module(std::unique_ptr<TDm_Disk> module) {
    Modules().push_back(std::move(module));
    return Modules().back().get();
}

bool Save_Disk_Module(int32_t disk_id) {
    ++Generation();
    for (auto& module : Modules()) {
        if (module->Tag != disk_id) continue;
        Save_Table(module->Folders_T, Folders_File_Name(disk_id));
        Save_Table(module->Files_T, Files_File_Name(disk_id));
        return true;
    }
    return false;
}

void Drop_Disk_Module(int32_t disk_id) {
    auto& modules = Modules();
    auto it = std::find_if(modules.begin(), modules.end(), [&](auto& m) { return m->Tag == disk_id; });
    if (it == modules.end()) return;
    Close_Module(**it);
    modules.erase(it);
}

void Drop_All_Disk_Modules() {
    for (auto& module : Modules()) Close_Module(*module);
    Modules().clear();
}

int Disk_Module_Count() {
    return static_cast<int>(Modules().size());
}

int Delete_Disk_Files(int32_t disk_id) {
    ++Generation();
    Drop_Disk_Module(disk_id);
    Sweep_Temporaries();
    // A file that is already gone (a kill between the two deletions, a bad copy) is as good as
    // deleted: otherwise such a disk could never be deleted at all.
    if (int err = File_IO().Remove(Folders_File_Name(disk_id)); err && err != ENOENT) return 0;
    if (int err = File_IO().Remove(Files_File_Name(disk_id)); err && err != ENOENT) return 1;
    // The checksum table names the files of the table just deleted. One that cannot go stays as
    // a checksum table of no disk, which the check lists; no new disk takes its id (see
    // Prepare_New_Disk_Id), so it is never taken for another disk's.
    File_IO().Remove(Hashes_File_Name(disk_id));
    // The search index is derived from the two tables: without them it is of no use.
    File_IO().Remove(Search_Index_File_Name(disk_id));
    return 2;
}

void Append_Default_Group() {
    TDM& dm = DM();
    dm.Heading_T.Append();
    dm.Heading_TName->SetAsString(Cap_Text(cap_New_Folder_Name));
    dm.Heading_T.Post();
}

std::vector<int32_t> Recompute_Group_Totals() {
    TDM& dm = DM();
    struct TTotals {
        int64_t Count = 0;
        double Size = 0;
    };
    std::vector<std::pair<int32_t, TTotals>> totals;
    for (int pos = 0, n = dm.Heading_T.Storage_Count(); pos < n; ++pos)
        totals.push_back({dm.Heading_T.Integer_At(dm.Heading_TId, pos), {}});
    std::sort(totals.begin(), totals.end(), [](auto& a, auto& b) { return a.first < b.first; });
    auto find = [&](int32_t id) {
        auto it = std::lower_bound(totals.begin(), totals.end(), id,
                                   [](auto& e, int32_t v) { return e.first < v; });
        return it != totals.end() && it->first == id ? &it->second : nullptr;
    };
    for (int pos = 0, n = dm.CD_T.Storage_Count(); pos < n; ++pos) {
        TTotals* t = find(dm.CD_T.Integer_At(dm.CD_THeading_ID, pos));
        if (!t) continue;
        const uint64_t lo = static_cast<uint32_t>(dm.CD_T.Integer_At(dm.CD_TUsed_Size, pos));
        const uint64_t hi = static_cast<uint32_t>(dm.CD_T.Integer_At(dm.CD_TUsed_Size_High, pos));
        t->Count += 1;
        t->Size += static_cast<double>(static_cast<int64_t>((hi << 32) | lo));
    }
    std::vector<int32_t> changed;
    for (const auto& [id, t] : totals) {
        if (!dm.Heading_T.Locate("Id", TKey_Value(id))) continue;
        if (dm.Heading_TDisk_Count->AsInteger() == t.Count && dm.Heading_TDisks_Size->AsFloat() == t.Size)
            continue;
        dm.Heading_T.Edit();
        dm.Heading_TDisk_Count->SetAsInteger(static_cast<int32_t>(std::min<int64_t>(t.Count, INT32_MAX)));
        dm.Heading_TDisks_Size->SetAsFloat(t.Size);
        dm.Heading_T.Post();
        changed.push_back(id);
    }
    dm.Heading_T.First();
    return changed;
}

bool Parse_Disk_File_Name(const std::string& name, int32_t& id) {
    std::string_view digits;
    const std::string_view n(name);
    for (std::string_view prefix : {std::string_view("folders_"), std::string_view("files_")})
        if (n.starts_with(prefix) && n.ends_with(".dat") && n.size() > prefix.size() + 4)
            digits = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    if (digits.empty() || digits[0] == '0') return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return ec == std::errc() && end == digits.data() + digits.size() && id > 0;
}

std::string Keep_Damaged_File(const std::string& file_name) {
    int error = 0;
    const std::unique_ptr<TFile_Bytes> file = File_IO().Read_Whole(file_name, error);
    if (!file) return {};
    std::string copy = file_name + ".damaged";
    for (int n = 2; File_IO().Exists(copy) && n < 1000; ++n)
        copy = file_name + ".damaged." + std::to_string(n);
    if (!Replace_File(copy, file->Bytes())) return {};
    return copy;
}

uint64_t Catalogue_Generation() {
    return Generation();
}

void Set_Table_Write_Hook(TTable_Write_Hook hook) {
    Write_Hook() = std::move(hook);
}

void Set_Damaged_Table_Hook(TDamaged_Table_Hook hook) {
    Damage_Hook() = std::move(hook);
}

void Set_Busy_Cursor_Hook(TBusy_Cursor_Hook hook) {
    Busy_Hook() = std::move(hook);
}

} // namespace zavrin
