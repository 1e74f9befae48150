/*
 * Carries out the program's file operations with Linux system calls and std::filesystem, reporting
 * failures as error numbers, null pointers or empty stamps. System_File_IO hands out one shared,
 * stateless object; its methods open a path, check what was opened with fstat, and either finish
 * the work or pass the descriptor or mapping to a small object that releases it when destroyed.
 * Folder stamps keep state between calls: a descriptor, the folder's identity and an optional
 * inotify watch, so changes can be asked for repeatedly. A new file is written through its own
 * object, whose Close must be called to learn of a late write error.
 */
#include "U_CD_File_IO.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <linux/fs.h>

namespace zavrin {

namespace {

// Saves errno first, because close() may overwrite it, and returns the saved value as the error of
// the call that failed before.
int Close_Keep_Errno(int fd) {
    const int err = errno;
    ::close(fd);
    return err;
}

// A regular file opened and its status taken: the descriptor, or -1 with error set (EINVAL for
// anything but a regular file); error is 0 on success.
int Open_Regular(const std::filesystem::path& path, int flags, struct stat& st, int& error) {
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // The status is asked of the descriptor, not the path, so it describes the file that was
    // opened even if the name is given to another one meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = Close_Keep_Errno(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = EINVAL;
        return -1;
    }
    error = 0;
    return fd;
}

// Owns one mapping and unmaps it when destroyed, so spans from Bytes() must not outlive the
// object. The size has to be the length given to mmap(), and copying is forbidden because two
// owners would unmap the same range twice.
class TMapped_Bytes final : public TFile_Bytes {
public:
    TMapped_Bytes(void* map, size_t size) : m_map(map), m_size(size) {}
    ~TMapped_Bytes() override { ::munmap(m_map, m_size); }
    TMapped_Bytes(const TMapped_Bytes&) = delete;
    TMapped_Bytes& operator=(const TMapped_Bytes&) = delete;
    std::span<const uint8_t> Bytes() const override { return {static_cast<const uint8_t*>(m_map), m_size}; }

private:
    void* m_map;
    size_t m_size;
};

// Holds the content in memory of its own. It serves the cases a mapping cannot: an empty file, and
// a file that mmap() refuses.
class TRead_Bytes final : public TFile_Bytes {
public:
    explicit TRead_Bytes(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    std::span<const uint8_t> Bytes() const override { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Owns the descriptor of a file being written. The destructor closes it if Close was not called,
// but drops the result.
class TPosix_New_File final : public TNew_File {
public:
    explicit TPosix_New_File(int fd) : m_fd(fd) {}
    ~TPosix_New_File() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    TPosix_New_File(const TPosix_New_File&) = delete;
    TPosix_New_File& operator=(const TPosix_New_File&) = delete;

    // Repeats because write() may take only part of the data: of 10 bytes it may take 6, and the
    // next round then writes 4 from position 6. After an error the bytes already taken stay in the
    // file.
    int Write(std::span<const uint8_t> bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<size_t>(w);
        }
        return 0;
    }
    int Sync() override { return ::fsync(m_fd) == 0 ? 0 : errno; }
    // Offset 0 with length 0 covers the whole file. This starts the writing of changed pages
    // without waiting for it to end; only Sync makes the data durable.
    void Start_Write_Back() override { ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
    // The lock belongs to this open file and goes when it is closed. Held detects it by trying for
    // the same lock through a descriptor of its own.
    void Hold() override { ::flock(m_fd, LOCK_EX | LOCK_NB); }
    int Close() override {
        const int fd = m_fd;
        // Cleared before the close, so that the destructor does not close the number again even
        // when close() reports an error; by then another file may have been given it.
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Owns its descriptor and fixes the size when made. Reads use pread(), which leaves the file
// position alone; this matters because a descriptor duplicated by Descriptor_Source shares its
// position with the caller's.
class TFd_Source final : public TByte_Source {
public:
    TFd_Source(int fd, uint64_t size) : m_fd(fd), m_bytes(size) {}
    ~TFd_Source() override { ::close(m_fd); }
    TFd_Source(const TFd_Source&) = delete;
    TFd_Source& operator=(const TFd_Source&) = delete;

    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        // Compared by subtraction, as offset + n could overflow. With 100 bytes, offset 90 and n
        // 20 fail because only 10 remain, while offset 100 and n 0 succeed.
        if (offset > m_bytes || n > m_bytes - offset) return false;
        auto* out = static_cast<char*>(buf);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, out, n, static_cast<off_t>(offset));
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
    uint64_t Size() const override { return m_bytes; }

private:
    int m_fd;
    uint64_t m_bytes;
};

// Seconds are widened before multiplying, so the product is 64 bits wide: 2 s and 5 ns give
// 2000000005.
int64_t Ns(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Both times are kept because a program can set the modification time back, while doing so moves
// the change time.
TFile_Stamp Stamp_From(const struct stat& st) {
    TFile_Stamp s;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Modified_Ns = Ns(st.st_mtim);
    s.Changed_Ns = Ns(st.st_ctim);
    return s;
}

// Stamps the files of one folder through a descriptor, so lookups stay in that folder even after
// it is renamed. The path and the device and inode numbers are kept as well, to notice when the
// path no longer leads there.
class TPosix_Folder_Stamps final : public TFolder_Stamps {
public:
    TPosix_Folder_Stamps(const std::filesystem::path& folder, bool watch)
        : m_path(folder), m_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        struct stat st {};
        // When the folder cannot be opened the object still exists, but Stamp gives empty stamps
        // and Changes reports the folder gone.
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        if (!watch) return;
        // Watched before any stamp is taken, so that no change after it goes untold.
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch >= 0 &&
            ::inotify_add_watch(m_watch, folder.c_str(),
                                IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
            ::close(m_watch);
            // Without a watch the object still gives stamps; Changes then checks only whether the
            // folder is still there.
            m_watch = -1;
        }
    }
    ~TPosix_Folder_Stamps() override {
        if (m_fd >= 0) ::close(m_fd);
        if (m_watch >= 0) ::close(m_watch);
    }
    TPosix_Folder_Stamps(const TPosix_Folder_Stamps&) = delete;
    TPosix_Folder_Stamps& operator=(const TPosix_Folder_Stamps&) = delete;

    // Follows links, as the flags are 0. A missing name and anything but a regular file both give
    // an empty stamp.
    TFile_Stamp Stamp(const std::string& name) override {
        struct stat st {};
        if (m_fd < 0 || ::fstatat(m_fd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return {};
        return Stamp_From(st);
    }

    // Stamp i belongs to name i. The vector has its full size before any thread starts and the two
    // ranges do not overlap, so the threads need no lock.
    std::vector<TFile_Stamp> Take(const std::vector<std::string>& names) override {
        std::vector<TFile_Stamp> stamps(names.size());
        auto look = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) stamps[i] = Stamp(names[i]);
        };
        // Two threads look up one folder only about a third faster, and waking the second one
        // costs about as much as a few hundred lookups.
        const size_t half = names.size() >= 1024 ? names.size() / 2 : names.size();
        std::thread other;
        // 1024 names are split into 0 to 511 here and 512 to 1023 on the second thread; with 1023
        // names half equals the size and no thread is started.
        if (half < names.size()) other = std::thread(look, half, names.size());
        look(0, half);
        // The second thread writes into stamps, so it must end before they are returned;
        // destroying a thread that was not joined would also end the program.
        if (other.joinable()) other.join();
        return stamps;
    }

    // Checks the folder's identity, then empties the event queue. Events read are used up, so a
    // change is told once, and a name appears again for each further event on it.
    TChanges Changes() override {
        TChanges changes;
        struct stat st {};
        // Looked up by path, because the descriptor would still lead to the old folder after a
        // rename or after another folder took its place.
        if (m_fd < 0 || ::stat(m_path.c_str(), &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode) {
            changes.Folder_Gone = true;
            return changes;
        }
        if (m_watch < 0) return changes;
        changes.Known = true;
        // Aligned because events are read in place through a cast pointer. The size matters too:
        // read() fails if the next event does not fit, and one with the longest name takes under
        // 300 bytes.
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // The watch is non-blocking, so EAGAIN means the queue is empty; this is the usual way
            // out of the loop.
            if (got < 0 && errno == EAGAIN) return changes;
            if (got <= 0) { // the watch failed: nothing can be told any more
                ::close(m_watch);
                m_watch = -1;
                changes.Known = false;
                return changes;
            }
            for (const char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(p);
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    changes.Folder_Gone = true;
                // The kernel dropped events, so the names gathered are incomplete. The loop goes
                // on, to leave the queue empty for the next call.
                if (event->mask & IN_Q_OVERFLOW) changes.Known = false;
                // Events about the folder itself carry no name and have length 0.
                if (event->len > 0) changes.Names.emplace_back(event->name);
                // Events vary in length, and len includes the zero bytes that pad the name: with a
                // 16-byte header and len 16, the next event starts 32 bytes on.
                p += sizeof(struct inotify_event) + event->len;
            }
        }
    }

private:
    std::filesystem::path m_path;
    int m_fd;
    int m_watch = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

class TPosix_File_IO final : public TFile_IO {
public:
    // Null with error 0 means there is no such file; null with another error means it could not be
    // read. An empty file gives an object with no bytes, not null.
    std::unique_ptr<TFile_Bytes> Read_Whole(const std::filesystem::path& path, int& error) override {
        struct stat st {};
        const int fd = Open_Regular(path, O_RDONLY | O_CLOEXEC, st, error);
        if (fd < 0) {
            if (error == ENOENT) error = 0;
            return nullptr;
        }
        const auto size = static_cast<size_t>(st.st_size);
        // Handled apart because mmap() refuses a length of zero.
        if (size == 0) {
            ::close(fd);
            return std::make_unique<TRead_Bytes>(std::vector<uint8_t>{});
        }
        // Mapping spares a copy of a large table; reading is the fallback.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // A mapping stays valid after its descriptor is closed, so the object needs to keep only
        // the address and size.
        if (map != MAP_FAILED) {
            ::close(fd);
            return std::make_unique<TMapped_Bytes>(map, size);
        }
        std::vector<uint8_t> data(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t r = ::read(fd, data.data() + done, size - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                // A read of 0 means the file ended before the size fstat gave. That sets no errno,
                // so EIO is reported instead of returning short data.
                error = r < 0 ? Close_Keep_Errno(fd) : (::close(fd), EIO);
                return nullptr;
            }
            done += static_cast<size_t>(r);
        }
        ::close(fd);
        return std::make_unique<TRead_Bytes>(std::move(data));
    }

    std::unique_ptr<TNew_File> Create_New(const std::filesystem::path& path, int& error) override {
        // O_EXCL makes an existing name fail with EEXIST, a link included, so no file is emptied
        // by mistake. The mode 0666 is lessened by the umask.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        error = 0;
        return std::make_unique<TPosix_New_File>(fd);
    }

    // With flags 0 an existing target is replaced in one step. No_Replace gives EEXIST instead,
    // and Exchange swaps the two names, so both must exist.
    int Rename(const std::filesystem::path& from, const std::filesystem::path& to,
               TRename_Mode mode) override {
        const unsigned flags = mode == TRename_Mode::Exchange     ? RENAME_EXCHANGE
                               : mode == TRename_Mode::No_Replace ? RENAME_NOREPLACE
                                                                  : 0u;
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
    }

    // With flags 0 a symbolic link gets a second name itself; it is not followed to its target.
    int Link(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno;
    }

    // The folder is open to its owner alone until the wanted mode is set. If setting it fails the
    // folder is removed again, so an error leaves no half-made folder.
    int Create_Folder(const std::filesystem::path& path, unsigned mode) override {
        if (::mkdir(path.c_str(), 0700) != 0) return errno;
        // Set after the making, as the umask may have taken bits away.
        if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
            // Kept before rmdir(), which may change errno.
            const int err = errno;
            ::rmdir(path.c_str());
            return err;
        }
        return 0;
    }

    // Takes a file or an empty folder; a link is removed itself, not what it points to.
    int Remove(const std::filesystem::path& path) override { return ::remove(path.c_str()) == 0 ? 0 : errno; }

    // Makes the folder's entries durable, such as a name just created or renamed. Syncing the file
    // alone does not promise that its name survives a crash.
    int Sync_Folder(const std::filesystem::path& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }

    // The path only picks the file system: everything waiting to be written there is flushed, not
    // just this file.
    int Sync_File_System(const std::filesystem::path& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int err = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }

    // Reads into a buffer meant for reuse: it grows but never shrinks. With a 100-byte buffer and
    // a 40-byte file, size becomes 40 and the other 60 bytes are old data, so callers must go by
    // size, which is 0 after any failure.
    int Read_Into(const std::filesystem::path& path, std::vector<uint8_t>& buffer, size_t& size,
                  TFile_Stamp& stamp) override {
        size = 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return Close_Keep_Errno(fd);
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            return EINVAL;
        }
        // Taken before the content is read, so a write during the reading leaves this stamp older
        // than the file's and a later comparison can show the change.
        stamp = Stamp_From(st);
        const auto want = static_cast<size_t>(st.st_size);
        if (buffer.size() < want) buffer.resize(want);
        size_t done = 0;
        while (done < want) {
            const ssize_t got = ::read(fd, buffer.data() + done, want - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Close_Keep_Errno(fd);
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        // The file became shorter while it was read. EAGAIN tells this apart from a read error;
        // bytes added past the size first seen are not read.
        if (done != want) return EAGAIN;
        size = want;
        return 0;
    }

    TFile_Stamp Stamp(const std::filesystem::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return Stamp_From(st);
    }

    std::unique_ptr<TFolder_Stamps> Folder_Stamps(const std::filesystem::path& folder, bool watch) override {
        return std::make_unique<TPosix_Folder_Stamps>(folder, watch);
    }

    // Unlike Read_Whole, this maps the file shared, gives null for an empty file and reports no
    // reason for a failure. The stamp is filled only when a mapping is returned.
    std::unique_ptr<TFile_Bytes> Map_File(const std::filesystem::path& path, TFile_Stamp& stamp) override {
        stamp = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
            ::close(fd);
            return nullptr;
        }
        const auto size = static_cast<size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return nullptr;
        stamp = Stamp_From(st);
        return std::make_unique<TMapped_Bytes>(map, size);
    }

    std::unique_ptr<TByte_Source> Open_Random_Access(const std::filesystem::path& path) override {
        // Non-blocking, so that opening an optical drive never pulls its tray in.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        uint64_t size = 0;
        // A regular file's size comes from its status and a block device's from the ioctl; other
        // kinds are refused, as they have no fixed size to read at offsets.
        if (S_ISREG(st.st_mode)) {
            size = static_cast<uint64_t>(st.st_size);
        } else if (!S_ISBLK(st.st_mode) || ::ioctl(fd, BLKGETSIZE64, &size) != 0) {
            // A raw disc or partition tells its size through the device, stat gives none.
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<TFd_Source>(fd, size);
    }

    std::unique_ptr<TByte_Source> Open_Regular_File(const std::filesystem::path& path, int& error) override {
        struct stat st {};
        // Opening a pipe without O_NONBLOCK could wait for a writer; this way it returns and
        // Open_Regular refuses it. O_NOCTTY keeps a terminal from becoming the process's
        // controlling one.
        const int fd = Open_Regular(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, st, error);
        if (fd < 0) return nullptr;
        return std::make_unique<TFd_Source>(fd, static_cast<uint64_t>(st.st_size));
    }

    int Free_Space(const std::filesystem::path& path, uint64_t& free, uint64_t& block) override {
        struct statvfs vfs {};
        if (::statvfs(path.c_str(), &vfs) != 0) return errno;
        block = vfs.f_frsize ? vfs.f_frsize : 4096;
        // f_bavail counts units of f_frsize that ordinary users may fill: 1000 units of 4096 bytes
        // give 4096000. If f_frsize is 0, free becomes 0 while block falls back to 4096.
        free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
        return 0;
    }

    // Tries for the lock that Hold takes; if it is obtained, closing the descriptor gives it back
    // at once. A file that cannot be opened, or a link, counts as not held.
    bool Held(const std::filesystem::path& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

    // When links are followed, a link whose target is missing gives None; otherwise it gives Link.
    TFile_Kind Kind(const std::filesystem::path& path, bool follow_links) override {
        struct stat st {};
        if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
            return TFile_Kind::None;
        switch (st.st_mode & S_IFMT) {
        case S_IFREG:
            return TFile_Kind::Regular;
        case S_IFDIR:
            return TFile_Kind::Folder;
        case S_IFLNK:
            return TFile_Kind::Link;
        case S_IFIFO:
            return TFile_Kind::Fifo;
        case S_IFSOCK:
            return TFile_Kind::Socket;
        case S_IFBLK:
            return TFile_Kind::Block_Device;
        case S_IFCHR:
            return TFile_Kind::Character_Device;
        default:
            return TFile_Kind::Other;
        }
    }

    // The iterator leaves out "." and ".." and promises no order. If an error stops the listing,
    // the names found so far remain.
    int List_Folder(const std::filesystem::path& folder, std::vector<std::string>& names) override {
        names.clear();
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return ec ? ec.value() : 0;
    }

    bool Folder_Empty(const std::filesystem::path& folder) override {
        std::error_code ec;
        const bool empty = std::filesystem::is_empty(folder, ec);
        // is_empty() is also true for a file of zero bytes, so the kind is checked too.
        return !ec && empty && Kind(folder, true) == TFile_Kind::Folder;
    }

    // A path that does not exist counts as success, and links inside are removed without being
    // followed.
    int Remove_All(const std::filesystem::path& path) override {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        return ec ? ec.value() : 0;
    }

    int Create_Folders(const std::filesystem::path& path, bool with_parents) override {
        std::error_code ec;
        if (with_parents)
            std::filesystem::create_directories(path, ec);
        else
            std::filesystem::create_directory(path, ec);
        if (ec) return ec.value();
        // A folder that was already there is success, and so is a link to one; the check makes
        // sure that the path really leads to a folder.
        return Kind(path, true) == TFile_Kind::Folder ? 0 : ENOTDIR;
    }

    int Permissions(const std::filesystem::path& path, unsigned& mode) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return errno;
        // Drops the file type bits: 0100644 becomes 0644.
        mode = st.st_mode & 07777u;
        return 0;
    }

    int Set_Permissions(const std::filesystem::path& path, unsigned mode) override {
        return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777u)) == 0 ? 0 : errno;
    }

    // Inode numbers are unique only within one device, so both must match. Hard links to one file
    // count as the same; a path that cannot be looked up makes the answer false.
    bool Same_File(const std::filesystem::path& a, const std::filesystem::path& b) override {
        struct stat sa {
        }, sb{};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }

    // Gives the text stored in the link, which may be relative to the link's own folder.
    int Read_Link(const std::filesystem::path& path, std::string& target) override {
        std::error_code ec;
        target = std::filesystem::read_symlink(path, ec).string();
        return ec ? ec.value() : 0;
    }

    // Each part of the path must exist, since links are resolved all the way.
    int Real_Path(const std::filesystem::path& path, std::string& real) override {
        std::error_code ec;
        real = std::filesystem::canonical(path, ec).string();
        return ec ? ec.value() : 0;
    }

    // Resolves only the leading parts that exist and tidies the rest as text, so it also serves a
    // file yet to be made.
    int Weakly_Real_Path(const std::filesystem::path& path, std::string& real) override {
        std::error_code ec;
        real = std::filesystem::weakly_canonical(path, ec).string();
        return ec ? ec.value() : 0;
    }

    // Puts the current folder before a relative path; links are not resolved and the file need not
    // exist.
    int Absolute_Path(const std::filesystem::path& path, std::string& full) override {
        std::error_code ec;
        full = std::filesystem::absolute(path, ec).string();
        return ec ? ec.value() : 0;
    }
};

} // namespace

// Works on a duplicate, so the caller still owns fd and may close it at once; even a file without
// a name lives on through the copy. The size is taken now, so the content must be written
// beforehand.
std::unique_ptr<TByte_Source> Descriptor_Source(int fd, int& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        return nullptr;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<TFd_Source>(copy, static_cast<uint64_t>(st.st_size));
}

// Made at the first call and kept until the program ends; callers must not delete it.
TFile_IO& System_File_IO() {
    static TPosix_File_IO io;
    return io;
}

} // namespace zavrin
