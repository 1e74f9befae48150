#pragma once
// The search pane's hit list: a virtual table over the hits the running search has handed over so
// far, in batches. Each row's texts are made only when a view asks for them. A hit is kept in a
// few dozen bytes beside its name: the many hits of one folder share its path. A batch is put in
// that form on the search's thread (THit_Pack), so the window links it in without copying or
// freeing anything per hit.

#include "search/U_CD_Search.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zavrin {

// A batch of hits in the list's form: rows of fixed size, their names and paths end to end in a few
// blocks. Made where the batch is, on the search's thread.
class THit_Pack {
public:
    THit_Pack() = default;
    explicit THit_Pack(const std::vector<TFileFound_Item_Record>& batch);
    size_t Size() const { return m_rows.size(); }

private:
    friend class THit_List_Model;
    struct TText {
        uint32_t Block, At, Size;
    };
    struct TRow {
        int64_t Size;
        double Date;
        uint32_t Name_Block, Name_At;
        int32_t Id, Disk_Id, Group_Id, Sub_Folders, Sub_Files;
        uint32_t Path; // in m_paths
        uint16_t Name_Size;
        bool Is_Folder;
    };
    TText Add_Text(std::string_view text);
    std::string_view Text(uint32_t block, uint32_t at, size_t size) const {
        return std::string_view(m_blocks[block]).substr(at, size);
    }
    std::string_view Name_Of(const TRow& row) const {
        return Text(row.Name_Block, row.Name_At, row.Name_Size);
    }
    std::string_view Path_Of(const TRow& row) const {
        const TText& path = m_paths[row.Path];
        return Text(path.Block, path.At, path.Size);
    }

    std::vector<TRow> m_rows;
    // Hits come folder by folder: a path is kept once for the hits that follow each other in it.
    std::vector<TText> m_paths;
    std::vector<std::string> m_blocks;
};

class THit_List_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { col_Name, col_Path, col_Size, col_Type, col_Date, Column_Count };
    // The type name of a file extension (with its dot, maybe empty) and its picture.
    using TType_Lookup = std::function<QString(const std::string& extension, QIcon* icon)>;

    explicit THit_List_Model(QObject* parent = nullptr);

    void Clear();
    // Appends a batch of hits at the end of the list.
    void Append(THit_Pack&& pack);
    void Append(const std::vector<TFileFound_Item_Record>& batch) { Append(THit_Pack(batch)); }
    int Count() const { return static_cast<int>(m_count); }
    // The hit of a row, or nothing outside the list.
    std::optional<TFileFound_Item_Record> Hit(int row) const;
    // Parts of a row's hit, without making its texts; 0 or false outside the list.
    int64_t Size_Of(int row) const;
    int32_t Id_Of(int row) const;
    bool Is_Folder(int row) const;

    void Set_Folder_Icon(const QIcon& icon) { m_folder_icon = icon; }
    // Replaces the MIME-database lookup (the program's file-type cache, or a test's).
    void Set_Type_Lookup(TType_Lookup lookup);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TType {
        QString Name;
        QIcon Icon;
    };
    const TType& Type_Of(std::string_view name) const;

    // The pack holding a row, and the row's place in it.
    std::pair<const THit_Pack*, const THit_Pack::TRow*> Row(int row) const;

    std::vector<THit_Pack> m_packs;
    std::vector<size_t> m_starts; // the first row of each pack
    size_t m_count = 0;
    QIcon m_folder_icon;
    TType_Lookup m_lookup;
    mutable QHash<QString, TType> m_types; // by lower-case extension
};

// The extension of a name: from its last dot to its end, dot included; empty without a dot.
std::string Name_Extension(const std::string& name);
// The MIME database's comment and theme icon for an extension.
QString System_Type_Name(const std::string& extension, QIcon* icon);

} // namespace zavrin
