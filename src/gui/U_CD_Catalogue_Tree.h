#pragma once
// The catalogue tree of groups, disks and folders: the view over the catalogue model. It lets
// group and disk labels be edited in place and takes disks dragged from itself or from the file
// list onto another group; what a drop does is the browser's business.

#include <QTreeView>

namespace zavrin {

class TCatalogue_Tree : public QTreeView {
    Q_OBJECT
public:
    explicit TCatalogue_Tree(QWidget* parent = nullptr);

    // The disk carried by a drag, or 0.
    static int32_t Dragged_Disk(const QMimeData* mime);
    // The group node a disk may be dropped on at a point: a group other than the disk's own.
    QModelIndex Drop_Target(int32_t disk_id, const QPoint& at) const;
    static bool Can_Drop(int32_t disk_id, const QModelIndex& target);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

signals:
    void Disk_Dropped(int32_t disk_id, const QModelIndex& group, bool from_file_list);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace zavrin
