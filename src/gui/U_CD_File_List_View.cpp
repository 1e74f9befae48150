#include "U_CD_File_List_View.h"

#include "U_CD_Column_Widths.h"
#include "U_CD_File_List_Model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace zavrin {

namespace {

// One size for every item: all rows share it (uniform sizes), so it must fit the tallest name.
class TFixed_Size_Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize Fixed;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return Fixed.isValid() ? Fixed : QStyledItemDelegate::sizeHint(option, index);
    }
};

constexpr int Large_Icon = 32;
constexpr int Small_Icon = 16;
// Large-icon names wrap up to this width; longer names take more lines.
constexpr int Large_Grid_Max_Width = 160;
} // namespace

TFile_List_View::TFile_List_View(QWidget* parent) : QStackedWidget(parent) {
    setObjectName("Files_List");
    Icons = new QListView(this);
    Icons->setObjectName("Files_List_Icons");
    Icons->setUniformItemSizes(true);
    Icons->setResizeMode(QListView::Adjust);
    Icons->setMovement(QListView::Static);
    Icons->setTextElideMode(Qt::ElideNone);
    Icon_Delegate = new TFixed_Size_Delegate(Icons);
    Icons->setItemDelegate(static_cast<TFixed_Size_Delegate*>(Icon_Delegate));
    Details = new QTreeView(this);
    Details->setObjectName("Files_List_Details");
    Details->setRootIsDecorated(false);
    Details->setUniformRowHeights(true);
    Details->setItemsExpandable(false);
    Details->setSortingEnabled(false);
    Details->header()->setSectionsClickable(true);
    Details->header()->setStretchLastSection(false);
    connect(Details->header(), &QHeaderView::sectionClicked, this, &TFile_List_View::Header_Clicked);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(Icons), static_cast<QAbstractItemView*>(Details)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit Row_Opened(index.row()); });
    }
    addWidget(Icons);
    addWidget(Details);
    Apply_View_Mode(fv_Large);
}

void TFile_List_View::Set_Model(QAbstractItemModel* model) {
    Model = model;
    Icons->setModel(model);
    Details->setModel(model);
    Details->setSelectionModel(Icons->selectionModel());
    delete Columns;
    // Names share what sizes and dates leave with the types, the longest of the others, so a narrow
    // view still shows a fair part of each name rather than its first letter.
    Columns = new TColumn_Widths(Details, Details->header(), QStringLiteral("Files"), {0, 2});
    connect(Icons->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFile_List_View::Selection_Changed);
    connect(model, &QAbstractItemModel::modelReset, this, &TFile_List_View::Fit_Grid);
}

QAbstractItemView* TFile_List_View::Current_View() const {
    return Mode == fv_Detail ? static_cast<QAbstractItemView*>(Details)
                             : static_cast<QAbstractItemView*>(Icons);
}

QItemSelectionModel* TFile_List_View::Selection() const {
    return Icons->selectionModel();
}

QList<int> TFile_List_View::Selected_Rows() const {
    QList<int> rows;
    if (!Selection()) return rows;
    // The icon styles select the name column only, the details view whole rows: a row counts as
    // selected when any of its cells is.
    for (const QModelIndex& index : Selection()->selectedIndexes()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TFile_List_View::Current_Row() const {
    const QModelIndex current = Selection() ? Selection()->currentIndex() : QModelIndex();
    if (current.isValid() && Selection()->isSelected(current.siblingAtColumn(0))) return current.row();
    const QList<int> rows = Selected_Rows();
    return rows.isEmpty() ? -1 : rows.first();
}

bool TFile_List_View::Has_List_Focus() const {
    return Icons->hasFocus() || Details->hasFocus();
}

void TFile_List_View::Select_Row(int row) {
    if (!Model || row < 0 || row >= Model->rowCount()) return;
    Selection()->setCurrentIndex(Model->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TFile_List_View::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Icons || watched == Details)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace) {
            emit Backspace_Pressed();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const int row = Current_Row();
            if (row >= 0) emit Row_Opened(row);
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

void TFile_List_View::Fit_Grid() {
    if (Mode == fv_Detail || !Model) return;
    const QFontMetrics metrics(Icons->font());
    // Large folders: only the names with the most bytes can be the widest or wrap to the most lines.
    QStringList names;
    if (auto* files = qobject_cast<TFile_List_Model*>(Model)) {
        std::vector<const std::string*> longest;
        for (const TFile_Item_Record& item : files->Items().Items()) longest.push_back(&item.Name);
        // Up to a few thousand names each is measured: fewer bytes can still be wider ("WW" > "ii").
        const size_t keep = longest.size() <= 4096 ? longest.size() : 256;
        std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(keep), longest.end(),
                          [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
        for (size_t i = 0; i < keep; ++i) names << QString::fromStdString(*longest[i]);
    } else {
        for (int r = 0, n = Model->rowCount(); r < n; ++r) names << Model->index(r, 0).data().toString();
    }
    int widest = 0;
    for (const QString& name : names) widest = std::max(widest, metrics.horizontalAdvance(name));
    const int line = metrics.height();
    if (Mode == fv_Large) {
        const int text_width = std::clamp(widest, 64, Large_Grid_Max_Width);
        // Wrapped as the item delegate wraps, at word boundaries; a word wider than the item is
        // elided on its line, never wrapped inside (the delegate cannot), so it takes one line.
        int text_height = line;
        for (const QString& name : names)
            text_height = std::max(
                text_height,
                metrics.boundingRect(QRect(0, 0, text_width, 1 << 20), Qt::TextWordWrap, name).height());
        Icons->setWordWrap(true);
        const QSize grid(text_width + 16, Large_Icon + 12 + text_height + line / 2);
        static_cast<TFixed_Size_Delegate*>(Icon_Delegate)->Fixed = grid - QSize(4, 4);
        Icons->setGridSize(grid);
    } else {
        Icons->setWordWrap(false);
        // Uniform item sizes take every item's size from the first one: it must be the widest's.
        auto* delegate = static_cast<TFixed_Size_Delegate*>(Icon_Delegate);
        delegate->Fixed = QSize();
        // The item's own margins, icon and spacing, as the delegate measures them, around the widest name.
        // At least the style's margins around the icon and the text, each side.
        const int margin = Icons->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Icons) + 1;
        int margins = Small_Icon + 4 * margin + 8;
        if (Model->rowCount() > 0) {
            const QModelIndex first = Model->index(0, 0);
            QStyleOptionViewItem option;
            option.initFrom(Icons);
            option.decorationSize = Icons->iconSize();
            option.decorationPosition = QStyleOptionViewItem::Left;
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            margins = std::max(margins, delegate->sizeHint(option, first).width() -
                                            metrics.horizontalAdvance(first.data().toString()));
        }
        const int height = std::max(Small_Icon, line) + 4;
        delegate->Fixed = QSize(widest + margins, height);
        Icons->setGridSize(QSize(widest + margins + 4, height));
    }
    // A name that still does not fit ends in an ellipsis, never mid-letter.
    Icons->setTextElideMode(Qt::ElideRight);
}

void TFile_List_View::Apply_View_Mode(int mode) {
    if (mode < fv_Large || mode > fv_Detail) mode = fv_Large;
    QWidget* had_focus = Has_List_Focus() ? Current_View() : nullptr;
    Mode = mode;
    if (mode == fv_Detail) {
        setCurrentWidget(Details);
    } else {
        switch (mode) {
        case fv_Large:
            Icons->setViewMode(QListView::IconMode);
            Icons->setIconSize(QSize(Large_Icon, Large_Icon));
            Icons->setFlow(QListView::LeftToRight);
            break;
        case fv_Small:
            Icons->setViewMode(QListView::ListMode);
            Icons->setIconSize(QSize(Small_Icon, Small_Icon));
            Icons->setFlow(QListView::LeftToRight);
            break;
        default:
            Icons->setViewMode(QListView::ListMode);
            Icons->setIconSize(QSize(Small_Icon, Small_Icon));
            Icons->setFlow(QListView::TopToBottom);
            break;
        }
        Icons->setWrapping(true);
        Icons->setMovement(QListView::Static);
        Fit_Grid();
        setCurrentWidget(Icons);
    }
    if (had_focus) Current_View()->setFocus();
}

} // namespace zavrin
