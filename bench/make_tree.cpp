// Builds a synthetic medium for the benchmarks: a folder tree with realistic names, sparse files
// of varied sizes and dates. Deterministic for a given seed.
//
//   make_tree DIR FILES FOLDERS [SEED]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Creates the folders first, collecting the paths that were really made, and then scatters files
// over them. Names, places, sizes and times are drawn from one generator in a fixed order, so a
// change in the number of draws shifts everything after it. A name that cannot be created is
// skipped and the run goes on.
const char* const Words[] = {"photo",     "holiday", "report",  "invoice", "music",   "track",     "album",
                             "backup",    "project", "draft",   "summer",  "winter",  "family",    "video",
                             "scan",      "letter",  "budget",  "notes",   "archive", "manual",    "setup",
                             "driver",    "season",  "episode", "lecture", "thesis",  "chapter",   "final",
                             "old",       "new",     "Фото",    "отпуск",  "музыка",  "документы", "отчёт",
                             "Übersicht", "Größe",   "été",     "naïve",   "写真"};
const char* const Extensions[] = {".jpg",  ".jpeg", ".png", ".mp3", ".flac", ".avi", ".mkv",
                                  ".mp4",  ".txt",  ".doc", ".pdf", ".xls",  ".zip", ".iso",
                                  ".html", ".htm",  ".exe", ".dll", ".cpp",  ".h",   ""};

std::string Make_Name(std::mt19937& rng, bool folder) {
    std::uniform_int_distribution<size_t> word(0, std::size(Words) - 1);
    std::uniform_int_distribution<int> parts(1, 3), number(0, 9999);
    std::string name;
    // The countdown sets the separators: with three parts, i is 3, 2, 1 and the result looks like
    // photo holiday_report; with two parts the only separator is an underscore.
    for (int i = parts(rng); i > 0; --i)
        name += std::string(name.empty() ? "" : (i % 2 ? "_" : " ")) + Words[word(rng)];
    if (rng() % 3 == 0) name += " " + std::to_string(number(rng));
    if (!folder) name += Extensions[rng() % std::size(Extensions)];
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_tree DIR FILES FOLDERS [SEED]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const long files = std::atol(argv[2]), folders = std::atol(argv[3]);
    std::mt19937 rng(argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1u);
    std::filesystem::create_directories(root);

    // Folders hang under a random earlier folder, so the tree is bushy with some depth.
    std::vector<std::filesystem::path> dirs{root};
    for (long i = 0; i < folders; ++i) {
        // One folder in four goes straight under the root. The rest pick a parent from the newer
        // half once there are more than 8: with 100 folders, positions 50 to 99. This favours
        // recent folders and so gives depth.
        std::uniform_int_distribution<size_t> pick(dirs.size() > 8 ? dirs.size() / 2 : 0, dirs.size() - 1);
        std::filesystem::path dir = dirs[rng() % 4 == 0 ? 0 : pick(rng)] / Make_Name(rng, true);
        // A name already taken makes mkdir fail and is not listed, so fewer folders than requested
        // can result.
        if (::mkdir(dir.c_str(), 0755) == 0) dirs.push_back(dir);
    }
    // The median is e to the power of 11, about 60,000 bytes, with a long tail of very large files
    // that is cut at 8e9 below.
    std::lognormal_distribution<double> size(11.0, 2.5);
    std::uniform_int_distribution<int64_t> when(946684800, 1767225600); // 2000 .. 2026
    for (long i = 0; i < files; ++i) {
        std::filesystem::path file = dirs[rng() % dirs.size()] / Make_Name(rng, false);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        // Setting the length without writing data keeps the file sparse, so large sizes take
        // hardly any disk space.
        if (::ftruncate(fd, static_cast<off_t>(std::min(size(rng), 8e9))) != 0) std::perror("ftruncate");
        // Access time first, then modification time, each drawn separately. They are set after the
        // resize, which would otherwise replace the modification time with the present.
        struct timespec times[2] = {{when(rng), 0}, {when(rng), 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    std::printf("%zu folders, %ld files under %s\n", dirs.size() - 1, files, root.c_str());
    return 0;
}
