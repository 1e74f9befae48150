// The main window's frame: menus, shortcuts, toolbar, command states, view settings across a restart.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "Gui_Test_Support.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Command_States.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Search_Pane.h"
#include "fake/U_CD_Failing_File_IO.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace zavrin;

// Lets QVariant hold the two structs, which the columns and QFETCH of the command_states test
// depend on. The macro has to stand outside any namespace and before the types are first used that
// way.
Q_DECLARE_METATYPE(zavrin::TCommand_State_Input)
Q_DECLARE_METATYPE(zavrin::TCommand_States)

namespace {

// Captions of a menu's items in order; "-" stands for a separator.
QStringList Items(const QMenu* menu) {
    // actions() also returns hidden actions, so an item appears here even when the user cannot see
    // it. The letter marks are removed, so these lists do not change when a caption gets another
    // letter.
    QStringList items;
    for (const QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : Without_Mnemonic(a->text()));
    return items;
}

// The search goes through all levels below the owner, so nested menus are found from the window
// too. It returns null for an unknown name, and Items would then fail on it, so the names have to
// match the object names exactly.
QMenu* Sub_Menu(QWidget* owner, const char* name) {
    return owner->findChild<QMenu*>(QString::fromLatin1(name));
}

// Truncate drops the former contents, so the file holds just the given text. A failed QVERIFY
// returns from this helper alone, not from the test that called it.
void Write_Text(const QString& file, const QString& text) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Keys of one section of an INI file, in file order.
QStringList Section_Keys(const QString& file, const QString& section) {
    // A heading turns collecting on or off, and the whole heading is compared, so "[View.Size]"
    // ends the section "View". For "[View]", "A=1", "[View.Size]", "Top=2" and the section "View"
    // the result is just "A". A file that cannot be opened gives an empty list, which then fails
    // the comparison in the test.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList keys;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith('['))
            inside = t.compare("[" + section + "]", Qt::CaseInsensitive) == 0;
        else if (inside && t.contains('='))
            keys << t.section('=', 0, 0).trimmed();
    }
    return keys;
}

} // namespace

class TMain_Window_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    // One folder serves all the tests of this class; what keeps them apart is init, which deletes
    // the settings file before each of them.
    QTemporaryDir Dir;
    QString Ini;

    // One run of the program's window over the settings file: shown, then handed to the test.
    struct TRun {
        std::unique_ptr<TMainForm_CD> Form;
    };
    // The result owns the window, so leaving the scope of a TRun destroys it. A window that is not
    // exposed in time gives just a warning, and the test goes on to its own checks.
    TRun Start() {
        TRun run{std::make_unique<TMainForm_CD>()};
        run.Form->show();
        if (!QTest::qWaitForWindowExposed(run.Form.get())) qWarning("window not exposed");
        return run;
    }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        QVERIFY(Dir.isValid());
    }
    void init() {
        Dialog_Hooks::Enable(true);
        Ini = Dir.filePath("zavrin.ini");
        // The file is removed before the settings are opened, so each test begins as a first start
        // with nothing stored. Tests that need other contents write the file themselves
        // afterwards.
        QFile::remove(Ini);
        Open_Settings(Ini.toStdString());
    }
    // Windows made inside a test are local to it and are gone by the time this runs, so the
    // settings stay open for as long as a window may save to them.
    void cleanup() { Close_Settings(); }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    void menus_have_their_items_in_order() {
        TMainForm_CD form;
        QCOMPARE(form.windowTitle(), QString("Zavrin"));
        QStringList bar;
        for (const QAction* a : form.menuBar()->actions()) bar << Without_Mnemonic(a->text());
        QCOMPARE(bar, QStringList({"File", "Base", "Views", "Help"}));

        QCOMPARE(
            Items(Sub_Menu(&form, "File_Menu")),
            QStringList({"Copy to", "-", "Archives", "Report", "Export", "-", "Eject CD-ROM", "-", "Exit"}));
        QCOMPARE(Items(Sub_Menu(&form, "Export_Item")),
                 QStringList({"Whole catalogue...", "Selected group...", "Selected disk..."}));
        QCOMPARE(Items(Sub_Menu(&form, "Archive_Item")),
                 QStringList({"Save to archive", "Open from archive"}));
        QCOMPARE(Items(Sub_Menu(&form, "Base_Menu")),
                 QStringList({"Add disk", "-", "Add group", "-", "Del", "-", "Rename", "Properties", "-",
                              "Search", "-", "Verify disk...", "Find duplicates..."}));
        QCOMPARE(Items(Sub_Menu(&form, "View_Menus")),
                 QStringList({"Toolbar", "-", "View mode", "Arrange icons", "-", "Quick Info", "Dark colours",
                              "-", "Select language"}));
        QCOMPARE(Items(Sub_Menu(&form, "Toolbar_Item")),
                 QStringList({"Show captions", "Image large", "Caption list"}));
        // "Caption list" is in the list above although it is hidden, because Items does not look
        // at visibility. The two checks together say that the item exists and is not shown.
        QVERIFY(!form.ToolBarCaptionList_A->isVisible());
        QCOMPARE(Items(Sub_Menu(&form, "Icons_Item")),
                 QStringList({"Large icon", "Small icon", "List", "Detail"}));
        QCOMPARE(Items(Sub_Menu(&form, "Arrange_Item")),
                 QStringList({"by name", "by type", "by size", "by date"}));
        QCOMPARE(Items(Sub_Menu(&form, "Help_Menu")),
                 QStringList({"Help", "-", "Zavrin Homepage", "-", "About Zavrin"}));
        QCOMPARE(Items(form.Tree_Menu()),
                 QStringList({"Add group", "Rename", "-", "Add disk", "Del", "Search", "Search in selected",
                              "Verify disk...", "Properties"}));
    }

    void actions_have_names_captions_shortcuts_and_categories_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("category");
        struct {
            const char *name, *caption, *shortcut, *category;
        } rows[] = {
            {"Add_Disk_A", "Add disk", "Ctrl+N", "Base"},
            {"Del_A", "Del", "Del", "Base"},
            {"Search_A", "Search", "F3", "Base"},
            {"Open_Close_CDROM_A", "Eject CD-ROM", "F12", "File"},
            {"Add_Group_A", "Add group", "Ctrl+G", "Base"},
            {"Rename_A", "Rename", "F2", "Base"},
            {"Exit_A", "Exit", "Alt+F4", "File"},
            {"Copy_To_A", "Copy to", "", "File"},
            {"Pack_To_Arc_A", "Save to archive", "", "File"},
            {"Extract_From_Arc_A", "Open from archive", "", "File"},
            {"Report_A", "Report", "", "File"},
            {"Execute_File_A", "Execute", "", "File"},
            {"Properties_A", "Properties", "Alt+Return", "Base"},
            {"Search_in_Selected_A", "Search in selected", "", "Base"},
            {"Verify_Disk_A", "Verify disk...", "", "Base"},
            {"Find_Duplicates_A", "Find duplicates...", "", "Base"},
            {"Show_ToolBar_Caption_A", "Show captions", "", "View"},
            {"ToolBarImageLarge_A", "Image large", "", "View"},
            {"ToolBarCaptionList_A", "Caption list", "", "View"},
            {"Quick_Info_Toggle_A", "Quick Info", "", "View"},
            {"Files_Large_A", "Large icon", "", "View"},
            {"Files_Small_A", "Small icon", "", "View"},
            {"Files_List_A", "List", "", "View"},
            {"Files_Detail_A", "Detail", "", "View"},
            {"Files_Next_ViewMode_A", "View mode", "", "View"},
            {"SortByName_A", "by name", "", "View"},
            {"SortByType_A", "by type", "", "View"},
            {"SortBySize_A", "by size", "", "View"},
            {"SortByDate_A", "by date", "", "View"},
            {"Level_Up_A", "Up", "", "View"},
            {"Help_A", "Help", "", "Help"},
            {"Zavrin_Homepage_A", "Zavrin Homepage", "", "Help"},
            {"About_A", "About Zavrin", "", "Help"},
        };
        // The action's name doubles as the row's name, so a failure points at the action. To cover
        // a new action, add a line to the table above.
        for (const auto& r : rows)
            QTest::newRow(r.name) << QString(r.name) << QString(r.caption) << QString(r.shortcut)
                                  << QString(r.category);
    }
    void actions_have_names_captions_shortcuts_and_categories() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(QString, category);
        TMainForm_CD form;
        // findChildren is used instead of findChild so that a name given twice fails as well as a
        // missing one. QCOMPARE returns on a mismatch, so found[0] is valid in the lines below.
        const QList<QAction*> found = form.findChildren<QAction*>(name);
        QCOMPARE(found.size(), 1);
        QCOMPARE(Without_Mnemonic(found[0]->text()), caption); // the letters are the keyboard test's
        // toString() gives the portable form by default, so "Alt+Return" is the same text on every
        // platform and in every system language. An action without a shortcut gives an empty
        // string.
        QCOMPARE(found[0]->shortcut().toString(), shortcut);
        // An action without this property gives an empty string here, so a forgotten category
        // fails too, as no row expects an empty one.
        QCOMPARE(found[0]->property("category").toString(), category);
    }

    void check_actions_are_checkable_and_view_modes_exclusive() {
        TMainForm_CD form;
        for (QAction* a : {form.Search_A, form.Show_ToolBar_Caption_A, form.ToolBarImageLarge_A,
                           form.ToolBarCaptionList_A, form.Quick_Info_Toggle_A})
            QVERIFY2(a->isCheckable(), qPrintable(a->objectName()));
        // Details is the last mode of the cycle, so starting from it makes the first step below
        // test the wrap back to large icons and the second one an ordinary step.
        form.Files_Detail_A->trigger();
        QVERIFY(form.Files_Detail_A->isChecked());
        QVERIFY(!form.Files_Large_A->isChecked());
        QCOMPARE(form.File_List()->View_Mode(), int(fv_Detail));
        // "View mode" cycles large, small, list, details and back to large.
        form.Files_Next_ViewMode_A->trigger();
        QCOMPARE(form.File_List()->View_Mode(), int(fv_Large));
        QVERIFY(form.Files_Large_A->isChecked());
        form.Files_Next_ViewMode_A->trigger();
        QCOMPARE(form.File_List()->View_Mode(), int(fv_Small));
    }

    void toolbar_order_and_help_at_the_right_end() {
        TRun run = Start();
        QToolBar* bar = run.Form->Tool_Bar();
        QStringList order;
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            // An action without text stands for a widget placed on the bar, such as the view mode
            // button or the spacer, and is listed by the widget's object name.
            order << (a->text().isEmpty() ? w->objectName() : Without_Mnemonic(a->text()));
        }
        QCOMPARE(order, QStringList({"Add disk", "Add group", "Del", "Search", "Properties", "Copy to", "Up",
                                     "View_Mode_TB", "Eject CD-ROM", "Tool_Spacer", "Help"}));
        auto* view_button = bar->findChild<QToolButton*>("View_Mode_TB");
        QCOMPARE(Items(view_button->menu()), QStringList({"Large icon", "Small icon", "List", "Detail"}));
        // Pictures only in narrow windows; with the captions of a first start where they fit.
        run.Form->Show_ToolBar_Caption_A->trigger();
        // The sign is a switch and not part of the width: a negative value turns the captions back
        // on before resizing to its absolute value. So 500 and 900 are tried with pictures alone
        // and 1300 with captions.
        for (int width : {500, 900, -1300}) {
            if (width < 0) run.Form->Show_ToolBar_Caption_A->trigger();
            // The first start is maximised, so the window is made normal before the resize, and
            // the short wait lets the toolbar lay itself out again.
            run.Form->showNormal();
            run.Form->resize(std::abs(width), 500);
            QTest::qWait(50);
            QWidget* help = bar->widgetForAction(run.Form->Help_A);
            QVERIFY(help->isVisible());
            // The distance from the right edge of Help to the right edge of the bar's contents.
            // With edges at 890 and 899 it is 9 and passes; a negative value would mean that Help
            // sticks out of the bar.
            const int right_gap = bar->contentsRect().right() - help->geometry().right();
            QVERIFY2(right_gap >= 0 && right_gap < 16, qPrintable(QString::number(right_gap)));
        }
    }

    void toolbar_options_set_button_height_style_and_images() {
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        QWidget* add = form.Tool_Bar()->widgetForAction(form.Add_Disk_A);
        // A first start: small pictures with their captions beside them.
        const int text = QFontMetrics(form.Tool_Bar()->font()).height();
        // The text height is measured from the bar's own font, so the expected value follows the
        // font of the machine. With a font 17 pixels high the button is 22 + 17 = 39 high.
        QCOMPARE(add->height(), 22 + text);
        QCOMPARE(form.Tool_Bar()->iconSize(), QSize(16, 16));
        QCOMPARE(form.Tool_Bar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QVERIFY(form.Show_ToolBar_Caption_A->isChecked());

        // From here on each step depends on the options left by the one before, so the order of
        // the triggers matters. Captions start on and this turns them off, leaving the bare 22
        // pixels.
        form.Show_ToolBar_Caption_A->trigger();
        QCOMPARE(add->height(), 22);
        QCOMPARE(form.Tool_Bar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        form.ToolBarImageLarge_A->trigger();
        QCOMPARE(form.Tool_Bar()->iconSize(), QSize(24, 24));
        QCOMPARE(add->height(), 30);
        // The caption position is switched while the captions are off; it shows in the button
        // style once they are turned on in the next line.
        form.ToolBarCaptionList_A->trigger();
        form.Show_ToolBar_Caption_A->trigger();
        QCOMPARE(add->height(), 30 + text);
        QCOMPARE(form.Tool_Bar()->widgetForAction(form.Help_A)->height(), 30 + text);
        QCOMPARE(form.Tool_Bar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        form.ToolBarCaptionList_A->trigger();
        QCOMPARE(form.Tool_Bar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        form.ToolBarImageLarge_A->trigger();
        QCOMPARE(add->height(), 22 + text);

        // The tool images come from the Ico folder in both toolbar sizes.
        const QList<QSize> sizes = form.Add_Disk_A->icon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(24, 24)));

        // The user's choice outlives the first start's default.
        form.Show_ToolBar_Caption_A->trigger();
        // Closing stores the options, and the second window reads them from the same settings.
        // Captions were on up to the last trigger, so finding them off shows that the stored value
        // wins over the default.
        form.close();
        TRun again = Start();
        QCOMPARE(again.Form->Tool_Bar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!again.Form->Show_ToolBar_Caption_A->isChecked());
    }

    void quick_info_close_button_hides_the_panel() {
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        QVERIFY(form.Quick_Info()->isVisible());
        QTest::mouseClick(form.Quick_Info()->Close_Button(), Qt::LeftButton);
        QVERIFY(!form.Quick_Info()->isVisible());
        // Hiding the panel with its own button has to clear the action's check mark too; otherwise
        // the trigger in the next line would not bring the panel back.
        QVERIFY(!form.Quick_Info_Toggle_A->isChecked());
        form.Quick_Info_Toggle_A->trigger();
        QVERIFY(form.Quick_Info()->isVisible());
    }

    void command_states_data() {
        QTest::addColumn<TCommand_State_Input>("in");
        QTest::addColumn<TCommand_States>("out");
        TCommand_State_Input in;
        TCommand_States browse;
        // What is allowed while browsing with nothing selected. Most of the rows below start from
        // a copy of it and add what their selection allows.
        browse.Add_Group = browse.View_Mode = true;
        QTest::newRow("browse, nothing selected") << in << browse;

        in = {};
        in.Tree_Node = TNode_Kind::Group;
        in.Focus = TFocus::Tree;
        TCommand_States s = browse;
        s.Rename = s.Del = s.Properties = true;
        QTest::newRow("empty group, tree focused") << in << s;

        // Rows are built by changing in and s step by step, so a row also depends on the lines
        // before it back to the last "in = {}". Here the group gains children: deleting is no
        // longer allowed, while renaming and properties stay.
        in.Tree_Node_Has_Children = true;
        s.Del = false;
        QTest::newRow("group with disks") << in << s;

        in.Tree_Node_Has_Children = false;
        // Losing the tree's focus takes away Properties alone; the empty group can still be
        // renamed and deleted.
        in.Focus = TFocus::Other;
        s.Properties = false;
        QTest::newRow("empty group, tree not focused") << in << s;

        in = {};
        in.Tree_Node = TNode_Kind::Folder;
        in.Disk_Under_Selection = true;
        // Going up a level depends on this flag and not on the tree node: the "one file" row below
        // has a folder node as well, but leaves the flag unset and expects no Level_Up.
        in.List_Shows_Folder = true;
        s = browse;
        s.Del = s.Level_Up = true;
        QTest::newRow("folder below a disk") << in << s;

        in = {};
        in.Tree_Node = TNode_Kind::Group;
        in.Focus = TFocus::File_List;
        in.File_Selected_Count = 1;
        in.File_Selected_Item = TSelected_Item::Disk;
        s = browse;
        s.Rename = s.Del = s.Properties = true;
        QTest::newRow("disk item in the focused list") << in << s;

        // For a disk chosen in the list, Del needs the list to have the focus, while Rename and
        // Properties do not. This differs from the empty group above, which stays deletable
        // without focus.
        in.Focus = TFocus::Other;
        s.Del = false;
        QTest::newRow("disk item, list not focused") << in << s;

        in = {};
        in.Tree_Node = TNode_Kind::Folder;
        in.Disk_Under_Selection = true;
        in.File_Selected_Count = 1;
        in.File_Selected_Item = TSelected_Item::File;
        s = browse;
        s.Del = s.Copy_To = s.Properties = s.Execute_File = true;
        QTest::newRow("one file") << in << s;

        // With several files, copying and deleting still apply, but the commands that work on a
        // single file go off.
        in.File_Selected_Count = 3;
        s.Properties = s.Execute_File = false;
        QTest::newRow("three files") << in << s;

        // Search mode looks only at the hits; the browser's selection is ignored.
        in.Search_Mode = true;
        // The input still carries the three selected files and the folder node from the row
        // before, yet no command is expected, which shows that the browser's selection does not
        // count in search mode.
        in.Hit_Selected_Count = 0;
        QTest::newRow("search, no hit") << in << TCommand_States{};
        in.Hit_Selected_Count = 1;
        TCommand_States one_hit;
        one_hit.Copy_To = one_hit.Properties = one_hit.Execute_File = one_hit.Go_To_Visible = true;
        QTest::newRow("search, one hit") << in << one_hit;
        in.Hit_Selected_Count = 2;
        TCommand_States two_hits;
        two_hits.Copy_To = true;
        QTest::newRow("search, two hits") << in << two_hits;
    }
    void command_states() {
        QFETCH(TCommand_State_Input, in);
        QFETCH(TCommand_States, out);
        // The function works on the plain struct, so no window is needed. The fields are compared
        // one by one, so a failure names the command that is wrong; a new field in TCommand_States
        // needs a line here as well.
        const TCommand_States got = Evaluate_Command_States(in);
        QCOMPARE(got.Add_Group, out.Add_Group);
        QCOMPARE(got.Rename, out.Rename);
        QCOMPARE(got.Del, out.Del);
        QCOMPARE(got.Copy_To, out.Copy_To);
        QCOMPARE(got.Properties, out.Properties);
        QCOMPARE(got.Execute_File, out.Execute_File);
        QCOMPARE(got.Level_Up, out.Level_Up);
        QCOMPARE(got.View_Mode, out.View_Mode);
        QCOMPARE(got.Go_To_Visible, out.Go_To_Visible);
    }

    void search_mode_switches_page_and_command_states() {
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        TCommand_State_Input sel;
        sel.Tree_Node = TNode_Kind::Disk;
        sel.Disk_Under_Selection = true;
        // The selection is handed over directly, so the commands can be checked without a
        // catalogue or a real disk in the tree.
        form.Set_Selection_State(sel);
        QVERIFY(!form.Search_Mode());
        QVERIFY(form.Rename_A->isEnabled() && form.Del_A->isEnabled() && form.Add_Group_A->isEnabled());

        QTest::keyClick(&form, Qt::Key_F3);
        QVERIFY(form.Search_Mode());
        QVERIFY(form.Search_A->isChecked());
        QVERIFY(form.Search_Pane()->isVisible());
        QVERIFY(!form.File_List()->isVisible());
        for (QAction* a : {form.Add_Group_A, form.Rename_A, form.Del_A, form.Level_Up_A,
                           form.Files_Next_ViewMode_A, form.Quick_Info_Toggle_A})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // Disabling the action that stands for a submenu blocks the whole submenu, so the sort and
        // view mode actions need not be checked singly.
        QVERIFY(!Sub_Menu(&form, "Arrange_Item")->menuAction()->isEnabled());
        QVERIFY(!Sub_Menu(&form, "Icons_Item")->menuAction()->isEnabled());

        // The pressed Search tool button leads back to browse mode.
        QTest::mouseClick(form.Tool_Bar()->widgetForAction(form.Search_A), Qt::LeftButton);
        QVERIFY(!form.Search_Mode());
        QVERIFY(!form.Search_A->isChecked());
        QVERIFY(form.File_List()->isVisible());
        // Rename comes back without a new call to Set_Selection_State, so the selection given at
        // the start has to outlast search mode.
        QVERIFY(form.Rename_A->isEnabled());
    }

    // A second start brings the window up as it was: a minimised window comes back, a maximised
    // one stays maximised, a normal one keeps its place and size.
    void second_start_brings_the_window_back_as_it_was() {
        TRun run = Start();
        // The first start is maximised. Without this step the window could come back from the
        // minimised state as maximised, and the check below would fail.
        run.Form->showNormal();
        run.Form->showMinimized();
        run.Form->Show_From_Other_Instance();
        QVERIFY(run.Form->isVisible());
        QVERIFY(!run.Form->isMinimized());
        QVERIFY(!run.Form->isMaximized());
        const QRect normal = run.Form->geometry();
        run.Form->Show_From_Other_Instance();
        QCOMPARE(run.Form->geometry(), normal);
        run.Form->showMaximized();
        // The window system may carry out the change of state later, so it is waited for before
        // the second start is tried on the maximised window.
        QTRY_VERIFY(run.Form->isMaximized());
        run.Form->Show_From_Other_Instance();
        QVERIFY(run.Form->isMaximized());
        run.Form->showNormal();
    }

    // A source handed over while another dialog is open waits for it to close, then is offered.
    void a_source_given_while_a_dialog_is_open_is_offered_after_it() {
        // The folders are declared before the window, so they are destroyed after it and the
        // window never outlives the catalogue folder it works on.
        QTemporaryDir db, media;
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(db.path().toStdString());
        Load_Catalogue();
        TRun run = Start();
        QVERIFY(QDir(media.path()).mkpath("Later"));
        const QString folder = media.filePath("Later");
        QDialog other(run.Form.get());
        // exec() below blocks, so the request has to come from a timer that runs inside the
        // dialog's own event loop. The dialog then stays open for another 300 ms, so the request
        // is waiting when it closes.
        QTimer::singleShot(0, &other, [&] {
            run.Form->Request_Add_Source(folder);
            QTimer::singleShot(300, &other, &QDialog::accept);
        });
        QString chosen;
        // Set up before exec(), so the add dialog is caught whenever it opens. It notes the
        // offered path and cancels, so nothing is added to the catalogue.
        QPointer<QTimer> watch = test::When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            chosen = d.Path_E->currentText();
            d.Cancel_B->click();
        });
        other.exec();
        QTRY_COMPARE_WITH_TIMEOUT(chosen, folder + "/", 5000);
        // The watch is a timer that may or may not still exist. The QPointer turns null if it is
        // gone, and deleting null does nothing.
        delete watch.data();
        Close_Catalogue();
    }

    // A folder or an .iso file dropped anywhere on the window (here on the file list, which takes
    // only its own drags) opens the add-disk dialog on it; other files are refused.
    void dropped_folder_or_image_opens_the_add_disk_dialog_on_it() {
        QTemporaryDir db, media;
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(db.path().toStdString());
        Load_Catalogue();
        TRun run = Start();
        QVERIFY(QDir(media.path()).mkpath("Photos 2024"));
        // An image is known by its content: an ISO 9660 volume descriptor in sector 16.
        for (const char* name : {"backup.ISO", "notes.txt", "empty.iso"}) {
            QFile f(media.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The other two files are created but stay empty. "empty.iso" therefore has the right
            // ending without the content and has to be refused, while the capital letters in
            // "backup.ISO" must not matter.
            if (QString(name) != "backup.ISO") continue;
            QByteArray bytes(17 * 2048, '\0');
            // Sector 16 begins at byte 16 * 2048 = 32768, and 17 sectors make the file just long
            // enough to hold it. The literal is split after "\x01" because a hex escape takes in
            // all the hex digits that follow, and the C and D of "CD001" are such digits.
            bytes.replace(16 * 2048, 7,
                          QByteArray("\x01"
                                     "CD001\x01",
                                     7));
            f.write(bytes);
        }
        QWidget* target = run.Form->File_List()->Current_View()->viewport();
        const QPoint at = target->rect().center();
        // The second case has two files of which one is usable: the text file is passed over and
        // the image is offered, although it comes second.
        struct Case {
            QStringList files;
            QString offered; // empty: the drop is refused
        } cases[] = {
            {{"Photos 2024"}, media.filePath("Photos 2024") + "/"},
            {{"notes.txt", "backup.ISO"}, media.filePath("backup.ISO")},
            {{"notes.txt"}, ""},
            {{"empty.iso"}, ""},
        };
        for (const Case& c : cases) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& f : c.files) urls << QUrl::fromLocalFile(media.filePath(f));
            data.setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QCOMPARE(enter.isAccepted(), !c.offered.isEmpty());
            // A refused drag would never lead to a drop, so such a case ends here and no drop is
            // sent.
            if (c.offered.isEmpty()) continue;
            QString chosen;
            QPointer<QTimer> watch = test::When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
                chosen = d.Path_E->currentText();
                d.Cancel_B->click();
            });
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            QVERIFY(chosen.isEmpty()); // not from inside the drop: the dragging program waits for it
            QTRY_COMPARE_WITH_TIMEOUT(chosen, c.offered, 5000);
            // Removes a watch that is still running, so that it cannot catch the dialog of the
            // next case and write to a variable that no longer exists.
            delete watch.data();
        }
        Close_Catalogue();
    }

    void first_start_uses_the_defaults() {
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        QVERIFY(form.isMaximized());
        QVERIFY(form.Quick_Info()->isVisible());
        // Small pictures with their captions beside them: a newcomer cannot read the pictures alone.
        const int text = QFontMetrics(form.Tool_Bar()->font()).height();
        QCOMPARE(form.Tool_Bar()->widgetForAction(form.Add_Disk_A)->height(), 22 + text);
        QCOMPARE(form.Tool_Bar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(form.File_List()->View_Mode(), int(fv_Large));
        QVERIFY(form.Files_Large_A->isChecked());
        QVERIFY(!form.CD_Prop_Adv_Add && !form.CD_Prop_Adv_Edit);
        QVERIFY(form.minimumWidth() >= 350 && form.minimumHeight() >= 400);
        // The left pane may range from 100 to 300 pixels, and the splitter position checked below
        // starts at that upper value.
        QCOMPARE(form.Left_Pane()->minimumWidth(), 100);
        QCOMPARE(form.Left_Pane()->maximumWidth(), 300);
        QCOMPARE(form.Quick_Info()->minimumHeight(), 130);
        QCOMPARE(form.File_Splitter()->sizes().value(0), 300);
    }

    void view_settings_survive_a_restart() {
        {
            // The inner block destroys the first window before the second one starts, so the
            // values can pass between them through the settings alone.
            TRun run = Start();
            TMainForm_CD& form = *run.Form;
            // The first start is maximised, so the window is made normal before it gets a size.
            // The short wait lets the layout settle, because a splitter fits the given sizes into
            // the width it has at that moment.
            form.showNormal();
            form.setGeometry(40, 30, 700, 520);
            QTest::qWait(20);
            form.File_Splitter()->setSizes({250, 400});
            form.Files_Detail_A->trigger();
            form.Quick_Info_Toggle_A->trigger();
            form.ToolBarImageLarge_A->trigger();
            // The search page is opened to place its splitter and then left again, so the window
            // closes while browsing. The page's own splitter position still has to be stored.
            form.Search_A->trigger();
            form.Search_Pane()->Splitter()->setSizes({220, 400});
            form.Search_A->trigger();
            form.Last_Used_Group = 7;
            QVERIFY(form.close());
        }
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        QVERIFY(!form.isMaximized());
        QCOMPARE(form.size(), QSize(700, 520));
        QCOMPARE(form.File_Splitter()->sizes().value(0), 250);
        QCOMPARE(form.File_List()->View_Mode(), int(fv_Detail));
        QVERIFY(form.Files_Detail_A->isChecked());
        QVERIFY(!form.Quick_Info()->isVisible());
        QVERIFY(!form.Quick_Info_Toggle_A->isChecked());
        QVERIFY(form.ToolBarImageLarge_A->isChecked());
        QCOMPARE(form.Tool_Bar()->widgetForAction(form.Add_Disk_A)->height(),
                 30 + QFontMetrics(form.Tool_Bar()->font()).height());
        QCOMPARE(form.Last_Used_Group, 7);
        // The splitter is read with the search page shown, because a page that has not been laid
        // out may not report its real sizes.
        form.Search_A->trigger();
        QCOMPARE(form.Search_Pane()->Splitter()->sizes().value(0), 220);
    }

    void bad_view_style_reads_as_large_icons_and_is_mended() {
        // 7 is no view style; "abc" is not a number and reads as the default.
        Write_Text(Ini, "[View]\nFiles_Icon_View=7\n[View.Size]\nFile_Splitter=abc\n");
        {
            TRun run = Start();
            QCOMPARE(run.Form->File_List()->View_Mode(), int(fv_Large));
            QVERIFY(run.Form->Files_Large_A->isChecked());
            QCOMPARE(run.Form->File_Splitter()->sizes().value(0), 300);
            run.Form->close();
        }
        // Read from the disk through a separate object, so this sees what was really written. The
        // default is empty, so a missing key would fail and not pass as large icons.
        QCOMPARE(TIni_File(Ini.toStdString()).Read_String("View", "Files_Icon_View", ""), std::string("1"));
    }

    void save_writes_every_key_in_order() {
        {
            TRun run = Start();
            // Closing replaces the settings file once, for all of its keys.
            TFailing_File_IO io;
            // While the scope lasts, file operations go through io, which counts them. Writing
            // each key separately would give a higher count than 1. The scope is declared after io
            // and so ends before it.
            TFile_IO_Scope scope(io);
            run.Form->close();
            QCOMPARE(io.Steps_Done(), 1);
        }
        // The order of the keys counts too, as both lists are compared item by item. A new setting
        // has to be added here at the place where it is saved.
        QCOMPARE(Section_Keys(Ini, "View"),
                 QStringList({"Show_ToolBar_Caption", "ToolBar_ImageLarge", "ToolBar_Caption_List",
                              "Quick_Info_Toggle", "Files_Icon_View", "CD_Prop_Adv_Add", "CD_Prop_Adv_Edit",
                              "Last_Used_Group"}));
        QCOMPARE(Section_Keys(Ini, "View.Size"), QStringList({"Top", "Left", "Height", "Width",
                                                              "File_Splitter", "Find_Splitter", "Maximize"}));
        QVERIFY(Dialog_Hooks::Shown_Errors().isEmpty());
    }

    void unwritable_settings_file_is_reported_and_the_window_closes() {
        // A folder where the settings file should be: every write fails.
        Close_Settings();
        // init has already opened the usual settings file, so that one was closed first. Opening a
        // folder as a file for writing fails whatever the user's rights are, so the test also
        // works for an administrator.
        const QString blocked = Dir.filePath("blocked.ini");
        QVERIFY(QDir().mkpath(blocked));
        Open_Settings(blocked.toStdString());
        TRun run = Start();
        // close() has to return true although saving fails: the error is shown, but it must not
        // keep the user from leaving the program.
        QVERIFY(run.Form->close());
        QVERIFY(!run.Form->isVisible());
        const QStringList errors = Dialog_Hooks::Shown_Errors();
        QCOMPARE(errors.size(), 1); // the save stops at the first failed write
        QVERIFY2(errors[0].startsWith("Unable to write to ") && errors[0].contains("blocked.ini"),
                 qPrintable(errors[0]));
    }

    void selected_language_file_renames_commands_and_menus() {
        TMainForm_CD form;
        const QString bad = Dir.filePath("bad.lng");
        // The [Info] section has no Language key, so the file is refused as a whole. The caption
        // it offers for Search_A must not get through, which the check on "&Search" below
        // confirms.
        Write_Text(bad, "[Info]\nName=no language here\n[MainForm_CD]\nSearch_A.Caption=Wrong\n");
        // Both answers are prepared before the trigger, because the command asks for them while it
        // runs.
        Dialog_Hooks::Queue_File_Name(bad);
        test::Choose_Language();
        form.Selectlanguage_Item->trigger();
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({"Can't read language file!"}));
        QCOMPARE(form.Search_A->text(), QString("&Search"));

        const QString good = Dir.filePath("test.lng");
        // Section and key names are written here in another case than the object names, so the
        // test also shows that case does not matter. The %s in the message is filled with the
        // Language value, giving "Loaded Testish".
        Write_Text(good,
                   "[info]\nLanguage=Testish\n[MAINFORM_CD]\nsearch_a.caption=Find\nDel_A.Hint=Only a hint\n"
                   "File_Menu.Caption=Fichier\nArrange_Item.Caption=Order\n"
                   "[Msg]\nmsg_Lng_File_Loaded=Loaded %s\n");
        Dialog_Hooks::Queue_File_Name(good);
        test::Choose_Language();
        form.Selectlanguage_Item->trigger();
        // The texts are checked after the language file is closed, so they have to be stored in
        // the actions and menus themselves and not looked up in the file.
        Close_Lng_File();
        QCOMPARE(form.Search_A->text(), QString("Find"));
        QCOMPARE(form.Search_A->statusTip(), QString());
        QCOMPARE(form.Del_A->text(), QString()); // a lone hint empties the caption
        QCOMPARE(form.Del_A->statusTip(), QString("Only a hint"));
        // A command that the file does not mention keeps its built-in caption together with its
        // letter mark.
        QCOMPARE(form.Add_Disk_A->text(), QString("&Add disk"));
        QCOMPARE(Sub_Menu(&form, "File_Menu")->title(), QString("Fichier"));
        QCOMPARE(Sub_Menu(&form, "Arrange_Item")->title(), QString("Order"));
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Loaded Testish"}));
        QCOMPARE(QString::fromStdString(Read_Lng_File()), good); // outside the program folder: full path
        QCOMPARE(Read_Language(), std::string("Testish"));
    }

    void error_in_a_command_is_shown_and_the_program_goes_on() {
        TRun run = Start();
        TMainForm_CD& form = *run.Form;
        int runs = 0;
        // A command of its own: the program's commands open windows.
        auto* command = new QAction(&form);
        form.Connect_Command(command, [&runs] {
            // Just the first run throws, so the same command can be triggered again to show that
            // it still works after an error. Qt does not support exceptions that leave a slot, so
            // Connect_Command has to catch this one.
            if (++runs == 1) throw std::runtime_error("Unable to write to cd.dat");
        });
        command->trigger();
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({"Unable to write to cd.dat"}));
        QVERIFY(form.isVisible());
        command->trigger();
        QCOMPARE(runs, 2);
        // Still one error: the second run succeeded and must not show the old message again.
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        // Run_Command returns true when the command ends normally and false when it throws. The
        // second call uses another exception type, and its text has to reach the user in the same
        // way.
        QVERIFY(Run_Command([] {}));
        QVERIFY(!Run_Command([] { throw std::logic_error("odd"); }));
        QCOMPARE(Dialog_Hooks::Shown_Errors().last(), QString("odd"));
    }
};

QTEST_MAIN(TMain_Window_Test)
#include "test_main_window.moc"
