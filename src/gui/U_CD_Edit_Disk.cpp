/*
 * Shows a catalogued disk's attributes in one reused modal dialog and stores the edits once they
 * are confirmed. Edit_Disk_Properties reads the record; Execute_Edit_Disk fills the frame from it
 * and, after OK, copies the group, name and description back into the same record, which then goes
 * to Store_Disk_Properties. Cancelling leaves the record unchanged and stores nothing.
 */
#include "U_CD_Edit_Disk.h"
#include "U_CD_Language.h"

#include "U_CD_Disks_Attr.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Main.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_CDTypes.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zavrin {

namespace {
constexpr int Help_Context_Edit_Disk = 40;
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

TEdit_Disk::TEdit_Disk(QWidget* parent) : QDialog(parent) {
    setObjectName("Edit_Disk");
    setWindowTitle(tr("Disk property"));
    setProperty("help_context", Help_Context_Edit_Disk);
    Frame = new TDisks_Attr_Frame(this);
    OK_B = new QPushButton(tr("&OK"), this);
    OK_B->setObjectName("OK_B");
    OK_B->setDefault(true);
    Cancel_B = new QPushButton(tr("&Cancel"), this);
    Cancel_B->setObjectName("Cancel_B");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK_B);
    buttons->addWidget(Cancel_B);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Frame, 1);
    page->addLayout(buttons);
    // The dialog takes the size its content asks for, so longer captions grow it.
    page->setSizeConstraint(QLayout::SetFixedSize);
    connect(OK_B, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
}

// OK and Enter on the default button arrive here through accept, so this is where closing can be
// refused; cancelling skips the checks and closes at once.
void TEdit_Disk::done(int result) {
    if (result == QDialog::Accepted) {
        // Run_Command's result tells only whether something was thrown, so the lambda reports an
        // empty name through this flag.
        bool keep_open = false;
        Run_Command([&] {
            Frame->Ensure_Group();
            if (Frame->Disk_Name_E->text().isEmpty()) {
                Frame->Disk_Name_E->setFocus();
                Show_Info(Msg_Text(msg_Disk_Name_Required));
                keep_open = true;
            }
        });
        if (keep_open) return;
    }
    QDialog::done(result);
}

bool TEdit_Disk::Execute_Edit_Disk(T_Disk_Params& params) {
    // The dialog outlives a single edit, so the groups and every shown field are set anew on each
    // call, the group list before the selection made in it.
    Frame->Fill_Groups();
    Frame->Volume_Label_E->setText(Q(params.Volume_Label));
    Frame->Disk_Name_E->setText(Q(params.Name));
    Frame->Select_Group(params.Heading_ID);
    // The cast shows the serial number as its 32 bits in eight hex digits: 0x1A2B gives 00001A2B
    // and -1 gives FFFFFFFF.
    Frame->CD_SN_E->setText(
        QString("%1").arg(static_cast<uint32_t>(params.CD_SN), 8, 16, QChar('0')).toUpper());
    Frame->File_System_E->setText(Q(params.File_System));
    Frame->Set_Description(Q(params.Descript));
    Frame->Loading_Date_E->setText(Q(Short_Date_Str(params.Loading_Date)));
    Frame->Used_Size_L->setText(Q(Size_Mb_Str(params.Used_Size)));
    Frame->Free_Space_L->setText(Q(Size_Mb_Str(params.Free_Space)));
    Frame->PhysCD_Type_L->setText(Q(CD_Type_Name(params.CDType)));
    if (exec() != QDialog::Accepted) return false;
    params.Heading_ID = Frame->Selected_Group_Id();
    params.Name = Frame->Disk_Name_E->text().toStdString();
    params.Descript = Frame->Description().toStdString();
    return true;
}

TEdit_Disk& Edit_Disk_Dialog(QWidget* parent) {
    // QPointer turns null when the parent deletes the dialog, so a later call builds a new one;
    // while one exists, the parent argument is ignored.
    static QPointer<TEdit_Disk> instance;
    if (!instance) {
        instance = new TEdit_Disk(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

bool Edit_Disk_Properties(QWidget* parent, int32_t disk_id, bool& info_shown,
                          const std::function<void()>& refresh) {
    T_Disk_Params params;
    if (disk_id <= 0 || !Read_Disk_Params(disk_id, params)) return false;
    // Kept now because a confirmed dialog overwrites Heading_ID, and Store_Disk_Properties takes
    // the former group as well.
    const int32_t old_group = params.Heading_ID;
    TEdit_Disk& dialog = Edit_Disk_Dialog(parent);
    dialog.Frame->Set_Info_Shown(info_shown);
    const bool confirmed = dialog.Execute_Edit_Disk(params);
    // Taken back before the cancel check, so the caller gets the state after a cancel too.
    info_shown = dialog.Frame->Info_Shown();
    if (!confirmed) return false;
    Store_Disk_Properties(params, old_group);
    if (refresh) refresh();
    return true;
}

bool Edit_Disk_Properties(TMainForm_CD& main, int32_t disk_id, const std::function<void()>& refresh) {
    return Edit_Disk_Properties(&main, disk_id, main.CD_Prop_Adv_Edit, refresh);
}

} // namespace zavrin
