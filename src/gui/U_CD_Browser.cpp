/*
 * Ties the tree, the file list, the path strip and the quick info together, so that the selected
 * node decides what the list shows. A change of the tree's current node runs Tree_Change, which
 * fills the list, sets Browse (the folder and path now shown) and refreshes the command states.
 * Opening a row or going a level up works the other way round: Browse and the list move first,
 * then the tree follows silently. Tree_Change_Off is the shared switch for that silence, and code
 * that changes the tree in several steps holds it and refreshes once at the end. Quick_Selection
 * gathers the selection afresh whenever the quick info or the status bar needs it.
 */
#include "U_CD_Browser.h"

#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Empty_Hint.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Screen.h"
#include "U_CD_Search_Pane.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <utility>

namespace zavrin {

// Both models are children of this object. Functions handed to the core, such as the selection
// source, capture this object and are taken back in the destructor.
TBrowser::TBrowser(TMainForm_CD* main)
    : QObject(main), Main(main), Tree(main->Tree()), Files(main->File_List()) {
    setObjectName("Browser");
    Tree_M = new TCatalogue_Model(this);
    Tree_M->setObjectName("Tree_Model");
    Files_M = new TFile_List_Model(this);
    Files_M->setObjectName("Files_Model");
    // Before the tree's selection model, which moves the current node off a removed one.
    connect(Tree_M, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                // The current node may be a folder deep inside the disk, so its disk is compared,
                // not the node itself. With rows 2 to 4 leaving a group and the current disk at
                // row 3 of that same group, its id goes to Lost_Disk.
                const QModelIndex disk = TCatalogue_Model::Disk_Index(Current_Node());
                if (disk.isValid() && disk.parent() == parent && disk.row() >= first && disk.row() <= last)
                    Lost_Disk = TCatalogue_Model::Id(disk);
            });
    Tree->setModel(Tree_M);
    Files->Set_Model(Files_M);
    Set_Catalogue_Events(Tree_M);

    // setModel gives the tree a new selection model, so this connection has to come after it.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Run_Command([this] { Tree_Change(); }); });
    connect(Tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { Run_Command([&] { Tree_Expanded(index); }); });
    connect(Tree, &TCatalogue_Tree::Disk_Dropped, this,
            [this](int32_t disk, const QModelIndex& group, bool list) {
                Run_Command([&] { Drop_Disk(disk, group, list); });
            });
    // A renamed group or disk shows its new name in the path strip too.
    connect(Tree_M, &QAbstractItemModel::dataChanged, this, [this] {
        Update_States();
        Update_Path_Label();
    });
    // Disks come and go through the tree; the hint of an empty catalogue follows once the core is done.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(Tree_M, signal, Main->Empty_Hint(), &TEmpty_Catalogue_Hint::Update, Qt::QueuedConnection);
    connect(Tree_M, &QAbstractItemModel::modelReset, Main->Empty_Hint(), &TEmpty_Catalogue_Hint::Update,
            Qt::QueuedConnection);
    connect(Tree_M, &TCatalogue_Model::Disk_Node_Added, this, [this](const QModelIndex& index) {
        // Reading Lost_Disk also clears it, so only the first disk node added after the removal
        // can take the selection back. If disk 7 was lost and 7 is added, it becomes current
        // again; if 9 is added, the loss is forgotten and the selection stays as it is. 0 means
        // that no disk was lost.
        const int32_t lost = std::exchange(Lost_Disk, 0);
        if (lost == 0 || TCatalogue_Model::Id(index) != lost) return;
        // Quietly: whoever changed the disk refreshes the list once the catalogue is consistent.
        const bool off = std::exchange(Tree_Change_Off, true);
        Tree->setCurrentIndex(index);
        // The former value is put back, not plain false: Drop_Disk and Del_Command hold the switch
        // during their commands, and a node added meanwhile must not turn Tree_Change on early.
        Tree_Change_Off = off;
    });
    connect(Files, &TFile_List_View::Row_Opened, this,
            [this](int row) { Run_Command([&] { Open_Row(row); }); });
    connect(Files, &TFile_List_View::Backspace_Pressed, this, [this] {
        // Goes through the action, so Backspace obeys the same enabled state as the menu command.
        if (Main->Level_Up_A->isEnabled()) Main->Level_Up_A->trigger();
    });
    connect(Files, &TFile_List_View::Selection_Changed, this,
            [this] { Run_Command([this] { List_Selection_Changed(); }); });
    connect(Files, &TFile_List_View::Header_Clicked, this,
            [this](int column) { Run_Command([&] { Files_M->Column_Click(column); }); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The states depend on which widget has the focus (see Selection_Input), so they are
        // worked out again at every move of the focus, before the quick info.
        Update_States();
        Run_Command([&] { Focus_Changed(now); });
    });
    Set_Selection_Source([this] { return Quick_Selection(); });
    // A disk added or changed: the tree already holds its node; the list and the quick info follow.
    Set_After_Disk_Change([this] { Tree_Change(); });

    Main->Connect_Command(Main->Add_Group_A, [this] { Add_Group_Command(); });
    Main->Connect_Command(Main->Rename_A, [this] { Rename_Command(); });
    Main->Connect_Command(Main->Del_A, [this] { Del_Command(); });
    Main->Connect_Command(Main->Level_Up_A, [this] { Level_Up(); });
    Main->Connect_Command(Main->SortByName_A, [this] { Set_Sort(scName, false); });
    Main->Connect_Command(Main->SortByType_A, [this] { Set_Sort(scType, false); });
    Main->Connect_Command(Main->SortBySize_A, [this] { Set_Sort(scSize, false); });
    Main->Connect_Command(Main->SortByDate_A, [this] { Set_Sort(scDate, false); });

    // Without this policy Qt does not emit customContextMenuRequested, and Tree_Menu_Popup would
    // not run.
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this, &TBrowser::Tree_Menu_Popup);
    connect(Main->Files_Menu(), &QMenu::aboutToShow, this, &TBrowser::Files_Menu_About_To_Show);
    connect(Main->Files_Menu(), &QMenu::aboutToHide, this, &TBrowser::Files_Menu_About_To_Hide);
}

// The hooks live outside this object, and several of them capture it or point to its tree model,
// so a later call would reach freed memory. Signal connections with this object as their context
// need no such step, since Qt drops them with it.
TBrowser::~TBrowser() {
    Set_Selection_Source({});
    Set_After_Disk_Change({});
    Set_Catalogue_Events(nullptr);
    Set_Busy_Cursor_Hook(nullptr);
    Set_Damaged_Table_Hook(nullptr);
}

// The hooks are set before the load, so that they are in place for whatever it calls. The repair
// is offered between loading and Build_Tree, so the tree is built from the tables as the repair
// left them. Unlike Reload_Catalogue, this does not go on to select the first group.
void TBrowser::Open_Catalogue() {
    Set_Busy_Cursor_Hook([](bool busy) { busy ? Busy_Cursor_On() : Busy_Cursor_Off(); });
    // A disk table found damaged when the disk is first opened: the question comes once the
    // gesture that opened it is done, since the repair loads the catalogue afresh.
    Set_Damaged_Table_Hook([this](int32_t, const std::string& file, const std::string& problem) {
        // The line of text is put together now and kept by the lambda, because the two strings are
        // only references that may be gone when the timer fires. With this object as the timer's
        // context, nothing runs if the browser is destroyed first.
        QTimer::singleShot(0, this, [this, line = file + ": " + problem] {
            Run_Command([&] {
                if (Ask_Repair({line})) Reload_Catalogue();
            });
        });
    });
    Set_Sort(scName, false);
    Init_Disk_Modules();
    Load_Catalogue();
    Offer_Repair();
    // Changes of the current node while the tree is being filled must not list anything yet.
    Tree_Change_Off = true;
    Tree_M->Build_Tree();
    Tree_Change_Off = false;
}

// The cheap part of the check, at every load: rather than show a catalogue that silently misses
// disks, say what is wrong and offer the repair, which keeps copies of damaged files.
void TBrowser::Offer_Repair() {
    const std::vector<TFinding> findings = Check_Catalogue(false);
    if (findings.empty()) return;
    std::vector<std::string> lines;
    for (const TFinding& finding : findings) lines.push_back(finding.Object + ": " + finding.Text);
    // The answer is not needed here: both callers build the tree next, whether or not a repair was
    // made.
    Ask_Repair(lines);
}

// Returns true only after Repair_Catalogue has run, so a caller that already has a tree on screen
// must then reload it, as the damaged table hook does. On a refusal nothing is changed.
bool TBrowser::Ask_Repair(const std::vector<std::string>& findings) {
    constexpr size_t Shown = 8;
    std::string text = Msg_Text(msg_Repair_Needed) + "\n";
    // At most 8 findings are listed and the rest only counted: 11 findings give 8 lines and a line
    // for the other 3, while exactly 8 give no such line.
    for (size_t i = 0; i < findings.size() && i < Shown; ++i) text += "\n" + findings[i];
    if (findings.size() > Shown)
        text +=
            "\n" + Format_Text(Msg_Text(msg_Repair_More), {static_cast<int64_t>(findings.size() - Shown)});
    text += "\n\n" + Format_Text(Msg_Text(msg_Repair_Question), {std::string(Recovered_Group_Name)});
    if (!Confirm_Box(text, Cap_Text(cap_Confirm_Caption), true)) return false;
    Repair_Catalogue();
    return true;
}

void TBrowser::Reload_Catalogue() {
    // Quietly until the new tree stands: the old nodes name disks that may be gone.
    Tree_Change_Off = true;
    Load_Catalogue();
    // A restored archive is whole table by table, yet its disks and groups may disagree.
    Offer_Repair();
    Tree_M->Build_Tree();
    // With the current node cleared, selecting the first group below is a real change, which the
    // view reports.
    Tree->setCurrentIndex(QModelIndex());
    // An id remembered from the old catalogue could belong to a different disk in the new one and
    // would pull the selection to it.
    Lost_Disk = 0;
    Tree_Change_Off = false;
    // Comes after the switch is released, since this selection is the one that has to fill the
    // list.
    Select_First_Group();
}

void TBrowser::Load_Images() {
    QVector<QIcon> fixed;
    const QVector<QIcon> small = Load_File_List_Images(16);
    const QVector<QIcon> large = Load_File_List_Images(32);
    // Joins the two sets by position into icons that hold both sizes: icon 3 starts with the
    // pixmaps of large icon 3 and gets those of small icon 3 added. The small set decides the
    // count; where the large set is shorter, value(i) gives an empty icon and the small pixmaps
    // stand alone.
    for (int i = 0; i < small.size(); ++i) {
        QIcon icon = large.value(i);
        for (const QSize& size : small[i].availableSizes()) icon.addPixmap(small[i].pixmap(size));
        fixed << icon;
    }
    File_Icons().Set_Fixed_Images(fixed);
    Tree_M->Set_Kind_Images(Load_Kind_Images());
}

// Setting a node that is already current emits no signal, so in that case Tree_Change is called
// directly to refresh the list. An empty tree is left alone.
void TBrowser::Select_First_Group() {
    if (Tree_M->rowCount() == 0) return;
    const QModelIndex first = Tree_M->index(0, 0);
    if (Tree->currentIndex() == first)
        Run_Command([this] { Tree_Change(); });
    else
        Tree->setCurrentIndex(first);
}

QModelIndex TBrowser::Current_Node() const {
    return Tree->currentIndex();
}

// Gives the module of the disk that is selected or that holds the selected folder. Null when the
// selection is not on or under a disk, or when the disk's module cannot be had; the listing
// methods then empty the list or leave the tree as it is.
TDm_Disk* TBrowser::Disk_Module_Of_Selection() const {
    const QModelIndex disk = TCatalogue_Model::Disk_Index(Current_Node());
    return disk.isValid() ? Get_Disk_Module(TCatalogue_Model::Id(disk)) : nullptr;
}

// The central refresh after a change of node, also called directly when the node stayed the same
// but its contents changed. It does nothing while Tree_Change_Off is set, so whoever sets the
// switch must call it afterwards if the list has to follow.
void TBrowser::Tree_Change() {
    if (Tree_Change_Off) return;
    const QModelIndex node = Current_Node();
    switch (TCatalogue_Model::Kind(node)) {
    case nk_Group:
        Files_M->List_Group_Disks(TCatalogue_Model::Id(node));
        Browse.Show_Group();
        Update_Path_Label();
        break;
    case nk_Disk: {
        const int32_t disk_id = TCatalogue_Model::Id(node);
        Show_Disk_Root(disk_id);
        if (TDm_Disk* module = Get_Disk_Module(disk_id))
            Tree_M->Prepare_Disk_Node(*module, Tree_M->itemFromIndex(node));
        break;
    }
    case nk_Folder:
        Show_Tree_Folder(node);
        break;
    default:
        Files_M->Clear_List();
        Browse.Show_Group();
        break;
    }
    // These come last because they read what the cases above have set: the states ask Browse
    // whether a level up is possible, and the quick info counts and sums the rows of the list.
    Update_States();
    Show_Selection_Info(true);
    Main->Empty_Hint()->Update();
}

// Prepares the nodes below a disk or folder as it is opened. A group has no disk above it and
// returns early. The expand calls in Go_To_Folder, Open_Row and Select_Child_Node can lead here
// too, not only the user's click.
void TBrowser::Tree_Expanded(const QModelIndex& index) {
    if (!Current_Node().isValid()) return;
    const QModelIndex disk = TCatalogue_Model::Disk_Index(index);
    if (!disk.isValid()) return;
    TDm_Disk* module = Get_Disk_Module(TCatalogue_Model::Id(disk));
    if (!module) return;
    if (TCatalogue_Model::Kind(index) == nk_Disk)
        Tree_M->Prepare_Disk_Node(*module, Tree_M->itemFromIndex(index));
    else
        Tree_M->Prepare_Folder_Node(*module, Tree_M->itemFromIndex(index));
}

// Folder id 0 stands for the disk's root. Without a module the list is emptied, so that it does
// not go on showing rows of the node selected before.
void TBrowser::Show_Disk_Root(int32_t disk_id) {
    Browse.Show_Disk_Root();
    if (TDm_Disk* module = Get_Disk_Module(disk_id))
        Files_M->List_Folder(*module, 0);
    else
        Files_M->Clear_List();
    Update_Path_Label();
}

void TBrowser::Show_Tree_Folder(const QModelIndex& folder) {
    TFolderPath path;
    QModelIndex at = folder;
    // Climbs from the folder to its disk, adding ids at the end and names at the front. For folder
    // C (id 12) inside B (id 5) this gives the ids 12, 5 and the text "/B/C"; the 0 added below
    // makes it 12, 5, 0. Go_To_Folder relies on this order, innermost first and root last.
    for (; at.isValid() && TCatalogue_Model::Kind(at) == nk_Folder; at = at.parent()) {
        path.Folder_Ids.push_back(TCatalogue_Model::Id(at));
        path.Path_Text = "/" + at.data().toString().toStdString() + path.Path_Text;
    }
    // The climb stopped at the first node that is not a folder, which is the disk; its parent is
    // the group.
    path.Disk_Id = TCatalogue_Model::Id(at);
    path.Group_Id = TCatalogue_Model::Id(at.parent());
    path.Folder_Ids.push_back(0);
    Show_Folder_Path(path);
}

// The path sets the folder, but the module is taken from the tree's selection, so the tree must
// already stand on the path's disk or somewhere below it.
void TBrowser::Show_Folder_Path(const TFolderPath& path) {
    Browse.Show_Folder_Path(path);
    List_Current_Folder();
}

// Brings both tree and list to a folder given by its ids. Returns false, with the tree not moved,
// when the disk is not found or the path holds no ids. For the ids 12, 5, 0 the descent starts at
// the disk, skips the 0 and selects 5, then 12.
bool TBrowser::Go_To_Folder(const TFolderPath& path) {
    QStandardItem* disk = TCatalogue_Model::Find_Child(Tree_M->Find_Group(path.Group_Id), path.Disk_Id);
    if (!disk || path.Folder_Ids.empty()) return false;
    Tree->expand(disk->parent()->index());
    // Left audible on purpose of order: Tree_Change prepares the disk's child nodes, and
    // Select_Child_Node loads missing children for folders only, so its first step down needs them
    // to be there.
    Tree->setCurrentIndex(disk->index());
    // Down from the root (the last id) to the folder, without listing each level on the way.
    for (auto id = path.Folder_Ids.rbegin() + 1; id != path.Folder_Ids.rend(); ++id) Select_Child_Node(*id);
    // Has to follow the selection of the disk, which set Browse to the disk's root. The list goes
    // by the path, so it shows the folder even if one of its nodes was not found in the tree.
    Show_Folder_Path(path);
    Update_States();
    Show_Selection_Info(true);
    return true;
}

// Looks only through the rows now listed, so the right folder or group must be shown first; false
// when no row fits.
bool TBrowser::Select_Item(int32_t id, TObject_Kind kind) {
    // The list has its own kind numbers. Whatever is neither a folder nor a disk is looked for as
    // a file.
    const int32_t item_kind = kind == ok_Folder ? ikFolder : kind == ok_Disk ? ikDisk : ikFile;
    for (int row = 0; row < Files_M->rowCount(); ++row) {
        const TFile_Item_Record& item = Files_M->Item(row);
        // An archive's file is the row of its members' folder.
        const bool archive_file = kind == ok_File && item.Is_Archive && item.Archive_File == id;
        // The id counts only together with the kind. File 40, if it is an archive, is matched by
        // the folder row whose Archive_File is 40, although that row's own id and kind differ.
        if (!archive_file && (item.Id != id || item.Kind != item_kind)) continue;
        // The list takes the focus first, so that the quick info describes the item selected.
        Files->Current_View()->setFocus();
        Files->Select_Row(row);
        Files->Current_View()->scrollTo(Files_M->index(row, 0));
        return true;
    }
    return false;
}

// The disk comes from the tree and the folder from Browse, so both must speak of the same disk
// when this is called.
void TBrowser::List_Current_Folder() {
    if (TDm_Disk* module = Disk_Module_Of_Selection())
        Files_M->List_Folder(*module, Browse.Current_Folder);
    else
        Files_M->Clear_List();
    Update_Path_Label();
}

// For moving the tree to a folder that the list shows already or will be given by the caller. It
// leaves the switch off at the end whatever it was before, so it does not belong inside a stretch
// that still needs the silence.
void TBrowser::Select_Quietly(const QModelIndex& index) {
    Tree_Change_Off = true;
    Tree->setCurrentIndex(index);
    Tree->scrollTo(index);
    Tree_Change_Off = false;
}

// Goes one step down from the current node, not from a node given by the caller, so repeated calls
// walk down a path. If the child is not found, the selection stays where it is.
void TBrowser::Select_Child_Node(int32_t id) {
    const QModelIndex node = Current_Node();
    QStandardItem* item = Tree_M->itemFromIndex(node);
    if (!item) return;
    // The child may not be loaded yet when its parent was never opened in the tree.
    if (item->rowCount() == 0 && TCatalogue_Model::Kind(node) == nk_Folder)
        if (TDm_Disk* module = Disk_Module_Of_Selection())
            Tree_M->Load_Folder_Nodes(*module, item, TCatalogue_Model::Id(node), 1);
    Tree->expand(node);
    if (QStandardItem* child = TCatalogue_Model::Find_Child(item, id)) Select_Quietly(child->index());
}

// The path is taken from Browse and not from the tree, which may lag behind the list for a moment.
// Browse must therefore be up to date before this is called.
void TBrowser::Update_Path_Label() {
    const QModelIndex node = Current_Node();
    const QModelIndex disk = TCatalogue_Model::Disk_Index(node);
    if (disk.isValid())
        Main->Path_Bar()->setText(QString::fromStdString(
            Path_Label_Text(Read_Disk_Name(TCatalogue_Model::Id(disk)), Browse.Current_Path)));
    else if (TCatalogue_Model::Kind(node) == nk_Group)
        Main->Path_Bar()->setText(node.data().toString());
}

void TBrowser::Open_Row(int row) {
    if (row < 0 || row >= Files_M->rowCount()) return;
    // A copy, not a reference: listing the folder refills the model's rows, and the id is still
    // needed after that.
    const TFile_Item_Record item = Files_M->Item(row);
    if (item.Kind == ikFolder) {
        Browse.Open_Folder(item.Id, item.Name);
        List_Current_Folder();
        // The list already shows the folder, so the tree only catches up silently; an audible
        // change would list it a second time.
        Select_Child_Node(item.Id);
        Show_Selection_Info(true);
    } else if (item.Kind == ikDisk) {
        // Disks are listed only while a group is selected, so the current node is the disk's
        // group. Selecting the disk there is audible, and Tree_Change fills the list.
        const QModelIndex group = Current_Node();
        Tree->expand(group);
        if (QStandardItem* disk = TCatalogue_Model::Find_Child(Tree_M->itemFromIndex(group), item.Id))
            Tree->setCurrentIndex(disk->index());
    }
    Update_States();
}

// From "/B/C", Browse steps back to "/B", the list shows B, and the tree then moves from C to its
// parent without listing again. Nothing happens when Browse has no level above.
void TBrowser::Level_Up() {
    if (!Browse.Level_Up()) return;
    List_Current_Folder();
    Select_Quietly(Current_Node().parent());
    Update_States();
    Show_Selection_Info(true);
}

void TBrowser::Set_Sort(int column, bool descending) {
    Files_M->Set_Sort(column, descending);
}

void TBrowser::Add_Group_Command() {
    Add_Group("");
}

void TBrowser::Rename_Command() {
    const QModelIndex node = Current_Node();
    const int kind = TCatalogue_Model::Kind(node);
    // Only groups and disks can be renamed, and an editor that is already open is not started
    // again. The new name comes back through the model's dataChanged, which refreshes the path
    // strip.
    if (Tree->Editing() || (kind != nk_Group && kind != nk_Disk)) return;
    Tree->setFocus();
    Tree->edit(node);
}

// What is deleted is chosen in this order: the disk of the selected node, even if that node is a
// folder or the focus is in the list; an empty group while the tree has the focus; a disk on the
// list's current row. A group that still holds disks is not deleted.
void TBrowser::Del_Command() {
    const QModelIndex node = Current_Node();
    const QModelIndex disk = TCatalogue_Model::Disk_Index(node);
    // Deleting the selected disk leaves the tree without a selection; its group takes it then.
    const QPersistentModelIndex group(disk.isValid() ? disk.parent() : node.parent());
    bool changed = false;
    Tree_Change_Off = true;
    try {
        if (disk.isValid()) {
            changed = Delete_Disk_Command(TCatalogue_Model::Id(disk));
        } else if (Tree->hasFocus() && TCatalogue_Model::Kind(node) == nk_Group &&
                   Tree_M->rowCount(node) == 0) {
            if (!Tree->Editing() && Delete_Group_Command(TCatalogue_Model::Id(node))) {
                Tree_M->removeRow(node.row());
                changed = true;
            }
        } else if (Files->Has_List_Focus()) {
            const int row = Files->Current_Row();
            if (row >= 0 && Files_M->Item(row).Kind == ikDisk)
                changed = Delete_Disk_Command(Files_M->Item(row).Id);
        }
    } catch (...) {
        // A failure must not leave the switch set, or the tree would stop answering to selections.
        Tree_Change_Off = false;
        throw;
    }
    // Done while still silent, so that the single Tree_Change below does the refresh for the
    // deletion and the new selection together.
    if (changed && !Current_Node().isValid() && group.isValid()) Tree->setCurrentIndex(group);
    Tree_Change_Off = false;
    if (changed) Tree_Change();
}

void TBrowser::Drop_Disk(int32_t disk_id, const QModelIndex& group, bool from_file_list) {
    if (!TCatalogue_Tree::Can_Drop(disk_id, group)) return;
    // The move takes out and adds rows, and a plain index could then point at the wrong node. A
    // persistent one follows its group.
    const QPersistentModelIndex target(group);
    Tree_Change_Off = true;
    bool moved = false;
    try {
        moved = Move_Disk_Command(disk_id, TCatalogue_Model::Id(group));
    } catch (...) {
        Tree_Change_Off = false;
        throw;
    }
    // A moved disk that was selected (or held the selected folder) stays selected at its new place.
    if (moved && !Current_Node().isValid())
        if (QStandardItem* node = TCatalogue_Model::Find_Child(Tree_M->itemFromIndex(target), disk_id))
            Tree->setCurrentIndex(node->index());
    Tree_Change_Off = false;
    if (!moved) return;
    // A disk dragged from the list takes the user to the group it was dropped on. If that group is
    // current already, selecting it would emit nothing, so the refresh is called directly instead.
    if (from_file_list && target.isValid() && Current_Node() != QModelIndex(target))
        Tree->setCurrentIndex(target);
    else
        Tree_Change();
}

// Describes the focus, the node and the list for deciding which commands are enabled. The number
// of selected hits is not filled in here; Update_States adds it.
TCommand_State_Input TBrowser::Selection_Input() const {
    TCommand_State_Input in;
    if (Tree->hasFocus())
        in.Focus = TFocus::Tree;
    else if (Files->Has_List_Focus())
        in.Focus = TFocus::File_List;
    const QModelIndex node = Current_Node();
    switch (TCatalogue_Model::Kind(node)) {
    case nk_Group:
        in.Tree_Node = TNode_Kind::Group;
        break;
    case nk_Disk:
        in.Tree_Node = TNode_Kind::Disk;
        break;
    case nk_Folder:
        in.Tree_Node = TNode_Kind::Folder;
        break;
    default:
        break;
    }
    in.Tree_Node_Has_Children = node.isValid() && Tree_M->hasChildren(node);
    in.Disk_Under_Selection = TCatalogue_Model::Disk_Index(node).isValid();
    const QList<int> rows = Files->Selected_Rows();
    in.File_Selected_Count = static_cast<int>(rows.size());
    const int row = Files->Current_Row();
    // There may be no current row; File_Selected_Item then keeps its default.
    if (row >= 0 && row < Files_M->rowCount()) {
        const int32_t kind = Files_M->Item(row).Kind;
        in.File_Selected_Item = kind == ikFolder ? TSelected_Item::Folder
                                : kind == ikDisk ? TSelected_Item::Disk
                                                 : TSelected_Item::File;
    }
    in.List_Shows_Folder = Browse.Can_Level_Up();
    return in;
}

void TBrowser::Update_States() {
    TCommand_State_Input in = Selection_Input();
    // Carried over from the present state, since the whole state is replaced below and the count
    // would otherwise be lost.
    in.Hit_Selected_Count = Main->Selection_State().Hit_Selected_Count;
    Main->Set_Selection_State(in);
}

// The current node decides which commands are offered; the point only places the menu.
void TBrowser::Tree_Menu_Popup(const QPoint& at) {
    const int kind = TCatalogue_Model::Kind(Current_Node());
    QAction* in_selected = Main->Search_in_Selected_A;
    const bool was_visible = in_selected->isVisible();
    in_selected->setVisible(kind == nk_Group || kind == nk_Disk);
    // Verifying is a command of a disk: offered on the disk itself, not on its folders or groups.
    QAction* verify = Main->Verify_Disk_A;
    const bool verify_was_visible = verify->isVisible();
    verify->setVisible(kind == nk_Disk);
    // exec returns when the menu has closed, so the two actions, which other menus may share, are
    // changed only while it is open. For a scrolling view Qt gives the point in the viewport's
    // coordinates, hence the mapping through it.
    Main->Tree_Menu()->exec(Tree->viewport()->mapToGlobal(at));
    in_selected->setVisible(was_visible);
    verify->setVisible(verify_was_visible);
}

void TBrowser::Files_Menu_About_To_Show() {
    QMenu* menu = Main->Files_Menu();
    // Submenus are offered only while browsing with nothing selected. This is worked out at each
    // opening, so closing the menu has to restore only the two shared actions.
    const bool browse_no_selection = !Main->Search_Mode() && Files->Selected_Rows().isEmpty();
    for (QAction* a : menu->actions()) {
        if (a->menu()) a->setVisible(browse_no_selection);
        if (a == Main->Copy_To_A || a == Main->Properties_A) a->setVisible(a->isEnabled());
    }
}

void TBrowser::Files_Menu_About_To_Hide() {
    // The shared actions show again on the toolbar and in the main menu.
    Main->Copy_To_A->setVisible(true);
    Main->Properties_A->setVisible(true);
}

TQuick_Selection TBrowser::Quick_Selection() const {
    if (Main->Search_Mode()) return Hit_Selection();
    TQuick_Selection s;
    s.Tree_Has_Focus = Tree->hasFocus();
    s.List_Has_Focus = Files->Has_List_Focus();
    const QModelIndex node = Current_Node();
    switch (TCatalogue_Model::Kind(node)) {
    case nk_Group:
        s.Node_Kind = ok_Group;
        break;
    case nk_Disk:
        s.Node_Kind = ok_Disk;
        break;
    case nk_Folder:
        s.Node_Kind = ok_Folder;
        break;
    default:
        break;
    }
    s.Node_Text = node.data().toString();
    const TNode_Ids ids = TCatalogue_Model::Node_Ids(node);
    s.Group_Id = ids.Group_Id;
    s.Disk_Id = ids.Disk_Id;
    s.Folder_Id = ids.Folder_Id;
    s.List_Count = Files_M->rowCount();
    // Sums the whole list whatever is selected, so the status bar can speak of it when the
    // selection is empty.
    for (int row = 0; row < s.List_Count; ++row) s.List_Total += double(Files_M->Item(row).Size);

    const QList<int> rows = Files->Selected_Rows();
    // Several items are only counted and summed; the texts and the picture are made for one alone.
    const bool one = rows.size() == 1;
    for (int row : rows) {
        const TFile_Item_Record& rec = Files_M->Item(row);
        TList_Item item;
        item.Kind = rec.Kind == ikFolder ? ok_Folder : rec.Kind == ikDisk ? ok_Disk : ok_File;
        item.Size = double(rec.Size);
        item.Id = rec.Id;
        item.Date = rec.Date;
        if (!one) {
            s.Selected << item;
            continue;
        }
        item.Caption = QString::fromStdString(rec.Name);
        item.Size_Text = Files_M->index(row, TFile_List_Model::col_Size).data().toString();
        item.Type_Text = Files_M->index(row, TFile_List_Model::col_Type).data().toString();
        item.Date_Text = Files_M->index(row, TFile_List_Model::col_Date).data().toString();
        item.Large_Icon = Files_M->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        if (item.Kind == ok_File) {
            // The file's folder below the disk's root, as the path bar shows it, without the delimiter.
            const QString path = QString::fromStdString(Browse.Current_Path);
            // "/B/C" becomes "B/C"; a path without the leading delimiter is taken as it is.
            item.Path = path.startsWith('/') ? path.mid(1) : path;
            item.Disk_Name = QString::fromStdString(Read_Disk_Name(ids.Disk_Id));
            // Archive_Name is set only when the folder shown lies within an archive.
            TArchive_Root archive;
            if (Enclosing_Archive(Disk_Module_Of_Selection(), Browse.Current_Folder, archive))
                item.Archive_Name = QString::fromStdString(archive.Name);
        }
        s.Selected << item;
    }
    return s;
}

// The counterpart of Quick_Selection for search results. The total of all hits is summed only when
// none is selected; otherwise the selected ones are summed, so hits of 10 and 30 bytes give a
// Selected_Hits_Total of 40.
TQuick_Selection TBrowser::Hit_Selection() const {
    TQuick_Selection s;
    s.Search_Mode = true;
    const TSearch_Pane* pane = Main->Search_Pane();
    const THit_List_Model* hits = pane->Hit_Model;
    s.List_Has_Focus = pane->Found_ListView->hasFocus();
    s.List_Count = hits->rowCount();
    const QList<int> rows = pane->Selected_Rows();
    if (rows.isEmpty())
        for (int row = 0; row < s.List_Count; ++row) s.List_Total += double(hits->Size_Of(row));
    const bool one = rows.size() == 1;
    for (int row : rows) {
        // A row outside the hits now held is passed over before the model is asked about it.
        if (row < 0 || row >= hits->Count()) continue;
        TList_Item item;
        item.Kind = hits->Is_Folder(row) ? ok_Folder : ok_File;
        item.Size = double(hits->Size_Of(row));
        item.Id = hits->Id_Of(row);
        s.Selected_Hits_Total += item.Size;
        if (!one) {
            s.Selected << item;
            continue;
        }
        const std::optional<TFileFound_Item_Record> hit = hits->Hit(row);
        item.Caption = QString::fromStdString(hit->Name);
        item.Size_Text = hits->index(row, THit_List_Model::col_Size).data().toString();
        item.Type_Text = hits->index(row, THit_List_Model::col_Type).data().toString();
        item.Date_Text = hits->index(row, THit_List_Model::col_Date).data().toString();
        item.Large_Icon = hits->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        std::string disk_name, path;
        // A hit carries its disk and folder in one string, while the quick info takes them apart.
        Split_Disk_Path(hit->Path, disk_name, path);
        item.Disk_Name = QString::fromStdString(disk_name);
        item.Path = QString::fromStdString(path);
        item.Date = hit->Date;
        item.Sub_Folders = hit->Sub_Folders;
        item.Sub_Files = hit->Sub_Files;
        s.Selected << item;
    }
    return s;
}

// from_tree is true when the tree is to be described and false when the list's selection is; in
// search mode it plays no part.
void TBrowser::Show_Selection_Info(bool from_tree) {
    const TQuick_Selection s = Quick_Selection();
    // In search mode the panel is out of sight; only the status bar speaks of the hits.
    if (s.Search_Mode)
        Show_Status(*Main, s);
    else
        Show_Quick_Info(*Main, s, from_tree);
}

void TBrowser::Show_Selection_Status() {
    Show_Status(*Main, Quick_Selection());
}

void TBrowser::List_Selection_Changed() {
    // Comes before the test for search mode, so the commands follow the list's selection in either
    // mode.
    Update_States();
    if (Main->Search_Mode()) return;
    // A list emptied of its selection keeps the quick info; the status bar counts the whole list.
    if (Files->Selected_Rows().isEmpty())
        Show_Selection_Status();
    else
        Show_Selection_Info(false);
}

void TBrowser::Focus_Changed(QWidget* now) {
    // Qt reports null when no widget takes the focus, as when another program comes to the front;
    // the quick info then stays as it is.
    if (!now || Main->Search_Mode()) return;
    if (now == Tree)
        Show_Selection_Info(true);
    else if (Files->Has_List_Focus() && !Files->Selected_Rows().isEmpty())
        Show_Selection_Info(false);
}

} // namespace zavrin
