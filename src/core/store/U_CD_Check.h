#pragma once
// Checking a catalogue folder whole and mending what a crash, a kill or a bad copy left: table
// files that do not load, disks without their tables, tables of no disk, disks of no group, group
// and folder totals that disagree with what they count, parent loops, duplicate ids, the
// temporaries of interrupted writes and files that are not the catalogue's. The check only reads; the repair
// loses nothing: damaged files are copied aside first, tables of no disk come back as disks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zavrin {

struct TFinding {
    std::string Object; // what it concerns: "group.dat", "disk 7", "group 2", "folders_9.dat", ...
    std::string Text;
};

// Reads the catalogue in DB_Path on its own (the loaded catalogue is not touched). deep: also
// loads every disk's folder and file tables and checks their ids, parents and totals; otherwise
// only the group and disk files, the presence and sizes of the disk tables, the group totals,
// tables of no disk and temporaries (what start-up can afford).
std::vector<TFinding> Check_Catalogue(bool deep);
// The same for the catalogue folder at folder_path (a restore checks its new folder so).
std::vector<TFinding> Check_Catalogue_Folder(const std::string& folder_path, bool deep);

// What the deep check finds in one disk's two tables once they are loaded whole, and how many
// folder rows they hold.
struct TDisk_Check {
    std::vector<TFinding> Findings;
    int Folder_Rows = 0;
};
using TDisk_Checks = std::map<int32_t, TDisk_Check>;
class TDm_Disk;
TDisk_Check Check_Disk_Module(int32_t disk_id, TDm_Disk& module);
// The deep check of a folder whose disks' tables were checked already from the very bytes written
// to it (a restore checks them as it unpacks them): those disks' tables are not read again.
std::vector<TFinding> Check_Catalogue_Folder(const std::string& folder_path, bool deep,
                                             const TDisk_Checks* checked);

// Whether a finding concerns a file beside the tables (a temporary, a file that is not the
// catalogue's) rather than the tables themselves.
bool Is_Beside_The_Tables(const TFinding& finding);

// The name of the group that recovered disks and disks of no group are put in.
inline constexpr const char* Recovered_Group_Name = "Recovered";

// Mends what Check_Catalogue(true) finds, loading the catalogue afresh into DM (the caller holds
// the catalogue lock). Returns what was done, one line each; nothing when all was sound, so a
// second run changes nothing. All or nothing: the mended catalogue is built in a work folder
// beside the catalogue folder and exchanged for it in one step; when that fails, the folder and
// DM are as before, and the error thrown says that nothing was changed.
std::vector<std::string> Repair_Catalogue();

} // namespace zavrin
