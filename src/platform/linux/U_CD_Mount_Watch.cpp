/*
 * Reports changes to the mount table by polling an open descriptor of it. Reading the table
 * through once arms the watch, and Wait arms it again before it reports a change.
 */
#include "U_CD_Mount_Watch.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zavrin {

TMount_Watch::TMount_Watch(const std::string& mount_table) {
    Fd_ = ::open(mount_table.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd_ >= 0) Acknowledge();
}

TMount_Watch::~TMount_Watch() {
    if (Fd_ >= 0) ::close(Fd_);
}

void TMount_Watch::Acknowledge() {
    if (Fd_ < 0) return;
    // The kernel clears the mark when the table is read again from its start.
    char buffer[4096];
    ::lseek(Fd_, 0, SEEK_SET);
    while (true) {
        ssize_t n = ::read(Fd_, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

// With no open table this returns false at once, without waiting out timeout_ms.
bool TMount_Watch::Wait(int timeout_ms) {
    if (Fd_ < 0) return false;
    pollfd p{Fd_, POLLPRI, 0};
    int n = 0;
    // A signal restarts the full timeout, so the wait can outlast timeout_ms.
    do {
        n = ::poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || !(p.revents & (POLLPRI | POLLERR))) return false;
    Acknowledge();
    return true;
}

} // namespace zavrin
