#pragma once
// The figures of the quick-info panel, the properties dialog and the status bar for each kind of
// selection. The panel is the one place where they are made; the dialogs show its rows.

#include "app/U_CD_DateTime.h"
#include "store/U_CD_Dm.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zavrin {

class TDm_Disk;

// What is selected, as the tree, the file list and the search pane classify it.
enum TSelection_Kind {
    sk_Group_In_Tree = 0,
    sk_Disk_In_Tree = 1,
    sk_Disk_In_List = 2,
    sk_Folder_In_Tree = 3,
    sk_Folder_In_List = 4,
    sk_File_In_List = 5,
    sk_Several = 6,
    sk_None = 7
};

// What a tree node or a file-list item stands for.
enum TObject_Kind { ok_None = -1, ok_Group = 0, ok_Disk = 1, ok_Folder = 2, ok_File = 3 };

// The kind of selection. from_tree: asked for the tree (its selected node's kind in node_kind);
// otherwise asked for the file list, which counts only while it has the focus (the kind of its
// one selected item in item_kind). Search mode always gives sk_None.
TSelection_Kind Find_Selection_Kind(bool from_tree, bool search_mode, TObject_Kind node_kind,
                                    bool list_has_focus, int selected_count, TObject_Kind item_kind);

// A title line, a name line and rows of (title, value).
struct TInfo_Rows {
    std::string Title;
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Rows;
    void Add_Info_Row(const std::string& title, const std::string& value) { Rows.emplace_back(title, value); }
    // One line per row, separated by CR LF.
    std::string Titles_Text() const;
    std::string Values_Text() const;
};

struct TFolder_Totals {
    TDateTime Folder_Date = 0;
    double Size = 0;
    int32_t Sub_Folders = 0;
    int32_t Sub_Files = 0;
};

// False (record kept) when the module is null or has no folder with that id.
bool Read_Folder_Totals(TDm_Disk* module, int32_t folder_id, TFolder_Totals& totals);
// The archive whose members a folder is among: the nearest root at or above it.
struct TArchive_Root {
    int32_t Root_Id = 0;
    std::string Name;
    int32_t File_Id = 0; // the archive's own file record
    int32_t State = 0;   // bits of TArchive_State
};
// False when the folder is a plain one, or not in the tables.
bool Enclosing_Archive(TDm_Disk* module, int32_t folder_id, TArchive_Root& root);
// The notes of an archive's state ("encrypted", ...), joined by ", "; empty when listed whole.
std::string Archive_State_Text(int32_t state);

// False (record kept) when there is no such group.
bool Read_Group_Info(int32_t group_id, THeading_Info& info);

// Rows for each kind. Objects the tables do not hold show zero figures. A folder that is an
// archive's root shows as the archive; one below a root, and a file given the name of the archive
// it is in, say so.
TInfo_Rows Group_Quick_Info(int32_t group_id, const std::string& name);
// with_members: also the files in the disk's archives, which reads the disk's tables.
TInfo_Rows Disk_Quick_Info(int32_t disk_id, const std::string& name, bool with_members = false);
TInfo_Rows Folder_Quick_Info(int32_t disk_id, int32_t folder_id, const std::string& name);
TInfo_Rows File_Quick_Info(const std::string& name, const std::string& size_text,
                           const std::string& type_text, const std::string& date_text,
                           const std::string& archive_name = {});
TInfo_Rows Objects_Quick_Info(int count, double total_bytes);
// A folder among the search hits: the date comes first here.
TInfo_Rows Folder_Hit_Info(const std::string& name, TDateTime date, double size, int32_t sub_folders,
                           int32_t sub_files);

// The status bar: nothing selected (count and total of the whole list), one item selected (its
// type, size and date texts), several selected (their count and total).
std::string Status_Text_For_List(int count, double total_bytes);
std::string Status_Text_For_Item(const std::string& type_text, const std::string& size_text,
                                 const std::string& date_text);

// Splits a CR LF (or LF) separated text into its lines.
std::vector<std::string> Split_Lines(const std::string& text);

} // namespace zavrin
