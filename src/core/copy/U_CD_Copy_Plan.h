#pragma once
// What a copy (or a run) from catalogued disks works on: the chosen folders and files, the order
// in which their disks are asked for, and each item's path below its disk's root, read from the
// disk's tables.

#include "reading/U_CD_Copy_Source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

struct T_Selected_Files_For_Copy_Rec {
    bool Is_Folder = false;
    int32_t List_Index = 0; // the item's row in the list it was chosen from
    int32_t Disk_Id = 0;
    int32_t Id = 0; // in the disk's Folders_T or Files_T
    std::string Name;
};

// What a copy or a run works on: made by the command that starts it and handed to the copy.
using TCopy_Selection = std::vector<T_Selected_Files_For_Copy_Rec>;

// Orders the records by ascending disk id by exchange (the order within one disk is not kept).
void Sort_By_Disk(std::vector<T_Selected_Files_For_Copy_Rec>& records);

// The disks to ask for, in order: the first record's disk, then every disk id that differs from
// the last one taken (sorted hits and file-list items give each disk once).
std::vector<int32_t> Copy_Disk_List(const std::vector<T_Selected_Files_For_Copy_Rec>& records);

// One chosen folder or file: its path below its disk's root ("/a/b"), and what the catalogue
// says it holds (bytes, and files for a folder), for the progress.
struct TCopy_Item {
    std::string Path; // for messages: the names joined by "/"
    bool Is_Folder = false;
    uint64_t Bytes = 0;
    uint64_t Files = 0;
    int32_t Id = -1; // in the disk's Folders_T or Files_T
    // The names of the folders on the way down from the root and the item's own, as the catalogue
    // holds them (a name on a disc may hold a "/"); empty: Path split at each "/".
    std::vector<std::string> Names;
    // An item inside archives: the names of each archive file on the way, the first below the
    // disk's root, each next one below the archive before it; Names are then below the last one.
    // Path still names the whole way, the archives as folders.
    std::vector<std::vector<std::string>> Archives;
};

// An item's names from the root down: its Names, else its Path split at each "/".
std::vector<std::string> Item_Names(const TCopy_Item& item);

// What a path given by name found: a folder and a file of that name may stand side by side.
enum class TFind_Item { Found, Not_Found, Both };

// The items of the records on that disk, in array order. A folder or file that is no longer in
// the disk's tables gives no item.
std::vector<TCopy_Item> Disk_Copy_Items(int32_t disk_id,
                                        const std::vector<T_Selected_Files_For_Copy_Rec>& records);

// The item of a folder or file of a disk by its path below the root ("a/b", "/a/b"); the first
// name of the kind that matches exactly, else the first that matches without regard to case.
// Not_Found when the disk's tables hold no such path; Both when kind is Any and the last name
// matches a folder and a file alike (then nothing is chosen: the caller asks which).
TFind_Item Find_Copy_Item(int32_t disk_id, const std::string& path, TWant want, TCopy_Item& item);

// A path on a medium: its root (a mount point or folder, with or without its trailing "/") and
// an item's path below it.
std::string Medium_Path(const std::string& root, const std::string& item_path);

} // namespace zavrin
