#pragma once
// The program's folders, the catalogue's file names, icon file names and the small path
// and date helpers that every part of the program shares.

#include "app/U_CD_DateTime.h"

#include <cstdint>
#include <string>

namespace zavrin {

inline constexpr char Path_Delimiter = '/';

// Settled once at start-up by Init_Program_Folders, read-only afterwards.
// Each ends with the path delimiter.
extern const std::string& Program_Path;  // the folder of the program file
extern const std::string& DB_Path;       // Program_Path + "DB/": the catalogue folder
extern const std::string& Ico_Path;      // Program_Path + "Ico/"
extern const std::string& Temp_Path;     // Program_Path + "Temp/": unpacking of an archive
extern const std::string& Temp1_Path;    // Program_Path + "Temp1/": swap name of the catalogue folder
extern const std::string& Sys_Temp_Path; // the system's temporary folder

// Sets every folder from the program folder (a trailing delimiter is optional).
void Init_Program_Folders(const std::string& program_folder);
// Points the catalogue folder elsewhere (the command line's --db, tests).
void Set_DB_Path(const std::string& folder);
// Creates DB_Path when missing, one level only (its parent must exist); false when it
// neither exists as a folder nor could be created.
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
std::string Folders_File_Name(int id);
std::string Files_File_Name(int id);

} // namespace zavrin
