#pragma once
// Reading a medium into the catalogue as a new disk: every folder and file with its size, date
// and attributes, and the totals of every folder below it.
//
// The walk fills a module of its own and touches nothing else, so it may run on a worker thread;
// storing the result (disk row, table files, group totals) is a separate step for the thread
// that owns the catalogue. A cancelled walk leaves the catalogue as it was.

#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Medium.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Hash_Table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zavrin {

struct TScan_Result {
    std::unique_ptr<TDm_Disk> Module; // null when the walk was cancelled
    bool Root_Listed = true;          // false: the medium's root could not be listed (Module null)
    int32_t Folders_Count = 0;
    int64_t Files_Size = 0; // every file's size added up
    // The checksums of the files' content, when they were read (stored as the disk's checksum
    // table beside its two tables).
    bool Has_Hashes = false;
    THash_Table Hashes;
    // Archives whose members were stored, their members, and the archives left as plain files
    // or listed in part.
    int32_t Archives = 0;
    int64_t Archive_Members = 0;
    struct TArchive_Note {
        std::string Path;          // on the medium, "/"-joined from its root; inside: "a.zip/b.tar"
        bool Left_As_File = false; // past a bound; otherwise listed in part
        std::string Why;           // in libarchive's or our own words, for the command line
    };
    std::vector<TArchive_Note> Archive_Notes;
};

// Whether and how the scan lists what the archives on the medium hold.
struct TArchive_Scan_Options {
    int Depth = 2; // 1: the archives on the medium; 2: also archives inside those; ...
    TListing_Limits Limits;
};
// From the settings; nothing when archives are not to be listed.
std::optional<TArchive_Scan_Options> Archive_Scan_Settings();
// The bounds of reading one archive, from the settings: for its listing and for taking members
// out of it alike.
TListing_Limits Archive_Read_Limits();

// The whole walk, depth first, without recursion. Folders that cannot be listed keep zero
// totals; a root that cannot be listed gives no module (Root_Listed false). progress may be null; its
// Cancelled() is polled between entries. archives, when given, has every file that is an archive
// (by its first bytes) listed below a root folder of its name (see the table format's archive
// fields); the totals of the disk and of the folders above count the archive as its file.
TScan_Result Read_Disk_Tree(TMedium_Reader& medium, TProgress* progress,
                            const TArchive_Scan_Options* archives = nullptr);

// A first pass that only counts what a scan would read (bytes, folders, files), for a source
// whose used size is not known beforehand, so that the gauge of the scan has a true end. Reports
// through progress's Scan_Step with Counting set; nothing when cancelled.
std::optional<TScan_Counts> Measure_Disk_Tree(TMedium_Reader& medium, TProgress* progress);

// Seconds the rest of a scan should take at the rate so far; -1 while that cannot be told yet
// (no total, nothing read, or under two seconds gone); 0 once the total is reached.
int64_t Scan_Seconds_Left(int64_t bytes_done, int64_t bytes_total, double seconds_gone);

// Stores a finished scan as a new disk: writes the module's two table files (and its checksum
// table when the scan has one), then the group table
// with the disk in its group's totals, then the disk table with the new row. replaces > 0 names a
// catalogued disk the new one takes the place of: its row leaves in that same last write, and its
// table files are deleted only after it. A failed write leaves the catalogue as it was (the
// replaced disk whole, no new tables or row) and raises the system's error, which says that
// nothing was changed. Returns the new disk id; the tree is told of the replaced disk's removal,
// the caller tells it of the new disk, and makes its search index (Update_Search_Index) when it
// wants the next search not to read the new tables.
int32_t Store_Scanned_Disk(const T_Disk_Params& params, TScan_Result& scan, int32_t replaces = -1);
// Writes the disk's search index from its table files; a cache, so a failure is not reported.
void Update_Search_Index(int32_t disk_id);

// Both steps with the progress gauge: the new disk id, or -1 when the scan was cancelled or the
// medium's root could not be listed (nothing is stored then). sized_by_files: the disk's used size is the sum
// of its files, not params.Used_Size (see Sized_By_Its_Files).
int32_t Add_Disk_To_Base(T_Disk_Params params, TMedium_Reader& medium, TProgress& progress,
                         bool sized_by_files = false, int32_t replaces = -1);

} // namespace zavrin
