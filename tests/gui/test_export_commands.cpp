// File > Export and Export hits in the main window: the scope taken from the tree, the format
// from the save dialog's file type, the work behind the progress window with Cancel, and the file
// appearing only when it is complete.

#include "../core/Test_Medium.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace zavrin;
using test::TNode;

// One main window runs over a small catalogue in a temporary folder; the tests trigger its export
// actions with file names queued in advance and then read what was written. The window, the
// catalogue and the "out" folder are shared and carry over from test to test, so a disk added or a
// table changed by one is seen by the next. The tests rely on the ids given in initTestCase(),
// where the disk of the group "Music" is disk 2 in group 2. After each test, cleanup() fails it if
// a dialog asked something that had no queued answer.
class TExport_Commands_Test : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TGui_User_Dialogs Dialogs;
    // A pointer, because the window may be built only after the catalogue is written, and has to
    // go before the catalogue and settings are closed.
    std::unique_ptr<TMainForm_CD> Form;

    // Opened without text conversion, so the line ends can be counted as written. A file that
    // can't be opened reads as empty and fails the checks on its content.
    QByteArray Read(const QString& name) {
        QFile file(Dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden files are included, so a leftover whose name starts with a dot would be listed too.
    QStringList Out_Files() const { return QDir(Dir.filePath("out")).entryList(QDir::Files | QDir::Hidden); }
    // Chooses a node of the tree by clicking it: the second group's first disk, or that group.
    void Click_Node(bool disk) {
        TCatalogue_Model* model = Form->Browser()->Tree_Model();
        QModelIndex node = model->index(1, 0);
        if (disk) {
            // A child of a collapsed node has no rectangle on screen to click, so the group is
            // opened first.
            Form->Tree()->expand(node);
            node = model->index(0, 0, node);
        }
        // The click goes to a point in the viewport, so the node has to be scrolled into it.
        Form->Tree()->scrollTo(node);
        QTest::mouseClick(Form->Tree()->viewport(), Qt::LeftButton, {},
                          Form->Tree()->visualRect(node).center());
        QCOMPARE(Form->Tree()->currentIndex(), node);
    }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir().mkpath(Dir.filePath("out")));
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Open_Settings(Dir.filePath("zavrin.ini").toStdString());
        Set_DB_Path(Dir.filePath("DB").toStdString() + "/");
        QVERIFY(Ensure_DB_Folder());
        Load_Catalogue();
        test::Add_Memory_Disk("Photos", 1,
                              TNode::Root({TNode::Folder("alpha", {TNode::File("a.txt", 100)})}));
        const int32_t music = Append_Group("Music");
        Save_Groups();
        // The comma and the quotes in the name make both formats escape it.
        test::Add_Memory_Disk(
            "Songs, \"live\"", music,
            TNode::Root({TNode::Folder("tour", {TNode::File("one.mp3", 5), TNode::File("two.mp3", 6)})}));
        // Closed before the window is built, so the window starts from the stored catalogue.
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    void cleanupTestCase() {
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        Set_User_Dialogs(nullptr);
    }
    void init() { Dialog_Hooks::Enable(true); }
    // Runs after each test, so an unexpected question fails the test that caused it.
    void cleanup() { QCOMPARE(Dialog_Hooks::Unanswered(), 0); }

    void the_file_menu_exports_the_catalogue_a_group_or_a_disk() {
        auto* menu = Form->findChild<QMenu*>("Export_Item");
        QVERIFY(menu);
        QCOMPARE(menu->actions(),
                 QList<QAction*>({Form->Export_Catalogue_A, Form->Export_Group_A, Form->Export_Disk_A}));

        // The name is queued first because the action asks for it while it is being triggered. The
        // trigger returns when the export has ended, so the file can be read straight after.
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/all.csv"));
        Form->Export_Catalogue_A->trigger();
        const QByteArray all = Read("out/all.csv");
        QVERIFY2(all.startsWith("kind,disk_id,disk,group_id,group,path,name,size,date,attributes\r\n"),
                 all.constData());
        // The header, two rows for "Photos" (alpha, a.txt) and three for "Songs" (tour, one.mp3,
        // two.mp3).
        QCOMPARE(all.count("\r\n"), 1 + 2 + 3);
        // The disk's name holds a comma and quotes, so it is wrapped in quotes and its own are
        // doubled. The group's name needs neither.
        QVERIFY2(all.contains("\r\nfile,2,\"Songs, \"\"live\"\"\",2,Music,tour,one.mp3,5,"), all.constData());

        // The disk of the node chosen in the tree, as JSON Lines by the file's type.
        Click_Node(true);
        QVERIFY(Form->Export_Disk_A->isEnabled());
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/disk.jsonl"));
        Form->Export_Disk_A->trigger();
        const QByteArray disk = Read("out/disk.jsonl");
        // JSON Lines has no header, so there is just the folder and its two files.
        QCOMPARE(disk.count('\n'), 3);
        QVERIFY2(disk.startsWith(
                     "{\"kind\":\"folder\",\"disk_id\":2,\"disk\":\"Songs, \\\"live\\\"\",\"group_id\":2,"),
                 disk.constData());

        // With the group itself chosen there is no disk to export, and only the group's action
        // stays enabled.
        Click_Node(false);
        QVERIFY(Form->Export_Group_A->isEnabled());
        QVERIFY(!Form->Export_Disk_A->isEnabled());
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/group.csv"));
        Form->Export_Group_A->trigger();
        QCOMPARE(Read("out/group.csv").count("\r\n"), 1 + 3);

        // No name chosen: nothing written.
        Dialog_Hooks::Queue_File_Name("");
        Form->Export_Catalogue_A->trigger();
        // The three files are those of the exports above; the cancelled dialog added none, hidden
        // ones included.
        QCOMPARE(Out_Files(), QStringList({"all.csv", "disk.jsonl", "group.csv"}));
    }

    // A table cut short: what it holds is exported, and the user is told which file lost rows.
    void a_damaged_table_is_told_and_the_rest_exported() {
        const QString table = QString::fromStdString(Files_File_Name(2));
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Three bytes less cut into the last record: two.mp3 is lost, while one.mp3 before it can
        // still be read.
        file.write(whole.left(whole.size() - 3));
        file.close();
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/damaged.csv"));
        Form->Export_Catalogue_A->trigger();
        // Put back before anything is checked: a failing check returns at once, and the later
        // search for ".mp3" needs both files.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();
        const QStringList errors = Dialog_Hooks::Shown_Errors();
        // One message for the whole export, not one for each lost row.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(
            errors[0].startsWith("Some tables could not be read whole; what they hold up to the damage was "
                                 "exported:\n" +
                                 table + ": damaged or cut short"),
            qPrintable(errors[0]));
        const QByteArray rows = Read("out/damaged.csv");
        QVERIFY(rows.contains("one.mp3"));
        QVERIFY(!rows.contains("two.mp3"));
        QFile::remove(Dir.filePath("out/damaged.csv"));
    }

    void cancel_leaves_no_file_and_the_window_stays_live() {
        TAdd_Disk_Progress& progress = Add_Disk_Progress(Form.get());
        bool shown = false;
        // The handler runs while the trigger below is still at work. It only notes what it saw, as
        // a QVERIFY in here would leave the lambda and not the test.
        const auto started = connect(&progress, &TAdd_Disk_Progress::Work_Started, [&] {
            shown = progress.isVisible() && progress.Gauge()->isVisible() &&
                    progress.Cancel_Button()->isVisible() && progress.windowTitle() == "Export";
            QTest::mouseClick(progress.Cancel_Button(), Qt::LeftButton);
        });
        // A disk of 100,000 files keeps the worker busy for far longer than the click takes.
        std::vector<TNode> files;
        for (int i = 0; i < 100000; ++i) files.push_back(TNode::File("big" + std::to_string(i) + ".bin", 1));
        // The disk stays in the catalogue for the next test, but none of its names contains
        // ".mp3", so the hits there remain two.
        QVERIFY(test::Add_Memory_Disk("Big", 1, TNode::Root({TNode::Folder("many", std::move(files))})) > 0);
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/cancelled.csv"));
        Form->Export_Catalogue_A->trigger();
        // The handler refers to locals of this test and clicks Cancel, so it must not be left for
        // a later export to call.
        disconnect(started);
        QVERIFY(shown);
        QVERIFY(!progress.isVisible());
        QVERIFY(!Out_Files().contains("cancelled.csv"));
        // A partly written file under a hidden name must be gone too.
        for (const QString& name : Out_Files()) QVERIFY2(!name.startsWith("."), qPrintable(name));
    }

    void the_hit_lists_menu_exports_the_hits() {
        QVERIFY(!Form->Export_Hits_A->isVisible()); // not over the file list
        Form->Search_A->setChecked(true);
        Form->Search_Pane()->FileName_Combo->setEditText(".mp3");
        QTest::mouseClick(Form->Search_Pane()->Start_B, Qt::LeftButton);
        // The search runs on after the click, so the test keeps the event loop going until it
        // ends, for ten seconds at most.
        QVERIFY(QTest::qWaitFor([&] { return !Form->Search_Pane()->Running(); }, 10000));
        QCOMPARE(Form->Search_Pane()->Hit_Model->rowCount(), 2);
        QVERIFY(Form->Files_Menu()->actions().contains(Form->Export_Hits_A));
        QVERIFY(Form->Export_Hits_A->isVisible() && Form->Export_Hits_A->isEnabled());
        Dialog_Hooks::Queue_File_Name(Dir.filePath("out/hits.csv"));
        Form->Export_Hits_A->trigger();
        const QByteArray hits = Read("out/hits.csv");
        // The header and the two files found; their folder "tour" is no hit and gets no row.
        QCOMPARE(hits.count("\r\n"), 1 + 2);
        QVERIFY2(hits.contains("\r\nfile,2,\"Songs, \"\"live\"\"\",2,Music,tour,two.mp3,6,"),
                 hits.constData());
        Form->Search_A->setChecked(false);
        QVERIFY(!Form->Export_Hits_A->isVisible());
    }
};

QTEST_MAIN(TExport_Commands_Test)
#include "test_export_commands.moc"
