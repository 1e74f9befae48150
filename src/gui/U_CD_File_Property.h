#pragma once
// The properties dialog: one page for a file, a folder or a group, each shown alone.

#include "U_CD_Info_Field.h"

#include <QDialog>
#include <QIcon>
#include <QVector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zavrin {

struct TFile_Info_Rec {
    bool Valid = false; // the fields are filled only when set
    int32_t Id = 0;
    QString Name, Size, Date, Type;
    QIcon Icon;
    QString Path; // below the disk's root, without a leading delimiter; empty in the root
    QString Disk_Name;
    QString Archive_Name; // the archive the file is in; empty for a file on the medium itself
};

// Row titles and values hold one line per row, separated by CR LF.
struct TFolder_Info_Rec {
    QString Name, Titles, Values;
};
using TGroup_Info_Rec = TFolder_Info_Rec;

class TFile_Property : public QDialog {
    Q_OBJECT
public:
    explicit TFile_Property(QWidget* parent = nullptr);

    // Each fills its page, shows it as the only page and runs the dialog modally.
    void Show_File_Properties(const TFile_Info_Rec& rec, const QString& title);
    void Show_Folder_Properties(const TFolder_Info_Rec& rec, const QString& title);
    void Show_Group_Properties(const TGroup_Info_Rec& rec, const QString& title);

    QTabWidget* Pages;
    QWidget* File_TabSheet;
    QWidget* Folder_TabSheet;
    QWidget* Group_TabSheet;
    QLabel *File_Info_Image, *Folder_Info_Image, *Group_Info_Image;
    QLabel *File_L, *Folder_L, *Group_L;
    TInfo_Field *File_E, *Folder_E, *Group_E;
    QGroupBox *File_Info_G, *Folder_Info_G, *Group_Info_G;
    TInfo_Field *File_Type_E, *Date_E, *Size_E, *Disk_E, *Path_E, *Archive_E;
    QLabel* Archive_L;
    QVector<QLabel*> Folder_Row_L, Group_Row_L;
    QVector<TInfo_Field*> Folder_Row_E, Group_Row_E;
    QPushButton* Ok_B;

private:
    void Show_Page(QWidget* page, const QString& title);
    // Rows are added when the lines need more than the box has; rows without a line are hidden.
    void Fill_Rows(const TFolder_Info_Rec& rec, QGroupBox* box, QVector<QLabel*>& labels,
                   QVector<TInfo_Field*>& edits);
};

// The one properties dialog, created on first use.
TFile_Property& File_Property(QWidget* parent = nullptr);

} // namespace zavrin
