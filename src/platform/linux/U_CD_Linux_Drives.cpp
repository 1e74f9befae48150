/*
 * Finds optical drives, mounted removable volumes and loop-mounted images from the mount table,
 * sysfs and udev's database, and reads their label, serial number, sizes and contents. Queries
 * that take a root go through Resolve, which builds the drive list afresh and also accepts device
 * paths, plain folders and image files. The resulting TBlock_Drive then decides the way:
 * Volume_Info picks its sources by drive kind, while the two open methods read a mounted volume as
 * a folder and an unmounted one as an ISO image. No drive state is kept between calls, so a disc
 * change shows up in the next query.
 */
#include "linux/U_CD_Linux_Drives.h"

#include "U_CD_Folder_Reader.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Format.h"
#include "reading/U_CD_Iso_Reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/cdrom.h>

#ifdef ZAVRIN_HAVE_BLKID
#include <blkid/blkid.h>
#endif

// The process environment, handed on to the programs started by Run_Quietly.
extern char** environ;

namespace zavrin {

namespace {

// Bytes per sector; sector numbers are multiplied by it to get byte offsets.
constexpr int Cd_Sector = 2048;

// One line of mountinfo. Root is the folder inside the file system that is mounted: "/" for the
// whole volume, something like "/sub" for a bind mount.
struct TMount {
    unsigned Major = 0, Minor = 0;
    std::string Root, Mount_Point, Fs_Type, Source;
};

// A block device the backend lists, with what it needs to find it again.
struct TBlock_Drive {
    TDrive Drive;
    // The numbers that tie a drive to its mounts and udev data. For a plain folder they are those
    // of the file system it lies on, and Mount_Point is the folder itself.
    unsigned Major = 0, Minor = 0;
    std::string Mount_Point; // empty when not mounted
    std::string Fs_Type;
};

// Reads to the end of the stream instead of asking for a size, since files in proc and sysfs don't
// report their real length.
std::optional<std::string> Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Values from sysfs end with a newline, which would break comparisons such as == "1". The casts
// matter because isspace is undefined for negative char values.
std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// An empty path stays empty, so "not mounted" does not turn into "/".
std::string With_Slash(const std::string& path) {
    return path.empty() || path.back() == '/' ? path : path + "/";
}

// Stops at one character, so the root "/" survives.
std::string Without_Slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Resolves links and ".." to an absolute path, or nullopt if a part does not exist. realpath
// allocates the result, so it is freed here after copying.
std::optional<std::string> Real_Path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

// Mount table paths escape blanks, tabs, newlines and backslashes as \ooo.
std::string Decode_Octal(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits in a byte (\377 is 255). Anything that
        // is not a full escape is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Takes text like "11:0" and ignores what follows the second number. On false, major_no may
// already have been overwritten.
bool Parse_Dev(const std::string& text, unsigned& major_no, unsigned& minor_no) {
    return std::sscanf(text.c_str(), "%u:%u", &major_no, &minor_no) == 2;
}

// Natural order, so that sr2 comes before sr10.
bool Device_Name_Less(const std::string& a, const std::string& b) {
    // Splits each name at its first digit: "sr10" becomes "sr" and 10. Without a digit the whole
    // name is the prefix.
    size_t pa = a.find_first_of("0123456789"), pb = b.find_first_of("0123456789");
    std::string sa = a.substr(0, pa), sb = b.substr(0, pb);
    if (sa != sb) return sa < sb;
    if (pa == std::string::npos || pb == std::string::npos) return a < b;
    unsigned long na = std::strtoul(a.c_str() + pa, nullptr, 10),
                  nb = std::strtoul(b.c_str() + pb, nullptr, 10);
    // Equal numbers fall back to comparing the text, so that different names never count as equal
    // and the sort order is fixed.
    return na != nb ? na < nb : a < b;
}

// The stored Windows-style serial of a volume known only by its file-system UUID.
uint32_t Serial_From_Uuid(const std::string& type, const std::string& uuid) {
    // Drops the hyphens first. NTFS keeps the last eight digits, the others the first eight: vfat
    // "1234-ABCD" gives 0x1234ABCD, ntfs "0123456789ABCDEF" gives 0x89ABCDEF. Eight hex digits
    // always fit in 32 bits; a UUID without any gives 0.
    std::string hex;
    for (char c : uuid)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    if (hex.empty()) return 0;
    std::string digits;
    if (type == "ntfs" || type == "ntfs3")
        digits = hex.size() > 8 ? hex.substr(hex.size() - 8) : hex;
    else
        digits = hex.substr(0, 8);
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// Maps the kernel's and blkid's type names to the names shown for a volume. Only "FAT32" is told
// apart by version, so vfat without a version is plain "FAT"; unknown types are put in capitals,
// as in "ext4" to "EXT4".
std::string Fs_Name(const std::string& type, const std::string& version) {
    if (type == "vfat") return version == "FAT32" ? "FAT32" : "FAT";
    if (type == "msdos") return "FAT";
    if (type == "exfat") return "exFAT";
    if (type == "ntfs" || type == "ntfs3") return "NTFS";
    if (type == "iso9660") return "CDFS";
    if (type == "udf") return "UDF";
    return Upper(type);
}

// FNV-1a: a stable number for a folder that has no volume serial of its own.
uint32_t Hash32(const std::string& text) {
    uint32_t h = 2166136261u;
    // The multiplication wraps at 32 bits by design of the hash. Folder serials come from here, so
    // any change to it gives known folders a new serial.
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Runs a program found through PATH, with no shell in between, and waits for it to end. Neither a
// failed start nor the exit status is reported, so the caller must check the effect itself.
void Run_Quietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers lead into argv, which outlives the call. The list must end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait; it is repeated so that the child is reaped.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// What is known of a file system. Type is filled whenever a probe is returned; the other strings
// may be empty.
struct TFs_Probe {
    std::string Type, Version, Label, Uuid;
};

// Needs read access to the device. Gives nullopt when it can't be opened, when no single type is
// recognised, or when the program is built without blkid.
std::optional<TFs_Probe> Probe_Blkid([[maybe_unused]] const std::string& device) {
#ifdef ZAVRIN_HAVE_BLKID
    blkid_probe pr = blkid_new_probe_from_filename(device.c_str());
    if (!pr) return std::nullopt;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE |
                                              BLKID_SUBLKS_VERSION);
    std::optional<TFs_Probe> out;
    // 0 means one clear result; nothing found, conflicting signatures and errors give other
    // values.
    if (blkid_do_safeprobe(pr) == 0) {
        // The reported length may include the terminator, hence strnlen. The text is copied
        // because the data belongs to the probe, which is freed below.
        auto value = [&](const char* name) {
            const char* data = nullptr;
            size_t len = 0;
            if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data) return std::string();
            return std::string(data, ::strnlen(data, len));
        };
        TFs_Probe p{value("TYPE"), value("VERSION"), value("LABEL"), value("UUID")};
        if (!p.Type.empty()) out = p;
    }
    blkid_free_probe(pr);
    return out;
#else
    return std::nullopt;
#endif
}

class TLinux_Drive_Backend final : public TDrive_Backend {
public:
    explicit TLinux_Drive_Backend(TLinux_Paths paths) : Paths(std::move(paths)) {}

    std::vector<TDrive> List_Drives(bool only_cd_drives) override {
        std::vector<TDrive> out;
        for (const TBlock_Drive& b : Block_Drives(only_cd_drives)) out.push_back(b.Drive);
        return out;
    }

    std::optional<TDrive> Resolve_Source(const std::string& source) override {
        auto b = Resolve(source);
        if (!b) return std::nullopt;
        return b->Drive;
    }

    std::optional<TVolume_Info> Get_Volume_Info(const std::string& root) override {
        auto b = Resolve(root);
        if (!b) return std::nullopt;
        return Volume_Info(*b);
    }

    // For a mounted volume or a folder the kernel's figures count, otherwise those found on the
    // volume. total and free are left alone on failure.
    bool Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free) override {
        auto b = Resolve(root);
        if (!b) return false;
        if (!b->Mount_Point.empty()) {
            struct statvfs vfs {};
            if (::statvfs(b->Mount_Point.c_str(), &vfs) != 0) return false;
            // Widened before multiplying, so large volumes don't overflow where the block count is
            // a 32-bit type.
            total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
            // All free bytes of the volume, not only those this user may take.
            free = uint64_t(vfs.f_bfree) * vfs.f_frsize;
            return true;
        }
        auto info = Volume_Info(*b);
        if (!info) return false;
        total = info->Total_Size;
        free = info->Free_Space;
        return true;
    }

    // Ready means that the volume can be identified, so this costs as much as Get_Volume_Info.
    bool Disk_Is_Ready(const std::string& root) override { return Get_Volume_Info(root).has_value(); }

    // Acts on the first optical drive in natural name order. A mounted disc is unmounted first,
    // since the drive refuses to eject while it is in use.
    void Open_CD_Door() override {
        auto drives = Block_Drives(true);
        if (drives.empty()) return;
        const TBlock_Drive& d = drives.front();
        if (!d.Mount_Point.empty()) {
            Run_Quietly({"udisksctl", "unmount", "--no-user-interaction", "-b", d.Drive.Device});
            // Looks at a fresh mount table to see whether the first command worked, and falls back
            // to umount if the disc is still mounted.
            if (Mount_Of(d.Major, d.Minor)) Run_Quietly({"umount", d.Drive.Device});
        }
        // O_NONBLOCK lets the drive be opened even with no disc in it.
        int fd = ::open(d.Drive.Device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        ::ioctl(fd, CDROMEJECT);
        ::close(fd);
    }

    // A mounted volume is read through its mount point, which needs no access to the device
    // itself. Only an unmounted device or an image is parsed as ISO.
    std::unique_ptr<TMedium_Reader> Open_Medium(const std::string& root) override {
        auto b = Resolve(root);
        if (!b) return nullptr;
        if (b->Drive.kind == TDrive::Folder) return Open_Folder_Medium(b->Drive.Root);
        if (!b->Mount_Point.empty()) return Open_Folder_Medium(b->Mount_Point);
        // First sector of the session to read. Optical_Ready sets it; for other kinds it stays 0.
        uint64_t base = 0;
        if (b->Drive.kind == TDrive::Optical && !Optical_Ready(b->Drive.Device, base)) return nullptr;
        auto src = Open_File_Source(b->Drive.Device);
        if (!src) return nullptr;
        return Open_Iso_Medium(std::move(src), base);
    }

    // Chooses between folder and ISO in the same order as Open_Medium, so that copying sees the
    // same files as the scan.
    std::unique_ptr<TCopy_Source> Open_Copy_Source(const std::string& root) override {
        auto b = Resolve(root);
        if (!b) return nullptr;
        if (b->Drive.kind == TDrive::Folder) return Open_Folder_Copy_Source(b->Drive.Root);
        if (!b->Mount_Point.empty()) return Open_Folder_Copy_Source(b->Mount_Point);
        uint64_t base = 0;
        if (b->Drive.kind == TDrive::Optical && !Optical_Ready(b->Drive.Device, base)) return nullptr;
        return Open_Iso_Copy_Source(Open_File_Source(b->Drive.Device), base);
    }

private:
    // Parses one mount per line and skips lines that don't fit; an unreadable table gives an empty
    // list. From "36 35 11:0 / /mnt/cd ro shared:1 - iso9660 /dev/sr0 ro" come device 11:0, root
    // "/", mount point "/mnt/cd", type "iso9660" and source "/dev/sr0".
    std::vector<TMount> Mounts() {
        std::vector<TMount> out;
        auto text = Read_File(Paths.Proc + "/self/mountinfo");
        if (!text) return out;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string id, parent, dev, root, mp, opts, field;
            if (!(f >> id >> parent >> dev >> root >> mp >> opts)) continue;
            // Optional fields end with a lone "-".
            while (f >> field && field != "-") {
            }
            TMount m;
            // The loop above also stops when the line runs out, so the separator is checked again.
            if (field != "-" || !(f >> m.Fs_Type >> m.Source)) continue;
            if (!Parse_Dev(dev, m.Major, m.Minor)) continue;
            // Decoded only after splitting: an earlier decoding would put blanks into the paths
            // and tear them apart.
            m.Root = Decode_Octal(root);
            m.Mount_Point = Decode_Octal(mp);
            m.Source = Decode_Octal(m.Source);
            out.push_back(std::move(m));
        }
        return out;
    }

    // A mount of the device, preferring one of the whole volume over a bind mount of a folder inside it.
    std::optional<TMount> Mount_Of(unsigned major_no, unsigned minor_no) {
        std::optional<TMount> any;
        for (TMount& m : Mounts()) {
            if (m.Major != major_no || m.Minor != minor_no) continue;
            if (m.Root == "/") return m;
            // Remembers the first partial mount in case no whole one follows.
            if (!any) any = m;
        }
        return any;
    }

    // The record is named after the device number, as in "b11:0". A device without one gives an
    // empty string, in which each key is simply absent.
    std::string Udev_Data(unsigned major_no, unsigned minor_no) {
        return Read_File(Paths.Run + "/udev/data/b" + std::to_string(major_no) + ":" +
                         std::to_string(minor_no))
            .value_or("");
    }

    // Finds a line such as "E:ID_CDROM=1". A missing key and an empty value both give an empty
    // string.
    static std::string Udev_Value(const std::string& data, const std::string& key) {
        std::string prefix = "E:" + key + "=";
        for (size_t pos = 0; pos < data.size();) {
            size_t end = data.find('\n', pos);
            if (end == std::string::npos) end = data.size();
            // Compares only at the start of a line, and the "=" in the prefix keeps ID_FS_LABEL
            // from matching ID_FS_LABEL_ENC.
            if (data.compare(pos, prefix.size(), prefix) == 0)
                return data.substr(pos + prefix.size(), end - pos - prefix.size());
            pos = end + 1;
        }
        return "";
    }

    // Lists optical drives whether or not a disc is in them, from the block devices in sysfs, then
    // attaches the mounts.
    std::vector<TBlock_Drive> Optical_Drives(const std::vector<TMount>& mounts) {
        std::vector<TBlock_Drive> out;
        std::string dir = Paths.Sys + "/class/block";
        DIR* d = ::opendir(dir.c_str());
        if (!d) return out;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            unsigned major_no = 0, minor_no = 0;
            auto dev = Read_File(dir + "/" + name + "/dev");
            if (!dev || !Parse_Dev(Trim(*dev), major_no, minor_no)) continue;
            // udev's word comes first; sysfs is asked only for sr devices that udev does not mark.
            bool optical = Udev_Value(Udev_Data(major_no, minor_no), "ID_CDROM") == "1";
            if (!optical && name.rfind("sr", 0) == 0)
                optical = Trim(Read_File(dir + "/" + name + "/device/type").value_or("")) == "5";
            if (!optical) continue;
            TBlock_Drive b;
            b.Major = major_no;
            b.Minor = minor_no;
            b.Drive.Device = Paths.Dev + "/" + name;
            b.Drive.kind = TDrive::Optical;
            out.push_back(std::move(b));
        }
        ::closedir(d);
        // readdir promises no order. Sorting keeps the list stable, and Open_CD_Door relies on it
        // when it takes the first drive.
        std::sort(out.begin(), out.end(), [](const TBlock_Drive& a, const TBlock_Drive& b) {
            auto name = [](const std::string& dev) { return dev.substr(dev.rfind('/') + 1); };
            return Device_Name_Less(name(a.Drive.Device), name(b.Drive.Device));
        });
        for (TBlock_Drive& b : out) Attach_Mount(b, mounts);
        return out;
    }

    // Picks the first mount of the whole volume. If there are only bind mounts of inner folders,
    // the drive is treated as not mounted, since they don't show the full disc. Drive.Root becomes
    // "/mnt/cd/" for a disc mounted at /mnt/cd, or the device path, like "/dev/sr0", without a
    // mount.
    static void Attach_Mount(TBlock_Drive& b, const std::vector<TMount>& mounts) {
        const TMount* found = nullptr;
        for (const TMount& m : mounts)
            if (m.Major == b.Major && m.Minor == b.Minor && (!found || (found->Root != "/" && m.Root == "/")))
                found = &m;
        if (found && found->Root == "/") {
            b.Mount_Point = found->Mount_Point;
            b.Fs_Type = found->Fs_Type;
            b.Drive.Root = With_Slash(found->Mount_Point);
        } else {
            b.Drive.Root = b.Drive.Device;
        }
    }

    // Mounted volumes on removable disks or USB, and loop-mounted images, in mount order.
    std::vector<TBlock_Drive> Mounted_Volumes(const std::vector<TMount>& mounts,
                                              const std::vector<TBlock_Drive>& optical) {
        std::vector<TBlock_Drive> out;
        for (const TMount& m : mounts) {
            if (m.Root != "/") continue;
            unsigned major_no = m.Major, minor_no = m.Minor;
            // Major 0 marks a file system that has no block device number of its own.
            if (major_no == 0) {
                // FUSE volumes on a block device (ntfs-3g) name it as their source.
                struct stat st {};
                if (m.Fs_Type != "fuseblk" || ::stat(m.Source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
                    continue;
                // st_rdev is the number of the device the node stands for; st_dev would be that of
                // the file system holding the node.
                major_no = major(st.st_rdev);
                minor_no = minor(st.st_rdev);
            }
            // Leaves out optical drives, which are listed already, and further mounts of a volume,
            // which keeps its first mount point.
            auto known = [&](const TBlock_Drive& b) { return b.Major == major_no && b.Minor == minor_no; };
            if (std::any_of(optical.begin(), optical.end(), known) ||
                std::any_of(out.begin(), out.end(), known))
                continue;
            // This sysfs link leads to the device's own folder, for a partition one inside its
            // disk's folder, such as ".../sdb/sdb1".
            auto dev_dir = Real_Path(Paths.Sys + "/dev/block/" + std::to_string(major_no) + ":" +
                                     std::to_string(minor_no));
            if (!dev_dir) continue;
            std::string disk_dir = *dev_dir;
            // The loop and removable entries belong to the whole disk, so for a partition the
            // parent folder is used: ".../sdb/sdb1" becomes ".../sdb".
            if (Exists(*dev_dir + "/partition")) disk_dir = dev_dir->substr(0, dev_dir->rfind('/'));
            TBlock_Drive b;
            if (Exists(disk_dir + "/loop/backing_file")) {
                // Packaged software is loop-mounted too; those are no media to catalogue.
                if (m.Fs_Type == "squashfs") continue;
                b.Drive.kind = TDrive::Loop;
            } else if (Trim(Read_File(disk_dir + "/removable").value_or("")) == "1" ||
                       Udev_Value(Udev_Data(major_no, minor_no), "ID_BUS") == "usb") {
                b.Drive.kind = TDrive::Removable;
            } else {
                // Other disks, such as built-in ones, are not offered as media.
                continue;
            }
            b.Major = major_no;
            b.Minor = minor_no;
            // Uses the kernel's name from sysfs, because the mount's source may be another name
            // for the device.
            b.Drive.Device = Paths.Dev + "/" + dev_dir->substr(dev_dir->rfind('/') + 1);
            b.Drive.Root = With_Slash(m.Mount_Point);
            b.Mount_Point = m.Mount_Point;
            b.Fs_Type = m.Fs_Type;
            out.push_back(std::move(b));
        }
        return out;
    }

    // Optical drives come first, and both steps work from one reading of the mount table, so they
    // agree on what is mounted.
    std::vector<TBlock_Drive> Block_Drives(bool only_cd_drives) {
        std::vector<TMount> mounts = Mounts();
        std::vector<TBlock_Drive> out = Optical_Drives(mounts);
        if (!only_cd_drives) {
            std::vector<TBlock_Drive> more = Mounted_Volumes(mounts, out);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }

    // Turns what the user or caller names into a drive. Listed drives are matched by text first,
    // then the path is examined: a block device, a folder, or a file holding an ISO 9660 image.
    // Anything else gives nullopt.
    std::optional<TBlock_Drive> Resolve(const std::string& source) {
        if (source.empty()) return std::nullopt;
        std::vector<TBlock_Drive> drives = Block_Drives(false);
        for (const TBlock_Drive& b : drives)
            if (source == b.Drive.Root || source == b.Drive.Device ||
                (!b.Mount_Point.empty() && Without_Slash(source) == Without_Slash(b.Mount_Point)))
                return b;
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0) return std::nullopt;
        auto real = Real_Path(source);
        if (!real) return std::nullopt;
        if (S_ISBLK(st.st_mode)) {
            // Matching by number finds a listed drive under another name, such as a link to its
            // device.
            for (const TBlock_Drive& b : drives)
                if (b.Major == major(st.st_rdev) && b.Minor == minor(st.st_rdev)) return b;
            // A device that is not listed, for instance an unmounted stick, is still accepted and
            // treated as removable.
            TBlock_Drive b;
            b.Major = major(st.st_rdev);
            b.Minor = minor(st.st_rdev);
            b.Drive.Device = *real;
            b.Drive.kind = TDrive::Removable;
            Attach_Mount(b, Mounts());
            return b;
        }
        if (S_ISDIR(st.st_mode)) {
            // A path that leads to a mount point through a link means the drive, not a plain
            // folder. real holds a value here, so a mount point that can't be resolved does not
            // match.
            for (const TBlock_Drive& b : drives)
                if (!b.Mount_Point.empty() && Real_Path(b.Mount_Point) == real) return b;
            TBlock_Drive b;
            b.Drive.Root = With_Slash(*real);
            b.Drive.kind = TDrive::Folder;
            // st_dev this time: the file system that holds the folder, which Containing_Mount
            // looks for later.
            b.Major = major(st.st_dev);
            b.Minor = minor(st.st_dev);
            // The folder stands in for a mount point, so disk space and Folder_Info work as for a
            // mounted volume. Device stays empty.
            b.Mount_Point = *real;
            return b;
        }
        // An image is known by what it holds, whatever its name (.iso, .img, .bin, none).
        auto image = S_ISREG(st.st_mode) ? Open_File_Source(*real) : nullptr;
        if (image && Disc_Image_Content(*image) == TImage_Content::Iso9660) {
            TBlock_Drive b;
            // Root and Device are the same path and Mount_Point stays empty, so the open methods
            // read the file as an image. Resolving this root again finds it again.
            b.Drive.Root = *real;
            b.Drive.Device = *real;
            b.Drive.kind = TDrive::Image;
            return b;
        }
        return std::nullopt;
    }

    // Status "disc OK" and a readable first volume descriptor; base = start of the last session.
    static bool Optical_Ready(const std::string& device, uint64_t& base) {
        // Without O_NONBLOCK the open would fail on a drive with no disc.
        int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        bool ready = false;
        if (::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK) {
            cdrom_multisession ms{};
            ms.addr_format = CDROM_LBA;
            // Stays 0 when the drive can't tell about sessions or the disc has just one.
            base = 0;
            if (::ioctl(fd, CDROMMULTISESSION, &ms) == 0 && ms.addr.lba > 0)
                base = static_cast<uint64_t>(ms.addr.lba);
            char sector[Cd_Sector];
            // The volume descriptors start 16 sectors into the session: base 0 reads at byte
            // 32768, base 1000 at 1016 * 2048 = 2080768. A short read counts as not ready.
            ready =
                ::pread(fd, sector, sizeof sector, static_cast<off_t>((base + 16) * Cd_Sector)) == Cd_Sector;
        }
        ::close(fd);
        return ready;
    }

    // The containing file system of a folder: the mount of its device with the longest path prefix.
    std::optional<TMount> Containing_Mount(const TBlock_Drive& b) {
        std::optional<TMount> best;
        // Slashes on both sides keep a mount at "/mnt/a" from matching a folder "/mnt/ab".
        std::string path = With_Slash(b.Mount_Point);
        for (TMount& m : Mounts()) {
            if (m.Major != b.Major || m.Minor != b.Minor) continue;
            if (path.rfind(With_Slash(m.Mount_Point), 0) != 0) continue;
            // With one device mounted at "/" and at "/mnt/usb", the folder "/mnt/usb/pics" belongs
            // to the second.
            if (!best || m.Mount_Point.size() > best->Mount_Point.size()) best = m;
        }
        return best;
    }

    // Asks the device itself first when a path is given, then falls back to udev's record. An
    // empty device goes straight to udev.
    std::optional<TFs_Probe> Probe(const std::string& device, unsigned major_no, unsigned minor_no) {
        if (!device.empty())
            if (auto p = Probe_Blkid(device)) return p;
        // udev's database is readable by every user, unlike the device.
        std::string data = Udev_Data(major_no, minor_no);
        std::string type = Udev_Value(data, "ID_FS_TYPE");
        if (type.empty()) return std::nullopt;
        // The encoded form is preferred because the plain one has blanks and special characters
        // replaced.
        std::string label = Decode_Udev(Udev_Value(data, "ID_FS_LABEL_ENC"));
        if (label.empty()) label = Udev_Value(data, "ID_FS_LABEL");
        return TFs_Probe{type, Udev_Value(data, "ID_FS_VERSION"), label, Udev_Value(data, "ID_FS_UUID")};
    }

    // Turns \x and two hex digits into one byte: "My\x20Disc" becomes "My Disc". Incomplete
    // escapes are kept as text.
    static std::string Decode_Udev(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
                std::isxdigit((unsigned char)s[i + 2]) && std::isxdigit((unsigned char)s[i + 3])) {
                out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
                // Together with the loop's own step this moves past the four characters of the
                // escape.
                i += 3;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    // Leaves the sizes as they are if nothing is mounted or statvfs fails, so figures read from
    // the volume itself remain.
    static void Add_Space(TVolume_Info& info, const std::string& mount_point) {
        struct statvfs vfs {};
        if (mount_point.empty() || ::statvfs(mount_point.c_str(), &vfs) != 0) return;
        info.Total_Size = uint64_t(vfs.f_blocks) * vfs.f_frsize;
        info.Free_Space = uint64_t(vfs.f_bfree) * vfs.f_frsize;
    }

    // base is the session's first sector, 0 for anything but a multisession disc. A device that
    // this user may not open gives nullopt, and the caller can try other sources.
    static std::optional<TVolume_Info> Identify_Device(const std::string& device, uint64_t base) {
        auto src = Open_File_Source(device);
        if (!src) return std::nullopt;
        return Identify_Volume(*src, base);
    }

    // Prefers what the volume says of itself, then what blkid or udev know, and for a mounted
    // volume at last the folder's name. The mount's space figures are added at the end, so they
    // win over those from the volume.
    std::optional<TVolume_Info> Volume_Info(const TBlock_Drive& b) {
        switch (b.Drive.kind) {
        case TDrive::Image:
            return Identify_Device(b.Drive.Device, 0);
        case TDrive::Folder:
            return Folder_Info(b);
        case TDrive::Optical: {
            uint64_t base = 0;
            // Checked even for a mounted disc, so a drive without a readable disc gives no
            // information.
            if (!Optical_Ready(b.Drive.Device, base)) return std::nullopt;
            auto info = Identify_Device(b.Drive.Device, base);
            // udev's record is used only when the disc is mounted; an unmounted disc that can't be
            // identified gives nullopt.
            if (!info && !b.Mount_Point.empty()) info = Probed_Info(b);
            if (info) Add_Space(*info, b.Mount_Point);
            return info;
        }
        case TDrive::Removable:
        case TDrive::Loop: {
            auto info = Identify_Device(b.Drive.Device, 0);
            if (!info) info = Probed_Info(b);
            if (!info && !b.Mount_Point.empty()) info = Folder_Info(b);
            if (info) Add_Space(*info, b.Mount_Point);
            return info;
        }
        }
        return std::nullopt;
    }

    // Sets label, serial and type name but no sizes; Volume_Info adds those from the mount, if
    // there is one.
    std::optional<TVolume_Info> Probed_Info(const TBlock_Drive& b) {
        auto p = Probe(b.Drive.Device, b.Major, b.Minor);
        if (!p) return std::nullopt;
        TVolume_Info info;
        info.Label = p->Label;
        info.Serial = Serial_From_Uuid(p->Type, p->Uuid);
        info.File_System = Fs_Name(p->Type, p->Version);
        return info;
    }

    // A plain folder: its name as the label, and a serial that differs between folders of one
    // file system (so two folders are two disks) but stays the same across mounts and restarts.
    std::optional<TVolume_Info> Folder_Info(const TBlock_Drive& b) {
        struct stat st {};
        if (::stat(b.Mount_Point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        TVolume_Info info;
        std::string path = Without_Slash(b.Mount_Point);
        // "/mnt/usb/pics" gives "pics". The root folder has no name and gets an empty label.
        info.Label = path == "/" ? "" : path.substr(path.rfind('/') + 1);
        // Device numbers can change from one mount to the next, so they serve only until a UUID is
        // found below.
        std::string fs_id = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        std::string type;
        if (auto m = Containing_Mount(b)) {
            type = m->Fs_Type;
            // Sources such as "tmpfs" are no device path; the empty string makes Probe rely on
            // udev alone.
            std::string device = m->Source.rfind("/dev/", 0) == 0 ? m->Source : "";
            // The UUID is required here: without one, the type from the mount table and the device
            // numbers stay in use.
            if (auto p = Probe(device, major(st.st_dev), minor(st.st_dev)); p && !p->Uuid.empty()) {
                fs_id = p->Uuid;
                type = p->Type;
            }
        }
        // Hashes text such as "1234-ABCD/42". The inode number tells folders of one file system
        // apart, the part before the slash tells file systems apart.
        info.Serial = Hash32(fs_id + "/" + std::to_string(st.st_ino));
        info.File_System = Fs_Name(type, "");
        Add_Space(info, b.Mount_Point);
        return info;
    }

    // Base folders of proc, sysfs, the device nodes and udev's run data. The lookups append parts
    // that begin with "/".
    TLinux_Paths Paths;
};

} // namespace

std::unique_ptr<TDrive_Backend> Make_Linux_Drive_Backend(TLinux_Paths paths) {
    return std::make_unique<TLinux_Drive_Backend>(std::move(paths));
}

} // namespace zavrin
