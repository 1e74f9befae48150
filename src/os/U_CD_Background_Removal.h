#pragma once
// Removing a large folder tree without keeping the user waiting: on file systems that discard
// freed blocks at once, deleting a few hundred megabytes of table files takes longer than
// unpacking them.

#include <string>

namespace zavrin {

// Starts removing the folder and all it holds in a process of its own and returns at once; the
// removal goes on after this process ends. False when no process could be started: the caller
// then removes the folder itself. The path is passed as one argument, never through a shell's
// parsing, so any name is safe.
bool Start_Folder_Removal(const std::string& folder);

} // namespace zavrin
