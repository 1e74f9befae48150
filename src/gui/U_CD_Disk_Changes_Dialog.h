#pragma once
// What changed on a disk being updated, shown before the new reading is stored: the counts of
// files and folders added, removed, changed and moved with their bytes, and the list of changes
// (a virtual table: a disk where everything changed lists a million rows without delay). Store
// or Cancel.

#include "store/U_CD_Disk_Changes.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace zavrin {

class TDisk_Changes_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { col_Change, col_Path, col_Size, col_Date, col_Before, Column_Count };
    explicit TDisk_Changes_Model(const TDisk_Changes& changes, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_changes(changes) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TDisk_Changes& m_changes;
};

class TDisk_Changes_Dialog : public QDialog {
    Q_OBJECT
public:
    TDisk_Changes_Dialog(const std::string& disk_name, const TDisk_Changes& changes,
                         QWidget* parent = nullptr);

    QLabel* Title_L;
    QLabel* Counts_L;
    QTableView* Changes_V;
    QPushButton* Store_B;
    QPushButton* Cancel_B;

private:
    TDisk_Changes_Model* Model;
};

// Shows the changes and returns whether the user chose to store them.
bool Confirm_Disk_Changes(QWidget* parent, const std::string& disk_name, const TDisk_Changes& changes);

} // namespace zavrin
