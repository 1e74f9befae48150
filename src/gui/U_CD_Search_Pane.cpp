#include "U_CD_Search_Pane.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace zavrin {

TSearch_Pane::TSearch_Pane(QWidget* parent) : QWidget(parent) {
    setObjectName("Search_Pane");
    Find_Splitter = new QSplitter(Qt::Horizontal, this);
    Find_Splitter->setObjectName("Find_Splitter");
    Find_Splitter->setChildrenCollapsible(false);
    Parameters_W = new QWidget(Find_Splitter);
    Parameters_W->setObjectName("Search_Parameters");
    Hits_W = new QWidget(Find_Splitter);
    Hits_W->setObjectName("Search_Hits");
    Find_Splitter->setStretchFactor(0, 0);
    Find_Splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Find_Splitter);
}

} // namespace zavrin
