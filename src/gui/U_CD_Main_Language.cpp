// The interface language on the main window: captions and hints of its commands and menus, and the
// command that selects another language file.

#include "U_CD_Main.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Search_Pane.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace zavrin {

namespace {

const std::string Main_Section = "MainForm_CD";

// Both texts are set when the file names either of them, so a lone hint empties the caption.
void Apply_Caption_Hint(QAction* action, const QString& name) {
    if (name.isEmpty()) return;
    const TCaption_Hint texts = Lng_Caption_Hint(Main_Section, name.toStdString());
    if (texts.Caption.empty() && texts.Hint.empty()) return;
    action->setText(QString::fromStdString(texts.Caption));
    action->setToolTip(QString::fromStdString(texts.Hint));
    action->setStatusTip(QString::fromStdString(texts.Hint));
}

// Menu items without a command of their own are found by their own name, at every level.
void Apply_To_Menu(const QList<QAction*>& items) {
    for (QAction* item : items) {
        if (item->isSeparator() || !item->menu()) continue;
        Apply_Caption_Hint(item, item->menu()->objectName());
        Apply_To_Menu(item->menu()->actions());
    }
}

} // namespace

void TMainForm_CD::Apply_Language() {
    Use_Qt_Translation();
    if (!Lng_File_Open()) return;
    for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        Apply_Caption_Hint(a, a->objectName());
    Apply_To_Menu(menuBar()->actions());
    Apply_Language_To_Windows();
    Search_Pane()->Language_Changed();
}

void TMainForm_CD::Select_Language() {
    // The shipped files are the likely choice; the program's folder when they are not there.
    QString folder = QString::fromStdString(Join_Path(Data_Path, Lng_Folder_Name));
    if (!QFileInfo(folder).isDir()) folder = QString::fromStdString(Data_Path);
    const QString file = Ask_Open_File_Name(this, Without_Mnemonic(Selectlanguage_Item->text()), folder,
                                            QStringLiteral("lng (*.lng)"));
    if (file.isEmpty()) return;
    const std::optional<TInterface_File_Rec> chosen = Check_Lng_File(file.toStdString());
    if (!chosen) {
        Show_Error("Can't read language file!");
        return;
    }
    Close_Lng_File();
    Open_Lng_File(chosen->Stored_Name);
    Apply_Language();
    Write_Lng_File(chosen->Stored_Name);
    Write_Language(chosen->Language);
    Show_Info(Format_Text(Msg_Text(msg_Lng_File_Loaded), {chosen->Language}));
}

} // namespace zavrin
