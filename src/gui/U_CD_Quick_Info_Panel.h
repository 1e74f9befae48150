#pragma once
// The quick-info panel under the tree: a header with its close button and a body that the quick-info
// module fills with the selection's figures.

#include <QFrame>

class QToolButton;

namespace zavrin {

class TQuick_Info_Panel : public QFrame {
    Q_OBJECT
public:
    explicit TQuick_Info_Panel(QWidget* parent = nullptr);
    QToolButton* Close_Button() const { return Close_B; }
    QWidget* Body() const { return Body_W; }

private:
    QToolButton* Close_B;
    QWidget* Body_W;
};

} // namespace zavrin
