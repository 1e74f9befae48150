/*
 * Answers questions about drives, volumes and sources by passing them to one backend shared by the
 * whole process. That backend is a Linux one built on first use, unless another was installed
 * before. Most functions forward the call and settle what the caller sees on failure; the text
 * explaining a refused source is worked out here from the file system itself.
 */
#include "U_CD_Hardware.h"

#include "linux/U_CD_Linux_Drives.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Format.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zavrin {

bool CD_Drive_Present = false;

namespace {

// The static local is built on the first call, so it is ready even during static initialisation
// elsewhere. It is returned by reference so that the setter can replace it.
std::shared_ptr<TDrive_Backend>& Current_Backend() {
    static std::shared_ptr<TDrive_Backend> backend;
    return backend;
}

} // namespace

// Passing null makes the next Drive_Backend() call build the Linux backend again. A reference
// obtained earlier dangles if nothing else owns the old backend.
void Set_Drive_Backend(std::shared_ptr<TDrive_Backend> backend) {
    Current_Backend() = std::move(backend);
}

TDrive_Backend& Drive_Backend() {
    auto& backend = Current_Backend();
    if (!backend) backend = Make_Linux_Drive_Backend();
    return *backend;
}

std::vector<std::string> Fill_CD_Drive_Lists(bool only_cd_drives) {
    std::vector<std::string> roots;
    for (const TDrive& d : Drive_Backend().List_Drives(only_cd_drives)) roots.push_back(d.Root);
    CD_Drive_Present = !roots.empty();
    return roots;
}

// On failure the four outputs keep the values the caller gave them.
bool Get_Volume_Info(const std::string& root, uint32_t& serial, std::string& label, std::string& fs_name,
                     int& cd_type) {
    std::optional<TVolume_Info> info = Drive_Backend().Get_Volume_Info(root);
    if (!info) return false;
    serial = info->Serial;
    label = info->Label;
    fs_name = info->File_System;
    cd_type = 2;
    return true;
}

// A volume that cannot be read counts as a different medium.
bool Same_Medium_At(const std::string& root, uint32_t serial) {
    const std::optional<TVolume_Info> info = Drive_Backend().Get_Volume_Info(root);
    return info && info->Serial == serial;
}

bool Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free) {
    if (Drive_Backend().Get_Disk_Space(root, total, free)) return true;
    // Zeroed here so the caller never sees values left from before the failed call.
    total = 0;
    free = 0;
    return false;
}

bool Disk_Is_Ready(const std::string& root) {
    return Drive_Backend().Disk_Is_Ready(root);
}

void Open_CD_Door() {
    Drive_Backend().Open_CD_Door();
}

std::optional<TDrive> Resolve_Source(const std::string& source) {
    return Drive_Backend().Resolve_Source(source);
}

// Does not test whether the source is acceptable: call it once the source has been refused. stat
// follows symbolic links, so a link is described by its target.
std::string Source_Refusal(const std::string& source) {
    const std::string kinds =
        "a source is a drive, a mount point, a folder, an optical device or a disc image";
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return source + ": " + std::strerror(errno) + " (" + kinds + ")";
    std::string what = "not a folder, a device or a regular file";
    if (S_ISFIFO(st.st_mode)) what = "a named pipe";
    if (S_ISSOCK(st.st_mode)) what = "a socket";
    if (S_ISCHR(st.st_mode)) what = "a character device";
    // Only regular files are opened, since opening a pipe for reading can block until a writer
    // appears.
    if (S_ISREG(st.st_mode)) {
        auto src = Open_File_Source(source);
        if (!src) return source + ": cannot be read (" + kinds + ")";
        switch (Disc_Image_Content(*src)) {
        case TImage_Content::Udf_Only:
            what = "a UDF image without an ISO 9660 directory, which cannot be read here";
            break;
        case TImage_Content::Iso9660:
            what = "an ISO 9660 image that could not be opened as a source";
            break;
        case TImage_Content::Other:
            what = "a file of " + std::to_string(st.st_size) + " bytes that holds no ISO 9660 disc image";
            break;
        }
    }
    // For a 1000-byte text file "a.txt" this starts "a.txt is a file of 1000 bytes that holds no
    // ISO 9660 disc image".
    return source + " is " + what + " (" + kinds + ")";
}

std::unique_ptr<TMedium_Reader> Open_Medium(const std::string& root) {
    return Drive_Backend().Open_Medium(root);
}

std::unique_ptr<TCopy_Source> Open_Copy_Source(const std::string& root) {
    return Drive_Backend().Open_Copy_Source(root);
}

} // namespace zavrin
