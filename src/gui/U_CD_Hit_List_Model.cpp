#include "U_CD_Hit_List_Model.h"

#include "U_CD_FileIcons.h"
#include "app/U_CD_Messages.h"

#include <QMimeDatabase>

#include <algorithm>
#include <cstdint>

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

uint64_t THit_List_Model::TText_Pool::Add(std::string_view text) {
    if (text.size() > Block_Size - m_used) {
        // A text longer than a block gets one of its own, which nothing else shares.
        m_blocks.push_back(std::make_unique<char[]>(std::max(text.size(), Block_Size)));
        m_used = text.size() > Block_Size ? Block_Size : 0;
        if (m_used == Block_Size) {
            std::copy(text.begin(), text.end(), m_blocks.back().get());
            return uint64_t(m_blocks.size() - 1) * Block_Size;
        }
    }
    const uint64_t at = uint64_t(m_blocks.size() - 1) * Block_Size + m_used;
    std::copy(text.begin(), text.end(), m_blocks.back().get() + m_used);
    m_used += text.size();
    return at;
}

void THit_List_Model::TText_Pool::Clear() {
    m_blocks.clear();
    m_used = Block_Size;
}

void THit_List_Model::Clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    m_paths.clear();
    m_texts.Clear();
    endResetModel();
}

void THit_List_Model::Append(std::vector<TFileFound_Item_Record>&& batch) {
    if (batch.empty()) return;
    const int first = Count();
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    for (const TFileFound_Item_Record& hit : batch) {
        if (m_paths.empty() || m_texts.At(m_paths.back().At, m_paths.back().Size) != hit.Path)
            m_paths.push_back({m_texts.Add(hit.Path), static_cast<uint32_t>(hit.Path.size())});
        // A name is at most 255 characters of the table format, far below the field's limit.
        const std::string_view name = std::string_view(hit.Name).substr(0, UINT16_MAX);
        m_rows.push_back({hit.Size, hit.Date, m_texts.Add(name), hit.Id, hit.Disk_Id, hit.Group_Id,
                          hit.Sub_Folders, hit.Sub_Files, static_cast<uint32_t>(m_paths.size() - 1),
                          static_cast<uint16_t>(name.size()), hit.Is_Folder});
    }
    endInsertRows();
}

std::optional<TFileFound_Item_Record> THit_List_Model::Hit(int row) const {
    if (row < 0 || row >= Count()) return std::nullopt;
    const TRow& r = m_rows[size_t(row)];
    TFileFound_Item_Record hit;
    hit.Id = r.Id;
    hit.Is_Folder = r.Is_Folder;
    hit.Name = Name_Of(r);
    hit.Date = r.Date;
    hit.Size = r.Size;
    hit.Path = Path_Of(r);
    hit.Disk_Id = r.Disk_Id;
    hit.Group_Id = r.Group_Id;
    hit.Sub_Folders = r.Sub_Folders;
    hit.Sub_Files = r.Sub_Files;
    return hit;
}

int64_t THit_List_Model::Size_Of(int row) const {
    return row < 0 || row >= Count() ? 0 : m_rows[size_t(row)].Size;
}

int32_t THit_List_Model::Id_Of(int row) const {
    return row < 0 || row >= Count() ? 0 : m_rows[size_t(row)].Id;
}

bool THit_List_Model::Is_Folder(int row) const {
    return row >= 0 && row < Count() && m_rows[size_t(row)].Is_Folder;
}

int THit_List_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int THit_List_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

const THit_List_Model::TType& THit_List_Model::Type_Of(std::string_view name) const {
    const size_t dot = name.rfind('.');
    const std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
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
    if (!index.isValid() || index.row() >= Count()) return {};
    const TRow& hit = m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case col_Name: {
            const std::string_view name = Name_Of(hit);
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
        case col_Path: {
            const std::string_view path = Path_Of(hit);
            return QString::fromUtf8(path.data(), qsizetype(path.size()));
        }
        case col_Size:
            return QString::fromStdString(Size_Kb_Str(hit.Size));
        case col_Type:
            return hit.Is_Folder ? QString::fromStdString(Cap_Text(cap_Folder_Type))
                                 : Type_Of(Name_Of(hit)).Name;
        case col_Date:
            return QString::fromStdString(Date_Time_Str(hit.Date));
        }
        break;
    case Qt::DecorationRole:
        if (column == col_Name) return hit.Is_Folder ? m_folder_icon : Type_Of(Name_Of(hit)).Icon;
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
