// Verify disk and Find duplicates in the main window, with folder media behind a fake drive: the
// checksums stored on a first verify and a byte changed (size and time kept) found by the next,
// the saved report, the wrong medium told with nothing read, Cancel, and the duplicates of two
// disks with Go to.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Hash_Table.h"

#include "Gui_Test_Support.h"
#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Folder_Reader.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Main.h"
#include "U_CD_Verify_Commands.h"
#include "fake/U_CD_Fake_Drives.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace zavrin;

namespace {

// Catalogues two small folders as disks, then works the main window's verify and duplicate-search
// actions on them from click to result. Before each test the catalogue is built and closed again,
// a fake drive without a medium is set up and the window is opened; the test then inserts a folder
// into that drive where it needs one. Answers to the dialogs are registered before an action is
// triggered and run while it is in progress, so what they see is copied into locals and compared
// afterwards.
const std::string Root = "/media/cdrom0/";

// Add_Disk_To_Base wants a progress receiver, but the disks are catalogued before the main window
// exists, so gauge and text are dropped.
class TNo_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
};

// Writes bytes to a file and gives it a fixed modification time.
void Write(const QString& path, const QByteArray& bytes, time_t mtime = 1600000000) {
    // An output stream creates the file but not its folders, as needed for two/copy.
    QDir().mkpath(QFileInfo(path).path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Were it
    // still open when the times are set, a later flush would move the modification time again.
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes.toStdString();
    // The shared default time makes both copies of a.txt agree in date, and lets a rewritten file
    // keep the date it was catalogued with.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(::utimensat(AT_FDCWD, path.toStdString().c_str(), times, 0) == 0);
}

} // namespace

class TVerify_Commands_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;
    // Holds the settings, the catalogue, the media folders and the saved report. Assigning a new
    // one in init deletes the previous test's folder from the disk.
    std::unique_ptr<QTemporaryDir> Dir;
    // Shared with the program's drive layer, so a test can still change the medium after the
    // backend has been installed.
    std::shared_ptr<TFake_Drive_Backend> Fake;
    std::unique_ptr<TMainForm_CD> Form;
    // Disk ids from the setup; the tests use One to find that disk's checksum file.
    int32_t One = 0, Two = 0;

    QString Medium(const QString& name) const { return Dir->filePath("media/" + name); }
    // Adds folder to the catalogue as a disk whose name and volume label are the same. The label
    // and serial must be repeated in Fake->Insert for the medium to pass as this disk. A folder
    // that cannot be opened gives -1, which the check in init catches.
    int32_t Catalogue(const QString& folder, const std::string& name, uint32_t serial) {
        T_Disk_Params params;
        params.Name = name;
        params.Volume_Label = name;
        params.Heading_ID = 1;
        params.CD_SN = int32_t(serial);
        auto medium = Open_Folder_Medium(folder.toStdString());
        TNo_Progress progress;
        const int32_t id = medium ? Add_Disk_To_Base(params, *medium, progress) : -1;
        Save_Disks();
        return id;
    }
    // Clicks the first group's disk at row in the tree.
    void Click_Disk(int row) {
        TCatalogue_Model* model = Form->Browser()->Tree_Model();
        const QModelIndex group = model->index(0, 0);
        // An item inside a collapsed group has no visible rectangle, so the group is opened and
        // the row scrolled into view before the click position is computed.
        Form->Tree()->expand(group);
        const QModelIndex node = model->index(row, 0, group);
        Form->Tree()->scrollTo(node);
        QTest::mouseClick(Form->Tree()->viewport(), Qt::LeftButton, {},
                          Form->Tree()->visualRect(node).center());
        QCOMPARE(Form->Tree()->currentIndex(), node);
    }
    // Runs Verify disk: source answers the medium's dialog (false: it was cancelled there); the
    // report shown is looked at by report and closed. Whether a report was shown is returned.
    bool Verify(const std::function<void(TVerify_Source_Dialog&)>& source,
                const std::function<void(TVerify_Report_Dialog&)>& report = {}) {
        bool shown = false;
        // A timer that fired has deleted itself; one that did not is stopped here.
        QPointer<QTimer> ask = test::When_Shown<TVerify_Source_Dialog>(source);
        QPointer<QTimer> told = test::When_Shown<TVerify_Report_Dialog>([&](TVerify_Report_Dialog& d) {
            shown = true;
            if (report) report(d);
            // Runs even when a check inside report fails, since such a check leaves only that
            // callback; the dialog is never left open.
            d.Close_B->click();
        });
        Form->Verify_Disk_A->trigger();
        // The report callback refers to locals of this function, so it must not fire after the
        // return. Deleting the null pointer of a timer already gone does nothing.
        delete ask.data();
        delete told.data();
        return shown;
    }
    // Joins the first two columns of each top-level row, giving for example "changed|a.txt".
    static QStringList Rows(const QTreeWidget* view) {
        QStringList rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view->topLevelItem(i);
            rows << item->text(0) + "|" + item->text(1);
        }
        return rows;
    }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    void cleanupTestCase() {
        // Dialogs is a member of this object, so the pointer to it is withdrawn before the object
        // goes.
        Set_User_Dialogs(nullptr);
        Set_Drive_Backend(nullptr);
    }
    void init() {
        Dialog_Hooks::Enable(true);
        Dir = std::make_unique<QTemporaryDir>();
        Open_Settings(Dir->filePath("zavrin.ini").toStdString());
        Set_DB_Path(Dir->filePath("DB").toStdString() + "/");
        QVERIFY(Ensure_DB_Folder());
        Load_Catalogue();
        Write(Medium("one/a.txt"), "hello world");
        Write(Medium("one/b.txt"), "bee");
        // The same a.txt (name, size and time) on the second disk, in a folder.
        Write(Medium("two/copy/a.txt"), "hello world");
        One = Catalogue(Medium("one"), "ONE", 0x111);
        Two = Catalogue(Medium("two"), "TWO", 0x222);
        // Also catches a failed Catalogue call, whose -1 is not above zero.
        QVERIFY(One > 0 && Two > One);
        Close_Catalogue();
        Fake = std::make_shared<TFake_Drive_Backend>();
        Fake->Add_Drive(Root);
        Set_Drive_Backend(Fake);
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    void cleanup() {
        // The window goes first, while the catalogue and settings it was opened on are still
        // there.
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        // Checked last, because a failed comparison returns at once and would skip the closing
        // steps.
        QCOMPARE(Dialog_Hooks::Unanswered(), 0);
    }

    void checksums_stored_then_a_changed_byte_is_found_and_the_report_saved() {
        QVERIFY(Form->findChild<QMenu*>("Base_Menu")->actions().contains(Form->Verify_Disk_A));
        QVERIFY(Form->Tree_Menu()->actions().contains(Form->Verify_Disk_A));
        Click_Disk(0);
        QVERIFY(Form->Verify_Disk_A->isEnabled());
        Fake->Insert(Root, Medium("one").toStdString(), "ONE", 0x111);

        // No checksums yet: the box is offered, and storing them reports the medium as catalogued.
        QString counts;
        QVERIFY(Verify(
            [](TVerify_Source_Dialog& d) {
                QVERIFY(d.Store_CB->isEnabled());
                d.Store_CB->setChecked(true);
                d.Ok_B->click();
            },
            [&](TVerify_Report_Dialog& d) {
                counts = d.Counts_L->text();
                // Only files that differ get a row, so two files as catalogued leave the list
                // empty.
                QCOMPARE(d.Items_V->topLevelItemCount(), 0);
            }));
        QVERIFY2(counts.contains("2 files: 2 as catalogued, 0 changed") &&
                     counts.contains("2 checksums stored"),
                 qPrintable(counts));
        QVERIFY(QFile::exists(QString::fromStdString(Hashes_File_Name(One))));

        // One byte changed, size and time kept: only the checksum can tell, and it does.
        Write(Medium("one/a.txt"), "hello worle");
        QStringList rows;
        QVERIFY(Verify(
            [](TVerify_Source_Dialog& d) {
                QVERIFY(!d.Store_CB->isEnabled()); // the disk has checksums now
                d.Ok_B->click();
            },
            [&](TVerify_Report_Dialog& d) {
                // b.txt is unchanged and gets no row, so one row stands for two files read.
                rows = Rows(d.Items_V);
                counts = d.Counts_L->text();
                // The name must be queued before the click, which asks for it.
                Dialog_Hooks::Queue_File_Name(Dir->filePath("verify.txt"));
                d.Save_B->click();
            }));
        QCOMPARE(rows, QStringList({"changed|a.txt"}));
        QVERIFY2(counts.contains("2 files: 1 as catalogued, 1 changed, 0 missing"), qPrintable(counts));
        QFile saved(Dir->filePath("verify.txt"));
        // Opened without text mode, so the CR LF looked for below is kept.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.startsWith("changed\ta.txt\t") && text.contains("\r\n2 files: 1 as catalogued"),
                 text.constData());
    }

    void the_wrong_medium_is_told_and_nothing_is_read() {
        Click_Disk(0);
        Fake->Insert(Root, Medium("two").toStdString(), "ONE", 0x222); // another disk, the same label
        int started = 0;
        TAdd_Disk_Progress& progress = Add_Disk_Progress(Form.get());
        // Counts the scans begun; zero at the end shows that the medium was refused before any
        // reading.
        const auto counting = connect(&progress, &TAdd_Disk_Progress::Scan_Started, this, [&] { ++started; });
        QString status;
        const bool reported = Verify([&](TVerify_Source_Dialog& d) {
            d.Store_CB->setChecked(true);
            d.Ok_B->click();
            // The refusal leaves the dialog open with its reason, so the text is read here and
            // Cancel then ends the action.
            status = d.Status_L->text();
            QVERIFY(d.isVisible());
            d.Cancel_B->click();
        });
        // The connected lambda refers to a local counter, while the progress window lives on until
        // cleanup, so the connection is cut here.
        disconnect(counting);
        QCOMPARE(status, QString::fromStdString(Cap_Text(cap_Need_Another_Disk)));
        QVERIFY(!reported);
        QCOMPARE(started, 0);
        QVERIFY(!QFile::exists(QString::fromStdString(Hashes_File_Name(One))));
    }

    void cancel_stops_the_reading_and_stores_nothing() {
        Click_Disk(0);
        Fake->Insert(Root, Medium("one").toStdString(), "ONE", 0x111);
        TAdd_Disk_Progress& progress = Add_Disk_Progress(Form.get());
        // Cancel is clicked from the start signal itself, so the test does not depend on how long
        // two tiny files take to read.
        const auto cancelling = connect(&progress, &TAdd_Disk_Progress::Scan_Started, this,
                                        [&] { progress.Cancel_Button()->click(); });
        const bool reported = Verify([](TVerify_Source_Dialog& d) {
            // Storing is asked for, so the missing checksum file at the end is the work of Cancel.
            d.Store_CB->setChecked(true);
            d.Ok_B->click();
        });
        disconnect(cancelling);
        QVERIFY(!reported);
        QVERIFY(!progress.isVisible());
        QVERIFY(!QFile::exists(QString::fromStdString(Hashes_File_Name(One))));
    }

    void duplicates_across_two_disks_are_listed_and_go_to_selects_the_copy() {
        QVERIFY(Form->findChild<QMenu*>("Base_Menu")->actions().contains(Form->Find_Duplicates_A));
        // Searches all disks with a minimum size in kilobytes and returns the result window. With
        // 0 the 11-byte a.txt is included; with 1 it falls below 1024 bytes and is left out.
        auto find = [&](int64_t min_kb) {
            test::When_Shown<TDupes_Scope_Dialog>([min_kb](TDupes_Scope_Dialog& d) {
                d.All_RB->setChecked(true);
                d.Min_Size_E->setValue(int(min_kb));
                d.Ok_B->click();
            });
            Form->Find_Duplicates_A->trigger();
            return &Dupes_Window(*Form);
        };
        TDupes_Window* window = find(0);
        QTRY_VERIFY(window->isVisible());
        // b.txt exists on the first disk only, so a.txt forms the single set.
        QCOMPARE(window->Sets_V->topLevelItemCount(), 1);
        QTreeWidgetItem* set = window->Sets_V->topLevelItem(0);
        // No checksums were stored in this test, so the copies are matched by name, size and date.
        QVERIFY2(set->text(0).contains("same name, size and date"), qPrintable(set->text(0)));
        QCOMPARE(set->childCount(), 2);
        QStringList copies;
        for (int i = 0; i < 2; ++i)
            copies << set->child(i)->text(0) + "|" + set->child(i)->text(1) + "|" + set->child(i)->text(2);
        QCOMPARE(copies, QStringList({"a.txt|ONE|a.txt", "a.txt|TWO|copy/a.txt"}));

        // Go to shows the copy on the second disk in its folder, selected.
        window->Sets_V->setCurrentItem(set->child(1));
        QVERIFY(window->Go_To_B->isEnabled());
        window->Go_To_B->click();
        // The selection is given as row numbers, which the file model turns back into an item.
        const QList<int> selected = Form->File_List()->Selected_Rows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(QString::fromStdString(Form->Browser()->File_Model()->Item(selected[0]).Name),
                 QString("a.txt"));
        // The tree must stand on the folder holding the copy, not merely on its disk.
        QCOMPARE(Form->Tree()->currentIndex().data(Qt::DisplayRole).toString(), QString("copy"));

        // A minimum above the file's size leaves nothing.
        window = find(1);
        QCOMPARE(window->Sets_V->topLevelItemCount(), 0);
        QCOMPARE(window->Counts_L->text(), QString::fromStdString(Cap_Text(cap_Dupes_None)));
    }
};

QTEST_MAIN(TVerify_Commands_Test)
#include "test_verify_commands.moc"
