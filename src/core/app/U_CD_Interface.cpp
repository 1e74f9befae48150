#include "app/U_CD_Interface.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"

#include <filesystem>
#include <system_error>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

std::optional<TIni_Snapshot> G_Lng_File;

bool Same_Folder(const fs::path& a, const fs::path& b) {
    if (a.lexically_normal() == b.lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string Lng_File_Path(const std::string& stored_name) {
    if (stored_name.find(Path_Delimiter) == std::string::npos) return Data_Path + stored_name;
    return stored_name;
}

void Open_Lng_File(const std::string& stored_name) {
    G_Lng_File.reset();
    if (stored_name.empty()) return;
    G_Lng_File = TIni_Snapshot::Load(Lng_File_Path(stored_name));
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
    const std::string language = TIni_Snapshot::Load(path).Value("Info", "Language");
    if (language.empty()) return std::nullopt;
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    const fs::path folder = full.parent_path();
    const bool in_program_folder = !Data_Path.empty() && Same_Folder(folder, Strip_Path_Delimiter(Data_Path));
    return TInterface_File_Rec{
        in_program_folder ? full.filename().string() : full.lexically_normal().string(), language};
}

} // namespace zavrin
