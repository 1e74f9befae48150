#include "U_CD_Info_Field.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace zavrin {

namespace {
// A frameless line edit still keeps a small text margin on each side.
constexpr int Text_Margin = 6;
constexpr int Min_Chars = 4;
} // namespace

TInfo_Field::TInfo_Field(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    // Tab goes past it; a click still selects for copying.
    setFocusPolicy(Qt::ClickFocus);
    // No white box: the background of whatever holds it, in any colour scheme.
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QLineEdit::textChanged, this, &TInfo_Field::Text_Changed);
}

void TInfo_Field::Set_Max_Chars(int chars) {
    Max_Chars = chars;
    updateGeometry();
}

int TInfo_Field::Text_Width() const {
    return fontMetrics().horizontalAdvance(text()) + 2 * Text_Margin;
}

QSize TInfo_Field::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int cap = fm.averageCharWidth() * Max_Chars + 2 * Text_Margin;
    const int least = fm.averageCharWidth() * Min_Chars + 2 * Text_Margin;
    return {std::clamp(Text_Width(), least, std::max(least, cap)), QLineEdit::sizeHint().height()};
}

QSize TInfo_Field::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * Min_Chars + 2 * Text_Margin,
            QLineEdit::minimumSizeHint().height()};
}

void TInfo_Field::Text_Changed() {
    setCursorPosition(0);
    updateGeometry();
    setToolTip(Text_Width() > width() ? text() : QString());
}

void TInfo_Field::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    setToolTip(Text_Width() > width() ? text() : QString());
}

void TInfo_Field::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

} // namespace zavrin
