#pragma once
// The search pane's hit list: a virtual table over the hits the running search has handed over so
// far, in batches. Each row's texts are made only when a view asks for them. A hit is kept in a
// few dozen bytes beside its name: the many hits of one folder share its path.

#include "search/U_CD_Search.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zavrin {

class THit_List_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { col_Name, col_Path, col_Size, col_Type, col_Date, Column_Count };
    // The type name of a file extension (with its dot, maybe empty) and its picture.
    using TType_Lookup = std::function<QString(const std::string& extension, QIcon* icon)>;

    explicit THit_List_Model(QObject* parent = nullptr);

    void Clear();
    // Appends a batch of hits at the end of the list.
    void Append(std::vector<TFileFound_Item_Record>&& batch);
    int Count() const { return static_cast<int>(m_rows.size()); }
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

    // Texts end to end in blocks that never move: a long list costs about its text, and growing
    // it copies nothing.
    class TText_Pool {
    public:
        uint64_t Add(std::string_view text);
        std::string_view At(uint64_t at, size_t size) const {
            return {m_blocks[at / Block_Size].get() + at % Block_Size, size};
        }
        void Clear();

    private:
        static constexpr size_t Block_Size = size_t(1) << 20;
        std::vector<std::unique_ptr<char[]>> m_blocks;
        size_t m_used = Block_Size; // in the last block
    };
    struct TText {
        uint64_t At;
        uint32_t Size;
    };
    struct TRow {
        int64_t Size;
        double Date;
        uint64_t Name_At;
        int32_t Id, Disk_Id, Group_Id, Sub_Folders, Sub_Files;
        uint32_t Path; // in m_paths
        uint16_t Name_Size;
        bool Is_Folder;
    };
    std::string_view Name_Of(const TRow& row) const { return m_texts.At(row.Name_At, row.Name_Size); }
    std::string_view Path_Of(const TRow& row) const {
        return m_texts.At(m_paths[row.Path].At, m_paths[row.Path].Size);
    }

    // A deque: a list of a million hits grows without moving what it holds.
    std::deque<TRow> m_rows;
    TText_Pool m_texts;
    // Hits come folder by folder: a path is kept once for the hits that follow each other in it.
    std::vector<TText> m_paths;
    QIcon m_folder_icon;
    TType_Lookup m_lookup;
    mutable QHash<QString, TType> m_types; // by lower-case extension
};

// The extension of a name: from its last dot to its end, dot included; empty without a dot.
std::string Name_Extension(const std::string& name);
// The MIME database's comment and theme icon for an extension.
QString System_Type_Name(const std::string& extension, QIcon* icon);

} // namespace zavrin
