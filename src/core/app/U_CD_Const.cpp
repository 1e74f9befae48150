/*
 * Keeps the program's folder paths and builds file names from them. Init_Program_Folders lays
 * everything beside the program; Settle_Program_Folders starts from that and, unless the folder is
 * marked portable, moves the catalogue, work folders and settings to the user's folders.
 * Set_DB_Path replaces the catalogue folder alone and so must come after either of them. The
 * file-name functions read the paths at each call and follow such a change. The paths are plain
 * globals without a lock, so they must be settled before other threads read them.
 */
#include "app/U_CD_Const.h"

#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"
#include "os/U_CD_Process.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace zavrin {
namespace {

// Empty until Init_Program_Folders has run. They are written only in this file; the rest of the
// program sees the const references below.
std::string G_Program_Path, G_Data_Path, G_DB_Path, G_Ico_Path, G_Temp_Path, G_Temp1_Path, G_Sys_Temp_Path,
    G_Settings_File;
bool G_Portable = true;

std::string With_Delimiter(std::string folder) {
    if (folder.empty() || folder.back() != Path_Delimiter) folder += Path_Delimiter;
    return folder;
}

} // namespace

// A reference stays bound to its string, so readers see a new path as soon as it is assigned.
const std::string& Program_Path = G_Program_Path;
const std::string& DB_Path = G_DB_Path;
const std::string& Ico_Path = G_Ico_Path;
const std::string& Temp_Path = G_Temp_Path;
const std::string& Temp1_Path = G_Temp1_Path;
const std::string& Sys_Temp_Path = G_Sys_Temp_Path;
const std::string& Data_Path = G_Data_Path;
const std::string& Settings_File = G_Settings_File;
const bool& Portable = G_Portable;

// The order is part of the interface: Icon_File_Name picks by position and takes the entries after
// index 20 as having no variant number.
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

TUser_Folders TUser_Folders::From_Environment() {
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        // getenv gives null for an unset variable, and a std::string must not be made from null.
        // Unset and empty look the same afterwards.
        return value ? std::string(value) : std::string();
    };
    // The values must stand in the order of the struct's fields: Home, Xdg_Data_Home,
    // Xdg_Config_Home.
    return {env("HOME"), env("XDG_DATA_HOME"), env("XDG_CONFIG_HOME")};
}

namespace {
// A relative value is to be ignored, as the base-directory rules say.
std::string Xdg_Folder(const std::string& value, const std::string& home, const char* fallback) {
    if (!value.empty() && value.front() == Path_Delimiter) return With_Delimiter(value);
    // With home "/home/u" and ".config" this gives "/home/u/.config", still without a trailing
    // delimiter; the callers add it. With no home the folder is taken from the root.
    return With_Delimiter(home.empty() ? std::string("/") : home) + fallback;
}
} // namespace

std::string TUser_Folders::Data_Home() const {
    return With_Delimiter(Xdg_Folder(Xdg_Data_Home, Home, ".local/share"));
}
std::string TUser_Folders::Config_Home() const {
    return With_Delimiter(Xdg_Folder(Xdg_Config_Home, Home, ".config"));
}

// Any one of the three marks is enough. Only "DB" has to be a folder.
bool Is_Portable_Folder(const std::string& program_folder) {
    TFile_IO& io = File_IO();
    return io.Exists(Path_Append(program_folder, "zavrin.ini")) ||
           io.Is_Folder(Path_Append(program_folder, "DB")) ||
           io.Exists(Path_Append(program_folder, "portable"));
}

void Init_Program_Folders(const std::string& program_folder) {
    // Set again here, so that a later call also undoes an installed layout.
    G_Portable = true;
    // Comes first because the paths below are built from it.
    G_Program_Path = With_Delimiter(program_folder);
    G_Sys_Temp_Path = With_Delimiter(System_Temp_Folder());
    G_Data_Path = G_Program_Path;
    G_Settings_File = G_Program_Path + "zavrin.ini";
    G_DB_Path = G_Program_Path + "DB" + Path_Delimiter;
    G_Ico_Path = G_Data_Path + "Ico" + Path_Delimiter;
    G_Temp_Path = G_Program_Path + "Temp" + Path_Delimiter;
    G_Temp1_Path = G_Program_Path + "Temp1" + Path_Delimiter;
}

void Settle_Program_Folders(const std::string& program_folder, const TUser_Folders& user) {
    // Needed in both cases: it fills G_Program_Path, used below, and sets the portable paths that
    // stay when the next line returns.
    Init_Program_Folders(program_folder);
    if (Is_Portable_Folder(program_folder)) return;
    G_Portable = false;
    // For a program in /usr/bin/ this names /usr/share/zavrin.
    const std::string shared = Path_Normal(G_Program_Path + "../share/zavrin");
    if (File_IO().Is_Folder(shared)) G_Data_Path = With_Delimiter(shared);
    // Init_Program_Folders built this from the old data folder, so it has to be built again.
    G_Ico_Path = G_Data_Path + "Ico" + Path_Delimiter;
    // The archive swaps the catalogue folder by renames, so its work folders lie beside it.
    const std::string data = user.Data_Home() + "zavrin" + Path_Delimiter;
    G_DB_Path = data + "DB" + Path_Delimiter;
    G_Temp_Path = data + "Temp" + Path_Delimiter;
    G_Temp1_Path = data + "Temp1" + Path_Delimiter;
    // With the home folder /home/u and no XDG variables this is /home/u/.config/zavrin/zavrin.ini.
    G_Settings_File = user.Config_Home() + "zavrin" + Path_Delimiter + "zavrin.ini";
}

void Set_DB_Path(const std::string& folder) {
    // One spelling for every command: "DB/.", "DB//" or a relative path would otherwise make the
    // folder itself, or its parent, the place of a restore's work folders. A link in the last
    // place is kept as the user named it: the restore follows it.
    TFile_IO& io = File_IO();
    std::string path;
    if (folder.empty() || io.Absolute_Path(folder, path) != 0) {
        // Without an absolute path to work on, the folder is taken as given and only its last
        // delimiter is ensured.
        G_DB_Path = With_Delimiter(folder);
        return;
    }
    while (path.size() > 1 && Path_Name(path).empty()) path = Path_Parent(path);
    const std::string name = Path_Name(path);
    std::string real;
    // "." and ".." are no names that could be kept, so the whole path is resolved for them.
    // Otherwise only the parent is: if /a is a link to /b, "/a/DB" becomes "/b/DB", even when DB
    // is a link itself.
    const int err = name == "." || name == ".." ? io.Weakly_Real_Path(path, real)
                                                : io.Weakly_Real_Path(Path_Parent(path), real);
    if (err == 0 && name != "." && name != "..") real = Path_Append(real, name);
    // When the links cannot be resolved, the path is tidied as text alone.
    if (err) real = Path_Normal(path);
    std::string text = real;
    while (text.size() > 1 && text.back() == Path_Delimiter) text.pop_back();
    G_DB_Path = With_Delimiter(text);
}

bool Ensure_DB_Folder() {
    TFile_IO& io = File_IO();
    const std::string db = Strip_Path_Delimiter(DB_Path);
    // The result is not looked at: only the catalogue folder decides what is returned. This runs
    // even when that folder exists already.
    if (!Portable) io.Create_Folders(Path_Parent(Settings_File), true);
    if (io.Is_Folder(db)) return true;
    return io.Create_Folders(db, !Portable) == 0;
}

std::string Executable_Folder() {
    const std::string exe = Program_File();
    // Returned before With_Delimiter, which would turn an empty path into "/".
    if (exe.empty()) return {};
    return With_Delimiter(Path_Parent(exe));
}

// In UTF-8 the byte of "/" never occurs inside a multi-byte character, so the last byte
// is the last character for this test.
std::string Join_Path(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == Path_Delimiter) return folder + name;
    return folder + Path_Delimiter + name;
}

std::string Strip_Path_Delimiter(const std::string& folder) {
    // Takes off one delimiter only: "DB//" becomes "DB/", and "/" becomes empty.
    if (!folder.empty() && folder.back() == Path_Delimiter) return folder.substr(0, folder.size() - 1);
    return folder;
}

TDateTime Safe_File_Date(uint32_t packed) {
    // The upper half holds year - 1980, month and day in 7, 4 and 5 bits; the lower half holds
    // hour, minute and half the seconds in 5, 6 and 5. 0x58CF6DAF is 2024-06-15 13:45:30.
    const uint32_t date = packed >> 16, time = packed & 0xFFFF;
    TDateTime d = 0, t = 0;
    // Bits alone can say month 0 or second 60, so both parts are checked. A stamp of 0 has month 0
    // and ends as 1 January 1980.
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
    // Variants count from 0 while the files count from 1: index 1, variant 0 is "SEARCH1.ico".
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
std::string Folders_Table_Name(int id) {
    // Disk 7 has "folders_7.dat" and "files_7.dat"; both names must carry the same id to belong
    // together.
    return "folders_" + std::to_string(id) + ".dat";
}
std::string Files_Table_Name(int id) {
    return "files_" + std::to_string(id) + ".dat";
}
std::string Folders_File_Name(int id) {
    return DB_Path + Folders_Table_Name(id);
}
std::string Files_File_Name(int id) {
    return DB_Path + Files_Table_Name(id);
}
std::string Search_Index_Folder() {
    return DB_Path + "index/";
}
std::string Search_Index_File_Name(int id) {
    // The id is that of the disk's tables: disk 7 has "index/disk_7.idx" in the catalogue folder.
    return Search_Index_Folder() + "disk_" + std::to_string(id) + ".idx";
}

} // namespace zavrin
