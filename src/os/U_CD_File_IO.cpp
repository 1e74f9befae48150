#include "U_CD_File_IO.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {

namespace {

std::atomic<TFile_IO*> g_installed{nullptr};

} // namespace

TFile_IO& File_IO() {
    TFile_IO* io = g_installed.load(std::memory_order_acquire);
    return io ? *io : System_File_IO();
}

void Set_File_IO(TFile_IO* io) {
    g_installed.store(io, std::memory_order_release);
}

TReplace_Result Replace_File(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    static std::atomic<unsigned> counter{0};
    // The process id and a counter keep two writers of one folder from sharing a temporary.
    const std::filesystem::path temp =
        path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                              std::to_string(++counter));
    TFile_IO& io = File_IO();
    int error = 0;
    std::unique_ptr<TNew_File> file = io.Create_New(temp, error);
    if (!file) return {error, true};
    auto fail = [&](int err) {
        file.reset();
        io.Remove(temp);
        return TReplace_Result{err, false};
    };
    if (int err = file->Write(bytes)) return fail(err);
    if (int err = file->Sync()) return fail(err);
    if (int err = file->Close()) return fail(err);
    if (int err = io.Rename(temp, path)) return fail(err);
    // The rename is done; a lost folder flush only risks the new name, never the old content.
    io.Sync_Folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    return {};
}

bool Is_Replace_Temporary(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos;
}

int Read_Small_File(const std::filesystem::path& path, size_t max_bytes, std::string& text) {
    text.clear();
    // Non-blocking, so that opening a FIFO with no writer returns at once; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (static_cast<uint64_t>(st.st_size) > max_bytes)
        err = EFBIG;
    // The size is read again as the bytes come: a file that grows meanwhile is still cut off.
    char buf[65536];
    while (err == 0) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            break;
        }
        if (got == 0) break;
        if (text.size() + static_cast<size_t>(got) > max_bytes) {
            err = EFBIG;
            break;
        }
        text.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (err) text.clear();
    return err;
}

} // namespace zavrin
