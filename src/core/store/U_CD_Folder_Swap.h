#pragma once
// Replacing the whole catalogue folder in one step, for the commands that change many table files
// at once (a restore from an archive, a repair): the new catalogue is built in a work folder
// beside the catalogue folder, then the two folders are exchanged, so that whoever looks, and
// whatever kills the process, finds the old catalogue or the new one whole. All of it goes
// through the file layer, so a test can make any of its steps fail.

#include <string>

namespace zavrin {

// The catalogue folder that a swap replaces: where DB_Path leads, links followed (the link stays
// and leads to the new catalogue), without "." or a trailing "/".
std::string Real_Catalogue_Folder();

// Makes an empty hidden work folder beside the catalogue folder, named for its kind ("restore",
// "repair") so that what a killed command left can be found again, with the permissions of the
// catalogue folder; its path, or empty with errno set.
std::string Make_Work_Folder(const char* kind);

// Puts a work folder in the catalogue folder's place in one atomic exchange and deletes the old
// catalogue. A file system that cannot exchange gets two renames, the first undone when the
// second fails. On failure the catalogue is as it was, the folder is removed, and the error thrown.
void Swap_In_Catalogue(const std::string& folder);

// Whether the old catalogue's folder, once exchanged, is removed by a process of its own while
// the caller goes on (the programs turn this on), or before the swap returns (the default). A
// removal cut short leaves a work folder that Recover_Catalogue_Folder deletes.
void Set_Remove_Old_Catalogue_In_Background(bool background);

// Whether a killed swap left the catalogue parked beside a missing or empty catalogue folder:
// Recover_Catalogue_Folder, under the lock, puts it back.
bool Catalogue_Folder_Parked();

// Run with the catalogue lock held, before the catalogue is loaded: puts back a catalogue folder
// that a killed swap left parked (only a file system without an atomic exchange can leave one)
// and deletes the work folders that killed restores and repairs left beside the catalogue folder.
void Recover_Catalogue_Folder();

} // namespace zavrin
