#pragma once
// Whole-file reads for the tests of the application modules; temporary folders and writes come
// from the shared test support.

#include "Test_Support.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zavrin::test {

inline std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

} // namespace zavrin::test
