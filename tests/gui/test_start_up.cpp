// Start-up before any window: the catalogue folder is made, or the program ends with its message.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Lock.h"
#include "U_CD_Start_Up.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zavrin;

namespace {
// Makes dir a portable installation, whose catalogue and settings lie beside the program.
void Mark_Portable(const QTemporaryDir& dir) {
    QFile marker(dir.filePath("portable"));
    marker.open(QIODevice::WriteOnly);
}
} // namespace

class TStart_Up_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;

private slots:
    void initTestCase() { Set_User_Dialogs(&Dialogs); }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }
    void init() { Dialog_Hooks::Enable(true); }
    void cleanup() { Shut_Down(); }

    void first_start_creates_the_catalogue_folder() {
        QTemporaryDir dir;
        Mark_Portable(dir);
        QVERIFY(Start_Up(dir.path().toStdString()));
        QVERIFY(QDir(dir.filePath("DB")).exists());
        QCOMPARE(QString::fromStdString(Program_Path), dir.path() + "/");
        QVERIFY(Dialog_Hooks::Shown_Errors().isEmpty());
        // Only the search's file-type boxes, for the user to change; the view settings come at close.
        QFile ini(dir.filePath("zavrin.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY2(text.startsWith("[Standard_Search]\nPictures=.jpg;"), qPrintable(text));
        QVERIFY(!text.contains("[View"));
        QCOMPARE(Read_Standard_Search(), Default_Standard_Search());
    }

    void the_running_program_holds_the_catalogue() {
        QTemporaryDir dir;
        Mark_Portable(dir);
        QVERIFY(Start_Up(dir.path().toStdString()));
        QVERIFY(!TCatalogue_Lock::Try_Acquire(DB_Path)); // what the command-line tool would try
        Shut_Down();
        QVERIFY(TCatalogue_Lock::Try_Acquire(DB_Path));
    }

    // Running without the lock would let another writer's changes and ours overwrite each other.
    void a_catalogue_held_by_another_writer_ends_the_program_with_a_message() {
        QTemporaryDir dir;
        Mark_Portable(dir);
        QVERIFY(QDir(dir.path()).mkdir("DB"));
        const auto other = TCatalogue_Lock::Try_Acquire(dir.filePath("DB/.").toStdString());
        QVERIFY(other);
        QVERIFY(!Start_Up(dir.path().toStdString()));
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY2(Dialog_Hooks::Shown_Errors()[0].contains("is being changed by another program"),
                 qPrintable(Dialog_Hooks::Shown_Errors()[0]));
    }

    void catalogue_folder_that_cannot_be_made_ends_the_program() {
        QTemporaryDir dir;
        // A file named DB stands where the folder must go (a read-only folder does not stop root).
        Mark_Portable(dir);
        QFile blocker(dir.filePath("DB"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!Start_Up(dir.path().toStdString()));
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({"Can't write on disk!"}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"DB", "portable"}));
    }

    // An installed program (nothing marks its folder portable) makes the user's folders on its
    // first start and writes nothing beside itself.
    void installed_program_keeps_its_files_in_the_users_folders() {
        QTemporaryDir program, user;
        qputenv("XDG_DATA_HOME", user.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", user.filePath("config").toUtf8());
        const bool started = Start_Up(program.path().toStdString());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(started);
        QVERIFY(!Portable);
        QVERIFY(QDir(user.filePath("data/zavrin/DB")).exists());
        QVERIFY(QDir(user.filePath("config/zavrin")).exists());
        QCOMPARE(QString::fromStdString(Settings_File), user.filePath("config/zavrin/zavrin.ini"));
        QVERIFY(QDir(program.path()).isEmpty());
    }
};

QTEST_MAIN(TStart_Up_Test)
#include "test_start_up.moc"
