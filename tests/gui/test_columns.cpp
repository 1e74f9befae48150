// The columns of the details view and of the hit list: fitted to their content, the user's widths
// kept from one window to the next, and a name that is cut shown whole in a tool tip.

#include "../core/Test_Medium.h"
#include "Gui_Test_Support.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Main.h"

#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <memory>

using namespace zavrin;
using test::TNode;

namespace {
const QString Long_Name = "Holiday photos of the whole family at the seaside in the summer of 2003.jpg";
}

class TColumns_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainForm_CD> Form;
    int32_t Data = 0;

    QTreeView* Details() const { return Form->File_List()->Detail_View(); }
    // What the column's content asks for (the view's own measure).
    int Content_Width(int column) const {
        return static_cast<QAbstractItemView*>(Details())->sizeHintForColumn(column);
    }
    TFile_List_Model* Files_M() const { return Form->Browser()->File_Model(); }
    QModelIndex Item(const QString& name, int column = 0) const {
        for (int r = 0; r < Files_M()->rowCount(); ++r)
            if (Files_M()->index(r, 0).data().toString() == name) return Files_M()->index(r, column);
        return {};
    }
    void Show() {
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Form->resize(900, 600);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->Files_Detail_A->trigger();
        const QStandardItem* group = Form->Browser()->Tree_Model()->item(0);
        Form->Tree()->setCurrentIndex(TCatalogue_Model::Find_Child(group, Data)->index());
        QTRY_VERIFY(Item("a.txt").isValid());
    }
    // The tool tip that resting the mouse on the cell shows; empty when none shows.
    QString Tip_At(const QModelIndex& index) {
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
        const QPoint at = Details()->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, Details()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Details()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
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
        Data = test::Add_Memory_Disk("Data", 1,
                                     TNode::Root({TNode::File(Long_Name.toStdString(), 123'456'789'012),
                                                  TNode::File("a.txt", 10), TNode::File("slides.pptx", 10)}),
                                     700);
        Save_Disks();
    }
    void cleanup() {
        Form.reset();
        Close_Catalogue();
        Close_Settings();
        Dir.reset();
    }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    void columns_fit_their_content_within_the_view() {
        Show();
        QTreeView* view = Details();
        // Sizes and dates whole; the name and the type share what the view has left, no more.
        for (int c : {1, 3})
            QTRY_VERIFY2(view->columnWidth(c) >= Content_Width(c), qPrintable(QString::number(c)));
        int others = 0;
        for (int c = 1; c < 4; ++c) others += view->columnWidth(c);
        QVERIFY(view->columnWidth(0) <= view->viewport()->width() - others);
        QVERIFY(view->columnWidth(0) > view->fontMetrics().horizontalAdvance("a.txt"));
        // A wider window gives the name more room, up to its whole width.
        const int before = view->columnWidth(0);
        Form->resize(1800, 600);
        QTRY_VERIFY(view->columnWidth(0) > before);
        QTRY_COMPARE(view->columnWidth(0), Content_Width(0));
        QVERIFY(Read_Column_Widths("Files").empty()); // fitting is not the user's choice
    }

    // At 620 pixels the name keeps a fair share of the view: it shares the room with the type,
    // the longest of the other columns, instead of shrinking alone to a few letters.
    void names_keep_a_fair_share_of_a_narrow_view() {
        Show();
        Form->resize(620, 500);
        QTreeView* view = Details();
        QTRY_VERIFY(view->viewport()->width() < 500);
        QTest::qWait(50);
        const int name = view->columnWidth(0), type = view->columnWidth(2);
        QVERIFY2(
            name >= view->viewport()->width() / 4 && name >= type,
            qPrintable(QString("name %1, type %2 of %3").arg(name).arg(type).arg(view->viewport()->width())));
        for (int c : {1, 3}) QVERIFY(view->columnWidth(c) >= Content_Width(c)); // size and date whole
    }

    void widths_the_user_drags_are_kept_for_the_next_window() {
        Show();
        QHeaderView* header = Details()->header();
        QTRY_VERIFY(header->sectionSize(0) > 100);
        // Drag the right edge of the name column 60 pixels to the left.
        const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
        const int y = header->height() / 2;
        const int wanted = header->sectionSize(0) - 60;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, {edge, y});
        QTest::mouseMove(header->viewport(), {edge - 30, y});
        QTest::mouseMove(header->viewport(), {edge - 60, y});
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, {edge - 60, y});
        QCOMPARE(header->sectionSize(0), wanted);
        QTRY_COMPARE(Read_Column_Widths("Files").size(), size_t(4));
        QCOMPARE(Read_Column_Widths("Files")[0], wanted);
        const int size_width = header->sectionSize(1);

        // A new window, larger than before, keeps the user's widths instead of fitting them.
        Form.reset();
        Show();
        Form->resize(1600, 700);
        QApplication::processEvents();
        QCOMPARE(Details()->columnWidth(0), wanted);
        QCOMPARE(Details()->columnWidth(1), size_width);
    }

    void a_cut_name_shows_whole_in_its_tool_tip() {
        Show();
        Details()->setColumnWidth(0, 120);
        QCOMPARE(Tip_At(Item(Long_Name)), Long_Name);
        QCOMPARE(Tip_At(Item("a.txt")), QString()); // shown whole, no tip
        Details()->setColumnWidth(0, Content_Width(0) + 20);
        QCOMPARE(Tip_At(Item(Long_Name)), QString());
    }
};

QTEST_MAIN(TColumns_Test)
#include "test_columns.moc"
