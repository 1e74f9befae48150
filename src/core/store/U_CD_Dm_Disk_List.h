#pragma once
// The catalogue folder and the cache of per-disk data modules. The group and disk tables live
// in DM for the whole run; a disk's folder and file tables are read from their files the first
// time the disk is needed and then stay cached until the disk is deleted or the catalogue is
// reloaded.

#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zavrin {

// The one data module with the group and disk tables.
TDM& DM();

// Catalogue files. Every change to a table writes its whole file at once.
void Load_Catalogue();
void Save_Groups();
void Save_Disks();
void Save_Catalogue();
// Shutdown: drops every cached module and closes the group and disk tables. Nothing is written.
void Close_Catalogue();

// Disk module cache. Lookups go from the front and take the first module with the disk's id.
void Init_Disk_Modules();
void Free_Disk_Modules();
TDm_Disk* Get_Disk_Module(int32_t disk_id);
TDm_Disk* New_Disk_Module(int32_t disk_id);
// Puts a module filled elsewhere (by a scan on a worker thread) at the end of the cache.
TDm_Disk* Adopt_Disk_Module(std::unique_ptr<TDm_Disk> module);
bool Save_Disk_Module(int32_t disk_id);
void Drop_Disk_Module(int32_t disk_id);
void Drop_All_Disk_Modules();
int Disk_Module_Count();
// 0: the folder file could not be deleted (nothing else touched); 1: the file file could not be
// deleted; 2: both deleted.
int Delete_Disk_Files(int32_t disk_id);

// Grows whenever this process writes or deletes a disk's table files or (re)loads or closes the
// catalogue, so whatever was derived from disk tables knows when to look again.
uint64_t Catalogue_Generation();

// Told of every table file written, after the write (tests follow the order of writes).
using TTable_Write_Hook = std::function<void(const std::string& file_name)>;
void Set_Table_Write_Hook(TTable_Write_Hook hook);

// The hourglass while a disk's tables are read; the GUI installs one.
using TBusy_Cursor_Hook = std::function<void(bool busy)>;
void Set_Busy_Cursor_Hook(TBusy_Cursor_Hook hook);

} // namespace zavrin
