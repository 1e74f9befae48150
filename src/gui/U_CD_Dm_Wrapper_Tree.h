#pragma once
// The catalogue tree's nodes: groups at the root, their disks below them and each disk's folders
// below the disk, loaded from the disk's folder table two levels at a time when first opened. The
// model follows the core's catalogue operations through the catalogue events and stores renames
// made in place.

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QVector>

namespace zavrin {

enum TTree_Node_Kind { nk_Group = 0, nk_Disk = 1, nk_Folder = 2 };

// The ids met from a node up to the root; 0 for each kind not met.
struct TNode_Ids {
    int32_t Group_Id = 0;
    int32_t Disk_Id = 0;
    int32_t Folder_Id = 0;
};

class TCatalogue_Model : public QStandardItemModel, public TCatalogue_Events {
    Q_OBJECT
public:
    enum TRole { Kind_Role = Qt::UserRole + 1, Id_Role, Has_Folders_Role, Archive_Role };

    explicit TCatalogue_Model(QObject* parent = nullptr);

    // The tree images: closed group, disk, closed folder, then the three open (selected) ones.
    void Set_Kind_Images(const QVector<QIcon>& images);

    // Groups and disks from the catalogue tables; folders come later.
    void Build_Tree();
    QStandardItem* Add_Group_Item(const QString& name, int32_t group_id);
    QStandardItem* Add_Disk_Item(QStandardItem* group, const QString& name, int32_t disk_id,
                                 int32_t folders_count);
    QStandardItem* Add_Folder_Item(QStandardItem* parent, int32_t folder_id, const QString& name);
    // The node's subfolders and, depth times over, theirs.
    void Load_Folder_Nodes(TDm_Disk& module, QStandardItem* node, int32_t parent_id, int depth);
    void Prepare_Disk_Node(TDm_Disk& module, QStandardItem* disk);
    void Prepare_Folder_Node(TDm_Disk& module, QStandardItem* folder);

    QStandardItem* Find_Group(int32_t group_id) const;
    static QStandardItem* Find_Child(const QStandardItem* parent, int32_t id);
    static int Kind(const QStandardItem* item);
    static int32_t Id(const QStandardItem* item);
    static int Kind(const QModelIndex& index);
    static int32_t Id(const QModelIndex& index);
    static TNode_Ids Node_Ids(QModelIndex index);
    // The disk node that is the index or one of its ancestors; invalid when there is none.
    static QModelIndex Disk_Index(QModelIndex index);

    // Catalogue events.
    void Add_Group_Node(const std::string& name, int32_t group_id) override;
    void Remove_Disk_Node(int32_t group_id, int32_t disk_id) override;
    void Add_Disk_Node_To_Group(int32_t group_id, int32_t disk_id, const std::string& name,
                                int32_t folders_count) override;

    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

signals:
    // A disk node was added by the core (after a scan or a move).
    void Disk_Node_Added(const QModelIndex& index);

private:
    QStandardItem* Make_Item(int kind, const QString& name, int32_t id) const;
    QVector<QIcon> m_kind_icons; // group, disk, folder: closed picture normal, open one selected
};

} // namespace zavrin
