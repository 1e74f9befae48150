#include "U_CD_Add_Disk.h"
#include "U_CD_Language.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Main.h"
#include "U_CD_Screen.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "reading/U_CD_CDTypes.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

namespace zavrin {

namespace {

constexpr int Icon_Add_Disc = 3;
constexpr int Help_Context_Add_Disk = 30;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Serial_Text(uint32_t serial) {
    return QString("%1").arg(serial, 8, 16, QChar('0')).toUpper();
}

} // namespace

TAdd_Disk::TAdd_Disk(QWidget* parent) : QDialog(parent) {
    setObjectName("Add_Disk");
    setWindowTitle(tr("Add new disk"));
    setProperty("help_context", Help_Context_Add_Disk);
    setFixedSize(423, 386);

    Add_Disk_Image = new QLabel(this);
    Add_Disk_Image->setObjectName("Add_Disk_Image");
    Add_Disk_Image->setGeometry(12, 8, 32, 32);
    QIcon icon = Load_Icon(Icon_Add_Disc, 1);
    if (!icon.isNull()) Add_Disk_Image->setPixmap(icon.pixmap(32, 32));
    Path_E = new QComboBox(this);
    Path_E->setObjectName("Path_E");
    Path_E->setGeometry(52, 12, 150, 24);
    ReRead_B = new QPushButton(tr("Refresh"), this);
    ReRead_B->setObjectName("ReRead_B");
    ReRead_B->setGeometry(208, 12, 66, 24);
    Image_B = new QPushButton(tr("Image..."), this);
    Image_B->setObjectName("Image_B");
    Image_B->setGeometry(278, 12, 66, 24);
    Explore_B = new QPushButton(tr("Explore"), this);
    Explore_B->setObjectName("Explore_B");
    Explore_B->setGeometry(348, 12, 66, 24);
    CD_STATUS_L = new QLabel(this);
    CD_STATUS_L->setObjectName("CD_STATUS_L");
    CD_STATUS_L->hide();

    Frame = new TDisks_Attr_Frame(this);
    Frame->move(11, 44);

    OK_B = new QPushButton(tr("OK"), this);
    OK_B->setObjectName("OK_B");
    OK_B->setDefault(true);
    OK_B->setGeometry(218, 352, 110, 26);
    Cancel_B = new QPushButton(tr("Cancel"), this);
    Cancel_B->setObjectName("Cancel_B");
    Cancel_B->setGeometry(334, 352, 80, 26);

    connect(OK_B, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReRead_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Read_Source(); }); });
    connect(Image_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Choose_Image(); }); });
    connect(Explore_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Explore_BClick(); }); });
    connect(Path_E, &QComboBox::activated, this, [this] { Run_Command([this] { Read_Source(); }); });
}

void TAdd_Disk::Set_Drives(const QStringList& roots) {
    Path_E->clear();
    Path_E->addItems(roots);
    Drive_Count = roots.size();
    Insert_Disk_Dialog(parentWidget()).Set_Drives(roots);
}

void TAdd_Disk::Show_Volume(const TVolume_Reading& v) {
    Volume = v;
    Frame->Volume_Label_E->setText(Q(v.Label));
    Frame->Disk_Name_E->setText(Q(v.Label));
    Frame->CD_SN_E->setText(Serial_Text(v.Serial));
    Frame->File_System_E->setText(Q(v.File_System));
    Frame->Used_Size_L->setText(Q(Size_Mb_Str(v.Used_Size)));
    Frame->Free_Space_L->setText(Q(Size_Mb_Str(v.Free_Space)));
    Frame->PhysCD_Type_L->setText(v.CDType == 0 ? QString("-") : Q(CD_Type_Name(v.CDType)));
}

void TAdd_Disk::Set_Disk_State(TDisk_State state) {
    State = state;
    CD_STATUS_L->setText(Q(Disk_State_Caption(state)));
    OK_B->setText(Q(Disk_State_Button(state)));
    const bool editable = Disk_State_Editable(state);
    OK_B->setEnabled(editable);
    Frame->Heading_Combo->setEnabled(editable);
    Frame->CD_Descript_E->setEnabled(editable);
    if (state == New_Disk) Set_New_Disk_Defaults();
    if (state == Update_Disk) Show_Existing_Disk();
}

void TAdd_Disk::Set_New_Disk_Defaults() {
    TNew_Disk_Defaults d = New_Disk_Defaults(Frame->Disk_Name_E->text().toStdString(), Date(),
                                             Last_Used_Group, Frame->First_Group_Id());
    Frame->Loading_Date_E->setText(Q(d.Loading_Date));
    Frame->Set_Description(Q(d.Descript));
    Last_Used_Group = d.Group_Id;
    Frame->Select_Group(Last_Used_Group);
}

void TAdd_Disk::Show_Existing_Disk() {
    T_Disk_Params p;
    if (!Read_Disk_Params(Existing_Id, p)) return;
    Frame->Set_Description(Q(p.Descript));
    Frame->Loading_Date_E->setText(Q(Short_Date_Str(p.Loading_Date)));
    Frame->Select_Group(p.Heading_ID);
}

void TAdd_Disk::Read_Source() {
    Existing_Id = -1;
    if (Path_E->currentText().isEmpty()) {
        Set_Disk_State(No_Drive);
        Show_Error(Err_Text(err_Need_CD_Path));
        return;
    }
    const std::string root = Path_E->currentText().toStdString();
    const int index = Path_E->currentIndex();
    // An image file needs no waiting: it is there or it is not.
    if (index < Drive_Count) {
        if (!Insert_Disk_Dialog(parentWidget()).Wait_For_Disk(index)) return;
    }
    TVolume_Reading v;
    uint32_t serial = 0;
    std::string label, fs;
    int cd_type = 0;
    if (!Get_Volume_Info(root, serial, label, fs, cd_type)) {
        Show_Volume(TVolume_Reading{});
        Set_Disk_State(No_Disk);
        return;
    }
    uint64_t total = 0, free = 0;
    Get_Disk_Space(root, total, free);
    v.Read = true;
    v.Label = label;
    v.Serial = serial;
    v.File_System = fs;
    v.Used_Size = static_cast<int64_t>(total);
    v.Free_Space = static_cast<int64_t>(free);
    v.CDType = cd_type;
    Show_Volume(v);
    Set_Disk_State(Disk_State_For(v, Existing_Id));
}

void TAdd_Disk::Choose_Image() {
    QString file =
        Ask_Open_File_Name(this, tr("Disc image"), QString(), tr("Disc images (*.iso *.ISO);;All files (*)"));
    if (file.isEmpty()) return;
    std::optional<TDrive> drive = Resolve_Source(file.toStdString());
    QString root = drive ? Q(drive->Root) : file;
    // One image entry after the drives; a new choice replaces the previous image.
    while (Path_E->count() > Drive_Count) Path_E->removeItem(Path_E->count() - 1);
    Path_E->addItem(root);
    Path_E->setCurrentIndex(Path_E->count() - 1);
    Read_Source();
}

void TAdd_Disk::Explore_BClick() {
    if (!Path_E->currentText().isEmpty()) Read_Source();
    if (State == New_Disk || State == Update_Disk) {
        if (Dialog_Hooks::Enabled()) return; // tests open no file manager
        QProcess::startDetached("xdg-open", {Path_E->currentText()});
    }
}

void TAdd_Disk::done(int result) {
    if (result == QDialog::Accepted) {
        bool keep_open = false;
        Run_Command([&] {
            Frame->Ensure_Group();
            if (Frame->Disk_Name_E->text().isEmpty()) {
                Frame->Disk_Name_E->setFocus();
                Show_Info(Msg_Text(msg_Disk_Name_Required));
                keep_open = true;
            }
            Last_Used_Group = Frame->Selected_Group_Id();
        });
        if (keep_open) return;
    }
    QDialog::done(result);
}

bool TAdd_Disk::Execute_Add_Disk(T_Disk_Params& params) {
    Set_Disk_State(No_Drive);
    Frame->Fill_Groups();
    Read_Source();
    if (State == No_Drive || State == No_Disk) return false;
    if (State == Update_Disk) {
        std::string text =
            Format_Text(Msg_Text(msg_Warning_Update_Disk), {Frame->Disk_Name_E->text().toStdString()});
        if (!Confirm_Box(text, Cap_Text(cap_Confirm_Caption), false)) return false;
    }
    if (exec() != QDialog::Accepted) return false;
    params = T_Disk_Params{};
    params.Path = Path_E->currentText().toStdString();
    params.Volume_Label = Cut_Text(Frame->Volume_Label_E->text().toStdString(), 20);
    params.Name = Frame->Disk_Name_E->text().toStdString();
    params.Heading_ID = Frame->Selected_Group_Id();
    params.CD_SN = static_cast<int32_t>(Volume.Serial);
    params.File_System = Cut_Text(Frame->File_System_E->text().toStdString(), 5);
    params.Descript = Frame->Description().toStdString();
    TDateTime loading = Date();
    Parse_Short_Date(Frame->Loading_Date_E->text().toStdString(), loading);
    params.Loading_Date = loading;
    params.Used_Size = Volume.Used_Size;
    params.Free_Space = Volume.Free_Space;
    params.CDType = static_cast<uint8_t>(Volume.CDType);
    params.Id = Existing_Id;
    return true;
}

TAdd_Disk& Add_Disk_Dialog(QWidget* parent) {
    static QPointer<TAdd_Disk> instance;
    if (!instance) {
        instance = new TAdd_Disk(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

int32_t Add_Disk_AExecute(QWidget* parent, bool& info_shown, int& last_used_group,
                          const std::function<void()>& refresh) {
    TAdd_Disk& dialog = Add_Disk_Dialog(parent);
    QStringList roots;
    for (const std::string& r : Fill_CD_Drive_Lists(Read_Only_CD_Drives())) roots << Q(r);
    dialog.Set_Drives(roots);
    dialog.Frame->Set_Info_Shown(info_shown);
    dialog.Last_Used_Group = last_used_group;
    T_Disk_Params params;
    const bool confirmed = dialog.Execute_Add_Disk(params);
    info_shown = dialog.Frame->Info_Shown();
    last_used_group = dialog.Last_Used_Group;
    if (!confirmed) return -1;

    // The medium is read before the catalogued disk it replaces is deleted, so Cancel (or a
    // medium taken out meanwhile) leaves the catalogue exactly as it was.
    std::optional<TScan_Result> scan = Add_Disk_Progress(parent).Run_Scan(params.Path, params.Used_Size);
    if (!scan) return -1;
    int32_t id = Store_Added_Disk(params, *scan);
    if (refresh) refresh();
    return id;
}

int32_t Add_Disk_AExecute(TMainForm_CD& main, const std::function<void()>& refresh) {
    return Add_Disk_AExecute(&main, main.CD_Prop_Adv_Add, main.Last_Used_Group, refresh);
}

} // namespace zavrin
