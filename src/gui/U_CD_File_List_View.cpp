#include "U_CD_File_List_View.h"

#include <QListView>
#include <QTreeView>

namespace zavrin {

TFile_List_View::TFile_List_View(QWidget* parent) : QStackedWidget(parent) {
    setObjectName("Files_List");
    Icons = new QListView(this);
    Icons->setObjectName("Files_List_Icons");
    Icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Icons->setUniformItemSizes(true);
    Icons->setResizeMode(QListView::Adjust);
    Details = new QTreeView(this);
    Details->setObjectName("Files_List_Details");
    Details->setRootIsDecorated(false);
    Details->setUniformRowHeights(true);
    Details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    addWidget(Icons);
    addWidget(Details);
    Apply_View_Mode(fv_Large);
}

void TFile_List_View::Set_Model(QAbstractItemModel* model) {
    Icons->setModel(model);
    Details->setModel(model);
}

void TFile_List_View::Apply_View_Mode(int mode) {
    if (mode < fv_Large || mode > fv_Detail) mode = fv_Large;
    Mode = mode;
    if (mode == fv_Detail) {
        setCurrentWidget(Details);
        return;
    }
    // Grid sizes keep names from being cut in the icon styles.
    switch (mode) {
    case fv_Large:
        Icons->setViewMode(QListView::IconMode);
        Icons->setIconSize(QSize(32, 32));
        Icons->setGridSize(QSize(96, 72));
        Icons->setWrapping(true);
        Icons->setFlow(QListView::LeftToRight);
        break;
    case fv_Small:
        Icons->setViewMode(QListView::ListMode);
        Icons->setIconSize(QSize(16, 16));
        Icons->setGridSize(QSize(160, 22));
        Icons->setWrapping(true);
        Icons->setFlow(QListView::LeftToRight);
        break;
    default:
        Icons->setViewMode(QListView::ListMode);
        Icons->setIconSize(QSize(16, 16));
        Icons->setGridSize(QSize(200, 20));
        Icons->setWrapping(true);
        Icons->setFlow(QListView::TopToBottom);
        break;
    }
    setCurrentWidget(Icons);
}

} // namespace zavrin
