// The archive reader over any image: what archive-ls reads, and what a restore unpacks and checks
// before it would exchange the folders. The first byte chooses the way: bit 0 takes the rest as
// the file itself (any bytes, a damaged stream), otherwise the rest is the unpacked image and is
// compressed here, so that the fuzzer's changes reach the directory and the tables; bit 1 reads
// the image in pieces instead of whole.
#include "app/U_CD_Const.h"
#include "archive/U_CD_Archive.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The archive lies in memory under a path that opens as a regular file.
struct TFuzz_Files {
    int Fd = -1;
    std::string Archive, Catalogue;
    TFuzz_Files() {
        Fd = ::memfd_create("fuzz.kva", 0);
        if (Fd < 0) std::abort();
        Archive = "/proc/self/fd/" + std::to_string(Fd);
        char pattern[] = "/tmp/zavrin-fuzz-archive-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        Catalogue = std::string(pattern) + "/DB";
        std::filesystem::create_directory(Catalogue);
        zavrin::Set_DB_Path(Catalogue);
    }
    ~TFuzz_Files() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(Catalogue).parent_path(), ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zavrin;
    static TFuzz_Files files;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (!(mode & 1)) {
        uLongf packed = compressBound(bytes.size());
        std::vector<uint8_t> out(packed);
        if (compress2(out.data(), &packed, bytes.data(), bytes.size(), 1) != Z_OK) return 0;
        out.resize(packed);
        bytes.swap(out);
    }
    if (::ftruncate(files.Fd, 0) != 0 || ::pwrite(files.Fd, bytes.data(), bytes.size(), 0) < 0) std::abort();

    TArchive_Limits limits;
    limits.Max_Image = uint64_t(64) << 20;
    if (mode & 2) limits.Max_Whole_Image = 0;
    try {
        List_Archive(files.Archive, limits);
    } catch (const std::exception&) {
        return 0;
    }
    // A readable archive goes on to the restore's unpacking and its check of the whole folder.
    try {
        std::filesystem::remove_all(Extract_Archive(files.Archive, limits));
    } catch (const std::exception&) {
    }
    return 0;
}
