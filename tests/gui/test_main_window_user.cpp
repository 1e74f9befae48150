// The main window as a user drives it: mouse clicks on the items that the views draw, key presses,
// the toolbar's buttons; and the window's place from one start to the next.

#include "../core/Test_Medium.h"
#include "../core/Test_Support.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "browse/U_CD_Quick_Info.h"
#include "reading/U_CD_Scan.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_Empty_Hint.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_ShellOp.h"
#include "U_CD_Source_Chooser.h"
#include "U_CD_Sources.h"
#include "fake/U_CD_Fake_Drives.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cmath>
#include <memory>
#include <unistd.h>

using namespace zavrin;
using test::TNode;

class TMain_Window_User_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainForm_CD> Form;
    int32_t Data = 0;

    TCatalogue_Model* Tree_M() const { return Form->Browser()->Tree_Model(); }
    TFile_List_Model* Files_M() const { return Form->Browser()->File_Model(); }
    QModelIndex Item(const QString& name) const {
        for (int r = 0; r < Files_M()->rowCount(); ++r)
            if (Files_M()->index(r, 0).data().toString() == name) return Files_M()->index(r, 0);
        return {};
    }
    QModelIndex Disk_Node() const {
        const QStandardItem* group = Tree_M()->item(0);
        return TCatalogue_Model::Find_Child(group, Data)->index();
    }
    // A click where the view draws the item, as the mouse does it.
    static void Click(QAbstractItemView* view, const QModelIndex& index) {
        QVERIFY(view->visualRect(index).isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    void Make_Sample() {
        Load_Catalogue();
        Data = test::Add_Memory_Disk(
            "Data", 1,
            TNode::Root({TNode::Folder("photos", {TNode::File("beach.jpg", 4096)}),
                         TNode::File("readme.txt", 2048), TNode::File("notes.txt", 10)}),
            700);
        Save_Disks();
    }
    void Show() {
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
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
        Close_Catalogue();
    }
    void cleanup() {
        Form.reset();
        Set_Drive_Backend(nullptr);
        Close_Catalogue();
        Close_Settings();
        Dir.reset();
    }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    // A disk table cut short is found when the disk is first opened: the user is offered the
    // repair, and a search that met it says in the status line that it may have missed hits.
    void a_cut_disk_table_is_told_when_the_disk_opens_and_after_a_search() {
        Make_Sample();
        Close_Catalogue();
        const std::string table = Files_File_Name(Data);
        std::string bytes = test::Read_File(table);
        bytes.resize(bytes.size() - 5);
        test::Write_File(table, bytes);
        Clear_Search_Cache(); // as a program started after the damage
        Show();
        QVERIFY(Dialog_Hooks::Asked_Questions().isEmpty()); // the check at start does not read disk tables

        Dialog_Hooks::Queue_Confirm(false);
        Form->Tree()->expand(Tree_M()->item(0)->index());
        Click(Form->Tree(), Disk_Node());
        QTRY_COMPARE(Dialog_Hooks::Asked_Questions().size(), 1);
        const QString asked = Dialog_Hooks::Asked_Questions()[0];
        QVERIFY2(asked.startsWith("The catalogue needs repair:") &&
                     asked.contains(QString("files_%1.dat: damaged or cut short").arg(Data)),
                 qPrintable(asked));

        Form->Search_A->setChecked(true);
        TSearch_Pane* pane = Form->Search_Pane();
        pane->FileName_Combo->setEditText("txt");
        QTest::mouseClick(pane->Start_B, Qt::LeftButton);
        QTRY_VERIFY(pane->Start_B->isVisible());
        const QString status = Form->Status_Line()->text();
        QVERIFY2(status.contains("may have missed hits") &&
                     status.contains(QString("files_%1.dat").arg(Data)),
                 qPrintable(status));
        QCOMPARE(Dialog_Hooks::Asked_Questions().size(), 1); // asked once per file and load
    }

    void a_click_in_every_view_selects_for_quick_info_status_and_commands_data() {
        QTest::addColumn<QString>("mode");
        for (const char* mode : {"Files_Large_A", "Files_Small_A", "Files_List_A", "Files_Detail_A"})
            QTest::newRow(mode) << QString(mode);
    }
    void a_click_in_every_view_selects_for_quick_info_status_and_commands() {
        QFETCH(QString, mode);
        Make_Sample();
        Show();
        Form->findChild<QAction*>(mode)->trigger();
        Form->Tree()->setCurrentIndex(Disk_Node());
        QAbstractItemView* view = Form->File_List()->Current_View();
        const QString folder_status = Form->Status_Line()->text();

        Click(view, Item("readme.txt"));
        QVERIFY(view->hasFocus());
        QCOMPARE(Form->Quick_Info()->Name(), QString("readme.txt"));
        QVERIFY(Form->Status_Line()->text() != folder_status);
        QVERIFY(Form->Properties_A->isEnabled());

        // Keys move the selection, and quick info follows.
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(Form->Quick_Info()->Name(), QString("photos"));
        QVERIFY(Form->Properties_A->isEnabled());
        // Enter opens the folder.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(Form->Path_Bar()->text(), QString("Data:/photos"));

        // In the group's listing a disk clicked can be deleted.
        Form->Tree()->setCurrentIndex(Tree_M()->item(0)->index());
        Click(Form->File_List()->Current_View(), Item("Data"));
        QVERIFY(Form->Del_A->isEnabled());
        QVERIFY(Form->Properties_A->isEnabled());
    }

    void eject_opens_the_drive_door_from_key_toolbar_and_menu() {
        auto fake = std::make_shared<TFake_Drive_Backend>();
        fake->Add_Drive("/media/cdrom0/");
        Set_Drive_Backend(fake);
        Show();
        QTest::keyClick(Form.get(), Qt::Key_F12);
        QCOMPARE(fake->Door_Open_Count(), 1);
        Form->Show_ToolBar_Caption_A->trigger(); // every button fits the small test screen
        QWidget* button = Form->Tool_Bar()->widgetForAction(Form->Open_Close_CDROM_A);
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(fake->Door_Open_Count(), 2);
        Form->Open_Close_CDROM_A->trigger(); // the File menu's item
        QCOMPARE(fake->Door_Open_Count(), 3);

        // A machine with no optical drive is told so.
        Set_Drive_Backend(std::make_shared<TFake_Drive_Backend>());
        Form->Open_Close_CDROM_A->trigger();
        QVERIFY(!Dialog_Hooks::Shown_Infos().isEmpty());
        QVERIFY(Dialog_Hooks::Shown_Infos().last().contains("no optical drive"));
    }

    void after_a_search_the_status_line_describes_every_hit() {
        Make_Sample();
        Show();
        QTest::keyClick(Form.get(), Qt::Key_F3);
        QVERIFY(Form->Search_Mode());
        TSearch_Pane* pane = Form->Search_Pane();
        QTRY_VERIFY(pane->FileName_Combo->hasFocus());
        QTest::keyClicks(pane->FileName_Combo, "txt");
        QTest::keyClick(pane->FileName_Combo, Qt::Key_Return);
        QTRY_VERIFY(!pane->Running());
        QCOMPARE(pane->Hit_Model->rowCount(), 2);
        QCOMPARE(Form->Status_Line()->text(), QString::fromStdString(Status_Text_For_List(2, 2048 + 10)));
    }

    void an_empty_catalogue_shows_how_to_add_its_first_disk() {
        Set_Drive_Backend(std::make_shared<TFake_Drive_Backend>());
        Show();
        TEmpty_Catalogue_Hint* hint = Form->Empty_Hint();
        QVERIFY(hint->isVisible());
        QVERIFY(hint->Text()->text().startsWith("No disks yet."));
        // Within the file list area and not cut.
        QVERIFY(Form->File_List()->rect().contains(hint->geometry()));
        QVERIFY(hint->Button()->width() >= hint->Button()->sizeHint().width());

        bool dialog_shown = false;
        test::When_Shown<TAdd_Disk>([&](TAdd_Disk& dialog) {
            dialog_shown = true;
            dialog.Cancel_B->click();
        });
        QTest::mouseClick(hint->Button(), Qt::LeftButton);
        QTRY_VERIFY(dialog_shown);
        QVERIFY(hint->isVisible()); // nothing was added

        // With a disk in the catalogue the hint is gone.
        Data = test::Add_Memory_Disk("Data", 1, TNode::Root({TNode::File("a.txt", 1)}));
        Form->Browser()->Reload_Catalogue();
        QTRY_VERIFY(!hint->isVisible());
    }

    void short_names_show_whole_and_long_paths_fit_their_list() {
        Load_Catalogue();
        // Few bytes but wide letters, many bytes but narrow ones.
        Data = test::Add_Memory_Disk("Data", 1,
                                     TNode::Root({TNode::File("WWWWWWWWWWWWWW.doc", 1),
                                                  TNode::File("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.txt", 1),
                                                  TNode::File("Mmm mmm MMM.pdf", 1)}));
        Show();
        Form->Tree()->setCurrentIndex(Disk_Node());
        QListView* view = Form->File_List()->Icon_View();
        for (QAction* mode : {Form->Files_Small_A, Form->Files_List_A}) {
            mode->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(view->textElideMode(), Qt::ElideRight);
            for (int r = 0; r < Files_M()->rowCount(); ++r) {
                const QModelIndex index = Files_M()->index(r, 0);
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.decorationSize = view->iconSize();
                option.decorationPosition = QStyleOptionViewItem::Left;
                const int needed = view->itemDelegate()->sizeHint(option, index).width();
                QVERIFY2(view->visualRect(index).width() >= needed, qPrintable(index.data().toString()));
            }
        }

        auto fake = std::make_shared<TFake_Drive_Backend>();
        const QString root = "/media/someone/Holiday photos of the whole family 2003/";
        fake->Add_Drive(root.toStdString(), TDrive::Removable);
        Set_Drive_Backend(fake);
        TSource_Chooser chooser;
        chooser.Refresh_List();
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QVERIFY(chooser.Path_E->width() > chooser.Path_E->fontMetrics().horizontalAdvance(root));
        QCOMPARE(chooser.Path_E->toolTip(), root);
    }

    void read_only_fields_read_as_labels_and_the_path_strip_reads_in_any_scheme() {
        TEdit_Disk dialog;
        dialog.Frame->Volume_Label_E->setText("X");
        dialog.Frame->Set_Info_Shown(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Beside its text the field shows what lies behind it, as a label does: no white box.
        const QImage shot = dialog.grab().toImage();
        const QWidget* field = dialog.Frame->Volume_Label_E;
        const QPoint inside = field->mapTo(&dialog, QPoint(field->width() - 4, field->height() / 2));
        const QPoint beside = field->mapTo(&dialog, QPoint(field->width() - 4, -3));
        QCOMPARE(shot.pixelColor(inside * shot.devicePixelRatio()),
                 shot.pixelColor(beside * shot.devicePixelRatio()));
        QVERIFY(!dialog.Frame->Volume_Label_E->hasFrame());

        Make_Sample();
        Show();
        auto contrast = [](const QColor& a, const QColor& b) {
            auto lum = [](const QColor& c) {
                auto lin = [](double v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
            };
            const double x = lum(a), y = lum(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        const QPalette light = QApplication::palette();
        for (const QPalette& scheme : {light, dark}) {
            QApplication::setPalette(scheme);
            QCoreApplication::processEvents();
            const QLabel* strip = Form->Path_Bar();
            QVERIFY(strip->autoFillBackground());
            QVERIFY(strip->font().bold());
            const QColor back = strip->palette().color(QPalette::Window);
            const QColor text = strip->palette().color(QPalette::WindowText);
            QVERIFY2(contrast(back, text) >= 4.5, qPrintable(back.name() + " " + text.name()));
            QVERIFY(back != Form->palette().color(QPalette::Window)); // a strip of its own
        }
        QApplication::setPalette(light);
    }

    // The selected group's picture is drawn in the highlighted text's colour: in the highlight's
    // own colour it would vanish on the selection bar. Checked in the light and the dark colours,
    // which are a choice of the Views menu, remembered and undone at once.
    void the_selected_groups_picture_stays_visible_in_light_and_dark_colours() {
        Make_Sample();
        Show();
        QTreeView* tree = Form->Tree();
        auto visible_share = [&] {
            const QModelIndex group = Tree_M()->index(0, 0);
            Click(tree, group);
            tree->setFocus();
            QCoreApplication::processEvents();
            const QImage shot = tree->viewport()->grab().toImage();
            const QRect row = tree->visualRect(group);
            const QColor bar = tree->palette().color(QPalette::Active, QPalette::Highlight);
            const QColor on_bar = tree->palette().color(QPalette::Active, QPalette::HighlightedText);
            auto distance = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue());
            };
            int drawn = 0, all = 0;
            // The picture stands at the row's start, before the name.
            for (int x = row.left(); x < row.left() + 20; ++x)
                for (int y = row.top(); y <= row.bottom(); ++y, ++all) {
                    const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                    if (distance(c, on_bar) < distance(c, bar)) ++drawn;
                }
            return double(drawn) / all;
        };
        QVERIFY2(visible_share() > 0.08, qPrintable(QString::number(visible_share())));

        QMenu* views = Form->findChild<QMenu*>("View_Menus");
        QVERIFY(views->actions().contains(Form->Dark_Palette_A));
        QVERIFY(Form->Dark_Palette_A->isCheckable() && !Form->Dark_Palette_A->isChecked());
        const QColor light_window = QApplication::palette().color(QPalette::Window);
        Form->Dark_Palette_A->trigger();
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
        QVERIFY(Read_Dark_Palette());
        QVERIFY2(visible_share() > 0.08, qPrintable(QString::number(visible_share())));
        Form->Dark_Palette_A->trigger();
        QCOMPARE(QApplication::palette().color(QPalette::Window), light_window);
        QVERIFY(!Read_Dark_Palette());
    }

    // A name too long for its item (a disk may have 255 characters in one word) ends in an
    // ellipsis inside the item in large icons, as other names do, instead of running over both
    // of its edges.
    void a_long_disk_name_is_elided_in_large_icons() {
        Load_Catalogue();
        const std::string long_name(255, 'W');
        test::Add_Memory_Disk(long_name, 1, TNode::Root({TNode::File("a", 1)}));
        test::Add_Memory_Disk("Short", 1, TNode::Root({TNode::File("a", 1)}));
        Save_Disks();
        Show();
        Form->Tree()->setCurrentIndex(Tree_M()->index(0, 0));
        Form->Files_Large_A->trigger();
        QCoreApplication::processEvents();
        QListView* view = Form->File_List()->Icon_View();
        const QModelIndex item = Item(QString::fromStdString(long_name));
        QVERIFY(item.isValid());
        const QImage shot = view->viewport()->grab().toImage();
        const QRect rect = view->visualRect(item);
        const QColor text = view->palette().color(QPalette::Text);
        // Where the name is written, below the picture: nothing of it on the item's edges.
        int on_edges = 0, inside = 0;
        for (int y = rect.top() + 36; y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                if (std::abs(c.lightness() - text.lightness()) > 100) continue;
                (x <= rect.left() + 1 || x >= rect.right() - 1 ? on_edges : inside)++;
            }
        QVERIFY(inside > 0);
        QCOMPARE(on_edges, 0);
        // One line for it, not a tall item of empty lines.
        QVERIFY2(view->gridSize().height() < 32 + 5 * view->fontMetrics().height(),
                 qPrintable(QString::number(view->gridSize().height())));
    }

    // Without a desktop folder, Copy to desktop is shown but disabled with the reason, and makes no
    // folder; once the folder exists, the command is there again.
    void copy_to_desktop_needs_a_desktop_folder() {
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir fake_home;
        qputenv("HOME", fake_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", fake_home.filePath(".config").toUtf8());
        Make_Sample();
        Show();
        Form->Tree()->setCurrentIndex(Disk_Node());
        Click(Form->File_List()->Current_View(), Item("readme.txt"));
        auto* desktop = Form->findChild<QAction*>("Copy_To_Desktop_Item");
        QVERIFY(desktop);
        emit Form->Files_Menu()->aboutToShow();
        const bool shown = desktop->isVisible(), enabled = desktop->isEnabled();
        const QString hint = desktop->toolTip();
        desktop->trigger();
        const bool made = QFileInfo::exists(fake_home.filePath("Desktop"));
        QDir(fake_home.path()).mkdir("Desktop");
        emit Form->Files_Menu()->aboutToShow();
        const bool enabled_later = desktop->isEnabled();
        qputenv("HOME", home);
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        QVERIFY(shown);
        QVERIFY(!enabled);
        QVERIFY2(hint.contains("no desktop folder"), qPrintable(hint));
        QVERIFY(!made);
        QVERIFY(enabled_later);
    }

    // Execute on a disk catalogued from an image that is not mounted: the file is taken out of the
    // image (the serial checked first), keeps the right to run, is run, and its folder goes when
    // the program ends. Another disk in the image's place runs nothing and says so.
    void execute_takes_a_program_out_of_an_image_for_the_right_disk_only() {
        QTemporaryDir media;
        auto make_image = [&](const QString& name, const QString& label) {
            const QString folder = media.filePath(name);
            QDir().mkpath(folder);
            QFile script(folder + "/setup.sh");
            if (!script.open(QIODevice::WriteOnly)) return QString();
            script.write("#!/bin/sh\necho ran\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QString image = media.filePath(name + ".iso");
            const int rc = QProcess::execute(
                "xorriso", {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", label, "-o", image, folder});
            return rc == 0 ? image : QString();
        };
        const QString image = make_image("disc", "DISC"), other = make_image("other", "OTHER");
        QVERIFY(!image.isEmpty() && !other.isEmpty());
        Load_Catalogue();
        auto catalogue = [](const QString& path, const char* name) {
            const std::optional<TSource> source = Read_Source_Volume(path.toStdString());
            if (!source || !source->Volume) return -1;
            T_Disk_Params params;
            params.Name = name;
            params.Heading_ID = 1;
            params.CD_SN = int32_t(source->Volume->Serial);
            std::unique_ptr<TMedium_Reader> medium = Open_Medium(source->Drive.Root);
            test::TCounting_Progress progress;
            return medium ? Add_Disk_To_Base(params, *medium, progress) : -1;
        };
        Data = catalogue(image, "Disc");
        const int32_t other_disk = catalogue(other, "Other");
        QVERIFY(Data > 0 && other_disk > 0);
        Save_Disks();
        Write_Added_Sources({image.toStdString()});

        std::vector<std::string> runs;
        bool executable = false;
        Set_Run_Hook([&](const std::vector<std::string>& argv, const std::string&) {
            runs.push_back(argv.front());
            executable = ::access(argv.front().c_str(), X_OK) == 0;
            return true;
        });
        Show();
        Form->Tree()->setCurrentIndex(Disk_Node());
        Click(Form->File_List()->Current_View(), Item("setup.sh"));
        Form->Execute_File_A->trigger();
        QCOMPARE(runs.size(), size_t(1));
        QVERIFY2(runs[0].find("/zavrin-run-") != std::string::npos, runs[0].c_str());
        QVERIFY(QString::fromStdString(runs[0]).endsWith("/setup.sh"));
        QVERIFY(executable);
        QVERIFY2(!QFileInfo::exists(QFileInfo(QString::fromStdString(runs[0])).path()),
                 "the folder goes when the program ends");

        // The other disk's image is not where its disk is looked for: nothing runs.
        const QStandardItem* group = Tree_M()->item(0);
        Form->Tree()->setCurrentIndex(TCatalogue_Model::Find_Child(group, other_disk)->index());
        QFile::remove(other);
        Click(Form->File_List()->Current_View(), Item("setup.sh"));
        Form->Execute_File_A->trigger();
        Set_Run_Hook(nullptr);
        QCOMPARE(runs.size(), size_t(1));
        QVERIFY(!Dialog_Hooks::Shown_Infos().isEmpty());
        QVERIFY2(Dialog_Hooks::Shown_Infos().last().contains("\"Other\""),
                 qPrintable(Dialog_Hooks::Shown_Infos().last()));
    }

    void every_command_shown_does_something() {
        Show();
        // Whether anything listens to an action's signals: the question Qt keeps protected, asked
        // through a member pointer (no cast of the action to a type it is not).
        struct TListened : QAction {
            using QObject::receivers;
        };
        int (QObject::*receivers)(const char*) const = &TListened::receivers;
        QStringList idle;
        for (QAction* a : Form->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!a->isVisible() || a->isSeparator() || a->menu()) continue;
            if ((a->*receivers)(SIGNAL(triggered(bool))) + (a->*receivers)(SIGNAL(toggled(bool))) == 0)
                idle << a->objectName();
        }
        QVERIFY2(idle.isEmpty(), qPrintable(idle.join(' ')));
    }

    void the_window_comes_back_where_it_was_left() {
        Show();
        const QRect placed(140, 60, 520, 440); // on the 800 by 600 offscreen screen
        Form->setGeometry(placed);
        QTRY_COMPARE(Form->geometry(), placed);
        Form->close();
        Form.reset();
        for (int run = 0; run < 3; ++run) {
            Show();
            QTRY_COMPARE(Form->geometry(), placed);
            Form->close();
            Form.reset();
        }
    }

    void a_window_saved_off_every_screen_comes_onto_one() {
        const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        const struct {
            QRect saved, expected;
        } cases[] = {
            {{100, 100, 800, 600}, {100, 100, 800, 600}},   // on the first screen
            {{2000, 50, 800, 600}, {2000, 50, 800, 600}},   // on the second
            {{3180, 100, 800, 600}, {2400, 100, 800, 600}}, // the second screen is narrower now
            {{5000, 300, 800, 600}, {1120, 300, 800, 600}}, // a screen that was unplugged
            {{100, -400, 800, 600}, {100, 0, 800, 600}},    // title bar above the screen
            {{100, 1060, 800, 600}, {100, 480, 800, 600}},  // only the top edge showing
            {{-10, 10, 3000, 2000}, {0, 0, 1920, 1080}},    // larger than any screen
        };
        for (const auto& c : cases) QCOMPARE(Keep_On_Screens(c.saved, screens), c.expected);

        // The window itself, saved where no screen is.
        Write_Left(9000);
        Write_Top(9000);
        Show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY(screen.contains(Form->geometry().topLeft()));
    }
};

QTEST_MAIN(TMain_Window_User_Test)
#include "test_main_window_user.moc"
