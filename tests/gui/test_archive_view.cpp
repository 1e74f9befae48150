// Archives on a disk in the main window: one row with the archive's picture that reads as the
// archive, opened with Enter or a double click and left with Backspace, the tree's node of the
// same picture, the quick info and properties of an archive and of its members, and Copy taking
// the archive's file.

#include "../core/Test_Medium.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "Gui_Test_Support.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Screen.h"
#include "U_CD_Select_CDDrive.h"

#include <QLabel>
#include <QListView>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

using namespace zavrin;
using test::TNode;

namespace {

QStringList Row_Names(const TFile_List_Model* model) {
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
    return names;
}

} // namespace

class TArchive_View_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainForm_CD> Form;
    int32_t Data = 0, Root = 0;

    TFile_List_Model* Files_M() const { return Form->Browser()->File_Model(); }
    QModelIndex Item(const QString& name) const {
        const int row = static_cast<int>(Row_Names(Files_M()).indexOf(name));
        return row < 0 ? QModelIndex() : Files_M()->index(row, 0);
    }
    QStandardItem* Disk_Node() const {
        return TCatalogue_Model::Find_Child(Form->Browser()->Tree_Model()->item(0), Data);
    }
    QAbstractItemView* View() const { return Form->File_List()->Current_View(); }
    void Click(const QString& name) {
        const QModelIndex index = Item(name);
        QVERIFY2(index.isValid(), qPrintable(name));
        // The window is active again after a dialog, so that the list has the focus the quick info needs.
        Form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), Form.get());
        View()->setFocus();
        QCoreApplication::processEvents(); // the view lays its items out first
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(index).center());
        QCOMPARE(Form->File_List()->Current_Row(), index.row());
    }
    QString Panel_Value(const QString& title) const {
        const QStringList titles = Form->Quick_Info()->Row_Titles().split("\r\n");
        const QStringList values = Form->Quick_Info()->Row_Values().split("\r\n");
        const qsizetype k = titles.indexOf(title);
        return k < 0 ? QString("(none)") : values.value(k);
    }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    void init() {
        Dialog_Hooks::Enable(true);
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(test::Use_Temporary_Catalogue(*Dir));
        Load_Catalogue();
        Data = test::Add_Memory_Disk(
            "Data", 1,
            TNode::Root({TNode::Folder("photos.zip", {TNode::Folder("2009", {TNode::File("img.jpg", 5000)}),
                                                      TNode::File("notes.txt", 300)}),
                         TNode::File("photos.zip", 2048), TNode::File("readme.txt", 10)}),
            700);
        Root = test::Make_Archive_Root(Data, 0, "photos.zip", arc_Encrypted);
        QVERIFY(Root > 0);
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->Tree()->setCurrentIndex(Disk_Node()->index());
    }
    void cleanup() {
        QCOMPARE(Dialog_Hooks::Unanswered(), 0);
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        Dir.reset();
    }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    void an_archive_is_one_row_opened_like_a_folder_and_left_with_backspace() {
        QCOMPARE(Row_Names(Files_M()), QStringList({"photos.zip", "readme.txt"}));
        const QModelIndex zip = Item("photos.zip");
        QCOMPARE(zip.siblingAtColumn(TFile_List_Model::col_Type).data().toString(), QString("Archive"));
        QCOMPARE(zip.siblingAtColumn(TFile_List_Model::col_Size).data().toString(),
                 QString::fromStdString(Size_Kb_Str(2048))); // packed: the file's bytes
        QCOMPARE(zip.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 File_Icons().Archive_Image().cacheKey());
        // The tree shows it with the same picture.
        QStandardItem* node = TCatalogue_Model::Find_Child(Disk_Node(), Root);
        QVERIFY(node);
        QVERIFY(node->data(TCatalogue_Model::Archive_Role).toBool());
        QCOMPARE(node->icon().cacheKey(), File_Icons().Archive_Image().cacheKey());

        Click("photos.zip");
        QTest::keyClick(View(), Qt::Key_Return);
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/photos.zip"));
        QCOMPARE(Row_Names(Files_M()), QStringList({"2009", "notes.txt"}));
        QTest::keyClick(View(), Qt::Key_Backspace);
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:"));
        Click("photos.zip");
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {},
                           View()->visualRect(Item("photos.zip")).center());
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/photos.zip"));
    }

    void quick_info_and_properties_speak_of_the_archive_and_its_members() {
        Click("photos.zip");
        QCOMPARE(Form->Quick_Info()->Title(), QString("archive:"));
        QCOMPARE(Panel_Value("packed:"), QString::fromStdString(Size_Kb_Str(2048)));
        QCOMPARE(Panel_Value("unpacked:"), QString::fromStdString(Size_Kb_Str(5300)));
        QCOMPARE(Panel_Value("note:"), QString("encrypted"));

        // The properties dialog shows every row of the panel, more than a folder has.
        QStringList titles;
        int visible_rows = 0;
        test::When_Shown<TFile_Property>([&](TFile_Property& f) {
            for (int k = 0; k < f.Folder_Row_L.size(); ++k) {
                if (!f.Folder_Row_L[k]->isVisible()) continue;
                ++visible_rows;
                titles << f.Folder_Row_L[k]->text() + "=" + f.Folder_Row_E[k]->text();
            }
            f.accept();
        });
        Form->Properties_A->trigger();
        QCOMPARE(visible_rows, 6);
        QVERIFY2(titles.contains("note:=encrypted"), qPrintable(titles.join(", ")));

        // A member file: the panel and its properties name the archive.
        QTest::keyClick(View(), Qt::Key_Return);
        Click("notes.txt");
        QCOMPARE(Panel_Value("in archive:"), QString("photos.zip"));
        QString archive_shown;
        bool archive_row_visible = false;
        test::When_Shown<TFile_Property>([&](TFile_Property& f) {
            archive_shown = f.Archive_E->text();
            archive_row_visible = f.Archive_E->isVisible();
            f.accept();
        });
        Form->Properties_A->trigger();
        QCOMPARE(archive_shown, QString("photos.zip"));
        QVERIFY(archive_row_visible);
        // A file on the medium itself has no such row.
        QTest::keyClick(View(), Qt::Key_Backspace);
        Click("readme.txt");
        QCOMPARE(Panel_Value("in archive:"), QString("(none)"));
        test::When_Shown<TFile_Property>([&](TFile_Property& f) {
            archive_row_visible = f.Archive_E->isVisible();
            f.accept();
        });
        Form->Properties_A->trigger();
        QVERIFY(!archive_row_visible);
        // A folder among the members reads as a folder that names its archive.
        Click("photos.zip");
        QTest::keyClick(View(), Qt::Key_Return);
        Click("2009");
        QCOMPARE(Form->Quick_Info()->Title(), QString("folder:"));
        QCOMPARE(Panel_Value("in archive:"), QString("photos.zip"));
    }

    void copy_and_execute_take_the_archive_file() {
        Click("photos.zip");
        QVERIFY(Form->Copy_To_A->isEnabled());
        const TCopy_Selection selection = Selected_For_Copy(*Form);
        QCOMPARE(selection.size(), size_t(1));
        QVERIFY(!selection[0].Is_Folder);
        TDm_Disk* module = Get_Disk_Module(Data);
        QVERIFY(module->Files_T.Locate("ID", TKey_Value(selection[0].Id)));
        QCOMPARE(module->Files_TName->AsString(), std::string("photos.zip"));
        const std::vector<TCopy_Item> items = Disk_Copy_Items(Data, selection);
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].Path, std::string("/photos.zip"));
        QCOMPARE(items[0].Bytes, uint64_t(2048));
        // A search hit of the archive's file goes to the archive's row.
        Form->Tree()->setCurrentIndex(Disk_Node()->index());
        QVERIFY(Form->Browser()->Select_Item(selection[0].Id, ok_File));
        QCOMPARE(Form->File_List()->Current_Row(), static_cast<int>(Item("photos.zip").row()));
    }

    void disk_quick_info_counts_the_files_in_archives() {
        QTest::mouseClick(Form->Tree()->viewport(), Qt::LeftButton, {},
                          Form->Tree()->visualRect(Disk_Node()->index()).center());
        QCOMPARE(Panel_Value("files in archives:"),
                 "2 (" + QString::fromStdString(Size_Auto_Str(5300)) + ")");
    }

    // A picture of the file list with an archive, saved only when ZAVRIN_SHOT_DIR names a folder.
    void screenshots() {
        const QString dir = qEnvironmentVariable("ZAVRIN_SHOT_DIR");
        if (dir.isEmpty()) QSKIP("ZAVRIN_SHOT_DIR not set");
        // The pictures of the system's icon theme, as the program takes them at its start.
        Form.reset();
        Setup_Icon_Theme();
        File_Icons().Clear();
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->Tree()->setCurrentIndex(Disk_Node()->index());
        Form->resize(1000, 640);
        Click("photos.zip");
        QVERIFY(test::Save_Window_Picture(*Form, dir, "archive-list"));
        QTest::keyClick(View(), Qt::Key_Return);
        Click("notes.txt");
        QVERIFY(test::Save_Window_Picture(*Form, dir, "archive-member"));
    }
};

QTEST_MAIN(TArchive_View_Test)
#include "test_archive_view.moc"
