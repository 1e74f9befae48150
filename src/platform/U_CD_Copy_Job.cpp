#include "U_CD_Copy_Job.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zavrin {

const char* const Copy_Temp_Prefix = ".zavrin-part-";

namespace {

constexpr size_t Buffer_Size = 1 << 20;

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
    TJob(TCopy_Source& source, TCopy_Listener& listener) : Source(source), Listener(listener) {}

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
        Listener.Progress(Info);
        for (const TCopy_Item& item : items) {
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

    TOverwrite_Answer Overwrite(const std::string& target, const TSource_Entry& entry) {
        if (Policy) return *Policy;
        TOverwrite_Answer answer = Listener.Ask_Overwrite(target, entry);
        if (answer == TOverwrite_Answer::Replace_All || answer == TOverwrite_Answer::Skip_All)
            Policy = answer;
        return answer;
    }

    TStep Copy_Item(const TCopy_Item& item, int dst_fd, const std::string& dst_path) {
        const size_t slash = item.Path.find_last_of('/');
        const std::string parent_path = slash == std::string::npos ? "" : item.Path.substr(0, slash);
        for (;;) {
            if (Cancel_Now()) return TStep::Cancel;
            std::string error;
            std::optional<TSource_Entry> entry;
            // Items chosen together mostly share their folder: it is read once for all of them.
            if (Parent && parent_path == Parent_Path) {
                entry = Parent->Find(item.Path.substr(slash + 1), error);
            } else {
                Parent.reset();
                entry = Find_Source_Path(Source, item.Path, Parent, error);
                Parent_Path = parent_path;
            }
            if (entry && Parent) return Copy_Entry(*Parent, *entry, dst_fd, dst_path, item.Path);
            if (error.empty()) {
                Summary.Not_Found.push_back(item.Path);
                const uint64_t files = item.Is_Folder ? item.Files : 1;
                Summary.Files_Skipped += files;
                Info.Files_Done += files;
                return TStep::Skipped;
            }
            Parent.reset();
            TStep step = TStep::Skipped;
            if (!Retry(item.Path, error, step, item.Is_Folder ? item.Files : 1)) return step;
        }
    }

    TStep Copy_Entry(TSource_Folder& parent, const TSource_Entry& entry, int dst_fd,
                     const std::string& dst_path, const std::string& rel) {
        switch (entry.Kind) {
        case TSource_Entry::Folder:
            return Copy_Folder(parent, entry, dst_fd, dst_path, rel);
        case TSource_Entry::File:
        case TSource_Entry::Link:
            return Copy_File(parent, entry, dst_fd, dst_path, rel);
        case TSource_Entry::Other:
            break;
        }
        // Devices, pipes and sockets hold no data to copy.
        Summary.Failures.push_back({rel, "not a regular file, folder or link"});
        ++Summary.Files_Skipped;
        ++Info.Files_Done;
        return TStep::Skipped;
    }

    // A new temporary file in the target folder (or, given link_target, a link): its descriptor
    // (0 for a link) and its name in temp; -1 with err set when none can be made.
    static int Make_Temp(int dst_fd, std::string& temp, const std::string* link_target, int& err) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%d-%u", Copy_Temp_Prefix, int(::getpid()), counter++);
            temp = name;
            if (link_target) {
                if (::symlinkat(link_target->c_str(), dst_fd, name) == 0) return 0;
            } else {
                int fd = ::openat(dst_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (fd >= 0) return fd;
            }
            if (errno != EEXIST) break;
        }
        err = errno;
        return -1;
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

    TStep Copy_File(TSource_Folder& parent, const TSource_Entry& entry, int dst_fd,
                    const std::string& dst_path, const std::string& rel) {
        const std::string& name = entry.Name;
        const std::string target = Join(dst_path, name);
        const bool link = entry.Kind == TSource_Entry::Link;
        Info.Current = rel;
        Listener.Progress(Info);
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
            std::string temp;
            int err = 0;
            const int made = Make_Temp(dst_fd, temp, link ? &link_target : nullptr, err);
            if (made < 0) {
                if (Retry(rel, Errno_Text(err) + ": " + dst_path, step)) continue;
                return step;
            }
            TFd out(link ? -1 : made);
            auto drop_temp = [&] {
                if (out.Fd >= 0) ::close(out.Release());
                ::unlinkat(dst_fd, temp.c_str(), 0);
            };

            uint64_t done = 0;
            bool failed = false;
            while (!link) {
                if (Cancel_Now()) {
                    drop_temp();
                    Info.Bytes_Done -= done;
                    return TStep::Cancel;
                }
                if (Buf.empty()) Buf.resize(Buffer_Size);
                long long got = in->Read(Buf.data(), Buf.size(), error);
                if (got == 0) break;
                if (got < 0) {
                    failed = true;
                    break;
                }
                for (long long put = 0; put < got;) {
                    ssize_t n = ::write(out.Fd, Buf.data() + put, size_t(got - put));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        error = Errno_Text(n < 0 ? errno : ENOSPC) + ": " + target;
                        failed = true;
                        break;
                    }
                    put += n;
                }
                if (failed) break;
                done += uint64_t(got);
                Info.Bytes_Done += uint64_t(got);
                Listener.Progress(Info);
            }
            if (!failed && !link) {
                if (entry.Mode != 0) ::fchmod(out.Fd, entry.Mode);
                Set_Times(out.Fd, entry);
                if (::close(out.Release()) != 0) {
                    error = Errno_Text(errno) + ": " + target;
                    failed = true;
                }
            }
            if (link && entry.Mtime_Valid) {
                timespec times[2] = {{0, UTIME_OMIT}, {entry.Mtime, long(entry.Mtime_Nsec)}};
                ::utimensat(dst_fd, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
            if (!failed && !Put_In_Place(dst_fd, temp, name, replace, err)) {
                if (err == EEXIST) { // appeared meanwhile: ask about it
                    drop_temp();
                    Info.Bytes_Done -= done;
                    continue;
                }
                error = Errno_Text(err) + ": " + target;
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

    TStep Copy_Folder(TSource_Folder& parent, const TSource_Entry& entry, int dst_fd,
                      const std::string& dst_path, const std::string& rel) {
        const std::string& name = entry.Name;
        const std::string target = Join(dst_path, name);
        if (entry.Id != 0 && std::find(Ancestors.begin(), Ancestors.end(), entry.Id) != Ancestors.end()) {
            Summary.Failures.push_back({rel, "the folder contains itself on the medium"});
            return TStep::Skipped;
        }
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
                if (Retry(rel, error, step, 0)) continue;
                return step;
            }
            break;
        }
        Ancestors.push_back(entry.Id);
        TStep result = TStep::Done;
        for (const TSource_Entry& child : children) {
            if (Copy_Entry(*folder, child, sub.Fd, target, rel + "/" + child.Name) == TStep::Cancel) {
                result = TStep::Cancel;
                break;
            }
        }
        Ancestors.pop_back();
        // Writing the content changed the folder's time; it gets the medium's at the end. The owner
        // may always write into a folder made here (a disc's folders are read-only).
        if (created && entry.Mode != 0) ::fchmod(sub.Fd, entry.Mode | 0700);
        if (result != TStep::Cancel) Set_Times(sub.Fd, entry);
        return result;
    }

    TCopy_Source& Source;
    TCopy_Listener& Listener;
    TCopy_Summary Summary;
    TCopy_Progress_Info Info;
    std::optional<TOverwrite_Answer> Policy; // after Replace all or Skip all
    bool Cancelling = false;
    std::vector<uint64_t> Ancestors;
    std::vector<char> Buf;
    std::unique_ptr<TSource_Folder> Parent;
    std::string Parent_Path;
};

} // namespace

TCopy_Summary Copy_Items(TCopy_Source& source, const std::vector<TCopy_Item>& items,
                         const std::string& target, TCopy_Listener& listener) {
    return TJob(source, listener).Run(items, target);
}

} // namespace zavrin
