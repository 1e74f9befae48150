#include "app/U_CD_Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s-cli %s\n", zavrin::App_Title, zavrin::App_Version);
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "zavrin-cli: unknown command '%s'\n", argv[1]);
    return 2;
}
