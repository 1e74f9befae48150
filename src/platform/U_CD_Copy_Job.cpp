#include "U_CD_Copy_Job.h"

#include "reading/U_CD_Archive_Source.h"
#include "reading/U_CD_Source_Bytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zavrin {

const char* const Copy_Temp_Prefix = ".zavrin-unfinished-copy-";

namespace {

// What earlier builds named their temporary files; their leftovers are removed as well.
const char* const Old_Temp_Prefix = ".zavrin-part-";

constexpr size_t Buffer_Size = 1 << 20;

bool Starts_With(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A single name inside its folder: what may be given to the *at calls next to a folder's
// descriptor without reaching outside that folder.
bool Is_Plain_Name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A leftover temporary file of ours: the prefix, the writer's process id, "-", a number.
bool Is_Temp_Name(const std::string& name, pid_t& pid) {
    const char* prefix = Starts_With(name, Copy_Temp_Prefix)  ? Copy_Temp_Prefix
                         : Starts_With(name, Old_Temp_Prefix) ? Old_Temp_Prefix
                                                              : nullptr;
    if (!prefix) return false;
    const std::string rest = name.substr(std::strlen(prefix));
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
    if (rest.find_first_not_of("0123456789-") != std::string::npos ||
        rest.find('-', dash + 1) != std::string::npos)
        return false;
    pid = pid_t(std::strtol(rest.c_str(), nullptr, 10));
    return pid > 0;
}

// The process's file-creation mask, read without changing it (another thread may create files).
mode_t Current_Umask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return mode_t(mask & 0777);
    }
    return 022;
}

std::string Errno_Text(int err) {
    return std::strerror(err);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Closes a descriptor at the end of its scope.
struct TFd {
    int Fd = -1;
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Release() { return std::exchange(Fd, -1); }
    void Reset(int fd) {
        if (Fd >= 0) ::close(Fd);
        Fd = fd;
    }
};

enum class TStep { Done, Skipped, Cancel };

class TJob {
public:
    TJob(TCopy_Source& source, TCopy_Listener& listener, const TListing_Limits& limits)
        : Source(source), Listener(listener), Umask(Current_Umask()), Archive_Limits(limits) {}

    TCopy_Summary Run(const std::vector<TCopy_Item>& items, const std::string& target) {
        for (const TCopy_Item& item : items) {
            Info.Bytes_Total += item.Bytes;
            Info.Files_Total += item.Is_Folder ? item.Files : std::max<uint64_t>(item.Files, 1);
        }
        TFd target_fd;
        for (;;) {
            target_fd.Fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (target_fd.Fd >= 0) break;
            const std::string reason = Errno_Text(errno) + ": " + target;
            if (Listener.Ask_Failure("", reason) != TFailure_Answer::Retry) {
                Summary.Failures.push_back({"", reason});
                Summary.Cancelled = true;
                return Summary;
            }
        }
        Find_Target_Chain(target_fd.Fd);
        Remove_Stale_Temps(target_fd.Fd);
        Listener.Progress(Info);
        for (const TCopy_Item& item : items) {
            Walk_Stopped = false;
            if (Copy_Item(item, target_fd.Fd, target) == TStep::Cancel) {
                Summary.Cancelled = true;
                break;
            }
        }
        Listener.Progress(Info);
        return Summary;
    }

private:
    bool Cancel_Now() {
        if (Listener.Cancelled()) Cancelling = true;
        return Cancelling;
    }

    // Leaves an entry out without a question, and says why.
    TStep Not_Copied(const std::string& rel, const std::string& reason, uint64_t files) {
        Summary.Failures.push_back({rel, reason});
        Summary.Files_Skipped += files;
        Info.Files_Done += files;
        Listener.Not_Copied(rel, reason);
        return TStep::Skipped;
    }

    // The Ids the source gives the target folder and every folder above it, when the source reads
    // local folders: a folder among them holds the target, and copying it would never end.
    void Find_Target_Chain(int target_fd) {
        TFd fd(::openat(target_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat last {};
        for (int level = 0; fd.Fd >= 0 && level < 4096; ++level) {
            struct stat st {};
            if (::fstat(fd.Fd, &st) != 0) break;
            if (level > 0 && st.st_dev == last.st_dev && st.st_ino == last.st_ino) break; // the root
            const uint64_t id = Source.Local_Folder_Id(uint64_t(st.st_dev), uint64_t(st.st_ino));
            if (id == 0) break;
            Target_Chain.push_back(id);
            last = st;
            fd.Reset(::openat(fd.Fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }

    // Removes the temporary files that a killed copy left in this folder: names of ours whose
    // writer no longer holds them (a file being written is locked by its writer; a link lives
    // for an instant, and is left while its process runs).
    static void Remove_Stale_Temps(int dir_fd) {
        const int dup_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dup_fd < 0) return;
        DIR* dir = ::fdopendir(dup_fd);
        if (!dir) {
            ::close(dup_fd);
            return;
        }
        std::vector<std::string> stale;
        while (dirent* d = ::readdir(dir)) {
            pid_t pid = 0;
            if (d->d_name[0] != '.' || !Is_Temp_Name(d->d_name, pid)) continue;
            struct stat st {};
            if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                if (::kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(d->d_name);
                continue;
            }
            if (!S_ISREG(st.st_mode)) continue;
            TFd fd(::openat(dir_fd, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.Fd < 0 && errno == EACCES) // a copy of a write-only file
                fd.Reset(::openat(dir_fd, d->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.Fd >= 0 && ::flock(fd.Fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(d->d_name);
        }
        ::closedir(dir);
        for (const std::string& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
    }

    // Asks what to do about a failure: true to try again; otherwise step says how it ends.
    bool Retry(const std::string& path, const std::string& reason, TStep& step, uint64_t files = 1) {
        if (Cancel_Now()) {
            step = TStep::Cancel;
            return false;
        }
        switch (Listener.Ask_Failure(path, reason)) {
        case TFailure_Answer::Retry:
            return true;
        case TFailure_Answer::Skip:
            Summary.Failures.push_back({path, reason});
            Summary.Files_Skipped += files;
            Info.Files_Done += files;
            step = TStep::Skipped;
            return false;
        case TFailure_Answer::Cancel:
            break;
        }
        Summary.Failures.push_back({path, reason});
        Cancelling = true;
        step = TStep::Cancel;
        return false;
    }

    // A failure to read the medium: asked about, unless the source stopped the walk at its
    // budget, which no retry changes.
    bool Retry_Reading(const std::string& path, const std::string& reason, TStep& step, uint64_t files) {
        const std::string stopped = Current->Stopped();
        if (stopped.empty()) return Retry(path, reason, step, files);
        Walk_Stopped = true;
        step = Not_Copied(path, stopped, files);
        return false;
    }

    TOverwrite_Answer Overwrite(const std::string& target, const TSource_Entry& entry) {
        if (Policy) return *Policy;
        TOverwrite_Answer answer = Listener.Ask_Overwrite(target, entry);
        if (answer == TOverwrite_Answer::Replace_All || answer == TOverwrite_Answer::Skip_All)
            Policy = answer;
        return answer;
    }

    TStep Copy_Item(const TCopy_Item& item, int dst_fd, const std::string& dst_path) {
        const std::vector<std::string> names = Item_Names(item);
        const uint64_t files = item.Is_Folder ? item.Files : 1;
        if (names.empty()) {
            Summary.Not_Found.push_back(item.Path);
            Summary.Files_Skipped += files;
            Info.Files_Done += files;
            return TStep::Skipped;
        }
        const std::vector<std::string> parent_names(names.begin(), names.end() - 1);
        const TWant want = item.Is_Folder ? TWant::Folder : TWant::File;
        for (;;) {
            if (Cancel_Now()) return TStep::Cancel;
            std::string error;
            std::optional<TSource_Entry> entry;
            Current = &Source;
            if (!item.Archives.empty()) {
                bool missing = false;
                TCopy_Source* inner = Archive_Source(item, dst_fd, error, missing);
                if (missing) {
                    Summary.Not_Found.push_back(item.Path);
                    Summary.Files_Skipped += files;
                    Info.Files_Done += files;
                    return TStep::Skipped;
                }
                if (!inner) {
                    TStep step = TStep::Skipped;
                    if (!Retry(item.Path, error, step, files)) return step;
                    continue;
                }
                Current = inner;
            }
            // Items chosen together mostly share their folder: it is read once for all of them.
            if (Parent && parent_names == Parent_Names && item.Archives == Parent_Archives) {
                entry = Parent->Find(names.back(), want, error);
            } else {
                Parent.reset();
                entry = Find_Source_Path(*Current, names, want, Parent, error);
                Parent_Names = parent_names;
                Parent_Archives = item.Archives;
            }
            if (entry && Parent) return Copy_Entry(*Parent, *entry, dst_fd, dst_path, item.Path);
            if (error.empty()) {
                Summary.Not_Found.push_back(item.Path);
                Summary.Files_Skipped += files;
                Info.Files_Done += files;
                return TStep::Skipped;
            }
            Parent.reset();
            TStep step = TStep::Skipped;
            if (!Retry_Reading(item.Path, error, step, files)) return step;
        }
    }

    // The source of the archive the item lies in, opened through the archives on its way (kept for
    // the next items of the same archive). Null with error set when it cannot be read; missing
    // when an archive on the way is not on the medium.
    TCopy_Source* Archive_Source(const TCopy_Item& item, int dst_fd, std::string& error, bool& missing) {
        size_t same = 0;
        while (same < Layers.size() && same < item.Archives.size() &&
               Layers[same].Names == item.Archives[same])
            ++same;
        if (same < Layers.size()) {
            Parent.reset(); // may be a folder of a layer that goes
            Parent_Names.clear();
            Parent_Archives.clear();
            Layers.resize(same);
        }
        TListing_Limits limits = Archive_Limits;
        limits.Max_Read_Bytes += item.Bytes;
        // The time is the user's, who can cancel; the bytes bound what a bomb can make of it.
        limits.Max_Time = std::chrono::hours(24 * 366);
        while (Layers.size() < item.Archives.size()) {
            TCopy_Source& outer = Layers.empty() ? Source : *Layers.back().Source;
            TLayer layer;
            layer.Names = item.Archives[Layers.size()];
            std::optional<TSource_Entry> entry =
                Find_Source_Path(outer, layer.Names, TWant::File, layer.Folder, error);
            if (!entry) {
                missing = error.empty();
                return nullptr;
            }
            std::unique_ptr<TByte_Source> bytes;
            if (Layers.empty())
                bytes = Source_Entry_Bytes(*layer.Folder, *entry, error);
            else
                bytes = Unpacked_Bytes(*layer.Folder, *entry, dst_fd, error);
            if (!bytes) return nullptr;
            layer.Source = Open_Archive_Copy_Source(std::move(bytes), limits);
            Layers.push_back(std::move(layer));
        }
        return Layers.back().Source.get();
    }

    // An archive inside an archive, unpacked into an unnamed file on the target's file system
    // (gone when closed) so that it can be read at offsets; where there are no unnamed files, it
    // is read forward and unpacked again to go back.
    std::unique_ptr<TByte_Source> Unpacked_Bytes(TSource_Folder& folder, const TSource_Entry& entry,
                                                 int dst_fd, std::string& error) {
        TFd fd(::openat(dst_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd.Fd < 0) return Source_Entry_Bytes(folder, entry, error);
        std::unique_ptr<TSource_File> in = folder.Open_File(entry, error);
        if (!in) return nullptr;
        if (Buf.empty()) Buf.resize(Buffer_Size);
        for (;;) {
            if (Cancel_Now()) {
                error = "cancelled";
                return nullptr;
            }
            const long long got = in->Read(Buf.data(), Buf.size(), error);
            if (got < 0) return nullptr;
            if (got == 0) break;
            for (long long put = 0; put < got;) {
                const ssize_t n = ::write(fd.Fd, Buf.data() + put, size_t(got - put));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    error = Errno_Text(n < 0 ? errno : ENOSPC) + ": a temporary file for " + entry.Name;
                    return nullptr;
                }
                put += n;
            }
        }
        int err = 0;
        std::unique_ptr<TByte_Source> bytes = Descriptor_Source(fd.Fd, err);
        if (!bytes) error = Errno_Text(err);
        return bytes;
    }

    TStep Copy_Entry(TSource_Folder& parent, const TSource_Entry& entry, int dst_fd,
                     const std::string& dst_path, const std::string& rel) {
        const std::string name = Safe_Copy_Name(entry.Name);
        if (name != entry.Name) Summary.Renamed.push_back({rel, name});
        switch (entry.Kind) {
        case TSource_Entry::Folder:
            return Copy_Folder(parent, entry, name, dst_fd, dst_path, rel);
        case TSource_Entry::File:
        case TSource_Entry::Link:
            return Copy_File(parent, entry, name, dst_fd, dst_path, rel);
        case TSource_Entry::Other:
            break;
        }
        return Not_Copied(rel, "a pipe, socket or device, which holds no data to copy", 1);
    }

    // A new temporary file in the target folder (or, given link_target, a link): its descriptor
    // (0 for a link) and its name in temp; -1 with err set when none can be made. A file is
    // locked while it is written, so that another copy into the folder leaves it alone.
    int Make_Temp(int dst_fd, std::string& temp, const std::string* link_target, mode_t mode, int& err) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%d-%u", Copy_Temp_Prefix, int(::getpid()), counter++);
            temp = name;
            if (link_target) {
                if (::symlinkat(link_target->c_str(), dst_fd, name) == 0) return 0;
            } else {
                int fd = ::openat(dst_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                if (fd >= 0) {
                    ::flock(fd, LOCK_EX | LOCK_NB);
                    return fd;
                }
            }
            if (errno != EEXIST) break;
        }
        err = errno;
        return -1;
    }

    // A file without a name in the target folder, given its name only when it is complete; -1
    // where the file system has none (then a named temporary file serves).
    int Make_Unnamed(int dst_fd, mode_t mode) {
        if (!Unnamed_Works) return -1;
        const int fd = ::openat(dst_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
            Unnamed_Works = false;
        return fd;
    }

    // Gives the complete unnamed file its name; false with err EEXIST when a file of that name
    // appeared meanwhile.
    bool Name_Unnamed(int fd, int dst_fd, const std::string& name, int& err) {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, proc, dst_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        err = errno;
        if (err == ENOENT && ::access("/proc/self/fd", F_OK) != 0) Unnamed_Works = false;
        return false;
    }

    // Puts the complete temporary file in place: over the existing file only when replace is set.
    // False with err EEXIST when a file of that name appeared meanwhile.
    static bool Put_In_Place(int dst_fd, const std::string& temp, const std::string& name, bool replace,
                             int& err) {
        if (replace) {
            if (::renameat(dst_fd, temp.c_str(), dst_fd, name.c_str()) == 0) return true;
            err = errno;
            return false;
        }
        if (::renameat2(dst_fd, temp.c_str(), dst_fd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        err = errno;
        if (err != EINVAL && err != ENOSYS) return false;
        // File systems without the no-replace rename: a hard link fails on an existing name too.
        if (::linkat(dst_fd, temp.c_str(), dst_fd, name.c_str(), 0) == 0) {
            ::unlinkat(dst_fd, temp.c_str(), 0);
            return true;
        }
        err = errno;
        if (err == EEXIST) return false;
        struct stat st {};
        if (::fstatat(dst_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            err = EEXIST;
            return false;
        }
        if (::renameat(dst_fd, temp.c_str(), dst_fd, name.c_str()) == 0) return true;
        err = errno;
        return false;
    }

    static void Set_Times(int fd, const TSource_Entry& entry) {
        if (!entry.Mtime_Valid) return;
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = entry.Mtime;
        times[1].tv_nsec = entry.Mtime_Nsec;
        ::futimens(fd, times);
    }

    // Copies the rest of in into out: by the kernel when both are local files, else through the
    // buffer. Adds the bytes to done; false with error set on a failure (or a cancel: cancelled).
    bool Copy_Data(TSource_File& in, int out, const std::string& target, uint64_t& done, bool& cancelled,
                   std::string& error) {
        const int in_fd = In_Kernel ? in.Descriptor() : -1;
        if (in_fd >= 0) {
            for (;;) {
                if (Cancel_Now()) {
                    cancelled = true;
                    return false;
                }
                const ssize_t n = ::copy_file_range(in_fd, nullptr, out, nullptr, 8 << 20, 0);
                if (n == 0) return true;
                if (n > 0) {
                    done += uint64_t(n);
                    Info.Bytes_Done += uint64_t(n);
                    Listener.Progress(Info);
                    continue;
                }
                if (errno == EINTR) continue;
                // Nothing was copied yet when the kernel cannot copy between these two files.
                if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                  errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
                    if (errno == ENOSYS) In_Kernel = false;
                    break;
                }
                error = Errno_Text(errno) + ": " + target;
                return false;
            }
        }
        for (;;) {
            if (Cancel_Now()) {
                cancelled = true;
                return false;
            }
            if (Buf.empty()) Buf.resize(Buffer_Size);
            const long long got = in.Read(Buf.data(), Buf.size(), error);
            if (got == 0) return true;
            if (got < 0) return false;
            for (long long put = 0; put < got;) {
                const ssize_t n = ::write(out, Buf.data() + put, size_t(got - put));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    error = Errno_Text(n < 0 ? errno : ENOSPC) + ": " + target;
                    return false;
                }
                put += n;
            }
            done += uint64_t(got);
            Info.Bytes_Done += uint64_t(got);
            Listener.Progress(Info);
        }
    }

    TStep Copy_File(TSource_Folder& parent, const TSource_Entry& entry, const std::string& name, int dst_fd,
                    const std::string& dst_path, const std::string& rel) {
        const std::string target = Join(dst_path, name);
        const bool link = entry.Kind == TSource_Entry::Link;
        // Made as cp makes it: the medium's permissions, or the default, less the umask.
        const mode_t mode = entry.Mode != 0 ? mode_t(entry.Mode & 0777) : mode_t(0666);
        Info.Current = rel;
        Listener.Progress(Info);
        if (!Is_Plain_Name(name)) return Not_Copied(rel, "no file name: " + target, 1); // never reached
        for (;;) {
            if (Cancel_Now()) return TStep::Cancel;
            TStep step = TStep::Skipped;
            bool replace = false;
            struct stat st {};
            if (::fstatat(dst_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    if (Retry(rel, "a folder of this name is in the target: " + target, step)) continue;
                    return step;
                }
                switch (Overwrite(target, entry)) {
                case TOverwrite_Answer::Replace:
                case TOverwrite_Answer::Replace_All:
                    replace = true;
                    break;
                case TOverwrite_Answer::Skip:
                case TOverwrite_Answer::Skip_All:
                    ++Summary.Files_Skipped;
                    ++Info.Files_Done;
                    Info.Bytes_Done += entry.Size;
                    return TStep::Skipped;
                case TOverwrite_Answer::Cancel:
                    Cancelling = true;
                    return TStep::Cancel;
                }
            }

            std::string error;
            std::string link_target;
            std::unique_ptr<TSource_File> in;
            if (link ? !parent.Read_Link(entry, link_target, error)
                     : !(in = parent.Open_File(entry, error))) {
                if (Retry(rel, error, step)) continue;
                return step;
            }
            // A new name gets an unnamed file, named once complete: no rename, nothing to leave
            // behind when the copy is killed. A replaced file, a link, and file systems without
            // unnamed files go through a named temporary file and a rename.
            std::string temp;
            int err = 0;
            int made = !link && !replace ? Make_Unnamed(dst_fd, mode) : -1;
            const bool unnamed = made >= 0;
            if (!unnamed) made = Make_Temp(dst_fd, temp, link ? &link_target : nullptr, mode, err);
            if (made < 0) {
                if (Retry(rel, Errno_Text(err) + ": " + dst_path, step)) continue;
                return step;
            }
            TFd out(link ? -1 : made);
            auto drop_temp = [&] {
                if (out.Fd >= 0) ::close(out.Release());
                if (!unnamed) ::unlinkat(dst_fd, temp.c_str(), 0);
            };

            uint64_t done = 0;
            bool failed = false, cancelled = false;
            if (!link && !Copy_Data(*in, out.Fd, target, done, cancelled, error)) {
                if (cancelled) {
                    drop_temp();
                    Info.Bytes_Done -= done;
                    return TStep::Cancel;
                }
                failed = true;
            }
            if (!failed && !link) Set_Times(out.Fd, entry);
            if (link && entry.Mtime_Valid) {
                timespec times[2] = {{0, UTIME_OMIT}, {entry.Mtime, long(entry.Mtime_Nsec)}};
                ::utimensat(dst_fd, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
            // A failed close (a network file system's late write error) means lost data: a named
            // file is closed before it takes the real name, an unnamed one is taken back.
            if (!failed && !unnamed && out.Fd >= 0 && ::close(out.Release()) != 0) {
                error = Errno_Text(errno) + ": " + target;
                failed = true;
            }
            if (!failed && (unnamed ? !Name_Unnamed(out.Fd, dst_fd, name, err)
                                    : !Put_In_Place(dst_fd, temp, name, replace, err))) {
                // Appeared meanwhile: ask about it. No /proc to name the file by: a named one.
                if (err == EEXIST || (unnamed && !Unnamed_Works)) {
                    drop_temp();
                    Info.Bytes_Done -= done;
                    continue;
                }
                error = Errno_Text(err) + ": " + target;
                failed = true;
            }
            if (!failed && unnamed && ::close(out.Release()) != 0) {
                error = Errno_Text(errno) + ": " + target;
                ::unlinkat(dst_fd, name.c_str(), 0);
                failed = true;
            }
            if (failed) {
                drop_temp();
                Info.Bytes_Done -= done;
                if (Retry(rel, error, step)) continue;
                Info.Bytes_Done += entry.Size;
                return step;
            }
            ++Summary.Files_Copied;
            Summary.Bytes_Copied += done;
            ++Info.Files_Done;
            // The catalogue's size and the medium's may differ; the progress counts the catalogue's.
            Info.Bytes_Done += entry.Size - std::min(entry.Size, done);
            Listener.Progress(Info);
            return TStep::Done;
        }
    }

    TStep Copy_Folder(TSource_Folder& parent, const TSource_Entry& entry, const std::string& name, int dst_fd,
                      const std::string& dst_path, const std::string& rel) {
        const std::string target = Join(dst_path, name);
        if (entry.Id != 0 && std::find(Ancestors.begin(), Ancestors.end(), entry.Id) != Ancestors.end())
            return Not_Copied(rel, "the folder contains itself on the medium (it is its own subfolder)", 0);
        if (entry.Id != 0 &&
            std::find(Target_Chain.begin(), Target_Chain.end(), entry.Id) != Target_Chain.end())
            return Not_Copied(
                rel, "the target folder is inside this folder: a folder cannot be copied into itself", 0);
        if (!Is_Plain_Name(name)) return Not_Copied(rel, "no folder name: " + target, 0); // never reached
        // Made as cp makes it: the medium's permissions, or the default, less the umask; the owner
        // may always write into it (a disc's folders are read-only).
        const mode_t mode = ((entry.Mode != 0 ? mode_t(entry.Mode & 0777) : mode_t(0777)) & ~Umask) | 0700;
        TFd sub;
        std::unique_ptr<TSource_Folder> folder;
        std::vector<TSource_Entry> children;
        bool created = false;
        for (;;) {
            if (Cancel_Now()) return TStep::Cancel;
            TStep step = TStep::Skipped;
            std::string error;
            struct stat st {};
            if (::fstatat(dst_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
                // A file (or a link) where the folder goes: replaced only when the user says so.
                switch (Overwrite(target, entry)) {
                case TOverwrite_Answer::Replace:
                case TOverwrite_Answer::Replace_All:
                    if (::unlinkat(dst_fd, name.c_str(), 0) != 0) {
                        if (Retry(rel, Errno_Text(errno) + ": " + target, step, 0)) continue;
                        return step;
                    }
                    break;
                case TOverwrite_Answer::Skip:
                case TOverwrite_Answer::Skip_All:
                    return TStep::Skipped;
                case TOverwrite_Answer::Cancel:
                    Cancelling = true;
                    return TStep::Cancel;
                }
            }
            created = false;
            if (::mkdirat(dst_fd, name.c_str(), 0700) == 0)
                created = true;
            else if (errno != EEXIST) {
                if (Retry(rel, Errno_Text(errno) + ": " + target, step, 0)) continue;
                return step;
            }
            // An existing folder is merged into; a link is never entered.
            sub.Reset(::openat(dst_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Fd < 0) {
                if (Retry(rel, Errno_Text(errno) + ": " + target, step, 0)) continue;
                return step;
            }
            folder = parent.Open_Folder(entry, error);
            if (!folder || !folder->List(children, error)) {
                if (Retry_Reading(rel, error, step, 0)) continue;
                return step;
            }
            break;
        }
        // A folder that was there before may hold what a killed copy left.
        if (!created) Remove_Stale_Temps(sub.Fd);
        Ancestors.push_back(entry.Id);
        TStep result = TStep::Done;
        for (const TSource_Entry& child : children) {
            if (Copy_Entry(*folder, child, sub.Fd, target, rel + "/" + child.Name) == TStep::Cancel) {
                result = TStep::Cancel;
                break;
            }
            if (Walk_Stopped) break;
        }
        Ancestors.pop_back();
        // Writing the content changed the folder's time; it gets the medium's at the end, and
        // its permissions once nothing more is written into it.
        if (created) ::fchmod(sub.Fd, mode);
        if (result != TStep::Cancel) Set_Times(sub.Fd, entry);
        return result;
    }

    TCopy_Source& Source;
    TCopy_Listener& Listener;
    const mode_t Umask;
    TCopy_Summary Summary;
    TCopy_Progress_Info Info;
    std::optional<TOverwrite_Answer> Policy; // after Replace all or Skip all
    bool Cancelling = false;
    bool Walk_Stopped = false; // the source stopped this item's walk at its budget
    bool Unnamed_Works = true;
    bool In_Kernel = true;
    std::vector<uint64_t> Ancestors;
    std::vector<uint64_t> Target_Chain;
    std::vector<char> Buf;
    std::unique_ptr<TSource_Folder> Parent;
    std::vector<std::string> Parent_Names;
    std::vector<std::vector<std::string>> Parent_Archives;
    TListing_Limits Archive_Limits;
    // The archives open, outermost first: each one's file, found in the one before.
    struct TLayer {
        std::vector<std::string> Names;
        std::unique_ptr<TSource_Folder> Folder; // holds the archive's file
        std::unique_ptr<TCopy_Source> Source;
    };
    std::vector<TLayer> Layers;
    TCopy_Source* Current = &Source; // the source of the item being copied
};

} // namespace

std::string Safe_Copy_Name(const std::string& name) {
    if (name.empty() || name == ".") return "_";
    if (name == "..") return "__";
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '_';
    pid_t pid = 0;
    if (Is_Temp_Name(safe, pid)) safe.insert(0, "_");
    return safe;
}

TCopy_Summary Copy_Items(TCopy_Source& source, const std::vector<TCopy_Item>& items,
                         const std::string& target, TCopy_Listener& listener,
                         const TListing_Limits& archive_limits) {
    return TJob(source, listener, archive_limits).Run(items, target);
}

} // namespace zavrin
