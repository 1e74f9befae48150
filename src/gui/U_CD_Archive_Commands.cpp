#include "U_CD_Archive_Commands.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "archive/U_CD_Archive.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Browser.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>

namespace zavrin {

namespace {

QString Archive_Filter() {
    return QObject::tr("Zavrin archive (*.kva)");
}

QString Caption_Of(const QAction* action) {
    return Without_Mnemonic(action->text());
}

QString Ask_Archive_Save_Name(QWidget* parent, const QString& caption) {
    return Ask_Save_File_Name(parent, caption, Default_Archive_Path(), Archive_Filter(),
                              QString::fromLatin1(Archive_Extension.data(), Archive_Extension.size()));
}

} // namespace

QString Default_Archive_Path() {
    return QDir(QDir::homePath()).filePath(QString::fromStdString(Default_Archive_Name(Date())));
}

void Pack_To_Arc_AExecute(TMainForm_CD& main) {
    const QString chosen = Ask_Archive_Save_Name(&main, Caption_Of(main.Pack_To_Arc_A));
    if (chosen.isEmpty()) return;
    const std::string archive = With_Archive_Extension(chosen.toStdString());
    // Packing reads only the table files, which every change writes at once; the window stays
    // live meanwhile but takes no command that could change them.
    Add_Disk_Progress(&main).Run_Text_Work(Cap_Text(cap_Archiving_Progress_Caption),
                                           Cap_Text(cap_Archiving_Progress),
                                           [archive] { Pack_Catalogue(archive); });
}

void Extract_From_Arc_AExecute(TMainForm_CD& main) {
    // The reload must not pull the tables from under a running search (the command is disabled
    // meanwhile; a shortcut may still come through).
    if (main.Search_Pane()->Running()) return;
    const QString chosen =
        Ask_Open_File_Name(&main, Caption_Of(main.Extract_From_Arc_A), QDir::homePath(), Archive_Filter());
    if (chosen.isEmpty()) return;
    const std::string archive = chosen.toStdString();
    // The old catalogue is deleted after the work is done, without the user waiting for it.
    Set_Remove_Old_Catalogue_In_Background(true);
    TArchive_Summary restored;
    try {
        // Everything is unpacked and checked in a new folder first; only then are the folders
        // exchanged in one step, so the catalogue is the old one or the new one at every instant.
        Add_Disk_Progress(&main).Run_Text_Work(
            Cap_Text(cap_Restoring_Progress_Caption), Cap_Text(cap_Restoring_Progress),
            [&] { Swap_In_Catalogue(Extract_Archive(archive, {}, &restored)); });
    } catch (const EArchive_Refused& e) {
        Show_Error(e.what());
        return;
    }
    main.Search_Pane()->Catalogue_Replaced();
    main.Browser()->Reload_Catalogue();
    main.Update_Command_States();
    Show_Info(Format_Text(
        Msg_Text(msg_Archive_Restored),
        {Number_Str(restored.Disks), Number_Str(double(restored.Files)), Date_Time_Str(restored.Saved)}));
}

void Connect_Archive_Commands(TMainForm_CD& main) {
    main.Connect_Command(main.Pack_To_Arc_A, [&main] { Pack_To_Arc_AExecute(main); });
    main.Connect_Command(main.Extract_From_Arc_A, [&main] { Extract_From_Arc_AExecute(main); });
}

} // namespace zavrin
