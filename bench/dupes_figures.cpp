// The parts of a search for duplicates over a catalogue: reading every disk's tables and
// checksums, then finding the sets; prints both times.
//
// usage: dupes_figures DB_DIR

#include "app/U_CD_Const.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Hash_Table.h"
#include "verify/U_CD_Dupes.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace zavrin;

// Loads the catalogue, gathers the disk ids, then collects each disk's tables and checksums into a
// list that the search for duplicates takes as a whole. Three clock readings separate the two
// phases, and loading the catalogue itself counts towards the first.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dupes_figures DB_DIR\n");
        return 2;
    }
    std::string db = argv[1];
    if (!db.ends_with('/')) db += '/';
    Set_DB_Path(db);
    const auto t0 = std::chrono::steady_clock::now();
    Load_Catalogue();
    TDM& dm = DM();
    std::vector<int32_t> ids;
    for (int p = 0, n = dm.CD_T.Storage_Count(); p < n; ++p) ids.push_back(dm.CD_T.Integer_At(dm.CD_TId, p));
    // Sized once before the loop because disks keeps pointers to the elements; growing the vector
    // later would move them and leave those pointers dangling.
    std::vector<THash_Table> hashes(ids.size());
    std::vector<TDupe_Disk> disks;
    int64_t files = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        TDm_Disk* tables = Get_Disk_Module(ids[i]);
        // A disk without a module is left out, so the number of disks printed can be lower than
        // the number of ids.
        if (!tables) continue;
        Load_Hash_Table(Hashes_File_Name(ids[i]), *tables, hashes[i]);
        disks.push_back({ids[i], tables, &hashes[i]});
        files += tables->Files_T.Storage_Count();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const std::vector<TDupe_Set> sets = Find_Duplicates(disks, 0);
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("%lld files on %zu disks: tables and checksums read in %.3f s, %zu sets found in %.3f s\n",
                static_cast<long long>(files), disks.size(), std::chrono::duration<double>(t1 - t0).count(),
                sets.size(), std::chrono::duration<double>(t2 - t1).count());
    Close_Catalogue();
    return 0;
}
