// Walks a folder tree with the folder reader, depth first as the scan does, and prints the
// counts. bench/folder_walk.sh times it against find over the same tree.

#include "U_CD_Folder_Reader.h"

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    auto reader = zavrin::Open_Folder_Medium(argv[1]);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::unique_ptr<zavrin::TFolder_Listing>> stack;
    stack.push_back(reader->Open_Root());
    if (!stack.back()) return 1;
    unsigned long long files = 0, folders = 0, bytes = 0;
    zavrin::TMedium_Entry e;
    while (!stack.empty()) {
        if (!stack.back()->Next(e)) {
            stack.pop_back();
            continue;
        }
        if (!e.Is_Folder) {
            ++files;
            bytes += e.Size;
            continue;
        }
        ++folders;
        if (auto child = stack.back()->Open_Folder(e)) stack.push_back(std::move(child));
    }
    std::printf("%llu files, %llu folders, %llu bytes\n", files, folders, bytes);
    return 0;
}
