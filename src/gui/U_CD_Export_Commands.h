#pragma once
// File > Export (the whole catalogue, the selected group or the selected disk) and "Export hits"
// in the hit list's menu: a save dialog whose filter chooses CSV or JSON Lines, then the export
// on a worker thread behind the progress window (a gauge by disks, Cancel), into a temporary
// file that takes the chosen name only when it is complete.

#include <QString>
#include <cstdint>

namespace zavrin {

class TMainForm_CD;

// The group and the disk of the tree's selected node (a folder lies on a disk); 0 for none.
struct TTree_Scope {
    int32_t Group = 0;
    int32_t Disk = 0;
    QString Group_Name, Disk_Name;
};
TTree_Scope Selected_Scope(TMainForm_CD& main);

void Connect_Export_Commands(TMainForm_CD& main);
// The actions follow the tree's selection, the search mode and the hit list.
void Update_Export_States(TMainForm_CD& main);

} // namespace zavrin
