#pragma once
// "Verify disk..." and "Find duplicates..." in the Base menu. Verify asks for the selected disk's
// medium as the copy does (its serial checked), reads it behind the progress window and lists
// what is changed, missing, unreadable or new, with "Save..." for the list as text. Find
// duplicates asks for the scope and the minimum size, reads the disks' tables behind the progress
// window and lists the sets of the same file, largest wasted space first, with Go to.
// The windows only show and collect: the reading and comparing are the core's.

#include "verify/U_CD_Dupes.h"
#include "verify/U_CD_Verify.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zavrin {

class TMainForm_CD;
class TSource_Chooser;

// Asks for the source that holds a disk's medium, and whether to store checksums.
class TVerify_Source_Dialog : public QDialog {
    Q_OBJECT
public:
    explicit TVerify_Source_Dialog(QWidget* parent = nullptr);

    // Shows the dialog for the disk; true when the user chose a source that holds its medium.
    // The store box is offered only when the disk has no checksums.
    bool Ask(const std::string& disk_name, int32_t serial, bool has_checksums);
    // The captions from the message table (at every showing: the language may have changed).
    void Apply_Texts(const std::string& disk_name, bool has_checksums);
    QString Chosen_Root() const;
    bool Store_Checksums() const;

    QLabel* Disk_L;
    QLabel* Source_L;
    TSource_Chooser* Source;
    QCheckBox* Store_CB;
    QLabel* Status_L;
    QPushButton* Ok_B;
    QPushButton* Cancel_B;

private:
    void Ok_BClick();
    int32_t Serial = 0;
};

// The report of a verify: one row per difference, the counts, "Save..." and "Close".
class TVerify_Report_Dialog : public QDialog {
    Q_OBJECT
public:
    // stored: how many checksums were stored; note: a line told before the counts (may be empty).
    TVerify_Report_Dialog(const std::string& disk_name, const TVerify_Report& report, int64_t stored,
                          const std::string& note, QWidget* parent = nullptr);

    // The text "Save..." writes: a line per difference (kind, path, detail; tab-separated) and the
    // counts.
    std::vector<std::string> Report_Lines() const;
    void Save_BClick();

    QLabel* Counts_L;
    QTreeWidget* Items_V;
    QPushButton* Save_B;
    QPushButton* Close_B;

private:
    std::vector<std::string> Lines;
};

// The scope of a search for duplicates: all groups, the selected group or the selected disk.
class TDupes_Scope_Dialog : public QDialog {
    Q_OBJECT
public:
    explicit TDupes_Scope_Dialog(QWidget* parent = nullptr);

    // Offers the group and the disk when given (id > 0); true on OK.
    bool Ask(int32_t group, const QString& group_name, int32_t disk, const QString& disk_name);
    void Apply_Texts(const QString& group_name, const QString& disk_name);
    // 0 all groups, 1 the group, 2 the disk (as the export's scope).
    int Scope_Kind() const;
    int64_t Min_Size_Kb() const;

    QRadioButton* All_RB;
    QRadioButton* Group_RB;
    QRadioButton* Disk_RB;
    QLabel* Min_Size_L;
    QSpinBox* Min_Size_E;
    QPushButton* Ok_B;
    QPushButton* Cancel_B;
};

// One copy of a set as the list shows it.
struct TDupe_Row {
    int32_t Disk_Id = 0;
    int32_t Group_Id = 0;
    int32_t File_Id = 0;
    std::string Disk_Name;
    std::string Name;
    std::string Path; // from the disk's root, with the name
};
struct TDupe_Row_Set {
    TDupe_Rule Rule = TDupe_Rule::Checksum;
    int64_t Size = 0;
    int64_t Wasted = 0;
    std::vector<TDupe_Row> Copies;
};

// The sets found: one row per set, its copies below it. Go to (the button, a double-click or
// Enter on a copy) shows the copy in the main window, as the hit list's Go to does.
class TDupes_Window : public QDialog {
    Q_OBJECT
public:
    explicit TDupes_Window(TMainForm_CD& main);

    void Show_Sets(std::vector<TDupe_Row_Set> sets);
    void Go_To();
    // The copy of a list row; null for a set's row.
    const TDupe_Row* Copy_Of(const QTreeWidgetItem* item) const;

    QLabel* Counts_L;
    QTreeWidget* Sets_V;
    QPushButton* Go_To_B;
    QPushButton* Close_B;

private:
    TMainForm_CD& Main;
    std::vector<TDupe_Row_Set> Sets;
};

// The one window of duplicates, created on first use.
TDupes_Window& Dupes_Window(TMainForm_CD& main);

void Connect_Verify_Commands(TMainForm_CD& main);
// Verify follows the tree's selection (a disk or a node below one); both wait while a search
// reads the tables.
void Update_Verify_States(TMainForm_CD& main);

} // namespace zavrin
