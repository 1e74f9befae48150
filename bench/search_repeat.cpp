// Repeated searches inside one process, as the program runs them: the first search of each
// query maps the disks' search indexes (or builds them from the table files), the following ones
// use what the first kept.
//
// usage: search_repeat DB_FOLDER RUNS QUERY...
// QUERY is TEXT, TEXT/f (folders too) or .EXT (an extension filter). Prints one line per query:
// query, hits, first search ms, median of the repeated searches ms, fastest ms; then the memory
// kept against the size of the table files, and the process's resident memory after loading the
// catalogue and after its first search (kB).

#include "app/U_CD_Const.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zavrin;
using TClock = std::chrono::steady_clock;

namespace {

double Search_Ms(const T_Search_Params& params) {
    TSearch_Listener quiet;
    const auto start = TClock::now();
    Search_Running = true;
    Search_In_Disks(params, 0, -1, quiet);
    Search_Running = false;
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Resident memory now, kB.
long Resident_Kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: search_repeat DB_FOLDER RUNS QUERY...\n");
        return 2;
    }
    const std::string db = std::filesystem::absolute(argv[1]).string() + "/";
    const int runs = std::max(1, std::atoi(argv[2]));
    Set_DB_Path(db);
    Load_Catalogue();
    const long loaded_kb = Resident_Kb();
    long searched_kb = -1;
    size_t kept = 0; // the most any query kept
    for (int q = 3; q < argc; ++q) {
        std::string query = argv[q];
        T_Search_Params params;
        if (query.size() > 2 && query.ends_with("/f")) {
            params.Search_Folders = true;
            params.Name_Parts = query.substr(0, query.size() - 2);
        } else if (query.starts_with(".")) {
            params.Extensions = query;
        } else {
            params.Name_Parts = query;
        }
        // Each query starts from nothing kept, as a program that was just started.
        Clear_Search_Cache();
        const double first = Search_Ms(params);
        kept = std::max(kept, Search_Cache_Bytes());
        if (searched_kb < 0) searched_kb = Resident_Kb();
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(Search_Ms(params));
        std::sort(times.begin(), times.end());
        std::printf("%s\t%d\t%.2f\t%.2f\t%.2f\n", query.c_str(), Found_Count(), first,
                    times[times.size() / 2], times.front());
    }
    uintmax_t table_bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(db)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("folders_") || name.starts_with("files_")) table_bytes += entry.file_size();
    }
    std::printf("kept\t%zu\ttables\t%ju\n", kept, table_bytes);
    std::printf("resident\t%ld\t%ld\n", loaded_kb, searched_kb);
    Close_Catalogue();
    return 0;
}
