/*
 * Floats a text and a button over the host widget while the catalogue has no disk. Update decides
 * whether the hint shows and places it first; after that the event filter places it again whenever
 * the host is resized.
 */
#include "U_CD_Empty_Hint.h"

#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace zavrin {

TEmpty_Catalogue_Hint::TEmpty_Catalogue_Hint(QWidget* host, QAction* add_disk)
    : QFrame(host), Add_Disk(add_disk) {
    setObjectName("Empty_Hint");
    Text_L = new QLabel(QString::fromStdString(Cap_Text(cap_Empty_Hint)), this);
    Text_L->setObjectName("Empty_Hint_L");
    Text_L->setWordWrap(true);
    Add_B = new QPushButton(QString::fromStdString(Cap_Text(cap_Empty_Hint_Button)), this);
    Add_B->setObjectName("Empty_Hint_B");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(Text_L, 1);
    layout->addWidget(Add_B, 0, Qt::AlignVCenter);
    // The button triggers the action itself, so a disabled action does nothing here either.
    connect(Add_B, &QPushButton::clicked, Add_Disk, &QAction::trigger);
    host->installEventFilter(this);
    hide();
}

void TEmpty_Catalogue_Hint::Update() {
    const bool empty = !Catalogue_Has_Disks();
    if (empty) {
        // The icon is read at each showing, so one given to the action after construction still
        // appears.
        Add_B->setIcon(Add_Disk->icon());
        Place();
        raise();
    }
    setVisible(empty);
}

void TEmpty_Catalogue_Hint::Place() {
    QWidget* host = parentWidget();
    // One line where the area is wide enough; wrapped, never cut, where it is not.
    // (A wrapping label's own size hint would wrap it early.)
    const QMargins m = layout()->contentsMargins();
    const int one_line = m.left() + Text_L->fontMetrics().horizontalAdvance(Text_L->text()) + 2 +
                         layout()->spacing() + Add_B->sizeHint().width() + m.right();
    // At least 12 pixels stay free on each side: if one line needs 422 and the host is 400 wide,
    // the hint gets 376 and starts at x = 12. The lower bound of 1 covers a host narrower than 25.
    const int width = std::min(one_line, std::max(host->width() - 24, 1));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, (host->height() - height) / 3, width, height);
}

bool TEmpty_Catalogue_Hint::eventFilter(QObject* watched, QEvent* event) {
    // Resizes are skipped while hidden, since Update places the hint before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) Place();
    return QFrame::eventFilter(watched, event);
}

} // namespace zavrin
