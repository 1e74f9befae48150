// The choice of sources: the list of drives and added sources, "Image..." and "Folder...", what is
// remembered, the list following a real loop mount made by the test (skipped where the machine
// allows no mounting), and a medium read as soon as it comes.

#include "Gui_Test_Support.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Mount_Notifier.h"
#include "U_CD_Source_Chooser.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "fake/U_CD_Fake_Drives.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zavrin;

namespace {

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

} // namespace

class TSource_Chooser_Test : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> Dir;

private slots:
    void init() {
        Dialog_Hooks::Enable(true);
        Dir = std::make_unique<QTemporaryDir>();
        Open_Settings((Dir->path() + "/zavrin.ini").toStdString());
    }
    void cleanup() {
        // A failed check must not leave the test's mount behind.
        if (QFileInfo::exists(Dir->path() + "/stick"))
            QProcess::execute("umount", {"-q", Dir->path() + "/stick"});
        Set_Drive_Backend(nullptr);
        Close_Settings();
    }

    void drives_then_added_sources_and_the_buttons_add_and_remember() {
        auto fake = std::make_shared<TFake_Drive_Backend>();
        fake->Add_Drive("/media/cdrom/");
        fake->Add_Drive("/media/usb/", TDrive::Removable);
        const std::string folder = Dir->path().toStdString() + "/share";
        const std::string image = Dir->path().toStdString() + "/backup.iso";
        QDir().mkpath(QString::fromStdString(folder));
        fake->Insert(folder + "/", folder, "share", 1);
        fake->Insert(image, image, "BACKUP", 2);
        Set_Drive_Backend(fake);
        Write_Added_Sources({image, "/nowhere"});

        TSource_Chooser chooser;
        chooser.Refresh_List();
        QCOMPARE(Items(chooser.Path_E),
                 QStringList({"/media/cdrom/", "/media/usb/", QString::fromStdString(image)}));
        QCOMPARE(chooser.Source(), QString("/media/cdrom/"));
        QVERIFY(chooser.Chosen_Is_Drive());
        QCOMPARE(chooser.Drive_Roots(), QStringList({"/media/cdrom/", "/media/usb/"}));

        QSignalSpy chosen(&chooser, &TSource_Chooser::Source_Chosen);
        Dialog_Hooks::Queue_File_Name(QString::fromStdString(folder));
        QTest::mouseClick(chooser.Folder_B, Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chooser.Source(), QString::fromStdString(folder + "/"));
        QVERIFY(!chooser.Chosen_Is_Drive());
        QCOMPARE(Read_Added_Sources(), (std::vector<std::string>{folder + "/", image, "/nowhere"}));

        // Choosing a listed image again selects it without a second entry; Cancel changes nothing.
        Dialog_Hooks::Queue_File_Name(QString::fromStdString(image));
        QTest::mouseClick(chooser.Image_B, Qt::LeftButton);
        QCOMPARE(chooser.Source(), QString::fromStdString(image));
        QCOMPARE(chooser.Path_E->count(), 4);
        Dialog_Hooks::Queue_File_Name(QString());
        QTest::mouseClick(chooser.Image_B, Qt::LeftButton);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(Read_Added_Sources().front(), image);

        // A drive is never remembered: it comes back by itself.
        QVERIFY(chooser.Choose("/media/usb/"));
        QCOMPARE(Read_Added_Sources().size(), size_t(3));
        QVERIFY(!chooser.Choose("/nothing/here"));
        QCOMPARE(chooser.Source(), QString("/media/usb/"));
    }

    // A real mount while the add-disk dialog is open: the list gains the volume and the dialog
    // reads it at once; unmounted, it leaves the list.
    void the_list_follows_a_loop_mount_and_the_dialog_reads_it_at_once() {
        if (QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"}).isEmpty())
            QSKIP("no mkfs.ext4 here");
        const QString image = Dir->path() + "/stick.img", mount_point = Dir->path() + "/stick";
        QVERIFY(QDir().mkpath(mount_point));
        QVERIFY(Run("truncate", {"-s", "4M", image}));
        QVERIFY(Run(QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"}),
                    {"-q", "-F", "-L", "STICK", image}));
        Set_Drive_Backend(nullptr); // the machine's own drives
        QTemporaryDir db;
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(db.path().toStdString());
        Load_Catalogue();
        if (!Fill_CD_Drive_Lists(false).empty()) QSKIP("this machine has drives of its own");

        QString state_before, label_after;
        bool listed_after_unmount = true;
        bool mounted = false;
        Pending = test::When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            state_before = d.OK_B->isEnabled() && d.Path_E->count() == 0 ? "no source" : "?";
            QSignalSpy changed(d.Source, &TSource_Chooser::List_Changed);
            mounted = Run("mount", {"-o", "loop", image, mount_point});
            if (!mounted) {
                d.Cancel_B->click();
                return;
            }
            QVERIFY(changed.wait(5000));
            label_after = d.Frame->Disk_Name_E->text();
            QCOMPARE(d.Disk_State(), New_Disk);
            QCOMPARE(d.Path_E->currentText(), mount_point + "/");
            QVERIFY(Run("umount", {mount_point}));
            QVERIFY(changed.wait(5000));
            listed_after_unmount = d.Path_E->findText(mount_point + "/") >= 0;
            QCOMPARE(d.Disk_State(), No_Drive);
            d.Cancel_B->click();
        });
        bool info = false;
        int group = 0;
        QCOMPARE(Add_Disk_AExecute(nullptr, info, group), -1);
        delete Pending.data();
        Close_Catalogue();
        if (!mounted) QSKIP("mounting is not allowed here");
        QCOMPARE(state_before, QString("no source"));
        QCOMPARE(label_after, QString("STICK"));
        QVERIFY(!listed_after_unmount);
    }

    // A medium that comes while a dialog waits for one is read at once: the wait-for-disk dialog
    // closes on the mount notice (its own look once a second is stopped here), and the add-disk
    // dialog, open on an empty drive after the wait was cancelled, reads the disc that comes, and a
    // source handed over from outside.
    void a_medium_that_comes_while_a_dialog_waits_is_read_at_once() {
        auto fake = std::make_shared<TFake_Drive_Backend>();
        fake->Add_Drive("/media/cdrom/");
        Set_Drive_Backend(fake);
        QTemporaryDir db;
        Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
        Set_DB_Path(db.path().toStdString());
        Load_Catalogue();
        const std::string disc = Dir->path().toStdString();

        bool closed_by_mount = false;
        QPointer<QTimer> wait = test::When_Shown<TInsert_Disk_Dialog>([&](TInsert_Disk_Dialog& w) {
            w.Timer->stop();
            fake->Insert("/media/cdrom/", disc, "FIRST", 1);
            emit TMount_Notifier::Instance().Mounts_Changed();
            closed_by_mount = !w.isVisible();
        });
        QString first, second, handed;
        TDisk_State after_cancel = New_Disk;
        QPointer<QTimer> cancel;
        Pending = test::When_Shown<TAdd_Disk>([&](TAdd_Disk& d) {
            first = d.Frame->Disk_Name_E->text();
            fake->Eject("/media/cdrom/");
            cancel =
                test::When_Shown<TInsert_Disk_Dialog>([](TInsert_Disk_Dialog& w) { w.Cancel_B->click(); });
            d.ReRead_B->click();
            after_cancel = d.Disk_State();
            fake->Insert("/media/cdrom/", disc, "SECOND", 2);
            QTRY_COMPARE(d.Disk_State(), New_Disk);
            second = d.Frame->Disk_Name_E->text();
            // A source handed over while the dialog is open (a second `zavrin SOURCE`) is read.
            const std::string folder = disc + "/share";
            QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
            fake->Insert(folder + "/", folder, "SHARE", 3, "EXT4");
            QVERIFY(d.Take_Source(QString::fromStdString(folder)));
            handed = d.Path_E->currentText() + " " + d.Frame->Disk_Name_E->text();
            d.Cancel_B->click();
        });
        bool info = false;
        int group = 0;
        QCOMPARE(Add_Disk_AExecute(nullptr, info, group), -1);
        delete wait.data();
        delete cancel.data();
        delete Pending.data();
        Close_Catalogue();
        QVERIFY(closed_by_mount);
        QCOMPARE(first, QString("FIRST"));
        QCOMPARE(after_cancel, No_Disk);
        QCOMPARE(second, QString("SECOND"));
        QCOMPARE(handed, QString::fromStdString(disc + "/share/ SHARE"));
    }

private:
    QPointer<QTimer> Pending;
};

QTEST_MAIN(TSource_Chooser_Test)
#include "test_source_chooser.moc"
