#pragma once
// Small helpers for tests of the application modules: a private temporary folder that
// removes itself, and whole-file reads and writes.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace zavrin::test {

class TTemp_Dir {
public:
    TTemp_Dir() {
        std::random_device rd;
        for (;;) {
            Path_ = std::filesystem::temp_directory_path() / ("zavrin_app_" + std::to_string(rd()));
            if (std::filesystem::create_directory(Path_)) break;
        }
    }
    ~TTemp_Dir() {
        std::error_code ec;
        std::filesystem::remove_all(Path_, ec);
    }
    TTemp_Dir(const TTemp_Dir&) = delete;
    TTemp_Dir& operator=(const TTemp_Dir&) = delete;

    // The folder with a trailing "/".
    std::string Folder() const { return Path_.string() + "/"; }
    std::string File(const std::string& name) const { return (Path_ / name).string(); }

private:
    std::filesystem::path Path_;
};

inline void Write_File(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

} // namespace zavrin::test
