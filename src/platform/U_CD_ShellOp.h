#pragma once
// Starting programs and the desktop's opener for files, folders and addresses. Programs are
// started from an argument vector, never through a shell, and are not waited for: the caller
// goes on at once (the window stays responsive) and the ended program is reaped in the background.

#include <functional>
#include <string>
#include <vector>

namespace zavrin {

// Starts argv[0] (looked up on PATH when it holds no "/") with the arguments, in folder when it
// is not empty. False with error set when it could not be started.
bool Run_Program(const std::vector<std::string>& argv, const std::string& folder, std::string& error,
                 std::function<void()> when_ended = {});

// A program file: a regular file with execute permission that holds machine code or starts
// with "#!". (Discs often mark every file executable, so the permission alone says little.)
bool Is_Program_File(const std::string& path);

// Runs a program file in its own folder; opens anything else (a document, a folder) with the
// desktop's opener. False, with the reason shown by Show_Info, when nothing could be started.
// when_program_ends is called (on another thread) when a program run directly has ended; the
// opener's programs give no such sign, so it is never called for them.
bool Run_File(const std::string& path, std::function<void()> when_program_ends = {});

// A private folder in the system's temporary folder for a file taken out of an image to be run
// (its name carries this process's id); empty when none can be made.
std::string Make_Run_Folder(const std::string& temp_folder);
// Removes the run folders of this user that a process no longer running left behind.
void Remove_Stale_Run_Folders(const std::string& temp_folder);

// Opens a folder in the file manager, or an address in the browser, with the desktop's opener.
// False, with the reason shown by Show_Info, when the opener could not be started.
bool Open_In_Explorer(const std::string& target);

// Tests replace the starting of programs: the hook gets the argument vector and the folder and
// says whether it started. An empty hook restores the real start.
using TRun_Hook = std::function<bool(const std::vector<std::string>& argv, const std::string& folder)>;
void Set_Run_Hook(TRun_Hook hook);

} // namespace zavrin
