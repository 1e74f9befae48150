// The whole check of a catalogue against the reference of loading every one of its table files
// once into the table engine; prints both times and their ratio (best of three each).
//
// usage: check_figures DB   (a catalogue folder, e.g. the one bench/make_catalogue makes)

#include "app/U_CD_Const.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_figures DB\n");
        return 2;
    }
    Set_DB_Path(argv[1]);
    size_t rows = 0, findings = 0;
    const double load = Seconds([&] {
        rows = 0;
        TDM dm;
        dm.Heading_T.LoadFromFile(Group_File_Name());
        dm.CD_T.LoadFromFile(Cd_File_Name());
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            const std::string name = entry.path().filename().string();
            TDm_Disk module;
            if (name.starts_with("folders_")) {
                module.Folders_T.LoadFromFile(entry.path());
                rows += size_t(module.Folders_T.RecordCount());
            } else if (name.starts_with("files_")) {
                module.Files_T.LoadFromFile(entry.path());
                rows += size_t(module.Files_T.RecordCount());
            }
        }
    });
    const double check = Seconds([&] { findings = Check_Catalogue(true).size(); });
    std::printf("rows %zu, findings %zu\nload all tables %.3f s\ncheck %.3f s\nratio check/load %.2f\n", rows,
                findings, load, check, check / load);
    return 0;
}
