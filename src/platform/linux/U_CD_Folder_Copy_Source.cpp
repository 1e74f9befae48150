// Copying from a mounted volume or a folder: every folder is held open by its descriptor and
// every name is opened relative to it with O_NOFOLLOW, so a symbolic link anywhere below the root
// is never followed out of the source.

#include "U_CD_Folder_Reader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {

namespace {

std::string Errno_Text(int err) {
    return std::strerror(err);
}

// The shift binds tighter than the xor: device 1 and inode 5 give 2^40 + 5. Entry ids and
// Local_Folder_Id both come from here, so they can be compared; a change must keep them on one
// formula.
uint64_t Folder_Id(uint64_t dev, uint64_t ino) {
    return dev << 40 ^ ino;
}

// st must come from a call that does not follow links, or a link would be described as its target.
TSource_Entry Entry_From_Stat(const std::string& name, const struct stat& st) {
    TSource_Entry e;
    e.Name = name;
    if (S_ISREG(st.st_mode))
        e.Kind = TSource_Entry::File;
    else if (S_ISDIR(st.st_mode))
        e.Kind = TSource_Entry::Folder;
    else if (S_ISLNK(st.st_mode))
        e.Kind = TSource_Entry::Link;
    else
        e.Kind = TSource_Entry::Other;
    // A link gets size 0 too, although stat reports the length of its target.
    e.Size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    e.Mtime = st.st_mtim.tv_sec;
    e.Mtime_Nsec = uint32_t(st.st_mtim.tv_nsec);
    e.Mtime_Valid = true;
    // Keeps the nine permission bits and drops set-user-id, set-group-id and sticky.
    e.Mode = st.st_mode & 0777;
    e.Id = Folder_Id(st.st_dev, st.st_ino);
    return e;
}

// Owns its descriptor and closes it once; copying is deleted because two owners would close the
// same number twice.
class TFd_File final : public TSource_File {
public:
    explicit TFd_File(int fd) : Fd(fd) {}
    ~TFd_File() override { ::close(Fd); }
    TFd_File(const TFd_File&) = delete;
    TFd_File& operator=(const TFd_File&) = delete;

    // Returns the bytes read, which may be fewer than n, 0 at the end of the file, or -1 with
    // error set.
    long long Read(void* buf, size_t n, std::string& error) override {
        for (;;) {
            ssize_t got = ::read(Fd, buf, n);
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            if (errno == EAGAIN) { // a network or FUSE file that honours O_NONBLOCK
                ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
                // With the flag cleared, the next read waits for data instead of failing with
                // EAGAIN again.
                continue;
            }
            error = Errno_Text(errno);
            return -1;
        }
    }
    // The descriptor is only lent: it stays owned by this object and is closed with it.
    int Descriptor() const override { return Fd; }

private:
    int Fd;
};

// Owns the folder's descriptor; the lookups and opens below take names relative to it, so they
// keep working on the same folder even if its path is renamed.
class TFd_Folder final : public TSource_Folder {
public:
    explicit TFd_Folder(int fd) : Fd(fd) {}
    ~TFd_Folder() override { ::close(Fd); }
    TFd_Folder(const TFd_Folder&) = delete;
    TFd_Folder& operator=(const TFd_Folder&) = delete;

    bool List(std::vector<TSource_Entry>& out, std::string& error) override {
        out.clear();
        // Opening "." anew gives the listing a read position of its own, so it starts at the first
        // entry each time, and closing the stream leaves Fd open.
        int dup_fd = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dup_fd < 0) {
            error = Errno_Text(errno);
            return false;
        }
        // On success the stream owns dup_fd and closedir closes it; on failure it must be closed
        // by hand.
        DIR* dir = ::fdopendir(dup_fd);
        if (!dir) {
            error = Errno_Text(errno);
            ::close(dup_fd);
            return false;
        }
        errno = 0;
        while (dirent* d = ::readdir(dir)) {
            const char* name = d->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat st {};
            if (::fstatat(Fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
            out.push_back(Entry_From_Stat(name, st));
            errno = 0;
        }
        // Kept before closedir can overwrite errno. When an error is returned, out still holds the
        // entries read up to then.
        const int err = errno;
        ::closedir(dir);
        if (err != 0) {
            error = Errno_Text(err);
            return false;
        }
        return true;
    }

    // Tries the exact name with a single stat, then falls back to the base class's search if the
    // name is absent or is of a kind the caller does not want. A name refused up front gives
    // nullopt with error unchanged.
    std::optional<TSource_Entry> Find(const std::string& name, TWant want, std::string& error) override {
        // Only a name that the folder can hold is looked up directly: "..", "." or "a/b" would
        // reach outside it.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos)
            return std::nullopt;
        struct stat st {};
        if (::fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            TSource_Entry e = Entry_From_Stat(name, st);
            if (Is_Wanted(e, want)) return e;
        } else if (errno != ENOENT) {
            error = Errno_Text(errno);
            return std::nullopt;
        }
        return TSource_Folder::Find(name, want, error);
    }

    std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& entry, std::string& error) override {
        // O_DIRECTORY makes the open fail if the name has stopped being a folder since it was
        // listed.
        int fd = ::openat(Fd, entry.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = Errno_Text(errno);
            return nullptr;
        }
        return std::make_unique<TFd_Folder>(fd);
    }

    std::unique_ptr<TSource_File> Open_File(const TSource_Entry& entry, std::string& error) override {
        // Non-blocking, so that a pipe put there meanwhile cannot hang the copy; checked below.
        int fd = ::openat(Fd, entry.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = Errno_Text(errno);
            return nullptr;
        }
        // Examines the opened descriptor, not the name, because the name may point to something
        // else by now.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = "not a regular file";
            ::close(fd);
            return nullptr;
        }
        // O_NONBLOCK does nothing to a regular file: it stays, which saves two calls per file.
        if (st.st_size > (1 << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return std::make_unique<TFd_File>(fd);
    }

    // readlinkat cuts a long target short without an error and adds no terminator, so a completely
    // filled buffer counts as too small. With Size 0 the buffer starts at 4096 bytes; a target of
    // 4096 bytes fills it and is read again with 8192.
    bool Read_Link(const TSource_Entry& entry, std::string& target, std::string& error) override {
        std::vector<char> buf(entry.Size + 256 > 4096 ? entry.Size + 256 : 4096);
        for (;;) {
            ssize_t n = ::readlinkat(Fd, entry.Name.c_str(), buf.data(), buf.size());
            if (n < 0) {
                error = Errno_Text(errno);
                return false;
            }
            if (size_t(n) < buf.size()) {
                target.assign(buf.data(), size_t(n));
                return true;
            }
            buf.resize(buf.size() * 2);
        }
    }

private:
    int Fd;
};

class TFolder_Copy_Source final : public TCopy_Source {
public:
    explicit TFolder_Copy_Source(std::string path) : Path(std::move(path)) {}
    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        // No O_NOFOLLOW here: the root the user chose may itself be a link.
        int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = Errno_Text(errno);
            return nullptr;
        }
        return std::make_unique<TFd_Folder>(fd);
    }
    uint64_t Local_Folder_Id(uint64_t dev, uint64_t ino) const override { return Folder_Id(dev, ino); }

private:
    std::string Path;
};

} // namespace

// Gives nullptr for an empty path, a missing one or one that is no folder. The folder is not held
// open yet, so Open_Root can still fail later.
std::unique_ptr<TCopy_Source> Open_Folder_Copy_Source(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return std::make_unique<TFolder_Copy_Source>(path);
}

} // namespace zavrin
