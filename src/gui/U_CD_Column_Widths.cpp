#include "U_CD_Column_Widths.h"

#include "U_CD_Error_Handler.h"
#include "app/U_CD_Ini.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace zavrin {

namespace {

// A column given a share of the view is never narrower than this many average characters.
constexpr int Least_Chars = 8;

bool Text_Is_Cut(const QAbstractItemView* view, const QStyleOptionViewItem& option) {
    if (option.text.isEmpty()) return false;
    const QStyle* style = view->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The style leaves this margin on each side of the text before it elides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) > text.width() - 2 * margin;
}

// Tool tips only where the text is cut: a whole name needs none.
class TCut_Tip_Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        if (Text_Is_Cut(view, cell))
            QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }
};

} // namespace

TColumn_Widths::TColumn_Widths(QAbstractItemView* view, QHeaderView* header, const QString& list,
                               QList<int> elastic)
    : QObject(view), View(view), Header(header), Viewport(view->viewport()), List(list),
      Elastic(std::move(elastic)) {
    View->setItemDelegate(new TCut_Tip_Delegate(View));
    View->setTextElideMode(Qt::ElideRight);
    Fit_Timer = new QTimer(this);
    Fit_Timer->setSingleShot(true);
    Fit_Timer->setInterval(0);
    connect(Fit_Timer, &QTimer::timeout, this, &TColumn_Widths::Fit);
    // A drag resizes a column many times; the settings file is written once it rests.
    Save_Timer = new QTimer(this);
    Save_Timer->setSingleShot(true);
    Save_Timer->setInterval(300);
    connect(Save_Timer, &QTimer::timeout, this, [this] { Run_Command([this] { Save(); }); });
    connect(Header, &QHeaderView::sectionResized, this, &TColumn_Widths::Section_Resized);
    Viewport->installEventFilter(this);
    if (QAbstractItemModel* model = View->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &TColumn_Widths::Fit_Later);
        // Rows added to rows already fitted are not measured again: a long list grows in batches.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
            if (first == 0) Fit_Later();
        });
        connect(model, &QAbstractItemModel::layoutChanged, this, &TColumn_Widths::Fit_Later);
    }
    const std::vector<int> saved = Read_Column_Widths(List.toStdString());
    User_Set = View->model() && static_cast<int>(saved.size()) == View->model()->columnCount();
    Fit();
}

TColumn_Widths::~TColumn_Widths() {
    // A width set just before the window closed is kept too.
    if (Save_Timer->isActive() && Settings_Open()) {
        try {
            Save();
        } catch (const std::exception&) {
        }
    }
}

void TColumn_Widths::Fit_Later() {
    if (!User_Set) Fit_Timer->start();
}

void TColumn_Widths::Fit() {
    QAbstractItemModel* model = View->model();
    if (!model) return;
    const int count = model->columnCount();
    Fitting = true;
    if (User_Set) {
        const std::vector<int> saved = Read_Column_Widths(List.toStdString());
        if (static_cast<int>(saved.size()) == count)
            for (int c = 0; c < count; ++c) Header->resizeSection(c, saved[static_cast<size_t>(c)]);
        Fitting = false;
        return;
    }
    // Sizes, types and dates whole; names and paths share the rest of the view's width.
    QList<int> want(count);
    int fixed = 0, elastic = 0;
    for (int c = 0; c < count; ++c) {
        want[c] = std::max(View->sizeHintForColumn(c), Header->sectionSizeHint(c));
        (Elastic.contains(c) ? elastic : fixed) += want[c];
    }
    const int room = View->viewport()->width() - fixed;
    const int least = View->fontMetrics().averageCharWidth() * Least_Chars;
    for (int c = 0; c < count; ++c) {
        int width = want[c];
        if (Elastic.contains(c) && elastic > room && elastic > 0)
            width = std::max({std::min(width, least), int(qint64(width) * std::max(room, 0) / elastic)});
        Header->resizeSection(c, width);
    }
    Fitting = false;
}

bool TColumn_Widths::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Viewport && event->type() == QEvent::Resize) Fit_Later();
    return QObject::eventFilter(watched, event);
}

void TColumn_Widths::Section_Resized() {
    if (Fitting) return;
    User_Set = true;
    // Taken now: a save at the window's close runs when the view is already being destroyed.
    Pending.clear();
    for (int c = 0; c < Header->count(); ++c) Pending.push_back(Header->sectionSize(c));
    Save_Timer->start();
}

void TColumn_Widths::Save() {
    Save_Timer->stop();
    Write_Column_Widths(List.toStdString(), Pending);
}

} // namespace zavrin
