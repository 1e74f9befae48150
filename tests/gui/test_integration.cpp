// The main window's parts working together over one real catalogue: the quick info and the status bar
// follow the tree, the file list and the hits; Go to from a hit; a disk added through the command;
// Copy to of the item chosen in the list.

#include "../core/Test_Medium.h"
#include "../core/volume_test_util.h"
#include "Gui_Test_Support.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Add_Disk.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Quick_Info_Show.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_CDDrive.h"
#include "fake/U_CD_Fake_Drives.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

using namespace zavrin;
using test::TNode;

namespace {

// 2020-06-15 12:00:00 UTC.
constexpr int64_t Noon = 1592222400;

using test::When_Shown;

} // namespace

// One main window is driven over a real catalogue in a temporary folder, with a fake drive in
// place of the hardware, and the tests compare what its panes show after each step. A selection in
// the tree, the file list or the hits has to reach the quick info panel and the status bar; which
// of them counts depends on the search mode and the keyboard focus. The tests share the window and
// the catalogue and run in order: the early ones expect two disks in the group, and later ones add
// a third and rename the second.
class TIntegration_Test : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TGui_User_Dialogs Dialogs;
    std::unique_ptr<TMainForm_CD> Form;
    // Shared with the program, so the tests can still insert media after the backend is installed.
    std::shared_ptr<TFake_Drive_Backend> Fake;
    // Ids filled in by initTestCase(). The tests find nodes by them, so a renamed disk is still
    // found.
    int32_t Common = 0, CD1 = 0, CD2 = 0;

    TBrowser* Browser() const { return Form->Browser(); }
    TFile_List_Model* Files_M() const { return Browser()->File_Model(); }
    TQuick_Info_Panel* Panel() const { return Form->Quick_Info(); }
    TSearch_Pane* Pane() const { return Form->Search_Pane(); }
    // Looked up in the tree at each call, so no test relies on an item from before a disk was
    // added or edited.
    QStandardItem* Disk_Node(int32_t disk) const {
        return TCatalogue_Model::Find_Child(Browser()->Tree_Model()->Find_Group(Common), disk);
    }
    QString Title() const { return Panel()->Selected_Title_E->text(); }
    QString Name() const { return Panel()->Selected_Name_E->text(); }
    QString Status() const { return Form->Status_Line()->text(); }
    QString Current_Node_Text() const { return Form->Tree()->currentIndex().data().toString(); }
    // Gives the first row of that name, or -1 when there is none. Where a folder and a file share
    // a name, the caller has to tell them apart by kind.
    int Row_Of(const QString& name) const {
        for (int row = 0; row < Files_M()->rowCount(); ++row)
            if (Files_M()->index(row, 0).data().toString() == name) return row;
        return -1;
    }
    QStringList Selected_Names() const {
        QStringList names;
        for (int row : Form->File_List()->Selected_Rows())
            names << Files_M()->index(row, 0).data().toString();
        return names;
    }
    QString Column_Text(int row, int column) const { return Files_M()->index(row, column).data().toString(); }
    // Moves the current node without a click and without giving the tree the focus.
    void Select_Node(const QStandardItem* item) { Form->Tree()->setCurrentIndex(item->index()); }
    // The focus counts only in the active window; offscreen, a closed dialog leaves none active.
    void Activate() {
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }

    // Runs a search from the pane and selects the hit of that name and path (a folder's is its own).
    void Search_And_Select(const QString& text, bool only_files, const QString& hit, const QString& path) {
        // Checking the action puts the window in search mode, which Go to leaves again.
        Form->Search_A->setChecked(true);
        QVERIFY(Form->Search_Mode());
        Pane()->FileName_Combo->setEditText(text);
        Pane()->Files_CB->setChecked(only_files);
        QTest::mouseClick(Pane()->Start_B, Qt::LeftButton);
        QTRY_VERIFY(!Pane()->Running());
        // Name and path must both match. A search for "docs" finds the outer folder at "CD1:/docs"
        // and the inner one below it, and only the path separates them.
        for (int row = 0; row < Pane()->Hit_Model->rowCount(); ++row)
            if (Pane()->Hit_Model->index(row, 0).data().toString() == hit &&
                Pane()->Hit_Model->index(row, THit_List_Model::col_Path).data().toString() == path)
                Pane()->Found_ListView->selectionModel()->select(Pane()->Hit_Model->index(row, 0),
                                                                 QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
        // Anything but 1 means that the wanted hit was not found or not selected alone.
        QCOMPARE(Pane()->Selected_Hit_Count(), 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Dialog_Hooks::Enable(true);
        Open_Settings(Dir.filePath("zavrin.ini").toStdString());
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(Dir.filePath("DB").toStdString() + "/");
        QVERIFY(Ensure_DB_Folder());
        Load_Catalogue();
        // After loading, the table of groups stands on a group's record; its id is the one the
        // disks are added under.
        Common = DM().Heading_TId->AsInteger();
        // Two disks of 700 MB. CD1 holds a folder with a subfolder of its own name, so that a match by
        // name alone would pick the wrong object.
        CD1 = test::Add_Memory_Disk(
            "CD1", Common,
            TNode::Root({TNode::Folder("docs",
                                       {TNode::Folder("docs", {}, Noon), TNode::File("note.txt", 1000, Noon),
                                        TNode::File("plan.txt", 3000, Noon)},
                                       Noon),
                         TNode::File("root.txt", 2048, Noon)}),
            700ll << 20);
        CD2 = test::Add_Memory_Disk("CD2", Common, TNode::Root({TNode::File("other.txt", 10, Noon)}),
                                    700ll << 20);
        QVERIFY(CD1 > 0 && CD2 > 0);
        Close_Catalogue();

        Fake = std::make_shared<TFake_Drive_Backend>();
        Fake->Add_Drive("/media/cdrom0/");
        // Installed before the window is built, so that the window meets only the fake drive,
        // still empty.
        Set_Drive_Backend(Fake);

        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // The tests below depend on which pane has the focus, and that needs an active window.
        Activate();
    }
    void cleanupTestCase() {
        // The window goes first, while the backend, the catalogue and the settings it uses are
        // still there.
        Form.reset();
        Set_Drive_Backend(nullptr);
        Close_Catalogue();
        Close_Settings();
        Set_User_Dialogs(nullptr);
    }
    void init() { Dialog_Hooks::Enable(true); }
    void cleanup() { QCOMPARE(Dialog_Hooks::Unanswered(), 0); }

    void quick_info_and_status_follow_the_selection() {
        // Start-up selects the first group: its figures reach the panel.
        QCOMPARE(Title(), QString("group:"));
        QCOMPARE(Name(), QString("Common"));
        // The panel's values are joined by line ends. Two disks of 700 MB make 1400 MB, and 1400 /
        // 1024 is 1.37 Gb.
        QVERIFY(Panel()->Row_Values().startsWith("2\r\n1.37 Gb\r\n"));
        QCOMPARE(Status(), QString("Objects: 2 Size: 1.37 Gb"));

        Select_Node(Disk_Node(CD1));
        QCOMPARE(Title(), QString("disk:"));
        QCOMPARE(Name(), QString("CD1"));
        // Sections count from 0, so this is the third value alone.
        QCOMPARE(Panel()->Row_Values().section("\r\n", 2, 2), QString("700 Mb"));

        QStandardItem* docs = Disk_Node(CD1)->child(0);
        Select_Node(docs);
        QCOMPARE(Title(), QString("folder:"));
        QCOMPARE(Name(), QString("docs"));
        // The second and third values count what lies in the folder: one subfolder and two files.
        QCOMPARE(Panel()->Row_Values().section("\r\n", 1, 2), QString("1\r\n2"));

        // A file chosen in the focused list; then two files; then none (the list's totals).
        QAbstractItemView* view = Form->File_List()->Current_View();
        // The list's selection is described only while the list has the focus, so it is given
        // before any row is selected.
        view->setFocus();
        QVERIFY(Form->File_List()->Has_List_Focus());
        const int note = Row_Of("note.txt");
        Form->File_List()->Select_Row(note);
        QCOMPARE(Title(), QString("file:"));
        QCOMPARE(Name(), QString("note.txt"));
        // Built from the list's own columns, so the test doesn't depend on how dates and types are
        // worded on the machine.
        QCOMPARE(Status(), QString("type: %1 size: %2 created: %3")
                               .arg(Column_Text(note, TFile_List_Model::col_Type),
                                    Column_Text(note, TFile_List_Model::col_Size),
                                    Column_Text(note, TFile_List_Model::col_Date)));
        // Select without Clear adds the row to note.txt. Together they hold 1000 + 3000 = 4000
        // bytes, and 4000 / 1024 is 3.91 Kb.
        view->selectionModel()->select(Files_M()->index(Row_Of("plan.txt"), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(Title(), QString("group of objects:"));
        QCOMPARE(Panel()->Row_Values(), QString("2\r\n3.91 Kb"));
        QCOMPARE(Status(), QString("Objects: 2 Size: 3.91 Kb"));
        // The Properties command sees the same selection, with the file's place for a single file.
        QCOMPARE(int(Current_Selection().Selected.size()), 2);
        Form->File_List()->Select_Row(note);
        // With an empty selection, value(0) gives a default item, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(Current_Selection().Selected.value(0).Path, QString("docs"));
        QCOMPARE(Current_Selection().Selected.value(0).Disk_Name, QString("CD1"));
        view->clearSelection();
        // With nothing selected the whole list is counted: the inner folder and the two files. The
        // folder adds an object but no bytes.
        QCOMPARE(Status(), QString("Objects: 3 Size: 3.91 Kb"));

        // A folder item in the list, then the tree taking the focus back describes its node again.
        Form->File_List()->Select_Row(Row_Of("docs"));
        QCOMPARE(Title(), QString("folder:"));
        // These are the inner, empty "docs". The outer one, in the tree, has 1 and 2, so the
        // figures show which of the two is described.
        QCOMPARE(Panel()->Row_Values().section("\r\n", 1, 2), QString("0\r\n0"));
        // Only the focus moves here; neither the node nor the list's row is changed by the test.
        Form->Tree()->setFocus();
        QCOMPARE(Panel()->Row_Values().section("\r\n", 1, 2), QString("1\r\n2"));
        QVERIFY(Current_Selection().Tree_Has_Focus);
    }

    void hits_show_the_file_lists_types_and_a_status() {
        Search_And_Select("root.txt", true, "root.txt", "CD1:");
        // The hit's type comes from the same cache as the file list's.
        QString type_name;
        // The name of the type is handed back through the second argument; the icon index returned
        // is not needed.
        File_Icons().File_Icon_Index(".txt", &type_name);
        QCOMPARE(Pane()->Hit_Model->index(0, THit_List_Model::col_Type).data().toString(), type_name);
        // A single file's size is written as in the list, "2 Kb", while the totals checked further
        // down give the same 2048 bytes as "2.00 Kb".
        QVERIFY(Status().startsWith("type: " + type_name + " size: 2 Kb created: "));
        // The scope drop-down copies the catalogue tree's groups and disks.
        const QAbstractItemModel* scope = Pane()->Select_Tree->Model();
        // The first row of the scope is not a group of the catalogue, so "Common" is at row 1,
        // with its two disks below it.
        QCOMPARE(scope->index(1, 0).data().toString(), QString("Common"));
        QCOMPARE(scope->rowCount(scope->index(1, 0)), 2);
        const TQuick_Selection hit = Current_Selection();
        QVERIFY(hit.Search_Mode);
        QCOMPARE(hit.Selected.value(0).Disk_Name, QString("CD1"));
        Pane()->Found_ListView->clearSelection();
        QCOMPARE(Status(), QString("Objects: 1 Size: 2.00 Kb"));

        // Properties of a folder hit: the hit's own figures, the date row first.
        Search_And_Select("docs", false, "docs", "CD1:/docs");
        QVERIFY(Form->Properties_A->isEnabled());
        // Prepared before the trigger, which doesn't return until the dialog is closed; the click
        // on Ok at the end closes it.
        When_Shown<TFile_Property>([](TFile_Property& f) {
            QCOMPARE(f.Pages->currentWidget(), f.Folder_TabSheet);
            QCOMPARE(f.Folder_E->text(), QString("docs"));
            QCOMPARE(f.Folder_Row_L[0]->text(), QString("created:"));
            // The fourth row is the number of files, 2, which belongs to the outer "docs".
            QCOMPARE(f.Folder_Row_E[3]->text(), QString("2"));
            f.Ok_B->click();
        });
        Form->Properties_A->trigger();
        Form->Search_A->setChecked(false);
        Activate();
    }

    void go_to_selects_the_hits_node_and_row() {
        // A file in a disk's root.
        Search_And_Select("root.txt", true, "root.txt", "CD1:");
        QTest::mouseClick(Pane()->GotoFile_B, Qt::LeftButton);
        QVERIFY(!Form->Search_Mode());
        // The file lies in the disk's root, so the disk's own node is chosen in the tree.
        QCOMPARE(Form->Tree()->currentIndex(), Disk_Node(CD1)->index());
        QCOMPARE(Selected_Names(), QStringList({"root.txt"}));
        QCOMPARE(Title(), QString("file:"));
        QCOMPARE(Name(), QString("root.txt"));

        // A file in a subfolder.
        Search_And_Select("note", true, "note.txt", "CD1:/docs");
        QTest::mouseClick(Pane()->GotoFile_B, Qt::LeftButton);
        QCOMPARE(Current_Node_Text(), QString("docs"));
        // The parent has to be the disk: the inner folder "docs" has the same text, but the outer
        // "docs" as its parent.
        QCOMPARE(Form->Tree()->currentIndex().parent(), Disk_Node(CD1)->index());
        QCOMPARE(Selected_Names(), QStringList({"note.txt"}));
        QVERIFY(Form->Path_Bar()->text().contains("docs"));

        // A folder shows its own content; its subfolder of the same name is another object and stays
        // unselected, and the quick info describes the folder gone to.
        Search_And_Select("docs", false, "docs", "CD1:/docs");
        QTest::mouseClick(Pane()->GotoFile_B, Qt::LeftButton);
        QCOMPARE(Form->Tree()->currentIndex().parent(), Disk_Node(CD1)->index());
        // The inner folder is empty, so a row for note.txt shows that the list holds the outer
        // one.
        QVERIFY(Row_Of("note.txt") >= 0);
        QCOMPARE(Selected_Names(), QStringList());
        QCOMPARE(Title(), QString("folder:"));
        QCOMPARE(Panel()->Row_Values().section("\r\n", 1, 2), QString("1\r\n2"));
    }

    void added_disk_appears_in_the_tree_and_its_groups_list() {
        Form->Search_A->setChecked(false);
        Select_Node(Browser()->Tree_Model()->Find_Group(Common));
        // The list of a group shows its disks, so far CD1 and CD2.
        QCOMPARE(Files_M()->rowCount(), 2);
        const QString medium = Dir.filePath("medium");
        QVERIFY(QDir().mkpath(medium + "/sub"));
        // The medium is an ordinary folder given to the fake drive. Its label "WIRED" becomes the
        // disk's name, as checked below.
        Fake->Insert("/media/cdrom0/", medium.toStdString(), "WIRED", 11, "CDFS", 700'000'000, 0);
        // The dialog is accepted as it opens, with the values it filled in itself.
        When_Shown<TAdd_Disk>([](TAdd_Disk& d) { d.OK_B->click(); });
        Form->Add_Disk_A->trigger();
        Activate();
        QStandardItem* group = Browser()->Tree_Model()->Find_Group(Common);
        // Two disks and the new one, which comes last, at index 2.
        QCOMPARE(group->rowCount(), 3);
        QCOMPARE(group->child(2)->text(), QString("WIRED"));
        // The group was chosen before the disk was added and is not chosen again, so the list has
        // to refresh itself.
        QVERIFY(Row_Of("WIRED") >= 0);
        QCOMPARE(Title(), QString("group:"));
        QVERIFY(Panel()->Row_Values().startsWith("3\r\n"));
    }

    void edited_disk_keeps_its_node_selected() {
        Form->Search_A->setChecked(false);
        Activate();
        Select_Node(Disk_Node(CD2));
        // With the focus in the tree, Properties edits the disk of the chosen node and not a row
        // of the list.
        Form->Tree()->setFocus();
        QVERIFY(Form->Properties_A->isEnabled());
        When_Shown<TEdit_Disk>([](TEdit_Disk& e) {
            e.Frame->Disk_Name_E->setText("Renamed");
            e.OK_B->click();
        });
        Form->Properties_A->trigger();
        Activate();
        // Found by its id, which the new name leaves as it was.
        QCOMPARE(Disk_Node(CD2)->text(), QString("Renamed"));
        QCOMPARE(Form->Tree()->currentIndex(), Disk_Node(CD2)->index());
        QCOMPARE(Title(), QString("disk:"));
        QCOMPARE(Name(), QString("Renamed"));
        // other.txt is the one file of CD2, so the list still shows this disk's content.
        QVERIFY(Row_Of("other.txt") >= 0);
    }

    // plain.iso read by its ISO 9660 names (its Rock Ridge names differ) holds a folder "_HIDDEN_"
    // and beside it a file shown as "_HIDDEN_": the one chosen in the list is the one copied.
    void copy_to_takes_the_item_chosen_not_its_namesake() {
        Form->Search_A->setChecked(false);
        Activate();
        const QString image = Dir.filePath("plain.iso");
        {
            const std::vector<uint8_t> bytes = test::Without_Rock_Ridge(test::Gunzip_Fixture("plain.iso"));
            // The enclosing braces close the file, and so write it out in full, before its path
            // goes to the drive.
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        // The drive takes an image file as well as a folder; this one is read as an ISO 9660
        // volume.
        Fake->Insert("/media/cdrom0/", image.toStdString(), "PLAIN", 0x5151, "CDFS", 700'000'000, 0);
        When_Shown<TAdd_Disk>([](TAdd_Disk& d) { d.OK_B->click(); });
        Form->Add_Disk_A->trigger();
        Activate();
        QStandardItem* group = Browser()->Tree_Model()->Find_Group(Common);
        // The id of the new disk isn't known here, so its node is found by name; it stays null if
        // adding the disk failed.
        QStandardItem* disk = nullptr;
        for (int i = 0; i < group->rowCount(); ++i)
            if (group->child(i)->text() == "PLAIN") disk = group->child(i);
        QVERIFY(disk);
        Select_Node(disk);
        // Both rows must be found, or the test would have no namesake to confuse. The inner choice
        // below picks which of the two variables receives the row.
        int file_row = -1, folder_row = -1;
        for (int row = 0; row < Files_M()->rowCount(); ++row)
            if (Files_M()->Item(row).Name == "_HIDDEN_")
                (Files_M()->Item(row).Kind == ikFolder ? folder_row : file_row) = row;
        QVERIFY(file_row >= 0 && folder_row >= 0);

        QAbstractItemView* view = Form->File_List()->Current_View();
        view->setFocus();
        const QModelIndex file = Files_M()->index(file_row, 0);
        view->scrollTo(file);
        // A click in the view, so the choice is made the way a user makes it; the row has to be
        // scrolled into sight for it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(file).center());
        QCOMPARE(Form->File_List()->Selected_Rows(), QList<int>{file_row});

        QTemporaryDir target;
        // The queue of file names also answers the question for the target folder.
        Dialog_Hooks::Queue_File_Name(target.path());
        // Copying asks for the drive too; the one offered is accepted.
        When_Shown<TSelect_CDDrive>([](TSelect_CDDrive& d) { d.Ok_B->click(); });
        Form->Copy_To_A->trigger();
        Activate();
        const QFileInfo copied(target.filePath("_HIDDEN_"));
        // Copying the namesake would leave a folder under this very name, so existence alone would
        // prove nothing.
        QVERIFY2(copied.isFile(), "the file, not the folder of the same name");
        QCOMPARE(copied.size(), qint64(7));
        // The count tells that the file was copied alone, without the folder beside it.
        QVERIFY(Dialog_Hooks::Shown_Infos().value(0).contains("Copied: 1 file(s)"));
    }
};

QTEST_MAIN(TIntegration_Test)
#include "test_integration.moc"
