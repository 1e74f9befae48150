#include "U_CD_Lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zavrin {

TCatalogue_Lock::~TCatalogue_Lock() {
    ::close(m_fd);
}

std::string TCatalogue_Lock::Lock_File_Name(const std::string& db_path) {
    std::string folder = db_path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + ".lock";
}

std::unique_ptr<TCatalogue_Lock> TCatalogue_Lock::Try_Acquire(const std::string& db_path) {
    int fd = ::open(Lock_File_Name(db_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TCatalogue_Lock>(new TCatalogue_Lock(fd));
}

} // namespace zavrin
