#pragma once
// The file list area: one model shown as large icons, small icons or a list (QListView) or as details
// (QTreeView). The file-list module sets the model; the frame switches the view style.

#include <QStackedWidget>

class QAbstractItemModel;
class QListView;
class QTreeView;

namespace zavrin {

// View styles as stored in the settings file.
enum TFiles_View { fv_Large = 1, fv_Small = 2, fv_List = 3, fv_Detail = 4 };

class TFile_List_View : public QStackedWidget {
    Q_OBJECT
public:
    explicit TFile_List_View(QWidget* parent = nullptr);

    void Set_Model(QAbstractItemModel* model);
    // Anything outside 1 to 4 shows large icons.
    void Apply_View_Mode(int mode);
    int View_Mode() const { return Mode; }
    QListView* Icon_View() const { return Icons; }
    QTreeView* Detail_View() const { return Details; }

private:
    QListView* Icons;
    QTreeView* Details;
    int Mode = fv_Large;
};

} // namespace zavrin
