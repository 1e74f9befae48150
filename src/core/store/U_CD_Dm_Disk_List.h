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
// Loading writes nothing unless the catalogue is new (no group file: the default group is made and
// written). A damaged group or disk file loads what can be read and is reported; before it is
// first rewritten a copy of it is kept as NAME.damaged. Group totals that disagree with the disk
// table are recomputed in memory.
void Load_Catalogue();
// Before a new disk's row is appended: its id must never name table files already in the folder
// (left by a disk whose row was lost), so the next id goes past the largest of them. The folder
// is listed once per load, and only by a command that adds a disk.
void Prepare_New_Disk_Id();
// What the last Load_Catalogue found wrong with the group and disk files, one line each.
std::vector<std::string> Catalogue_Load_Problems();
// Whether the last load found that file damaged (it has not been rewritten since).
bool Loaded_Damaged(const std::string& file_name);
// The groups whose stored totals the last load found wrong and recomputed.
std::vector<int32_t> Totals_Recomputed_At_Load();
// Sets every group's disk count and total size from the disk table; the ids of the groups whose
// figures changed. Nothing is written.
std::vector<int32_t> Recompute_Group_Totals();
void Append_Default_Group();
// True for folders_N.dat and files_N.dat, with N.
bool Parse_Disk_File_Name(const std::string& name, int32_t& id);
// Copies a file to NAME.damaged (or NAME.damaged.2, ...); the copy's name, empty on failure.
std::string Keep_Damaged_File(const std::string& file_name);
void Save_Groups();
void Save_Disks();
// How many times this process has written the group file (a failed change knows whether it must
// write the old one back).
uint64_t Group_File_Writes();
void Save_Catalogue();
// Shutdown: drops every cached module and closes the group and disk tables. Nothing is written.
void Close_Catalogue();

// Disk module cache. Lookups go from the front and take the first module with the disk's id.
void Init_Disk_Modules();
void Free_Disk_Modules();
TDm_Disk* Get_Disk_Module(int32_t disk_id);
TDm_Disk* New_Disk_Module(int32_t disk_id);
// A disk's two tables read from their files into a module of its own, outside the cache: it
// touches nothing shared, so it may run on any thread while nothing writes the catalogue. A table
// that is missing loads empty; one that cannot be read whole gives what it holds and a line in
// problems (file name and what is wrong).
std::unique_ptr<TDm_Disk> Read_Disk_Tables(int32_t disk_id, std::vector<std::string>& problems);
// Puts a module filled elsewhere (by a scan on a worker thread) at the end of the cache.
TDm_Disk* Adopt_Disk_Module(std::unique_ptr<TDm_Disk> module);
bool Save_Disk_Module(int32_t disk_id);
void Drop_Disk_Module(int32_t disk_id);
void Drop_All_Disk_Modules();
int Disk_Module_Count();
// 0: the folder file could not be deleted (nothing else touched); 1: the file file could not be
// deleted; 2: both deleted (the disk's checksum table and search index go too, when they can).
int Delete_Disk_Files(int32_t disk_id);

// Grows whenever this process writes or deletes a disk's table files or (re)loads or closes the
// catalogue, so whatever was derived from disk tables knows when to look again.
uint64_t Catalogue_Generation();

// Told of every table file written, after the write (tests follow the order of writes).
using TTable_Write_Hook = std::function<void(const std::string& file_name)>;
void Set_Table_Write_Hook(TTable_Write_Hook hook);

// Told when the first load of a disk finds one of its table files damaged or cut short (what could
// be read is loaded), with the file's name and what is wrong; once per file and catalogue load.
// The GUI offers the repair, the command line warns.
using TDamaged_Table_Hook =
    std::function<void(int32_t disk_id, const std::string& file_name, const std::string& problem)>;
void Set_Damaged_Table_Hook(TDamaged_Table_Hook hook);

// The hourglass while a disk's tables are read; the GUI installs one.
using TBusy_Cursor_Hook = std::function<void(bool busy)>;
void Set_Busy_Cursor_Hook(TBusy_Cursor_Hook hook);

} // namespace zavrin
