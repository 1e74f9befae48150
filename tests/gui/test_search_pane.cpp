// The search pane over a real catalogue: the hit list and its model, parameters, stopping and hiding
// mid-search, Go to, the scope drop-down, the history rule and the two messages.

#include "../core/Test_Medium.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "reading/U_CD_Scan.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

using namespace zavrin;
using test::TNode;

// QSignalSpy keeps signal arguments as QVariant, so the target type must be known to the meta-type
// system before value<TGo_To_Target>() can take it out again. The macro has to stand outside every
// namespace, with the type's full name.
Q_DECLARE_METATYPE(zavrin::TGo_To_Target)

namespace {

// 2020-06-15 12:00:00 UTC.
constexpr int64_t Noon = 1592222400;

// Reads the display text of the top-level rows, top to bottom. On a tree model it therefore gives
// the first level and leaves out the children; an empty model gives an empty list.
QStringList Column(const QAbstractItemModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

// One window, pane and catalogue serve all the tests, which Qt Test runs in the order they are
// declared. initTestCase() builds a catalogue of two groups with one disk each, and init() brings
// back a visible pane, no hook and the whole catalogue as scope. Ticked boxes, hits, the name text
// and the history are not reset there, so a test that ticks a filter unticks it, and a test that
// counts history entries clears the name box first.
class TSearch_Pane_Test : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Registered by address in initTestCase(), so it has to live until cleanupTestCase() takes the
    // registration back.
    TGui_User_Dialogs Dialogs;
    std::unique_ptr<TMainForm_CD> Form;
    // Taken from Form and not deleted here; it must not be used after Form is reset.
    TSearch_Pane* Pane = nullptr;
    QStandardItemModel Catalogue; // stands in for the catalogue tree's groups and disks
    // Zero until initTestCase() has added the disks. The ids go into the nodes of Catalogue, so a
    // model built before that would carry zeros.
    int32_t Group1 = 0, Group2 = 0, Alpha = 0, Beta = 0;

    // The catalogue tree's top two levels, as the tree keeps them.
    void Build_Catalogue_Model() {
        Catalogue.clear();
        // The id goes into the item under the role the catalogue tree uses. The scope tests get
        // Group2, Beta and Alpha back from nodes made here, which a text alone could not give
        // them.
        auto node = [](const QString& text, int32_t id) {
            auto* item = new QStandardItem(text);
            item->setData(id, TSelect_Disk_from_Tree::Source_Id_Role);
            return item;
        };
        QStandardItem* first = node("Disks", Group1);
        first->appendRow(node("Alpha", Alpha));
        QStandardItem* second = node("Second", Group2);
        second->appendRow(node("Beta", Beta));
        Catalogue.appendRow(first);
        Catalogue.appendRow(second);
    }

    // Checking an action that is already checked emits nothing, so calling this with the pane open
    // changes nothing. A failed QVERIFY here leaves just this helper; the calling test goes on,
    // though it is marked as failed.
    void Show_Pane() {
        Form->Search_A->setChecked(true);
        QVERIFY(Pane->isVisible());
    }

    // Sets the words and the "Only files" box, clicks Start and waits in the event loop, where the
    // events hook of a test gets its turn. The result is the folder of each hit in list order. If
    // the pane refuses to start, Running() is false at once and the hits of the previous search
    // come back. After ten seconds a marker text is returned, so the comparison in the test fails
    // with a readable reason.
    QStringList Search(const QString& text, bool only_files = true) {
        Pane->FileName_Combo->setEditText(text);
        Pane->Files_CB->setChecked(only_files);
        QTest::mouseClick(Pane->Start_B, Qt::LeftButton);
        // The search runs on a thread of its own; the window takes events meanwhile.
        if (!QTest::qWaitFor([&] { return !Pane->Running(); }, 10000)) return {"still running"};
        return Column(*Pane->Hit_Model, THit_List_Model::col_Path);
    }

    // The old selection goes first, then the rows are added one by one, so the selection signals
    // come several times per call. Tests look at the last signal for that reason, not at the
    // number of them. The Rows flag widens column 0 to the whole row.
    void Select_Rows(std::initializer_list<int> rows) {
        Pane->Found_ListView->clearSelection();
        for (int row : rows)
            Pane->Found_ListView->selectionModel()->select(
                Pane->Hit_Model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Searches all levels from the first node down and takes the first exact match. An unknown
    // text gives an invalid index rather than an error.
    QModelIndex Drop_Down_Node(const QString& text) {
        const auto found =
            Pane->Select_Tree->Model()->match(Pane->Select_Tree->Model()->index(0, 0), Qt::DisplayRole, text,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

private slots:
    // The order matters: the settings are written before they are opened, and the database path is
    // set before the catalogue is loaded. The window comes last, when the type list, the disks and
    // the catalogue model it shows are all in place.
    void initTestCase() {
        QVERIFY(Dir.isValid());
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        const QString ini = Dir.filePath("zavrin.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two entries, so the pane gets two type boxes; the parameters test relies on their
        // number, order and lists.
        f.write("[Standard_Search]\nPictures=jpg;gif\nMusic=mp3\n");
        f.close();
        Open_Settings(ini.toStdString());
        QVERIFY(QDir().mkpath(Dir.filePath("DB")));
        Set_DB_Path(Dir.filePath("DB/").toStdString());
        Load_Catalogue();
        // Read before Append_Group() adds another group, so this is the group the catalogue had
        // after loading into an empty folder.
        Group1 = DM().Heading_TId->AsInteger();
        Group2 = Append_Group("Second");
        // The files are chosen for the tests below. dog.GIF has an upper-case extension and is
        // five days older (10 June), song.mp3 is above 2 KB and cat.jpg exactly 2 KB,
        // archive.tar.gz has two dots, and readme.txt has a namesake in other letter case on Beta.
        // Changing a name, size or date here changes the expected hits.
        Alpha = test::Add_Memory_Disk(
            "Alpha", Group1,
            TNode::Root({TNode::File("readme.txt", 1000, Noon), TNode::File("song.mp3", 3000, Noon),
                         TNode::Folder("Photos",
                                       {TNode::File("cat.jpg", 2048, Noon),
                                        TNode::File("dog.GIF", 10, Noon - 5 * 86400)},
                                       Noon),
                         TNode::File("archive.tar.gz", 7, Noon)}));
        Beta = test::Add_Memory_Disk("Beta", Group2, TNode::Root({TNode::File("README.md", 500, Noon)}));
        QVERIFY(Alpha > 0 && Beta > 0);
        Drop_All_Disk_Modules();
        Build_Catalogue_Model();

        Form = std::make_unique<TMainForm_CD>();
        Pane = Form->Search_Pane();
        Pane->Bind_Catalogue_Model(&Catalogue);
        Form->show();
        // Later tests click at positions and check the focus, which needs a window that is really
        // on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Qt Test calls this before each test. Tests compare the complete list of messages shown, so
    // they count on starting with an empty one.
    void init() {
        Dialog_Hooks::Enable(true);
        Show_Pane();
        // A hook left by the previous test holds references to that test's local variables, so it
        // has to be gone before the next search runs.
        Pane->Set_Events_Hook(nullptr);
        Pane->Select_Tree->Choose(Drop_Down_Node("All groups"));
    }
    // The window goes first, while the catalogue and the settings it works on are still open. The
    // dialogs are unregistered last, so a message during closing still finds them.
    void cleanupTestCase() {
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        Set_User_Dialogs(nullptr);
    }

    void hits_fill_the_list_with_their_columns() {
        // Watches the model while searches fill and clear it, and fails the test if its signals
        // and row counts disagree.
        QAbstractItemModelTester tester(Pane->Hit_Model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList asked;
        // The lookup writes to a local list, so the end of this test has to put System_Type_Name
        // back; the pane lives on after the list is gone.
        Pane->Hit_Model->Set_Type_Lookup([&](const std::string& ext, QIcon*) {
            asked << QString::fromStdString(ext);
            return "type " + QString::fromStdString(ext);
        });
        // Letter case is ignored, so README.md is found as well. A hit in the root of a disk has
        // the path "Alpha:", with no slash after it.
        QCOMPARE(Search("readme"), QStringList({"Alpha:", "Beta:"}));
        const THit_List_Model& m = *Pane->Hit_Model;
        QCOMPARE(Column(m, THit_List_Model::col_Name), QStringList({"readme.txt", "README.md"}));
        QCOMPARE(m.index(0, THit_List_Model::col_Size).data().toString(),
                 QString::fromStdString(Size_Kb_Str(1000)));
        QCOMPARE(m.index(0, THit_List_Model::col_Size).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(Column(m, THit_List_Model::col_Type), QStringList({"type .txt", "type .md"}));
        QCOMPARE(m.index(1, THit_List_Model::col_Date).data().toString(),
                 QString::fromStdString(Date_Time_Str(m.Hit(1)->Date)));
        QCOMPARE(Pane->Found_Count_L->text(), QString("Found 2 object(s)"));
        QCOMPARE(Pane->Search_for_Title->text(), QString("Search for: \"readme\" in All groups"));
        QVERIFY(Pane->Start_B->isVisible() && !Pane->Stop_B->isVisible());
        QVERIFY(Pane->FileName_Combo->isEnabled());
        QVERIFY(Dialog_Hooks::Shown_Infos().isEmpty());

        // Folders are hits once "Only files" is off; the extension is cut at the last dot.
        QCOMPARE(Search("Photos", false), QStringList({"Alpha:/Photos"}));
        QCOMPARE(m.index(0, THit_List_Model::col_Type).data().toString(), QString("Folder"));
        QVERIFY(!m.index(0, THit_List_Model::col_Name).data(Qt::DecorationRole).value<QIcon>().isNull());
        Search("archive");
        // Extensions are passed with their dot. One request is expected for ".gz": reading the
        // cell again, as a view does on each repaint, must not reach the lookup a second time.
        QCOMPARE(asked.count(".gz"), 1);
        QVERIFY(!asked.contains(".tar.gz"));
        Pane->Hit_Model->Set_Type_Lookup(System_Type_Name);
    }

    void the_list_keeps_every_text_whole_however_long() {
        THit_List_Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Texts longer than the list's blocks, between short ones that share a folder.
        const std::string huge(3 << 20, 'p');
        // Row 1 has a path of 3 << 20 = 3,145,728 characters and row 2 a name of 255; rows 0 and 3
        // are short and share "Disk:/folder". After the second batch, row 4 follows row 3 with the
        // same folder, so sharing across two Append() calls is covered too.
        std::vector<TFileFound_Item_Record> batch(4);
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].Id = int32_t(i);
            batch[i].Name = i == 2 ? std::string(255, 'n') : "name" + std::to_string(i);
            batch[i].Path = i == 1 ? huge : "Disk:/folder";
            batch[i].Size = int64_t(i) * 1000;
        }
        // A copy is handed over each time, so batch stays whole for the comparison below, where
        // row 5 is compared with batch[5 % 4], that is batch[1].
        model.Append(std::vector(batch));
        model.Append(std::vector(batch));
        QCOMPARE(model.Count(), 8);
        for (int row = 0; row < 8; ++row) {
            const TFileFound_Item_Record& want = batch[size_t(row % 4)];
            QCOMPARE(model.index(row, THit_List_Model::col_Name).data().toString().toStdString(), want.Name);
            QCOMPARE(model.Hit(row)->Path, want.Path);
            QCOMPARE(model.Size_Of(row), want.Size);
        }
        model.Clear();
        QCOMPARE(model.Count(), 0);
        // A row beyond the end gives an empty result, not a hit from before the clearing.
        QVERIFY(!model.Hit(0));
    }

    void parameters_come_from_the_controls() {
        // Type boxes from the settings section, in file order, with their lists as hints.
        const QList<QCheckBox*> boxes = Pane->Type_Boxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0]->text(), QString("Pictures"));
        QCOMPARE(boxes[1]->toolTip(), QString("mp3"));
        // The layout is worked out in the event loop, so the positions may need a moment; hence
        // the repeated check.
        QTRY_VERIFY(boxes[1]->y() >= boxes[0]->geometry().bottom()); // one under the other
        boxes[0]->setChecked(true);
        boxes[1]->setChecked(true);
        // The lists of the ticked boxes are joined in box order with a semicolon between them.
        QCOMPARE(Pane->Search_Params().Extensions, std::string("jpg;gif;mp3"));
        boxes[1]->setChecked(false);
        // With no words the extensions alone decide. Both pictures lie in Photos, so its path
        // comes twice, and dog.GIF shows that "gif" matches in any letter case.
        QCOMPARE(Search(""), QStringList({"Alpha:/Photos", "Alpha:/Photos"}));
        boxes[0]->setChecked(false);

        // Date bounds only while "Specify date:" is ticked; "min" ticked then the date turned off.
        Pane->Specify_Date_CheckBox->setChecked(true);
        Pane->File_Date_Min_Check->setChecked(true);
        QVERIFY(Pane->File_Date_Min->isEnabled());
        Pane->File_Date_Min->setDate(QDate(2020, 6, 14));
        QCOMPARE(Pane->File_Date_Min->text(), QString("14/06/2020")); // as the lists write dates
        QVERIFY(Pane->Search_Params().Min_Date != 0);
        QCOMPARE(Search("o"), QStringList({"Alpha:"})); // song.mp3; dog.GIF is older
        Pane->Specify_Date_CheckBox->setChecked(false);
        // Zero stands for no bound. The "min" box was not unticked here, so this checks that the
        // main tick alone is enough to drop the date.
        QCOMPARE(Pane->Search_Params().Min_Date, 0.0);
        QVERIFY(Pane->Date_Panel->isHidden());

        // The same day as both bounds is a period.
        Pane->Specify_Date_CheckBox->setChecked(true);
        Pane->File_Date_Max_Check->setChecked(true);
        Pane->File_Date_Min->setDate(QDate(2020, 6, 15));
        Pane->File_Date_Max->setDate(QDate(2020, 6, 15));
        // song.mp3 is dated noon UTC on 15 June, so it is found only if the upper bound reaches to
        // the end of its day. A bound at the day's start would leave the period empty.
        QCOMPARE(Search("o"), QStringList({"Alpha:"}));
        QVERIFY(Dialog_Hooks::Shown_Infos().isEmpty());
        Pane->File_Date_Max_Check->setChecked(false);
        Pane->File_Date_Min_Check->setChecked(false);
        Pane->Specify_Date_CheckBox->setChecked(false);

        // The size panel grows by one row while a size is specified; the limit is in kilobytes.
        const int height = Pane->Size_Panel->height();
        Pane->File_Size_Check->setChecked(true);
        QTRY_VERIFY(Pane->Size_Panel->height() > height);
        QVERIFY(Pane->File_Size_E->isVisible() && Pane->File_Size_Condition_CB->isVisible());
        Pane->File_Size_E->setFocus();
        // Clears the text through the inner line edit, as a user would; setValue() could not leave
        // the box empty. Losing the focus must then settle it at 0.
        Pane->File_Size_E->findChild<QLineEdit*>()->clear();
        Pane->FileName_Combo->setFocus(); // leaving the box with no number in it
        QCOMPARE(Pane->File_Size_E->value(), 0);
        Pane->File_Size_Condition_CB->setCurrentIndex(1);
        Pane->File_Size_E->setValue(2);
        QCOMPARE(Pane->Search_Params().Size_Limit, int64_t(2048));
        // The second condition keeps files of the limit or more: 2 KB is 2048 bytes, so song.mp3
        // (3000) and cat.jpg (exactly 2048) stay, while readme.txt (1000), README.md (500),
        // dog.GIF (10) and archive.tar.gz (7) drop out.
        QCOMPARE(Search("", false), QStringList({"Alpha:", "Alpha:/Photos"})); // no folders with a size
        Pane->File_Size_Check->setChecked(false);
        QTRY_COMPARE(Pane->Size_Panel->height(), height);
        // No limit is -1, because 0 is a number the size box can hold.
        QCOMPARE(Pane->Search_Params().Size_Limit, int64_t(-1));
    }

    void wrong_period_and_nothing_found_are_told() {
        // Fills the list with two known hits first. Finding them unchanged after the refused
        // search shows that it did not even clear the list.
        Search("readme");
        Pane->Specify_Date_CheckBox->setChecked(true);
        Pane->File_Date_Min_Check->setChecked(true);
        Pane->File_Date_Max_Check->setChecked(true);
        Pane->File_Date_Min->setDate(QDate(2020, 6, 15));
        Pane->File_Date_Max->setDate(QDate(2020, 6, 14));
        QCOMPARE(Search("song"), QStringList({"Alpha:", "Beta:"})); // no search ran
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Wrong period!"}));
        QVERIFY(Pane->File_Date_Min->hasFocus());
        // With the wrong period still on, the next search would be refused as well and "Nothing
        // found!" would not appear.
        Pane->Specify_Date_CheckBox->setChecked(false);

        QVERIFY(Search("no such name").isEmpty());
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Wrong period!", "Nothing found!"}));
        QCOMPARE(Pane->Found_Count_L->text(), QString("Found 0 object(s)"));
        QVERIFY(!Pane->GotoFile_B->isEnabled());
    }

    void stop_and_hiding_end_a_running_search() {
        // Stop is clicked once the first disk gave its hits: the second disk is not searched.
        bool checked = false;
        // The hook runs while the search is going on. It waits for the first hits and then acts
        // once, since clicking Stop can bring further calls. A failed QVERIFY inside leaves the
        // lambda alone, and the check of the flag after the search proves that the hook got as far
        // as acting.
        Pane->Set_Events_Hook([&] {
            if (Pane->Hit_Model->Count() == 0 || checked) return;
            checked = true;
            QVERIFY(Pane->Stop_B->isVisible() && !Pane->Start_B->isVisible());
            // The name box stays open to typing, which starts the next search.
            QVERIFY(Pane->FileName_Combo->isEnabled() && !Pane->Files_CB->isEnabled());
            QVERIFY(!Pane->Type_Boxes()[0]->isEnabled());
            QVERIFY(!Pane->GotoFile_B->isEnabled());
            QTest::mouseClick(Pane->Stop_B, Qt::LeftButton);
        });
        QCOMPARE(Search("readme"), QStringList({"Alpha:"}));
        QVERIFY(checked);
        QVERIFY(!Search_Running && !Pane->Running());
        QVERIFY(Pane->FileName_Combo->isEnabled() && Pane->Type_Boxes()[0]->isEnabled());

        // The pane's close button hides it the same way.
        checked = false;
        Pane->Set_Events_Hook([&] {
            if (Pane->Hit_Model->Count() == 0 || checked) return;
            checked = true;
            Pane->Close_B->click();
        });
        QCOMPARE(Search("readme"), QStringList({"Alpha:"}));
        QVERIFY(!Form->Search_Mode() && !Form->Search_A->isChecked());
        Show_Pane();

        // Hiding the pane stops the search the same way; its hits stay for the next showing.
        checked = false;
        Pane->Set_Events_Hook([&] {
            if (Pane->Hit_Model->Count() == 0 || checked) return;
            checked = true;
            // Triggering the checked action unchecks it, which hides the pane.
            Form->Search_A->trigger();
        });
        Search("readme");
        QVERIFY(checked);
        QVERIFY(!Form->Search_Mode() && !Pane->isVisible());
        // The hook refers to a local variable and could hide the pane again, so it is removed
        // before the pane is shown.
        Pane->Set_Events_Hook(nullptr);
        Show_Pane();
        QCOMPARE(Column(*Pane->Hit_Model, THit_List_Model::col_Path), QStringList({"Alpha:"}));
        QVERIFY(Pane->Start_B->isVisible());
    }

    void go_to_carries_the_hits_folder() {
        // Has to come before the spy, which needs the registered type to record the signal's
        // argument.
        qRegisterMetaType<TGo_To_Target>();
        QSignalSpy spy(Pane, &TSearch_Pane::Go_To_Requested);
        Search("song");
        QVERIFY(!Pane->GotoFile_B->isEnabled());
        Select_Rows({0});
        QVERIFY(Pane->GotoFile_B->isEnabled() && Pane->GoTo_A->isVisible());
        QTest::mouseClick(Pane->GotoFile_B, Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        // takeFirst() also empties the spy, so each later step finds just its own signal in it.
        TGo_To_Target target = spy.takeFirst()[0].value<TGo_To_Target>();
        // A file in a disk's root: the root, and the file by name.
        QCOMPARE(target.Path.Disk_Id, Alpha);
        QCOMPARE(target.Path.Group_Id, Group1);
        // The ids run from the hit's folder up to the root, whose id is 0. A root file gives {0}
        // with an empty path text; a file in Photos gives {photos, 0} with "/Photos".
        QCOMPARE(target.Path.Folder_Ids, std::vector<int32_t>({0}));
        QCOMPARE(target.Path.Path_Text, std::string());
        QCOMPARE(target.Name, QString("song.mp3"));
        QVERIFY(!target.Is_Folder);
        QVERIFY(!Form->Search_Mode() && !Form->Search_A->isChecked());

        // A file in a folder leads to its folder; a folder hit to the folder itself (double click).
        Show_Pane();
        QCOMPARE(Search("cat.jpg"), QStringList({"Alpha:/Photos"}));
        Select_Rows({0});
        Pane->GoTo_A->trigger();
        target = spy.takeFirst()[0].value<TGo_To_Target>();
        QCOMPARE(target.Path.Path_Text, std::string("/Photos"));
        QCOMPARE(target.Path.Folder_Ids.size(), size_t(2));
        QCOMPARE(target.Path.Folder_Ids.back(), 0);
        // Learned from a file inside the folder, then used below to check that the folder's own
        // hit leads to the same place.
        const int32_t photos = target.Path.Folder_Ids.front();

        Show_Pane();
        Search("Photos", false);
        const QRect row = Pane->Found_ListView->visualRect(Pane->Hit_Model->index(0, 0));
        // A lone double click right after the click on Start would not count as one.
        QTest::mouseClick(Pane->Found_ListView->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(Pane->Found_ListView->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(spy.size(), 1);
        target = spy.takeFirst()[0].value<TGo_To_Target>();
        QVERIFY(target.Is_Folder);
        QCOMPARE(target.Hit_Id, photos);
        QCOMPARE(target.Path.Folder_Ids, std::vector<int32_t>({photos, 0}));
        QCOMPARE(target.Path.Path_Text, std::string("/Photos"));
    }

    void go_to_a_removed_disk_only_hides_the_pane() {
        const int32_t gamma =
            test::Add_Memory_Disk("Gamma", Group2, TNode::Root({TNode::File("only-here.txt", 1)}));
        Build_Catalogue_Model();
        QSignalSpy spy(Pane, &TSearch_Pane::Go_To_Requested);
        QCOMPARE(Search("only-here"), QStringList({"Gamma:"}));
        // Removed after the search, so the list still holds a hit whose disk no longer exists. Go
        // to must then send no request, yet still hide the pane.
        Delete_Disk(gamma);
        Select_Rows({0});
        Pane->Go_To();
        QCOMPARE(spy.size(), 0);
        QVERIFY(!Form->Search_Mode());
    }

    void scope_follows_the_drop_down_and_search_in_selected() {
        Pane->Select_Tree->Rebuild(&Catalogue);
        QStandardItemModel* tree = Pane->Select_Tree->Model();
        // "All groups" is put before the catalogue's own nodes, so the groups move down by one:
        // item(1) is Disks and item(2) is Second.
        QCOMPARE(Column(*tree, 0), QStringList({"All groups", "Disks", "Second"}));
        QCOMPARE(tree->item(1)->child(0)->text(), QString("Alpha"));
        QCOMPARE(tree->item(2)->rowCount(), 1);

        // A click beside the nodes closes without a choice; a click on a group opens or closes it; a
        // double click chooses.
        QTreeView* view = Pane->Select_Tree->Tree();
        Pane->Select_Tree->Drop_Down(Pane->Disk_Name_E);
        const QModelIndex second = Drop_Down_Node("Second");
        // Second is the last top node, so opening it adds rows below and this point stays on it
        // for all the clicks that follow.
        const QPoint on_second = view->visualRect(second).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on_second);
        QVERIFY(view->isExpanded(second));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on_second);
        QVERIFY(!view->isExpanded(second));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
        QVERIFY(!Pane->Select_Tree->isVisible());
        // Kind is 0 for the whole catalogue, 1 for a group and 2 for a disk; Id then belongs to
        // that group or disk, and is -1 for the whole catalogue.
        QCOMPARE(Pane->Scope().Kind, 0);
        Pane->Select_Tree->Drop_Down(Pane->Disk_Name_E);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, on_second);
        QCOMPARE(Pane->Scope().Kind, 1);
        QCOMPARE(Pane->Scope().Id, Group2);
        QCOMPARE(Pane->Where_L->text(), QString("Look in group:"));

        // A disk chosen with Enter.
        Pane->Select_Tree->Drop_Down(Pane->Disk_Name_E);
        QVERIFY(Pane->Select_Tree->isVisible());
        Pane->Select_Tree->Tree()->setCurrentIndex(Drop_Down_Node("Beta"));
        QTest::keyClick(Pane->Select_Tree->Tree(), Qt::Key_Return);
        QVERIFY(!Pane->Select_Tree->isVisible());
        QCOMPARE(Pane->Where_L->text(), QString("Look in disk:"));
        // The box holds just the name of the current scope; the choices are in the tree that drops
        // down from it.
        QCOMPARE(Pane->Disk_Name_E->count(), 1);
        QCOMPARE(Pane->Disk_Name_E->currentText(), QString("Beta"));
        QCOMPARE(Search("readme"), QStringList({"Beta:"}));
        QCOMPARE(Pane->Search_for_Title->text(), QString("Search for: \"readme\" in Beta"));

        // The Search action keeps the chosen disk.
        Form->Search_A->trigger();
        // The first trigger hides the pane and the second shows it again, with no pending scope in
        // between to replace the disk.
        Form->Search_A->trigger();
        QCOMPARE(Pane->Scope().Kind, 2);
        QCOMPARE(Pane->Scope().Id, Beta);

        // "Search in selected" on a group replaces it when the pane shows again.
        Form->Search_A->trigger();
        // Set while the pane is hidden; the next showing takes it over.
        Pane->Set_Pending_Scope(1, Group1, "Disks");
        Show_Pane();
        QCOMPARE(Pane->Where_L->text(), QString("Look in group:"));
        QCOMPARE(Search("readme"), QStringList({"Alpha:"}));

        // "Search in selected" from the catalogue tree: a disk node below its group.
        Form->Search_A->trigger();
        // The window's tree borrows the test's model, so that the action has a current node to
        // read. It is taken off again below, before other tests rebuild the model.
        Form->Tree()->setModel(&Catalogue);
        Form->Tree()->setCurrentIndex(Catalogue.item(0)->child(0)->index());
        Form->Search_in_Selected_A->trigger();
        QVERIFY(Form->Search_Mode());
        QCOMPARE(Pane->Scope().Kind, 2);
        QCOMPARE(Pane->Scope().Id, Alpha);
        QCOMPARE(Pane->Disk_Name_E->currentText(), QString("Alpha"));
        Form->Tree()->setModel(nullptr);

        // Escape leaves the scope; the first node is the whole catalogue again.
        Pane->Select_Tree->Drop_Down(Pane->Disk_Name_E);
        QTest::keyClick(Pane->Select_Tree->Tree(), Qt::Key_Escape);
        QVERIFY(!Pane->Select_Tree->isVisible());
        QCOMPARE(Pane->Scope().Id, Alpha);
        Pane->Select_Tree->Choose(Drop_Down_Node("All groups"));
        QCOMPARE(Pane->Where_L->text(), QString("Look in:"));
        QCOMPARE(Pane->Scope().Id, -1);
        QCOMPARE(Search("readme"), QStringList({"Alpha:", "Beta:"}));
    }

    // Opening the pane again selects the last words, so typing replaces them.
    void the_name_box_selects_its_words_when_the_pane_opens() {
        Search("readme");
        Form->Search_A->setChecked(false);
        Show_Pane();
        QLineEdit* edit = Pane->FileName_Combo->lineEdit();
        QCOMPARE(edit->selectedText(), QString("readme"));
        QTest::keyClicks(edit, "dog");
        QCOMPARE(Pane->FileName_Combo->currentText(), QString("dog"));
    }

    void history_keeps_each_text_once() {
        // Clearing the combo box removes its list entries along with the text, so the history
        // starts empty.
        Pane->FileName_Combo->clear();
        Search("readme");
        Search("readme");
        Search("README");
        Search("");
        Search("song");
        // Five searches leave two entries: the second "readme" is a repeat, "README" differs in
        // letter case alone, and an empty text is not kept.
        QCOMPARE(Pane->History(), QStringList({"readme", "song"}));
        // Enter in the name box starts the search too.
        Pane->FileName_Combo->setEditText("cat");
        QTest::keyClick(Pane->FileName_Combo->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!Pane->Running());
        QCOMPARE(Pane->History(), QStringList({"readme", "song", "cat"}));
        QCOMPARE(Column(*Pane->Hit_Model, THit_List_Model::col_Name), QStringList({"cat.jpg"}));
    }

    void typing_searches_after_a_pause_and_enter_searches_once() {
        // The signal comes at the start and at the end of a run, so the counts of 2, 4 and 6 below
        // mean one, two and three searches.
        QSignalSpy runs(Pane, &TSearch_Pane::Running_Changed);
        Pane->FileName_Combo->clear();
        QLineEdit* edit = Pane->FileName_Combo->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, "rea");
        // One search after the last key, not one per key; no history entry, no message box.
        QTRY_COMPARE(Column(*Pane->Hit_Model, THit_List_Model::col_Name),
                     QStringList({"readme.txt", "README.md"}));
        QTRY_VERIFY(!Pane->Running());
        QCOMPARE(runs.count(), 2); // started and ended once
        QVERIFY(Pane->History().isEmpty());
        // The keys are added to what is there, so the box now says "reazzz", which no name
        // contains. A search started by typing stays silent where the Start button would tell that
        // nothing was found.
        QTest::keyClicks(edit, "zzz");
        QTRY_COMPARE(runs.count(), 4);
        QCOMPARE(Pane->Hit_Model->Count(), 0);
        QVERIFY(Dialog_Hooks::Shown_Infos().isEmpty());
        // An emptied box clears the list rather than listing every file.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Waits three pauses, long enough for a delayed search to show itself in the count.
        QTest::qWait(TSearch_Pane::Typing_Pause_Ms * 3);
        QCOMPARE(runs.count(), 4);
        QCOMPARE(Pane->Hit_Model->Count(), 0);

        // Enter searches at once, and once only, whatever holds the focus afterwards.
        QTest::keyClicks(edit, "song");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!Pane->Running());
        QTest::qWait(TSearch_Pane::Typing_Pause_Ms * 3);
        // Enter has to call off the search that typing had put on the timer. Otherwise a second
        // run would follow after the pause and the count would be 8.
        QCOMPARE(runs.count(), 6);
        QCOMPARE(Column(*Pane->Hit_Model, THit_List_Model::col_Name), QStringList({"song.mp3"}));
        QCOMPARE(Pane->History(), QStringList({"song"}));
    }

    void nothing_changes_the_catalogue_while_a_search_runs() {
        bool checked = false;
        // Acts on the first call without waiting for hits, because the actions have to be off from
        // the start of the run.
        Pane->Set_Events_Hook([&] {
            if (checked) return;
            checked = true;
            QVERIFY(!Form->Add_Disk_A->isEnabled() && !Form->Extract_From_Arc_A->isEnabled());
            // Each says why, on hovering and in the status line.
            QCOMPARE(Form->Add_Disk_A->toolTip(),
                     QString("Not while a search runs: stop it or wait until it ends"));
            QCOMPARE(Form->Extract_From_Arc_A->statusTip(), Form->Add_Disk_A->toolTip());
        });
        // Kept because the tooltip is replaced during the search and has to come back afterwards.
        const QString own_hint = Form->Add_Disk_A->toolTip();
        Search("readme");
        QVERIFY(checked);
        QVERIFY(Form->Add_Disk_A->isEnabled() && Form->Extract_From_Arc_A->isEnabled());
        QCOMPARE(Form->Add_Disk_A->toolTip(), own_hint);
    }

    void selection_summary_sums_the_selected_hits() {
        QSignalSpy spy(Pane, &TSearch_Pane::Hit_Selection_Changed);
        Search("readme");
        Select_Rows({0, 1});
        // The sizes are 1000 and 500 bytes, hence 1500 in total.
        QCOMPARE(Pane->Selected_L->text(),
                 QString::fromStdString("Selected: " + Number_Str(2) +
                                        " objects, total size: " + Size_Kb_Str(1500.0)));
        QCOMPARE(spy.last()[0].toInt(), 2);
        QVERIFY(Form->Copy_To_A->isEnabled() && !Form->Properties_A->isEnabled());
        // The pop-up's Go to shows for exactly one hit; the button works on the first of several.
        QVERIFY(!Pane->GoTo_A->isVisible() && Pane->GotoFile_B->isEnabled());
        Select_Rows({1});
        QVERIFY(Form->Properties_A->isEnabled() && Pane->GoTo_A->isVisible());

        // Ctrl+A, and runs picked apart and overlapping, are summed once per hit.
        Search("", false);
        const int all = Pane->Hit_Model->Count();
        // Rows up to 3 are selected below, so at least four hits are needed; the two disks give
        // seven, the Photos folder included.
        QVERIFY(all >= 4);
        QTest::keyClick(Pane->Found_ListView, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(spy.last()[0].toInt(), all);
        Select_Rows({0, 1, 3});
        Pane->Found_ListView->selectionModel()->select(
            QItemSelection(Pane->Hit_Model->index(1, 0), Pane->Hit_Model->index(3, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Rows 0, 1 and 3 together with the range 1 to 3 name six rows, but 1 and 3 come twice.
        // The result has to be in row order with four different hits.
        QCOMPARE(Pane->Selected_Rows(), QList<int>({0, 1, 2, 3}));
        QCOMPARE(Pane->Selected_Hit_Count(), 4);
    }
};

// Makes the main function with a full QApplication, which the widgets need. The .moc file is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TSearch_Pane_Test)
#include "test_search_pane.moc"
