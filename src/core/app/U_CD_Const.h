#pragma once
// The program's folders, the catalogue's file names, icon file names and the small path
// and date helpers that every part of the program shares.

#include "app/U_CD_DateTime.h"

#include <cstdint>
#include <string>

namespace zavrin {

inline constexpr char Path_Delimiter = '/';

// Settled once at start-up (Settle_Program_Folders or Init_Program_Folders), read-only afterwards.
// Each folder ends with the path delimiter. The paths say where each lies in a portable
// installation; an installed program keeps its catalogue and settings in the user's folders.
extern const std::string& Program_Path;  // the folder of the program file
extern const std::string& Data_Path;     // Program_Path: what the program reads (Ico/, help/, lng/)
extern const std::string& DB_Path;       // Program_Path + "DB/": the catalogue folder
extern const std::string& Ico_Path;      // Data_Path + "Ico/"
extern const std::string& Temp_Path;     // Program_Path + "Temp/": unpacking of an archive
extern const std::string& Temp1_Path;    // Program_Path + "Temp1/": swap name of the catalogue folder
extern const std::string& Sys_Temp_Path; // the system's temporary folder
extern const std::string& Settings_File; // Program_Path + "zavrin.ini"
extern const bool& Portable;             // everything beside the program

// The user's folders an installed program keeps its files in.
struct TUser_Folders {
    std::string Home, Xdg_Data_Home, Xdg_Config_Home; // as the environment gives them, maybe empty
    static TUser_Folders From_Environment();
    // $XDG_DATA_HOME and $XDG_CONFIG_HOME when absolute, else ~/.local/share and ~/.config.
    std::string Data_Home() const;
    std::string Config_Home() const;
};

// A program folder holding a file "zavrin.ini", a folder "DB" or a marker file "portable" is a
// portable installation: it keeps everything beside the program.
bool Is_Portable_Folder(const std::string& program_folder);
// The one rule of the program and the command-line tool. Portable: as Init_Program_Folders.
// Installed: the catalogue in Data_Home/zavrin/DB, the settings in Config_Home/zavrin/zavrin.ini,
// the archive's work folders beside the catalogue, and the program's own files in
// <prefix>/share/zavrin (beside the program when that folder is missing).
void Settle_Program_Folders(const std::string& program_folder, const TUser_Folders& user);
// Every folder from the program folder, as a portable installation (a trailing delimiter is
// optional).
void Init_Program_Folders(const std::string& program_folder);
// Points the catalogue folder elsewhere (the command line's --db, tests).
void Set_DB_Path(const std::string& folder);
// Creates DB_Path when missing: in a portable installation one level only (its parent must
// exist); installed, with its parents and the settings file's folder, as on a first start.
// False when it neither exists as a folder nor could be created.
bool Ensure_DB_Folder();
// The folder of the running executable, with a trailing delimiter; empty when unknown.
std::string Executable_Folder();

// Exactly one delimiter between folder and name.
std::string Join_Path(const std::string& folder, const std::string& name);
// The folder without its trailing delimiter, if it has one.
std::string Strip_Path_Delimiter(const std::string& folder);

// The date-time of a packed directory-entry stamp (see Pack_File_Time);
// 1 January 1980, 00:00 when the stamp is no valid date and time.
TDateTime Safe_File_Date(uint32_t packed);

inline constexpr int Icon_Count = 24;
extern const char* const Icon_Names[Icon_Count];
// Ico_Path + name + (variant + 1) + ".ico" for indexes 0..20; the sort-order icons 21..23
// have a single variant: Ico_Path + name + ".ico". Throws std::out_of_range for other indexes.
std::string Icon_File_Name(int index, int variant);
std::string Logo_File_Name();

// The catalogue's table files in DB_Path.
std::string Group_File_Name();
std::string Cd_File_Name();
// The names alone, in the catalogue folder.
std::string Folders_Table_Name(int id);
std::string Files_Table_Name(int id);
std::string Folders_File_Name(int id);
std::string Files_File_Name(int id);
// The search's index of a disk's two tables: derived data, kept in a sub-folder of its own so that
// nothing that handles the catalogue's files takes it for one of them.
std::string Search_Index_Folder();
std::string Search_Index_File_Name(int id);

} // namespace zavrin
