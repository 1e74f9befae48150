#pragma once
// Fills the quick-info panel and the status bar for the current selection, and runs the
// properties command. The tree, the file list and the search pane describe their selection in
// plain data; nothing here reads their widgets.

#include "browse/U_CD_Quick_Info.h"

#include <QIcon>
#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace zavrin {

class TMainForm_CD;
class TQuick_Info_Panel;

// One item of the file list or of the search hits.
struct TList_Item {
    TObject_Kind Kind = ok_File;
    QString Caption;
    QString Size_Text, Type_Text, Date_Text; // as the list's columns show them
    double Size = 0;                         // bytes
    int32_t Id = 0;                          // file, folder or disk id
    QIcon Large_Icon;
    // For the properties of a file: its folder below the disk's root (no leading delimiter) and
    // the disk's name.
    QString Path, Disk_Name;
    // For a file among an archive's members: the archive's name.
    QString Archive_Name;
    // For a folder among the search hits.
    TDateTime Date = 0;
    int32_t Sub_Folders = 0, Sub_Files = 0;
};

struct TQuick_Selection {
    bool Search_Mode = false;
    bool Tree_Has_Focus = false;
    bool List_Has_Focus = false;
    // The selected tree node.
    TObject_Kind Node_Kind = ok_None;
    QString Node_Text;
    int32_t Group_Id = 0; // the group at or above the node
    int32_t Disk_Id = 0;  // the disk at or above the node
    int32_t Folder_Id = 0;
    // The selected items of the list in view (file list or hits), in list order.
    QVector<TList_Item> Selected;
    // The whole list in view, for the status bar with nothing selected.
    int List_Count = 0;
    double List_Total = 0;
    // Search mode: the total size of the selected hits as the search pane passes it.
    double Selected_Hits_Total = 0;
};

// Fills the panel for the kind found (asked for the tree when from_tree); returns that kind.
TSelection_Kind Show_Quick_Info(TQuick_Info_Panel& panel, const TQuick_Selection& selection, bool from_tree);
// The status bar's text for the list in view.
QString Status_Text(const TQuick_Selection& selection);
// Both, into the main window's panel and status bar.
void Show_Quick_Info(TMainForm_CD& main, const TQuick_Selection& selection, bool from_tree);
void Show_Status(TMainForm_CD& main, const TQuick_Selection& selection);

// The properties command: the properties dialog for a group, a folder or a file, and edit_disk
// (the disk-properties flow) for a disk.
void Properties_AExecute(QWidget* parent, TQuick_Info_Panel& panel, const TQuick_Selection& selection,
                         const std::function<void(int32_t disk_id)>& edit_disk);
// With the main window's panel and its disk-properties flow; refresh runs after a disk changed.
void Properties_AExecute(TMainForm_CD& main, const TQuick_Selection& selection,
                         const std::function<void()>& refresh = {});

// What the browser (tree, file list, search pane) says is selected, asked when a command needs it.
// Without a source nothing is selected.
void Set_Selection_Source(std::function<TQuick_Selection()> source);
TQuick_Selection Current_Selection();
// What runs after a disk was added or changed: the file list and the quick info as after a change
// of the tree selection.
void Set_After_Disk_Change(std::function<void()> refresh);
// Connects "Add disk" and "Properties" of the main window to their flows.
void Connect_Disk_Commands(TMainForm_CD& main);

} // namespace zavrin
