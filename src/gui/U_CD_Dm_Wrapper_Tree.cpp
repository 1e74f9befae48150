/*
 * Holds the catalogue as a tree of groups, disks and folders, each node carrying its kind and id
 * in item data. Build_Tree creates groups and disks only; a disk's folders are read when
 * Prepare_Disk_Node is called, and Prepare_Folder_Node then keeps the loaded part one level ahead
 * of what is opened. Until then a flag on the disk makes hasChildren promise an expand button.
 * Renames go through setData, which changes the store before the tree, and a dragged disk travels
 * as its id.
 */
#include "U_CD_Dm_Wrapper_Tree.h"

#include "browse/U_CD_Stack.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_Error_Handler.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_Model.h"

#include <QMimeData>

namespace zavrin {

// Three empty icons, one per kind, exist from the start, so nodes can be made before the pictures
// are set.
TCatalogue_Model::TCatalogue_Model(QObject* parent) : QStandardItemModel(parent), m_kind_icons(3) {
    setColumnCount(1);
}

// The list holds the three closed pictures first and the three open ones after them: kind 1 takes
// entries 1 and 4. An entry that is absent yields an empty icon and adds no picture.
void TCatalogue_Model::Set_Kind_Images(const QVector<QIcon>& images) {
    for (int kind = 0; kind < 3; ++kind) {
        QIcon icon;
        const QIcon closed = images.value(kind);
        const QIcon open = images.value(kind + 3);
        for (const QSize& size : closed.availableSizes()) icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        // The selected node shows its open picture, in the colours that stay visible on the bar.
        for (const QSize& size : open.availableSizes())
            icon.addPixmap(open.pixmap(size, QIcon::Selected), QIcon::Selected);
        m_kind_icons[kind] = icon;
    }
    // Nodes made before the pictures were loaded get them now.
    std::function<void(QStandardItem*)> apply = [&](QStandardItem* item) {
        for (int row = 0; row < item->rowCount(); ++row) {
            QStandardItem* child = item->child(row);
            child->setIcon(child->data(Archive_Role).toBool() ? File_Icons().Archive_Image()
                                                              : m_kind_icons[Kind(child)]);
            apply(child);
        }
    };
    apply(invisibleRootItem());
}

// The new item belongs to no model yet; the caller has to append it, which passes ownership on.
QStandardItem* TCatalogue_Model::Make_Item(int kind, const QString& name, int32_t id) const {
    auto* item = new QStandardItem(name);
    // Its one column exists before it joins the model, so adding children later inserts rows only.
    item->setColumnCount(1);
    item->setData(kind, Kind_Role);
    item->setData(id, Id_Role);
    item->setIcon(m_kind_icons[kind]);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The flags carry the rules of the tree: groups and disks can be renamed, only disks can be
    // dragged, and only groups take a drop.
    if (kind != nk_Folder) flags |= Qt::ItemIsEditable;
    if (kind == nk_Disk) flags |= Qt::ItemIsDragEnabled;
    if (kind == nk_Group) flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    return item;
}

void TCatalogue_Model::Build_Tree() {
    // Deletes the old nodes with their loaded folders, so item pointers and plain indexes kept
    // from before are no longer valid.
    removeRows(0, rowCount());
    for (const TOutline_Group& group : Catalogue_Outline()) {
        QStandardItem* group_item = Make_Item(nk_Group, QString::fromStdString(group.Name), group.Id);
        for (const TOutline_Disk& disk : group.Disks) {
            QStandardItem* item = Make_Item(nk_Disk, QString::fromStdString(disk.Name), disk.Id);
            item->setData(disk.Has_Folders, Has_Folders_Role);
            // Disks join their group while it is still outside the model, so views see one
            // insertion per group instead of one per disk.
            group_item->appendRow(item);
        }
        appendRow(group_item);
    }
}

QStandardItem* TCatalogue_Model::Add_Group_Item(const QString& name, int32_t group_id) {
    QStandardItem* item = Make_Item(nk_Group, name, group_id);
    appendRow(item);
    return item;
}

QStandardItem* TCatalogue_Model::Add_Disk_Item(QStandardItem* group, const QString& name, int32_t disk_id,
                                               int32_t folders_count) {
    QStandardItem* item = Make_Item(nk_Disk, name, disk_id);
    // Only the promise of folders is stored here; the nodes follow when the disk is prepared.
    item->setData(folders_count > 0, Has_Folders_Role);
    group->appendRow(item);
    return item;
}

QStandardItem* TCatalogue_Model::Add_Folder_Item(QStandardItem* parent, int32_t folder_id,
                                                 const QString& name) {
    QStandardItem* item = Make_Item(nk_Folder, name, folder_id);
    parent->appendRow(item);
    return item;
}

// Adds the folders below parent_id to the node, then goes down depth more levels: 0 loads the
// children alone, 1 the grandchildren too. It does not look for rows already present, so callers
// check that the node is empty or its folders would appear twice.
void TCatalogue_Model::Load_Folder_Nodes(TDm_Disk& module, QStandardItem* node, int32_t parent_id,
                                         int depth) {
    QList<QStandardItem*> rows;
    for (const TFolder_Row& row : Child_Folders(module, parent_id)) {
        rows << Make_Item(nk_Folder, QString::fromStdString(row.Name), row.Id);
        if (row.Is_Archive) {
            rows.back()->setData(true, Archive_Role);
            rows.back()->setIcon(File_Icons().Archive_Image());
        }
    }
    // One insertion for all of them.
    if (!rows.isEmpty()) node->appendRows(rows);
    if (depth > 0)
        for (int r = 0; r < node->rowCount(); ++r) {
            QStandardItem* child = node->child(r);
            Load_Folder_Nodes(module, child, Id(child), depth - 1);
        }
}

void TCatalogue_Model::Prepare_Disk_Node(TDm_Disk& module, QStandardItem* disk) {
    // Parent id 0 asks for the disk's top folders. Their subfolders come along, so each top folder
    // knows whether it needs an expand button.
    if (disk->rowCount() == 0) Load_Folder_Nodes(module, disk, 0, 1);
    // Loaded once; a disk whose folders are all there needs no more promise of children.
    disk->setData(disk->rowCount() > 0, Has_Folders_Role);
}

// The folder's own children are expected to be there already; this fills in theirs. A child
// without subfolders stays empty and is asked for again on the next call.
void TCatalogue_Model::Prepare_Folder_Node(TDm_Disk& module, QStandardItem* folder) {
    for (int r = 0; r < folder->rowCount(); ++r) {
        QStandardItem* child = folder->child(r);
        if (child->rowCount() == 0) Load_Folder_Nodes(module, child, Id(child), 1);
    }
}

QStandardItem* TCatalogue_Model::Find_Group(int32_t group_id) const {
    return Find_Child(invisibleRootItem(), group_id);
}

// Searches direct children only and compares ids without the kind. A null parent gives null, so
// the result of Find_Group can be passed in unchecked.
QStandardItem* TCatalogue_Model::Find_Child(const QStandardItem* parent, int32_t id) {
    if (!parent) return nullptr;
    for (int r = 0; r < parent->rowCount(); ++r)
        if (Id(parent->child(r)) == id) return parent->child(r);
    return nullptr;
}

// A null item has kind -1, which matches no node kind, and id 0.
int TCatalogue_Model::Kind(const QStandardItem* item) {
    return item ? item->data(Kind_Role).toInt() : -1;
}
int32_t TCatalogue_Model::Id(const QStandardItem* item) {
    return item ? item->data(Id_Role).toInt() : 0;
}
int TCatalogue_Model::Kind(const QModelIndex& index) {
    return index.isValid() ? index.data(Kind_Role).toInt() : -1;
}
int32_t TCatalogue_Model::Id(const QModelIndex& index) {
    return index.data(Id_Role).toInt();
}

// Walks from the node up to its group and collects an id of each kind. Of nested folders the first
// one met wins: for folder 31 inside folder 12 on disk 7 in group 2 the result is folder 31, disk
// 7, group 2.
TNode_Ids TCatalogue_Model::Node_Ids(QModelIndex index) {
    TNode_Ids ids;
    bool folder_met = false;
    for (; index.isValid(); index = index.parent()) {
        switch (Kind(index)) {
        case nk_Group:
            ids.Group_Id = Id(index);
            break;
        case nk_Disk:
            ids.Disk_Id = Id(index);
            break;
        default:
            if (!folder_met) ids.Folder_Id = Id(index), folder_met = true;
        }
    }
    return ids;
}

// Returns the node itself if it is a disk, the disk above a folder, and an invalid index for a
// group.
QModelIndex TCatalogue_Model::Disk_Index(QModelIndex index) {
    for (; index.isValid(); index = index.parent())
        if (Kind(index) == nk_Disk) return index;
    return {};
}

void TCatalogue_Model::Add_Group_Node(const std::string& name, int32_t group_id) {
    Add_Group_Item(QString::fromStdString(name), group_id);
}

void TCatalogue_Model::Remove_Disk_Node(int32_t group_id, int32_t disk_id) {
    QStandardItem* group = Find_Group(group_id);
    // An unknown group or disk changes nothing. Removing the row also deletes the folder nodes
    // loaded under the disk.
    if (QStandardItem* disk = Find_Child(group, disk_id)) group->removeRow(disk->row());
}

void TCatalogue_Model::Add_Disk_Node_To_Group(int32_t group_id, int32_t disk_id, const std::string& name,
                                              int32_t folders_count) {
    if (QStandardItem* group = Find_Group(group_id))
        emit Disk_Node_Added(
            Add_Disk_Item(group, QString::fromStdString(name), disk_id, folders_count)->index());
}

bool TCatalogue_Model::hasChildren(const QModelIndex& parent) const {
    // A disk shows its expand button before its folders are loaded.
    if (parent.isValid() && Kind(parent) == nk_Disk && parent.data(Has_Folders_Role).toBool()) return true;
    return QStandardItemModel::hasChildren(parent);
}

bool TCatalogue_Model::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only an edit of the name touches the store; other roles go straight to the base class.
    if (role != Qt::EditRole || !index.isValid()) return QStandardItemModel::setData(index, value, role);
    const int kind = Kind(index);
    const QString text = value.toString();
    // Folders cannot be renamed; an empty name is refused and an unchanged one changes nothing.
    if (kind == nk_Folder || text.isEmpty() || text == index.data(Qt::DisplayRole).toString()) return false;
    bool stored = Run_Command([&] {
        if (kind == nk_Group)
            Rename_Group(text.toStdString(), Id(index));
        else
            Rename_Disk(text.toStdString(), Id(index));
    });
    // If the command reports failure, the node keeps its old name, so the tree does not show a
    // name that was not stored.
    return stored && QStandardItemModel::setData(index, value, role);
}

QStringList TCatalogue_Model::mimeTypes() const {
    return {QString::fromLatin1(Disk_Mime_Type)};
}

// Carries the first disk among the indexes as decimal text, so disk 42 becomes "42"; further disks
// are ignored. With no disk the result is null and the view starts no drag. The caller owns the
// returned object.
QMimeData* TCatalogue_Model::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        if (Kind(index) != nk_Disk) continue;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(Disk_Mime_Type), QByteArray::number(Id(index)));
        return mime;
    }
    return nullptr;
}

} // namespace zavrin
