// The add-disk flow through its dialogs with the fake drives: a new disk, an update by serial
// number, a typed group, an empty name, waiting for a medium, a cancelled scan, an image file;
// the disk-properties flow; the quick-info panel, the status bar and the properties dialog.

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Messages.h"
#include "search/U_CD_Search_Index_File.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Disk_Changes_Dialog.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Quick_Info_Show.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "fake/U_CD_Fake_Drives.h"
#include "store/U_CD_Hash_Table.h"
#include "verify/U_CD_Verify.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <thread>

using namespace zavrin;

namespace {

// Path of the drive that init() adds to the fake. Insert, Eject and Run_Scan find the medium by
// this same string, so the trailing slash belongs to it. A folder taken as a source is likewise
// keyed with a slash at its end.
const std::string Root = "/media/cdrom0/";

// Watchers not yet used end with their test.
QList<QPointer<QTimer>> Pending;

// Works whether or not a watcher has acted. A QPointer turns null once its timer is deleted, and
// deleting null does nothing, so only timers still waiting are deleted here.
void Drop_Pending() {
    for (const QPointer<QTimer>& t : Pending) delete t.data();
    Pending.clear();
}

// As the shared helper, but the timer is dropped at the end of the test if it never acted.
template <class T> void When_Shown(std::function<void(T&)> act) {
    // Queue the watcher before the call that opens the dialog, because that call blocks until the
    // dialog closes. The callbacks mostly capture locals of the test by reference, so a watcher
    // must not outlive its test. Keeping its timer in Pending lets cleanup() end it.
    Pending << test::When_Shown<T>(std::move(act));
}

// Writes the catalogue's tree events down as text in the order they arrive, so a test can compare
// both content and order. Adding disk 5 named PHOTOS with one folder to group 1 gives "add 1/5
// PHOTOS 1", and taking it away gives "remove 1/5".
class TRecorded_Events : public TCatalogue_Events {
public:
    QStringList Log;
    void Add_Group_Node(const std::string& name, int32_t id) override {
        Log << QString("group %1 %2").arg(QString::fromStdString(name)).arg(id);
    }
    void Remove_Disk_Node(int32_t group, int32_t disk) override {
        Log << QString("remove %1/%2").arg(group).arg(disk);
    }
    void Add_Disk_Node_To_Group(int32_t group, int32_t disk, const std::string& name,
                                int32_t folders) override {
        Log << QString("add %1/%2 %3 %4").arg(group).arg(disk).arg(QString::fromStdString(name)).arg(folders);
    }
};

// Lists its folders slowly, so that Cancel comes while the walk runs.
class TSlow_Listing : public TFolder_Listing {
public:
    bool Next(TMedium_Entry& entry) override {
        // The old value is tested and the lowered one is used below, so 500 gives exactly 500
        // entries, named f499 down to f0. Further calls keep returning false.
        if (Left-- <= 0) return false;
        // The count goes up before the comparison, so Fail_At = 3 hands out two entries and throws
        // on the third. Listed only grows from 0, so the default -1 never matches. The count is
        // shared by the listings and is not reset here: a test that reads it or sets Fail_At must
        // first set it to 0.
        if (++Listed == Fail_At) throw std::runtime_error("Read error on the medium");
        // At 10 ms an entry a full walk takes at least 5 seconds, which leaves a test time to
        // press Cancel in the middle.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        entry = TMedium_Entry{};
        entry.Name = "f" + std::to_string(Left);
        entry.Size = 1000;
        entry.Attr = 32;
        return true;
    }
    std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry&) override { return nullptr; }
    int Left = 500;
    // Atomic because entries are counted on the thread that walks the medium, while the test reads
    // the number on its own.
    static inline std::atomic<int> Listed{0}; // entries handed out, by all listings
    static inline int Fail_At = -1;           // the entry whose reading fails, as a scratched disc's
};
class TSlow_Medium : public TMedium_Reader {
public:
    std::unique_ptr<TFolder_Listing> Open_Root() override { return std::make_unique<TSlow_Listing>(); }
};
// Passes the questions about drives and volumes on to the fake, but replaces the content of the
// medium. Label, serial number and sizes are those given to Insert, while a walk finds the 500
// slow entries and not the files of the inserted folder.
class TSlow_Backend : public TDrive_Backend {
public:
    // readable false: the drive holds a medium whose volume cannot be read.
    explicit TSlow_Backend(std::shared_ptr<TFake_Drive_Backend> fake, bool readable = true)
        : Fake(std::move(fake)), Readable(readable) {}
    std::vector<TDrive> List_Drives(bool only) override { return Fake->List_Drives(only); }
    std::optional<TDrive> Resolve_Source(const std::string& s) override { return Fake->Resolve_Source(s); }
    std::optional<TVolume_Info> Get_Volume_Info(const std::string& r) override {
        // With Readable false the drive still reports itself as the fake does, and only the
        // volume's data is missing. This is how a test gets a medium that is present and yet
        // cannot be identified.
        return Readable ? Fake->Get_Volume_Info(r) : std::nullopt;
    }
    bool Get_Disk_Space(const std::string& r, uint64_t& t, uint64_t& f) override {
        return Fake->Get_Disk_Space(r, t, f);
    }
    bool Disk_Is_Ready(const std::string& r) override { return Fake->Disk_Is_Ready(r); }
    void Open_CD_Door() override {}
    std::unique_ptr<TMedium_Reader> Open_Medium(const std::string&) override {
        return std::make_unique<TSlow_Medium>();
    }
    // Shared with the test, which can go on inserting and ejecting media through its own pointer
    // while this backend is the installed one.
    std::shared_ptr<TFake_Drive_Backend> Fake;
    bool Readable = true;
};

} // namespace

// Qt Test runs each private slot as a test of its own, between init() and cleanup(). Since init()
// gives each one an empty catalogue and a new fake drive, the tests can reuse serial numbers and
// medium names without meeting each other's disks.
class TAdd_Disk_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;
    TRecorded_Events Events;
    // Db holds the catalogue's tables and Media the folders that play the part of discs. Giving
    // either pointer a new value deletes the earlier directory with its content.
    std::unique_ptr<QTemporaryDir> Db, Media;
    std::shared_ptr<TFake_Drive_Backend> Fake;
    // Info_Shown and Last_Group go into Run_Add and are changed by it, as the main window's
    // remembered settings would be. Tests read them afterwards to see what the dialog left behind.
    bool Info_Shown = false;
    int Last_Group = 0;

    // Builds the folder whose content stands for a disc. Paths may contain subfolders, which are
    // made on the way, and the folder is returned without a slash at its end. Calling it again
    // with the same name adds to the folder and does not empty it.
    QString Make_Medium(const QString& name, const QList<QPair<QString, int>>& files) {
        QString folder = Media->path() + "/" + name;
        for (const auto& [path, size] : files) {
            QString full = folder + "/" + path;
            QDir().mkpath(QFileInfo(full).path());
            // The content is the letter x repeated, so a test can work out a file's checksum by
            // itself. The stream is a temporary that closes at the end of the statement, so the
            // file is complete before a scan can read it.
            std::ofstream(full.toStdString(), std::ios::binary) << std::string(size, 'x');
        }
        // Needed for an empty file list, where the loop has created nothing. If the folder exists
        // already this changes nothing.
        QDir().mkpath(folder);
        return folder;
    }
    // Puts a medium in the drive at Root with no free space, so its used size equals the total.
    // That size is independent of the files: a disc holding 150 bytes still counts as 700,000,000.
    void Insert(const QString& source, const std::string& label, uint32_t serial,
                uint64_t total = 700'000'000) {
        Fake->Insert(Root, source.toStdString(), label, serial, "CDFS", total, 0);
    }
    // Runs the whole flow and returns when its dialogs are closed: the id of the stored disk, or
    // -1 if the user declined or cancelled. Answers and watchers have to be queued beforehand,
    // since nothing after this call runs while a dialog is open.
    int32_t Run_Add() { return Add_Disk_AExecute(nullptr, Info_Shown, Last_Group); }
    // Static and with the signature of a watcher's callback, so it can be handed to When_Shown
    // directly where a test only confirms the dialog.
    static void Click_Ok(TAdd_Disk& d) { d.OK_B->click(); }
    static int Disk_Count() { return DM().CD_T.RecordCount(); }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Set_Catalogue_Events(&Events);
    }
    // The hooks hold plain pointers to members of this object, so they are taken out before the
    // object is destroyed.
    void cleanupTestCase() {
        Set_Catalogue_Events(nullptr);
        Set_User_Dialogs(nullptr);
        Set_Drive_Backend(nullptr);
        Close_Catalogue();
    }
    // Qt Test calls this also after a failed check has ended a test early, which is when watchers
    // are most likely to be left over.
    void cleanup() { Drop_Pending(); }
    void init() {
        Dialog_Hooks::Enable(true);
        Db = std::make_unique<QTemporaryDir>();
        Media = std::make_unique<QTemporaryDir>();
        // The catalogue is closed before the path changes and loaded only after it, so that the
        // tables opened for this test come from its own folder.
        Close_Catalogue();
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(Db->path().toStdString());
        Load_Catalogue();
        Fake = std::make_shared<TFake_Drive_Backend>();
        // The drive starts without a medium. A test that calls Run_Add without inserting one first
        // gets the waiting dialog.
        Fake->Add_Drive(Root);
        Set_Drive_Backend(Fake);
        Events.Log.clear();
        Info_Shown = false;
        Last_Group = 0;
    }

    void new_disk_end_to_end() {
        Insert(Make_Medium("photos", {{"a/one.jpg", 100}, {"two.jpg", 50}}), "PHOTOS", 0x1234ABCD);
        QString ok_caption, name, description, date;
        bool sub_group_visible = true;
        // The callback runs inside Run_Add, while the dialog is open. A failed check in it returns
        // from the callback only, so most values are copied out and compared after Run_Add, where
        // a failure ends the test itself.
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            ok_caption = d.OK_B->text();
            name = d.Frame->Disk_Name_E->text();
            description = d.Frame->CD_Descript_E->toPlainText();
            date = d.Frame->Loading_Date_E->text();
            sub_group_visible = d.Frame->Sub_Group->isVisible();
            QCOMPARE(d.Frame->CD_SN_E->text(), QString("1234ABCD"));
            // 700,000,000 / 1,048,576 is 667.57, and the fraction is cut off, not rounded.
            QCOMPARE(d.Frame->Used_Size_L->text(), QString("667 Mb"));
            d.Frame->S_Mode_B->setVisible(false); // no effect on the mode itself
            d.Frame->A_Mode_B->click();           // show the disk info; remembered after the run
            Click_Ok(d);
        });
        int32_t id = Run_Add();
        QVERIFY(id > 0);
        QCOMPARE(ok_caption, QString("&Add to base"));
        QCOMPARE(name, QString("PHOTOS"));
        QCOMPARE(date, QString::fromStdString(Short_Date_Str(Date())));
        QCOMPARE(description, "disk PHOTOS \nloaded " + date);
        QVERIFY(!sub_group_visible); // the remembered mode was hidden
        QVERIFY(Info_Shown);
        // The group chosen in the dialog is remembered for the next run. It went in as 0, and the
        // new catalogue offered group 1.
        QCOMPARE(Last_Group, 1);

        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(id, p));
        QCOMPARE(p.Name, std::string("PHOTOS"));
        QCOMPARE(p.Heading_ID, 1);
        QCOMPARE(static_cast<uint32_t>(p.CD_SN), 0x1234ABCDu);
        // Only folder a is counted; the root of the medium is not a folder of the disk.
        QCOMPARE(p.FoldersCount, 1);
        QCOMPARE(p.Loading_Date, Date());
        // The dialog's text separates lines with a bare line feed, while the table stores carriage
        // return and line feed. The conversion belongs to saving, so the same description is
        // compared in two forms here.
        QCOMPARE(p.Descript, "disk PHOTOS \r\nloaded " + date.toStdString());
        THeading_Info info;
        QVERIFY(Read_Heading_Info(1, info));
        QCOMPARE(info.Disk_Count, 1);
        // The group's total takes the used size of the medium, not the 150 bytes of its two files.
        QCOMPARE(info.Disks_Size, 700'000'000.0);
        QVERIFY(QFileInfo::exists(QString::fromStdString(Files_File_Name(id))));
        QVERIFY(QFileInfo::exists(QString::fromStdString(Folders_File_Name(id))));
        QVERIFY(QFileInfo::exists(QString::fromStdString(Cd_File_Name())));
        QCOMPARE(Events.Log, QStringList({QString("add 1/%1 PHOTOS 1").arg(id)}));
        TDm_Disk* module = Get_Disk_Module(id);
        QVERIFY(module);
        QCOMPARE(module->Files_T.RecordCount(), 2);
        // Its search index is made off the window's thread, from the tables just written.
        Wait_For_Index_Updates();
        search_index::TTable_Index folders, files;
        QVERIFY(search_index::Map_Disk_Index(id, folders, files));
        QCOMPARE(int(files.Rows()), 2);
        // The index carries the stamp of the table it was made from. Equal stamps show that it
        // belongs to the table as it now lies on disk and is not left from an earlier one.
        QVERIFY(files.Stamp == File_IO().Stamp(Files_File_Name(id)));
    }

    // "List what archives hold" shows [Options] Scan_Archives (on by default) and keeps the choice
    // only when the dialog is confirmed.
    void list_archives_box_shows_and_keeps_the_setting() {
        QTemporaryDir settings;
        Open_Settings(settings.filePath("zavrin.ini").toStdString());
        // The rows run in order over one settings file, so each depends on the row before: its
        // Ticked_At_Start is the previous Setting_After. Moving or dropping a row means adjusting
        // its neighbours.
        const struct {
            bool Click, Ok, Ticked_At_Start, Setting_After;
        } steps[] = {
            {true, false, true, true},   // untick and cancel: nothing changes
            {true, true, true, false},   // untick and confirm
            {false, true, false, false}, // the next dialog starts unticked
            {true, true, false, true},   // tick again
        };
        uint32_t serial = 0x4200;
        for (const auto& step : steps) {
            // A serial number already in the catalogue would turn the run into an update with a
            // question first, so each step inserts a different disc.
            ++serial;
            Insert(Make_Medium(QString("arcs%1").arg(serial), {{"a.txt", 5}}), "ARCS", serial);
            // Starts as the opposite of what is expected, so that a callback that never ran cannot
            // pass the comparison below.
            bool ticked = !step.Ticked_At_Start;
            When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
                ticked = d.Archives_CB->isChecked();
                if (step.Click) QTest::mouseClick(d.Archives_CB, Qt::LeftButton);
                if (step.Ok)
                    Click_Ok(d);
                else
                    d.Cancel_B->click();
            });
            const int32_t id = Run_Add();
            QCOMPARE(id > 0, step.Ok);
            QCOMPARE(ticked, step.Ticked_At_Start);
            QCOMPARE(Read_Scan_Archives(), step.Setting_After);
        }
        Close_Settings();
    }

    // The box starts unticked ([Options] Hash_Files is 0 by default); ticked, the files' content
    // is read after the names and the disk gets its checksum table, each file's as xxhsum gives it.
    void compute_checksums_box_stores_the_checksums() {
        Insert(Make_Medium("sums", {{"a/one.bin", 300'000}, {"two.txt", 5}}), "SUMS", 0x5151);
        bool checked_at_start = true;
        QString caption;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            checked_at_start = d.Hash_CB->isChecked();
            caption = d.Hash_CB->text();
            QTest::mouseClick(d.Hash_CB, Qt::LeftButton);
            Click_Ok(d);
        });
        const int32_t id = Run_Add();
        QVERIFY(id > 0);
        QVERIFY(!checked_at_start);
        QCOMPARE(caption, QString("Compute chec&ksums"));
        TDm_Disk* module = Get_Disk_Module(id);
        QVERIFY(module);
        THash_Table hashes;
        QCOMPARE(Load_Hash_Table(Hashes_File_Name(id), *module, hashes), std::string());
        QCOMPARE(hashes.Entries.size(), size_t(2));
        // Locate moves the table to the row of two.txt, and the field read in the next statement
        // then gives that file's id. The checksums are looked up by this id, not by name.
        QVERIFY(module->Files_T.Locate("Name", TKey_Value(std::string("two.txt"))));
        const THash_Entry* two = hashes.Find(module->Files_TID->AsInteger());
        QVERIFY(two);
        // two.txt was written as five letters x, so its checksum can be computed here from the
        // same five bytes.
        QVERIFY(two->Hash == TContent_Hasher::Of("xxxxx", 5));

        // Unticked, no checksum table.
        Insert(Make_Medium("plain", {{"p.txt", 3}}), "PLAIN", 0x5252);
        // The box is left alone this time. The tick of the run before is not carried over, so this
        // disk is stored without a checksum table.
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) { Click_Ok(d); });
        const int32_t plain = Run_Add();
        QVERIFY(plain > 0);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(Hashes_File_Name(plain))));
    }

    // A disc with a known serial number replaces the stored disk: the run stores a new disk under
    // a new id, takes over the old name, group and loading date, and removes the old one. The
    // volume label and the content come from the new reading.
    void update_by_serial_keeps_date_and_group() {
        int32_t group2 = Append_Group("Archive");
        Insert(Make_Medium("v1", {{"old.txt", 10}}), "FIRST", 77);
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            d.Frame->Select_Group(group2);
            // The user names the disk.
            d.Frame->Disk_Name_E->selectAll();
            QTest::keyClicks(d.Frame->Disk_Name_E, "Holiday trip");
            Click_Ok(d);
        });
        int32_t old_id = Run_Add();
        QVERIFY(old_id > 0);
        // Make the first reading older than today.
        QVERIFY(DM().CD_T.Locate("Id", TKey_Value(old_id)));
        // The flow itself stores today's date, which could not be told apart from a date set anew
        // by the update. The row is therefore changed directly in the table, to 15 March 2003.
        DM().CD_T.Edit();
        DM().CD_TLoading_Date->SetAsDateTime(EncodeDate(2003, 3, 15));
        DM().CD_T.Post();
        Events.Log.clear();

        // Declining the question changes nothing and shows no dialog.
        Insert(Make_Medium("v2", {{"new.txt", 20}, {"more.txt", 30}}), "SECOND", 77);
        // No watcher is queued for this run. If the flow opened the dialog in spite of the
        // refusal, the test would hang at it.
        Dialog_Hooks::Queue_Confirm(false);
        QCOMPARE(Run_Add(), -1);
        QCOMPARE(Dialog_Hooks::Asked_Questions(),
                 QStringList({"Disk \"Holiday trip\" is already in base! Update?"}));
        QCOMPARE(Disk_Count(), 1);

        Dialog_Hooks::Queue_Confirm(true);
        QString ok_caption, date, group, name;
        // Two watchers wait at the same time, this one and the one for the change list. Each
        // reacts to its own dialog type, so they act in the order in which the flow opens the
        // windows.
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            ok_caption = d.OK_B->text();
            name = d.Frame->Disk_Name_E->text();
            date = d.Frame->Loading_Date_E->text();
            group = d.Frame->Heading_Combo->currentText();
            Click_Ok(d);
        });
        // What changed is worked out beside the window, under a progress window of its own, and
        // shown before it is stored.
        QStringList work_shown;
        const auto started = connect(&Add_Disk_Progress(), &TAdd_Disk_Progress::Work_Started,
                                     [&] { work_shown << Add_Disk_Progress().windowTitle(); });
        QString counts;
        int rows = 0;
        When_Shown<TDisk_Changes_Dialog>([&](TDisk_Changes_Dialog& d) {
            counts = d.Counts_L->text();
            rows = d.Changes_V->model()->rowCount();
            QTest::mouseClick(d.Store_B, Qt::LeftButton);
        });
        int32_t new_id = Run_Add();
        // The progress window is shared and lives on after this test, while the connected function
        // writes to a local list. The connection therefore has to end here.
        disconnect(started);
        QVERIFY(new_id > 0 && new_id != old_id);
        QCOMPARE(work_shown, QStringList({"Changes on the disk"}));
        // The first disc held old.txt with 10 bytes, the second holds new.txt with 20 and more.txt
        // with 30. That makes two files added with 50 bytes together and one removed with 10, so
        // three rows.
        QCOMPARE(rows, 3);
        // Only the beginning is compared; the label may go on with further text, which the failure
        // message prints in full.
        QVERIFY2(
            counts.startsWith(
                "Added: 2 file(s), 0 folder(s), 50.00 bytes\nRemoved: 1 file(s), 0 folder(s), 10.00 bytes"),
            qPrintable(counts));
        QCOMPARE(ok_caption, QString("&Update in base"));
        QCOMPARE(date, QString::fromStdString(Short_Date_Str(EncodeDate(2003, 3, 15))));
        QCOMPARE(group, QString("Archive"));
        QCOMPARE(Disk_Count(), 1);
        T_Disk_Params p;
        QVERIFY(!Read_Disk_Params(old_id, p));
        QVERIFY(Read_Disk_Params(new_id, p));
        // The stored name is proposed and kept, not the new volume label.
        QCOMPARE(name, QString("Holiday trip"));
        QCOMPARE(p.Name, std::string("Holiday trip"));
        QCOMPARE(p.Volume_Label, std::string("SECOND"));
        QCOMPARE(p.Heading_ID, group2);
        QCOMPARE(p.Loading_Date, EncodeDate(2003, 3, 15));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(Files_File_Name(old_id))));
        // The old node is reported first, under the group it was stored in, so the tree never
        // shows both readings of the disk.
        QCOMPARE(Events.Log.first(), QString("remove %1/%2").arg(group2).arg(old_id));
        THeading_Info info;
        Read_Heading_Info(group2, info);
        // The old disk is taken off the group's count when the new one is added. Without that the
        // group would claim two disks.
        QCOMPARE(info.Disk_Count, 1);
    }

    // Cancel in the change list keeps the stored disk as it was; the list names each change.
    void update_change_list_cancel_keeps_the_old_disk() {
        const QString folder = Make_Medium("docs", {{"keep.txt", 5}, {"a/grow.txt", 10}, {"a/move.txt", 7}});
        Insert(folder, "DOCS", 99);
        When_Shown<TAdd_Disk>(Click_Ok);
        const int32_t old_id = Run_Add();
        QVERIFY(old_id > 0);
        // The file grows from 10 to 14 bytes and keeps its path, so it counts as changed. The list
        // shows its size as 1 Kb, because small sizes are rounded up there.
        std::ofstream((folder + "/a/grow.txt").toStdString(), std::ios::app) << "more";
        QVERIFY(QDir().mkpath(folder + "/b"));
        // The same name and size turn up in another folder, so the list gives one "moved" row with
        // the old path in column 4, not a removal and an addition. Together with the new folder b
        // and the grown file that makes three rows; keep.txt is unchanged and has none.
        QVERIFY(QFile::rename(folder + "/a/move.txt", folder + "/b/move.txt"));

        Dialog_Hooks::Queue_Confirm(true);
        When_Shown<TAdd_Disk>(Click_Ok);
        QStringList lines;
        When_Shown<TDisk_Changes_Dialog>([&](TDisk_Changes_Dialog& d) {
            QAbstractItemModel* m = d.Changes_V->model();
            // Joins columns 0, 1 and 4 with spaces. A row with nothing in column 4 ends in a
            // space, which is why the first expected line is "added b/ " with a trailing one.
            for (int r = 0; r < m->rowCount(); ++r)
                lines << m->index(r, 0).data().toString() + " " + m->index(r, 1).data().toString() + " " +
                             m->index(r, 4).data().toString();
            QTest::mouseClick(d.Cancel_B, Qt::LeftButton);
        });
        QCOMPARE(Run_Add(), -1);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("added b/ "));
        QVERIFY2(lines[1].startsWith("changed a/grow.txt 1 Kb, "), qPrintable(lines[1]));
        QCOMPARE(lines[2], QString("moved b/move.txt a/move.txt"));
        QCOMPARE(Disk_Count(), 1);
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(old_id, p));
        QVERIFY(QFileInfo::exists(QString::fromStdString(Files_File_Name(old_id))));
    }

    void typed_group_is_matched_or_created() {
        Insert(Make_Medium("m", {}), "MUSIC", 5);
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            // Sets the text as if typed, without choosing an entry of the list, so the flow has to
            // find or create the group by its name.
            d.Frame->Heading_Combo->setEditText("Holidays");
            Click_Ok(d);
        });
        int32_t first = Run_Add();
        QVERIFY(first > 0);
        T_Disk_Params p;
        Read_Disk_Params(first, p);
        QCOMPARE(QString::fromStdString(Read_Disk_Name(first)), QString("MUSIC"));
        THeading_Info info;
        QVERIFY(Read_Heading_Info(p.Heading_ID, info));
        QCOMPARE(info.Name, std::string("Holidays"));
        QCOMPARE(Last_Group, p.Heading_ID);
        QVERIFY(Events.Log.contains(QString("group Holidays %1").arg(p.Heading_ID)));

        Insert(Make_Medium("m2", {}), "MORE", 6);
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            d.Frame->Heading_Combo->setEditText("HOLIDAYS");
            Click_Ok(d);
        });
        int32_t second = Run_Add();
        T_Disk_Params q;
        Read_Disk_Params(second, q);
        // HOLIDAYS finds the group Holidays, since letter case does not count in the match. The
        // catalogue therefore ends with two groups, the one it started with and this one.
        QCOMPARE(q.Heading_ID, p.Heading_ID);
        QCOMPARE(Group_Items().size(), size_t(2));
    }

    void empty_name_is_refused() {
        Insert(Make_Medium("e", {}), "LABEL", 9);
        bool still_open = false;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            d.Frame->Disk_Name_E->clear();
            Click_Ok(d);
            // click() returns only after the dialog has dealt with the press, so its visibility
            // can be read at once. The same callback then enters a name and confirms again,
            // because its watcher acts once.
            still_open = d.isVisible();
            d.Frame->Disk_Name_E->setText("Named");
            Click_Ok(d);
        });
        int32_t id = Run_Add();
        QVERIFY(still_open);
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Disk name required!"}));
        QCOMPARE(QString::fromStdString(Read_Disk_Name(id)), QString("Named"));
    }

    void long_label_is_cut_in_the_label_only() {
        Insert(Make_Medium("l", {}), "A_VERY_LONG_VOLUME_LABEL_X", 12);
        When_Shown<TAdd_Disk>(Click_Ok);
        int32_t id = Run_Add();
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(id, p));
        // The label field keeps the first 20 characters of the 26, and the disk's name keeps them
        // all.
        QCOMPARE(p.Volume_Label, std::string("A_VERY_LONG_VOLUME_L"));
        QCOMPARE(p.Name, std::string("A_VERY_LONG_VOLUME_LABEL_X"));
    }

    void without_a_drive_a_folder_is_added_and_ok_asks_for_a_source_first() {
        // Replaces the fake made by init() with one that has no drive at all, so the dialog opens
        // with an empty list of sources and without waiting for a medium.
        Fake = std::make_shared<TFake_Drive_Backend>();
        Set_Drive_Backend(Fake);
        const QString folder = Make_Medium("Holiday", {{"a.jpg", 10}, {"b/c.jpg", 20}});
        // The volume is registered under the folder's path with a slash added, which is the form
        // the dialog gives to a chosen folder. Without the slash the fake would not know the
        // source.
        Fake->Insert(folder.toStdString() + "/", folder.toStdString(), "Holiday", 0x5EED, "EXT4", 1000, 10);
        Dialog_Hooks::Queue_File_Name(folder);
        QStringList states;
        bool still_open = false;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            states << d.OK_B->text() + (d.OK_B->isEnabled() ? " on" : " off");
            QCOMPARE(d.Path_E->count(), 0);
            Click_Ok(d); // no source at all: said so, and the dialog stays
            still_open = d.isVisible();
            QTest::mouseClick(d.Folder_B, Qt::LeftButton);
            states << d.OK_B->text() + (d.OK_B->isEnabled() ? " on" : " off");
            QCOMPARE(d.Path_E->currentText(), folder + "/");
            QCOMPARE(d.Frame->Disk_Name_E->text(), QString("Holiday"));
            QCOMPARE(d.Frame->CD_SN_E->text(), QString("00005EED"));
            Click_Ok(d);
        });
        int32_t id = Run_Add();
        QVERIFY(id > 0);
        QVERIFY(still_open);
        // OK stays enabled even while no source is given; the press itself reports what is
        // missing. Compare the unreadable medium below, where the button is disabled.
        QCOMPARE(states, QStringList({"&Add to base on", "&Add to base on"}));
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({"Path to CD required!"}));
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(id, p));
        QCOMPARE(p.FoldersCount, 1);
        QCOMPARE(p.Used_Size, int64_t(30)); // its files, not the file system it lies on

        // A drive whose medium cannot be read: the dialog shows it with OK disabled.
        auto unreadable = std::make_shared<TFake_Drive_Backend>();
        unreadable->Add_Drive(Root);
        unreadable->Insert(Root, "", "X", 1);
        Set_Drive_Backend(std::make_shared<TSlow_Backend>(unreadable, false));
        bool ok_enabled = true;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            ok_enabled = d.OK_B->isEnabled();
            d.Cancel_B->click();
        });
        QCOMPARE(Run_Add(), -1);
        QVERIFY(!ok_enabled);
        QCOMPARE(Add_Disk_Dialog().Disk_State(), No_Disk);
        // Still the one error from the first half: an unreadable medium adds no message of its
        // own.
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
    }

    // A folder's "Size used" is what the scan will store, its files, not the file system's 18 GB;
    // until it is counted the dialog says so and takes input meanwhile.
    void a_folders_used_size_is_its_files_counted_off_the_window() {
        Fake = std::make_shared<TFake_Drive_Backend>();
        const QString folder = Make_Medium("Photos", {{"a.jpg", 3'000'000}, {"b/c.jpg", 2'300'000}});
        Fake->Insert(folder.toStdString() + "/", folder.toStdString(), "Photos", 0x77, "EXT4", 20'000'000'000,
                     1'000'000'000);
        Set_Drive_Backend(std::make_shared<TSlow_Backend>(Fake)); // 500 entries, 10 ms each
        // The number is shared with the other tests, so without this reset the limit checked below
        // would include their entries.
        TSlow_Listing::Listed = 0;
        Dialog_Hooks::Queue_File_Name(folder);
        QString while_counting, typed;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            QTest::mouseClick(d.Folder_B, Qt::LeftButton);
            while_counting = d.Frame->Used_Size_L->text();
            d.Frame->Disk_Name_E->clear();
            QTest::keyClicks(d.Frame->Disk_Name_E, "Urlaub");
            typed = d.Frame->Disk_Name_E->text();
            // Typing into the name field has worked while the count was still going, so the count
            // does not hold up the window's event loop.
            QVERIFY(d.Counting_Size());
            d.Cancel_B->click(); // stops the count: the dialog does not wait for 500 entries
            QVERIFY(!d.Counting_Size());
        });
        QCOMPARE(Run_Add(), -1);
        QCOMPARE(while_counting, QString("counting\u2026"));
        QCOMPARE(typed, QString("Urlaub"));
        // A count that ran to its end would have listed all 500 entries. Fewer show that Cancel
        // reached the walk itself and did not merely close the dialog.
        QVERIFY(TSlow_Listing::Listed < 500);

        Set_Drive_Backend(Fake);
        Dialog_Hooks::Queue_File_Name(folder);
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            QTest::mouseClick(d.Folder_B, Qt::LeftButton);
            // The two files have 5,300,000 bytes, which is 5.05 Mb and is shown without the
            // fraction. The label is polled because the count finishes in the background some time
            // after the click.
            QTRY_COMPARE(d.Frame->Used_Size_L->text(), QString("5 Mb"));
            d.Cancel_B->click();
        });
        QCOMPARE(Run_Add(), -1);
    }

    void wait_dialog_cancel_and_insert() {
        // No medium: the wait dialog shows; after Cancel the add-disk dialog opens without a disk,
        // so that another source can be chosen.
        TDisk_State state = New_Disk;
        When_Shown<TInsert_Disk_Dialog>([](TInsert_Disk_Dialog& w) {
            // The timer is what looks for a medium, so it has to run while the dialog is up and be
            // stopped once the dialog has gone.
            QVERIFY(w.Timer->isActive());
            w.Cancel_B->click();
        });
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            state = d.Disk_State();
            d.Cancel_B->click();
        });
        QCOMPARE(Run_Add(), -1);
        QCOMPARE(state, No_Disk);
        QVERIFY(!Insert_Disk_Dialog().Timer->isActive());
        QCOMPARE(Disk_Count(), 0);

        // A medium inserted while it waits closes it.
        TInsert_Disk_Dialog& wait = Insert_Disk_Dialog();
        wait.Set_Drives({QString::fromStdString(Root)});
        QString folder = Make_Medium("late", {});
        int polls = 0;
        const QMetaObject::Connection counting =
            QObject::connect(wait.Timer, &QTimer::timeout, [&] { ++polls; });
        // Wait_For_Disk blocks, so the medium has to arrive from a timer that fires within its
        // event loop. The folder is made beforehand, which leaves only the insertion for that
        // moment.
        QTimer::singleShot(100, [&] { Insert(folder, "LATE", 1); });
        // Closed by itself (a poll, or a mount seen meanwhile), never by the user.
        QVERIFY(wait.Wait_For_Disk(0));
        // With the medium in the drive it returns without showing itself or polling.
        polls = 0;
        QVERIFY(wait.Wait_For_Disk(0));
        QCOMPARE(polls, 0);
        QVERIFY(!wait.isVisible());
        // The timer belongs to the shared waiting dialog and would otherwise go on counting into a
        // local variable that no longer exists.
        QObject::disconnect(counting);
    }

    void cancelled_scan_adds_nothing_and_keeps_the_old_disk() {
        Insert(Make_Medium("keep", {{"k", 1}}), "KEEP", 31);
        When_Shown<TAdd_Disk>(Click_Ok);
        int32_t old_id = Run_Add();
        QVERIFY(old_id > 0);
        Events.Log.clear();

        // The slow backend wraps the same fake, so the medium still has serial number 31 and the
        // run is an update of the disk just stored.
        Set_Drive_Backend(std::make_shared<TSlow_Backend>(Fake));
        Dialog_Hooks::Queue_Confirm(true);
        When_Shown<TAdd_Disk>(Click_Ok);
        bool responsive = false;
        QMetaObject::Connection c =
            QObject::connect(&Add_Disk_Progress(), &TAdd_Disk_Progress::Scan_Started, [&] {
                // Pressed from a timer and not from the signal itself, so the press happens while
                // the walk is under way. After 50 ms only a few of the 500 entries have been read.
                QTimer::singleShot(50, [&] {
                    responsive = true; // timers run while the walk goes on
                    QCOMPARE(Add_Disk_Progress().windowTitle(), QString("Reading a disk"));
                    Add_Disk_Progress().Cancel_Button()->click();
                });
            });
        TSlow_Listing::Listed = 0;
        QCOMPARE(Run_Add(), -1);
        QObject::disconnect(c);
        QVERIFY(responsive);
        QVERIFY(TSlow_Listing::Listed < 500); // the walk stopped early
        QCOMPARE(Disk_Count(), 1);
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(old_id, p));
        QVERIFY(QFileInfo::exists(QString::fromStdString(Files_File_Name(old_id))));
        QVERIFY(Events.Log.isEmpty());
        QCOMPARE(
            Dialog_Hooks::Shown_Infos(),
            QStringList(
                {"Reading the disk was cancelled. The disk \"KEEP\" stays in the catalogue as it was."}));
    }

    // The medium goes away before "Update in base" is pressed, or between opening it and listing
    // its root (a folder moved away while it was counted): the stored disk stays whole, and the
    // user is told so.
    void update_whose_source_goes_away_keeps_the_old_disk_and_says_so() {
        Insert(Make_Medium("kept", {{"a/k", 1}, {"b/l", 2}}), "KEPT", 41);
        When_Shown<TAdd_Disk>(Click_Ok);
        const int32_t old_id = Run_Add();
        QVERIFY(old_id > 0);
        // The bytes of the folder table before the failed updates. Comparing the whole file later
        // shows more than reading the disk's record would: the table was not rewritten even with
        // equal counts.
        const QByteArray folders = [&] {
            QFile f(QString::fromStdString(Folders_File_Name(old_id)));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        class TVanishing_Medium : public TMedium_Reader {
        public:
            std::unique_ptr<TFolder_Listing> Open_Root() override { return nullptr; }
        };
        // Volume data still comes from the fake, so the dialog opens as for an ordinary update.
        // Opening the medium succeeds too, and only the listing of its root fails.
        class TVanishing_Backend : public TSlow_Backend {
        public:
            using TSlow_Backend::TSlow_Backend;
            std::unique_ptr<TMedium_Reader> Open_Medium(const std::string&) override {
                return std::make_unique<TVanishing_Medium>();
            }
        };
        const QString told =
            QString::fromStdString("\"" + Root +
                                   "\" can no longer be read: it was taken out, moved or "
                                   "unmounted. The disk \"KEPT\" stays in the catalogue as it was.");
        // The first round ejects the medium while the dialog is open. In the second the medium
        // stays in, and the backend yields no root. Both have to end with the same message and the
        // same untouched disk.
        for (bool before_the_button : {true, false}) {
            // Starts the record of shown errors afresh, so each round can compare it with a list
            // of exactly one message.
            Dialog_Hooks::Enable(true);
            Events.Log.clear();
            if (!before_the_button) Set_Drive_Backend(std::make_shared<TVanishing_Backend>(Fake));
            Dialog_Hooks::Queue_Confirm(true);
            QString ok_caption;
            When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
                ok_caption = d.OK_B->text();
                if (before_the_button) Fake->Eject(Root);
                QTest::mouseClick(d.OK_B, Qt::LeftButton);
            });
            QCOMPARE(Run_Add(), -1);
            QCOMPARE(ok_caption, QString("&Update in base"));
            QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({told}));
            QVERIFY(Events.Log.isEmpty());
            QCOMPARE(Disk_Count(), 1);
            T_Disk_Params p;
            QVERIFY(Read_Disk_Params(old_id, p));
            QCOMPARE(p.FoldersCount, 2);
            QFile f(QString::fromStdString(Folders_File_Name(old_id)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), folders);
            Set_Drive_Backend(Fake);
            // Puts the ejected medium back for the second round. Its folder still exists, so it is
            // inserted again without being rebuilt.
            Insert(Media->path() + "/kept", "KEPT", 41);
        }
    }

    // The walk runs on a worker thread; its failure must reach the user, not end the program or
    // leave half a disk behind.
    void a_walk_failing_on_the_worker_is_reported_and_adds_nothing() {
        Insert(Make_Medium("bad", {{"b", 1}}), "BAD", 77);
        Set_Drive_Backend(std::make_shared<TSlow_Backend>(Fake));
        TSlow_Listing::Listed = 0;
        TSlow_Listing::Fail_At = 3;
        When_Shown<TAdd_Disk>(Click_Ok);
        int32_t added = 0;
        QString error;
        // The failure may come out of Run_Add as an exception or be shown as an error on the way.
        // Both are accepted, and the check below looks for the message in either place.
        try {
            added = Run_Add();
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Reset before the first check, because a failed check leaves the test at once and the
        // static value would then break the slow listings of later tests.
        TSlow_Listing::Fail_At = -1;
        // Covers both ways out: 0 if an exception kept the assignment from happening, or the -1 of
        // a run that stored nothing.
        QVERIFY(added <= 0);
        QVERIFY2(error.contains("Read error on the medium") ||
                     Dialog_Hooks::Shown_Errors().join("|").contains("Read error on the medium"),
                 qPrintable(error + " / " + Dialog_Hooks::Shown_Errors().join("|")));
        QCOMPARE(Disk_Count(), 0);
        QVERIFY(!Add_Disk_Progress().isVisible());
    }

    void image_file_is_read_like_a_disc() {
        // No medium in the drive: cancel the wait, then take an image through the button.
        Insert(Make_Medium("cd", {}), "CD", 1);
        const std::string image = Media->path().toStdString() + "/backup.iso";
        // The fake answers for this path with the content of the folder "iso". No image file is
        // written, since the name serves only as the key of the source.
        Fake->Insert(image, Make_Medium("iso", {{"x/y.txt", 5}}).toStdString(), "BACKUP", 0xCAFE, "CDFS",
                     2'000'000, 0);
        Dialog_Hooks::Queue_File_Name(QString::fromStdString(image));
        QString name;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            d.Image_B->click();
            // The button has already read the new source when click() returns: the proposed name
            // is now BACKUP and no longer the label CD of the disc in the drive.
            name = d.Frame->Disk_Name_E->text();
            Click_Ok(d);
        });
        int32_t id = Run_Add();
        QCOMPARE(name, QString("BACKUP"));
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(id, p));
        QCOMPARE(p.CD_SN, 0xCAFE);
        QCOMPARE(p.FoldersCount, 1);
    }

    // On a full file system the properties dialog's change is refused whole: the error says that
    // nothing changed, and the tables and the tree keep the disk's name and group.
    void disk_properties_refused_by_a_failed_write_change_nothing() {
        Insert(Make_Medium("d", {}), "DISK", 3);
        When_Shown<TAdd_Disk>(Click_Ok);
        const int32_t id = Run_Add();
        const int32_t g2 = Append_Group("Second");
        Events.Log.clear();
        When_Shown<TEdit_Disk>([&](TEdit_Disk& e) {
            e.Frame->Disk_Name_E->setText("Renamed");
            e.Frame->Select_Group(g2);
            e.OK_B->click();
        });
        bool refreshed = false;
        {
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            // With 0 no rename gets through, so the change fails when the first written file is to
            // take its final name.
            io.Fail_Renames_After(0);
            // Run_Command turns the failure into a shown error and returns false. The refresh
            // function is for a change that succeeded and must not have been called.
            QVERIFY(!Run_Command(
                [&] { Edit_Disk_Properties(nullptr, id, Info_Shown, [&] { refreshed = true; }); }));
        }
        QVERIFY(!refreshed);
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY(Dialog_Hooks::Shown_Errors()[0].contains(QString::fromStdString(Nothing_Changed_Text())));
        QVERIFY(Events.Log.isEmpty());
        T_Disk_Params p;
        QVERIFY(Read_Disk_Params(id, p));
        QCOMPARE(p.Name, std::string("DISK"));
        QCOMPARE(p.Heading_ID, 1);
        THeading_Info info;
        QVERIFY(Read_Heading_Info(g2, info));
        QCOMPARE(info.Disk_Count, 0);
    }

    void disk_properties_change_name_group_and_description() {
        Insert(Make_Medium("d", {}), "DISK", 3);
        When_Shown<TAdd_Disk>(Click_Ok);
        int32_t id = Run_Add();
        int32_t g2 = Append_Group("Second");
        Events.Log.clear();
        When_Shown<TEdit_Disk>([&](TEdit_Disk& e) {
            QCOMPARE(e.Frame->Disk_Name_E->text(), QString("DISK"));
            QCOMPARE(e.Frame->CD_SN_E->text(), QString("00000003"));
            e.Frame->Disk_Name_E->setText("Renamed");
            e.Frame->Select_Group(g2);
            e.Frame->CD_Descript_E->setPlainText("one\ntwo");
            e.OK_B->click();
        });
        bool refreshed = false;
        QVERIFY(Edit_Disk_Properties(nullptr, id, Info_Shown, [&] { refreshed = true; }));
        QVERIFY(refreshed);
        T_Disk_Params p;
        Read_Disk_Params(id, p);
        QCOMPARE(p.Name, std::string("Renamed"));
        QCOMPARE(p.Heading_ID, g2);
        QCOMPARE(p.Descript, std::string("one\r\ntwo"));
        // A change of group is reported as a removal from the old group followed by an addition to
        // the new one, already under the new name. The last 0 is the folder count of the empty
        // disc.
        QCOMPARE(Events.Log, QStringList({QString("remove 1/%1").arg(id),
                                          QString("add %1/%2 Renamed 0").arg(g2).arg(id)}));

        When_Shown<TEdit_Disk>([](TEdit_Disk& e) { e.Cancel_B->click(); });
        QVERIFY(!Edit_Disk_Properties(nullptr, id, Info_Shown));
    }

    void main_window_commands_run_the_flows() {
        TMainForm_CD form;
        // The main window keeps the choice to show the disk info in this member. Set to true, it
        // makes the dialog open with Sub_Group visible, without a press on the mode button.
        form.CD_Prop_Adv_Add = true;
        int refreshed = 0;
        // Counts the refreshes that the main window asks for after a disk was added or edited. The
        // function is held globally and refers to a local, so it is removed again at the end, as
        // is the selection source.
        Set_After_Disk_Change([&] { ++refreshed; });
        Insert(Make_Medium("w", {}), "WIRED", 11);
        When_Shown<TAdd_Disk>([](TAdd_Disk& d) {
            QVERIFY(d.Frame->Sub_Group->isVisibleTo(&d));
            d.OK_B->click();
        });
        form.Add_Disk_A->trigger();
        QCOMPARE(Disk_Count(), 1);
        QCOMPARE(form.Last_Used_Group, 1);
        QCOMPARE(refreshed, 1);

        // Properties on the disk in the tree opens the disk-properties dialog.
        DM().CD_T.First();
        const int32_t id = DM().CD_TId->AsInteger();
        // Stands in for the tree: the command asks this function what is selected, so the test
        // needs no real node for the disk.
        Set_Selection_Source([id] {
            TQuick_Selection s;
            s.Tree_Has_Focus = true;
            s.Node_Kind = ok_Disk;
            s.Disk_Id = id;
            return s;
        });
        When_Shown<TEdit_Disk>([](TEdit_Disk& e) {
            e.Frame->Disk_Name_E->setText("Wired");
            e.OK_B->click();
        });
        // Triggering a disabled QAction does nothing, so it is enabled by hand and does not depend
        // on a selection change in the window.
        form.Properties_A->setEnabled(true);
        form.Properties_A->trigger();
        QCOMPARE(QString::fromStdString(Read_Disk_Name(id)), QString("Wired"));
        QCOMPARE(refreshed, 2);
        Set_Selection_Source({});
        Set_After_Disk_Change({});
    }

    void progress_gauge_counts_whole_megabytes_and_switches_modes() {
        TAdd_Disk_Progress progress;
        progress.Start_Gauge(5'500'000);
        QCOMPARE(progress.Mode(), 0);
        QCOMPARE(progress.windowTitle(), QString("Reading a disk"));
        // One unit of the gauge is a whole million bytes, so 5,500,000 gives a maximum of 5.
        QCOMPARE(progress.Gauge()->maximum(), 5);
        progress.Step_Gauge(1'999'999);
        // The bytes are added up before they are divided: 1,999,999 + 1,000,001 makes 3 units.
        // Cutting each step by itself would give 1 + 1 = 2.
        progress.Step_Gauge(1'000'001);
        // The gauge is redrawn a little after the step, not within the call, so its value is
        // polled.
        QTRY_COMPARE(progress.Gauge()->value(), 3);
        progress.Step_Gauge(50'000'000); // never past the maximum
        QTRY_COMPARE(progress.Gauge()->value(), 5);
        progress.Start_Gauge(999'999);
        QCOMPARE(progress.Gauge()->text(), QString("0%"));
        progress.Step_Gauge(3'000'000);
        // Under a million bytes the maximum is 0, and the text has to stay at 0%. As it is 0%
        // already, polling would pass before the delayed redraw; a fixed wait checks it
        // afterwards.
        QTest::qWait(80);
        QCOMPARE(progress.Gauge()->text(), QString("0%"));

        progress.Show_Progress_Text("Archiving", "files_3.dat");
        QCOMPARE(progress.Mode(), 1);
        QCOMPARE(progress.windowTitle(), QString("Archiving"));
        QVERIFY(progress.Gauge()->isHidden());
        QVERIFY(!progress.Text_Label()->isHidden());
        QCOMPARE(progress.Text_Label()->text(), QString("files_3.dat"));
        progress.Close_Progress();
        QVERIFY(!progress.isVisible());
    }

    void progress_window_shows_what_the_scan_has_read() {
        TAdd_Disk_Progress progress;
        progress.Start_Gauge(10'000'000);
        QVERIFY(progress.Folders_Label()->isVisibleTo(&progress));
        TScan_Counts counts;
        counts.Bytes = 4'000'000;
        counts.Folders = 12;
        counts.Files = 3456;
        counts.Folder = "/photos/2024";
        progress.Scan_Step(counts);
        // The labels are brought up to date together and with a delay. Once the first shows the
        // new number the others can be compared directly. QLocale is used on both sides, because
        // the digit grouping depends on the system's language.
        QTRY_COMPARE(progress.Folders_Label()->text(), "Folders: " + QLocale().toString(12));
        QCOMPARE(progress.Files_Label()->text(), "Files: " + QLocale().toString(3456));
        QCOMPARE(progress.Folder_Label()->text(), QString("/photos/2024"));
        QVERIFY(progress.Time_Label()->text().startsWith("Time left: "));
        counts.Counting = true;
        progress.Scan_Step(counts);
        QTRY_COMPARE(progress.Time_Label()->text(), QString("Counting the files to read..."));
        progress.Show_Progress_Text("Archiving", "files_3.dat");
        QVERIFY(!progress.Folders_Label()->isVisibleTo(&progress));
        progress.Close_Progress();

        // A plain folder is counted first, so its gauge ends at the sum of its files (3 MB), not
        // at the size of the file system that holds it.
        Insert(Make_Medium("counted", {{"a/one", 1'500'000}, {"a/b/two", 1'600'000}, {"three", 10}}), "C", 5,
               900'000'000'000);
        TAdd_Disk_Progress& window = Add_Disk_Progress();
        TScan_Run run = window.Run_Scan(Root, -1);
        QVERIFY(run.End == TScan_End::Complete && run.Scan.Module);
        QCOMPARE(window.Gauge()->value(), window.Gauge()->maximum());
        // a and a/b are the two folders, and the root is not counted. The files have 3,100,010
        // bytes together, far below the 900,000,000,000 given as the volume's size.
        QCOMPARE(window.Folders_Label()->text(), "Folders: " + QLocale().toString(2));
        QCOMPARE(window.Files_Label()->text(), "Files: " + QLocale().toString(3));
        QCOMPARE(window.Time_Label()->text(), QString("Time left: 0 s"));
    }

    // A counted folder's gauge weighs files as well as bytes: a folder of empty files moves it.
    void the_gauge_of_empty_files_moves() {
        TAdd_Disk_Progress progress;
        progress.Start_Gauge(0);
        TScan_Counts counts;
        counts.Counting = true;
        counts.Files = 400;
        progress.Scan_Step(counts); // the counting pass found 400 files of 0 bytes
        counts.Counting = false;
        counts.Files = 100;
        progress.Scan_Step(counts);
        QTRY_VERIFY(progress.Gauge()->value() > 0);
        // The counting pass found 400 files, and 100 of them are read, so the gauge stands at a
        // quarter. The bytes remain 0 throughout, so this movement comes from the files alone.
        QCOMPARE(progress.Gauge()->value() * 4, progress.Gauge()->maximum());
        counts.Files = 400;
        progress.Scan_Step(counts);
        QTRY_COMPARE(progress.Gauge()->value(), progress.Gauge()->maximum());
        progress.Close_Progress();

        // Through the whole scan of such a folder, from the counting to its end.
        Insert(Make_Medium("empty", {{"a", 0}, {"b", 0}, {"c/d", 0}}), "E", 6);
        TAdd_Disk_Progress& window = Add_Disk_Progress();
        TScan_Run run = window.Run_Scan(Root, -1);
        QVERIFY(run.End == TScan_End::Complete);
        // Without this the next comparison would prove nothing, as an empty gauge with 0 of 0
        // passes it too.
        QVERIFY(window.Gauge()->maximum() > 0);
        QCOMPARE(window.Gauge()->value(), window.Gauge()->maximum());
    }

    void frame_hides_and_shows_disk_info() {
        TDisks_Attr_Frame frame;
        // Where the description goes is the layout's test; here the controls that show.
        frame.Set_Info_Shown(false);
        // isHidden() tells what the frame set for each control. isVisible() would be false for all
        // of them here, because the frame itself is never shown.
        QVERIFY(frame.Sub_Group->isHidden());
        QVERIFY(frame.S_Mode_B->isHidden() && !frame.A_Mode_B->isHidden());
        frame.Set_Info_Shown(true);
        QVERIFY(!frame.Sub_Group->isHidden());
        QVERIFY(!frame.S_Mode_B->isHidden() && frame.A_Mode_B->isHidden());
    }

    void quick_info_status_and_properties() {
        // A group with two disks of 700 MB.
        for (uint32_t serial : {1u, 2u}) {
            // 700 << 20 is 734,003,200 bytes, or 700 Mb. The two disks make 1400 Mb, which is 1.37
            // Gb in the group's row below.
            Insert(Make_Medium(QString::number(serial), {}), "CD" + std::to_string(serial), serial,
                   700ull << 20);
            When_Shown<TAdd_Disk>(Click_Ok);
            QVERIFY(Run_Add() > 0);
        }
        TQuick_Info_Panel panel;
        TQuick_Selection group;
        group.Tree_Has_Focus = true;
        group.Node_Kind = ok_Group;
        group.Node_Text = "Films";
        group.Group_Id = 1;
        QCOMPARE(Show_Quick_Info(panel, group, true), sk_Group_In_Tree);
        QCOMPARE(panel.Selected_Title_E->text(), QString("group:"));
        QCOMPARE(panel.Selected_Name_E->text(), QString("Films"));
        QCOMPARE(panel.Row_Titles(), QString("disks:\r\nsize:\r\ncreated:"));
        // The last row is the group's creation date, which depends on the day the test runs, so
        // the comparison stops before it.
        QVERIFY(panel.Row_Values().startsWith("2\r\n1.37 Gb\r\n"));
        QVERIFY(panel.Info_Image->pixmap().isNull() == false);

        // Properties of the group show the panel's rows on the group page alone.
        When_Shown<TFile_Property>([](TFile_Property& f) {
            QCOMPARE(f.Pages->count(), 1);
            QCOMPARE(f.Pages->currentWidget(), f.Group_TabSheet);
            QCOMPARE(f.Group_E->text(), QString("Films"));
            QCOMPARE(f.Group_Row_L[1]->text(), QString("size:"));
            QCOMPARE(f.Group_Row_E[1]->text(), QString("1.37 Gb"));
            f.Ok_B->click();
        });
        int edited = 0;
        Properties_AExecute(nullptr, panel, group, [&](int32_t) { ++edited; });
        // The function passed in is for editing a disk. A group gets the properties dialog
        // instead, so it must not be called.
        QCOMPARE(edited, 0);

        // Three files selected in the list.
        TQuick_Selection files;
        files.List_Has_Focus = true;
        files.Node_Kind = ok_Folder;
        for (int size : {1000, 2000, 3000}) {
            TList_Item item;
            item.Caption = QString("f%1").arg(size);
            item.Size = size;
            files.Selected << item;
        }
        QCOMPARE(Show_Quick_Info(panel, files, false), sk_Several);
        QCOMPARE(panel.Selected_Title_E->text(), QString("group of objects:"));
        // 1000 + 2000 + 3000 is 6000 bytes, and 6000 / 1024 gives 5.86 Kb. The panel and the
        // status bar have to show the same sum.
        QCOMPARE(panel.Row_Values(), QString("3\r\n5.86 Kb"));
        QCOMPARE(Status_Text(files), QString("Objects: 3 Size: 5.86 Kb"));
        // Properties with several items does nothing (a dialog would block here).
        Properties_AExecute(nullptr, panel, files, [&](int32_t) { ++edited; });

        // Nothing selected in a list of 12 rows; then a disk item dispatches to the disk flow.
        TQuick_Selection none;
        none.List_Count = 12;
        none.List_Total = 12 * 1024;
        // With nothing selected the status bar speaks of the whole list and takes the number and
        // the total from List_Count and List_Total.
        QCOMPARE(Status_Text(none), QString("Objects: 12 Size: 12.00 Kb"));
        TQuick_Selection disk = files;
        // Copied from the three files for the list's focus, then reduced to a single item. One
        // item of kind disk is described as a disk, where several items gave only a count and a
        // sum.
        disk.Selected = {TList_Item{}};
        disk.Selected[0].Kind = ok_Disk;
        disk.Selected[0].Id = 2;
        disk.Selected[0].Caption = "CD2";
        QCOMPARE(Show_Quick_Info(panel, disk, false), sk_Disk_In_List);
        QCOMPARE(panel.Row_Titles(), QString("label:\r\ntype:\r\nsize:\r\nadded:"));
        QCOMPARE(panel.Row_Values().section("\r\n", 0, 2), QString("CD2\r\nCD-R\r\n700 Mb"));
        int32_t edited_id = 0;
        // For a disk no dialog opens here; its id is passed to the function given, which in the
        // program leads to the disk-properties flow.
        Properties_AExecute(nullptr, panel, disk, [&](int32_t id) { edited_id = id; });
        QCOMPARE(edited_id, 2);

        // A folder among the hits: the date row first.
        TQuick_Selection hit;
        // There is no focus and no node in this selection: the item comes from a search result,
        // and its own fields supply the rows. The 2048 bytes appear as 2 Kb in the second row,
        // after the date.
        hit.Search_Mode = true;
        TList_Item folder;
        folder.Kind = ok_Folder;
        folder.Caption = "docs";
        folder.Date = EncodeDate(2003, 3, 15);
        folder.Size = 2048;
        folder.Sub_Files = 3;
        hit.Selected << folder;
        When_Shown<TFile_Property>([](TFile_Property& f) {
            QCOMPARE(f.Pages->currentWidget(), f.Folder_TabSheet);
            QCOMPARE(f.Pages->tabText(0), QString("folder:"));
            QCOMPARE(f.Folder_Row_L[0]->text(), QString("created:"));
            QCOMPARE(f.Folder_Row_E[1]->text(), QString("2 Kb"));
            f.Ok_B->click();
        });
        Properties_AExecute(nullptr, panel, hit, {});
    }

    // Pictures for the documentation, saved only when ZAVRIN_SHOT_DIR names a folder.
    void screenshots() {
        const QString dir = qEnvironmentVariable("ZAVRIN_SHOT_DIR");
        if (dir.isEmpty()) QSKIP("ZAVRIN_SHOT_DIR not set");
        Append_Group("Photos");
        Insert(Make_Medium("s", {{"a/b.jpg", 10}}), "HOLIDAY_2003", 0x3A5C0F12, 650'000'000);
        // Opens the dialog with the disk info visible, so that the picture includes it.
        Info_Shown = true;
        When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            QVERIFY(test::Save_Window_Picture(d, dir, "add-disk"));
            d.OK_B->click();
        });
        const int32_t id = Run_Add();
        QVERIFY(id > 0);

        TQuick_Info_Panel panel;
        TQuick_Selection disk;
        disk.Tree_Has_Focus = true;
        disk.Node_Kind = ok_Folder;
        disk.Node_Text = "a";
        disk.Disk_Id = id;
        disk.Folder_Id = 1;
        Show_Quick_Info(panel, disk, true);
        When_Shown<TFile_Property>([&](TFile_Property& f) {
            QVERIFY(test::Save_Window_Picture(f, dir, "properties"));
            f.Ok_B->click();
        });
        Properties_AExecute(nullptr, panel, disk, {});

        // The scan's progress window halfway through a disk: 2 seconds in, so it tells the time left.
        TAdd_Disk_Progress progress;
        progress.Start_Gauge(650'000'000);
        TScan_Counts counts;
        counts.Bytes = 120'000'000;
        counts.Folders = 214;
        counts.Files = 3'187;
        counts.Folder = "/DCIM/2003_07 Summer holiday/Day 3 - beach";
        progress.Scan_Step(counts);
        // The remaining time is worked out from the time passed, so the window needs real seconds
        // between the two reports.
        QTest::qWait(2100);
        counts.Bytes = 240'000'000;
        counts.Files = 5'902;
        progress.Step_Gauge(counts.Bytes);
        progress.Scan_Step(counts);
        // Lets the delayed update of the gauge and labels reach the screen before the picture is
        // taken.
        QTest::qWait(250);
        QVERIFY(test::Save_Window_Picture(progress, dir, "scan-progress"));
        progress.Close_Progress();
    }
};

// Creates the QApplication that the widgets need and runs the private slots of the class. The
// class is declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TAdd_Disk_Test)
#include "test_add_disk.moc"
