#include "reading/U_CD_Byte_Source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace zavrin {

namespace {

class TFile_Source final : public TByte_Source {
public:
    TFile_Source(int fd, uint64_t size) : Fd(fd), Bytes(size) {}
    ~TFile_Source() override { ::close(Fd); }
    TFile_Source(const TFile_Source&) = delete;
    TFile_Source& operator=(const TFile_Source&) = delete;

    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        if (offset > Bytes || n > Bytes - offset) return false;
        auto* out = static_cast<char*>(buf);
        while (n > 0) {
            ssize_t got = ::pread(Fd, out, n, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (got == 0) return false; // the file shrank under us
            out += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    uint64_t Size() const override { return Bytes; }

private:
    int Fd;
    uint64_t Bytes;
};

class TMemory_Source final : public TByte_Source {
public:
    explicit TMemory_Source(std::vector<uint8_t> bytes) : Data(std::move(bytes)) {}
    bool Read_At(uint64_t offset, void* buf, size_t n) override {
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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    uint64_t size = 0;
    if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
        // A raw disc or partition: stat gives no size, the device does.
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
            ::close(fd);
            return nullptr;
        }
    } else {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TFile_Source>(fd, size);
}

std::unique_ptr<TByte_Source> Memory_Source(std::vector<uint8_t> bytes) {
    return std::make_unique<TMemory_Source>(std::move(bytes));
}

} // namespace zavrin
