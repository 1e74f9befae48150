#pragma once
// The main window. It coordinates: it owns the actions, menus, toolbar and status bar, places the
// tree, quick info, file list and search pane (each its own class), keeps the view options and
// decides which commands are enabled. The work of each command lives in its own module.

#include "U_CD_Command_States.h"

#include <QMainWindow>
#include <QRect>
#include <QVector>
#include <functional>

class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace zavrin {

class TBrowser;
class TCatalogue_Tree;
class TEmpty_Catalogue_Hint;
class TFile_List_View;
class TQuick_Info_Panel;
class TSearch_Pane;
struct TGo_To_Target;

// Where a window saved at saved goes among the screens' available areas (the primary first): kept
// when its top edge can be grabbed on one of them; otherwise cut to the screen that shows most of
// it (or the primary) and moved inside it.
QRect Keep_On_Screens(const QRect& saved, const QList<QRect>& screens);

class TMainForm_CD : public QMainWindow {
    Q_OBJECT
public:
    // The view settings come from the settings file opened by Open_Settings.
    explicit TMainForm_CD(QWidget* parent = nullptr);
    ~TMainForm_CD() override;

    // Commands. Object names equal the member names; later modules connect their handlers to them.
    QAction* Add_Disk_A;
    QAction* Copy_To_A;
    QAction* Pack_To_Arc_A;
    QAction* Extract_From_Arc_A;
    QAction* Report_A;
    QAction* Open_Close_CDROM_A;
    QAction* Exit_A;
    QAction* Add_Group_A;
    QAction* Del_A;
    QAction* Rename_A;
    QAction* Properties_A;
    QAction* Search_A;
    QAction* Search_in_Selected_A;
    QAction* Show_ToolBar_Caption_A;
    QAction* ToolBarImageLarge_A;
    QAction* ToolBarCaptionList_A;
    QAction* Files_Large_A;
    QAction* Files_Small_A;
    QAction* Files_List_A;
    QAction* Files_Detail_A;
    QAction* Files_Next_ViewMode_A;
    QAction* SortByName_A;
    QAction* SortByType_A;
    QAction* SortBySize_A;
    QAction* SortByDate_A;
    QAction* Quick_Info_Toggle_A;
    QAction* Execute_File_A;
    QAction* Level_Up_A;
    QAction* Help_A;
    QAction* Zavrin_Homepage_A;
    QAction* About_A;
    QAction* Selectlanguage_Item;
    QAction* Dark_Palette_A; // our own: the dark colours, remembered
    // Our own: the catalogue, the selected group or disk, or the hits as CSV or JSON Lines.
    QAction* Export_Catalogue_A;
    QAction* Export_Group_A;
    QAction* Export_Disk_A;
    QAction* Export_Hits_A;
    // Our own: the selected disk's medium against its catalogue, and the same files across disks.
    QAction* Verify_Disk_A;
    QAction* Find_Duplicates_A;

    // View options, read by Load_View_Settings and written by Save_View_Settings.
    bool Show_ToolBar_Caption = true;
    bool ToolBar_Caption_List = true;
    bool ToolBar_ImageLarge = false;
    bool Quick_Info_Visible = true;
    // Kept here for the disk dialogs until they exist.
    bool CD_Prop_Adv_Add = false;
    bool CD_Prop_Adv_Edit = false;
    int Last_Used_Group = 0;

    // Captions and hints of the commands and menus from the open language file, if any.
    void Apply_Language();
    // "Select language": asks for a language file, applies it and remembers it in the settings.
    void Select_Language();
    // Refreshes what the window composes from the message table (headers, titles).
    void Texts_Changed();
    // Switches the dark colours on or off at once, pictures included, and remembers the choice.
    void Set_Dark_Palette(bool on);

    void Load_View_Settings();
    void Save_View_Settings();
    void Apply_Toolbar_Options();
    int Toolbar_Button_Height() const;

    // Runs a command handler inside the general error handler.
    void Connect_Command(QAction* action, std::function<void()> handler);

    bool Search_Mode() const;
    // The selection part of the command-state input, given by the tree, the file list and the search
    // pane whenever their selection or the focus changes; the mode is the window's own.
    void Set_Selection_State(const TCommand_State_Input& state);
    const TCommand_State_Input& Selection_State() const { return Selection; }
    void Update_Command_States();
    const TCommand_States& Command_States() const { return States; }

    // A search hit's Go to: browse mode, the hit's folder in the tree and the list, the hit selected
    // in the list when it is listed there (a file in its folder; a folder shows its own content).
    void Go_To_Hit(const TGo_To_Target& target);

    // Brings the window up for a second start of the program, as it was (maximised stays so).
    void Show_From_Other_Instance();
    // Brings the window up and opens the add-disk dialog on source (a folder, a mounted volume or
    // a disc image dropped on the window or given to the program), once the caller has returned.
    // An open add-disk dialog takes the source; while another dialog is open, the source waits
    // and is offered when that dialog has closed.
    void Request_Add_Source(const QString& source);

    TCatalogue_Tree* Tree() const { return Tree_W; }
    TBrowser* Browser() const { return Browser_W; }
    TFile_List_View* File_List() const { return Files_W; }
    TEmpty_Catalogue_Hint* Empty_Hint() const { return Empty_Hint_W; }
    TQuick_Info_Panel* Quick_Info() const { return Quick_Info_W; }
    TSearch_Pane* Search_Pane() const { return Search_W; }
    QSplitter* File_Splitter() const { return File_Splitter_W; }
    QWidget* Left_Pane() const { return Left_Pane_W; }
    QSplitter* Left_Splitter() const { return Left_Splitter_W; }
    QToolBar* Tool_Bar() const { return Tool_Bar_W; }
    QLabel* Path_Bar() const { return Path_L; }
    QLabel* Status_Line() const { return Status_L; }
    QMenu* Files_Menu() const { return Files_List_Menu; }
    QMenu* Tree_Menu() const { return Tree_PopupMenu; }

signals:
    // Handled by the "Add disk" command with the source chosen.
    void Add_Source_Requested(const QString& source);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Create_Actions();
    void Create_Menus();
    void Create_Tool_Bar();
    void Create_Client_Area();
    void Connect_Frame_Commands();
    void Connect_Browser();
    void Load_Images();
    void Set_Search_Mode(bool on);
    void Set_View_Mode(int mode);
    void Next_View_Mode();
    void Set_Splitter_Left(QSplitter* splitter, int left);
    void Place_Find_Splitter();

    void Offer_Waiting_Sources();

    QStringList Waiting_Sources;
    bool Drag_Takes_Source = false; // what the drag now over the window carries can be added
    bool Shown_Once = false;
    int Find_Splitter_Left = 300;
    bool Find_Splitter_Placed = false;
    TCommand_State_Input Selection;
    TCommand_States States;

    QActionGroup* View_Group = nullptr;
    QMenu* Icons_Item = nullptr;
    QMenu* Export_Item = nullptr;
    QMenu* Arrange_Item = nullptr;
    QMenu* Files_List_Menu = nullptr;
    QMenu* Tree_PopupMenu = nullptr;
    QToolBar* Tool_Bar_W = nullptr;
    QToolButton* View_Mode_TB = nullptr;
    QWidget* Tool_Spacer = nullptr;
    QStackedWidget* Pages = nullptr;
    QWidget* Folders_Panel = nullptr;
    QLabel* Path_L = nullptr;
    QSplitter* File_Splitter_W = nullptr;
    QWidget* Left_Pane_W = nullptr;
    QSplitter* Left_Splitter_W = nullptr;
    TCatalogue_Tree* Tree_W = nullptr;
    TQuick_Info_Panel* Quick_Info_W = nullptr;
    TFile_List_View* Files_W = nullptr;
    TEmpty_Catalogue_Hint* Empty_Hint_W = nullptr;
    TSearch_Pane* Search_W = nullptr;
    QLabel* Status_L = nullptr;
    TBrowser* Browser_W = nullptr;
};

} // namespace zavrin
