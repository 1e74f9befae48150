#pragma once
// The rows of the file list: the subfolders and files of one folder of a disk, or the disks of
// one group, and their order (folders first, then by name, size, type or date). The list
// shows row r as the item that Item_Order names at r.

#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

enum TItem_Kind : int32_t { ikFile = -1, ikFolder = 0, ikDisk = 1 };
enum TSort_Column : int { scName = 0, scSize = 1, scType = 2, scDate = 3 };

struct TFile_Item_Record {
    int32_t Id = 0;
    int64_t Size = 0; // a folder's total, a file's size or a disk's used size; an archive's packed size
    std::string Name;
    double Date = 0;
    int32_t Kind = ikFile;
    // An archive's members, listed as a folder (Kind ikFolder, Id its root) that reads as the
    // archive: its own file record is not a row of its own but gives the row its size and date.
    bool Is_Archive = false;
    int32_t Archive_File = 0;  // the archive's file record, 0 when its folder does not hold it
    int32_t Archive_State = 0; // bits of TArchive_State
    int64_t Unpacked_Size = 0; // what its members hold
};

// What a row stands for when it is copied or run: an archive is its file, as on the medium.
struct TItem_Object {
    bool Is_Folder = false;
    int32_t Id = 0;
};
TItem_Object Object_Of_Item(const TFile_Item_Record& item);

class TFile_Items {
public:
    void Clear_Items();
    // Table order: the folder's subfolders, then its files (folder 0 is the disk's root). An
    // archive listed in the folder is one row, its root's, in place of its file.
    void Fill_Folder_Items(TDm_Disk& module, int32_t folder_id);
    // The disks of a group in disk-table order.
    void Fill_Group_Disks(int32_t group_id);
    // Rebuilds Item_Order with the scratch tables of the data module, so that equal keys keep
    // the table engine's order.
    void Sort_Items(TSort_Column column, bool descending);

    int Item_Count() const { return static_cast<int>(m_order.size()); }
    const TFile_Item_Record& Get_Item(int row) const { return m_items[static_cast<size_t>(m_order[row])]; }
    const std::vector<TFile_Item_Record>& Items() const { return m_items; }
    const std::vector<int>& Item_Order() const { return m_order; }

private:
    void Add_Item(int32_t id, int64_t size, std::string_view name, int32_t kind, double date);
    std::vector<TFile_Item_Record> m_items;
    std::vector<int> m_order;
};

// The extension of a name from its last dot, dot included; empty when it has none.
std::string_view File_Extension(std::string_view name);

} // namespace zavrin
