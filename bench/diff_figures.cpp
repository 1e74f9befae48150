// The parts of an update beyond a plain add: loading the stored disk's tables and comparing them
// with a new reading (here the same tables loaded twice, the worst case: every file is paired).
// Prints each part's time (best of three).
//
// usage: diff_figures DB DISK_ID

#include "app/U_CD_Const.h"
#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Dm_Disk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace zavrin;

namespace {

double Seconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::unique_ptr<TDm_Disk> Load(int id) {
    auto m = std::make_unique<TDm_Disk>();
    m->Folders_T.Open();
    m->Files_T.Open();
    m->Folders_T.LoadFromFile(Folders_File_Name(id));
    m->Files_T.LoadFromFile(Files_File_Name(id));
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: diff_figures DB DISK_ID\n");
        return 2;
    }
    Set_DB_Path(argv[1]);
    const int id = std::atoi(argv[2]);
    const double load = Seconds([&] { Load(id); });
    auto a = Load(id), b = Load(id);
    size_t kept = 0;
    const double compare = Seconds([&] { kept = Compare_Disk_Tables(*a, *b).Kept_Files.size(); });
    std::printf("load of the stored tables %.3f s, comparison %.3f s (%zu files paired)\n", load, compare,
                kept);
    return 0;
}
