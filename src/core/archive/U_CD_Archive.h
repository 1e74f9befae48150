#pragma once
// The catalogue archive: every table file of the catalogue folder, copied unchanged into one
// container image that is stored as a single zlib stream (deflate at level 9) and nothing else.
//
// Container image (integers little-endian signed 32-bit):
//
//   offset  size    content
//   0       1       n, the length of the signature text: 34
//   1       34      "KVA This file is a zavrin archive."
//   35      1       a zero byte
//   36      4       E, the number of entries
//   40      28 * E  the directory, one entry each:
//                     0  1   m, the length of the file name (0..20)
//                     1  20  the name's m bytes, the rest zero
//                     21 3   zero
//                     24 4   the file's size in bytes
//   ...     sizes   the files' bytes in directory order, nothing between them
//
// Entries: "cd.dat", "group.dat", then for every disk of cd.dat in its stored order
// "folders_N.dat" and "files_N.dat", N the disk's id, and "hashes_N.dat" where the disk has a
// checksum table; so E = 2 * disks + 2 + the checksum tables.
//
// Restoring never risks the catalogue: the archive is unpacked into a new folder beside the
// catalogue folder and checked whole (signature, directory, names, sizes, every table file read
// whole by the table engine) before the two folders are exchanged in one step.

#include "app/U_CD_DateTime.h"
#include "store/U_CD_Folder_Swap.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin {

inline constexpr std::string_view Archive_Signature = "KVA This file is a zavrin archive.";
inline constexpr size_t Archive_Signature_Size = 36; // the fixed record: length byte + 35
inline constexpr size_t Archive_Header_Size = 40;    // signature record and E
inline constexpr size_t Archive_Entry_Size = 28;
inline constexpr size_t Archive_Name_Max = 20;
inline constexpr std::string_view Archive_Extension = "kva";

struct TArchive_Entry {
    std::string Name;
    int32_t Size = 0;
    bool operator==(const TArchive_Entry&) const = default;
};

// A restore that was refused before anything changed; what() tells the user why.
class EArchive_Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that is not an archive of ours, or a damaged one; what() is err_BAD_Archive with the
// archive's path, and the reason after it where there is one.
class EBad_Archive : public EArchive_Refused {
public:
    using EArchive_Refused::EArchive_Refused;
};

// Nowhere to unpack: the catalogue's parent folder is not writable or has too little room.
// what() is err_Cant_Write_On_Disk, with the reason after it.
class ECant_Write : public EArchive_Refused {
public:
    using EArchive_Refused::EArchive_Refused;
};

// Bounds on what an archive may unpack to, so that a small hostile file cannot fill the disk or
// the memory. Sizes are checked from the directory before any content is written.
struct TArchive_Limits {
    uint64_t Max_Image = uint64_t(16) << 30; // the whole unpacked image
    int32_t Max_Entries = 2'000'002;         // a million disks
    // Left free on the catalogue's file system beyond what the new folder's files take; named in
    // the message when it is what makes a restore fail.
    uint64_t Keep_Free = 0;
    // An image up to this size is inflated in one go into memory, a few times faster than in
    // pieces; a larger one is read in pieces, keeping two entries in memory.
    uint64_t Max_Whole_Image = uint64_t(1) << 30;
};

// The default name the save dialog offers: the date as "dd_mm_yyyy" and the extension.
std::string Default_Archive_Name(TDateTime date);
// The name with ".kva" appended when it has no extension.
std::string With_Archive_Extension(const std::string& path);

// "cd.dat", "group.dat", "folders_N.dat", "files_N.dat" or "hashes_N.dat" with N a disk id in
// plain decimal.
bool Is_Catalogue_File_Name(std::string_view name);

// The signature record, E and the directory: the image's bytes before the files' contents.
std::vector<uint8_t> Archive_Directory_Image(const std::vector<TArchive_Entry>& entries);

// The catalogue's table files in entry order, read from cd.dat in the catalogue folder.
// Throws when cd.dat cannot be read or is damaged, or a disk id makes too long a name.
std::vector<std::string> Catalogue_File_Names();

// Writes the archive of the catalogue folder. The archive is written beside the chosen path under
// a unique name and renamed to it only when complete, so no partial archive ever bears the name.
// Every failure (a table file missing, unreadable or damaged; a catalogue that does not pass the
// full check, so that its archive would not restore; no room to write) throws an error that says
// what is wrong, and leaves nothing behind.
void Pack_Catalogue(const std::string& archive_path);

// Reads and checks the whole archive as a restore does, writing nothing: the signature, the
// directory against cd.dat, every table read whole. Throws EBad_Archive; only the checks across
// the tables of the restored folder (ids, parents, totals) are the restore's alone.
std::vector<TArchive_Entry> List_Archive(const std::string& archive_path, const TArchive_Limits& limits = {});

// What an archive holds, for the user's word after a restore.
struct TArchive_Summary {
    int32_t Disks = 0;
    int64_t Files = 0;
    TDateTime Saved = 0; // when the archive file was written (local time)
};

// Unpacks the archive into a new folder beside the catalogue folder and checks all of it, the
// folder then passing the catalogue's full check; returns that folder. The catalogue is not
// touched. On failure (EArchive_Refused, or a system error for an archive that cannot be read or
// a folder that cannot be written, which says that nothing was changed) the folder is removed
// again. An archive inside the catalogue folder is refused: the restore would delete it with the
// old catalogue. With summary, also counts the disks and files it holds.
std::string Extract_Archive(const std::string& archive_path, const TArchive_Limits& limits = {},
                            TArchive_Summary* summary = nullptr);

// Extract_Archive and Swap_In_Catalogue. True when the catalogue folder was replaced (the caller
// reloads it); false after a failure that was shown with Show_Error (a bad archive, no room).
// Other failures (the archive cannot be read, the swap fails) are thrown.
bool Unpack_Catalogue(const std::string& archive_path, const TArchive_Limits& limits = {});

} // namespace zavrin
