#pragma once
// The copy dialog ("Copy from") and the commands built on it: Copy to, Copy to desktop and Execute.
// The dialog asks for each disk of the chosen items in turn, checks by its serial number that the
// right medium is in the chosen source (a drive, a mounted volume, an image file or a folder), and
// copies that disk's items into the target folder behind the copy progress window.

#include "copy/U_CD_Copy_Plan.h"

#include <QDialog>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zavrin {

class TMainForm_CD;
class TSource_Chooser;

class TSelect_CDDrive : public QDialog {
    Q_OBJECT
public:
    explicit TSelect_CDDrive(QWidget* parent = nullptr);

    // Asks for each disk in turn (in the given order) and copies the selection's items on it
    // into target; returns when the last disk was copied or skipped, or on Cancel.
    void Execute_Copy(const TCopy_Selection& selection, const std::vector<int32_t>& disks,
                      const QString& target);

    // The current disk: its place in the list (from 0) and id.
    int Current_Index() const { return Index; }
    int32_t Current_Disk() const;
    void Ok_BClick();
    void Skip_Disk();

    QLabel* Copy_To_L;
    QLineEdit* Copy_To_Path_E;
    QToolButton* Browse_B;
    QLabel* Label1;
    TSource_Chooser* Source;
    QGroupBox* GroupBox1;
    QLabel* Disk_Name_L;
    QLineEdit* Disk_Name_E;
    QLabel* Volume_Label_L;
    QLineEdit* Volume_Label_E;
    QLabel* Panel_L;
    QLabel* DiskoMetr;
    QLabel* Status_L;
    QPushButton* Ok_B;
    QPushButton* Skip_disk_B;
    QPushButton* Cancel_B;

signals:
    // A disk's items were copied (tests look at the files there).
    void Disk_Copied(int32_t disk_id);

private:
    void Show_Current_Disk();
    void Next_Disk();
    void Copy_Disk_Items();
    void Browse_Folder();
    TCopy_Selection Selection;
    std::vector<int32_t> Disks;
    int Index = 0;
};

// The one copy dialog, created on first use.
TSelect_CDDrive& Select_CDDrive(QWidget* parent = nullptr);

// The desktop folder from the XDG user dirs; empty when there is none.
QString Desktop_Path();

// The chosen items: the hits (sorted by disk) in search mode, else the file list's.
TCopy_Selection Selected_For_Copy(TMainForm_CD& main);
// Copy to (to_desktop false: the folder is asked for) and Copy to desktop.
void Copy_Selected(TMainForm_CD& main, bool to_desktop);
// Execute: runs the one chosen file, or opens the one chosen folder, from its medium once the
// medium's serial number has been checked.
void Execute_File(TMainForm_CD& main);

// Connects Copy to, Copy to desktop (added to the file list's pop-up menu) and Execute.
void Connect_Copy_Commands(TMainForm_CD& main);

} // namespace zavrin
