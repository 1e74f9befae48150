#pragma once
// The add-disk dialog and the flow behind the "Add disk" command: read the medium in the chosen
// drive (or an ISO image file), tell whether it is new or already catalogued, let the user name it,
// choose its group and describe it, then scan it on a worker thread and store it.

#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Dm.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;

class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QTimer;

namespace zavrin {

class TDisks_Attr_Frame;
class TSource_Chooser;
class TMainForm_CD;

class TAdd_Disk : public QDialog {
    Q_OBJECT
public:
    explicit TAdd_Disk(QWidget* parent = nullptr);
    ~TAdd_Disk() override;

    // The whole run; true when the user confirmed, with the disk's attributes in params. A given
    // source (a dropped folder, a path from the command line) is chosen instead of the first one.
    bool Execute_Add_Disk(T_Disk_Params& params, const QString& source = {});

    void Read_Source();
    void Show_Volume(const TVolume_Reading& volume);
    void Set_Disk_State(TDisk_State state);
    TDisk_State Disk_State() const { return State; }
    void Explore_BClick();
    // A source given while the dialog is open (a drop, a second `zavrin SOURCE`) is chosen and read,
    // as if the user had picked it; false when it names no source.
    bool Take_Source(const QString& source);
    // The source list changed with the mounts (see TSource_Chooser::List_Changed).
    void Follow_Mounts(const QStringList& fresh, bool chosen_gone);
    // Whether a folder's files are still being counted for its used size.
    bool Counting_Size() const { return Count_Thread != nullptr; }

    // The group chosen when the dialog was last confirmed; 0 or less for none. The caller loads
    // it from and keeps it in the settings.
    int Last_Used_Group = 0;

    QLabel* Add_Disk_Image;
    TSource_Chooser* Source;
    QComboBox* Path_E; // the chooser's list
    QPushButton* Image_B;
    QPushButton* Folder_B;
    QPushButton* ReRead_B;
    QPushButton* Explore_B;
    QLabel* Label1; // "Source:"
    QLabel* Label2; // "Status:"
    QLabel* CD_STATUS_L;
    TDisks_Attr_Frame* Frame;
    QCheckBox* Hash_CB;       // compute checksums; starts from [Options] Hash_Files
    bool Hash_Wanted = false; // the box as the dialog was confirmed
    QCheckBox* Archives_CB;   // list what archives hold; [Options] Scan_Archives, kept when confirmed
    QPushButton* OK_B;
    QPushButton* Cancel_B;
    // While the chosen drive holds no readable medium, looks once a second whether one came that no
    // mount announces (a disc in a drive that the desktop does not mount).
    QTimer* Medium_Timer;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Set_New_Disk_Defaults();
    void Look_For_Medium();
    void Show_Existing_Disk();
    // A folder's used size is what the scan will store, the sum of its files: counted on a worker
    // so the dialog never waits for a large folder.
    void Count_Folder_Size(const std::string& root);
    void Stop_Counting();
    QThread* Count_Thread = nullptr;
    std::shared_ptr<std::atomic<bool>> Count_Cancel;
    int Count_Generation = 0;
    TDisk_State State = No_Drive;
    TVolume_Reading Volume;
    int32_t Existing_Id = -1;
};

// The "Add disk" command. refresh runs after a disk was added (the file list and the quick info
// as after a change of the tree selection). Returns the new disk's id, or -1 when nothing changed.
// source, when given, is the source the dialog opens on.
int32_t Add_Disk_AExecute(TMainForm_CD& main, const std::function<void()>& refresh = {},
                          const QString& source = {});
// The same with the dialog's settings given directly (tests, other windows).
int32_t Add_Disk_AExecute(QWidget* parent, bool& info_shown, int& last_used_group,
                          const std::function<void()>& refresh = {}, const QString& source = {});

// The one add-disk dialog, created on first use.
TAdd_Disk& Add_Disk_Dialog(QWidget* parent = nullptr);

} // namespace zavrin
