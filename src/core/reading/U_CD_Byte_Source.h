#pragma once
// Random access to the bytes of an image file, a raw device or a memory buffer.
// The volume readers only ever read through this, so they never touch a mount.

#include "os/U_CD_File_IO.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zavrin {

// Null when the file or device cannot be opened.
std::unique_ptr<TByte_Source> Open_File_Source(const std::string& path);
// For tests and small images.
std::unique_ptr<TByte_Source> Memory_Source(std::vector<uint8_t> bytes);

} // namespace zavrin
