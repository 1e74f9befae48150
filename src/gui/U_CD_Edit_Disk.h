#pragma once
// The disk-properties dialog: a catalogued disk's attributes, of which the name, the group and
// the description can be changed.

#include "store/U_CD_Dm.h"

#include <QDialog>
#include <functional>

class QPushButton;

namespace zavrin {

class TDisks_Attr_Frame;
class TMainForm_CD;

class TEdit_Disk : public QDialog {
    Q_OBJECT
public:
    explicit TEdit_Disk(QWidget* parent = nullptr);
    // Shows the record; on OK its Heading_ID, Name and Descript take the edited values.
    bool Execute_Edit_Disk(T_Disk_Params& params);

    TDisks_Attr_Frame* Frame;
    QPushButton* OK_B;
    QPushButton* Cancel_B;

protected:
    void done(int result) override;
};

// The disk-properties flow for a disk (the selected tree disk or list item): the dialog, then the
// row, the tree and the group totals, then the disk table. refresh runs after a change. False
// when the disk is unknown or the user cancelled.
bool Edit_Disk_Properties(QWidget* parent, int32_t disk_id, bool& info_shown,
                          const std::function<void()>& refresh = {});
bool Edit_Disk_Properties(TMainForm_CD& main, int32_t disk_id, const std::function<void()>& refresh = {});

TEdit_Disk& Edit_Disk_Dialog(QWidget* parent = nullptr);

} // namespace zavrin
