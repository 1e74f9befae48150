/*
 * Shows a drop-down tree from which the user picks a search scope: everything, one group or one
 * disk. Rebuild copies the catalogue's groups and disks into the popup's own model, and Drop_Down
 * shows it under a given widget. The event filter turns a double click or Enter into Choose, which
 * hides the popup and emits Scope_Chosen. The copy doesn't follow later catalogue changes, so
 * Rebuild has to run again before they show.
 */
#include "U_CD_Select_Disk_from_Tree.h"

#include "app/U_CD_Messages.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace zavrin {

namespace {
// Set on copied rows alone. The first row lacks it and so reads as false, which tells it from a
// group, also at the top level.
constexpr int Has_Id_Role = Qt::UserRole + 1;
constexpr int Id_Role = Qt::UserRole + 2;
} // namespace

TSelect_Disk_from_Tree::TSelect_Disk_from_Tree(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName("Select_Disk_from_Tree");
    setFrameShape(QFrame::Box);
    Model_W = new QStandardItemModel(this);
    Tree_W = new QTreeView(this);
    Tree_W->setObjectName("Select_Tree");
    Tree_W->setModel(Model_W);
    Tree_W->setHeaderHidden(true);
    Tree_W->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree_W->setExpandsOnDoubleClick(false);
    // Mouse events reach the tree's viewport and key events the tree itself, so the filter is
    // needed on both.
    Tree_W->viewport()->installEventFilter(this);
    Tree_W->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tree_W);
    resize(200, 220);
}

// Goes two levels deep, groups and their disks. A null catalogue leaves just the row for all
// groups.
void TSelect_Disk_from_Tree::Rebuild(const QAbstractItemModel* catalogue, int id_role) {
    Model_W->clear();
    auto* all = new QStandardItem(QString::fromStdString(Cap_Text(cap_Search_By_All_Groups)));
    all->setEditable(false);
    Model_W->appendRow(all);
    if (!catalogue) return;
    auto copy = [&](const QModelIndex& source) {
        auto* item = new QStandardItem(source.data(Qt::DisplayRole).toString());
        item->setIcon(source.data(Qt::DecorationRole).value<QIcon>());
        item->setData(true, Has_Id_Role);
        item->setData(source.data(id_role).toInt(), Id_Role);
        item->setEditable(false);
        return item;
    };
    for (int g = 0; g < catalogue->rowCount(); ++g) {
        const QModelIndex group = catalogue->index(g, 0);
        QStandardItem* group_item = copy(group);
        for (int d = 0; d < catalogue->rowCount(group); ++d)
            group_item->appendRow(copy(catalogue->index(d, 0, group)));
        Model_W->appendRow(group_item);
    }
}

void TSelect_Disk_from_Tree::Drop_Down(QWidget* box) {
    // Starts on the box's last pixel row: for a box 24 high, y is 23, so no gap shows between
    // them.
    const QPoint at = box->mapToGlobal(QPoint(0, box->height() - 1));
    resize(box->width(), height());
    move(at);
    show();
    Tree_W->setFocus();
}

void TSelect_Disk_from_Tree::Choose(const QModelIndex& index) {
    if (!index.isValid()) return;
    TSearch_Scope scope;
    scope.Name = index.data(Qt::DisplayRole).toString();
    // Depth decides the kind: a row with a parent is a disk (2), a top-level row with an id is a
    // group (1). The first row keeps the default Kind, and Kind 0 gets the id -1.
    if (index.parent().isValid()) {
        scope.Kind = 2;
    } else if (index.data(Has_Id_Role).toBool()) {
        scope.Kind = 1;
    }
    scope.Id = scope.Kind == 0 ? -1 : index.data(Id_Role).toInt();
    // Hidden first, so the popup is already closed when the signal's receivers run.
    hide();
    emit Scope_Chosen(scope);
}

bool TSelect_Disk_from_Tree::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Tree_W->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = Tree_W->indexAt(mouse->position().toPoint());
            // A click beside the nodes closes without a choice; one on a parent opens or closes it.
            if (!index.isValid()) {
                hide();
                return true;
            }
            if (Model_W->hasChildren(index)) Tree_W->setExpanded(index, !Tree_W->isExpanded(index));
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            Choose(Tree_W->indexAt(mouse->position().toPoint()));
            return true;
        }
    } else if (watched == Tree_W && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(Tree_W->currentIndex());
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace zavrin
