#pragma once
// The choice of a source to read a disk from, shared by adding a disk, updating one and copying
// from one: the list offered (drives, mounted volumes, then the folders and images the user added
// before), and what a chosen source is (its drive and the volume on it), which is all the scan
// and the serial-number check need.

#include "U_CD_Hardware.h"

#include <optional>
#include <string>
#include <vector>

namespace zavrin {

// Optical drives, then (unless only_cd_drives) the mounted removable and external volumes, then
// each added source that still exists and is not listed already. Sets CD_Drive_Present from the
// drives alone.
std::vector<TDrive> Source_List(bool only_cd_drives, const std::vector<std::string>& added);

// The added sources with source put first (once), cut to the most recent Max_Added_Sources.
std::vector<std::string> Remember_Source(std::vector<std::string> added, const std::string& source);

// A source as the scan (Open_Medium with Drive.Root) and the serial check see it.
struct TSource {
    TDrive Drive;
    // Label, serial, file system and sizes; empty when no readable medium is there.
    std::optional<TVolume_Info> Volume;
};

// source: a listed root, a mount point, any folder, a block device or an .iso image file.
// Empty when it names none of these.
std::optional<TSource> Read_Source_Volume(const std::string& source);

// The media-type code of a disk read from this drive (a disc, a USB stick, a folder, an image).
int Media_Type(const TDrive& drive);

// Whether a medium can come and go at this source, so that waiting for one makes sense.
bool Is_Removable_Drive(const TDrive& drive);

// Whether the medium at root is the catalogued disk with this serial number (the label is not
// compared: a disk whose label was changed is still the same disk).
enum class TMedium_Check { Right_Disk, No_Disk, Another_Disk };
TMedium_Check Check_Medium(const std::string& root, uint32_t serial);

// The first listed source (from sources, in order) that holds the disk with this serial number
// now; empty when none does. Sources that need waiting for a medium are only asked, never waited on.
std::optional<std::string> Find_Medium(const std::vector<TDrive>& sources, uint32_t serial);

// The used size shown and stored before the scan: a disc's volume size, else the bytes the file
// system uses (see Sized_By_Its_Files).
uint64_t Used_Size_Before_Scan(const TDrive& drive, uint64_t total, uint64_t free);

// A disc (the medium of an optical drive, an image file) is as large as its volume. A folder, or a
// volume that may hold other things than the disk (a USB stick, an external disk, a loop mount), is
// as large as the files catalogued from it; before the scan, the bytes its file system uses
// stand in for that.
bool Sized_By_Its_Files(const TDrive& drive);

} // namespace zavrin
