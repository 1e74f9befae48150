#pragma once
// What the core needs to know of processes and of this program's place on the system.

#include <string>

namespace zavrin {

int Process_Id();
// True only when no process of that id exists any more (not when it merely belongs to another user).
bool Process_Gone(long pid);
// The running program's file, empty when the system does not tell.
std::string Program_File();
// The system's folder for temporary files ("/tmp" when none is set).
std::string System_Temp_Folder();

} // namespace zavrin
