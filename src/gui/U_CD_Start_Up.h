#pragma once
// The program's start-up steps before any window, and its shutdown after the message loop.

#include <string>

namespace zavrin {

// Settles the folders, opens the settings file and the selected language file and makes sure the
// catalogue folder exists. False, after telling the user, when the program must end.
bool Start_Up(const std::string& program_folder);
// Releases in order: the catalogue and its disk modules, the file-type icons, the
// language file, then the settings file.
void Shut_Down();

} // namespace zavrin
