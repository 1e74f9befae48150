#pragma once
// The wait-for-disk dialog: asks for a medium in the chosen drive and closes by itself, polling
// once a second, as soon as one is readable.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zavrin {

class TInsert_Disk_Dialog : public QDialog {
    Q_OBJECT
public:
    explicit TInsert_Disk_Dialog(QWidget* parent = nullptr);

    // The drive roots, in the order of the caller's own drive list.
    void Set_Drives(const QStringList& roots);
    // True when a readable medium is in the drive at index, at once or after waiting; false when
    // the user closed the dialog first.
    bool Wait_For_Disk(int index);

    QComboBox* Path_E;
    QLabel* Add_Disk_Image;
    QLabel* Quest_L;
    QPushButton* Cancel_B;
    QTimer* Timer;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool Selected_Ready() const;
};

TInsert_Disk_Dialog& Insert_Disk_Dialog(QWidget* parent = nullptr);

} // namespace zavrin
