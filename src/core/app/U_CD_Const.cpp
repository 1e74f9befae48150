#include "app/U_CD_Const.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zavrin {
namespace {

std::string G_Program_Path, G_DB_Path, G_Ico_Path, G_Temp_Path, G_Temp1_Path, G_Sys_Temp_Path;

std::string With_Delimiter(std::string folder) {
    if (folder.empty() || folder.back() != Path_Delimiter) folder += Path_Delimiter;
    return folder;
}

} // namespace

const std::string& Program_Path = G_Program_Path;
const std::string& DB_Path = G_DB_Path;
const std::string& Ico_Path = G_Ico_Path;
const std::string& Temp_Path = G_Temp_Path;
const std::string& Temp1_Path = G_Temp1_Path;
const std::string& Sys_Temp_Path = G_Sys_Temp_Path;

const char* const Icon_Names[Icon_Count] = {"LOGO",
                                            "SEARCH",
                                            "COPY TO",
                                            "ADD DISC",
                                            "DELETE",
                                            "GROUP OPEN",
                                            "GROUP CLOSE",
                                            "GROUP ADD",
                                            "GROUP DELETE",
                                            "VIEW MODE",
                                            "QUICK INFO",
                                            "INFO",
                                            "FOLDER OPEN",
                                            "FOLDER CLOSE",
                                            "HELP",
                                            "COPY",
                                            "PASTE",
                                            "SAVE",
                                            "OPEN DRIVE",
                                            "Level up",
                                            "Close",
                                            "Sort_Order_Empty",
                                            "Sort_Order_Ascend",
                                            "Sort_Order_Descend"};

void Init_Program_Folders(const std::string& program_folder) {
    G_Program_Path = With_Delimiter(program_folder);
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    G_Sys_Temp_Path = With_Delimiter(ec ? std::string("/tmp") : temp.string());
    G_DB_Path = G_Program_Path + "DB" + Path_Delimiter;
    G_Ico_Path = G_Program_Path + "Ico" + Path_Delimiter;
    G_Temp_Path = G_Program_Path + "Temp" + Path_Delimiter;
    G_Temp1_Path = G_Program_Path + "Temp1" + Path_Delimiter;
}

void Set_DB_Path(const std::string& folder) {
    G_DB_Path = With_Delimiter(folder);
}

bool Ensure_DB_Folder() {
    std::error_code ec;
    const std::filesystem::path db = Strip_Path_Delimiter(DB_Path);
    if (std::filesystem::is_directory(db, ec)) return true;
    std::filesystem::create_directory(db, ec);
    return !ec && std::filesystem::is_directory(db, ec);
}

std::string Executable_Folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return With_Delimiter(exe.parent_path().string());
}

// In UTF-8 the byte of "/" never occurs inside a multi-byte character, so the last byte
// is the last character for this test.
std::string Join_Path(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == Path_Delimiter) return folder + name;
    return folder + Path_Delimiter + name;
}

std::string Strip_Path_Delimiter(const std::string& folder) {
    if (!folder.empty() && folder.back() == Path_Delimiter) return folder.substr(0, folder.size() - 1);
    return folder;
}

TDateTime Safe_File_Date(uint32_t packed) {
    const uint32_t date = packed >> 16, time = packed & 0xFFFF;
    TDateTime d = 0, t = 0;
    if (Try_Encode_Date(static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                        static_cast<int>(date & 31), d) &&
        Try_Encode_Time(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                        static_cast<int>(time & 31) * 2, 0, t))
        return d + t;
    return EncodeDate(1980, 1, 1);
}

std::string Icon_File_Name(int index, int variant) {
    if (index < 0 || index >= Icon_Count) throw std::out_of_range("icon index " + std::to_string(index));
    if (index > 20) return Ico_Path + Icon_Names[index] + ".ico";
    return Ico_Path + Icon_Names[index] + std::to_string(variant + 1) + ".ico";
}

std::string Logo_File_Name() {
    return Ico_Path + "Logo.bmp";
}

std::string Group_File_Name() {
    return DB_Path + "group.dat";
}
std::string Cd_File_Name() {
    return DB_Path + "cd.dat";
}
std::string Folders_File_Name(int id) {
    return DB_Path + "folders_" + std::to_string(id) + ".dat";
}
std::string Files_File_Name(int id) {
    return DB_Path + "files_" + std::to_string(id) + ".dat";
}

} // namespace zavrin
