#include "copy/U_CD_Copy_Plan.h"

#include "app/U_CD_Case.h"
#include "browse/U_CD_File_Items_Array.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <utility>

namespace zavrin {

std::vector<T_Selected_Files_For_Copy_Rec> Selected_For_Copy;

void Sort_By_Disk(std::vector<T_Selected_Files_For_Copy_Rec>& records) {
    for (size_t i = 0; i + 1 < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            if (records[j].Disk_Id < records[i].Disk_Id) std::swap(records[i], records[j]);
}

std::vector<int32_t> Copy_Disk_List(const std::vector<T_Selected_Files_For_Copy_Rec>& records) {
    std::vector<int32_t> disks;
    for (const auto& r : records)
        if (disks.empty() || disks.back() != r.Disk_Id) disks.push_back(r.Disk_Id);
    return disks;
}

namespace {

uint64_t Unsigned(int64_t value) {
    return value < 0 ? 0 : uint64_t(value);
}

bool Folder_Item(TDm_Disk& module, int32_t id, TCopy_Item& item) {
    if (!module.Folders_T.Active() || !module.Folders_T.Locate("ID", TKey_Value(id))) return false;
    item.Is_Folder = true;
    item.Id = id;
    item.Bytes = Unsigned(module.Folder_Size());
    item.Files = Unsigned(module.Folders_TSub_Files->AsInteger());
    TFolderPath path;
    Get_Folder_Path(module, id, path);
    item.Path = path.Path_Text;
    return !item.Path.empty();
}

bool File_Item(TDm_Disk& module, int32_t id, TCopy_Item& item) {
    TFolderPath path;
    if (!Get_File_Path(module, id, true, path)) return false;
    item.Is_Folder = false;
    item.Id = id;
    item.Bytes = Unsigned(module.File_Size());
    item.Files = 1;
    const std::string name = module.Files_TName->AsString();
    const int32_t folder = module.Files_TFolder_ID->AsInteger();
    Get_Folder_Path(module, folder, path);
    item.Path = path.Path_Text + "/" + name;
    return true;
}

} // namespace

std::vector<TCopy_Item> Disk_Copy_Items(int32_t disk_id,
                                        const std::vector<T_Selected_Files_For_Copy_Rec>& records) {
    std::vector<TCopy_Item> items;
    TDm_Disk* module = Get_Disk_Module(disk_id);
    if (!module) return items;
    for (const auto& r : records) {
        if (r.Disk_Id != disk_id) continue;
        TCopy_Item item;
        if (r.Is_Folder ? Folder_Item(*module, r.Id, item) : File_Item(*module, r.Id, item))
            items.push_back(std::move(item));
    }
    return items;
}

bool Find_Copy_Item(int32_t disk_id, const std::string& path, TCopy_Item& item) {
    TDm_Disk* module = Get_Disk_Module(disk_id);
    if (!module) return false;
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) return false;
    int32_t folder = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        TFile_Items listing;
        listing.Fill_Folder_Items(*module, folder);
        const TFile_Item_Record* found = nullptr;
        for (int pass = 0; pass < 2 && !found; ++pass)
            for (const TFile_Item_Record& row : listing.Items()) {
                if (!last && row.Kind != ikFolder) continue;
                if (pass == 0 ? row.Name == parts[i] : Same_Text_No_Case(row.Name, parts[i])) {
                    found = &row;
                    break;
                }
            }
        if (!found) return false;
        if (last)
            return found->Kind == ikFolder ? Folder_Item(*module, found->Id, item)
                                           : File_Item(*module, found->Id, item);
        folder = found->Id;
    }
    return false;
}

std::string Medium_Path(const std::string& root, const std::string& item_path) {
    std::string out = root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out == "/") out.clear();
    return out + item_path;
}

} // namespace zavrin
