// The language-file reader (code page detection, parsing) over any bytes.
#include "app/U_CD_Interface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a path, as the program gives it one.
    static const std::string path = "/tmp/zavrin-fuzz-lng-" + std::to_string(::getpid()) + ".lng";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    zavrin::Load_Lng_File(path).Value("Info", "Codepage");
    return 0;
}
