// The main window's commands, menus and toolbar.

#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Screen.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace zavrin {

namespace {

// The category groups commands as the language files and the help do; kept as a property.
QAction* Make(QObject* owner, const char* name, const QString& caption, const char* category,
              const QKeySequence& shortcut = {}, int tool_image = -1) {
    auto* a = new QAction(caption, owner);
    // The name is also the key under which Apply_Language looks up this command's caption and hint
    // in the language file, so it has to stay equal to the member name; with another name the
    // file's texts no longer reach the command.
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(Without_Mnemonic(caption));
    a->setProperty("category", QString::fromLatin1(category));
    // Written even when no picture was given. Such a command reads as -1, while a property that
    // was never set would convert to 0 and could not be told from picture number 0.
    a->setProperty("tool_image", tool_image);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

// Passes an empty shortcut on to Make, so a command that needs both a tick and a key has to be put
// together by hand, as Search_A is.
QAction* Make_Check(QObject* owner, const char* name, const QString& caption, const char* category,
                    int tool_image = -1) {
    QAction* a = Make(owner, name, caption, category, {}, tool_image);
    a->setCheckable(true);
    return a;
}

} // namespace

// Has to run before Create_Menus and Create_Tool_Bar: the command pointers have no initial value,
// and both methods place the objects made here. The window is the parent of every command, which
// is how Apply_Language finds them among its direct children. The captions given here are the ones
// Apply_Caption_Hint keeps and puts back when a language file is closed.
void TMainForm_CD::Create_Actions() {
    // The key goes through tr as text, so a translation can choose another one; keys given as
    // Qt::Key values, such as F12, stay the same in every language.
    Add_Disk_A = Make(this, "Add_Disk_A", tr("&Add disk"), "Base", QKeySequence(tr("Ctrl+N")), ti_Add_Disk);
    Copy_To_A = Make(this, "Copy_To_A", tr("&Copy to"), "File", {}, ti_Copy_To);
    Pack_To_Arc_A = Make(this, "Pack_To_Arc_A", tr("&Save to archive"), "File");
    Extract_From_Arc_A = Make(this, "Extract_From_Arc_A", tr("&Open from archive"), "File");
    Report_A = Make(this, "Report_A", tr("&Report"), "File");
    Export_Catalogue_A = Make(this, "Export_Catalogue_A", tr("&Whole catalogue..."), "File");
    Export_Group_A = Make(this, "Export_Group_A", tr("Selected &group..."), "File");
    Export_Disk_A = Make(this, "Export_Disk_A", tr("Selected &disk..."), "File");
    Export_Hits_A = Make(this, "Export_Hits_A", tr("E&xport hits..."), "File");
    Open_Close_CDROM_A = Make(this, "Open_Close_CDROM_A", tr("&Eject CD-ROM"), "File",
                              QKeySequence(Qt::Key_F12), ti_Open_Drive);
    Exit_A = Make(this, "Exit_A", tr("E&xit"), "File", QKeySequence(tr("Alt+F4")));
    Add_Group_A =
        Make(this, "Add_Group_A", tr("Add &group"), "Base", QKeySequence(tr("Ctrl+G")), ti_Group_Add);
    Del_A = Make(this, "Del_A", tr("&Del"), "Base", QKeySequence(Qt::Key_Delete), ti_Delete);
    Rename_A = Make(this, "Rename_A", tr("&Rename"), "Base", QKeySequence(Qt::Key_F2));
    // Made without a shortcut because Make takes only one and this command has two, which are set
    // together below.
    Properties_A = Make(this, "Properties_A", tr("&Properties"), "Base", {}, ti_Info);
    // Alt+Enter on the main keyboard and on the keypad, as desktop file managers have it.
    Properties_A->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    Search_A = Make(this, "Search_A", tr("&Search"), "Base", QKeySequence(Qt::Key_F3), ti_Search);
    // Checkable by hand because Make_Check would leave no way to pass F3.
    Search_A->setCheckable(true);
    Search_in_Selected_A = Make(this, "Search_in_Selected_A", tr("Search &in selected"), "Base");
    Verify_Disk_A = Make(this, "Verify_Disk_A", tr("&Verify disk..."), "Base");
    Find_Duplicates_A = Make(this, "Find_Duplicates_A", tr("Find d&uplicates..."), "Base");

    Show_ToolBar_Caption_A = Make_Check(this, "Show_ToolBar_Caption_A", tr("&Show captions"), "View");
    ToolBarImageLarge_A = Make_Check(this, "ToolBarImageLarge_A", tr("&Image large"), "View");
    ToolBarCaptionList_A = Make_Check(this, "ToolBarCaptionList_A", tr("&Caption list"), "View");
    // Visibility belongs to the action, not to a menu, so this one call hides the item both in the
    // Toolbar submenu and in the toolbar's own context menu.
    ToolBarCaptionList_A->setVisible(false);
    Quick_Info_Toggle_A = Make_Check(this, "Quick_Info_Toggle_A", tr("&Quick Info"), "View", ti_Quick_Info);

    Files_Large_A = Make_Check(this, "Files_Large_A", tr("&Large icon"), "View");
    Files_Small_A = Make_Check(this, "Files_Small_A", tr("&Small icon"), "View");
    Files_List_A = Make_Check(this, "Files_List_A", tr("L&ist"), "View");
    Files_Detail_A = Make_Check(this, "Files_Detail_A", tr("&Detail"), "View");
    // An action group is exclusive by default, so ticking one view style unticks the other three.
    // The order in which actions join is also their order in every menu filled from
    // View_Group->actions().
    View_Group = new QActionGroup(this);
    // Counts from 1 in list order: Files_Large_A gets 1, Files_Small_A 2, Files_List_A 3 and
    // Files_Detail_A 4. Reordering the list below changes these numbers as well as the menus. No
    // style gets 0, which is what an action without data would give.
    int tag = 1;
    for (QAction* a : {Files_Large_A, Files_Small_A, Files_List_A, Files_Detail_A}) {
        a->setData(tag++); // the view style it selects
        View_Group->addAction(a);
    }
    // Kept out of View_Group: it steps to another style instead of naming one, so it carries no
    // tick and no style number.
    Files_Next_ViewMode_A = Make(this, "Files_Next_ViewMode_A", tr("View mode"), "View", {}, ti_View_Mode);
    SortByName_A = Make(this, "SortByName_A", tr("by &name"), "View");
    SortByType_A = Make(this, "SortByType_A", tr("by &type"), "View");
    SortBySize_A = Make(this, "SortBySize_A", tr("by &size"), "View");
    SortByDate_A = Make(this, "SortByDate_A", tr("by &date"), "View");

    Execute_File_A = Make(this, "Execute_File_A", tr("&Execute"), "File");
    Level_Up_A = Make(this, "Level_Up_A", tr("Up"), "View", {}, ti_Level_Up);
    Help_A = Make(this, "Help_A", tr("&Help"), "Help", {}, ti_Help);
    Zavrin_Homepage_A = Make(this, "Zavrin_Homepage_A", tr("Zavrin Home&page"), "Help");
    About_A = Make(this, "About_A", tr("&About Zavrin"), "Help");
    // Select_Language also uses this caption, without its mnemonic, for the dialog it opens, so a
    // translated caption shows up there too.
    Selectlanguage_Item = Make(this, "Selectlanguage_Item", tr("Select &language"), "View");
    Dark_Palette_A = Make_Check(this, "Dark_Palette_A", tr("&Dark colours"), "View");
    // setChecked emits toggled, but the action was made just above and has no handler yet, so
    // showing the current state does not switch the palette.
    Dark_Palette_A->setChecked(Dark_Palette_In_Use());

    // Shortcuts work while any child has the focus, also with the menu bar hidden.
    for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) addAction(a);
}

// The menus hold the same action objects as the toolbar and the context menus, so a change of
// caption, tick or enabled state on a command shows in all of them at once.
void TMainForm_CD::Create_Menus() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    // A menu has no command of its own, so Apply_To_Menu translates its title by this object name.
    // The same holds for each named submenu below the menu bar.
    file->setObjectName("File_Menu");
    file->addAction(Copy_To_A);
    file->addSeparator();
    QMenu* archives = file->addMenu(tr("&Archives"));
    archives->setObjectName("Archive_Item");
    archives->addAction(Pack_To_Arc_A);
    archives->addAction(Extract_From_Arc_A);
    file->addAction(Report_A);
    Export_Item = file->addMenu(tr("Ex&port"));
    Export_Item->setObjectName("Export_Item");
    // Export_Hits_A is left out here; it is offered in the file list's context menu instead.
    Export_Item->addActions({Export_Catalogue_A, Export_Group_A, Export_Disk_A});
    file->addSeparator();
    file->addAction(Open_Close_CDROM_A);
    file->addSeparator();
    file->addAction(Exit_A);

    QMenu* base = bar->addMenu(tr("&Base"));
    base->setObjectName("Base_Menu");
    base->addAction(Add_Disk_A);
    base->addSeparator();
    base->addAction(Add_Group_A);
    base->addSeparator();
    base->addAction(Del_A);
    base->addSeparator();
    base->addAction(Rename_A);
    base->addAction(Properties_A);
    base->addSeparator();
    base->addAction(Search_A);
    base->addSeparator();
    base->addAction(Verify_Disk_A);
    base->addAction(Find_Duplicates_A);

    QMenu* views = bar->addMenu(tr("&Views"));
    views->setObjectName("View_Menus");
    QMenu* toolbar = views->addMenu(tr("&Toolbar"));
    toolbar->setObjectName("Toolbar_Item");
    toolbar->addAction(Show_ToolBar_Caption_A);
    toolbar->addAction(ToolBarImageLarge_A);
    toolbar->addAction(ToolBarCaptionList_A);
    views->addSeparator();
    Icons_Item = views->addMenu(tr("&View mode"));
    Icons_Item->setObjectName("Icons_Item");
    // Copies the group's actions as they are now, so the group must already be filled; a style
    // added to it later would not appear here.
    Icons_Item->addActions(View_Group->actions());
    Arrange_Item = views->addMenu(tr("&Arrange icons"));
    Arrange_Item->setObjectName("Arrange_Item");
    Arrange_Item->addActions({SortByName_A, SortByType_A, SortBySize_A, SortByDate_A});
    views->addSeparator();
    views->addAction(Quick_Info_Toggle_A);
    views->addAction(Dark_Palette_A);
    views->addSeparator();
    views->addAction(Selectlanguage_Item);

    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName("Help_Menu");
    help->addAction(Help_A);
    help->addSeparator();
    help->addAction(Zavrin_Homepage_A);
    help->addSeparator();
    help->addAction(About_A);

    // F10 opens the first menu, so the menus are reachable without knowing their letters.
    auto* menu_key = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menu_key->setObjectName("Menu_Bar_Key");
    connect(menu_key, &QShortcut::activated, this, [bar] {
        // Takes the first menu that can be used, not simply the first one: with "File" hidden or
        // disabled, F10 opens "Base".
        for (QAction* a : bar->actions())
            if (a->isVisible() && a->isEnabled()) {
                bar->setActiveAction(a);
                return;
            }
    });

    // The tree's context menu; the tree module shows "Search in selected" only for groups and disks.
    Tree_PopupMenu = new QMenu(this);
    Tree_PopupMenu->setObjectName("Tree_PopupMenu");
    // This menu is not under the menu bar, so Apply_To_Menu does not visit it. It holds only
    // commands, and these get their texts directly in Apply_Language.
    Tree_PopupMenu->addActions({Add_Group_A, Rename_A});
    Tree_PopupMenu->addSeparator();
    Tree_PopupMenu->addActions(
        {Add_Disk_A, Del_A, Search_A, Search_in_Selected_A, Verify_Disk_A, Properties_A});

    // The file list's context menu; the file-list module decides which items show for a selection.
    Files_List_Menu = new QMenu(this);
    Files_List_Menu->setObjectName("Files_List_Menu");
    QMenu* view = Files_List_Menu->addMenu(tr("&View"));
    view->setObjectName("Files_List_View_Item");
    view->addActions(View_Group->actions());
    QMenu* arrange = Files_List_Menu->addMenu(tr("&Arrange icons"));
    arrange->setObjectName("Files_List_Arrange_Item");
    arrange->addActions({SortByName_A, SortByType_A, SortBySize_A, SortByDate_A});
    Files_List_Menu->addAction(Execute_File_A);
    Files_List_Menu->addAction(Copy_To_A);
    Files_List_Menu->addAction(Properties_A);
    Files_List_Menu->addAction(Export_Hits_A); // shown over the hit list only
}

void TMainForm_CD::Create_Tool_Bar() {
    Tool_Bar_W = new QToolBar(tr("Toolbar"), this);
    Tool_Bar_W->setObjectName("ToolBar");
    Tool_Bar_W->setMovable(false);
    Tool_Bar_W->setFloatable(false);
    // The main window's standard context menu lists each toolbar's toggle action. Hiding it leaves
    // no entry there that would switch the toolbar off.
    Tool_Bar_W->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, Tool_Bar_W);

    Tool_Bar_W->addAction(Add_Disk_A);
    Tool_Bar_W->addAction(Add_Group_A);
    Tool_Bar_W->addAction(Del_A);
    Tool_Bar_W->addAction(Search_A);
    Tool_Bar_W->addAction(Properties_A);
    Tool_Bar_W->addAction(Copy_To_A);
    Tool_Bar_W->addAction(Level_Up_A);

    // Built by hand because the button needs a menu of its own beside its command; a plain
    // addAction would give it only the command.
    View_Mode_TB = new QToolButton(Tool_Bar_W);
    View_Mode_TB->setObjectName("View_Mode_TB");
    View_Mode_TB->setDefaultAction(Files_Next_ViewMode_A);
    // The button does not take ownership of a menu passed to setMenu, so the menu is made its
    // child and goes away with it.
    auto* view_menu = new QMenu(View_Mode_TB);
    view_menu->addActions(View_Group->actions());
    View_Mode_TB->setMenu(view_menu);
    // Splits the button: pressing its body triggers Files_Next_ViewMode_A, while the arrow opens
    // the list of the four styles.
    View_Mode_TB->setPopupMode(QToolButton::MenuButtonPopup);
    Tool_Bar_W->addWidget(View_Mode_TB);

    Tool_Bar_W->addAction(Open_Close_CDROM_A);
    // An expanding spacer keeps "Help" at the right end however wide the toolbar is.
    Tool_Spacer = new QWidget(Tool_Bar_W);
    Tool_Spacer->setObjectName("Tool_Spacer");
    Tool_Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Tool_Bar_W->addWidget(Tool_Spacer);
    Tool_Bar_W->addAction(Help_A);

    // With this policy the toolbar emits customContextMenuRequested, and the menu below opens
    // instead of the main window's standard one.
    Tool_Bar_W->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup returns at once while the menu is still open, so the menu has to outlive the handler;
    // as a child of the toolbar it does.
    auto* context = new QMenu(Tool_Bar_W);
    context->setObjectName("ToolBar_Menu");
    context->addActions({Show_ToolBar_Caption_A, ToolBarImageLarge_A, ToolBarCaptionList_A});
    // The signal gives the position in the toolbar's own coordinates and popup expects screen
    // coordinates, hence mapToGlobal.
    connect(Tool_Bar_W, &QWidget::customContextMenuRequested, this,
            [this, context](const QPoint& at) { context->popup(Tool_Bar_W->mapToGlobal(at)); });
}

} // namespace zavrin
