#pragma once
// The search pane's place in the main window: its parameters on the left, the hit list on the right,
// with the splitter whose position the settings file keeps. The search module fills both sides.

#include <QWidget>

class QSplitter;

namespace zavrin {

class TSearch_Pane : public QWidget {
    Q_OBJECT
public:
    explicit TSearch_Pane(QWidget* parent = nullptr);
    QSplitter* Splitter() const { return Find_Splitter; }
    QWidget* Parameters() const { return Parameters_W; }
    QWidget* Hits() const { return Hits_W; }

private:
    QSplitter* Find_Splitter;
    QWidget* Parameters_W;
    QWidget* Hits_W;
};

} // namespace zavrin
