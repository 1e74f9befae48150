/*
 * Answers drive queries from two in-memory stores: the list of added drives and a map from a root
 * path to the medium inserted there. A test fills both first; the queries look a root up in the
 * map, and a root without a medium counts as an empty drive. The medium's source path is looked at
 * on disk when it is resolved or opened, and a folder is read through the folder reader, anything
 * else as an ISO image.
 */
#include "fake/U_CD_Fake_Drives.h"

#include "U_CD_Folder_Reader.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Reader.h"

#include <algorithm>
#include <filesystem>

namespace zavrin {

void TFake_Drive_Backend::Add_Drive(const std::string& root, TDrive::Kind kind) {
    Drives.push_back(TDrive{root, root, kind});
}

void TFake_Drive_Backend::Insert(const std::string& root, const std::string& source, const std::string& label,
                                 uint32_t serial, const std::string& fs, uint64_t total, uint64_t free) {
    // Inserting under a root that already holds a medium replaces the old one. The root need not
    // belong to an added drive.
    Media[root] = TMedium{source, TVolume_Info{label, serial, fs, total, free}};
}

void TFake_Drive_Backend::Eject(const std::string& root) {
    Media.erase(root);
}

std::vector<TDrive> TFake_Drive_Backend::List_Drives(bool only_cd_drives) {
    std::vector<TDrive> out;
    for (const TDrive& d : Drives)
        if (!only_cd_drives || d.kind == TDrive::Optical) out.push_back(d);
    return out;
}

// Drive roots are tried first and match even when the drive is empty.
std::optional<TDrive> TFake_Drive_Backend::Resolve_Source(const std::string& source) {
    for (const TDrive& d : Drives)
        if (d.Root == source) return d;
    // A medium inserted under a path of its own stands for a folder or an image the user picks.
    for (const std::string& root : {source, source + "/"}) {
        // The second try adds the slash, so "/pics" finds a medium inserted as "/pics/".
        auto it = Media.find(root);
        if (it == Media.end()) continue;
        std::error_code ec;
        // With ec given, a path that can't be examined yields false instead of throwing, so it
        // resolves as an image.
        const bool folder = std::filesystem::is_directory(it->second.Source, ec);
        return TDrive{root, folder ? std::string() : root, folder ? TDrive::Folder : TDrive::Image};
    }
    return std::nullopt;
}

std::optional<TVolume_Info> TFake_Drive_Backend::Get_Volume_Info(const std::string& root) {
    auto it = Media.find(root);
    if (it == Media.end()) return std::nullopt;
    return it->second.Info;
}

bool TFake_Drive_Backend::Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free) {
    // total and free stay untouched when there is no medium.
    auto info = Get_Volume_Info(root);
    if (!info) return false;
    total = info->Total_Size;
    free = info->Free_Space;
    return true;
}

bool TFake_Drive_Backend::Disk_Is_Ready(const std::string& root) {
    return Media.count(root) != 0;
}

void TFake_Drive_Backend::Open_CD_Door() {
    // Counted even when there is no optical drive to empty.
    ++Door_Opens;
    auto first =
        std::find_if(Drives.begin(), Drives.end(), [](const TDrive& d) { return d.kind == TDrive::Optical; });
    if (first != Drives.end()) Eject(first->Root);
}

std::unique_ptr<TMedium_Reader> TFake_Drive_Backend::Open_Medium(const std::string& root) {
    auto it = Media.find(root);
    if (it == Media.end()) return nullptr;
    const std::string& source = it->second.Source;
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) return Open_Folder_Medium(source);
    auto bytes = Open_File_Source(source);
    if (!bytes) return nullptr;
    return Open_Iso_Medium(std::move(bytes));
}

std::unique_ptr<TCopy_Source> TFake_Drive_Backend::Open_Copy_Source(const std::string& root) {
    auto it = Media.find(root);
    if (it == Media.end()) return nullptr;
    const std::string& source = it->second.Source;
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) return Open_Folder_Copy_Source(source);
    return Open_Iso_Copy_Source(Open_File_Source(source));
}

} // namespace zavrin
