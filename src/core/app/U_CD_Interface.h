#pragma once
// Interface language files: INI-style files that name a language ("Info" "Language") and
// replace the message table's texts ("Cap", "Err", "Msg") and the captions and hints of the
// windows. At most one is open at a time; it is read once when opened.

#include "app/U_CD_Ini.h"

#include <optional>
#include <string>

namespace zavrin {

// A language file as the settings remember it.
// The folder beside the program that holds the language files shipped with it.
inline constexpr const char* Lng_Folder_Name = "lng";

struct TInterface_File_Rec {
    // Bare file name when it lies in Program_Path, "lng/" + its name when it lies in the shipped
    // folder, else the full path.
    std::string Stored_Name;
    std::string Language; // the language's name, as the file states it
};

struct TCaption_Hint {
    std::string Caption;
    std::string Hint;
};

// A language file's entries: UTF-8 (with or without BOM); a file that is not UTF-8 is read as
// Windows-1251 when "Info" "Codepage" is 1251, else as Windows-1252. Missing, unreadable, not a
// regular file or larger than Max_Lng_File_Bytes: empty, with the reason (an errno value, EFBIG
// for the size) in *error when asked for.
inline constexpr size_t Max_Lng_File_Bytes = 4 << 20;
TIni_Snapshot Load_Lng_File(const std::string& path, int* error = nullptr);

// The full path of a stored name: a bare or relative name lies in Program_Path.
std::string Lng_File_Path(const std::string& stored_name);

// Opens the file of a stored name in place of the open one; an empty name opens nothing.
// A missing or unreadable file is no error: it simply gives no values.
void Open_Lng_File(const std::string& stored_name);
void Close_Lng_File();
bool Lng_File_Open();

// The value of the key in the section of the open file; empty when no file is open or the
// key is missing. Names are compared without regard to ASCII case; a trailing comma is part
// of the key.
std::string Lng_Value(const std::string& section, const std::string& key);
// The values of name + ".Caption" and name + ".Hint" (each empty when missing).
TCaption_Hint Lng_Caption_Hint(const std::string& section, const std::string& name);

// The file's stored name and language when it states a language in "Info"; nothing otherwise.
std::optional<TInterface_File_Rec> Check_Lng_File(const std::string& path);

} // namespace zavrin
