#pragma once
// Folder listings of a mounted volume or of any folder, read through the operating system.

#include "reading/U_CD_Copy_Source.h"
#include "reading/U_CD_Medium.h"

#include <memory>
#include <string>

namespace zavrin {

// A reader over the folder at path (symbolic links below it are listed, never followed).
// Null when path is not a folder that can be opened.
std::unique_ptr<TMedium_Reader> Open_Folder_Medium(const std::string& path);

// The files below the folder at path for copying. Every name below it is opened relative to its
// folder without following symbolic links, so nothing outside the folder is ever read; links are
// given as links. Null when path is not a folder that can be opened.
std::unique_ptr<TCopy_Source> Open_Folder_Copy_Source(const std::string& path);

} // namespace zavrin
