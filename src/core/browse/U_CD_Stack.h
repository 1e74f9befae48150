#pragma once
// The browse state behind the file list: which folder of which disk is listed, its path below the
// disk's root and the stack of folders that "Up" walks back. The stack has no fixed depth.

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Folder_Path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

class TFolder_Stack {
public:
    void Stack_Clear() { m_ids.clear(); }
    void Stack_Push(int32_t id) { m_ids.push_back(id); }
    // Drops the top entry and returns the one then on top; -1, unchanged, with fewer than two.
    int32_t Stack_Back();
    int Count() const { return static_cast<int>(m_ids.size()); }
    const std::vector<int32_t>& Ids() const { return m_ids; }

private:
    std::vector<int32_t> m_ids;
};

// Everything from the last delimiter on removed; a path without one is left as it is.
std::string Strip_Last_Path_Part(const std::string& path);
// The path label: the disk name cut to 50 characters, ":" and the path ("Disk:/a/b").
std::string Path_Label_Text(const std::string& disk_name, const std::string& path);

// The listed folder of the file list: -1 for a group's disks, 0 for a disk's root, else a folder id.
class TBrowse_State {
public:
    int32_t Current_Folder = -1;
    std::string Current_Path;
    TFolder_Stack Folder_Stack;

    // A group's disks are listed; the path is kept, as the path label keeps its text.
    void Show_Group() { Current_Folder = -1; }
    void Show_Disk_Root();
    // A subfolder of the listed folder, opened from the file list.
    void Open_Folder(int32_t id, const std::string& name);
    // A folder chosen in the tree or by a search hit: the stack becomes its path from the root.
    void Show_Folder_Path(const TFolderPath& path);
    // Back to the parent folder; false at the root (nothing changes then).
    bool Level_Up();
    bool Can_Level_Up() const { return Current_Folder > 0; }
};

// The subfolders of one folder (0 = the root) in table order: one locate and a walk over exactly
// those rows, which lie together because the scan orders the folder table by parent.
struct TFolder_Row {
    int32_t Id = 0;
    std::string Name;
    bool Is_Archive = false; // the root of an archive's members
};
std::vector<TFolder_Row> Child_Folders(TDm_Disk& module, int32_t parent_id);

} // namespace zavrin
