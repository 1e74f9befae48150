#pragma once
// The decisions of the add-disk and disk-properties dialogs, kept apart from the widgets: the
// state a read medium puts the dialog in, the defaults of a new disk, the group typed into the
// group list, and the catalogue changes made when a dialog is confirmed.

#include "app/U_CD_Case.h"
#include "app/U_CD_DateTime.h"
#include "store/U_CD_Dm.h"

#include "reading/U_CD_Scan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavrin {

// The add-disk dialog's state after reading the selected source.
enum TDisk_State { No_Drive = 0, No_Disk = 1, New_Disk = 2, Update_Disk = 3 };

std::string Disk_State_Caption(TDisk_State state); // the status text
std::string Disk_State_Button(TDisk_State state);  // the OK button's caption
// OK, the group list and the description are enabled only with a readable medium.
bool Disk_State_Editable(TDisk_State state);

// What was read from the medium in the selected drive.
struct TVolume_Reading {
    bool Read = false; // false: no readable volume
    std::string Label;
    uint32_t Serial = 0;
    std::string File_System;
    int64_t Used_Size = 0; // the volume's total size
    int64_t Free_Space = 0;
    int CDType = 0;
};

// No_Disk for an unread volume; otherwise Update_Disk when a catalogued disk has the serial
// number (its id goes to existing_id), else New_Disk. existing_id is -1 unless Update_Disk.
TDisk_State Disk_State_For(const TVolume_Reading& volume, int32_t& existing_id);

// The first disk whose serial number equals serial; -1 when none. Only the serial is compared.
int32_t Find_Disk_By_SN(uint32_t serial);

// Dates in the short date format: dd/mm/yyyy with the date separator in use.
std::string Short_Date_Str(TDateTime value);
// False (value kept) when the text is no date in that format.
bool Parse_Short_Date(const std::string& text, TDateTime& value);

// The groups for the group list, in table order.
struct TGroup_Item {
    int32_t Id = 0;
    std::string Name;
};
std::vector<TGroup_Item> Group_Items();
// Index of the first item named like typed without regard to case; -1 when none.
int Find_Group_Item(const std::vector<TGroup_Item>& items, const std::string& typed);

// The fields a new disk starts with.
struct TNew_Disk_Defaults {
    std::string Loading_Date; // short date
    std::string Descript;     // two lines: the name, then the date
    int32_t Group_Id = 0;     // the group to select
};
// last_used_group of 0 or less stands for none and gives first_group_id.
TNew_Disk_Defaults New_Disk_Defaults(const std::string& name, TDateTime today, int32_t last_used_group,
                                     int32_t first_group_id);

// How reading a source for the catalogue ended.
enum class TScan_End { Complete, Cancelled, Source_Gone, Failed };

struct TScan_Run {
    TScan_End End = TScan_End::Failed;
    TScan_Result Scan;   // a whole reading when End is Complete
    std::string Problem; // what failed (Failed)
};

// Reads a source for the add-disk dialog or the command line. A null medium (the source could not
// be opened) or a root that cannot be listed is Source_Gone; an exception is Failed. counted, when
// given, asks for a counting pass first and receives its byte total (the gauge's end). Touches no
// catalogue, so it may run on a worker thread.
// archives: list what archives hold (see Read_Disk_Tree).
TScan_Run Scan_Source(TMedium_Reader* medium, TProgress& progress,
                      const std::function<void(int64_t)>& counted = nullptr,
                      const TArchive_Scan_Options* archives = nullptr);

// Whether the source that was read is still there as the same medium; asked after the reading.
using TSource_Check = std::function<bool()>;

// The one rule of adding and updating a disk, for the dialog and the command line alike: only a
// complete reading of a source that is still there is stored, and only such a reading replaces
// the catalogued disk params.Id names (params.Id > 0; see Store_Scanned_Disk). A reading that
// failed, was cancelled or lost its source changes nothing, and the user is told what happened
// (a cancelled new disk needs no word). Then tells the tree. params.Id becomes the new id, which
// is returned; -1 when nothing was stored. A failed write raises the system's error, which says
// that nothing was changed. sized_by_files: the medium is a folder or a volume that may hold
// other things (see Add_Disk_To_Base): its used size becomes the sum of the files read; its free
// space stays the file system's, as the dialog read it.
int32_t Store_Added_Disk(T_Disk_Params& params, TScan_Run& run, const TSource_Check& still_there,
                         bool sized_by_files = false);

// A confirmed disk-properties dialog: name, group and description into the disk's row, the disk
// moved to its (possibly same) group in the tree and in the totals, the disk table written.
void Store_Disk_Properties(const T_Disk_Params& params, int32_t old_group_id);

} // namespace zavrin
