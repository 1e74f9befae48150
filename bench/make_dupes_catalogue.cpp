// Builds the duplicates benchmark's catalogue: 200 disks of 5,000 files each (1,000,000 files),
// sizes, names and dates drawn so that many files agree, every other disk with a checksum table.
//
// usage: make_dupes_catalogue DB_DIR

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

using namespace zavrin;

// Empties the target folder, then builds each disk's file table directly, without a medium to
// scan, and hands it over as a finished scan result. All files sit in folder 0. The generator has
// a fixed seed and runs on across the disks, so names, sizes and dates come from the same small
// ranges everywhere and coincide often.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dupes_catalogue DB_DIR\n");
        return 2;
    }
    std::string db = argv[1];
    if (!db.ends_with('/')) db += '/';
    std::filesystem::remove_all(db);
    std::filesystem::create_directories(db);
    Set_DB_Path(db);
    Load_Catalogue();
    std::mt19937_64 rng(5);
    constexpr int Disks = 200, Files = 5000;
    for (int d = 0; d < Disks; ++d) {
        TScan_Result scan;
        scan.Module = std::make_unique<TDm_Disk>();
        TDm_Disk& m = *scan.Module;
        m.Folders_T.Open();
        m.Files_T.Open();
        for (int f = 0; f < Files; ++f) {
            const int64_t size = 1 + int64_t(rng() % 200000);
            m.Files_T.Append();
            m.Files_TFolder_ID->SetAsInteger(0);
            // With 5000 files and only 3000 possible names, names also repeat within a single
            // disk.
            m.Files_TName->SetAsString("file_" + std::to_string(rng() % 3000) + ".dat");
            m.Set_File_Size(size);
            m.Files_TFile_Date->SetAsDateTime(45000 + double(rng() % 20));
            m.Files_T.Post();
            scan.Files_Size += size;
            if (d % 2 == 0)
                scan.Hashes.Entries.push_back(
                    {m.Files_TID->AsInteger(), THash_State::Hashed, {uint64_t(size), rng() % 2}, 0, {}});
        }
        scan.Has_Hashes = d % 2 == 0;
        T_Disk_Params params;
        params.Name = "disk " + std::to_string(d + 1);
        params.Heading_ID = 1;
        params.CD_SN = d + 1;
        params.Used_Size = scan.Files_Size;
        Store_Scanned_Disk(params, scan);
    }
    Close_Catalogue();
    std::printf("%d disks, %d files\n", Disks, Disks * Files);
    return 0;
}
