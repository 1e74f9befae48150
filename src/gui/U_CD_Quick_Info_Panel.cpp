#include "U_CD_Quick_Info_Panel.h"

#include "U_CD_Screen.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zavrin {

TQuick_Info_Panel::TQuick_Info_Panel(QWidget* parent) : QFrame(parent) {
    setObjectName("Quick_Info_Panel");
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(130);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 2, 2);
    auto* caption = new QLabel(tr("Quick Info"), this);
    caption->setObjectName("Quick_Info_L");
    Close_B = new QToolButton(this);
    Close_B->setObjectName("Close_Quick_Info_B");
    Close_B->setAutoRaise(true);
    Close_B->setIcon(Load_Icon(20, 3));
    Close_B->setIconSize(QSize(16, 16));
    header->addWidget(caption, 1);
    header->addWidget(Close_B);

    Body_W = new QWidget(this);
    Body_W->setObjectName("Quick_Info_Body");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(Body_W, 1);
}

} // namespace zavrin
