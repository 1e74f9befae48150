#pragma once
// The file list area: one model shown as large icons, small icons or a list (QListView) or as details
// (QTreeView). The grids are fitted to the longest name, so names are not cut in the icon styles.

#include <QStackedWidget>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QTreeView;

namespace zavrin {

// View styles as stored in the settings file.
enum TFiles_View { fv_Large = 1, fv_Small = 2, fv_List = 3, fv_Detail = 4 };

class TFile_List_View : public QStackedWidget {
    Q_OBJECT
public:
    explicit TFile_List_View(QWidget* parent = nullptr);

    // Both views share the model and one selection.
    void Set_Model(QAbstractItemModel* model);
    // Anything outside 1 to 4 shows large icons.
    void Apply_View_Mode(int mode);
    int View_Mode() const { return Mode; }
    QListView* Icon_View() const { return Icons; }
    QTreeView* Detail_View() const { return Details; }
    QAbstractItemView* Current_View() const;
    QItemSelectionModel* Selection() const;
    // Selected rows in ascending order.
    QList<int> Selected_Rows() const;
    int Current_Row() const;
    bool Has_List_Focus() const;
    void Select_Row(int row);

signals:
    // Double click or Enter on a row.
    void Row_Opened(int row);
    void Backspace_Pressed();
    void Selection_Changed();
    void Header_Clicked(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fit_Grid();
    QListView* Icons;
    QTreeView* Details;
    class TColumn_Widths* Columns = nullptr;
    QAbstractItemModel* Model = nullptr;
    QObject* Icon_Delegate = nullptr;
    int Mode = fv_Large;
};

} // namespace zavrin
