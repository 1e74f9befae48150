#pragma once
// Reading a medium into the catalogue as a new disk: every folder and file with its size, date
// and attributes, and the totals of every folder below it.
//
// The walk fills a module of its own and touches nothing else, so it may run on a worker thread;
// storing the result (disk row, table files, group totals) is a separate step for the thread
// that owns the catalogue. A cancelled walk leaves the catalogue as it was.

#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Medium.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <memory>

namespace zavrin {

struct TScan_Result {
    std::unique_ptr<TDm_Disk> Module; // null when the walk was cancelled
    int32_t Folders_Count = 0;
    int64_t Files_Size = 0; // every file's size added up
};

// The whole walk, depth first, without recursion. Folders that cannot be listed keep zero
// totals. progress may be null; its Cancelled() is polled between entries.
TScan_Result Read_Disk_Tree(TMedium_Reader& medium, TProgress* progress);

// Appends the disk row, writes the module's two table files and adds the disk to its group's
// totals (writing the group table). The disk table itself is written by the caller. Returns
// the new disk id.
int32_t Store_Scanned_Disk(const T_Disk_Params& params, TScan_Result& scan);

// Both steps with the progress gauge: the new disk id, or -1 when the scan was cancelled.
// sized_by_files: the disk's used size is the sum of its files, not params.Used_Size (see
// Sized_By_Its_Files).
int32_t Add_Disk_To_Base(T_Disk_Params params, TMedium_Reader& medium, TProgress& progress,
                         bool sized_by_files = false);

} // namespace zavrin
