#pragma once
// Random access to the bytes of an image file, a raw device or a memory buffer.
// The volume readers only ever read through this, so they never touch a mount.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zavrin {

class TByte_Source {
public:
    virtual ~TByte_Source() = default;
    // True only when all n bytes were read; a read past the end fails.
    virtual bool Read_At(uint64_t offset, void* buf, size_t n) = 0;
    virtual uint64_t Size() const = 0;
};

// Null when the file or device cannot be opened.
std::unique_ptr<TByte_Source> Open_File_Source(const std::string& path);
// For tests and small images.
std::unique_ptr<TByte_Source> Memory_Source(std::vector<uint8_t> bytes);

} // namespace zavrin
