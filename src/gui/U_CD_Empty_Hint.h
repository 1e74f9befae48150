#pragma once
// The line a newcomer meets in the empty file list of an empty catalogue: how to add the first
// disk, with a button that does it. It floats in the middle of the file list area while the
// catalogue has no disk and goes once one is added.

#include <QFrame>

class QAction;
class QLabel;
class QPushButton;

namespace zavrin {

class TEmpty_Catalogue_Hint : public QFrame {
    Q_OBJECT
public:
    // host: the file list area it is centred on; add_disk: the command its button runs.
    TEmpty_Catalogue_Hint(QWidget* host, QAction* add_disk);

    // Shown exactly while the catalogue has no disk.
    void Update();
    QLabel* Text() const { return Text_L; }
    QPushButton* Button() const { return Add_B; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    QAction* Add_Disk;
    QLabel* Text_L;
    QPushButton* Add_B;
};

} // namespace zavrin
