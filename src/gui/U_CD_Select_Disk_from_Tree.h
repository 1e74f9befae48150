#pragma once
// The search scope's drop-down: a borderless window under the scope box with a copy of the
// catalogue tree's groups and their disks (no folders), headed by the whole catalogue.

#include <QFrame>
#include <QString>
#include <cstdint>

class QAbstractItemModel;
class QStandardItemModel;
class QTreeView;

namespace zavrin {

// A search scope: 0 the whole catalogue, 1 one group, 2 one disk.
struct TSearch_Scope {
    int Kind = 0;
    int32_t Id = -1;
    QString Name;
};

class TSelect_Disk_from_Tree : public QFrame {
    Q_OBJECT
public:
    // The role under which the catalogue tree keeps a node's group or disk id.
    static constexpr int Source_Id_Role = Qt::UserRole + 2;

    explicit TSelect_Disk_from_Tree(QWidget* parent = nullptr);

    // Copies the top-level nodes of the catalogue tree (groups) and their children (disks).
    void Rebuild(const QAbstractItemModel* catalogue, int id_role = Source_Id_Role);
    // Shows the window under the box, as wide as it.
    void Drop_Down(QWidget* box);
    // Chooses the node at a row path (first level, then second); for tests and keyboard.
    void Choose(const QModelIndex& index);

    QTreeView* Tree() const { return Tree_W; }
    QStandardItemModel* Model() const { return Model_W; }

signals:
    void Scope_Chosen(const zavrin::TSearch_Scope& scope);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* Tree_W;
    QStandardItemModel* Model_W;
};

} // namespace zavrin
