#pragma once
// The frame of disk attributes shared by the add-disk and the disk-properties dialogs: name,
// group, the read-only disk info (shown or hidden) and the description.

#include "U_CD_Info_Field.h"

#include <QWidget>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zavrin {

class TDisks_Attr_Frame : public QWidget {
    Q_OBJECT
public:
    explicit TDisks_Attr_Frame(QWidget* parent = nullptr);

    void Init_Attr_Frame();
    void Set_Info_Shown(bool shown);
    bool Info_Shown() const { return Shown; }
    void Arrange_Info();

    void Fill_Groups();
    void Select_Group(int32_t id);
    int32_t Selected_Group_Id() const;
    int32_t First_Group_Id() const;
    // Makes sure a group is selected: the typed text picks an item without regard to case or
    // becomes a new group. Always ends with a selection when any group exists.
    void Ensure_Group();

    // The description with CR LF line breaks; Set_Description takes CR LF or LF.
    QString Description() const;
    void Set_Description(const QString& text);

    QGroupBox* Main_P;
    QLabel* Disk_Info_Image;
    QLabel* Disk_Name_L;
    QLineEdit* Disk_Name_E;
    QLabel* Heading_L;
    QComboBox* Heading_Combo;
    QGroupBox* Sub_Group;
    TInfo_Field* Volume_Label_E;
    TInfo_Field* CD_SN_E;
    TInfo_Field* File_System_E;
    TInfo_Field* Loading_Date_E;
    TInfo_Field* Used_Size_L;
    TInfo_Field* Free_Space_L;
    QLabel* PhysCD_Type_Title_L;
    QLabel* PhysCD_Type_L;
    QWidget* Descript_P;
    QLabel* CD_Descript_L;
    QPlainTextEdit* CD_Descript_E;
    QPushButton* A_Mode_B;
    QPushButton* S_Mode_B;

protected:
    void changeEvent(QEvent* event) override;

private:
    bool Shown = true;
};

} // namespace zavrin
