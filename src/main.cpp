// The program entry: single instance, folders, settings, language, catalogue folder, windows, loop,
// shutdown.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "app/U_CD_Version.h"
#include "archive/U_CD_Archive.h"
#include "os/U_CD_Time_Zone.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_About.h"
#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Help.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Main.h"
#include "U_CD_Reports.h"
#include "U_CD_Screen.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Single_Instance.h"
#include "U_CD_Start_Up.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

using namespace zavrin;

namespace {

// Hidden option for the documentation: `--screenshot FILE [--open-disk [--select NAME]] [--search
// [--search-for TEXT]] [--window report|help|about|dialog|archive] [--hold]` saves a picture of the
// main window once it has settled, then closes it; --open-disk first selects the first disk, and
// --select then clicks the item of that name in its file list; with a text the search pane shows
// the hits of that search in the whole catalogue; --window pictures that window instead (the report
// with all columns, the help at the report's page, the dialog open then, such as the add-disk
// dialog that `zavrin SOURCE` opens, the progress window over the main window while an archive of
// the catalogue is written to a temporary file). With --hold the program takes no picture and
// stays as arranged: it writes an empty FILE once it has settled, for a script that grabs the
// screen of a real X server (frames and menus included) and then closes the window.
QWidget* Open_Window_For_Screenshot(TMainForm_CD& main, const QString& name) {
    if (name == "report") {
        TReports& r = Reports_Window(&main);
        r.VolumeLabel_CB->setChecked(true);
        r.Disk_Size_CB->setChecked(true);
        r.Do_BClick();
        r.show();
        return &r;
    }
    if (name == "help") return &Show_Help(60);
    if (name == "about") {
        TAbout& a = About_Window(&main);
        a.Prepare();
        a.show();
        return &a;
    }
    if (name == "dialog" && QApplication::activeModalWidget()) return QApplication::activeModalWidget();
    return &main;
}

// The picture is taken while the work runs, as the user sees it: the window over the main window.
// The work waits for the picture, so that the window is still up when it is taken. Under a window
// manager the screen is grabbed with the windows' frames; offscreen the two windows are drawn.
void Shoot_Archive_Progress(TMainForm_CD& main, const QString& file) {
    TAdd_Disk_Progress& progress = Add_Disk_Progress(&main);
    std::atomic<bool> taken{false};
    auto shoot = [&] {
        QPixmap picture;
        if (QGuiApplication::platformName() == "offscreen") {
            picture = main.grab();
            QPainter painter(&picture);
            const QPixmap window = progress.grab();
            const QRect at(
                QPoint((picture.width() - window.width()) / 2, (picture.height() - window.height()) / 2),
                window.size());
            painter.drawPixmap(at.topLeft(), window);
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawRect(at.adjusted(0, 0, -1, -1));
        } else if (QScreen* screen = main.screen()) {
            const QRect frame = main.frameGeometry();
            picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        }
        picture.save(file);
        taken = true;
    };
    const QMetaObject::Connection started = QObject::connect(
        &progress, &TAdd_Disk_Progress::Work_Started, &main, [&] { QTimer::singleShot(700, &main, shoot); });
    const std::string archive = QDir::temp().filePath("zavrin-screenshot.kva").toStdString();
    Run_Command([&] {
        progress.Run_Text_Work(Cap_Text(cap_Archiving_Progress_Caption), Cap_Text(cap_Archiving_Progress),
                               [&taken, archive] {
                                   Pack_Catalogue(archive);
                                   for (int i = 0; i < 1000 && !taken; ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               });
    });
    QObject::disconnect(started);
    QFile::remove(QString::fromStdString(archive));
}

void Arrange_Screenshot(TMainForm_CD& main, const QStringList& args) {
    const int at = args.indexOf("--screenshot");
    if (at < 0 || at + 1 >= args.size()) return;
    const QString file = args[at + 1];
    const bool search = args.contains("--search");
    const bool open_disk = args.contains("--open-disk");
    const int text_at = args.indexOf("--search-for");
    const QString text = text_at >= 0 && text_at + 1 < args.size() ? args[text_at + 1] : QString();
    const int window_at = args.indexOf("--window");
    const QString window = window_at >= 0 && window_at + 1 < args.size() ? args[window_at + 1] : QString();
    const int select_at = args.indexOf("--select");
    const QString select = select_at >= 0 && select_at + 1 < args.size() ? args[select_at + 1] : QString();
    const bool hold = args.contains("--hold");
    QTimer::singleShot(300, &main, [&main, file, search, open_disk, text, window, select, hold] {
        if (search) main.Search_A->setChecked(true);
        const QAbstractItemModel* tree = main.Tree()->model();
        if (open_disk && tree && tree->rowCount(tree->index(0, 0)) > 0) {
            const QModelIndex disk = tree->index(0, 0, tree->index(0, 0));
            main.Tree()->setCurrentIndex(disk);
            main.Tree()->expand(disk);
        }
        if (!select.isEmpty()) {
            // What a click on the item does: the list takes the focus and the item becomes current.
            TFile_List_View* list = main.File_List();
            const QAbstractItemModel* files = list->Current_View()->model();
            for (int row = 0; files && row < files->rowCount(); ++row)
                if (files->index(row, 0).data().toString() == select) {
                    list->Current_View()->setFocus();
                    list->Select_Row(row);
                    list->Current_View()->scrollTo(files->index(row, 0));
                }
        }
        if (search && !text.isEmpty()) {
            main.Search_Pane()->FileName_Combo->setEditText(text);
            main.Search_Pane()->Files_CB->setChecked(false); // folder hits too
            main.Search_Pane()->Start_B->click();
            while (main.Search_Pane()->Running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            main.Search_Pane()->Found_ListView->selectionModel()->select(
                main.Search_Pane()->Hit_Model->index(0, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (window == "archive") {
            Shoot_Archive_Progress(main, file);
            main.close();
            return;
        }
        QWidget* shown = Open_Window_For_Screenshot(main, window);
        if (hold) {
            // Long enough for the window manager to frame and place the windows.
            QTimer::singleShot(700, &main, [file] {
                QFile ready(file);
                if (!ready.open(QIODevice::WriteOnly)) qWarning("cannot write %s", qPrintable(file));
            });
            return;
        }
        QTimer::singleShot(200, &main, [&main, shown, file] {
            shown->grab().save(file);
            shown->close();
            // A modal dialog closes first: its loop returns before the main window may close.
            QTimer::singleShot(0, &main, &QWidget::close);
        });
    });
}

// The SOURCE of `zavrin SOURCE` (a folder, a mounted volume or an .iso file, as a path or a file
// URL), made absolute; empty when none is given. A catalogue archive only brings the window up.
QString Source_Argument(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--screenshot" || arg == "--search-for" || arg == "--window" || arg == "--select") {
            ++i; // the option's value
            continue;
        }
        if (arg.startsWith("--")) continue;
        const QString path = arg.startsWith("file:") ? QUrl(arg).toLocalFile() : arg;
        if (path.isEmpty() || path.endsWith(".kva", Qt::CaseInsensitive)) return {};
        return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

// --help and --version answer on the terminal and end: no display is needed, no window opens.
std::optional<int> Answer_Information_Option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: zavrin [SOURCE]\n\n"
                        "The disk cataloguer. With SOURCE (a folder, a mounted volume, an optical drive or\n"
                        "a disc image), the add-disk dialog opens on it; a program already running for\n"
                        "this catalogue is handed the source instead.\n\n"
                        "  --dark      a dark palette\n"
                        "  --help      this text\n"
                        "  --version   the version\n\n"
                        "The catalogue from the command line: zavrin-cli --help\n");
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", App_Title, App_Version);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = Answer_Information_Option(argc, argv)) return *status;
    Settle_Time_Zone();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zavrin");
    // Hidden option: the Fusion style with a dark palette, to check that every colour comes from
    // the palette (the pictures are drawn in its colours, so it is set before any window exists).
    if (QApplication::arguments().contains("--dark")) Use_Dark_Fusion_Palette();
    // The desktop matches the window to its menu entry and icon by this name.
    QApplication::setDesktopFileName("org.zavrin.Zavrin");
    const QString source = Source_Argument(QApplication::arguments());

    // A running program for this folder is asked to show itself; nothing is read or written here.
    std::string program_folder = Executable_Folder();
    if (program_folder.empty()) program_folder = QApplication::applicationDirPath().toStdString();
    TSingle_Instance instance(QString::fromStdString(program_folder));
    if (instance.Notify_Running_Instance(source)) return 0;
    if (!instance.Become_Primary()) return 0;

    TGui_User_Dialogs dialogs;
    Set_User_Dialogs(&dialogs);
    int result = 0;
    bool started = false;
    Run_Command([&] { started = Start_Up(program_folder); });
    if (!started) {
        result = 1;
    } else {
        // The dark colours chosen in the Views menu, before any picture is drawn in them.
        if (Read_Dark_Palette()) Use_Dark_Fusion_Palette();
        Setup_Icon_Theme();
        QApplication::setWindowIcon(QIcon::fromTheme("org.zavrin.Zavrin", QIcon::fromTheme("media-optical")));
        TMainForm_CD main_form;
        main_form.Apply_Language();
        QObject::connect(&instance, &TSingle_Instance::Show_Requested, &main_form,
                         &TMainForm_CD::Show_From_Other_Instance);
        QObject::connect(&instance, &TSingle_Instance::Add_Requested, &main_form,
                         &TMainForm_CD::Request_Add_Source);
        Arrange_Screenshot(main_form, QApplication::arguments());
        // Hidden option for the start-up benchmark: ends as soon as the window has been shown.
        if (QApplication::arguments().contains("--quit-when-shown"))
            QTimer::singleShot(0, &main_form, &QWidget::close);
        main_form.show();
        if (!source.isEmpty()) main_form.Request_Add_Source(source);
        result = QApplication::exec();
    }
    Shut_Down();
    Set_User_Dialogs(nullptr);
    return result;
}
