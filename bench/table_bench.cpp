// Table engine figures: save, load, file size and memory of a one-million-row file table, and
// the scan's keep-sorted append pattern. Prints figures; the targets are load and save under
// 1 s each and a loaded table below twice its file size.

#include "store/U_CD_Dm_Disk.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zavrin;
namespace fs = std::filesystem;

namespace {

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The second number in statm counts resident pages, so it is multiplied by the page size. If the
// file cannot be opened both counts stay 0 and the result is 0.
long Rss_Bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The length includes the ".dat" ending: a draw of 0 gives 10 characters, 6 random and 4 fixed,
// and a draw of 30 gives 40. The array's size counts its closing zero byte, so 1 is taken off to
// keep that byte out of the names.
std::string Random_Name(std::mt19937& rng) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";
    const int len = 10 + static_cast<int>(rng() % 31);
    std::string s;
    for (int i = 0; i < len - 4; ++i) s += letters[rng() % (sizeof letters - 1)];
    return s + ".dat";
}

// Builds the table, saves it to memory and to the file, then loads the file into a second table
// and reads that one by folder and by position. The fixed seed gives the same rows on every run,
// so that figures of two runs can be compared.
void Big_Table(const fs::path& file) {
    constexpr int Rows = 1'000'000;
    std::mt19937 rng(1);
    {
        // The built table lives only inside this block: it is destroyed before the memory baseline
        // for the loaded one is taken.
        TDm_Disk disk;
        disk.Files_T.Open();
        int32_t folder = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Rows; ++i) {
            // About one row in 20 moves on to a higher id, by 1 to 3, so a folder holds some 20
            // files and some ids are stepped over. The ids never go down, which keeps each
            // folder's rows together; the browsing below depends on that.
            if (rng() % 20 == 0) folder += 1 + static_cast<int32_t>(rng() % 3); // ascending runs
            disk.Files_T.Append();
            disk.Files_TFolder_ID->SetAsInteger(folder);
            disk.Files_TName->SetAsString(Random_Name(rng));
            disk.Set_File_Size(static_cast<int64_t>(rng() % 5'000'000'000LL));
            // A whole day from 40000 to 44999 plus a time in 1/43200 parts of a day, which are
            // steps of two seconds.
            disk.Files_TFile_Date->SetAsDateTime(40000.0 + (rng() % 5000) + (rng() % 43200) / 43200.0);
            disk.Files_TAttr->SetAsInteger(32);
            disk.Files_T.Post();
        }
        std::printf("build %d rows by Append/Post: %.3f s\n", Rows, Seconds_Since(start));
        const auto image = std::chrono::steady_clock::now();
        std::vector<uint8_t> bytes;
        disk.Files_T.SaveToStream(bytes);
        std::printf("save to memory: %.3f s\n", Seconds_Since(image));
        bytes = {};
        const auto save = std::chrono::steady_clock::now();
        disk.Files_T.SaveToFile(file);
        std::printf("save to file (with fsync): %.3f s\n", Seconds_Since(save));
    }
    const auto file_size = static_cast<double>(fs::file_size(file));
    std::printf("file size: %.1f MB\n", file_size / 1e6);

    // Taken before the second table is even opened, so the memory of opening it counts too. The
    // load timer starts only after Open and leaves that out.
    const long rss_before = Rss_Bytes();
    TDm_Disk loaded;
    loaded.Files_T.Open();
    const auto load = std::chrono::steady_clock::now();
    loaded.Files_T.LoadFromFile(file);
    const double load_s = Seconds_Since(load);
    const long rss_after = Rss_Bytes();
    std::printf("load: %.3f s (%d rows)\n", load_s, loaded.Files_T.RecordCount());
    std::printf("memory of the loaded table (RSS delta): %.1f MB = %.2f x file size\n",
                (rss_after - rss_before) / 1e6, (rss_after - rss_before) / file_size);

    // Browsing: the files of 1000 folders, each found by Locate on Folder_ID and read on.
    const auto browse = std::chrono::steady_clock::now();
    size_t listed = 0;
    for (int32_t folder = 0; folder < 1000 * 40; folder += 40) {
        // An id the build stepped over has no rows: Locate fails and the loop goes on with the
        // next id. Otherwise the inner loop reads from the found row until another folder's row or
        // the end of the table.
        if (!loaded.Files_T.Locate("Folder_ID", folder)) continue;
        for (; !loaded.Files_T.Eof() && loaded.Files_TFolder_ID->AsInteger() == folder; loaded.Files_T.Next())
            ++listed;
    }
    std::printf("browse 1000 folders (Locate + Next): %.3f s (%zu files)\n", Seconds_Since(browse), listed);

    // One linear pass over a column, as a search does.
    const auto pass = std::chrono::steady_clock::now();
    size_t hits = 0;
    const int n = loaded.Files_T.Storage_Count();
    // Goes by position and reads the one column directly, with no Locate or Next. The printed hit
    // count also gives the loop a result that is used, so the compiler cannot drop it.
    for (int p = 0; p < n; ++p)
        if (loaded.Files_T.String_At(loaded.Files_TName, p).find("abc") != std::string_view::npos) ++hits;
    std::printf("linear name pass: %.3f s (%zu hits)\n", Seconds_Since(pass), hits);
}

// The scan: depth first, directory order, folder rows kept sorted by Parent_ID and file rows by
// Folder_ID; each folder's totals are written back through Locate by ID + Edit + Post.
void Scan_Pattern(const fs::path& dir) {
    // The file limit is shared by all levels of the recursion: every entry loop tests it, so once
    // it is reached the open folders only write their totals and return.
    constexpr int Files = 200'000;
    std::mt19937 rng(2);
    TDm_Disk disk;
    disk.Folders_T.Open();
    disk.Files_T.Open();
    // The sorted fields are set while both tables are empty and before the timer starts, so the
    // cost of keeping the order falls wholly on the timed appends.
    disk.Folders_T.SetSortedField("Parent_ID");
    disk.Files_T.SetSortedField("Folder_ID");
    int files = 0, folders = 0;
    const auto start = std::chrono::steady_clock::now();
    // Held in a std::function because the lambda calls itself. It works on this function's locals
    // by reference and must not outlive them.
    std::function<void(int32_t, int)> scan = [&](int32_t id, int depth) {
        int64_t size = 0;
        int32_t sub_folders = 0, sub_files = 0;
        const int entries = 5 + static_cast<int>(rng() % 20);
        for (int e = 0; e < entries && files < Files; ++e) {
            // One entry in four becomes a folder while the depth is below 8. At depth 8 only files
            // are made, which bounds the recursion.
            if (depth < 8 && rng() % 4 == 0) {
                disk.Folders_T.Append();
                disk.Folders_TParent_ID->SetAsInteger(id);
                disk.Folders_TFolder_Name->SetAsString(Random_Name(rng));
                disk.Folders_TAttr->SetAsInteger(16);
                disk.Folders_TFolder_Date->SetAsDateTime(41000.5);
                disk.Folders_T.Post();
                ++folders;
                // The ID is never set here, so this reads back the one the table gave the new row.
                // It must be read before the recursion, which appends rows of its own and moves
                // the cursor away.
                const int32_t child = disk.Folders_TID->AsInteger();
                const int files_before = files;
                scan(child, depth + 1);
                sub_folders += 1;
                // Adds the files of the whole branch below: with 100 files before the call and 130
                // after it, 30 are added. The folder count and the size, in contrast, cover only
                // the direct entries.
                sub_files += files - files_before;
            } else {
                const int64_t file_size = rng() % 10'000'000;
                disk.Files_T.Append();
                disk.Files_TFolder_ID->SetAsInteger(id);
                disk.Files_TName->SetAsString(Random_Name(rng));
                disk.Files_TAttr->SetAsInteger(32);
                disk.Set_File_Size(file_size);
                disk.Files_TFile_Date->SetAsDateTime(41000.25);
                disk.Files_T.Post();
                ++files;
                ++sub_files;
                size += file_size;
            }
        }
        // The calls for the subfolders left the cursor on other rows, so the folder's own row is
        // looked up again before Edit. If no row has this ID, the totals are dropped.
        if (disk.Folders_T.Locate("ID", id)) {
            disk.Folders_T.Edit();
            disk.Set_Folder_Size(size);
            disk.Folders_TSub_Folders->SetAsInteger(sub_folders);
            disk.Folders_TSub_Files->SetAsInteger(sub_files);
            disk.Folders_T.Post();
        }
    };
    while (files < Files) scan(0, 0);
    const double build = Seconds_Since(start);
    const auto save = std::chrono::steady_clock::now();
    disk.Folders_T.SaveToFile(dir / "folders_1.dat");
    disk.Files_T.SaveToFile(dir / "files_1.dat");
    std::printf("scan pattern: %d files, %d folders, appends + locates + edits %.3f s, save %.3f s\n", files,
                folders, build, Seconds_Since(save));
}

} // namespace

// The process id in the folder name keeps two runs at the same time apart. The times are only
// printed, not compared with the targets, so a slow run also returns 0.
int main() {
    const fs::path dir = fs::temp_directory_path() / ("zavrin_table_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Big_Table(dir / "files_big.dat");
    Scan_Pattern(dir);
    fs::remove_all(dir);
    return 0;
}
