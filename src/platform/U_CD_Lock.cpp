/*
 * Keeps an exclusive flock on a file beside the catalogue folder for as long as the lock object
 * lives; closing the descriptor gives the lock up, and the file itself stays on disk.
 */
#include "U_CD_Lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace zavrin {

TCatalogue_Lock::~TCatalogue_Lock() {
    ::close(m_fd);
}

std::string TCatalogue_Lock::Lock_File_Name(const std::string& db_path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(db_path, ec), ec);
    if (ec) folder = fs::path(db_path).lexically_normal();
    // A trailing slash left on "DB/" would give "DB/.lock", a file inside the folder, instead of
    // "DB.lock" beside it.
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + ".lock";
}

std::unique_ptr<TCatalogue_Lock> TCatalogue_Lock::Try_Acquire(const std::string& db_path,
                                                              std::string* error) {
    if (error) error->clear();
    const std::string name = Lock_File_Name(db_path);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot create the lock file " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may overwrite errno. EWOULDBLOCK means the lock is held
        // elsewhere and leaves error empty.
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && error) *error = "cannot lock " + name + ": " + std::strerror(err);
        return nullptr;
    }
    return std::unique_ptr<TCatalogue_Lock>(new TCatalogue_Lock(fd));
}

} // namespace zavrin
