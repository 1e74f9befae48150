#pragma once
// The browser of the main window: the catalogue tree and the file list kept in step. It holds the
// browse state (listed folder, path, folder stack), runs the tree's and the file list's handlers and
// the catalogue commands of the window (Add group, Rename, Del, Up, moving a disk by dragging), and
// gives the window the selection for its command states.

#include "browse/U_CD_Stack.h"

#include "U_CD_Command_States.h"
#include "U_CD_Quick_Info_Show.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <string>
#include <vector>

namespace zavrin {

class TMainForm_CD;
class TCatalogue_Model;
class TCatalogue_Tree;
class TFile_List_Model;
class TFile_List_View;
class TDm_Disk;

class TBrowser : public QObject {
    Q_OBJECT
public:
    explicit TBrowser(TMainForm_CD* main);
    ~TBrowser() override;

    // Show handler steps: sort by name, load the catalogue and build the tree; the pictures; the first
    // group selected.
    void Open_Catalogue();
    void Offer_Repair();
    // Shows what is wrong and repairs the catalogue when the user agrees; true when it did.
    bool Ask_Repair(const std::vector<std::string>& findings);
    // After the catalogue folder was replaced (an archive restored): the cached disk modules are
    // dropped, the group and disk tables read again, the tree rebuilt and the first group shown.
    void Reload_Catalogue();
    void Load_Images();
    void Select_First_Group();

    // Commands.
    void Add_Group_Command();
    void Rename_Command();
    void Del_Command();
    void Level_Up();
    // A disk dropped on a group node: asks, moves, and follows in the tree.
    void Drop_Disk(int32_t disk_id, const QModelIndex& group, bool from_file_list);
    // The file list's double click and Enter.
    void Open_Row(int row);
    void Set_Sort(int column, bool descending);
    // Shows one folder of a disk (a search hit's): the tree walks down to it and the list shows it.
    // False, with the browser left as it was, when the tree has no such group or disk.
    bool Go_To_Folder(const TFolderPath& path);
    // Selects the listed row that is this file or folder (ids are per kind); false when none is.
    bool Select_Item(int32_t id, TObject_Kind kind);

    // What is selected now: the tree node and the file-list items in browse mode, the hits in search
    // mode. The quick info, the status bar and the Properties command read it.
    TQuick_Selection Quick_Selection() const;
    // The quick info (asked for the tree or for the list) and the status bar for the selection.
    void Show_Selection_Info(bool from_tree);
    // The status bar alone.
    void Show_Selection_Status();

    TCatalogue_Model* Tree_Model() const { return Tree_M; }
    TFile_List_Model* File_Model() const { return Files_M; }
    const TBrowse_State& State() const { return Browse; }
    // The selection part of the command-state input, as the window sees it now.
    TCommand_State_Input Selection_Input() const;
    void Update_States();

private:
    void Tree_Change();
    void Tree_Expanded(const QModelIndex& index);
    void Show_Disk_Root(int32_t disk_id);
    void Show_Tree_Folder(const QModelIndex& folder);
    void Show_Folder_Path(const TFolderPath& path);
    void List_Current_Folder();
    void Select_Child_Node(int32_t id);
    void Select_Quietly(const QModelIndex& index);
    void Update_Path_Label();
    TDm_Disk* Disk_Module_Of_Selection() const;
    QModelIndex Current_Node() const;
    void Tree_Menu_Popup(const QPoint& at);
    void Files_Menu_About_To_Show();
    void Files_Menu_About_To_Hide();
    void Focus_Changed(QWidget* now);
    void List_Selection_Changed();
    TQuick_Selection Hit_Selection() const;

    TMainForm_CD* Main;
    TCatalogue_Tree* Tree;
    TFile_List_View* Files;
    TCatalogue_Model* Tree_M;
    TFile_List_Model* Files_M;
    TBrowse_State Browse;
    bool Tree_Change_Off = false;
    // The disk whose node held the selection when the core removed it; selected again when the core
    // adds its node back (a disk whose properties were stored comes back under its group).
    int32_t Lost_Disk = 0;
};

} // namespace zavrin
