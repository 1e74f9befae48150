#include "U_CD_Hit_List_Model.h"

#include "U_CD_FileIcons.h"
#include "app/U_CD_Messages.h"

#include <QMimeDatabase>

namespace zavrin {

std::string Name_Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

QString System_Type_Name(const std::string& extension, QIcon* icon) {
    static const QMimeDatabase db;
    const QString ext = QString::fromStdString(extension).toLower();
    const QMimeType type = db.mimeTypeForFile("x" + ext, QMimeDatabase::MatchExtension);
    const bool known = !ext.isEmpty() && type.isValid() && !type.isDefault();
    if (icon) {
        *icon = known ? QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()))
                      : QIcon::fromTheme("application-octet-stream");
    }
    if (known) return type.comment();
    // An extension no program handles is named after itself, as the file list does.
    return ext.isEmpty() ? QString::fromStdString(Cap_Text(cap_File_Type_Name)) : Untyped_File_Name(ext);
}

THit_List_Model::THit_List_Model(QObject* parent) : QAbstractTableModel(parent), m_lookup(System_Type_Name) {}

void THit_List_Model::Set_Type_Lookup(TType_Lookup lookup) {
    m_lookup = std::move(lookup);
    m_types.clear();
}

void THit_List_Model::Set_Count(int count) {
    count = std::max(0, std::min<int>(count, static_cast<int>(Found_Items().size())));
    if (count == m_count) return;
    if (count < m_count) {
        beginResetModel();
        m_count = count;
        endResetModel();
        return;
    }
    beginInsertRows({}, m_count, count - 1);
    m_count = count;
    endInsertRows();
}

const TFileFound_Item_Record* THit_List_Model::Hit(int row) const {
    if (row < 0 || row >= m_count || row >= static_cast<int>(Found_Items().size())) return nullptr;
    return &Found_Items()[size_t(row)];
}

int THit_List_Model::rowCount(const QModelIndex& parent) const {
    // The hit list may have been emptied behind the model (a new search); never read past its end.
    return parent.isValid() ? 0 : std::min<int>(m_count, static_cast<int>(Found_Items().size()));
}

int THit_List_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

const THit_List_Model::TType& THit_List_Model::Type_Of(const std::string& name) const {
    const std::string ext = Name_Extension(name);
    const QString key = QString::fromStdString(ext).toLower();
    auto it = m_types.find(key);
    if (it == m_types.end()) {
        TType type;
        if (m_lookup) type.Name = m_lookup(ext, &type.Icon);
        it = m_types.insert(key, type);
    }
    return *it;
}

QVariant THit_List_Model::data(const QModelIndex& index, int role) const {
    const TFileFound_Item_Record* hit = index.isValid() ? Hit(index.row()) : nullptr;
    if (!hit) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case col_Name:
            return QString::fromStdString(hit->Name);
        case col_Path:
            return QString::fromStdString(hit->Path);
        case col_Size:
            return QString::fromStdString(Size_Kb_Str(hit->Size));
        case col_Type:
            return hit->Is_Folder ? QString::fromStdString(Cap_Text(cap_Folder_Type))
                                  : Type_Of(hit->Name).Name;
        case col_Date:
            return QString::fromStdString(Date_Time_Str(hit->Date));
        }
        break;
    case Qt::DecorationRole:
        if (column == col_Name) return hit->Is_Folder ? m_folder_icon : Type_Of(hit->Name).Icon;
        break;
    case Qt::TextAlignmentRole:
        if (column == col_Size) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    return {};
}

QVariant THit_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == col_Size)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case col_Name:
        return QString::fromStdString(Cap_Text(cap_Col_Name));
    case col_Path:
        return QString::fromStdString(Cap_Text(cap_Col_Path));
    case col_Size:
        return QString::fromStdString(Cap_Text(cap_Col_Size));
    case col_Type:
        return QString::fromStdString(Cap_Text(cap_Col_Type));
    case col_Date:
        return QString::fromStdString(Cap_Text(cap_Col_Date));
    }
    return {};
}

Qt::ItemFlags THit_List_Model::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

} // namespace zavrin
