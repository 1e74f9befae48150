#include "U_CD_Add_Disk.h"
#include "U_CD_Language.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Disk_Changes_Dialog.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hardware.h"
#include "U_CD_Index_Update.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Main.h"
#include "U_CD_Screen.h"
#include "U_CD_ShellOp.h"
#include "U_CD_Source_Chooser.h"
#include "U_CD_Sources.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "reading/U_CD_CDTypes.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "verify/U_CD_Verify.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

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

    Add_Disk_Image = new QLabel(this);
    Add_Disk_Image->setObjectName("Add_Disk_Image");
    Add_Disk_Image->setFixedSize(32, 32);
    QIcon icon = Load_Icon(Icon_Add_Disc, 1);
    if (!icon.isNull()) Add_Disk_Image->setPixmap(icon.pixmap(32, 32));
    Source = new TSource_Chooser(this);
    Path_E = Source->Path_E;
    Image_B = Source->Image_B;
    Folder_B = Source->Folder_B;
    ReRead_B = new QPushButton(tr("&Refresh"), this);
    ReRead_B->setObjectName("ReRead_B");
    Explore_B = new QPushButton(tr("&Explore"), this);
    Explore_B->setObjectName("Explore_B");
    Label1 = new QLabel(tr("&Path:"), this);
    Label1->setObjectName("Label1");
    Label1->setBuddy(Path_E);
    CD_STATUS_L = new QLabel(this);
    CD_STATUS_L->setObjectName("CD_STATUS_L");
    CD_STATUS_L->hide();
    // The state is told by the OK button's caption; the status line stays hidden with its title.
    Label2 = new QLabel(tr("Status:"), this);
    Label2->setObjectName("Label2");
    Label2->hide();

    Frame = new TDisks_Attr_Frame(this);
    Hash_CB = new QCheckBox(tr("Compute chec&ksums"), this);
    Hash_CB->setObjectName("Hash_CB");
    Archives_CB = new QCheckBox(tr("&List what archives hold"), this);
    Archives_CB->setObjectName("Archives_CB");

    OK_B = new QPushButton(tr("&OK"), this);
    OK_B->setObjectName("OK_B");
    OK_B->setDefault(true);
    Cancel_B = new QPushButton(tr("&Cancel"), this);
    Cancel_B->setObjectName("Cancel_B");

    auto* source_rows = new QGridLayout;
    source_rows->addWidget(Add_Disk_Image, 0, 0, 2, 1, Qt::AlignTop);
    source_rows->addWidget(Label1, 0, 1);
    source_rows->addWidget(Source, 0, 2, 1, 3);
    source_rows->addWidget(Label2, 1, 1);
    source_rows->addWidget(CD_STATUS_L, 1, 2);
    source_rows->addWidget(ReRead_B, 1, 3);
    source_rows->addWidget(Explore_B, 1, 4);
    source_rows->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Hash_CB);
    buttons->addWidget(Archives_CB);
    buttons->addStretch(1);
    buttons->addWidget(OK_B);
    buttons->addWidget(Cancel_B);
    auto* page = new QVBoxLayout(this);
    page->addLayout(source_rows);
    page->addWidget(Frame, 1);
    page->addLayout(buttons);
    // The dialog takes the size its content asks for, so longer captions grow it.
    page->setSizeConstraint(QLayout::SetFixedSize);

    connect(OK_B, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReRead_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Read_Source(); }); });
    connect(Explore_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Explore_BClick(); }); });
    connect(Source, &TSource_Chooser::Source_Chosen, this,
            [this] { Run_Command([this] { Read_Source(); }); });
    connect(Source, &TSource_Chooser::List_Changed, this, &TAdd_Disk::Follow_Mounts);
    Medium_Timer = new QTimer(this);
    Medium_Timer->setObjectName("Medium_Timer");
    Medium_Timer->setInterval(1000);
    connect(Medium_Timer, &QTimer::timeout, this, &TAdd_Disk::Look_For_Medium);
}

namespace {

// Only what the counting asks of a progress: whether to stop.
class TCount_Progress : public TProgress {
public:
    explicit TCount_Progress(std::shared_ptr<std::atomic<bool>> cancel) : Cancel(std::move(cancel)) {}
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
    bool Cancelled() const override { return Cancel->load(); }

private:
    std::shared_ptr<std::atomic<bool>> Cancel;
};

} // namespace

TAdd_Disk::~TAdd_Disk() {
    Stop_Counting();
}

void TAdd_Disk::Stop_Counting() {
    ++Count_Generation; // a result already on its way is dropped
    if (!Count_Thread) return;
    *Count_Cancel = true;
    Count_Thread->wait();
    delete Count_Thread;
    Count_Thread = nullptr;
}

void TAdd_Disk::Count_Folder_Size(const std::string& root) {
    Stop_Counting();
    // The backend is asked here; only the walk over the opened folder runs on the worker.
    std::shared_ptr<TMedium_Reader> medium(Open_Medium(root));
    if (!medium) return;
    Frame->Used_Size_L->setText(Q(Cap_Text(cap_Counting_Size)));
    Count_Cancel = std::make_shared<std::atomic<bool>>(false);
    const int generation = Count_Generation;
    Count_Thread = QThread::create([this, medium, cancel = Count_Cancel, generation] {
        TCount_Progress progress(cancel);
        const std::optional<TScan_Counts> counts = Measure_Disk_Tree(*medium, &progress);
        if (!counts) return;
        // The dialog waits for this thread before it goes, so it is still there to take the result.
        QMetaObject::invokeMethod(
            this,
            [this, generation, bytes = counts->Bytes] {
                if (generation != Count_Generation) return;
                Volume.Used_Size = bytes;
                Frame->Used_Size_L->setText(Q(Size_Mb_Str(bytes)));
            },
            Qt::QueuedConnection);
    });
    connect(
        Count_Thread, &QThread::finished, this,
        [this, generation] {
            if (generation != Count_Generation || !Count_Thread) return;
            Count_Thread->wait();
            delete Count_Thread;
            Count_Thread = nullptr;
        },
        Qt::QueuedConnection);
    Count_Thread->start();
}

void TAdd_Disk::showEvent(QShowEvent* event) {
    Medium_Timer->start();
    QDialog::showEvent(event);
}

void TAdd_Disk::hideEvent(QHideEvent* event) {
    Medium_Timer->stop();
    Stop_Counting();
    QDialog::hideEvent(event);
}

void TAdd_Disk::Look_For_Medium() {
    if (State != No_Disk || !Source->Chosen_Is_Drive() || QApplication::activeModalWidget() != this) return;
    Run_Command([this] {
        if (Disk_Is_Ready(Source->Source().toStdString())) Read_Source();
    });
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
    // With no source at all OK stays enabled, to say that one is needed.
    OK_B->setEnabled(editable || state == No_Drive);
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
    // The user's name for the disk, not its volume label again; it can still be changed.
    Frame->Disk_Name_E->setText(Q(p.Name));
    Frame->Set_Description(Q(p.Descript));
    Frame->Loading_Date_E->setText(Q(Short_Date_Str(p.Loading_Date)));
    Frame->Select_Group(p.Heading_ID);
}

void TAdd_Disk::Read_Source() {
    Stop_Counting();
    Existing_Id = -1;
    const QString root = Source->Source();
    if (root.isEmpty()) {
        Show_Volume(TVolume_Reading{});
        Set_Disk_State(No_Drive);
        return;
    }
    // A folder or an image needs no waiting: it is there or it is not.
    if (Source->Chosen_Is_Drive()) {
        TInsert_Disk_Dialog& wait = Insert_Disk_Dialog(parentWidget());
        const QStringList drives = Source->Drive_Roots();
        wait.Set_Drives(drives);
        if (!wait.Wait_For_Disk(drives.indexOf(root))) {
            Show_Volume(TVolume_Reading{});
            Set_Disk_State(No_Disk);
            return;
        }
    }
    std::optional<TSource> source = Read_Source_Volume(root.toStdString());
    if (!source || !source->Volume) {
        Show_Volume(TVolume_Reading{});
        Set_Disk_State(No_Disk);
        return;
    }
    TVolume_Reading v;
    v.Read = true;
    v.Label = source->Volume->Label;
    v.Serial = source->Volume->Serial;
    v.File_System = source->Volume->File_System;
    v.Used_Size = static_cast<int64_t>(
        Used_Size_Before_Scan(source->Drive, source->Volume->Total_Size, source->Volume->Free_Space));
    v.Free_Space = static_cast<int64_t>(source->Volume->Free_Space);
    v.CDType = Media_Type(source->Drive);
    Show_Volume(v);
    Set_Disk_State(Disk_State_For(v, Existing_Id));
    if (source->Drive.kind == TDrive::Folder) Count_Folder_Size(source->Drive.Root);
}

void TAdd_Disk::Follow_Mounts(const QStringList& fresh, bool chosen_gone) {
    if (!isVisible()) return;
    Run_Command([&] {
        // A medium that comes while nothing readable is chosen is read at once.
        const bool waiting = State == No_Drive || State == No_Disk;
        if (waiting && !fresh.isEmpty() && Disk_Is_Ready(fresh.first().toStdString())) {
            Path_E->setCurrentIndex(Path_E->findText(fresh.first()));
            Read_Source();
        } else if (chosen_gone) {
            // What was read is gone; reading the first item now could ask for a medium unasked.
            Existing_Id = -1;
            Show_Volume(TVolume_Reading{});
            Set_Disk_State(Source->Source().isEmpty() ? No_Drive : No_Disk);
        }
    });
}

bool TAdd_Disk::Take_Source(const QString& source) {
    if (!Source->Choose(source)) return false;
    Run_Command([this] { Read_Source(); });
    return true;
}

void TAdd_Disk::Explore_BClick() {
    if (!Source->Source().isEmpty()) Read_Source();
    if (State == New_Disk || State == Update_Disk) {
        Open_In_Explorer(Source->Source().toStdString());
    }
}

void TAdd_Disk::done(int result) {
    if (result == QDialog::Accepted) {
        if (State == No_Drive) {
            Show_Error(Err_Text(err_Need_CD_Path));
            return;
        }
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

bool TAdd_Disk::Execute_Add_Disk(T_Disk_Params& params, const QString& source) {
    Set_Disk_State(No_Drive);
    Frame->Fill_Groups();
    Source->Refresh_List();
    if (source.isEmpty() || !Source->Choose(source)) Source->Select_First();
    Read_Source();
    if (State == Update_Disk) {
        std::string text =
            Format_Text(Msg_Text(msg_Warning_Update_Disk), {Frame->Disk_Name_E->text().toStdString()});
        if (!Confirm_Box(text, Cap_Text(cap_Confirm_Caption), false)) return false;
    }
    // Each dialog starts from the setting; the choice is for this disk only.
    Hash_CB->setChecked(Read_Hash_Files());
    // Listing archives is a lasting choice: the scan reads it from the settings.
    Archives_CB->setChecked(Read_Scan_Archives());
    if (exec() != QDialog::Accepted) return false;
    Hash_Wanted = Hash_CB->isChecked();
    if (Archives_CB->isChecked() != Read_Scan_Archives()) Write_Scan_Archives(Archives_CB->isChecked());
    params = T_Disk_Params{};
    params.Path = Source->Source().toStdString();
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
                          const std::function<void()>& refresh, const QString& source) {
    TAdd_Disk& dialog = Add_Disk_Dialog(parent);
    dialog.Frame->Set_Info_Shown(info_shown);
    dialog.Last_Used_Group = last_used_group;
    T_Disk_Params params;
    const bool confirmed = dialog.Execute_Add_Disk(params, source);
    info_shown = dialog.Frame->Info_Shown();
    last_used_group = dialog.Last_Used_Group;
    if (!confirmed) return -1;

    // The medium is read before the catalogued disk it replaces is touched, and only a whole
    // reading of a medium still there is stored: Cancel, a failed reading or a medium taken out
    // meanwhile leave the catalogue exactly as it was, and the user is told.
    const std::optional<TDrive> drive = Resolve_Source(params.Path);
    // A plain folder's used size is the sum of its files, known only once they are counted; the
    // file system's would leave the gauge near 0%.
    const bool count_first = drive && drive->kind == TDrive::Folder;
    TScan_Run run = Add_Disk_Progress(parent).Run_Scan(params.Path, count_first ? -1 : params.Used_Size);
    const std::string root = drive ? drive->Root : params.Path;
    const auto serial = static_cast<uint32_t>(params.CD_SN);
    // An update shows what changed before anything is stored (and before any content is read);
    // Cancel keeps the stored disk as it was. A reading that is not whole, or whose medium went
    // away, is told by the store step. The checksums of the files that stayed the same go over to
    // the new tables.
    THash_Table carried;
    if (params.Id > 0 && run.End == TScan_End::Complete && run.Scan.Module && Same_Medium_At(root, serial)) {
        if (TDm_Disk* stored = Get_Disk_Module(params.Id)) {
            // On a large disk the comparison takes a while: it runs beside the window, which
            // only reads the stored tables meanwhile.
            TDisk_Changes changes;
            THash_Table old;
            bool have_old = false;
            Add_Disk_Progress(parent).Run_Text_Work(
                Cap_Text(cap_Changes_Caption), Cap_Text(cap_Changes_Comparing), [&] {
                    changes = Compare_Disk_Tables(*stored, *run.Scan.Module);
                    have_old = Load_Hash_Table(Hashes_File_Name(params.Id), *stored, old).empty();
                });
            if (!Confirm_Disk_Changes(parent, Read_Disk_Name(params.Id), changes)) {
                if (refresh) refresh();
                return -1;
            }
            if (have_old) carried = Carried_Checksums(old, changes.Kept_Files);
        }
    }
    std::vector<TVerify_Item> unreadable;
    if (dialog.Hash_Wanted && run.End == TScan_End::Complete) {
        // The content is read after the names, through the copy's reader of the same medium; only
        // the files whose checksums did not come over.
        std::unique_ptr<TCopy_Source> source = Open_Copy_Source(root);
        if (!source || !Add_Disk_Progress(parent).Run_Checksums(run.Scan, *source, unreadable, &carried)) {
            run.End = TScan_End::Cancelled;
            run.Scan = {};
        }
    } else if (run.End == TScan_End::Complete) {
        Carry_Checksums(run.Scan, std::move(carried));
    }
    const std::vector<TScan_Result::TArchive_Note> archive_notes = run.Scan.Archive_Notes;
    int32_t id = Store_Added_Disk(
        params, run, [&] { return Same_Medium_At(root, serial); }, drive && Sized_By_Its_Files(*drive));
    if (id > 0) Update_Index_Later(id);
    if (refresh) refresh();
    if (id > 0 && !archive_notes.empty()) {
        std::string text = Cap_Text(cap_Archives_Not_Whole);
        for (size_t i = 0; i < archive_notes.size() && i < 20; ++i)
            text += "\n" + archive_notes[i].Path + ": " +
                    Cap_Text(archive_notes[i].Left_As_File ? cap_Archive_Left_As_File : cap_Archive_Cut);
        if (archive_notes.size() > 20)
            text += "\n" + Format_Text(Cap_Text(cap_And_More), {std::to_string(archive_notes.size() - 20)});
        Show_Info(text);
    }
    if (id > 0 && !unreadable.empty()) {
        std::string text = Cap_Text(cap_Unreadable_Files);
        for (size_t i = 0; i < unreadable.size() && i < 20; ++i)
            text += "\n" + Format_Text(Cap_Text(cap_Unreadable_At), {unreadable[i].Path, unreadable[i].Detail,
                                                                     std::to_string(unreadable[i].Offset)});
        if (unreadable.size() > 20)
            text += "\n" + Format_Text(Cap_Text(cap_And_More), {std::to_string(unreadable.size() - 20)});
        Show_Info(text);
    }
    return id;
}

int32_t Add_Disk_AExecute(TMainForm_CD& main, const std::function<void()>& refresh, const QString& source) {
    return Add_Disk_AExecute(&main, main.CD_Prop_Adv_Add, main.Last_Used_Group, refresh, source);
}

} // namespace zavrin
