#pragma once
// The file list's rows: a thin item model over the row array of the core (the disks of a group or
// the subfolders and files of one folder), in the array's order. Texts and icons are made only for
// the rows a view asks for.

#include "browse/U_CD_File_Items_Array.h"

#include <QAbstractTableModel>

namespace zavrin {

// Drag data of a disk (from the file list or the tree): its id as text.
inline constexpr char Disk_Mime_Type[] = "application/x-zavrin-disk";

class TFile_List_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TRole { Id_Role = Qt::UserRole, Kind_Role, Bytes_Role };
    enum TColumn { col_Name, col_Size, col_Type, col_Date, Column_Count };

    explicit TFile_List_Model(QObject* parent = nullptr);

    void List_Folder(TDm_Disk& module, int32_t folder_id);
    void List_Group_Disks(int32_t group_id);
    void Clear_List();
    // Stores the order and re-sorts the current rows.
    void Set_Sort(int column, bool descending);
    int Sort_Column() const { return m_sort_column; }
    bool Sort_Desc() const { return m_sort_desc; }
    // A header click: the same column flips the direction, another one sorts ascending.
    void Column_Click(int column);

    const TFile_Item_Record& Item(int row) const { return m_items.Get_Item(row); }
    const TFile_Items& Items() const { return m_items; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    QString Type_Text(const TFile_Item_Record& item) const;
    TFile_Items m_items;
    int m_sort_column = scName;
    bool m_sort_desc = false;
};

} // namespace zavrin
