#pragma once
// The thin layer between the catalogue and the machine's drives: which drives there are,
// what volume is in them, how large it is, whether it can be read, and the tray.
// A backend does the work (linux/ for the machine, fake/ for tests); the free functions
// below are what the program calls and always use the current backend.

#include "reading/U_CD_Copy_Source.h"
#include "reading/U_CD_Medium.h"
#include "reading/U_CD_Volume_Id.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zavrin {

struct TDrive {
    enum Kind { Optical, Removable, Loop, Folder, Image };
    // The text shown in the drive lists and passed to the operations below: a mount point or
    // folder with a trailing "/", the device path of an unmounted drive, or an image file's path.
    std::string Root;
    std::string Device; // block device or image file; empty for a plain folder
    Kind kind = Folder;
};

class TDrive_Backend {
public:
    virtual ~TDrive_Backend() = default;
    // Optical drives first, in device order; then, unless only_cd_drives, mounted removable
    // volumes and loop-mounted images.
    virtual std::vector<TDrive> List_Drives(bool only_cd_drives) = 0;
    // A drive root, a mount point, any folder, an optical device or an .iso image file.
    virtual std::optional<TDrive> Resolve_Source(const std::string& source) = 0;
    // Empty when no readable medium is there.
    virtual std::optional<TVolume_Info> Get_Volume_Info(const std::string& root) = 0;
    virtual bool Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free) = 0;
    virtual bool Disk_Is_Ready(const std::string& root) = 0;
    // Opens the tray of the first optical drive; silent when that fails.
    virtual void Open_CD_Door() = 0;
    // The medium's folder tree; null when it cannot be listed.
    virtual std::unique_ptr<TMedium_Reader> Open_Medium(const std::string& root) = 0;
    // The medium's files for copying (a mounted folder, or an image or disc read by its sectors);
    // null when it cannot be read.
    virtual std::unique_ptr<TCopy_Source> Open_Copy_Source(const std::string& root) {
        (void)root;
        return nullptr;
    }
};

// Replaces the backend the free functions use; null restores the machine's own.
void Set_Drive_Backend(std::shared_ptr<TDrive_Backend> backend);
TDrive_Backend& Drive_Backend();

// True when the last Fill_CD_Drive_Lists found at least one drive.
extern bool CD_Drive_Present;

// The roots for the program's drive lists, in order; the first one is the one to select.
// Sets CD_Drive_Present.
std::vector<std::string> Fill_CD_Drive_Lists(bool only_cd_drives);

// False (every output kept as it was) when no readable medium is at root. On success the
// media-type code is 2.
bool Get_Volume_Info(const std::string& root, uint32_t& serial, std::string& label, std::string& fs_name,
                     int& cd_type);

// Total size and free bytes of the volume at root; both 0 (and false) when they cannot be read.
bool Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free);

bool Disk_Is_Ready(const std::string& root);

// Whether a readable medium with that serial number is at root still (a source read for the
// catalogue that was taken out or moved away meanwhile is not).
bool Same_Medium_At(const std::string& root, uint32_t serial);

void Open_CD_Door();

// What the command line's SOURCE argument names, as a drive.
std::optional<TDrive> Resolve_Source(const std::string& source);
// Why source is none of the sources Resolve_Source knows, in words for the user: what the path
// is (missing, a pipe, a file that holds no disc image...) and what a source may be.
std::string Source_Refusal(const std::string& source);

// The folder tree of the medium at root (see TDrive_Backend::Open_Medium).
std::unique_ptr<TMedium_Reader> Open_Medium(const std::string& root);
std::unique_ptr<TCopy_Source> Open_Copy_Source(const std::string& root);

} // namespace zavrin
