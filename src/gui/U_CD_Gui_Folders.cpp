/*
 * Builds the paths of the picture files as plain text, without checking that the files exist.
 * Icon_File and Logo_File start from Ico_Folder, which starts from Program_Folder. That returns
 * the folder held in a static string if one was set, else the folder of the executable. Nothing is
 * cached, so a newly set folder counts from the next call.
 */
#include "U_CD_Gui_Folders.h"

#include <QCoreApplication>
#include <QDir>

namespace zavrin {

namespace {
// Returned by reference so that the setter and the reader share one string; empty means that no
// folder was set.
QString& Folder_Override() {
    static QString folder;
    return folder;
}
QString With_Slash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}
} // namespace

// The position in this list is the icon index, and Icon_File gives names from index 21 on no
// variant number, so the order must stay.
const char* const Gui_Icon_Names[Icon_Name_Count] = {"LOGO",
                                                     "SEARCH",
                                                     "COPY TO",
                                                     "ADD DISC",
                                                     "DELETE",
                                                     "GROUP OPEN",
                                                     "GROUP CLOSE",
                                                     "GROUP ADD",
                                                     "GROUP DELETE",
                                                     "VIEW MODE",
                                                     "QUICK INFO",
                                                     "INFO",
                                                     "FOLDER OPEN",
                                                     "FOLDER CLOSE",
                                                     "HELP",
                                                     "COPY",
                                                     "PASTE",
                                                     "SAVE",
                                                     "OPEN DRIVE",
                                                     "Level up",
                                                     "Close",
                                                     "Sort_Order_Empty",
                                                     "Sort_Order_Ascend",
                                                     "Sort_Order_Descend"};

QString Program_Folder() {
    if (!Folder_Override().isEmpty()) return Folder_Override();
    return With_Slash(QCoreApplication::applicationDirPath());
}

// An empty folder is stored as "/" and so still counts as set.
void Set_Program_Folder(const QString& folder) {
    Folder_Override() = With_Slash(folder);
}

QString Ico_Folder() {
    return Program_Folder() + "Ico/";
}

// Index 1 with variant 2 gives "SEARCH3.ico", index 22 gives "Sort_Order_Ascend.ico" for any
// variant. An index outside the list gives an empty string; the variant is not checked.
QString Icon_File(int index, int variant) {
    if (index < 0 || index >= Icon_Name_Count) return {};
    const QString name = QString::fromLatin1(Gui_Icon_Names[index]);
    if (index >= 21) return Ico_Folder() + name + ".ico";
    return Ico_Folder() + name + QString::number(variant + 1) + ".ico";
}

QString Logo_File() {
    return Ico_Folder() + "Logo.bmp";
}

} // namespace zavrin
