#pragma once
// The drive backend of a Linux machine: optical drives from udev's database or sysfs,
// removable volumes and loop-mounted images from the mount table.

#include "U_CD_Hardware.h"

#include <memory>
#include <string>

namespace zavrin {

// Where the kernel's and udev's files are; tests point these at a made-up tree.
struct TLinux_Paths {
    std::string Sys = "/sys";
    std::string Proc = "/proc";
    std::string Run = "/run";
    std::string Dev = "/dev";
};

std::unique_ptr<TDrive_Backend> Make_Linux_Drive_Backend(TLinux_Paths paths = {});

} // namespace zavrin
