/*
 * Keeps the listed folder, its path text and the stack of folders in step as the user opens
 * folders, jumps to one or goes up. The top of the stack is the listed folder, so each move
 * changes all three together. Child_Folders stands apart and reads subfolders straight from a
 * disk's table.
 */
#include "browse/U_CD_Stack.h"

#include "store/U_CD_Dm_Wrapper.h"

namespace zavrin {

int32_t TFolder_Stack::Stack_Back() {
    // The bottom entry is never popped, so going up stops there.
    if (m_ids.size() < 2) return -1;
    m_ids.pop_back();
    return m_ids.back();
}

std::string Strip_Last_Path_Part(const std::string& path) {
    size_t at = path.rfind('/');
    return at == std::string::npos ? path : path.substr(0, at);
}

std::string Path_Label_Text(const std::string& disk_name, const std::string& path) {
    return Cut_Text(disk_name, 50) + ":" + path;
}

void TBrowse_State::Show_Disk_Root() {
    Current_Folder = 0;
    Current_Path.clear();
    Folder_Stack.Stack_Clear();
    Folder_Stack.Stack_Push(0);
}

void TBrowse_State::Open_Folder(int32_t id, const std::string& name) {
    Current_Folder = id;
    Folder_Stack.Stack_Push(id);
    Current_Path += "/" + name;
}

void TBrowse_State::Show_Folder_Path(const TFolderPath& path) {
    Folder_Stack.Stack_Clear();
    // Folder_Ids starts with the folder itself, so it is pushed in reverse: {9, 7} leaves 9 on top
    // of 7.
    for (auto it = path.Folder_Ids.rbegin(); it != path.Folder_Ids.rend(); ++it) Folder_Stack.Stack_Push(*it);
    Current_Folder = path.Folder_Ids.empty() ? 0 : path.Folder_Ids.front();
    Current_Path = path.Path_Text;
}

bool TBrowse_State::Level_Up() {
    int32_t parent = Folder_Stack.Stack_Back();
    if (parent == -1) return false;
    Current_Folder = parent;
    // "/a/b" becomes "/a", and "/a" becomes empty at the root.
    Current_Path = Strip_Last_Path_Part(Current_Path);
    return true;
}

std::vector<TFolder_Row> Child_Folders(TDm_Disk& module, int32_t parent_id) {
    std::vector<TFolder_Row> rows;
    TMem_Table& folders = module.Folders_T;
    // The walk below only goes forward, so it needs Locate to stop on the first row of this
    // parent.
    if (!folders.Active() || !folders.Locate("Parent_ID", TKey_Value(parent_id))) return rows;
    const TField* parent = module.Folders_TParent_ID;
    for (int pos = folders.Storage_Pos(), n = folders.Storage_Count();
         pos >= 0 && pos < n && folders.Integer_At(parent, pos) == parent_id; ++pos)
        rows.push_back({folders.Integer_At(module.Folders_TID, pos),
                        std::string(folders.String_At(module.Folders_TFolder_Name, pos)),
                        folders.Integer_At(module.Folders_TArchive, pos) > 0});
    return rows;
}

} // namespace zavrin
