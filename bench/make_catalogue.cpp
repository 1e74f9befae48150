// Builds the search benchmark's data: a tree of empty files (200 disks, 5,000 files and about
// 450 folders each, names from a small vocabulary with some Cyrillic) under OUT/tree, and a
// catalogue of the same tree under OUT/db made by the real scan, one disk per top folder.
//
// usage: make_catalogue OUT [DISKS]

#include "U_CD_Folder_Reader.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace zavrin;
namespace fs = std::filesystem;

namespace {

const char* const Words[] = {"Summer",  "winter",  "Report",  "budget", "Track",  "live",
                             "Concert", "draft",   "Family",  "party",  "Garden", "notes",
                             "Scan",    "invoice", "Trip",    "backup", "Beach",  "school",
                             "Wedding", "Project", "Meeting", "video",  "Letter", "old"};
const char* const Cyrillic[] = {"Отпуск", "Дача", "Музыка", "Фото", "Документы", "Свадьба", "Работа", "Лето"};
const char* const Exts[] = {".jpg", ".JPG", ".png", ".mp3",  ".mpg", ".avi", ".txt", ".html",
                            ".htm", ".pdf", ".doc", ".docx", ".cpp", ".h",   ".zip", ".iso"};
const char* const Folder_Words[] = {"Music", "Photos", "Documents", "Projects", "Backup", "Archive",
                                    "Video", "Work",   "Old",       "New",      "Misc",   "Sources"};

struct TGen {
    std::mt19937 rng{20261215};
    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    template <size_t N> const char* From(const char* const (&list)[N]) { return list[Pick(int(N))]; }

    std::string Folder_Name(int index) {
        if (Pick(10) == 0) return std::string(From(Cyrillic)) + " " + std::to_string(2000 + Pick(25));
        return std::string(From(Folder_Words)) + "_" + std::to_string(index);
    }
    std::string File_Name(int index) {
        char text[160];
        switch (Pick(10)) {
        case 0:
        case 1:
            std::snprintf(text, sizeof text, "IMG_%04d.JPG", Pick(10000));
            break;
        case 2:
            std::snprintf(text, sizeof text, "%s_%d_%03d%s", From(Cyrillic), 2000 + Pick(25), index % 1000,
                          From(Exts));
            break;
        case 3:
            std::snprintf(text, sizeof text, "track%02d.mp3", Pick(30));
            break;
        default:
            std::snprintf(text, sizeof text, "%s %s %d%s", From(Words), From(Words), Pick(1000), From(Exts));
            break;
        }
        return text;
    }
};

void Touch(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

void Make_Disk_Tree(TGen& gen, const fs::path& root, int files) {
    std::vector<fs::path> folders{root};
    int made = 0;
    for (int a = 0; a < 10; ++a) {
        const fs::path top = root / gen.Folder_Name(made++);
        fs::create_directory(top);
        folders.push_back(top);
        for (int b = 0; b < 6; ++b) {
            const fs::path mid = top / gen.Folder_Name(made++);
            fs::create_directory(mid);
            folders.push_back(mid);
            for (int c = 0; c < 6; ++c) {
                const fs::path low = mid / gen.Folder_Name(made++);
                if (fs::create_directory(low)) folders.push_back(low);
            }
        }
    }
    for (int i = 0; i < files; ++i) Touch(folders[size_t(gen.Pick(int(folders.size())))] / gen.File_Name(i));
}

class TQuiet_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
    bool Cancelled() const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_catalogue OUT [DISKS]\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const int disks = argc > 2 ? std::atoi(argv[2]) : 200;
    const int files_per_disk = 5000;
    fs::remove_all(out / "tree");
    fs::remove_all(out / "db");
    fs::create_directories(out / "tree");
    fs::create_directories(out / "db");

    TGen gen;
    for (int d = 0; d < disks; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "disk%03d", d);
        fs::create_directory(out / "tree" / name);
        Make_Disk_Tree(gen, out / "tree" / name, files_per_disk);
    }

    Set_DB_Path((out / "db").string() + "/");
    Load_Catalogue();
    TQuiet_Progress progress;
    for (int d = 0; d < disks; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "disk%03d", d);
        auto medium = Open_Folder_Medium((out / "tree" / name).string());
        if (!medium) return 1;
        T_Disk_Params params;
        params.Name = std::string("Disk ") + name;
        params.Heading_ID = 1;
        params.CD_SN = d + 1;
        if (Add_Disk_To_Base(params, *medium, progress) < 0) return 1;
        Drop_All_Disk_Modules();
    }
    Save_Disks();
    Close_Catalogue();
    std::printf("%d disks of %d files under %s\n", disks, files_per_disk, out.c_str());
    return 0;
}
