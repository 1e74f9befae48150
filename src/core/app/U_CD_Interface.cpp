#include "app/U_CD_Interface.h"

#include "app/U_CD_Codepage.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"

#include <iterator>
#include <system_error>

namespace zavrin {
namespace {

std::optional<TIni_Snapshot> G_Lng_File;

bool Same_Folder(const std::string& a, const std::string& b) {
    if (Path_Normal(a) == Path_Normal(b)) return true;
    return File_IO().Same_File(a, b);
}

} // namespace

TIni_Snapshot Load_Lng_File(const std::string& path, int* error) {
    // Only a regular file of a sane size: a FIFO or a device gives no values, as a missing file.
    std::string bytes;
    const int err = Read_Small_File(path, Max_Lng_File_Bytes, bytes);
    if (error) *error = err;
    if (err != 0) return {};
    if (Is_Valid_Utf8(bytes)) return TIni_Snapshot::Parse(bytes);
    // Files made for the older programs of this kind are in an 8-bit code page; the file may name
    // it, and the section and key names are plain ASCII either way.
    const TIni_Snapshot raw = TIni_Snapshot::Parse(bytes);
    if (raw.Value("Info", "Codepage") == "1251") return TIni_Snapshot::Parse(Cp1251_To_Utf8(bytes));
    return TIni_Snapshot::Parse(Cp1252_To_Utf8(bytes));
}

std::string Lng_File_Path(const std::string& stored_name) {
    // A bare name, or a name in the shipped folder "lng/", lies in the program's folder wherever
    // that folder has moved.
    if (!stored_name.empty() && stored_name.front() != Path_Delimiter) return Data_Path + stored_name;
    return stored_name;
}

void Open_Lng_File(const std::string& stored_name) {
    G_Lng_File.reset();
    if (stored_name.empty()) return;
    G_Lng_File = Load_Lng_File(Lng_File_Path(stored_name));
}

void Close_Lng_File() {
    G_Lng_File.reset();
}

bool Lng_File_Open() {
    return G_Lng_File.has_value();
}

std::string Lng_Value(const std::string& section, const std::string& key) {
    return G_Lng_File ? G_Lng_File->Value(section, key) : std::string();
}

TCaption_Hint Lng_Caption_Hint(const std::string& section, const std::string& name) {
    return {Lng_Value(section, name + ".Caption"), Lng_Value(section, name + ".Hint")};
}

std::optional<TInterface_File_Rec> Check_Lng_File(const std::string& path) {
    const std::string language = Load_Lng_File(path).Value("Info", "Language");
    if (language.empty()) return std::nullopt;
    std::string full;
    if (File_IO().Absolute_Path(path, full)) full = path;
    const std::string folder = Path_Parent(full);
    const bool in_program_folder = !Data_Path.empty() && Same_Folder(folder, Strip_Path_Delimiter(Data_Path));
    const bool in_shipped_folder =
        !Data_Path.empty() && Same_Folder(folder, Join_Path(Data_Path, Lng_Folder_Name));
    std::string stored = Path_Normal(full);
    if (in_program_folder) stored = Path_Name(full);
    if (in_shipped_folder) stored = std::string(Lng_Folder_Name) + Path_Delimiter + Path_Name(full);
    return TInterface_File_Rec{stored, language};
}

} // namespace zavrin
