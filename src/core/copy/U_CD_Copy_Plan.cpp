/*
 * Turns chosen catalogue records, or a path typed by name, into copy items holding names,
 * enclosing archives and sizes. Disk_Copy_Items starts from ids and Find_Copy_Item walks down one
 * listing per name; both end in Folder_Item or File_Item, which use Folder_Names to climb from a
 * folder to the root. The lookups move the cursors of the module's shared tables and fields are
 * read from the row a cursor stands on, so values have to be taken before the next lookup.
 */
#include "copy/U_CD_Copy_Plan.h"

#include "app/U_CD_Case.h"
#include "browse/U_CD_File_Items_Array.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <algorithm>
#include <utility>

namespace zavrin {

void Sort_By_Disk(std::vector<T_Selected_Files_For_Copy_Rec>& records) {
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // vector.
    for (size_t i = 0; i + 1 < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            if (records[j].Disk_Id < records[i].Disk_Id) std::swap(records[i], records[j]);
}

std::vector<int32_t> Copy_Disk_List(const std::vector<T_Selected_Files_For_Copy_Rec>& records) {
    std::vector<int32_t> disks;
    // Only neighbours are compared: disk ids 3, 3, 5, 3 give 3, 5, 3, so a disk appears once only
    // when its records adjoin.
    for (const auto& r : records)
        if (disks.empty() || disks.back() != r.Disk_Id) disks.push_back(r.Disk_Id);
    return disks;
}

namespace {

uint64_t Unsigned(int64_t value) {
    // A plain cast would turn -1 into 18446744073709551615 and swamp the totals.
    return value < 0 ? 0 : uint64_t(value);
}

// The names of a folder and the folders above it, from the root down, split at the roots of
// archives: what lies below a root is inside its archive, whose file is in the folder above it.
// False when the chain is broken or goes round.
bool Folder_Names(TDm_Disk& module, int32_t folder_id, std::vector<std::string>& names,
                  std::vector<std::vector<std::string>>& archives, std::string& path) {
    names.clear();
    archives.clear();
    path.clear();
    // Folder 0 is the disk's root: it has no row and no name, so the empty lists are the right
    // answer.
    if (folder_id == 0) return true;
    if (!module.Folders_T.Active()) return false;
    const int limit = module.Folders_T.RecordCount();
    std::vector<std::pair<std::string, int32_t>> chain; // name and Archive, from the folder up
    for (int steps = 0; folder_id != 0; ++steps) {
        // A sound chain cannot have more folders than the table has rows, so a count beyond that
        // means the parents form a ring.
        if (steps > limit || !module.Folders_T.Locate("ID", TKey_Value(folder_id))) return false;
        chain.emplace_back(module.Folders_TFolder_Name->AsString(), module.Folders_TArchive->AsInteger());
        folder_id = module.Folders_TParent_ID->AsInteger();
    }
    // For a folder "a", an archive root "b.zip" and a folder "c" within it, this gives Archives
    // {{a, b.zip}}, Names {c} and Path "/a/b.zip/c".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += "/" + it->first;
        if (it->second <= 0) {
            names.push_back(it->first);
            continue;
        }
        // A root: the archive's file, by its record, beside it.
        if (!module.Files_T.Active() || !module.Files_T.Locate("ID", TKey_Value(it->second))) return false;
        names.push_back(module.Files_TName->AsString());
        archives.push_back(std::move(names));
        // A vector that was moved from has no promised contents, so it is emptied before the names
        // below the archive go in.
        names.clear();
    }
    return true;
}

bool File_Item(TDm_Disk& module, int32_t id, TCopy_Item& item);

bool Folder_Item(TDm_Disk& module, int32_t id, TCopy_Item& item) {
    if (id == 0 || !module.Folders_T.Active() || !module.Folders_T.Locate("ID", TKey_Value(id))) return false;
    // An archive's root is the archive: its file is copied.
    const int32_t archive = module.Folders_TArchive->AsInteger();
    if (archive > 0) return File_Item(module, archive, item);
    item.Is_Folder = true;
    item.Id = id;
    // Size and file count are taken before Folder_Names, whose climb moves Folders_T on to the
    // parent folders.
    item.Bytes = Unsigned(module.Folder_Size());
    item.Files = Unsigned(module.Folders_TSub_Files->AsInteger());
    return Folder_Names(module, id, item.Names, item.Archives, item.Path);
}

bool File_Item(TDm_Disk& module, int32_t id, TCopy_Item& item) {
    TFolderPath path;
    // The path itself is not used. The lines below read Files_T without a lookup of their own, so
    // they rely on this call leaving it on the file's row.
    if (!Get_File_Path(module, id, true, path)) return false;
    item.Is_Folder = false;
    item.Id = id;
    item.Bytes = Unsigned(module.File_Size());
    item.Files = 1;
    // Copied now, since Folder_Names moves Files_T to an archive's record when the file lies
    // inside one.
    const std::string name = module.Files_TName->AsString();
    if (!Folder_Names(module, module.Files_TFolder_ID->AsInteger(), item.Names, item.Archives, item.Path))
        return false;
    item.Names.push_back(name);
    item.Path += "/" + name;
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
        // A fresh item for each record, so that what a failed lookup had filled in is dropped with
        // it.
        TCopy_Item item;
        if (r.Is_Folder ? Folder_Item(*module, r.Id, item) : File_Item(*module, r.Id, item))
            items.push_back(std::move(item));
    }
    return items;
}

namespace {

std::vector<std::string> Split_Path(const std::string& path) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Empty parts are skipped: "/a//b/" gives a and b, and "/" gives nothing.
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

std::vector<std::string> Item_Names(const TCopy_Item& item) {
    return item.Names.empty() ? Split_Path(item.Path) : item.Names;
}

// The item may be partly filled when the result is Not_Found, so it is to be used only after
// Found.
TFind_Item Find_Copy_Item(int32_t disk_id, const std::string& path, TWant want, TCopy_Item& item) {
    TDm_Disk* module = Get_Disk_Module(disk_id);
    if (!module) return TFind_Item::Not_Found;
    const std::vector<std::string> parts = Split_Path(path);
    if (parts.empty()) return TFind_Item::Not_Found;
    int32_t folder = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const TWant kind = last ? want : TWant::Folder;
        TFile_Items listing;
        // The found pointers point into this listing's rows, so they hold only within this turn of
        // the loop.
        listing.Fill_Folder_Items(*module, folder);
        // The first row of each kind that matches, exactly or else without regard to case.
        const TFile_Item_Record* found[2] = {nullptr, nullptr}; // folder, file
        // The pass without regard to case runs only when no exact match of either kind turned up.
        // With a folder "data" and a file "DATA", "data" finds the folder alone, while "Data"
        // matches both.
        for (int pass = 0; pass < 2 && !found[0] && !found[1]; ++pass)
            for (const TFile_Item_Record& row : listing.Items()) {
                // An archive named last is its file, as before its members were listed.
                const bool archive_file = last && want != TWant::Folder && !Object_Of_Item(row).Is_Folder;
                const int k = row.Kind == ikFolder && !archive_file ? 0 : 1;
                if (row.Kind == ikDisk || found[k]) continue;
                if ((k == 0 && kind == TWant::File) || (k == 1 && kind == TWant::Folder)) continue;
                if (pass == 0 ? row.Name == parts[i] : Same_Text_No_Case(row.Name, parts[i])) found[k] = &row;
            }
        if (!last) {
            if (!found[0]) return TFind_Item::Not_Found;
            folder = found[0]->Id;
            continue;
        }
        // An archive's root and its file: both are the archive.
        if (found[0] && found[1] && module->Folders_T.Locate("ID", TKey_Value(found[0]->Id)) &&
            module->Folders_TArchive->AsInteger() == found[1]->Id)
            found[0] = nullptr;
        if (found[0] && found[1]) return TFind_Item::Both;
        const bool ok = found[0]   ? Folder_Item(*module, found[0]->Id, item)
                        : found[1] ? File_Item(*module, Object_Of_Item(*found[1]).Id, item)
                                   : false;
        return ok ? TFind_Item::Found : TFind_Item::Not_Found;
    }
    return TFind_Item::Not_Found;
}

std::string Medium_Path(const std::string& root, const std::string& item_path) {
    std::string out = root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // The loop above leaves a lone "/" standing; emptied here, it gives "/a" and not "//a". A root
    // "/mnt/cd/" gives "/mnt/cd/a".
    if (out == "/") out.clear();
    return out + item_path;
}

} // namespace zavrin
