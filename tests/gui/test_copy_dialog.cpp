// Copying from disks through the copy dialog with the fake drives: the disk order and meter, the
// serial check (no disk, another disk, a changed label), Skip disk, the target edit, the overwrite
// question, a cancelled copy, a scratched file in an image chosen with "Image...", and Execute.

#include "../core/volume_test_util.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Messages.h"
#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_Copy_Progress.h"
#include "U_CD_Folder_Reader.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Select_CDDrive.h"
#include "U_CD_ShellOp.h"
#include "U_CD_Source_Chooser.h"
#include "fake/U_CD_Fake_Drives.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <fstream>

using namespace zavrin;

namespace {

// The tests build media in a temporary folder, record them in a fresh catalogue with Catalogue,
// turn catalogue paths into a Selection with Record, and hand that to Execute_Copy. The dialog
// blocks its caller, so the clicks are prepared beforehand in a When_Shown callback, and the
// answers to questions are queued in Dialog_Hooks and Copy_Hooks. Insert sets what the fake drive
// holds at the moment OK is pressed. Results are then read from the target folder and from the
// texts the hooks recorded. init renews the folders, the catalogue and the drive before each test,
// while the dialog and the progress window carry over.
const std::string Root = "/media/cdrom0/";

// Meets the progress parameter of Add_Disk_To_Base with empty callbacks, so that cataloguing a
// test medium opens no gauge window.
class TNo_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
};

// A file that cannot be opened gives "<missing>", so a failed comparison tells a file that is not
// there from one that is empty, which gives an empty string.
QString Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

bool Has_Temp_Files(const QString& folder) {
    // The hidden and system filters keep a leftover in the list even when its name starts with a
    // dot, which a plain listing would leave out. Sub folders are not searched.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(Copy_Temp_Prefix)) return true;
    return false;
}

// A slow medium, so that a picture can be taken while the copy runs.
class TSlow_Source : public TCopy_Source {
public:
    explicit TSlow_Source(std::unique_ptr<TCopy_Source> inner) : Inner(std::move(inner)) {}
    // A null root is passed on as null instead of being wrapped, so the caller still sees the
    // failure and the inner source's error text. Open_Folder and Open_File do the same, and
    // because each level wraps what it opens, the delay reaches files at any depth.
    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        auto root = Inner->Open_Root(error);
        return root ? std::make_unique<TFolder>(std::move(root)) : nullptr;
    }

private:
    struct TFile : TSource_File {
        explicit TFile(std::unique_ptr<TSource_File> inner) : Inner(std::move(inner)) {}
        // Waits 20 ms and then hands over at most 64 KB, so a larger request gets a short read and
        // the caller has to ask again. That is about 3 MB a second: a file of 20 MB takes at least
        // 320 reads, or 6.4 seconds, which leaves ample time for a picture.
        long long Read(void* buf, size_t n, std::string& error) override {
            QThread::msleep(20);
            return Inner->Read(buf, std::min<size_t>(n, 64 << 10), error);
        }
        std::unique_ptr<TSource_File> Inner;
    };
    struct TFolder : TSource_Folder {
        explicit TFolder(std::unique_ptr<TSource_Folder> inner) : Inner(std::move(inner)) {}
        // The entries are the inner folder's own, passed on unchanged, so Open_Folder and
        // Open_File can give them back to the inner folder as they are.
        bool List(std::vector<TSource_Entry>& out, std::string& error) override {
            return Inner->List(out, error);
        }
        std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& e, std::string& error) override {
            auto sub = Inner->Open_Folder(e, error);
            return sub ? std::make_unique<TFolder>(std::move(sub)) : nullptr;
        }
        std::unique_ptr<TSource_File> Open_File(const TSource_Entry& e, std::string& error) override {
            auto file = Inner->Open_File(e, error);
            return file ? std::make_unique<TFile>(std::move(file)) : nullptr;
        }
        std::unique_ptr<TSource_Folder> Inner;
    };
    std::unique_ptr<TCopy_Source> Inner;
};

} // namespace

class TCopy_Dialog_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;
    // Db holds the catalogue, Media the made-up disks and Target the copies. Assigning a new
    // folder in init deletes the one before it with all its files.
    std::unique_ptr<QTemporaryDir> Db, Media, Target;
    // Set_Drive_Backend gets the same object, so a test can change the disk through this pointer
    // while the dialog is open.
    std::shared_ptr<TFake_Drive_Backend> Fake;
    TCopy_Selection Selection; // what the window would have chosen

    // Paths may contain sub folders, as "Music/Old/song.mp3" does: the parent folder is made
    // before the file, because std::ofstream creates no folders. The returned folder serves both
    // Catalogue and Insert.
    QString Make_Medium(const QString& name, const QList<QPair<QString, QByteArray>>& files) {
        const QString folder = Media->path() + "/" + name;
        QDir().mkpath(folder);
        for (const auto& [path, bytes] : files) {
            const QString full = folder + "/" + path;
            QDir().mkpath(QFileInfo(full).path());
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete on disk before anything catalogues or copies it. Binary mode keeps the
            // bytes as given.
            std::ofstream(full.toStdString(), std::ios::binary) << bytes.toStdString();
        }
        return folder;
    }
    // Catalogues a medium as a disk of group 1 with this serial number and label.
    int32_t Catalogue(TMedium_Reader& medium, const std::string& name, uint32_t serial) {
        T_Disk_Params params;
        params.Name = name;
        params.Volume_Label = name;
        params.Heading_ID = 1;
        // The field is signed, so a serial of 0x80000000 or more is stored as a negative number
        // with the same bits. To be accepted as this disk, a medium must be given the same serial
        // in Insert.
        params.CD_SN = int32_t(serial);
        TNo_Progress progress;
        const int32_t id = Add_Disk_To_Base(params, medium, progress);
        Save_Disks();
        return id;
    }
    // A folder that cannot be opened gives -1 instead of a disk id.
    int32_t Catalogue(const QString& folder, const std::string& name, uint32_t serial) {
        auto medium = Open_Folder_Medium(folder.toStdString());
        return medium ? Catalogue(*medium, name, serial) : -1;
    }
    // The record of a folder or file of a disk, found by its path.
    static T_Selected_Files_For_Copy_Rec Record(int32_t disk, const std::string& path, int index = 0) {
        TCopy_Item item;
        // A path that is not in the catalogue gives a default record and no test failure, so a
        // mistyped path shows only later, in the results of the copy.
        if (Find_Copy_Item(disk, path, TWant::Any, item) != TFind_Item::Found) return {};
        // The name is what follows the last slash: "/Music/Old" gives "Old". A path without a
        // slash is taken whole, since npos + 1 is 0.
        return {item.Is_Folder, index, disk, item.Id, path.substr(path.rfind('/') + 1)};
    }
    // Label and serial are stated here and not taken from the folder, so a test can pair the right
    // files with a wrong label, or the right label with a wrong serial.
    void Insert(const QString& source, const std::string& label, uint32_t serial) {
        Fake->Insert(Root, source.toStdString(), label, serial);
    }
    QString Target_Path(const QString& rel = {}) const {
        return rel.isEmpty() ? Target->path() : Target->path() + "/" + rel;
    }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    // The user dialogs were set to the address of a member of this object, and the other hooks are
    // global too, so they are taken back before the object is destroyed.
    void cleanupTestCase() {
        Set_User_Dialogs(nullptr);
        Set_Drive_Backend(nullptr);
        Set_Run_Hook(nullptr);
        Close_Catalogue();
    }
    void init() {
        Dialog_Hooks::Enable(true);
        // Tests check the exact number of questions asked and queue answers by position, so
        // nothing may be left over from the test before.
        Copy_Hooks::Clear();
        Db = std::make_unique<QTemporaryDir>();
        Media = std::make_unique<QTemporaryDir>();
        Target = std::make_unique<QTemporaryDir>();
        // The old catalogue is closed before the path changes, and the load comes after it, so
        // that the new catalogue is read from the new, empty folder.
        Close_Catalogue();
        Set_DB_Path(Db->path().toStdString());
        Load_Catalogue();
        Fake = std::make_shared<TFake_Drive_Backend>();
        Fake->Add_Drive(Root);
        Set_Drive_Backend(Fake);
        Selection.clear();
    }

    void disks_are_asked_for_in_order_with_their_meter() {
        const QString m1 = Make_Medium("one", {{"readme.txt", "first disk"}});
        const QString m2 = Make_Medium("two", {{"Music/Old/song.mp3", "la la"}, {"b.txt", "bee"}});
        const int32_t d1 = Catalogue(m1, "ONE", 0x111), d2 = Catalogue(m2, "TWO", 0x222);
        QVERIFY(d1 > 0 && d2 > d1);
        // Hits in the order disk 2, disk 1, disk 2.
        Selection = {Record(d2, "/Music/Old", 0), Record(d1, "/readme.txt", 1), Record(d2, "/b.txt", 2)};
        // Brings the records of one disk together, so that no disk is asked for twice: hits on
        // disks 2, 1, 2 become the disk list 1, 2.
        Sort_By_Disk(Selection);
        const std::vector<int32_t> disks = Copy_Disk_List(Selection);
        QCOMPARE(disks, (std::vector<int32_t>{d1, d2}));

        QStringList seen;
        // Set before Execute_Copy, because the checks after that call count on the dialog having
        // closed. The one callback plays the whole dialogue, from the first disk to the last.
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            seen << d.DiskoMetr->text() + "|" + d.Disk_Name_E->text();
            Insert(m1, "ONE", 0x111);
            // The copy of this disk is finished when click() returns: the next line already reads
            // the meter and the name of the second disk.
            d.Ok_B->click();
            seen << d.DiskoMetr->text() + "|" + d.Disk_Name_E->text();
            Insert(m2, "TWO", 0x222);
            d.Ok_B->click();
            seen << (d.isVisible() ? "open" : "closed");
        });
        Select_CDDrive().Execute_Copy(Selection, disks, Target_Path());
        QCOMPARE(seen, QStringList({" disk: 1 of 2|ONE", " disk: 2 of 2|TWO", "closed"}));
        QCOMPARE(Read(Target_Path("readme.txt")), QString("first disk"));
        // A chosen folder arrives under its own name, without its parents: "/Music/Old" becomes
        // "Old" in the target, not "Music/Old".
        QCOMPARE(Read(Target_Path("Old/song.mp3")), QString("la la"));
        QCOMPARE(Read(Target_Path("b.txt")), QString("bee"));
        QCOMPARE(Dialog_Hooks::Shown_Infos().size(), 2); // a summary per disk
        // The second disk brings two files from two records: song.mp3 by way of its folder, and
        // b.txt on its own.
        QVERIFY(Dialog_Hooks::Shown_Infos()[1].contains("Copied: 2 file(s)"));
    }

    void serial_decides_not_the_label() {
        const QString m1 = Make_Medium("one", {{"a.txt", "a"}});
        const int32_t d1 = Catalogue(m1, "ONE", 0x111);
        Selection = {Record(d1, "/a.txt")};
        QStringList status;
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            d.Ok_B->click(); // nothing in the drive
            status << d.Status_L->text();
            // This medium has the same label and the same path as the wanted one but other
            // content, so a copy taken from it would show in the final comparison.
            Insert(Make_Medium("other", {{"a.txt", "not this one"}}), "ONE", 0x999);
            d.Ok_B->click(); // the same label on another disk
            status << d.Status_L->text();
            Insert(m1, "RELABELLED", 0x111);
            d.Ok_B->click(); // the label changed, the serial is the disk's
            status << (d.isVisible() ? "open" : "closed");
        });
        Select_CDDrive().Execute_Copy(Selection, {d1}, Target_Path());
        QCOMPARE(status, QStringList({"no disk", "Need another disk", "closed"}));
        QCOMPARE(Read(Target_Path("a.txt")), QString("a"));
    }

    void skip_disk_and_the_target_edit() {
        const int32_t d1 = Catalogue(Make_Medium("one", {{"a.txt", "a"}}), "ONE", 0x111);
        const int32_t d2 = Catalogue(Make_Medium("two", {{"b.txt", "b"}}), "TWO", 0x222);
        Selection = {Record(d1, "/a.txt"), Record(d2, "/b.txt")};
        QStringList seen;
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            // With no target there is nowhere to copy to, so OK has to go grey until Browse fills
            // the field again.
            d.Copy_To_Path_E->clear();
            seen << (d.Ok_B->isEnabled() ? "ok enabled" : "ok disabled");
            // Queued before the click, because Browse asks for the folder and takes its answer
            // from the queue.
            Dialog_Hooks::Queue_File_Name(Target_Path());
            d.Browse_B->click();
            seen << (d.Ok_B->isEnabled() ? "ok enabled" : "ok disabled");
            seen << (d.Copy_To_Path_E->text() == Target_Path() ? "browsed" : d.Copy_To_Path_E->text());
            d.Skip_disk_B->click();
            seen << d.DiskoMetr->text();
            d.Skip_disk_B->click(); // on the last disk: the dialog closes
            seen << (d.isVisible() ? "open" : "closed");
        });
        Select_CDDrive().Execute_Copy(Selection, Copy_Disk_List(Selection), Target_Path());
        QCOMPARE(seen, QStringList({"ok disabled", "ok enabled", "browsed", " disk: 2 of 2", "closed"}));
        // Both disks were skipped, so the target must hold nothing at all, not even an empty
        // folder.
        QVERIFY(QDir(Target_Path()).isEmpty());
    }

    // Enter is OK whenever the dialog asks for a disk: on its first opening, after a copy, and on a
    // later opening (the button that had the focus last time must not take Enter).
    void enter_copies_every_time_the_dialog_asks() {
        const QString m1 = Make_Medium("one", {{"a.txt", "a"}});
        const QString m2 = Make_Medium("two", {{"b.txt", "b"}});
        const int32_t d1 = Catalogue(m1, "ONE", 0x111), d2 = Catalogue(m2, "TWO", 0x222);
        // Sends the key to the widget that has the focus, as the keyboard does. Sent to the dialog
        // itself, it would pass by a focused button that takes Enter for itself, and the test
        // would miss that case. The dialog is used when nothing has the focus.
        auto press_enter = [](TSelect_CDDrive& d) {
            QWidget* focus = d.focusWidget();
            QTest::keyClick(focus ? focus : &d, Qt::Key_Return);
        };
        QStringList seen;
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            Insert(m1, "ONE", 0x111);
            press_enter(d);
            seen << d.DiskoMetr->text();
            Insert(m2, "TWO", 0x222);
            press_enter(d);
            seen << (d.isVisible() ? "open" : "closed");
        });
        Selection = {Record(d1, "/a.txt"), Record(d2, "/b.txt")};
        Select_CDDrive().Execute_Copy(Selection, Copy_Disk_List(Selection), Target_Path());
        QCOMPARE(seen, QStringList({" disk: 2 of 2", "closed"}));
        QCOMPARE(Read(Target_Path("b.txt")), QString("b"));

        // The a.txt of the first round would raise the overwrite question in the second.
        // removeRecursively deletes the target folder as well, so it is made again.
        QDir(Target_Path()).removeRecursively();
        QDir().mkpath(Target_Path());
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            // Checked before the key is pressed, so that a wrong default button is reported as
            // such and not just as a missing copy.
            QVERIFY(d.Ok_B->isDefault());
            Insert(m1, "ONE", 0x111);
            press_enter(d);
        });
        Selection = {Record(d1, "/a.txt")};
        Select_CDDrive().Execute_Copy(Selection, {d1}, Target_Path());
        QCOMPARE(Read(Target_Path("a.txt")), QString("a"));
        QCOMPARE(Select_CDDrive().property("help_context").toInt(), 50);
    }

    void existing_files_are_asked_about() {
        const QString m1 = Make_Medium("one", {{"a.txt", "new a"}, {"b.txt", "new b"}});
        const int32_t d1 = Catalogue(m1, "ONE", 0x111);
        Insert(m1, "ONE", 0x111);
        // Both copies' dates read as the lists show them, not in the locale's own form.
        const QDateTime noon(QDate(2009, 7, 4), QTime(12, 0));
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile f(Target_Path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            // Flushed before the date is set: bytes still in the buffer would be written when the
            // file closes, and that would replace the date with the current time.
            f.flush();
            QVERIFY(f.setFileTime(noon, QFileDevice::FileModificationTime));
        }
        Selection = {Record(d1, "/a.txt"), Record(d1, "/b.txt")};
        // Answers are used in the order in which the files are copied: Skip goes to a.txt, which
        // keeps "old", and Replace to b.txt, which becomes "new b".
        Copy_Hooks::Queue_Overwrite(TOverwrite_Answer::Skip);
        Copy_Hooks::Queue_Overwrite(TOverwrite_Answer::Replace);
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) { d.Ok_B->click(); });
        Select_CDDrive().Execute_Copy(Selection, {d1}, Target_Path());
        QCOMPARE(Read(Target_Path("a.txt")), QString("old"));
        QCOMPARE(Read(Target_Path("b.txt")), QString("new b"));
        QCOMPARE(Copy_Hooks::Asked().size(), 2);
        QVERIFY(Copy_Hooks::Asked()[0].startsWith("The file \"a.txt\" already exists in"));
        // The fourth of July reads 04/07/2009, day first; a form with the month first would give
        // 07/04/2009 and fail here.
        QVERIFY2(Copy_Hooks::Asked()[0].contains("04/07/2009 12:00"), qPrintable(Copy_Hooks::Asked()[0]));
        // value(0) gives an empty string when no summary was shown, so the check fails in the
        // ordinary way instead of reading past the end of the list.
        QVERIFY(Dialog_Hooks::Shown_Infos().value(0).contains("Skipped: 1 file(s)"));
        QVERIFY(!Has_Temp_Files(Target_Path()));
    }

    void cancel_leaves_no_partial_file() {
        // The first file is 48 MB, so there is still plenty to copy when Cancel is pressed at the
        // start. z.txt comes after it and shows whether cancelling also stops the files that
        // follow.
        const QString m1 = Make_Medium("one", {{"big.bin", QByteArray(48 << 20, 'x')}, {"z.txt", "z"}});
        const int32_t d1 = Catalogue(m1, "ONE", 0x111);
        Insert(m1, "ONE", 0x111);
        Selection = {Record(d1, "/big.bin"), Record(d1, "/z.txt")};
        TCopy_Progress& progress = Copy_Progress();
        bool gauge_shown = false;
        // Cancel is pressed from inside the signal that starts the copy, which needs no timing.
        // The visibility is noted before the click, since cancelling may close the window.
        auto connection = connect(&progress, &TCopy_Progress::Copy_Started, this, [&] {
            gauge_shown = progress.isVisible() && progress.Cancel_B->isVisible();
            progress.Cancel_B->click();
        });
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) { d.Ok_B->click(); });
        Select_CDDrive().Execute_Copy(Selection, {d1}, Target_Path());
        // The progress window outlives this test, while the lambda refers to its local variables
        // and would cancel the next copy too, so the connection must not stay.
        disconnect(connection);
        QVERIFY(gauge_shown);
        QVERIFY(!QFileInfo::exists(Target_Path("big.bin")));
        QVERIFY(!QFileInfo::exists(Target_Path("z.txt")));
        QVERIFY(!Has_Temp_Files(Target_Path()));
        QVERIFY(Dialog_Hooks::Shown_Infos().value(0).startsWith("Copying cancelled."));
    }

    void scratched_file_in_an_image_is_reported_and_the_rest_copied() {
        // An image whose second file lies past its end, as a scratch makes a sector unreadable.
        test::TIso_Image img(40);
        // Sectors have 2048 bytes, so the 40 of this image end at byte 81 920, while BAD.BIN is
        // said to start in sector 500, at byte 1 024 000. The other two files lie in sectors 30
        // and 31, within the image. The ";1" is the ISO 9660 version number; the catalogue paths
        // below go without it.
        const uint32_t size = img.Directory(
            20, 20, {{"A.TXT;1", 30, 5, 0}, {"BAD.BIN;1", 500, 4096, 0}, {"C.TXT;1", 31, 3, 0}});
        // ISO 9660 puts its volume descriptors from sector 16 on, closed by a terminator; this one
        // points to the root directory in sector 20.
        img.Descriptor(16, 1, "SCRATCHED", 20, size);
        img.Terminator(17);
        std::memcpy(&img.Bytes[30 * 2048], "aaaaa", 5);
        std::memcpy(&img.Bytes[31 * 2048], "ccc", 3);
        const QString iso = Media->path() + "/scratched.iso";
        std::ofstream(iso.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(img.Bytes.data()), std::streamsize(img.Bytes.size()));
        auto medium = Open_Iso_Medium(Open_File_Source(iso.toStdString()));
        QVERIFY(medium);
        // Cataloguing has to record BAD.BIN although its data cannot be read, because Record looks
        // the file up by its path below.
        const int32_t d1 = Catalogue(*medium, "SCRATCHED", 0x5C5C);
        // The image is no drive: it is chosen with "Image...".
        Fake->Insert(iso.toStdString(), iso.toStdString(), "SCRATCHED", 0x5C5C);
        Selection = {Record(d1, "/A.TXT"), Record(d1, "/BAD.BIN"), Record(d1, "/C.TXT")};
        Copy_Hooks::Queue_Failure(TFailure_Answer::Retry);
        Copy_Hooks::Queue_Failure(TFailure_Answer::Skip);
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            // Nothing is inserted at Root in this test, so the files can come only from the image.
            // Its path is queued before the click that asks for it.
            Dialog_Hooks::Queue_File_Name(iso);
            d.Source->Image_B->click();
            d.Ok_B->click();
        });
        Select_CDDrive().Execute_Copy(Selection, {d1}, Target_Path());
        QCOMPARE(Read(Target_Path("A.TXT")), QString("aaaaa"));
        QCOMPARE(Read(Target_Path("C.TXT")), QString("ccc"));
        QVERIFY(!QFileInfo::exists(Target_Path("BAD.BIN")));
        QCOMPARE(Copy_Hooks::Asked().size(), 2); // asked, retried, asked again, skipped
        QVERIFY(Copy_Hooks::Asked()[0].startsWith("Cannot copy \"/BAD.BIN\""));
        const QString summary = Dialog_Hooks::Shown_Infos().value(0);
        QVERIFY2(summary.contains("Copied: 2 file(s)") && summary.contains("/BAD.BIN: Input/output error"),
                 qPrintable(summary));
        QVERIFY(!Has_Temp_Files(Target_Path()));
    }

    // Pictures for the documentation, saved only when ZAVRIN_SHOT_DIR names a folder.
    void screenshots() {
        const QString dir = qEnvironmentVariable("ZAVRIN_SHOT_DIR");
        if (dir.isEmpty()) QSKIP("ZAVRIN_SHOT_DIR not set");
        const QString photos = Make_Medium("photos", {{"Summer/beach.jpg", QByteArray(30 << 20, 'p')},
                                                      {"Summer/sunset.jpg", QByteArray(20 << 20, 's')}});
        const int32_t d1 = Catalogue(photos, "Holiday photos", 0x3A5C0F12);
        const int32_t d2 = Catalogue(Make_Medium("music", {{"a.mp3", "a"}}), "Music collection", 0x11);
        Selection = {Record(d1, "/Summer"), Record(d2, "/a.mp3")};
        // The serial differs from that of the first disk, so OK leaves the dialog open with its
        // message, and that is the state the picture shows.
        Insert(Make_Medium("other", {{"x", "x"}}), "HOLIDAY_2003", 0x1234);
        test::When_Shown<TSelect_CDDrive>([&](TSelect_CDDrive& d) {
            d.Ok_B->click(); // another disk is in the drive
            QVERIFY(test::Save_Window_Picture(d, dir, "copy-dialog"));
            d.Cancel_B->click();
        });
        // This target is only there to be seen in the picture: the dialog is cancelled before
        // anything is copied, so the folder need not exist.
        Select_CDDrive().Execute_Copy(Selection, {d1, d2}, "/home/anna/Pictures");

        TCopy_Progress& progress = Copy_Progress();
        auto connection = connect(&progress, &TCopy_Progress::Copy_Started, this, [&] {
            // At the very start the gauge would still be empty. After 700 ms about 35 reads of 64
            // KB are done, some 2 MB of 50. The timer can fire only if the copy lets events
            // through while it runs.
            QTimer::singleShot(700, &progress, [&] {
                QVERIFY(test::Save_Window_Picture(progress, dir, "copy-progress"));
                progress.Cancel_B->click();
            });
        });
        // Calls the progress window directly, without the dialog, because the slowed source has to
        // be passed in by hand.
        TSlow_Source slow(Open_Folder_Copy_Source(photos.toStdString()));
        TCopy_Item item;
        QVERIFY(Find_Copy_Item(d1, "/Summer", TWant::Any, item) == TFind_Item::Found);
        progress.Run_Copy(slow, {item}, Target_Path());
        disconnect(connection);
    }
};

QTEST_MAIN(TCopy_Dialog_Test)
#include "test_copy_dialog.moc"
