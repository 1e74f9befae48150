#pragma once
// When the main window's commands are enabled: a pure function of the window's mode and selection,
// so that the rules can be checked without a catalogue.

namespace zavrin {

enum class TNode_Kind { None, Group, Disk, Folder };
enum class TSelected_Item { None, Folder, File, Disk };
enum class TFocus { Other, Tree, File_List };

struct TCommand_State_Input {
    bool Search_Mode = false;
    TFocus Focus = TFocus::Other;
    TNode_Kind Tree_Node = TNode_Kind::None; // the selected tree node
    bool Tree_Node_Has_Children = false;
    bool Disk_Under_Selection = false; // the selected node is a disk or lies below one
    int File_Selected_Count = 0;
    TSelected_Item File_Selected_Item = TSelected_Item::None; // the file list's (first) selected item
    bool List_Shows_Folder = false; // the list shows a folder, not a group or a disk's root
    int Hit_Selected_Count = 0;
};

struct TCommand_States {
    bool Add_Group = false;
    bool Rename = false;
    bool Del = false;
    bool Copy_To = false;
    bool Properties = false;
    bool Execute_File = false; // also the visibility of its context-menu item
    bool Level_Up = false;
    bool View_Mode = false; // "View mode", "Arrange icons" and "Quick Info"
    bool Go_To_Visible = false;

    bool operator==(const TCommand_States&) const = default;
};

TCommand_States Evaluate_Command_States(const TCommand_State_Input& in);

} // namespace zavrin
