#pragma once
// The report window: the user picks the columns, builds the plain-text report of groups and disks
// and may save it. Created once; it keeps the last report and the last choice of columns.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace zavrin {

class TReports : public QDialog {
    Q_OBJECT
public:
    explicit TReports(QWidget* parent = nullptr);

    // "Create report": the rows from the catalogue, the lines into the report box.
    void Do_BClick();
    // "Save": asks for a file (default cdreport.txt) and writes the report box there.
    void Save_BClick();

    QGroupBox* Param_GroupBox;
    QCheckBox* Group_CB;
    QCheckBox* Disk_CB;
    QCheckBox* VolumeLabel_CB;
    QCheckBox* Disk_Size_CB;
    QCheckBox* Archive_Files_CB;
    QPushButton* Do_B;
    QPlainTextEdit* Memo;
    QPushButton* Close_B;
    QPushButton* Save_B;

protected:
    bool event(QEvent* event) override;
};

// The one report window, created on first use.
TReports& Reports_Window(QWidget* parent = nullptr);

} // namespace zavrin
