#pragma once
// The catalogue tree of groups, disks and folders. The frame only places it; its model and its
// handlers (selection, lazy loading, renaming, dragging) come with the tree module.

#include <QTreeView>

namespace zavrin {

class TCatalogue_Tree : public QTreeView {
    Q_OBJECT
public:
    explicit TCatalogue_Tree(QWidget* parent = nullptr);
};

} // namespace zavrin
