#pragma once
// Tells when volumes are mounted or unmounted, without polling: the kernel marks the process's
// mount table as changed, and a descriptor becomes ready for an event loop to wake on.

#include <string>

namespace zavrin {

class TMount_Watch {
public:
    // mount_table: the file to watch; the process's own mount table by default.
    explicit TMount_Watch(const std::string& mount_table = "/proc/self/mountinfo");
    ~TMount_Watch();
    TMount_Watch(const TMount_Watch&) = delete;
    TMount_Watch& operator=(const TMount_Watch&) = delete;

    // Becomes ready for "priority" (POLLPRI) reading when the mount table changed; -1 when it
    // cannot be watched.
    int Fd() const { return Fd_; }
    // Takes note of the table as it is now, so that only a later change wakes the loop again.
    void Acknowledge();
    // Waits up to timeout_ms for a change; true when one came (acknowledged already).
    bool Wait(int timeout_ms);

private:
    int Fd_ = -1;
};

} // namespace zavrin
