#pragma once
// What changed on a disk since it was catalogued: a new scan of the medium compared with the
// stored tables. Files and folders are matched by their path; a file that left its place is
// found again by its name, size and date in another folder (moved). The result is a value that
// the command line prints and the window shows, and it pairs the ids of the files that stayed,
// so that what the catalogue keeps about a file (keyed by its id) can follow it to the new tables.
//
// Linear in the number of records (hash maps keyed by path and by name, size and date), apart
// from sorting the list of changes.

#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zavrin {

enum class TChange_Kind { Added, Removed, Changed, Moved };
// "added", "removed", "changed", "moved".
const char* Change_Kind_Name(TChange_Kind kind);

struct TChange_Entry {
    TChange_Kind Change = TChange_Kind::Added;
    bool Is_Folder = false;
    std::string Path;     // below the disk's root, "a/b/name"; a removed entry's old path
    std::string Old_Path; // a moved entry's former path; empty otherwise
    int64_t Size = 0;     // the new size (removed: the old); a folder's is everything below it
    int64_t Old_Size = 0; // changed: the size before
    double Date = 0;      // the new date (removed: the old)
    double Old_Date = 0;  // changed: the date before
    int32_t Id = -1;      // the record's id in the new tables; -1 for a removed entry
    int32_t Old_Id = -1;  // the record's id in the stored tables; -1 for an added entry
};

struct TChange_Count {
    int64_t Files = 0;
    int64_t Folders = 0;
    int64_t Bytes = 0; // the files' sizes (changed: the new sizes)
};

struct TDisk_Changes {
    // Ordered by change (added, removed, changed, moved), then by path.
    std::vector<TChange_Entry> Entries;
    TChange_Count Added, Removed, Changed, Moved, Unchanged;
    // (stored id, new id) of every file and folder that is the same as before: the unchanged ones
    // in the new tables' order, then the moved ones.
    std::vector<std::pair<int32_t, int32_t>> Kept_Files;
    std::vector<std::pair<int32_t, int32_t>> Kept_Folders;

    bool Any() const { return !Entries.empty(); }
};

// Compares the stored tables of a disk with a new scan of it. Neither is changed (their storage
// order may be settled). Folders whose parents are missing or form a loop count as lying at the root.
TDisk_Changes Compare_Disk_Tables(TDm_Disk& stored, TDm_Disk& scanned);

// Every folder's path below the disk's root ("a/b"), by folder id, with the same rule for missing
// parents and loops.
std::unordered_map<int32_t, std::string> Folder_Paths(TDm_Disk& module);

// Dates are the same when they fall in the same second (the tables keep them as doubles).
bool Same_Date(double a, double b);

} // namespace zavrin
