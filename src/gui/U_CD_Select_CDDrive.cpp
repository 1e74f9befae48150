#include "U_CD_Select_CDDrive.h"

#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Copy_Progress.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_ShellOp.h"
#include "U_CD_Source_Chooser.h"
#include "U_CD_Sources.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

namespace zavrin {

namespace {

constexpr int Help_Context_Copy = 50;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* Read_Only_Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    // Read-only texts show on the window's own background, as labels do.
    edit->setStyleSheet("QLineEdit { background: transparent; }");
    return edit;
}

} // namespace

TSelect_CDDrive::TSelect_CDDrive(QWidget* parent) : QDialog(parent) {
    setObjectName("Select_CDDrive");
    setWindowTitle(tr("Copy from"));
    setProperty("help_context", Help_Context_Copy);

    Copy_To_L = new QLabel(tr("Copy &to"), this);
    Copy_To_L->setObjectName("Copy_To_L");
    Copy_To_Path_E = new QLineEdit(this);
    Copy_To_Path_E->setObjectName("Copy_To_Path_E");
    Copy_To_Path_E->setMinimumWidth(320);
    Copy_To_L->setBuddy(Copy_To_Path_E);
    Browse_B = new QToolButton(this);
    Browse_B->setObjectName("Browse_B");
    Browse_B->setAutoRaise(true);
    Browse_B->setIcon(QIcon::fromTheme("folder-open"));
    Browse_B->setText("...");
    Browse_B->setToolTip(Q(Cap_Text(cap_Browse_Folder)));

    Label1 = new QLabel(tr("D&rive:"), this);
    Label1->setObjectName("Label1");
    Source = new TSource_Chooser(this);
    Label1->setBuddy(Source->Path_E);

    GroupBox1 = new QGroupBox(tr("Needed disk"), this);
    GroupBox1->setObjectName("GroupBox1");
    Disk_Name_L = new QLabel(tr("Disk name:"), GroupBox1);
    Disk_Name_L->setObjectName("Disk_Name_L");
    Disk_Name_E = Read_Only_Edit(GroupBox1, "Disk_Name_E");
    Volume_Label_L = new QLabel(tr("Volume label:"), GroupBox1);
    Volume_Label_L->setObjectName("Volume_Label_L");
    Volume_Label_E = Read_Only_Edit(GroupBox1, "Volume_Label_E");
    auto* disk_grid = new QGridLayout(GroupBox1);
    disk_grid->addWidget(Disk_Name_L, 0, 0);
    disk_grid->addWidget(Disk_Name_E, 0, 1);
    disk_grid->addWidget(Volume_Label_L, 1, 0);
    disk_grid->addWidget(Volume_Label_E, 1, 1);
    disk_grid->setColumnStretch(1, 1);

    Panel_L = new QLabel(tr("Please insert the disk into the drive"), this);
    Panel_L->setObjectName("Panel_L");
    Panel_L->setFrameShape(QFrame::StyledPanel);
    Panel_L->setAlignment(Qt::AlignCenter);
    Panel_L->setMargin(6);
    DiskoMetr = new QLabel(this);
    DiskoMetr->setObjectName("DiskoMetr");
    Status_L = new QLabel(this);
    Status_L->setObjectName("Status_L");
    QFont bold = Status_L->font();
    bold.setBold(true);
    Status_L->setFont(bold);

    Ok_B = new QPushButton(tr("&OK"), this);
    Ok_B->setObjectName("Ok_B");
    Ok_B->setDefault(true);
    Skip_disk_B = new QPushButton(tr("&Skip disk"), this);
    Skip_disk_B->setObjectName("Skip_disk_B");
    Cancel_B = new QPushButton(tr("&Cancel"), this);
    Cancel_B->setObjectName("Cancel_B");
    // Enter is always OK: the focus lands on these buttons when OK is disabled during a copy, and
    // a focused auto-default button would take Enter and skip the disk.
    Skip_disk_B->setAutoDefault(false);
    Cancel_B->setAutoDefault(false);

    auto* target_row = new QHBoxLayout;
    target_row->addWidget(Copy_To_Path_E, 1);
    target_row->addWidget(Browse_B);
    auto* form = new QGridLayout;
    form->addWidget(Copy_To_L, 0, 0);
    form->addLayout(target_row, 0, 1);
    form->addWidget(Label1, 1, 0);
    form->addWidget(Source, 1, 1);
    form->setColumnStretch(1, 1);
    auto* meter_row = new QHBoxLayout;
    meter_row->addWidget(Status_L, 1);
    meter_row->addWidget(DiskoMetr);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok_B);
    buttons->addWidget(Skip_disk_B);
    buttons->addWidget(Cancel_B);
    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addWidget(GroupBox1);
    page->addWidget(Panel_L);
    page->addLayout(meter_row);
    page->addLayout(buttons);
    page->setSizeConstraint(QLayout::SetFixedSize);

    connect(Copy_To_Path_E, &QLineEdit::textChanged, this,
            [this](const QString& text) { Ok_B->setEnabled(!text.isEmpty()); });
    connect(Browse_B, &QToolButton::clicked, this, [this] { Run_Command([this] { Browse_Folder(); }); });
    connect(Ok_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Ok_BClick(); }); });
    connect(Skip_disk_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Skip_Disk(); }); });
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
    connect(Source, &TSource_Chooser::Source_Chosen, this, [this] { Status_L->clear(); });
}

int32_t TSelect_CDDrive::Current_Disk() const {
    return Index >= 0 && Index < int(Disks.size()) ? Disks[size_t(Index)] : -1;
}

void TSelect_CDDrive::Execute_Copy(const TCopy_Selection& selection, const std::vector<int32_t>& disks,
                                   const QString& target) {
    Selection = selection;
    Disks = disks;
    Index = 0;
    if (Disks.empty()) return;
    Copy_To_Path_E->setText(target);
    Ok_B->setEnabled(!target.isEmpty());
    Source->Refresh_List();
    Show_Current_Disk();
    Ok_B->setDefault(true);
    Ok_B->setFocus();
    exec();
    Disks.clear();
    Selection.clear();
}

void TSelect_CDDrive::Show_Current_Disk() {
    DiskoMetr->setText(" " + Q(Format_Text(Cap_Text(cap_DiskoMetr), {Index + 1, int(Disks.size())})));
    T_Disk_Params params;
    if (!Read_Disk_Params(Current_Disk(), params)) params = T_Disk_Params{};
    Disk_Name_E->setText(Q(params.Name));
    Volume_Label_E->setText(Q(params.Volume_Label));
    Disk_Name_E->setCursorPosition(0);
    // A listed source that holds this disk already (an image or a folder added before, a medium in
    // another drive) is chosen for the user; one that needs waiting is never waited on here.
    if (Check_Medium(Source->Source().toStdString(), uint32_t(params.CD_SN)) != TMedium_Check::Right_Disk) {
        std::vector<TDrive> listed;
        for (int i = 0; i < Source->Path_E->count(); ++i)
            if (auto d = Resolve_Source(Source->Path_E->itemText(i).toStdString())) listed.push_back(*d);
        if (auto root = Find_Medium(listed, uint32_t(params.CD_SN)))
            Source->Path_E->setCurrentIndex(Source->Path_E->findText(Q(*root)));
    }
}

void TSelect_CDDrive::Ok_BClick() {
    const QString root = Source->Source();
    if (root.isEmpty()) {
        Status_L->setText(Q(Cap_Text(cap_No_Drive)));
        return;
    }
    T_Disk_Params params;
    if (!Read_Disk_Params(Current_Disk(), params)) {
        Next_Disk(); // the disk was deleted meanwhile: nothing of it can be copied
        return;
    }
    switch (Check_Medium(root.toStdString(), uint32_t(params.CD_SN))) {
    case TMedium_Check::No_Disk:
        Status_L->setText(Q(Cap_Text(cap_No_Disk)));
        return;
    case TMedium_Check::Another_Disk:
        Status_L->setText(Q(Cap_Text(cap_Need_Another_Disk)));
        return;
    case TMedium_Check::Right_Disk:
        break;
    }
    if (Copy_To_Path_E->text().isEmpty()) {
        Copy_To_Path_E->setFocus();
        return;
    }
    Status_L->clear();
    Ok_B->setEnabled(false);
    try {
        Copy_Disk_Items();
    } catch (...) {
        Ok_B->setEnabled(true);
        throw;
    }
    Ok_B->setEnabled(true);
    Ok_B->setFocus();
    Next_Disk();
}

void TSelect_CDDrive::Copy_Disk_Items() {
    const int32_t disk = Current_Disk();
    const std::vector<TCopy_Item> items = Disk_Copy_Items(disk, Selection);
    if (items.empty()) return;
    std::unique_ptr<TCopy_Source> source = Open_Copy_Source(Source->Source().toStdString());
    if (!source) {
        Status_L->setText(Q(Cap_Text(cap_No_Disk)));
        return;
    }
    const QString target = Copy_To_Path_E->text();
    // The folder the user typed is made, as a file manager makes the folder it is asked to copy into.
    QDir().mkpath(target);
    const TCopy_Summary summary = Copy_Progress(this).Run_Copy(*source, items, target);
    Show_Info(Copy_Summary_Text(summary).toStdString());
    emit Disk_Copied(disk);
}

void TSelect_CDDrive::Skip_Disk() {
    Next_Disk();
}

void TSelect_CDDrive::Next_Disk() {
    ++Index;
    if (Index >= int(Disks.size())) {
        accept();
        return;
    }
    Show_Current_Disk();
}

void TSelect_CDDrive::Browse_Folder() {
    const QString folder =
        Ask_Folder(this, Q(Cap_Text(cap_Browse_Folder)),
                   Copy_To_Path_E->text().isEmpty() ? QDir::homePath() : Copy_To_Path_E->text());
    if (!folder.isEmpty()) Copy_To_Path_E->setText(folder);
}

TSelect_CDDrive& Select_CDDrive(QWidget* parent) {
    static QPointer<TSelect_CDDrive> instance;
    if (!instance) {
        instance = new TSelect_CDDrive(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

QString Desktop_Path() {
    // The desktop is the user's folder: when there is none, there is nowhere to copy to, and
    // making one would put a stray folder in the home folder.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

TCopy_Selection Selected_For_Copy(TMainForm_CD& main) {
    TCopy_Selection selection;
    if (main.Search_Mode()) {
        const TSearch_Pane* pane = main.Search_Pane();
        for (int row : pane->Selected_Rows())
            if (const std::optional<TFileFound_Item_Record> hit = pane->Hit_Model->Hit(row))
                selection.push_back({hit->Is_Folder, row, hit->Disk_Id, hit->Id, hit->Name});
        Sort_By_Disk(selection);
        return selection;
    }
    const QModelIndex disk = TCatalogue_Model::Disk_Index(main.Tree()->currentIndex());
    if (!disk.isValid()) return selection;
    const int32_t disk_id = TCatalogue_Model::Id(disk);
    const TFile_List_Model* model = main.Browser()->File_Model();
    for (int row : main.File_List()->Selected_Rows()) {
        const TFile_Item_Record& item = model->Item(row);
        if (item.Kind == ikDisk) continue;
        const TItem_Object object = Object_Of_Item(item);
        selection.push_back({object.Is_Folder, row, disk_id, object.Id, item.Name});
    }
    return selection;
}

void Copy_Selected(TMainForm_CD& main, bool to_desktop) {
    const TCopy_Selection selection = Selected_For_Copy(main);
    if (selection.empty()) return;
    const QString target =
        to_desktop ? Desktop_Path() : Ask_Folder(&main, Q(Cap_Text(cap_Browse_Folder)), QDir::homePath());
    if (target.isEmpty()) return;
    Select_CDDrive(&main).Execute_Copy(selection, Copy_Disk_List(selection), target);
}

void Execute_File(TMainForm_CD& main) {
    const TCopy_Selection selection = Selected_For_Copy(main);
    if (selection.size() != 1) return;
    const T_Selected_Files_For_Copy_Rec rec = selection.front();
    const std::vector<TCopy_Item> items = Disk_Copy_Items(rec.Disk_Id, selection);
    T_Disk_Params params;
    if (items.empty() || !Read_Disk_Params(rec.Disk_Id, params)) return;

    // The copy dialog's chosen source first, then any listed source that holds the disk.
    TSelect_CDDrive& dialog = Select_CDDrive(&main);
    if (dialog.Source->Path_E->count() == 0) dialog.Source->Refresh_List();
    std::string root = dialog.Source->Source().toStdString();
    const uint32_t serial = uint32_t(params.CD_SN);
    TMedium_Check check = Check_Medium(root, serial);
    if (check != TMedium_Check::Right_Disk) {
        std::vector<TDrive> listed = Source_List(Read_Only_CD_Drives(), Read_Added_Sources());
        if (auto found = Find_Medium(listed, serial)) {
            root = *found;
            check = TMedium_Check::Right_Disk;
        }
    }
    if (check != TMedium_Check::Right_Disk) {
        const std::string what =
            Cap_Text(check == TMedium_Check::No_Disk ? cap_No_Disk : cap_Need_Another_Disk);
        Show_Info(what + ": \"" + params.Name + "\"");
        return;
    }
    std::optional<TDrive> drive = Resolve_Source(root);
    if (!drive) return;
    const TCopy_Item& item = items.front();
    // A member of an archive has no path on the medium, mounted or not: it is taken out first.
    if (item.Archives.empty() && (drive->kind == TDrive::Folder || drive->Root != drive->Device)) {
        // A name read from an image ("..", "a/b") would lead outside the mounted medium.
        for (const std::string& name : Item_Names(item))
            if (Safe_Copy_Name(name) != name) {
                Show_Info(Format_Text(Cap_Text(cap_No_File_Name), {name}));
                return;
            }
        Run_File(Medium_Path(drive->Root, item.Path));
        return;
    }
    // An image or a disc that is not mounted, or an archive, has no path to run: a file is taken
    // out of it into a private folder and run from there.
    if (item.Is_Folder) {
        Show_Info(Cap_Text(cap_Disk_Not_Mounted));
        return;
    }
    std::unique_ptr<TCopy_Source> source = Open_Copy_Source(root);
    if (!source) return;
    const std::string folder = Make_Run_Folder(Sys_Temp_Path);
    if (folder.empty()) throw std::runtime_error("cannot make a folder in " + Sys_Temp_Path);
    auto remove_folder = [folder] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    };
    // A large file takes time: the copy job shows its progress and can be cancelled.
    const TCopy_Summary summary = Copy_Progress(&main).Run_Copy(*source, items, Q(folder));
    if (summary.Files_Copied != 1) {
        remove_folder();
        if (!summary.Cancelled) Show_Info(Copy_Summary_Text(summary).toStdString());
        return;
    }
    // The file was written under the name the copy gives it (a disc's name may be "..").
    const std::vector<std::string> names = Item_Names(item);
    const std::string file =
        Medium_Path(folder, "/" + Safe_Copy_Name(names.empty() ? std::string() : names.back()));
    // The disc marks what may run (its own modes, or every file as the system mounts a disc without
    // them); the copy is the user's own, so a program keeps the right to run.
    std::unique_ptr<TSource_Folder> parent;
    std::string error;
    const std::optional<TSource_Entry> entry = Find_Source_Path(*source, names, TWant::File, parent, error);
    if (entry && (entry->Mode == 0 || (entry->Mode & 0111) != 0)) {
        std::error_code ec;
        std::filesystem::permissions(file, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add, ec);
    }
    // A program's folder goes when it ends; a document's stays while its viewer may read it, and
    // goes at the next start.
    if (!Run_File(file, remove_folder)) remove_folder();
}

void Connect_Copy_Commands(TMainForm_CD& main) {
    auto* desktop = new QAction(QObject::tr("Copy to desktop"), &main);
    desktop->setObjectName("Copy_To_Desktop_Item");
    main.Files_Menu()->insertAction(main.Copy_To_A, desktop);
    // Shown with Copy to, as the pop-up menu shows it; enabled only when there is a desktop
    // folder, and the hint says why not.
    auto follow = [&main, desktop] {
        const bool has_desktop = !Desktop_Path().isEmpty();
        desktop->setEnabled(main.Copy_To_A->isEnabled() && has_desktop);
        desktop->setVisible(main.Copy_To_A->isEnabled());
        const std::string folder =
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
        QString missing;
        try {
            missing = Q(Format_Text(Cap_Text(cap_No_Desktop_Folder), {folder}));
        } catch (const std::exception&) {
            // A language file's text with other placeholders: the folder alone still says it.
            missing = Q(folder);
        }
        desktop->setToolTip(has_desktop ? QString() : missing);
        desktop->setStatusTip(desktop->toolTip());
    };
    QObject::connect(main.Copy_To_A, &QAction::changed, desktop, follow);
    // The desktop folder may come or go while the program runs.
    QObject::connect(main.Files_Menu(), &QMenu::aboutToShow, desktop, follow);
    follow();
    main.Connect_Command(main.Copy_To_A, [&main] { Copy_Selected(main, false); });
    main.Connect_Command(desktop, [&main] { Copy_Selected(main, true); });
    main.Connect_Command(main.Execute_File_A, [&main] { Execute_File(main); });
}

} // namespace zavrin
