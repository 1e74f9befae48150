#include "U_CD_Catalogue_Tree.h"

namespace zavrin {

TCatalogue_Tree::TCatalogue_Tree(QWidget* parent) : QTreeView(parent) {
    setObjectName("Tree");
    setHeaderHidden(true);
    setIndentation(19);
    setUniformRowHeights(true);
}

} // namespace zavrin
