/*
 * Builds the rows of the file list from a disk's folder and file tables, or from the disk table,
 * and works out the order they are shown in. Filling replaces the records in m_items and sets
 * m_order to 0, 1, 2 and so on; sorting leaves the records where they are and rewrites m_order
 * alone, so an index into m_items stays good until the next fill. Sorting borrows two scratch
 * tables of the shared data module, one for folders and one for files and disks, and carries each
 * record's index through them.
 */
#include "browse/U_CD_File_Items_Array.h"

#include "store/U_CD_Dm_Disk_List.h"

#include <numeric>
#include <unordered_map>

namespace zavrin {
namespace {

// The first storage position whose key equals the id; rows of one parent lie together.
int First_Child(TMem_Table& table, const TField* key, int32_t id) {
    // A plain scan by position. The -1 for a parent without rows fails the callers' pos >= 0 test,
    // so their loops are not entered.
    for (int pos = 0, n = table.Storage_Count(); pos < n; ++pos)
        if (table.Integer_At(key, pos) == id) return pos;
    return -1;
}

// Leaves the appended row unposted, because the caller still has to set Ext on a file's row before
// it posts.
void Fill_Scratch(TMem_Table& table, TField* id, TField* name, TField* size, TField* date, TField* idx,
                  const TFile_Item_Record& item, int index) {
    table.Append();
    id->SetAsInteger(item.Id);
    name->SetAsString(item.Name);
    // A double holds whole byte counts exactly up to 2^53.
    size->SetAsFloat(static_cast<double>(item.Size));
    date->SetAsDateTime(item.Date);
    idx->SetAsInteger(index);
}

} // namespace

// The result points into the caller's characters and must not outlive them. "a.tar.gz" gives ".gz"
// and "name." gives ".".
std::string_view File_Extension(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Both go together, since the entries of m_order are indexes into m_items.
void TFile_Items::Clear_Items() {
    m_items.clear();
    m_order.clear();
}

// Sets the first five fields in the record's own order, where Date comes before Kind; the archive
// fields keep their defaults. m_order is not extended here, so each fill rebuilds it at its end.
void TFile_Items::Add_Item(int32_t id, int64_t size, std::string_view name, int32_t kind, double date) {
    m_items.push_back({id, size, std::string(name), date, kind});
}

TItem_Object Object_Of_Item(const TFile_Item_Record& item) {
    // Archive_File is set only when the fill met the archive's file record in the same folder;
    // without it the root is treated as the folder it is.
    if (item.Is_Archive && item.Archive_File > 0) return {false, item.Archive_File};
    return {item.Kind == ikFolder, item.Id};
}

// Folders are read before files, because the file pass needs the complete map of roots to know
// which files are already shown as archives.
void TFile_Items::Fill_Folder_Items(TDm_Disk& module, int32_t folder_id) {
    Clear_Items();
    TMem_Table& folders = module.Folders_T;
    int n = folders.Storage_Count();
    // The archives' file records this folder's roots name, and the row of each root.
    std::unordered_map<int32_t, size_t> roots;
    for (int pos = First_Child(folders, module.Folders_TParent_ID, folder_id);
         pos >= 0 && pos < n && folders.Integer_At(module.Folders_TParent_ID, pos) == folder_id; ++pos) {
        // The size is stored as two 32-bit halves. The low one goes through uint32_t so that its
        // sign does not spread into the high half: low -1 and high 1 give 4294967295 + 4294967296
        // = 8589934591.
        int64_t size = static_cast<uint32_t>(folders.Integer_At(module.Folders_TSize, pos)) |
                       (static_cast<int64_t>(folders.Integer_At(module.Folders_TSize_High, pos)) << 32);
        Add_Item(folders.Integer_At(module.Folders_TID, pos), size,
                 folders.String_At(module.Folders_TFolder_Name, pos), ikFolder,
                 folders.DateTime_At(module.Folders_TFolder_Date, pos));
        const int32_t archive = folders.Integer_At(module.Folders_TArchive, pos);
        if (archive > 0) {
            // This reference holds only until the next Add_Item, which may move the records; the
            // map therefore keeps an index.
            TFile_Item_Record& root = m_items.back();
            root.Is_Archive = true;
            root.Archive_State = folders.Integer_At(module.Folders_TArchive_State, pos);
            // Kept apart because the file pass may overwrite Size with the packed size.
            root.Unpacked_Size = size;
            // Two roots naming one file (tables made by hand) join only the first to it.
            roots.emplace(archive, m_items.size() - 1);
        }
    }
    TMem_Table& files = module.Files_T;
    n = files.Storage_Count();
    for (int pos = First_Child(files, module.Files_TFolder_ID, folder_id);
         pos >= 0 && pos < n && files.Integer_At(module.Files_TFolder_ID, pos) == folder_id; ++pos) {
        int64_t size = static_cast<uint32_t>(files.Integer_At(module.Files_TSize, pos)) |
                       (static_cast<int64_t>(files.Integer_At(module.Files_TSize_High, pos)) << 32);
        const int32_t id = files.Integer_At(module.Files_TID, pos);
        const double date = files.DateTime_At(module.Files_TFile_Date, pos);
        // With root folder 7 naming file 12, meeting file 12 here completes row 7 and adds no row
        // of its own.
        if (auto root = roots.find(id); root != roots.end()) {
            TFile_Item_Record& item = m_items[root->second];
            item.Archive_File = id;
            item.Size = size;
            item.Date = date;
            roots.erase(root);
            continue;
        }
        Add_Item(id, size, files.String_At(module.Files_TName, pos), ikFile, date);
    }
    m_order.resize(m_items.size());
    std::iota(m_order.begin(), m_order.end(), 0);
}

// Walks CD_T with its cursor and leaves it at the end of the table.
void TFile_Items::Fill_Group_Disks(int32_t group_id) {
    Clear_Items();
    TDM& dm = DM();
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next())
        if (dm.CD_THeading_ID->AsInteger() == group_id)
            Add_Item(dm.CD_TId->AsInteger(), dm.CD_Used_Size(), dm.CD_TName->AsString(), ikDisk,
                     dm.CD_TLoading_Date->AsDateTime());
    m_order.resize(m_items.size());
    std::iota(m_order.begin(), m_order.end(), 0);
}

void TFile_Items::Sort_Items(TSort_Column column, bool descending) {
    TDM& dm = DM();
    TMem_Table& folders = dm.Sort_Folders_T;
    TMem_Table& files = dm.Sort_Files_T;
    folders.SetSortedField("");
    files.SetSortedField("");
    folders.Open();
    files.Open();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TFile_Item_Record& item = m_items[i];
        int index = static_cast<int>(i);
        if (item.Kind == ikFolder) {
            Fill_Scratch(folders, dm.Sort_Folders_TId, dm.Sort_Folders_TName, dm.Sort_Folders_TSize,
                         dm.Sort_Folders_TDate, dm.Sort_Folders_TIdx, item, index);
            folders.Post();
        } else {
            Fill_Scratch(files, dm.Sort_Files_TId, dm.Sort_Files_TName, dm.Sort_Files_TSize,
                         dm.Sort_Files_TDate, dm.Sort_Files_TIdx, item, index);
            std::string_view ext = File_Extension(item.Name);
            // Stored without the dot, so "a.txt" sorts under "txt". The test for empty is needed
            // because substr(1) on an empty view throws.
            dm.Sort_Files_TExt->SetAsString(ext.empty() ? ext : ext.substr(1));
            files.Post();
        }
    }
    // Descending order applies within each table, so folders still come before files.
    TSort_Options options = descending ? TSort_Options(soDesc) : TSort_Options(0);
    folders.SetSortOptions(options);
    files.SetSortOptions(options);
    // Indexed by TSort_Column, which must lie in 0 to 3. Sorting by type orders folders by name.
    static const char* const Folder_Keys[] = {"Name", "Size", "Name", "Date"};
    static const char* const File_Keys[] = {"Name", "Size", "Ext", "Date"};
    folders.SetSortedField(Folder_Keys[column]);
    files.SetSortedField(File_Keys[column]);

    // Reads the record indexes back in sorted storage order, folders first. Records 0 folder "b",
    // 1 folder "a" and 2 file "c", sorted by name ascending, give 1, 0, 2.
    m_order.clear();
    for (TMem_Table* table : {&folders, &files}) {
        const TField* idx = table == &folders ? dm.Sort_Folders_TIdx : dm.Sort_Files_TIdx;
        for (int pos = 0, n = table->Storage_Count(); pos < n; ++pos)
            m_order.push_back(table->Integer_At(idx, pos));
    }
    folders.Close();
    files.Close();
}

} // namespace zavrin
