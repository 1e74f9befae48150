/*
 * Presents the row array m_items to Qt views as a flat table. Listing, clearing and sorting change
 * the array between beginResetModel and endResetModel, after which the views read it back through
 * rowCount, data and flags. The sort column and direction stay in the model, so a new listing
 * comes up in the order last chosen. Disk rows can also be dragged, carrying their id.
 */
#include "U_CD_File_List_Model.h"

#include "app/U_CD_Messages.h"

#include "U_CD_FileIcons.h"

#include <QMimeData>

namespace zavrin {

TFile_List_Model::TFile_List_Model(QObject* parent) : QAbstractTableModel(parent) {}

// The reset spans both the fill and the sort, so a view cannot read unsorted rows. A reset also
// drops the views' selection and current row.
void TFile_List_Model::List_Folder(TDm_Disk& module, int32_t folder_id) {
    beginResetModel();
    m_items.Fill_Folder_Items(module, folder_id);
    m_items.Sort_Items(static_cast<TSort_Column>(m_sort_column), m_sort_desc);
    endResetModel();
}

void TFile_List_Model::List_Group_Disks(int32_t group_id) {
    beginResetModel();
    m_items.Fill_Group_Disks(group_id);
    m_items.Sort_Items(static_cast<TSort_Column>(m_sort_column), m_sort_desc);
    endResetModel();
}

void TFile_List_Model::Clear_List() {
    beginResetModel();
    m_items.Clear_Items();
    endResetModel();
}

void TFile_List_Model::Set_Sort(int column, bool descending) {
    // An out-of-range column, such as 7, becomes the name column before it is stored, because the
    // listing methods later cast the stored value without checking it.
    if (column < scName || column > scDate) column = scName;
    m_sort_column = column;
    m_sort_desc = descending;
    beginResetModel();
    m_items.Sort_Items(static_cast<TSort_Column>(column), descending);
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, Column_Count - 1);
}

void TFile_List_Model::Column_Click(int column) {
    Set_Sort(column, column == m_sort_column ? !m_sort_desc : false);
}

// A valid parent must give 0: the details view is a tree and would otherwise look for children
// under each row.
int TFile_List_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_items.Item_Count();
}

int TFile_List_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

QString TFile_List_Model::Type_Text(const TFile_Item_Record& item) const {
    // The archive flag is tested before the kind, so it wins whatever Kind holds.
    if (item.Is_Archive) return QString::fromStdString(Cap_Text(cap_Archive_Type));
    if (item.Kind == ikFolder) return QString::fromStdString(Cap_Text(cap_Folder_Type));
    if (item.Kind == ikDisk) return QString::fromStdString(Cap_Text(cap_Disk_Type));
    QString name;
    File_Icons().File_Icon_Index(File_Extension(item.Name), &name);
    return name;
}

QVariant TFile_List_Model::data(const QModelIndex& index, int role) const {
    // Rejects rows and columns outside the table, so Get_Item gets an existing row and the default
    // case below can only be the date column.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const TFile_Item_Record& item = m_items.Get_Item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case col_Name:
            return QString::fromStdString(item.Name);
        case col_Size:
            return QString::fromStdString(Size_Kb_Str(item.Size));
        case col_Type:
            return Type_Text(item);
        default:
            return QString::fromStdString(Date_Time_Str(item.Date));
        }
    case Qt::DecorationRole:
        if (index.column() != col_Name) return {};
        if (item.Is_Archive) return File_Icons().Archive_Image();
        if (item.Kind == ikFolder) return File_Icons().Image(File_Image_Folder);
        if (item.Kind == ikDisk) return File_Icons().Image(File_Image_Disk);
        return File_Icons().Image(File_Icons().File_Icon_Index(File_Extension(item.Name)));
    case Qt::TextAlignmentRole:
        return index.column() == col_Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Id_Role:
        return item.Id;
    case Kind_Role:
        return item.Kind;
    case Bytes_Role:
        // The count travels as decimal text: 1536 bytes arrive as "1536", and a reader must parse
        // it before calculating.
        return QString::number(item.Size);
    default:
        return {};
    }
}

QVariant TFile_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= Column_Count) return {};
    if (role == Qt::DisplayRole) {
        // Indexed by section, so the order must follow TColumn.
        const TCap_Id captions[] = {cap_Col_Name, cap_Col_Size, cap_Col_Type, cap_Col_Date};
        return QString::fromStdString(Cap_Text(captions[section]));
    }
    if (role == Qt::DecorationRole) {
        if (section != m_sort_column) return File_Icons().Image(File_Image_Sort_None);
        return File_Icons().Image(m_sort_desc ? File_Image_Sort_Descend : File_Image_Sort_Ascend);
    }
    if (role == Qt::TextAlignmentRole)
        return section == col_Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TFile_List_Model::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The view enables dragging as a whole; this flag limits it to disks.
    if (index.isValid() && m_items.Get_Item(index.row()).Kind == ikDisk) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TFile_List_Model::mimeTypes() const {
    return {QString::fromLatin1(Disk_Mime_Type)};
}

QMimeData* TFile_List_Model::mimeData(const QModelIndexList& indexes) const {
    // Only the first disk among the indexes is carried, and other rows are passed over. Without a
    // disk the null result makes the view start no drag. The caller owns the returned object.
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || m_items.Get_Item(index.row()).Kind != ikDisk) continue;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(Disk_Mime_Type),
                      QByteArray::number(m_items.Get_Item(index.row()).Id));
        return mime;
    }
    return nullptr;
}

} // namespace zavrin
