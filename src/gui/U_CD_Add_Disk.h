#pragma once
// The add-disk dialog and the flow behind the "Add disk" command: read the medium in the chosen
// drive (or an ISO image file), tell whether it is new or already catalogued, let the user name it,
// choose its group and describe it, then scan it on a worker thread and store it.

#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Dm.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zavrin {

class TDisks_Attr_Frame;
class TMainForm_CD;

class TAdd_Disk : public QDialog {
    Q_OBJECT
public:
    explicit TAdd_Disk(QWidget* parent = nullptr);

    // The drive roots of the source list (the wait-for-disk dialog gets the same list).
    void Set_Drives(const QStringList& roots);
    // The whole run; true when the user confirmed, with the disk's attributes in params.
    bool Execute_Add_Disk(T_Disk_Params& params);

    void Read_Source();
    void Show_Volume(const TVolume_Reading& volume);
    void Set_Disk_State(TDisk_State state);
    TDisk_State Disk_State() const { return State; }
    // Takes an ISO image file (asked through the file dialog) as the source.
    void Choose_Image();
    void Explore_BClick();

    // The group chosen when the dialog was last confirmed; 0 or less for none. The caller loads
    // it from and keeps it in the settings.
    int Last_Used_Group = 0;

    QLabel* Add_Disk_Image;
    QComboBox* Path_E;
    QPushButton* ReRead_B;
    QPushButton* Image_B;
    QPushButton* Explore_B;
    QLabel* CD_STATUS_L;
    TDisks_Attr_Frame* Frame;
    QPushButton* OK_B;
    QPushButton* Cancel_B;

protected:
    void done(int result) override;

private:
    void Set_New_Disk_Defaults();
    void Show_Existing_Disk();
    int Drive_Count = 0;
    TDisk_State State = No_Drive;
    TVolume_Reading Volume;
    int32_t Existing_Id = -1;
};

// The "Add disk" command. refresh runs after a disk was added (the file list and the quick info
// as after a change of the tree selection). Returns the new disk's id, or -1 when nothing changed.
int32_t Add_Disk_AExecute(TMainForm_CD& main, const std::function<void()>& refresh = {});
// The same with the dialog's settings given directly (tests, other windows).
int32_t Add_Disk_AExecute(QWidget* parent, bool& info_shown, int& last_used_group,
                          const std::function<void()>& refresh = {});

// The one add-disk dialog, created on first use.
TAdd_Disk& Add_Disk_Dialog(QWidget* parent = nullptr);

} // namespace zavrin
