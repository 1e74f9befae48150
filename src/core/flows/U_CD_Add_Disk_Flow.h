#pragma once
// The decisions of the add-disk and disk-properties dialogs, kept apart from the widgets: the
// state a read medium puts the dialog in, the defaults of a new disk, the group typed into the
// group list, and the catalogue changes made when a dialog is confirmed.

#include "app/U_CD_Case.h"
#include "app/U_CD_DateTime.h"
#include "store/U_CD_Dm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

struct TScan_Result;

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

// A confirmed add-disk dialog with its finished scan: stores the scan as a new disk in place of
// the catalogued disk the medium replaces (params.Id > 0; see Store_Scanned_Disk), tells the
// tree. params.Id becomes the new id, which is returned; -1 when the old disk could not be
// deleted (the error was shown and nothing was added). sized_by_files: the medium is a folder
// or a volume that may hold other things (see Add_Disk_To_Base): its used size becomes the sum
// of the files read; its free space stays the file system's, as the dialog read it.
int32_t Store_Added_Disk(T_Disk_Params& params, TScan_Result& scan, bool sized_by_files = false);

// A confirmed disk-properties dialog: name, group and description into the disk's row, the disk
// moved to its (possibly same) group in the tree and in the totals, the disk table written.
void Store_Disk_Properties(const T_Disk_Params& params, int32_t old_group_id);

} // namespace zavrin
