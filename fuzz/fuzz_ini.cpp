// The settings reader over any text.
#include "app/U_CD_Ini.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The length is passed along, so zero bytes in the input reach the parser instead of ending
    // the text early.
    const zavrin::TIni_Snapshot ini =
        zavrin::TIni_Snapshot::Parse(std::string(reinterpret_cast<const char*>(data), size));
    ini.Value("Options", "Lng_File");
    ini.Value("View", "Left");
    return 0;
}
