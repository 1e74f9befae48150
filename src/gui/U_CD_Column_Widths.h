#pragma once
// The columns of a list with details (the file list's details view, the hit list): sized to their
// content until the user sets a width, the user's widths kept in the settings file and used from
// then on, and a cell whose text is cut shows it whole in a tool tip.

#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QAbstractItemView;
class QHeaderView;
class QTimer;
class QWidget;

namespace zavrin {

class TColumn_Widths : public QObject {
    Q_OBJECT
public:
    // list names the widths in the settings (see Read_Column_Widths); elastic are the columns that
    // share what the view's width leaves (names and paths), the others are as wide as their content.
    TColumn_Widths(QAbstractItemView* view, QHeaderView* header, const QString& list, QList<int> elastic);
    ~TColumn_Widths() override;

    // Sizes the columns now: the user's widths when there are any, else fitted to the content.
    void Fit();
    bool User_Widths() const { return User_Set; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fit_Later();
    void Section_Resized();
    void Save();

    QAbstractItemView* View;
    QHeaderView* Header;
    // Kept apart from View: the viewport's last events come while the view is being destroyed.
    QWidget* Viewport;
    QString List;
    QList<int> Elastic;
    QTimer* Fit_Timer;
    QTimer* Save_Timer;
    std::vector<int> Pending; // the widths the next save writes
    bool Fitting = false;
    bool User_Set = false;
};

} // namespace zavrin
