// Walks a mounted volume or folder with openat/getdents64/fstatat, never following symbolic links.
//
// Each folder is read whole when its listing is created (names in one buffer, the few stat fields
// we keep beside them), so a listing needs its folder's descriptor only to open subfolders. Those
// descriptors live in a small least-recently-used cache; one that was closed is opened again by
// walking names down from the nearest ancestor that still has one. So a tree of any depth is
// listed with a bounded number of open descriptors, and the depth-first scan rarely re-opens.

#include "U_CD_Folder_Reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <linux/msdos_fs.h>

namespace zavrin {

namespace {

constexpr unsigned long Msdos_Magic = 0x4d44;
constexpr unsigned long Exfat_Magic = 0x2011BAB0;
constexpr unsigned long Ntfs3_Magic = 0x7366746e;
constexpr unsigned long Ntfs_Old_Magic = 0x5346544e;
constexpr unsigned long Fuse_Magic = 0x65735546;

constexpr int32_t Attr_Read_Only = 1;
constexpr int32_t Attr_Hidden = 2;
constexpr int32_t Attr_Directory = 16;
constexpr int32_t Attr_Archive = 32;

// Where the stored Windows attributes of an entry can be read from.
enum class TAttr_Source : uint8_t { Posix, Fat_Ioctl, Ntfs_Xattr, Maybe_Ntfs_Xattr };

TAttr_Source Attr_Source_Of(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return TAttr_Source::Posix;
    auto type = static_cast<unsigned long>(fs.f_type);
    if (type == Msdos_Magic || type == Exfat_Magic) return TAttr_Source::Fat_Ioctl;
    if (type == Ntfs3_Magic || type == Ntfs_Old_Magic) return TAttr_Source::Ntfs_Xattr;
    // ntfs-3g runs through FUSE; whether the xattr exists tells.
    if (type == Fuse_Magic) return TAttr_Source::Maybe_Ntfs_Xattr;
    return TAttr_Source::Posix;
}

struct TWalk_State;

// A folder on the current walk path (or still held by a listing). Fd may be -1: then it is
// opened again on demand from its parent.
struct TNode {
    std::shared_ptr<TWalk_State> State;
    std::shared_ptr<TNode> Parent;
    std::string Name; // empty for the root
    dev_t Dev = 0;
    ino_t Ino = 0;
    int Fd = -1;
    TAttr_Source Attr_Source = TAttr_Source::Posix;
    TNode* Newer = nullptr; // cache links while Fd >= 0
    TNode* Older = nullptr;

    ~TNode();
};

struct TWalk_State {
    std::string Root_Path;
    TNode* Newest = nullptr;
    TNode* Oldest = nullptr;
    size_t Open_Count = 0;
    size_t Max_Open = 64;
    std::vector<char> Dirents = std::vector<char>(64 * 1024);

    void Unlink(TNode* n) {
        (n->Newer ? n->Newer->Older : Newest) = n->Older;
        (n->Older ? n->Older->Newer : Oldest) = n->Newer;
        n->Newer = n->Older = nullptr;
        --Open_Count;
    }
    void Link_Newest(TNode* n) {
        n->Older = Newest;
        n->Newer = nullptr;
        if (Newest) Newest->Newer = n;
        Newest = n;
        if (!Oldest) Oldest = n;
        ++Open_Count;
    }
    void Touch(TNode* n) {
        if (Newest == n) return;
        Unlink(n);
        Link_Newest(n);
    }
    void Close(TNode* n) {
        Unlink(n);
        ::close(n->Fd);
        n->Fd = -1;
    }
    // Takes over fd for n and closes the least recently used descriptors beyond the budget.
    void Adopt(TNode* n, int fd) {
        n->Fd = fd;
        Link_Newest(n);
        while (Open_Count > Max_Open && Oldest != n) Close(Oldest);
    }
};

TNode::~TNode() {
    if (Fd >= 0) State->Close(this);
    // Release a long chain of ancestors without recursing once per level.
    std::shared_ptr<TNode> up = std::move(Parent);
    while (up && up.use_count() == 1) {
        std::shared_ptr<TNode> next = std::move(up->Parent);
        up.reset();
        up = std::move(next);
    }
}

size_t Descriptor_Budget() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<size_t>(static_cast<size_t>(lim.rlim_cur) / 8, 4, 64);
}

bool Same_Folder(int fd, const TNode& n) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == n.Dev && st.st_ino == n.Ino;
}

// The descriptor of n's folder, re-opening it (and the ancestors without one) when needed.
// -1 when the path changed under us: a folder that was renamed or replaced is not listed.
int Acquire_Fd(TNode* n) {
    TWalk_State& state = *n->State;
    if (n->Fd >= 0) {
        state.Touch(n);
        return n->Fd;
    }
    std::vector<TNode*> missing;
    TNode* p = n;
    while (p && p->Fd < 0) {
        missing.push_back(p);
        p = p->Parent.get();
    }
    int base = -1;
    if (p) {
        state.Touch(p);
        base = p->Fd;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        TNode* m = *it;
        int fd = m->Parent ? ::openat(base, m->Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : ::open(state.Root_Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        if (!Same_Folder(fd, *m)) {
            ::close(fd);
            return -1;
        }
        state.Adopt(m, fd);
        base = fd;
    }
    return n->Fd;
}

int32_t Posix_Attr(const char* name, mode_t mode) {
    int32_t attr = S_ISDIR(mode) ? Attr_Directory : Attr_Archive;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= Attr_Read_Only;
    if (name[0] == '.') attr |= Attr_Hidden;
    return attr;
}

// Keeps the directory bit in step with what the entry really is.
int32_t Fix_Directory_Bit(int32_t stored, bool is_dir) {
    return is_dir ? (stored | Attr_Directory) : (stored & ~Attr_Directory);
}

class TPosix_Listing final : public TFolder_Listing {
public:
    TPosix_Listing(std::shared_ptr<TNode> node) : Node(std::move(node)) { Read_All(); }

    bool Next(TMedium_Entry& entry) override {
        if (Pos >= Recs.size()) return false;
        const TRec& r = Recs[Pos++];
        entry.Name.assign(Names.data() + r.Name_Off, r.Name_Len);
        entry.Is_Folder = r.Is_Dir;
        entry.Size = r.Is_Dir ? 0 : r.Size;
        entry.Mtime = r.Mtime;
        entry.Mtime_Valid = true;
        entry.Attr = r.Attr;
        entry.Ref = r.Ino;
        return true;
    }

    std::unique_ptr<TByte_Source> Open_File(const TMedium_Entry& entry) override {
        const TRec* rec = Find(entry);
        if (!rec || rec->Is_Dir) return nullptr;
        const int parent_fd = Acquire_Fd(Node.get());
        if (parent_fd < 0) return nullptr;
        const std::string name(Names.data() + rec->Name_Off, rec->Name_Len);
        // Never a link's target, never a pipe or a device that would block the scan.
        const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        int error = 0;
        std::unique_ptr<TByte_Source> bytes = Descriptor_Source(fd, error); // a regular file only
        ::close(fd);
        return bytes;
    }

    std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry& entry) override {
        const TRec* rec = Find(entry);
        if (!rec || !rec->Is_Dir) return nullptr;
        int parent_fd = Acquire_Fd(Node.get());
        if (parent_fd < 0) return nullptr;
        std::string name(Names.data() + rec->Name_Off, rec->Name_Len);
        int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return nullptr;
        auto child = std::make_shared<TNode>();
        child->State = Node->State;
        child->Parent = Node;
        child->Name = std::move(name);
        child->Dev = rec->Dev;
        child->Ino = rec->Ino;
        if (!Same_Folder(fd, *child)) {
            ::close(fd);
            return nullptr;
        }
        child->Attr_Source = rec->Dev == Node->Dev ? Node->Attr_Source : Attr_Source_Of(fd);
        Node->State->Adopt(child.get(), fd);
        return std::make_unique<TPosix_Listing>(std::move(child));
    }

private:
    struct TRec {
        uint32_t Name_Off;
        uint32_t Name_Len;
        uint64_t Size;
        int64_t Mtime;
        dev_t Dev;
        ino_t Ino;
        int32_t Attr;
        bool Is_Dir;
    };

    const TRec* Find(const TMedium_Entry& entry) const {
        auto matches = [&](const TRec& r) {
            return r.Name_Len == entry.Name.size() &&
                   std::memcmp(Names.data() + r.Name_Off, entry.Name.data(), r.Name_Len) == 0;
        };
        // The scan opens the entry it was just given; anything else is looked up by name.
        if (Pos > 0 && matches(Recs[Pos - 1])) return &Recs[Pos - 1];
        for (const TRec& r : Recs)
            if (matches(r)) return &r;
        return nullptr;
    }

    void Read_All() {
        int fd = Node->Fd;
        std::vector<char>& buf = Node->State->Dirents;
        for (;;) {
            ssize_t got = ::getdents64(fd, buf.data(), buf.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break; // an unreadable rest of a folder ends its listing
            for (ssize_t off = 0; off < got;) {
                auto* d = reinterpret_cast<struct dirent64*>(buf.data() + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                Add(fd, name);
            }
        }
    }

    void Add(int fd, const char* name) {
        struct stat st {};
        // An entry deleted since the folder was read is simply not there.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        TRec r{};
        size_t len = std::strlen(name);
        r.Name_Off = static_cast<uint32_t>(Names.size());
        r.Name_Len = static_cast<uint32_t>(len);
        Names.append(name, len);
        r.Is_Dir = S_ISDIR(st.st_mode);
        r.Size = (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ? static_cast<uint64_t>(st.st_size) : 0;
        r.Mtime = st.st_mtim.tv_sec;
        r.Dev = st.st_dev;
        r.Ino = st.st_ino;
        r.Attr = Posix_Attr(name, st.st_mode);
        if (Node->Attr_Source != TAttr_Source::Posix) Stored_Attr(fd, name, st, r.Attr);
        Recs.push_back(r);
    }

    // Overrides attr with the attribute byte the file system stores, when it has one.
    void Stored_Attr(int fd, const char* name, const struct stat& st, int32_t& attr) {
        bool is_dir = S_ISDIR(st.st_mode);
        if (Node->Attr_Source == TAttr_Source::Fat_Ioctl) {
            if (!S_ISREG(st.st_mode) && !is_dir) return;
            int f = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (f < 0) return;
            uint32_t stored = 0;
            if (::ioctl(f, FAT_IOCTL_GET_ATTRIBUTES, &stored) == 0)
                attr = Fix_Directory_Bit(static_cast<int32_t>(stored & 0xFF), is_dir);
            ::close(f);
            return;
        }
        if (S_ISLNK(st.st_mode)) return;
        std::string path = "/proc/self/fd/" + std::to_string(fd) + "/" + name;
        unsigned char be[4];
        ssize_t got = ::lgetxattr(path.c_str(), "system.ntfs_attrib_be", be, sizeof be);
        if (got == 4) {
            uint32_t stored =
                (uint32_t(be[0]) << 24) | (uint32_t(be[1]) << 16) | (uint32_t(be[2]) << 8) | be[3];
            attr = Fix_Directory_Bit(static_cast<int32_t>(stored & 0x37), is_dir);
            if (Node->Attr_Source == TAttr_Source::Maybe_Ntfs_Xattr)
                Node->Attr_Source = TAttr_Source::Ntfs_Xattr;
        } else if (Node->Attr_Source == TAttr_Source::Maybe_Ntfs_Xattr) {
            // Some other FUSE file system: stop asking for every entry.
            Node->Attr_Source = TAttr_Source::Posix;
        }
    }

    std::shared_ptr<TNode> Node;
    std::string Names;
    std::vector<TRec> Recs;
    size_t Pos = 0;
};

class TPosix_Reader final : public TMedium_Reader {
public:
    explicit TPosix_Reader(std::string path) : Path(std::move(path)) {}

    std::unique_ptr<TFolder_Listing> Open_Root() override {
        int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        auto state = std::make_shared<TWalk_State>();
        state->Root_Path = Path;
        state->Max_Open = Descriptor_Budget();
        auto root = std::make_shared<TNode>();
        root->State = state;
        root->Dev = st.st_dev;
        root->Ino = st.st_ino;
        root->Attr_Source = Attr_Source_Of(fd);
        state->Adopt(root.get(), fd);
        return std::make_unique<TPosix_Listing>(std::move(root));
    }

private:
    std::string Path;
};

} // namespace

std::unique_ptr<TMedium_Reader> Open_Folder_Medium(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return std::make_unique<TPosix_Reader>(path);
}

} // namespace zavrin
