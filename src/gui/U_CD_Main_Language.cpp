// The interface language on the main window: captions and hints of its commands and menus, and the
// command that selects another language file.

#include "U_CD_Main.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include "U_CD_Browser.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_Language.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace zavrin {

namespace {

const std::string Main_Section = "MainForm_CD";

// The command's own caption and hints, kept before a language file first changes them.
const char* const English_Property = "lng_english";

// Both texts are set when the file names either of them, so a lone hint empties the caption.
// What an earlier file set goes back to the program's own texts first.
void Apply_Caption_Hint(QAction* action, const QString& name) {
    if (name.isEmpty()) return;
    if (const QStringList english = action->property(English_Property).toStringList(); english.size() == 3) {
        action->setText(english[0]);
        action->setToolTip(english[1]);
        action->setStatusTip(english[2]);
    }
    if (!Lng_File_Open()) return;
    const TCaption_Hint texts = Lng_Caption_Hint(Main_Section, name.toStdString());
    if (texts.Caption.empty() && texts.Hint.empty()) return;
    if (!action->property(English_Property).isValid())
        action->setProperty(English_Property,
                            QStringList{action->text(), action->toolTip(), action->statusTip()});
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
    for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        Show_Busy_Hint(a, false); // the new language starts from the command's own hints
        Apply_Caption_Hint(a, a->objectName());
    }
    Apply_To_Menu(menuBar()->actions());
    Apply_Language_To_Windows();
    Search_Pane()->Language_Changed();
    Texts_Changed();
    Update_Command_States(); // a command waiting for a search takes its hint in the new language
}

void TMainForm_CD::Texts_Changed() {
    // Texts that the window composes itself from the message table.
    if (auto* caption = findChild<QLabel*>("Quick_Info_L"))
        caption->setText(QString::fromStdString(Cap_Text(cap_Quick_Info)));
    if (auto* hint = findChild<QLabel*>("Empty_Hint_L"))
        hint->setText(QString::fromStdString(Cap_Text(cap_Empty_Hint)));
    if (auto* add = findChild<QPushButton*>("Empty_Hint_B"))
        add->setText(QString::fromStdString(Cap_Text(cap_Empty_Hint_Button)));
    // The quick info and the status line, composed again in the new language.
    if (Shown_Once && !Search_Mode()) Browser()->Show_Selection_Info(Files_W->Selected_Rows().isEmpty());
    for (QHeaderView* header : findChildren<QHeaderView*>())
        if (QAbstractItemModel* model = header->model(); model && model->columnCount() > 0)
            emit model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1);
}

void TMainForm_CD::Select_Language() {
    TSelect_Language chooser(this, Without_Mnemonic(Selectlanguage_Item->text()),
                             Lng_File_Open() ? QString::fromStdString(Read_Lng_File()) : QString());
    if (chooser.exec() != QDialog::Accepted) return;
    const QString file = chooser.Chosen();
    if (file.isEmpty()) {
        // Back to the program's own texts.
        Close_Lng_File();
        Apply_Language();
        Write_Lng_File("");
        Write_Language("");
        Show_Info(Format_Text(Msg_Text(msg_Lng_File_Loaded), {"English"}));
        return;
    }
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
