// The program entry: single instance, folders, settings, catalogue folder, windows, loop, shutdown.

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Gui_Folders.h"
#include "U_CD_Main.h"
#include "U_CD_Screen.h"
#include "U_CD_Single_Instance.h"
#include "U_CD_View_Store.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace zavrin;

namespace {

// Hidden option for the documentation: `--screenshot FILE [--search]` saves a picture of the main
// window once it has settled, then closes it.
void Arrange_Screenshot(TMainForm_CD& main, const QStringList& args) {
    const int at = args.indexOf("--screenshot");
    if (at < 0 || at + 1 >= args.size()) return;
    const QString file = args[at + 1];
    const bool search = args.contains("--search");
    QTimer::singleShot(300, &main, [&main, file, search] {
        if (search) main.Search_A->setChecked(true);
        QTimer::singleShot(200, &main, [&main, file] {
            main.grab().save(file);
            main.close();
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zavrin");

    const QString folder = Program_Folder();
    // A running program for this folder is asked to show itself; nothing is read or written here.
    TSingle_Instance instance(folder);
    if (instance.Notify_Running_Instance()) return 0;
    if (!instance.Become_Primary()) return 0;

    Setup_Icon_Theme();
    TGui_User_Dialogs dialogs;
    Set_User_Dialogs(&dialogs);

    int result = 0;
    {
        const std::unique_ptr<TView_Store> settings = Make_Ini_View_Store(folder + "zavrin.ini");
        // The catalogue folder; without it nothing can be kept, so the program ends before any window.
        if (!QDir(folder + "DB").exists() && !QDir(folder).mkdir("DB")) {
            Show_Error("Can''t write on dosk!");
            Set_User_Dialogs(nullptr);
            return 1;
        }

        TMainForm_CD main_form(*settings);
        QObject::connect(&instance, &TSingle_Instance::Show_Requested, &main_form,
                         &TMainForm_CD::Show_From_Other_Instance);
        Arrange_Screenshot(main_form, QApplication::arguments());
        main_form.show();
        result = QApplication::exec();
        // Shutdown: disk modules and icon lists go with their owners; the settings file closes last.
    }
    Set_User_Dialogs(nullptr);
    return result;
}
