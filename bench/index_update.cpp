// Times the search index update that adding a disk ends with: the disk's index built from its
// table files and written, and the summary of all disks rewritten.
//
// usage: index_update DB_FOLDER DISK_ID   prints the milliseconds it took

#include "app/U_CD_Const.h"
#include "search/U_CD_Search_Index_File.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zavrin;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: index_update DB_FOLDER DISK_ID\n");
        return 2;
    }
    Set_DB_Path(std::filesystem::absolute(argv[1]).string() + "/");
    const auto start = std::chrono::steady_clock::now();
    const bool done = search_index::Update_Disk_Index(std::atoi(argv[2]));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
        std::fprintf(stderr, "index_update: the index could not be written\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
