/*
 * Keeps the hits of a search in packs and serves them to a view as table cells. The THit_Pack
 * constructor turns a batch of records into fixed-size rows that refer to shared text blocks by
 * number and offset. Append moves a finished pack in and notes its first row number, and Row uses
 * these numbers to find the pack and row that data, Hit and the small getters read. Type names and
 * icons are looked up once per extension and kept in m_types. Nothing here is locked: a pack may
 * be built on another thread, but the model is used on its own thread only.
 */
#include "U_CD_Hit_List_Model.h"

#include "U_CD_FileIcons.h"
#include "app/U_CD_Messages.h"

#include <QMimeDatabase>

#include <algorithm>
#include <cstdint>

namespace zavrin {

// "a.tar.gz" gives ".gz", "notes." gives "." and ".profile" gives the whole name.
std::string Name_Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The database matches whole file names, so ".txt" is asked as "x.txt"; with MatchExtension no
// file is opened. The icon pointer may be null.
QString System_Type_Name(const std::string& extension, QIcon* icon) {
    static const QMimeDatabase db;
    const QString ext = QString::fromStdString(extension).toLower();
    const QMimeType type = db.mimeTypeForFile("x" + ext, QMimeDatabase::MatchExtension);
    // The default type is the database's answer when nothing matches, so it counts as unknown.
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

// The kept types came from the former lookup and would otherwise go on being shown.
void THit_List_Model::Set_Type_Lookup(TType_Lookup lookup) {
    m_lookup = std::move(lookup);
    m_types.clear();
}

// A text lies whole in one block, since Text returns a single view of it; one that does not fit in
// the rest of the last block starts a new one. The result holds numbers instead of pointers, so it
// stays right when m_blocks grows or the pack is moved.
THit_Pack::TText THit_Pack::Add_Text(std::string_view text) {
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < text.size()) {
        // Blocks grow with the batch, from a few kilobytes for a disk's few hits to a megabyte.
        constexpr size_t Least = size_t(4) << 10, Most = size_t(1) << 20;
        // Read before emplace_back, after which back() would be the new, empty block. The first
        // block reserves 4096 bytes, the next twice the last capacity, and a text larger than that
        // gets a block of its own size.
        const size_t last = m_blocks.empty() ? 0 : m_blocks.back().capacity();
        m_blocks.emplace_back().reserve(std::max(text.size(), std::clamp(2 * last, Least, Most)));
    }
    std::string& block = m_blocks.back();
    const TText at{uint32_t(m_blocks.size() - 1), uint32_t(block.size()), uint32_t(text.size())};
    block.append(text);
    return at;
}

THit_Pack::THit_Pack(const std::vector<TFileFound_Item_Record>& batch) {
    m_rows.reserve(batch.size());
    for (const TFileFound_Item_Record& hit : batch) {
        // Only the last stored path is compared, without a search: hits in folders A, A, B, A
        // store three paths, and their rows get the path numbers 0, 0, 1, 2.
        if (m_paths.empty() || Text(m_paths.back().Block, m_paths.back().At, m_paths.back().Size) != hit.Path)
            m_paths.push_back(Add_Text(hit.Path));
        // A name is at most 255 characters of the table format, far below the field's limit.
        const TText name = Add_Text(std::string_view(hit.Name).substr(0, UINT16_MAX));
        // The values follow the order of TRow's fields; several neighbours have the same type, so
        // a swap would compile unnoticed.
        m_rows.push_back({hit.Size, hit.Date, name.Block, name.At, hit.Id, hit.Disk_Id, hit.Group_Id,
                          hit.Sub_Folders, hit.Sub_Files, uint32_t(m_paths.size() - 1), uint16_t(name.Size),
                          hit.Is_Folder});
    }
    // What the last block did not fill is given back.
    if (!m_blocks.empty()) m_blocks.back().shrink_to_fit();
}

void THit_List_Model::Clear() {
    if (m_count == 0) return;
    beginResetModel();
    m_packs.clear();
    m_starts.clear();
    m_count = 0;
    endResetModel();
}

// With 100 rows in the list, a pack of 50 is announced as rows 100 to 149 and its start is 100, so
// m_starts must be filled before m_count grows. An empty pack is left out, as its last row would
// come before its first.
void THit_List_Model::Append(THit_Pack&& pack) {
    if (pack.Size() == 0) return;
    const int first = Count();
    beginInsertRows({}, first, first + static_cast<int>(pack.Size()) - 1);
    m_starts.push_back(m_count);
    m_count += pack.Size();
    m_packs.push_back(std::move(pack));
    endInsertRows();
}

// With starts 0, 100 and 150, row 120 finds 150 as the first start above it, steps back to pack 1
// and takes its row 20. The first start is 0, so the step back always has a place to land. The
// pointers hold until the next Append or Clear.
std::pair<const THit_Pack*, const THit_Pack::TRow*> THit_List_Model::Row(int row) const {
    if (row < 0 || size_t(row) >= m_count) return {nullptr, nullptr};
    const size_t at =
        size_t(std::upper_bound(m_starts.begin(), m_starts.end(), size_t(row)) - m_starts.begin()) - 1;
    const THit_Pack& pack = m_packs[at];
    return {&pack, &pack.m_rows[size_t(row) - m_starts[at]]};
}

std::optional<TFileFound_Item_Record> THit_List_Model::Hit(int row) const {
    const auto [pack, r] = Row(row);
    if (!r) return std::nullopt;
    TFileFound_Item_Record hit;
    hit.Id = r->Id;
    hit.Is_Folder = r->Is_Folder;
    hit.Name = pack->Name_Of(*r);
    hit.Date = r->Date;
    hit.Size = r->Size;
    hit.Path = pack->Path_Of(*r);
    hit.Disk_Id = r->Disk_Id;
    hit.Group_Id = r->Group_Id;
    hit.Sub_Folders = r->Sub_Folders;
    hit.Sub_Files = r->Sub_Files;
    return hit;
}

int64_t THit_List_Model::Size_Of(int row) const {
    const auto [pack, r] = Row(row);
    return r ? r->Size : 0;
}

int32_t THit_List_Model::Id_Of(int row) const {
    const auto [pack, r] = Row(row);
    return r ? r->Id : 0;
}

bool THit_List_Model::Is_Folder(int row) const {
    const auto [pack, r] = Row(row);
    return r && r->Is_Folder;
}

// Cells have no children, so a valid parent has no rows.
int THit_List_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int THit_List_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

// "A.TXT" and "b.txt" share the entry ".txt", while the lookup gets the spelling met first. The
// reference points into the hash and may not outlive the next insertion, so callers take the name
// or icon from it at once.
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
    // An invalid index becomes row -1, for which Row returns null pointers.
    const auto [pack, row] = Row(index.isValid() ? index.row() : -1);
    if (!row) return {};
    const THit_Pack::TRow& hit = *row;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case col_Name: {
            const std::string_view name = pack->Name_Of(hit);
            // The name is not followed by a zero byte in its block, so its length must be passed.
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
        case col_Path: {
            const std::string_view path = pack->Path_Of(hit);
            return QString::fromUtf8(path.data(), qsizetype(path.size()));
        }
        case col_Size:
            return QString::fromStdString(Size_Kb_Str(hit.Size));
        case col_Type:
            // Folders do not go through Type_Of, so a dot in a folder's name does not give it a
            // file type.
            return hit.Is_Folder ? QString::fromStdString(Cap_Text(cap_Folder_Type))
                                 : Type_Of(pack->Name_Of(hit)).Name;
        case col_Date:
            return QString::fromStdString(Date_Time_Str(hit.Date));
        }
        break;
    case Qt::DecorationRole:
        if (column == col_Name) return hit.Is_Folder ? m_folder_icon : Type_Of(pack->Name_Of(hit)).Icon;
        break;
    case Qt::TextAlignmentRole:
        if (column == col_Size) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    return {};
}

QVariant THit_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    // The size heading is aligned right like its cells; the base class answers the rest, such as
    // the row numbers of a vertical header.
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
