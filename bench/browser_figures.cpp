// Figures of the browser's core work: one folder of 100,000 entries listed and sorted by each
// column, and (with a folder given) a catalogue of 1,000 disks written there for the start-up figure
// that browser_bench.sh measures with the program itself.
//
//   browser_figures [CATALOGUE_DIR]

#include "../tests/core/Test_Medium.h"
#include "../tests/core/Test_Support.h"

#include "app/U_CD_Const.h"
#include "browse/U_CD_File_Items_Array.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace zavrin;
using test::TNode;

namespace {

// Fills a scratch catalogue with one large folder held in memory, fetches the disk's module again
// and times listing plus sorting for four columns in both directions. With an argument it then
// writes a second catalogue of many small disks at that path. Both parts set the catalogue path,
// load, add disks through the scan, save and close, so the first has to be closed before the
// second starts.
double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* const Extensions[] = {".jpg", ".mp3", ".txt", ".pdf", ".zip", ".iso", ".cpp", ""};

void Listing_Figures(const std::string& db) {
    Set_DB_Path(db);
    Load_Catalogue();
    std::vector<TNode> entries;
    for (int i = 0; i < 100000; ++i) {
        // 7919 has no common factor with 100000, so the numbers form a shuffled permutation: 0,
        // 7919, 15838, and at i = 13 it wraps to 2947. Each number occurs once, which keeps the
        // names distinct and out of order. The largest product, about 792 million, still fits an
        // int.
        const std::string name = "entry " + std::to_string((i * 7919) % 100000) + Extensions[i % 8];
        // Only 5000 different days occur, so 20 entries share each date and the sort by date has
        // many ties to settle.
        const int64_t mtime = 1300000000 + int64_t(i % 5000) * 86400;
        if (i % 10 == 0)
            entries.push_back(TNode::Folder(name, {}, mtime));
        else
            entries.push_back(TNode::File(name, uint64_t(i) * 37 % 100000000, mtime));
    }
    test::TMemory_Medium medium(TNode::Root(std::move(entries)));
    test::TCounting_Progress progress;
    T_Disk_Params params;
    params.Name = "Big";
    params.Heading_ID = 1;
    const int32_t disk = Add_Disk_To_Base(params, medium, progress);
    Save_Disks();
    Drop_All_Disk_Modules();
    TDm_Disk* module = Get_Disk_Module(disk);

    TFile_Items items;
    const char* const columns[] = {"name", "size", "type", "date"};
    double worst = 0;
    // The sort column also indexes columns, so that array has to follow the order of TSort_Column.
    for (int column = scName; column <= scDate; ++column)
        for (bool descending : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            // The list is filled again inside the timed part, so no sort starts from the order the
            // previous one left.
            items.Fill_Folder_Items(*module, 0);
            items.Sort_Items(static_cast<TSort_Column>(column), descending);
            const double took = Seconds_Since(start);
            worst = std::max(worst, took);
            std::printf("list+sort 100000 entries by %s %s: %.3f s\n", columns[column],
                        descending ? "desc" : "asc", took);
        }
    std::printf("list+sort worst: %.3f s (goal < 0.2 s)\n", worst);
    Close_Catalogue();
}

void Make_Catalogue(const std::string& db) {
    std::filesystem::create_directories(db);
    Set_DB_Path(Join_Path(db, ""));
    Load_Catalogue();
    const auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < 1000; ++d) {
        std::vector<TNode> folders;
        // The size of file.txt differs from disk to disk, 1000 to 1999 bytes, while photo.jpg is
        // the same on all of them.
        for (int f = 0; f < 5; ++f)
            folders.push_back(TNode::Folder("folder " + std::to_string(f),
                                            {TNode::Folder("inner"), TNode::File("file.txt", 1000 + d),
                                             TNode::File("photo.jpg", 200000)}));
        test::TMemory_Medium medium(TNode::Root(std::move(folders)));
        test::TCounting_Progress progress;
        T_Disk_Params params;
        params.Name = "Disk " + std::to_string(d + 1);
        params.Heading_ID = 1;
        params.Used_Size = 201000 * 5;
        Add_Disk_To_Base(params, medium, progress);
    }
    Save_Disks();
    Close_Catalogue();
    std::printf("catalogue of 1000 disks written in %.2f s\n", Seconds_Since(start));
}

} // namespace

int main(int argc, char** argv) {
    test::TTemp_Dir scratch;
    Listing_Figures(scratch.Str());
    if (argc > 1) Make_Catalogue(argv[1]);
    return 0;
}
