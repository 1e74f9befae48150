// The browser of the main window over real catalogues: the tree, the file list, the catalogue
// commands and the command states they feed.

#include "../core/Test_Medium.h"
#include "Gui_Test_Support.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Main.h"
#include "fake/U_CD_Failing_File_IO.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

using namespace zavrin;
using test::TNode;

namespace {

// Modification times a day apart, well inside the packed date range.
int64_t Day(int n) {
    // Widening n before the multiplication keeps the product in 64 bits. Day(1) is 1600086400, so
    // a higher n is a later time and the date sort has distinct values to order.
    return 1600000000 + int64_t(n) * 86400;
}

// Reads the display text of the first column in the model's present order, so comparing the result
// with a list checks the contents and the sorting at once.
QStringList Row_Names(const TFile_List_Model* model) {
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
    return names;
}

// Lists the child items that exist now and loads nothing. A disk whose folders are not loaded yet
// gives an empty list even where the model reports that it has children.
QStringList Child_Names(const QStandardItem* item) {
    QStringList names;
    for (int r = 0; r < item->rowCount(); ++r) names << item->child(r)->text();
    return names;
}

// Looks the name up in the current order, so the row must be asked for again after a sort or a
// change of folder. A name that is not listed gives -1.
int Row_Of(const TFile_List_Model* model, const QString& name) {
    return static_cast<int>(Row_Names(model).indexOf(name));
}

} // namespace

class TBrowser_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    // Holds the catalogue files of one test. It is made anew in init and is the last thing
    // released in cleanup, after the catalogue in it is closed.
    std::unique_ptr<QTemporaryDir> Dir;
    // Null until Show has run. The accessors below go through it without a check, so a test calls
    // Show before it uses any of them.
    std::unique_ptr<TMainForm_CD> Form;
    // Declared after Form so that they are destroyed before it: they watch models reached through
    // the form. cleanup keeps the same order.
    std::unique_ptr<QAbstractItemModelTester> Tree_Tester, Files_Tester;

    TBrowser* Browser() const { return Form->Browser(); }
    TCatalogue_Model* Tree_M() const { return Browser()->Tree_Model(); }
    TFile_List_Model* Files_M() const { return Browser()->File_Model(); }
    // Takes a position in the tree, not a group id. In the sample, row 0 is Common, whose id is 1,
    // and row 1 is Other.
    QStandardItem* Group(int row) const { return Tree_M()->item(row); }
    // Searches all groups afresh, so it still finds a disk after a move to another group. It
    // returns null once the disk is gone, which the deletion tests use as their check. Callers
    // look the node up again after a change instead of keeping the pointer.
    QStandardItem* Disk_Node(int32_t disk) const {
        for (int g = 0; g < Tree_M()->rowCount(); ++g)
            if (QStandardItem* d = TCatalogue_Model::Find_Child(Group(g), disk)) return d;
        return nullptr;
    }
    // Changes the current index of the view itself, so the browser hears of it as it would of a
    // click. The item must not be null.
    void Select(const QStandardItem* item) { Form->Tree()->setCurrentIndex(item->index()); }

    // The window as the program shows it, over the catalogue made so far, with both models checked
    // through every change the test makes.
    void Show() {
        // Dropping the tables in memory first makes the window load the catalogue by itself, as at
        // a program start.
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        // Clicks, keys and the size checks need a window that is really on the screen and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // In this mode a broken model rule fails the running test, so row insertions, removals and
        // resets are covered without a check of their own.
        Tree_Tester = std::make_unique<QAbstractItemModelTester>(
            Tree_M(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Files_Tester = std::make_unique<QAbstractItemModelTester>(
            Files_M(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Group "Common" with the disk "Data" (a/b/c, x, files) and the disk "Empty" without folders;
    // group "Other" empty.
    int32_t Data = 0, Empty = 0, Other = 0;
    void Make_Sample() {
        Load_Catalogue();
        // Both disks go into group 1, Common. The sizes 700 and 300 come back later as group
        // totals: Common starts with 1000, and moving Data leaves 300 there and brings 700 to
        // Other.
        Data = test::Add_Memory_Disk(
            "Data", 1,
            TNode::Root(
                {TNode::Folder("a", {TNode::Folder("b", {TNode::Folder("c", {TNode::File("deep.txt", 5)})})}),
                 TNode::Folder("x"), TNode::File("readme.TXT", 2048), TNode::File("noext", 1)}),
            700);
        Empty = test::Add_Memory_Disk("Empty", 1, TNode::Root({TNode::File("only.doc", 10)}), 300);
        Other = Append_Group("Other");
        Save_Disks();
    }

private slots:
    // Runs once before the first test. The dialogs object is a member and is handed over as a bare
    // pointer, so cleanupTestCase takes it out again before the object dies.
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    // Runs before each test and gives it an empty catalogue folder of its own, so no test depends
    // on what another one stored.
    void init() {
        Dialog_Hooks::Enable(true);
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        QVERIFY(test::Use_Temporary_Catalogue(*Dir));
        // Tables still in memory would belong to the previous folder. Closing them makes the next
        // load read from the new one.
        Close_Catalogue();
    }
    void cleanup() {
        // Tests queue their answers with Queue_Confirm or Queue_Input before they trigger the
        // command that asks. This fails a test in which a question came up without one.
        QCOMPARE(Dialog_Hooks::Unanswered(), 0);
        // The order matters from here: the testers go before the models they watch, the window
        // before the catalogue it shows, and the folder after the catalogue and the settings are
        // closed.
        Tree_Tester.reset();
        Files_Tester.reset();
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        Dir.reset();
    }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    // No sample is made here, so the window starts over an empty folder and has to create the
    // first group, select it and store it by itself.
    void first_start_makes_common() {
        Show();
        QCOMPARE(Tree_M()->rowCount(), 1);
        QCOMPARE(Group(0)->text(), QString("Common"));
        QCOMPARE(Form->Tree()->currentIndex(), Group(0)->index());
        QCOMPARE(Files_M()->rowCount(), 0);
        QVERIFY(QFileInfo::exists(Dir->filePath("DB/group.dat")));
        // With a group selected there is no folder, which is told by -1. Zero would not do, since
        // it stands for the root of a disk in a folder path.
        QCOMPARE(Browser()->State().Current_Folder, -1);
    }

    void folders_load_two_levels_at_a_time() {
        Make_Sample();
        // Three levels deep, so that after the first expansion one level is still missing and the
        // second expansion has something to load.
        const int32_t second = test::Add_Memory_Disk(
            "Second", 1, TNode::Root({TNode::Folder("p", {TNode::Folder("q", {TNode::Folder("r")})})}));
        Show();
        QStandardItem* data = Disk_Node(Data);
        QStandardItem* empty = Disk_Node(Empty);
        QStandardItem* other_disk = Disk_Node(second);
        // Only groups and disks at first; a disk with folders still shows its expand button.
        QCOMPARE(data->rowCount(), 0);
        // The item has no child rows yet, so the answer must come from what is known of the disk.
        // Without it the tree would draw no expand button and the folders could not be reached.
        // Empty holds just a file and gets no button.
        QVERIFY(Tree_M()->hasChildren(data->index()));
        QVERIFY(!Tree_M()->hasChildren(empty->index()));

        Select(data);
        // Selecting the disk loads its folders and the level below them: b is there under a, so a
        // can show its button, but c under b is not loaded yet.
        QCOMPARE(Child_Names(data), QStringList({"a", "x"}));
        QCOMPARE(Child_Names(data->child(0)), QStringList({"b"}));
        QCOMPARE(data->child(0)->child(0)->rowCount(), 0);
        QCOMPARE(Row_Names(Files_M()), QStringList({"a", "x", "noext", "readme.TXT"}));

        // Loading stays one level ahead of what is visible: b was there already, and expanding a
        // brings in c below it.
        Form->Tree()->expand(data->child(0)->index());
        QCOMPARE(Child_Names(data->child(0)->child(0)), QStringList({"c"}));

        // Expanding a disk and a folder of another disk loads that disk's own folders.
        Form->Tree()->expand(other_disk->index());
        QCOMPARE(Child_Names(other_disk), QStringList({"p"}));
        QCOMPARE(Child_Names(other_disk->child(0)), QStringList({"q"}));
        Form->Tree()->expand(other_disk->child(0)->index());
        QCOMPARE(Child_Names(other_disk->child(0)->child(0)), QStringList({"r"}));
        // Expanding nodes of the other disk loads them without moving the selection away from
        // Data.
        QCOMPARE(Form->Tree()->currentIndex(), data->index());

        Select(empty);
        QCOMPARE(empty->rowCount(), 0);
        QCOMPARE(Row_Names(Files_M()), QStringList({"only.doc"}));
    }

    void sorting_by_the_four_columns() {
        Load_Catalogue();
        // The values are chosen so that the orders differ: folder b has 100 bytes below it and day
        // 3, A nothing and day 2; a.txt has 5000 bytes and day 1, B.doc 10 bytes and day 4.
        const int32_t disk = test::Add_Memory_Disk(
            "S", 1,
            TNode::Root({TNode::Folder("b", {TNode::File("in", 100)}, Day(3)),
                         TNode::File("a.txt", 5000, Day(1)), TNode::Folder("A", {}, Day(2)),
                         TNode::File("B.doc", 10, Day(4))}));
        Show();
        Select(Disk_Node(disk));
        QCOMPARE(Row_Names(Files_M()), QStringList({"A", "b", "B.doc", "a.txt"}));
        Browser()->Set_Sort(scName, true);
        // Descending reverses the folders and the files separately, and the folders stay on top.
        // B.doc comes last because an upper-case B (66) ranks below a lower-case a (97).
        QCOMPARE(Row_Names(Files_M()), QStringList({"b", "A", "a.txt", "B.doc"}));

        // By type: files by extension, folders by name.
        Form->SortByType_A->trigger();
        // The extension doc comes before txt. The descending order set just before does not carry
        // over to the new column.
        QCOMPARE(Row_Names(Files_M()), QStringList({"A", "b", "B.doc", "a.txt"}));

        // Header clicks: Size twice is descending with its mark; Date next is ascending.
        Form->Files_Detail_A->trigger();
        QHeaderView* header = Form->File_List()->Detail_View()->header();
        // Icons have no comparison of their own, so the cache keys are compared. They are equal
        // when both icons come from the same stored picture.
        const auto mark = [&](int column) {
            return qvariant_cast<QIcon>(Files_M()->headerData(column, Qt::Horizontal, Qt::DecorationRole))
                .cacheKey();
        };
        // The first click moves the sorting to Size in ascending order, the second on the same
        // column turns it round. Ten pixels into the section keeps the click off the edge that
        // resizes it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, 5));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, 5));
        QCOMPARE(Files_M()->Sort_Column(), int(scSize));
        QVERIFY(Files_M()->Sort_Desc());
        // Sizes falling: b with 100 before the empty A, then a.txt with 5000 before B.doc with 10.
        // The folders lead although a.txt is the largest entry.
        QCOMPARE(Row_Names(Files_M()), QStringList({"b", "A", "a.txt", "B.doc"}));
        QCOMPARE(mark(1), File_Icons().Image(File_Image_Sort_Descend).cacheKey());
        QCOMPARE(mark(0), File_Icons().Image(File_Image_Sort_None).cacheKey());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 10, 5));
        QVERIFY(!Files_M()->Sort_Desc());
        // Dates rising: days 2 and 3 for the folders, then days 1 and 4 for the files. a.txt is
        // the oldest of all and still comes after the folders.
        QCOMPARE(Row_Names(Files_M()), QStringList({"A", "b", "a.txt", "B.doc"}));
        QCOMPARE(mark(3), File_Icons().Image(File_Image_Sort_Ascend).cacheKey());

        // A folder's size is everything below it; the plain byte count is there for quick info.
        const int b = Row_Of(Files_M(), "b");
        // The 100 bytes of the file inside b are shown rounded up to a whole unit, so a small
        // folder does not look empty.
        QCOMPARE(Files_M()->index(b, TFile_List_Model::col_Size).data().toString(), QString("1 Kb"));
        QCOMPARE(Files_M()->index(b, 0).data(TFile_List_Model::Bytes_Role).toString(), QString("100"));
        QCOMPARE(Files_M()->index(b, TFile_List_Model::col_Type).data().toString(), QString("Folder"));
    }

    void group_disks_sorted_by_type() {
        Load_Catalogue();
        // The disks are added in an order that is neither the one by name nor the one by type, so
        // the result below can come from the type sort alone.
        test::Add_Memory_Disk("z.iso", 1, TNode::Root({}));
        test::Add_Memory_Disk("m.bak", 1, TNode::Root({}));
        test::Add_Memory_Disk("plain", 1, TNode::Root({}));
        Show();
        Browser()->Set_Sort(scType, false);
        // A disk name is split like a file name: no extension first, then bak, then iso. By name,
        // m.bak would lead. The type column still says Disk and shows nothing of the extension.
        QCOMPARE(Row_Names(Files_M()), QStringList({"plain", "m.bak", "z.iso"}));
        QCOMPARE(Files_M()->index(0, TFile_List_Model::col_Type).data().toString(), QString("Disk"));
    }

    // A rename the user was told failed is not stored later by another change: the tree, the
    // tables in memory and the files stay as they were.
    void a_refused_rename_is_not_written_by_the_next_change() {
        Make_Sample();
        Show();
        const QString old_name = Group(0)->text();
        {
            // The failing file access is in force for this block and ends with it. It is declared
            // before the scope that refers to it, so it outlives that scope.
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            io.Fail_Renames_After(0); // a full file system
            Select(Group(0));
            Form->Rename_A->trigger();
            // The editor of an item view is a child of its viewport, and it exists only while the
            // item is being edited.
            auto* editor = Form->Tree()->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->setText("Refused");
            QTest::keyClick(editor, Qt::Key_Return);
            // Lets the events that were posted when the editor closed run before the results are
            // checked.
            QCoreApplication::processEvents();
        }
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY2(Dialog_Hooks::Shown_Errors()[0].contains(QString::fromStdString(Nothing_Changed_Text())),
                 qPrintable(Dialog_Hooks::Shown_Errors()[0]));
        QCOMPARE(Group(0)->text(), old_name);
        // The tree has its old text back; this asks the table in memory, which is a separate copy
        // of the name.
        THeading_Info info;
        QVERIFY(Read_Heading_Info(TCatalogue_Model::Id(Group(0)), info));
        QCOMPARE(QString::fromStdString(info.Name), old_name);

        // Space again: another change stores itself only.
        QVERIFY(Tree_M()->setData(Disk_Node(Data)->index(), "Backup"));
        // Closing and loading again drops the tables in memory, so the checks below see what the
        // files hold. A refused name left in memory would have been written along with the disk's
        // new name.
        Close_Catalogue();
        Load_Catalogue();
        QVERIFY(Read_Heading_Info(TCatalogue_Model::Id(Group(0)), info));
        QCOMPARE(QString::fromStdString(info.Name), old_name);
        QCOMPARE(Read_Disk_Name(Data), std::string("Backup"));
    }

    void rename_in_place_and_refusals() {
        Make_Sample();
        Show();
        // Through the editor that "Rename" opens.
        Select(Group(0));
        QVERIFY(Form->Rename_A->isEnabled());
        Form->Rename_A->trigger();
        auto* editor = Form->Tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("Music");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(Group(0)->text(), QString("Music"));
        QCOMPARE(Form->Path_Bar()->text(), QString("Music")); // the strip above the list follows
        THeading_Info info;
        QVERIFY(Read_Heading_Info(TCatalogue_Model::Id(Group(0)), info));
        QCOMPARE(info.Name, std::string("Music"));

        Select(Disk_Node(Data));
        // Sets the name through the model without an editor. The store and the path strip must
        // follow in the same way.
        QVERIFY(Tree_M()->setData(Disk_Node(Data)->index(), "Backup"));
        QCOMPARE(Read_Disk_Name(Data), std::string("Backup"));
        // The path strip ends a disk name with a colon, while a group name stands alone.
        QCOMPARE(Form->Path_Bar()->text(), QString("Backup:"));

        // Empty names and folders are refused; the old texts stay.
        QVERIFY(!Tree_M()->setData(Group(0)->index(), ""));
        QCOMPARE(Group(0)->text(), QString("Music"));
        Select(Disk_Node(Data));
        QStandardItem* folder = Disk_Node(Data)->child(0);
        // The missing flag keeps the view from opening an editor on a folder. The model refuses
        // the change as well, for callers that set data without asking for the flag.
        QVERIFY(!(folder->flags() & Qt::ItemIsEditable));
        QVERIFY(!Tree_M()->setData(folder->index(), "renamed"));
        Select(folder);
        QVERIFY(!Form->Rename_A->isEnabled());
        QCOMPARE(folder->text(), QString("a"));
    }

    void del_disk_from_a_folder_of_it_and_an_empty_group() {
        Make_Sample();
        Show();
        // The disk is selected first because that loads its folders. Before that it has no child
        // to select in the next step.
        Select(Disk_Node(Data));
        Select(Disk_Node(Data)->child(0));
        QVERIFY(Form->Del_A->isEnabled());
        Dialog_Hooks::Queue_Confirm(false);
        Form->Del_A->trigger();
        QVERIFY(Disk_Node(Data));
        Dialog_Hooks::Queue_Confirm(true);
        // The current node is folder a, yet the command acts on the disk that holds it, as the
        // question shows.
        Form->Del_A->trigger();
        QCOMPARE(Dialog_Hooks::Asked_Questions().last(),
                 QString("Are you sure you want to delete the disk \"Data\"?"));
        QVERIFY(!Disk_Node(Data));
        T_Disk_Params params;
        QVERIFY(!Read_Disk_Params(Data, params));
        THeading_Info info;
        QVERIFY(Read_Heading_Info(1, info));
        // Common had two disks, and its stored count must fall together with the deletion.
        QCOMPARE(info.Disk_Count, 1);
        // The selection moved to a surviving node and the list shows it.
        QVERIFY(Form->Tree()->currentIndex().isValid());

        // A group with disks cannot be deleted; an empty one can, with the tree focused.
        Select(Group(0));
        // Del acts on the tree or on the file list depending on which has the focus, so the focus
        // is set before the state is read.
        Form->Tree()->setFocus();
        // Common still holds the disk Empty, which is enough to refuse it.
        QVERIFY(!Form->Del_A->isEnabled());
        Select(Group(1));
        QVERIFY(Form->Del_A->isEnabled());
        Dialog_Hooks::Queue_Confirm(true);
        Form->Del_A->trigger();
        QCOMPARE(Dialog_Hooks::Asked_Questions().last(),
                 QString("Are you sure you want to delete the group \"Other\"?"));
        QCOMPARE(Tree_M()->rowCount(), 1);
        QVERIFY(!Read_Heading_Info(Other, info));
    }

    void del_disk_from_the_group_listing() {
        Make_Sample();
        Show();
        Select(Group(0));
        // With the list focused the command means the row selected there. The tree's current node
        // is Common, which could not be deleted because it holds disks.
        Form->File_List()->Current_View()->setFocus();
        Form->File_List()->Select_Row(Row_Of(Files_M(), "Empty"));
        QVERIFY(Form->Del_A->isEnabled());
        Dialog_Hooks::Queue_Confirm(true);
        Form->Del_A->trigger();
        QVERIFY(!Disk_Node(Empty));
        QCOMPARE(Row_Names(Files_M()), QStringList({"Data"}));
    }

    void dragging_a_disk_moves_it_and_its_totals() {
        Make_Sample();
        Show();
        // This pointer may be kept over the moves, since the disk nodes change their parent and
        // the group node stays.
        QStandardItem* other = Group(1);
        // Its own group, a disk node and a folder node take no drop.
        QVERIFY(!TCatalogue_Tree::Can_Drop(Data, Group(0)->index()));
        QVERIFY(!TCatalogue_Tree::Can_Drop(Data, Disk_Node(Empty)->index()));
        QVERIFY(TCatalogue_Tree::Can_Drop(Data, other->index()));

        Select(Disk_Node(Data));
        Dialog_Hooks::Queue_Confirm(false);
        // Calls the end of a drag directly, without mouse events. The last argument is false for a
        // drag that began in the tree and true for one from the file list.
        Browser()->Drop_Disk(Data, other->index(), false);
        QCOMPARE(Dialog_Hooks::Asked_Questions().last(), QString("Move \"Data\" to group \"Other\"?"));
        QVERIFY(Disk_Node(Data)->parent() == Group(0));

        Dialog_Hooks::Queue_Confirm(true);
        Browser()->Drop_Disk(Data, other->index(), false);
        QVERIFY(Disk_Node(Data)->parent() == other);
        THeading_Info common, target;
        QVERIFY(Read_Heading_Info(1, common));
        QVERIFY(Read_Heading_Info(Other, target));
        // The count and the size must move together: 1000 in Common becomes 300 there and 700 in
        // Other.
        QCOMPARE(common.Disk_Count, 1);
        QCOMPARE(common.Disks_Size, 300.0);
        QCOMPARE(target.Disk_Count, 1);
        QCOMPARE(target.Disks_Size, 700.0);

        // From the group listing: the target group is selected afterwards and lists the disk.
        Select(Group(0));
        Dialog_Hooks::Queue_Confirm(true);
        Browser()->Drop_Disk(Empty, other->index(), true);
        QCOMPARE(Form->Tree()->currentIndex(), other->index());
        QCOMPARE(Row_Names(Files_M()), QStringList({"Data", "Empty"}));
    }

    void opening_folders_and_up_back_to_the_root() {
        Make_Sample();
        Show();
        Select(Disk_Node(Data));
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:"));
        QVERIFY(!Form->Level_Up_A->isEnabled());
        QListView* view = Form->File_List()->Icon_View();
        view->setFocus();
        // a by double click, b by Enter, c by the browser's own entry.
        QCoreApplication::processEvents();
        const QModelIndex a = Files_M()->index(Row_Of(Files_M(), "a"), 0);
        // The single click selects the row first, as a user's double click would. The position is
        // taken from the item's own rectangle, so it holds for any icon size.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(a).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(a).center());
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a"));
        Form->File_List()->Select_Row(Row_Of(Files_M(), "b"));
        QTest::keyClick(view, Qt::Key_Return);
        Browser()->Open_Row(Row_Of(Files_M(), "c"));
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a/b/c"));
        QCOMPARE(Row_Names(Files_M()), QStringList({"deep.txt"}));
        QCOMPARE(Form->Tree()->currentIndex().data().toString(), QString("c"));
        QVERIFY(Form->Level_Up_A->isEnabled());
        // In a narrow tree the deep folder can be scrolled to, not cut off.
        QTreeView* tree = Form->Tree();
        // The node c sits four levels below its group, so a width of three indentations and a
        // little more cannot show it.
        tree->setFixedWidth(tree->indentation() * 3 + 20);
        // The scroll range is worked out when the layout runs, some time after the resize, so the
        // check is repeated until it holds or times out.
        QTRY_VERIFY(tree->horizontalScrollBar()->maximum() > 0);
        QVERIFY(tree->header()->sectionSize(0) > tree->viewport()->width());
        // A fixed width sets both the minimum and the maximum, so both have to be undone.
        tree->setMinimumWidth(0);
        tree->setMaximumWidth(QWIDGETSIZE_MAX);

        Form->Level_Up_A->trigger();
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a/b"));
        // The Backspace key in the list takes the same step as the command.
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a"));
        QCOMPARE(Form->Tree()->currentIndex().data().toString(), QString("a"));
        Form->Level_Up_A->trigger();
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:"));
        QCOMPARE(Form->Tree()->currentIndex(), Disk_Node(Data)->index());
        QCOMPARE(Row_Names(Files_M()), QStringList({"a", "x", "noext", "readme.TXT"}));
        // Going up ends at the root of the disk and does not lead on to the group.
        QVERIFY(!Form->Level_Up_A->isEnabled());

        // A folder chosen in the tree resets the stack to its path.
        Select(Disk_Node(Data)->child(0)->child(0));
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a/b"));
        // The stack counts the root as well: root, a and b.
        QCOMPARE(Browser()->State().Folder_Stack.Count(), 3);

        // A search hit's folder: the tree walks down to it.
        Select(Group(1));
        const QStandardItem* a_node = Disk_Node(Data)->child(0);
        TFolderPath hit;
        hit.Group_Id = 1;
        hit.Disk_Id = Data;
        // The ids run from the deepest folder up to the root, which is 0: c, b, a, 0. They can be
        // read from the tree because the walk above has loaded these nodes.
        hit.Folder_Ids = {TCatalogue_Model::Id(a_node->child(0)->child(0)),
                          TCatalogue_Model::Id(a_node->child(0)), TCatalogue_Model::Id(a_node), 0};
        hit.Path_Text = "/a/b/c";
        Browser()->Go_To_Folder(hit);
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/a/b/c"));
        QCOMPARE(Form->Tree()->currentIndex().data().toString(), QString("c"));
        QCOMPARE(Row_Names(Files_M()), QStringList({"deep.txt"}));
        QCOMPARE(Browser()->State().Folder_Stack.Count(), 4);

        // Double click on a disk of a group listing selects it in the tree.
        Select(Group(0));
        Browser()->Open_Row(Row_Of(Files_M(), "Empty"));
        QCOMPARE(Form->Tree()->currentIndex(), Disk_Node(Empty)->index());
    }

    void command_states_follow_the_selection() {
        Make_Sample();
        Show();
        // A reference to the form's own states, so each check below reads the values as they are
        // after the latest step.
        const TCommand_States& s = Form->Command_States();
        Form->Tree()->setFocus();
        Select(Disk_Node(Data));
        // The disk is at its root, so there is no level to go up to. Copying needs files selected
        // in the list.
        QVERIFY(s.Add_Group && s.Rename && s.Del && s.Properties && !s.Level_Up && !s.Copy_To);

        // A file selected in the list, the list focused.
        QAbstractItemView* view = Form->File_List()->Current_View();
        view->setFocus();
        Form->File_List()->Select_Row(Row_Of(Files_M(), "readme.TXT"));
        QVERIFY(s.Copy_To && s.Execute_File && s.Properties);
        QVERIFY(Form->Execute_File_A->isVisible());
        // Two selected: no properties, no execute.
        view->selectionModel()->select(Files_M()->index(Row_Of(Files_M(), "noext"), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(Form->File_List()->Selected_Rows().size(), 2);
        // Copying takes any number of files, while the other two commands need a single one.
        QVERIFY(s.Copy_To && !s.Execute_File && !s.Properties);

        // A disk item in a group listing: Del, no copying.
        Select(Group(0));
        view->setFocus();
        Form->File_List()->Select_Row(0);
        QVERIFY(s.Del && !s.Copy_To && !s.Execute_File);

        // Search mode turns the browse commands off.
        Form->Search_A->setChecked(true);
        QVERIFY(!s.Add_Group && !s.Rename && !s.Del && !s.Level_Up && !s.View_Mode);
        QVERIFY(!Form->Add_Group_A->isEnabled());
        // Leaving the search brings the states back from the selection, which the search did not
        // change.
        Form->Search_A->setChecked(false);
        QVERIFY(s.Add_Group && s.View_Mode);
    }

    void add_group_and_cancel() {
        Show();
        // An empty answer stands for Cancel, and no group may be made from it.
        Dialog_Hooks::Queue_Input(std::nullopt);
        Form->Add_Group_A->trigger();
        QCOMPARE(Tree_M()->rowCount(), 1);
        Dialog_Hooks::Queue_Input(QString("Films"));
        Form->Add_Group_A->trigger();
        QCOMPARE(Tree_M()->rowCount(), 2);
        QCOMPARE(Group(1)->text(), QString("Films"));
        // The same name again is accepted. Groups are told apart by their ids, which must differ.
        Dialog_Hooks::Queue_Input(QString("Films"));
        Form->Add_Group_A->trigger();
        QCOMPARE(Tree_M()->rowCount(), 3);
        QVERIFY(TCatalogue_Model::Id(Group(1)) != TCatalogue_Model::Id(Group(2)));
    }

    void icon_views_fit_the_longest_name() {
        Load_Catalogue();
        // Words wrap in large icons (one word too long for its item is elided: the user test).
        const QString long_name = QString("a rather long file name that would be cut short.txt");
        const int32_t disk = test::Add_Memory_Disk(
            "N", 1, TNode::Root({TNode::File(long_name.toStdString(), 1), TNode::File("s", 1)}));
        Show();
        Select(Disk_Node(disk));
        QListView* view = Form->File_List()->Icon_View();
        // The width of the whole name on one line in the view's own font, so the test holds for
        // whatever font the system gives.
        const int needed = view->fontMetrics().horizontalAdvance(long_name);
        for (QAction* mode : {Form->Files_Small_A, Form->Files_List_A}) {
            mode->trigger();
            // These two modes keep a name on one line, so a grid cell has to be as wide as the
            // text, with 16 pixels to spare.
            QVERIFY2(view->gridSize().width() >= needed + 16, qPrintable(mode->text()));
        }
        Form->Files_Large_A->trigger();
        const QSize grid = view->gridSize();
        // Counts the text lines that fit under the picture. With a line height of 15, a cell 89
        // high leaves 45 and so 3 lines; a name 300 wide then needs a cell at least 116 wide.
        const int lines = (grid.height() - 44) / view->fontMetrics().height();
        QVERIFY(lines >= 1);
        QVERIFY((grid.width() - 16) * lines >= needed);
    }
};

// The file-type icon cache on its own, with a lookup that counts.
class TFile_Icons_Test : public QObject {
    Q_OBJECT
private slots:
    void extensions_keep_their_places() {
        TFile_Icons icons;
        int asked = 0;
        // The counter is captured by reference, so the test can tell a lookup from an answer out
        // of the cache.
        icons.Set_Lookup([&](const QString& ext) {
            ++asked;
            TFile_Type_Info info;
            info.Known = ext == ".txt" || ext == ".png";
            info.Type_Name = "Type of " + ext;
            QPixmap pixmap(4, 4);
            // Gives the pictures of different lookups different reds. At 40 a step the value stays
            // within 255 for up to six lookups.
            pixmap.fill(QColor(asked * 40, 0, 0));
            info.Icon = QIcon(pixmap);
            return info;
        });
        QString name;
        // The first extension gets place 5, as the places before it are taken, and later ones
        // follow in the order they are first asked for. Letter case is dropped before the lookup,
        // as the name shows.
        QCOMPARE(icons.File_Icon_Index(".TXT", &name), 5);
        QCOMPARE(name, QString("Type of .txt"));
        QCOMPARE(icons.File_Icon_Index(".txt"), 5);
        // The second request was answered from the cache.
        QCOMPARE(asked, 1);
        QCOMPARE(icons.File_Icon_Index(".xyz", &name), 6);
        // For an unknown type the name from the lookup is not used. One is built from the
        // extension in capitals.
        QCOMPARE(name, QString("File \"XYZ\""));
        QCOMPARE(icons.File_Icon_Index(".abc", &name), 7);
        QCOMPARE(name, QString("File \"ABC\""));
        // Unknown types share the first unknown type's picture.
        QCOMPARE(icons.Image(7).cacheKey(), icons.Image(6).cacheKey());
        // No extension is a type of its own with its own place, not an error.
        QCOMPARE(icons.File_Icon_Index("", &name), 8);
        QCOMPARE(name, QString("File \"\""));
        QCOMPARE(icons.File_Icon_Index(".png"), 9);
        // The position in this list plus 5 is the icon's place: .png is at position 4 and has
        // place 9. The list of type names must stay as long, since both are read by the same
        // position.
        QCOMPARE(icons.Extensions(), QStringList({".txt", ".xyz", ".abc", "", ".png"}));
        QCOMPARE(icons.Type_Names().size(), icons.Extensions().size());
        QVERIFY(icons.Image(9).cacheKey() != icons.Image(6).cacheKey());
    }

    void system_types_from_the_mime_database() {
        // Asks the real system lookup, so the test checks that a name is given and not its
        // wording, which depends on the system and its language.
        const TFile_Type_Info text = System_File_Type(".txt");
        QVERIFY(text.Known);
        QVERIFY(!text.Type_Name.isEmpty());
        QVERIFY(!System_File_Type(".zzqq").Known);
        QVERIFY(!System_File_Type("").Known);
    }
};

int main(int argc, char** argv) {
    // Pixmaps and widgets need the application object, so it is made before the test objects and
    // outlives them.
    QApplication app(argc, argv);
    int status = 0;
    {
        TFile_Icons_Test icons;
        // The result is the number of failures. Joining the results with a bitwise or keeps the
        // status nonzero if either run failed, though it is then no exact count.
        status |= QTest::qExec(&icons, argc, argv);
    }
    {
        // The block destroys the test object, and whatever window it still holds, while the
        // application exists.
        TBrowser_Test browser;
        status |= QTest::qExec(&browser, argc, argv);
    }
    return status;
}

#include "test_browser.moc"
