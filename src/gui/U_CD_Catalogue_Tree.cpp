#include "U_CD_Catalogue_Tree.h"

#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_File_List_Model.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>

namespace zavrin {

TCatalogue_Tree::TCatalogue_Tree(QWidget* parent) : QTreeView(parent) {
    setObjectName("Tree");
    setHeaderHidden(true);
    setIndentation(19);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The column is as wide as its widest shown row, so a deep folder scrolls into view sideways
    // instead of being cut down to a blank bar.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int32_t TCatalogue_Tree::Dragged_Disk(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(Disk_Mime_Type))) return 0;
    return mime->data(QString::fromLatin1(Disk_Mime_Type)).toInt();
}

bool TCatalogue_Tree::Can_Drop(int32_t disk_id, const QModelIndex& target) {
    if (disk_id <= 0 || TCatalogue_Model::Kind(target) != nk_Group) return false;
    T_Disk_Params params;
    return Read_Disk_Params(disk_id, params) && params.Heading_ID != TCatalogue_Model::Id(target);
}

QModelIndex TCatalogue_Tree::Drop_Target(int32_t disk_id, const QPoint& at) const {
    const QModelIndex target = indexAt(at);
    return Can_Drop(disk_id, target) ? target : QModelIndex();
}

void TCatalogue_Tree::startDrag(Qt::DropActions actions) {
    // Only a disk is ever dragged.
    if (TCatalogue_Model::Kind(currentIndex()) != nk_Disk) return;
    QTreeView::startDrag(actions);
}

void TCatalogue_Tree::dragEnterEvent(QDragEnterEvent* event) {
    if (Dragged_Disk(event->mimeData()) > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCatalogue_Tree::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex target = Drop_Target(Dragged_Disk(event->mimeData()), event->position().toPoint());
    if (target.isValid()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TCatalogue_Tree::dropEvent(QDropEvent* event) {
    const int32_t disk = Dragged_Disk(event->mimeData());
    const QModelIndex target = Drop_Target(disk, event->position().toPoint());
    // The move is made here, not by the view's own row moving.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (target.isValid()) emit Disk_Dropped(disk, target, event->source() != this);
}

void TCatalogue_Tree::mousePressEvent(QMouseEvent* event) {
    // A right press selects the node under the mouse before the context menu opens.
    if (event->button() == Qt::RightButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) setCurrentIndex(at);
        return;
    }
    QTreeView::mousePressEvent(event);
}

} // namespace zavrin
