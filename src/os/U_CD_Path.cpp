/*
 * Each function parses its text as a std::filesystem::path, applies one lexical operation and
 * returns text again. Links therefore stay unresolved: Path_Normal turns "a/../b" into "b" even
 * when "a" is a link that leads elsewhere.
 */
#include "U_CD_Path.h"

#include <filesystem>

namespace zavrin {

std::string Path_Name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string Path_Parent(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string Path_Extension(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

std::string Path_Append(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

std::string Path_Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

bool Path_Is_Absolute(const std::string& path) {
    return std::filesystem::path(path).is_absolute();
}

} // namespace zavrin
