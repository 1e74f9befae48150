#pragma once
// Where one folder lies in the catalogue: shared by the browser, which shows it, and the search,
// which reports it for each hit.

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

// One folder to show: the folder itself first in Folder_Ids, then its parents, then 0 for the root.
struct TFolderPath {
    int32_t Group_Id = 0;
    int32_t Disk_Id = 0;
    std::vector<int32_t> Folder_Ids;
    std::string Path_Text; // "/a/b"
};

} // namespace zavrin
