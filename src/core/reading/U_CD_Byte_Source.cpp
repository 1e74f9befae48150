/*
 * Gives the volume readers their bytes from a path, through File_IO, or from a buffer the source
 * owns.
 */
#include "reading/U_CD_Byte_Source.h"

#include <cstring>

namespace zavrin {

namespace {

class TMemory_Source final : public TByte_Source {
public:
    explicit TMemory_Source(std::vector<uint8_t> bytes) : Data(std::move(bytes)) {}
    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        // Comparing n with what is left avoids offset + n, which could wrap. A range that passes
        // the end fails whole, with nothing copied.
        if (offset > Data.size() || n > Data.size() - offset) return false;
        if (n > 0) std::memcpy(buf, Data.data() + offset, n);
        return true;
    }
    uint64_t Size() const override { return Data.size(); }

private:
    std::vector<uint8_t> Data;
};

} // namespace

std::unique_ptr<TByte_Source> Open_File_Source(const std::string& path) {
    return File_IO().Open_Random_Access(path);
}

std::unique_ptr<TByte_Source> Memory_Source(std::vector<uint8_t> bytes) {
    return std::make_unique<TMemory_Source>(std::move(bytes));
}

} // namespace zavrin
