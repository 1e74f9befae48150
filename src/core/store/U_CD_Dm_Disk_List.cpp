#include "store/U_CD_Dm_Disk_List.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Messages.h"

#include <algorithm>
#include <filesystem>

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

void Save_Table(TMem_Table& table, const std::string& file_name) {
    table.SaveToFile(file_name);
    if (Write_Hook()) Write_Hook()(file_name);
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

// Makes and loads a module; null (and nothing cached) when any step fails.
TDm_Disk* Make_Module(int32_t disk_id, bool load_folders, bool load_files) {
    auto module = std::make_unique<TDm_Disk>();
    try {
        module->Tag = disk_id;
        module->Folders_T.Open();
        module->Files_T.Open();
        if (load_folders) module->Folders_T.LoadFromFile(Folders_File_Name(disk_id));
        if (load_files) module->Files_T.LoadFromFile(Files_File_Name(disk_id));
    } catch (const std::exception&) {
        Close_Module(*module);
        return nullptr;
    }
    Modules().push_back(std::move(module));
    return Modules().back().get();
}

} // namespace

TDM& DM() {
    static TDM dm;
    return dm;
}

void Load_Catalogue() {
    ++Generation();
    Drop_All_Disk_Modules();
    TDM& dm = DM();
    dm.Heading_T.Open();
    dm.CD_T.Open();
    try {
        dm.Heading_T.LoadFromFile(Group_File_Name());
        dm.CD_T.LoadFromFile(Cd_File_Name());
    } catch (const std::exception&) {
        // A damaged file loads what it can; anything else ends the loading quietly.
    }
    dm.Heading_T.First();
    if (dm.Heading_TId->AsInteger() == 0) {
        dm.Heading_T.Append();
        dm.Heading_TName->SetAsString(Cap_Text(cap_New_Folder_Name));
        dm.Heading_T.Post();
        Save_Catalogue();
    }
}

void Save_Groups() {
    if (DM().Heading_T.Active()) Save_Table(DM().Heading_T, Group_File_Name());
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
    std::error_code ec;
    if (!std::filesystem::remove(Folders_File_Name(disk_id), ec) || ec) return 0;
    if (!std::filesystem::remove(Files_File_Name(disk_id), ec) || ec) return 1;
    return 2;
}

uint64_t Catalogue_Generation() {
    return Generation();
}

void Set_Table_Write_Hook(TTable_Write_Hook hook) {
    Write_Hook() = std::move(hook);
}

void Set_Busy_Cursor_Hook(TBusy_Cursor_Hook hook) {
    Busy_Hook() = std::move(hook);
}

} // namespace zavrin
