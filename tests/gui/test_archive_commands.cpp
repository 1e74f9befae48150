// "Save to archive" and "Open from archive" in the main window: the work behind the progress
// window on a worker thread, the name offered and completed, the reload after a restore (browsing
// shows the restored disk, not the one held in memory), and a bad archive changing nothing.

#include "../core/Test_Medium.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "archive/U_CD_Archive.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Archive_Commands.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <zlib.h>

using namespace zavrin;
using test::TNode;

namespace {

// Every file of a folder with its bytes.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly)) files[name] = file.readAll();
    }
    return files;
}

// Renames the disk's first folder in its stored tables, as a later change of the catalogue would.
void Rename_First_Folder(int32_t disk, const std::string& name) {
    TDm_Disk* module = Get_Disk_Module(disk);
    QVERIFY(module);
    module->Folders_T.First();
    module->Folders_T.Edit();
    module->Folders_TFolder_Name->SetAsString(name);
    module->Folders_T.Post();
    QVERIFY(Save_Disk_Module(disk));
}

} // namespace

class TArchive_Commands_Test : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TGui_User_Dialogs Dialogs;
    std::unique_ptr<TMainForm_CD> Form;
    int32_t Disk = 0;

    QString Db() const { return Dir.filePath("DB"); }
    TCatalogue_Model* Tree_M() const { return Form->Browser()->Tree_Model(); }
    QStringList Groups() const {
        QStringList names;
        for (int row = 0; row < Tree_M()->rowCount(); ++row)
            names << Tree_M()->index(row, 0).data().toString();
        return names;
    }
    // The file list's names after the disk's node is chosen in the tree.
    QStringList Disk_Content() {
        const QModelIndex disk = Tree_M()->index(0, 0, Tree_M()->index(0, 0));
        Form->Tree()->setCurrentIndex(disk);
        QStringList names;
        TFile_List_Model* files = Form->Browser()->File_Model();
        for (int row = 0; row < files->rowCount(); ++row) names << files->index(row, 0).data().toString();
        return names;
    }
    int Search_Hits(const QString& text) {
        Form->Search_A->setChecked(true);
        Form->Search_Pane()->FileName_Combo->setEditText(text);
        Form->Search_Pane()->Files_CB->setChecked(false);
        QTest::mouseClick(Form->Search_Pane()->Start_B, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !Form->Search_Pane()->Running(); }, 10000)) return -1;
        const int hits = Form->Search_Pane()->Hit_Model->rowCount();
        Form->Search_A->setChecked(false);
        return hits;
    }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Dialog_Hooks::Enable(true);
        Open_Settings(Dir.filePath("zavrin.ini").toStdString());
        Set_DB_Path(Db().toStdString() + "/");
        QVERIFY(Ensure_DB_Folder());
        Load_Catalogue();
        Disk = test::Add_Memory_Disk(
            "Photos", DM().Heading_TId->AsInteger(),
            TNode::Root({TNode::Folder("alpha", {TNode::File("a.txt", 100)}), TNode::File("root.txt", 10)}));
        QVERIFY(Disk > 0);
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
    void cleanup() { QCOMPARE(Dialog_Hooks::Unanswered(), 0); }

    void the_work_runs_off_the_window_thread_which_stays_live() {
        TAdd_Disk_Progress& progress = Add_Disk_Progress(Form.get());
        // The work waits for a timer of the window's thread: it ends only if the window's events
        // run meanwhile.
        std::atomic<bool> ticked{false};
        QThread* work_thread = nullptr;
        QTimer tick;
        tick.setSingleShot(true);
        connect(&tick, &QTimer::timeout, [&] { ticked = true; });
        bool shown_as_text = false;
        const auto started = connect(&progress, &TAdd_Disk_Progress::Work_Started, [&] {
            shown_as_text = progress.isVisible() && progress.isModal() && progress.Mode() == 1 &&
                            progress.windowTitle() == "Creating archive" &&
                            progress.Text_Label()->text() ==
                                "Please wait while Zavrin is creating the database archive" &&
                            !progress.Cancel_Button()->isVisible();
            tick.start(20);
            // Escape does not end the window while the work runs.
            QTest::keyClick(&progress, Qt::Key_Escape);
        });
        progress.Run_Text_Work(Cap_Text(cap_Archiving_Progress_Caption), Cap_Text(cap_Archiving_Progress),
                               [&] {
                                   work_thread = QThread::currentThread();
                                   for (int i = 0; i < 1000 && !ticked; ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               });
        disconnect(started);
        QVERIFY(shown_as_text);
        QVERIFY(ticked);
        QVERIFY(work_thread && work_thread != QThread::currentThread());
        QVERIFY(!progress.isVisible());

        // A failure of the work reaches the caller, and the window is gone.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 progress.Run_Text_Work("c", "t", [] { throw std::runtime_error("full"); }));
        QVERIFY(!progress.isVisible());
    }

    void the_name_offered_is_today_and_kva_is_added() {
        QCOMPARE(Default_Archive_Path(),
                 QDir(QDir::homePath()).filePath(QDate::currentDate().toString("dd_MM_yyyy") + ".kva"));

        Dialog_Hooks::Queue_File_Name(Dir.filePath("week"));
        Form->Pack_To_Arc_A->trigger();
        QVERIFY(QFile::exists(Dir.filePath("week.kva")));
        QVERIFY(!QFile::exists(Dir.filePath("week")));
        // Only the archive: no work file beside it.
        QCOMPARE(QDir(Dir.path()).entryList({"*week*"}, QDir::Files | QDir::Hidden), QStringList{"week.kva"});
        QVERIFY(Dialog_Hooks::Shown_Errors().isEmpty());

        // A cancelled dialog does nothing; a folder that does not exist is reported.
        Dialog_Hooks::Queue_File_Name("");
        Form->Pack_To_Arc_A->trigger();
        Dialog_Hooks::Queue_File_Name(Dir.filePath("missing/x.kva"));
        Form->Pack_To_Arc_A->trigger();
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY(Dialog_Hooks::Shown_Errors()[0].contains("missing/x.kva"));
    }

    void a_restore_reloads_what_was_archived() {
        const QString archive = Dir.filePath("before.kva");
        Dialog_Hooks::Queue_File_Name(archive);
        Form->Pack_To_Arc_A->trigger();
        QVERIFY(QFile::exists(archive));
        const auto archived = Snapshot(Db());

        // Later changes: the disk's folder renamed (its module cached by browsing) and a new group.
        QCOMPARE(Disk_Content(), (QStringList{"alpha", "root.txt"}));
        Rename_First_Folder(Disk, "beta");
        Form->Tree()->setCurrentIndex(Tree_M()->index(0, 0));
        QCOMPARE(Disk_Content(), (QStringList{"beta", "root.txt"}));
        Dialog_Hooks::Queue_Input(QString("Later"));
        Form->Add_Group_A->trigger();
        QCOMPARE(Groups(), (QStringList{"Common", "Later"}));
        QCOMPARE(Search_Hits("beta"), 1);
        QVERIFY(Snapshot(Db()) != archived);

        // The word after the restore says what came back, and from when.
        {
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 15), QTime(14, 30)),
                                     QFileDevice::FileModificationTime));
        }
        Dialog_Hooks::Queue_File_Name(archive);
        Form->Extract_From_Arc_A->trigger();
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList{});
        QCOMPARE(Dialog_Hooks::Shown_Infos(),
                 QStringList{"Restored 1 disk(s) with 2 file(s) from the archive of " +
                             QString::fromStdString(Date_Time_Str(EncodeDateTime(2026, 3, 15, 14, 30, 0))) +
                             "."});
        QVERIFY(Snapshot(Db()) == archived);
        QCOMPARE(Groups(), QStringList{"Common"});
        QCOMPARE(Form->Tree()->currentIndex(), Tree_M()->index(0, 0));
        // The hits of the old catalogue are gone, and a new search reads the restored tables.
        QCOMPARE(Form->Search_Pane()->Hit_Model->rowCount(), 0);
        QCOMPARE(Disk_Content(), (QStringList{"alpha", "root.txt"}));
        QCOMPARE(Search_Hits("beta"), 0);
        QCOMPARE(Search_Hits("alpha"), 1);
        // Nothing of the restore is left beside the catalogue folder once the old catalogue's
        // removal, which goes on in the background, is done.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(Dir.path()).entryList({".DB.*"}, QDir::AllEntries | QDir::Hidden),
                                  QStringList{}, 60000);
    }

    void a_bad_archive_changes_nothing() {
        const auto before = Snapshot(Db());
        const QStringList groups = Groups();
        const QString bad = Dir.filePath("bad.kva");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an archive at all");
        file.close();
        Dialog_Hooks::Queue_File_Name(bad);
        Form->Extract_From_Arc_A->trigger();
        QCOMPARE(
            Dialog_Hooks::Shown_Errors(),
            QStringList{QString::fromStdString(Format_Text(Err_Text(err_BAD_Archive), {bad.toStdString()}))});
        QVERIFY(Dialog_Hooks::Shown_Infos().isEmpty());
        QVERIFY(Snapshot(Db()) == before);
        QCOMPARE(Groups(), groups);
        QCOMPARE(QDir(Dir.path()).entryList({".DB.*"}, QDir::AllEntries | QDir::Hidden), QStringList{});

        // A cancelled open dialog does nothing.
        Dialog_Hooks::Enable(true);
        Dialog_Hooks::Queue_File_Name("");
        Form->Extract_From_Arc_A->trigger();
        QVERIFY(Dialog_Hooks::Shown_Errors().isEmpty() && Dialog_Hooks::Shown_Infos().isEmpty());
    }

    // A catalogue whose tables are whole but disagree (a disk of no group) is not packed, since its
    // archive would not restore; an archive of it made elsewhere is refused, changing nothing.
    void a_catalogue_that_disagrees_is_neither_packed_nor_restored() {
        Dialog_Hooks::Enable(true);
        DM().CD_T.First();
        DM().CD_T.Edit();
        DM().CD_THeading_ID->SetAsInteger(99);
        DM().CD_T.Post();
        DM().CD_T.SaveToFile((Db() + "/cd.dat").toStdString());
        const QString archive = Dir.filePath("astray.kva");
        Dialog_Hooks::Queue_File_Name(archive);
        Form->Pack_To_Arc_A->trigger();
        QVERIFY(!QFile::exists(archive));
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY2(Dialog_Hooks::Shown_Errors()[0].contains("belongs to no group"),
                 qPrintable(Dialog_Hooks::Shown_Errors()[0]));

        // The same tables, archived by hand.
        std::vector<TArchive_Entry> entries;
        std::string contents;
        for (const std::string& name : Catalogue_File_Names()) {
            QFile file(Db() + "/" + QString::fromStdString(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            entries.push_back({name, int32_t(bytes.size())});
            contents += bytes.toStdString();
        }
        const std::vector<uint8_t> head = Archive_Directory_Image(entries);
        const std::string image = std::string(head.begin(), head.end()) + contents;
        uLongf size = compressBound(image.size());
        std::string packed(size, '\0');
        QCOMPARE(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                           reinterpret_cast<const Bytef*>(image.data()), image.size(), 9),
                 Z_OK);
        packed.resize(size);
        QFile out(archive);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(packed.data(), qint64(packed.size()));
        out.close();

        Dialog_Hooks::Enable(true);
        const auto before = Snapshot(Db());
        Dialog_Hooks::Queue_File_Name(archive);
        Form->Extract_From_Arc_A->trigger();
        const QStringList errors = Dialog_Hooks::Shown_Errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(
                     QString::fromStdString(Format_Text(Err_Text(err_BAD_Archive), {archive.toStdString()}))),
                 qPrintable(errors[0]));
        QVERIFY2(errors[0].contains("belongs to no group"), qPrintable(errors[0]));
        QVERIFY(Dialog_Hooks::Shown_Infos().isEmpty());
        QVERIFY(Snapshot(Db()) == before);
        QCOMPARE(QDir(Dir.path()).entryList({".DB.*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
    }
};

QTEST_MAIN(TArchive_Commands_Test)
#include "test_archive_commands.moc"
