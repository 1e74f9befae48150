#pragma once
// The search pane's hit list: a virtual table over the search's process-wide hit list. The model
// shows as many rows as it was told (the running count while a search runs) and reads each row from
// the hit list only when a view asks for it.

#include "search/U_CD_Search.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <functional>

namespace zavrin {

class THit_List_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { col_Name, col_Path, col_Size, col_Type, col_Date, Column_Count };
    // The type name of a file extension (with its dot, maybe empty) and its picture.
    using TType_Lookup = std::function<QString(const std::string& extension, QIcon* icon)>;

    explicit THit_List_Model(QObject* parent = nullptr);

    // Shows the first count hits: fewer than before resets the view, more appends rows.
    void Set_Count(int count);
    int Count() const { return m_count; }
    // The hit of a row, or null outside the list.
    const TFileFound_Item_Record* Hit(int row) const;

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
    const TType& Type_Of(const std::string& name) const;

    int m_count = 0;
    QIcon m_folder_icon;
    TType_Lookup m_lookup;
    mutable QHash<QString, TType> m_types; // by lower-case extension
};

// The extension of a name: from its last dot to its end, dot included; empty without a dot.
std::string Name_Extension(const std::string& name);
// The MIME database's comment and theme icon for an extension.
QString System_Type_Name(const std::string& extension, QIcon* icon);

} // namespace zavrin
