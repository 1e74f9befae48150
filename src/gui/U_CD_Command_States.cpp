/*
 * Turns the window's mode, focus and selection into the set of enabled commands; search mode
 * returns early, so the browse commands keep their false defaults there.
 */
#include "U_CD_Command_States.h"

namespace zavrin {

TCommand_States Evaluate_Command_States(const TCommand_State_Input& in) {
    TCommand_States s;
    if (in.Search_Mode) {
        s.Copy_To = in.Hit_Selected_Count > 0;
        s.Properties = in.Hit_Selected_Count == 1;
        s.Execute_File = in.Hit_Selected_Count == 1;
        s.Go_To_Visible = in.Hit_Selected_Count == 1;
        return s;
    }
    const bool tree_focus = in.Focus == TFocus::Tree;
    const bool list_focus = in.Focus == TFocus::File_List;
    const bool list_item = in.File_Selected_Count > 0 && in.File_Selected_Item != TSelected_Item::None;
    s.Add_Group = true;
    s.Rename = in.Tree_Node == TNode_Kind::Group || in.Tree_Node == TNode_Kind::Disk;
    // A disk in the tree or a node below one is enough whatever has the focus; a group also needs
    // tree focus and no children.
    s.Del = in.Disk_Under_Selection ||
            (tree_focus && in.Tree_Node == TNode_Kind::Group && !in.Tree_Node_Has_Children) ||
            (list_focus && list_item && in.File_Selected_Item == TSelected_Item::Disk);
    s.Copy_To = list_item && in.File_Selected_Item != TSelected_Item::Disk;
    // One selected list item counts without list focus, a tree node only while the tree has the
    // focus.
    s.Properties = in.File_Selected_Count == 1 || (tree_focus && in.Tree_Node != TNode_Kind::None);
    s.Execute_File = in.File_Selected_Count == 1 && in.File_Selected_Item != TSelected_Item::Disk &&
                     in.File_Selected_Item != TSelected_Item::None;
    s.Level_Up = in.List_Shows_Folder;
    s.View_Mode = true;
    return s;
}

} // namespace zavrin
