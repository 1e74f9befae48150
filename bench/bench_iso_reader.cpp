// Walks an ISO image through the ISO reader, as the scan would, and prints entries per second.
// Usage: bench_iso_reader IMAGE [ROUNDS]

#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Volume_Id.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zavrin;

// Each walk opens the image anew, so the cost of opening it is part of the measured time. The walk
// keeps a stack of open listings: the top one is advanced, a folder puts its own listing above it,
// and a finished one is popped so that its parent goes on where it stopped. Main repeats this and
// divides the elapsed time by the rounds.
static size_t Walk_Once(const char* path) {
    auto reader = Open_Iso_Medium(Open_File_Source(path));
    if (!reader) return 0;
    std::vector<std::unique_ptr<TFolder_Listing>> stack;
    if (auto root = reader->Open_Root()) stack.push_back(std::move(root));
    size_t count = 0;
    TMedium_Entry e;
    while (!stack.empty()) {
        if (!stack.back()->Next(e)) {
            stack.pop_back();
            continue;
        }
        ++count;
        if (e.Is_Folder)
            if (auto sub = stack.back()->Open_Folder(e)) stack.push_back(std::move(sub));
    }
    return count;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [ROUNDS]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (auto src = Open_File_Source(argv[1])) {
        if (auto info = Identify_Volume(*src))
            std::printf("volume\t%s\t%s\t%s\n", info->Label.c_str(), Serial_Str(info->Serial).c_str(),
                        info->File_System.c_str());
    }
    size_t entries = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) entries = Walk_Once(argv[1]);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    std::printf("entries\t%zu\nseconds_per_walk\t%.4f\nentries_per_second\t%.0f\n", entries, secs,
                secs > 0 ? entries / secs : 0.0);
    // No entries gives exit code 1, which covers an image that could not be opened as well as an
    // empty one.
    return entries ? 0 : 1;
}
