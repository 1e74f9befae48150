// Drive lists and volume queries: their semantics through the fake backend, and the Linux
// backend's drive discovery against a made-up sysfs, udev database and mount table.

#include "U_CD_Hardware.h"
#include "fake/U_CD_Fake_Drives.h"
#include "linux/U_CD_Linux_Drives.h"
#include "volume_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

// A folder with a unique name that lives as long as the object; the destructor removes it with all
// its content.
class Temp_Dir {
public:
    Temp_Dir() {
        std::string tmpl = (fs::temp_directory_path() / "zavrin_drives_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of a named string.
        Path = ::mkdtemp(tmpl.data());
    }
    ~Temp_Dir() {
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Path;
};

// Creates missing parent folders first, so callers can name a deep path directly. An existing file
// is replaced. The temporary stream closes at the end of its statement, so the text can be read
// back as soon as this returns.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Puts a fresh fake behind the free functions such as Fill_CD_Drive_Lists and Disk_Is_Ready for
// the length of one test. The backend setting is global, so TearDown must reset it, or the fake
// would stay in force for later tests.
class Fake_Drives : public ::testing::Test {
protected:
    void SetUp() override { Set_Drive_Backend(Fake); }
    void TearDown() override { Set_Drive_Backend(nullptr); }
    std::shared_ptr<TFake_Drive_Backend> Fake = std::make_shared<TFake_Drive_Backend>();
};

TEST_F(Fake_Drives, NoDriveGivesEmptyListsAndNoCdDrive) {
    // Preset to true, so the check below proves that filling the lists clears the flag.
    CD_Drive_Present = true;
    EXPECT_TRUE(Fill_CD_Drive_Lists(false).empty());
    EXPECT_FALSE(CD_Drive_Present);
}

// A drive added without a kind counts as optical, even when its root is a device path such as
// /dev/sr1.
TEST_F(Fake_Drives, ListsKeepTheBackendOrderAndOnlyCdDrivesDropsTheRest) {
    Fake->Add_Drive("/media/cdrom/");
    Fake->Add_Drive("/media/usb/", TDrive::Removable);
    Fake->Add_Drive("/dev/sr1");
    auto all = Fill_CD_Drive_Lists(false);
    EXPECT_EQ(all, (std::vector<std::string>{"/media/cdrom/", "/media/usb/", "/dev/sr1"}));
    EXPECT_TRUE(CD_Drive_Present);
    EXPECT_EQ(Fill_CD_Drive_Lists(true), (std::vector<std::string>{"/media/cdrom/", "/dev/sr1"}));
}

TEST_F(Fake_Drives, EmptyDriveLeavesEveryOutputUntouched) {
    Fake->Add_Drive("/media/cdrom/");
    // Recognisable old values: had the failed query written to any output, the comparison below
    // would show it.
    uint32_t serial = 0x11111111;
    std::string label = "old label", fs_name = "OLD";
    int cd_type = 1;
    EXPECT_FALSE(Get_Volume_Info("/media/cdrom/", serial, label, fs_name, cd_type));
    EXPECT_EQ(serial, 0x11111111u);
    EXPECT_EQ(label, "old label");
    EXPECT_EQ(fs_name, "OLD");
    EXPECT_EQ(cd_type, 1);
    EXPECT_FALSE(Disk_Is_Ready("/media/cdrom/"));
    // Unlike Get_Volume_Info, Get_Disk_Space does write on failure: 5 and 6 both become 0.
    uint64_t total = 5, free = 6;
    EXPECT_FALSE(Get_Disk_Space("/media/cdrom/", total, free));
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(Open_Medium("/media/cdrom/"), nullptr);
}

TEST_F(Fake_Drives, InsertedMediumIsReadEvenWithAnEmptyLabel) {
    Temp_Dir medium;
    Write(medium.Path + "/readme.txt", "hi");
    Fake->Add_Drive("/media/cdrom/");
    // The arguments after the folder are label, serial, file system, total size and free space.
    // The empty label must replace "old" below, so an empty label is a valid answer and not a sign
    // of a missing medium.
    Fake->Insert("/media/cdrom/", medium.Path, "", 0xDE73F8A7, "CDFS", 5000000000ull, 0);
    uint32_t serial = 0;
    std::string label = "old", fs_name;
    int cd_type = 0;
    ASSERT_TRUE(Get_Volume_Info("/media/cdrom/", serial, label, fs_name, cd_type));
    EXPECT_EQ(serial, 0xDE73F8A7u);
    EXPECT_EQ(label, "");
    EXPECT_EQ(fs_name, "CDFS");
    EXPECT_EQ(cd_type, 2);
    EXPECT_TRUE(Disk_Is_Ready("/media/cdrom/"));
    uint64_t total = 0, free = 1;
    EXPECT_TRUE(Get_Disk_Space("/media/cdrom/", total, free));
    EXPECT_EQ(total, 5000000000ull); // beyond 32 bits, kept whole here
    EXPECT_EQ(free, 0u);

    auto reader = Open_Medium("/media/cdrom/");
    ASSERT_NE(reader, nullptr);
    auto root = reader->Open_Root();
    ASSERT_NE(root, nullptr);
    TMedium_Entry e;
    ASSERT_TRUE(root->Next(e));
    EXPECT_EQ(e.Name, "readme.txt");
    // The folder holds one file, so the second call must report the end.
    EXPECT_FALSE(root->Next(e));
}

// The USB drive is first in the list, so the door function has to pass over drives that are not
// optical, and then stop after the first optical one.
TEST_F(Fake_Drives, OpenCdDoorTakesTheMediumOutOfTheFirstOpticalDrive) {
    Fake->Add_Drive("/media/usb/", TDrive::Removable);
    Fake->Add_Drive("/media/cdrom/");
    Fake->Add_Drive("/media/cdrom1/");
    // The host's root folder stands in as content; this test asks only whether the media are
    // present and never lists them.
    Fake->Insert("/media/usb/", "/", "USB", 1);
    Fake->Insert("/media/cdrom/", "/", "A", 2);
    Fake->Insert("/media/cdrom1/", "/", "B", 3);
    Open_CD_Door();
    EXPECT_EQ(Fake->Door_Open_Count(), 1);
    EXPECT_TRUE(Disk_Is_Ready("/media/usb/"));
    EXPECT_FALSE(Disk_Is_Ready("/media/cdrom/"));
    EXPECT_TRUE(Disk_Is_Ready("/media/cdrom1/"));
}

// A made-up machine: three optical drives (one mounted under a name with a blank), a USB
// stick, a fixed disk, a loop-mounted image, a packaged squashfs loop and pseudo file systems.
class Linux_Drives : public ::testing::Test {
protected:
    // Builds the whole machine as plain files below the temporary folder and points the backend's
    // four paths there, so the results do not depend on the drives of the host.
    void SetUp() override {
        const std::string& t = Tmp.Path;
        Paths = TLinux_Paths{t + "/sys", t + "/proc", t + "/run", t + "/dev"};
        Cd_Mount = t + "/mnt/my cd";
        Usb_Mount = t + "/mnt/usb";
        Iso_Mount = t + "/mnt/iso";
        for (const auto& dir : {Cd_Mount, Usb_Mount, Iso_Mount, t + "/mnt/fixed", t + "/mnt/snap"})
            fs::create_directories(dir);

        // The drives are created out of order on purpose. Device order is sr0, sr2, sr10, while
        // sorting the names as text would put sr10 before sr2.
        Block("sr10", "11:10", "devices/ata2/sr10");
        Write(t + "/sys/devices/ata2/sr10/device/type", "5\n");
        Block("sr0", "11:0", "devices/ata1/sr0");
        Write(t + "/sys/devices/ata1/sr0/device/type", "5\n");
        // Known as optical only to udev.
        Block("sr2", "11:2", "devices/usb9/sr2");
        // This drive gets no device/type file, so the udev record for 11:2 is the one thing that
        // marks it as optical.
        Write(t + "/run/udev/data/b11:2", "S:cdrom\nE:ID_CDROM=1\nE:ID_BUS=usb\n");
        // A SCSI disk under the sr name would not be type 5.
        Block("sda", "8:0", "devices/ata0/sda");
        Write(t + "/sys/devices/ata0/sda/removable", "0\n");
        Block("sda1", "8:1", "devices/ata0/sda/sda1");
        Write(t + "/sys/devices/ata0/sda/sda1/partition", "1\n");
        Block("sdb", "8:16", "devices/usb1/sdb");
        // The removable flag belongs to the whole disk. The mounted volume is the partition sdb1,
        // which has no such file, so the flag must be found through the folder above it.
        Write(t + "/sys/devices/usb1/sdb/removable", "1\n");
        Block("sdb1", "8:17", "devices/usb1/sdb/sdb1");
        Write(t + "/sys/devices/usb1/sdb/sdb1/partition", "1\n");
        Block("loop0", "7:0", "devices/virtual/loop0");
        Write(t + "/sys/devices/virtual/loop0/loop/backing_file", "/home/me/disc.iso\n");
        Block("loop1", "7:1", "devices/virtual/loop1");
        // A loop device like loop0, but backed by a package and mounted as squashfs; the expected
        // drive list leaves it out.
        Write(t + "/sys/devices/virtual/loop1/loop/backing_file", "/var/lib/snapd/snaps/x.snap\n");

        // A row holds mount id, parent id, device number, root inside the file system, mount point
        // and options, then optional fields up to a lone "-", then type, source and super options.
        // The rows have none, one or two optional fields, so the type cannot be read at a fixed
        // position. Row 42 mounts the subfolder /sub of the USB stick a second time and must not
        // add another drive.
        Write(t + "/proc/self/mountinfo", "21 1 0:20 / /proc rw,relatime - proc proc rw\n"
                                          "27 1 8:1 / " +
                                              t + "/mnt/fixed rw,relatime shared:1 - ext4 /dev/sda1 rw\n" +
                                              "40 27 11:0 / " + Escaped(Cd_Mount) +
                                              " ro,relatime shared:9 master:3 - iso9660 /dev/sr0 ro\n" +
                                              "41 27 8:17 / " + Usb_Mount + " rw - vfat /dev/sdb1 rw\n" +
                                              "42 27 8:17 /sub " + t + "/mnt/bind rw - vfat /dev/sdb1 rw\n" +
                                              "43 27 7:0 / " + Iso_Mount + " ro - iso9660 /dev/loop0 ro\n" +
                                              "44 27 7:1 / " + t + "/mnt/snap ro - squashfs /dev/loop1 ro\n" +
                                              "45 27 0:30 / " + t + "/mnt/tmp rw - tmpfs tmpfs rw\n");
        Backend = Make_Linux_Drive_Backend(Paths);
    }

    // A block device as sysfs shows it: class/block/NAME and dev/block/MAJ:MIN both lead to its folder.
    void Block(const std::string& name, const std::string& dev, const std::string& dir) {
        // The link targets are relative to the folder holding the link. Both class/block and
        // dev/block lie two levels below sys, so "../../devices/ata1/sr0" reaches the same folder
        // from either. The entry under dev is an empty plain file, enough for a path to exist but
        // not to answer device queries.
        const std::string& t = Tmp.Path;
        Write(t + "/sys/" + dir + "/dev", dev + "\n");
        fs::create_directories(t + "/sys/class/block");
        fs::create_directories(t + "/sys/dev/block");
        fs::create_directory_symlink("../../" + dir, t + "/sys/class/block/" + name);
        fs::create_directory_symlink("../../" + dir, t + "/sys/dev/block/" + dev);
        Write(t + "/dev/" + name, "");
    }

    // mountinfo separates its fields by blanks and writes a blank inside a path as \040, so
    // "/mnt/my cd" becomes "/mnt/my\040cd". The backend has to turn it back for the root to match
    // Cd_Mount.
    static std::string Escaped(const std::string& path) {
        std::string out;
        for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
        return out;
    }

    // Declared before Backend, so it is destroyed after it, and the files are still there while
    // the backend goes away.
    Temp_Dir Tmp;
    TLinux_Paths Paths;
    std::string Cd_Mount, Usb_Mount, Iso_Mount;
    std::unique_ptr<TDrive_Backend> Backend;
};

// A mounted optical drive is listed by its mount point and an unmounted one by its device path.
// The fixed disk, the squashfs loop and the pseudo file systems are missing from the list.
TEST_F(Linux_Drives, OpticalDrivesComeFirstInDeviceOrderThenMountedRemovableVolumes) {
    auto drives = Backend->List_Drives(false);
    std::vector<std::string> roots;
    for (const auto& d : drives) roots.push_back(d.Root);
    EXPECT_EQ(roots, (std::vector<std::string>{Cd_Mount + "/", Paths.Dev + "/sr2", Paths.Dev + "/sr10",
                                               Usb_Mount + "/", Iso_Mount + "/"}));
    ASSERT_EQ(drives.size(), 5u);
    EXPECT_EQ(drives[0].Device, Paths.Dev + "/sr0");
    EXPECT_EQ(drives[0].kind, TDrive::Optical);
    EXPECT_EQ(drives[3].Device, Paths.Dev + "/sdb1");
    EXPECT_EQ(drives[3].kind, TDrive::Removable);
    EXPECT_EQ(drives[4].kind, TDrive::Loop);

    EXPECT_EQ(Backend->List_Drives(true).size(), 3u);
}

TEST_F(Linux_Drives, UdevBusMarksAFixedLookingDiskAsRemovable) {
    // sda says removable 0, but the USB bus in the record of its partition 8:1 outweighs that. The
    // file is written after the backend was made, so List_Drives has to read it when called.
    Write(Tmp.Path + "/run/udev/data/b8:1", "E:ID_BUS=usb\nE:ID_FS_TYPE=ext4\n");
    auto drives = Backend->List_Drives(false);
    ASSERT_EQ(drives.size(), 6u);
    // Index 3 follows the three optical drives. This volume comes before the USB stick, as its row
    // does in the mount table.
    EXPECT_EQ(drives[3].Root, Tmp.Path + "/mnt/fixed/");
}

TEST_F(Linux_Drives, SourcesResolveToDrivesFoldersAndImages) {
    struct {
        std::string source;
        // No value means the source must not resolve; the loop then moves on before comparing the
        // kind, so the kind in those rows has no effect.
        std::optional<std::string> root;
        TDrive::Kind kind;
    } cases[] = {
        {Cd_Mount + "/", Cd_Mount + "/", TDrive::Optical},
        {Cd_Mount, Cd_Mount + "/", TDrive::Optical},
        {Paths.Dev + "/sr10", Paths.Dev + "/sr10", TDrive::Optical},
        {Usb_Mount, Usb_Mount + "/", TDrive::Removable},
        {Tmp.Path + "/mnt/fixed", Tmp.Path + "/mnt/fixed/", TDrive::Folder},
        {Tmp.Path + "/mnt/../mnt/fixed/", Tmp.Path + "/mnt/fixed/", TDrive::Folder},
        {Tmp.Path + "/disc.ISO", Tmp.Path + "/disc.ISO", TDrive::Image},
        {Tmp.Path + "/disc.img", Tmp.Path + "/disc.img", TDrive::Image},
        {Tmp.Path + "/empty.iso", std::nullopt, TDrive::Folder}, // an image by its content only
        {Tmp.Path + "/notes.txt", std::nullopt, TDrive::Folder},
        {Tmp.Path + "/missing", std::nullopt, TDrive::Folder},
        {"", std::nullopt, TDrive::Folder},
    };
    // The least an image holds: a primary volume descriptor in sector 16.
    std::string image(17 * 2048, '\0');
    // Sector 16 starts at byte 32768. The seven bytes are the type 1, "CD001" and the version 1.
    // The literal is split after \x01 because C, D, 0 and 1 are hex digits and would otherwise be
    // taken into the escape.
    image.replace(16 * 2048, 7,
                  std::string("\x01"
                              "CD001\x01",
                              7));
    // The files must exist before the loop runs. The table above holds only their paths.
    Write(Tmp.Path + "/disc.ISO", image);
    Write(Tmp.Path + "/disc.img", image);
    Write(Tmp.Path + "/empty.iso", "");
    Write(Tmp.Path + "/notes.txt", "");
    for (const auto& c : cases) {
        // Adds the source to a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.source);
        auto d = Backend->Resolve_Source(c.source);
        ASSERT_EQ(d.has_value(), c.root.has_value());
        if (!d) continue;
        EXPECT_EQ(d->Root, *c.root);
        EXPECT_EQ(d->kind, c.kind);
    }
}

TEST_F(Linux_Drives, FolderIsAVolumeNamedAfterItWithItsOwnStableSerial) {
    // The folders lie on the machine's real disk; the made-up table gets a mount for it.
    struct stat st {};
    // The real device number is needed because the containing mount is looked up by it, and the
    // made-up rows do not describe the file system that holds the temporary folder.
    ASSERT_EQ(::stat(Tmp.Path.c_str(), &st), 0);
    // Appends, so the rows from SetUp stay. The stream closes at the end of the statement, before
    // the backend reads the table.
    std::ofstream(Tmp.Path + "/proc/self/mountinfo", std::ios::app)
        << "50 1 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / " << Tmp.Path
        << " rw - ext4 /dev/nodisk rw\n";
    std::string a = Tmp.Path + "/mnt/fixed/Photos 2020", b = Tmp.Path + "/mnt/fixed/Other";
    fs::create_directories(a);
    fs::create_directories(b);
    auto ia = Backend->Get_Volume_Info(a);
    auto ib = Backend->Get_Volume_Info(b + "/");
    ASSERT_TRUE(ia && ib);
    EXPECT_EQ(ia->Label, "Photos 2020");
    EXPECT_EQ(ib->Label, "Other");
    // Both folders lie on one mount, so the serial must depend on the folder itself. The next
    // check shows that a trailing slash does not change it.
    EXPECT_NE(ia->Serial, ib->Serial);
    EXPECT_EQ(Backend->Get_Volume_Info(a + "/")->Serial, ia->Serial);
    EXPECT_EQ(ia->File_System, "EXT4"); // the type of the containing mount
    uint64_t total = 0, free = 0;
    EXPECT_TRUE(Backend->Get_Disk_Space(a, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_TRUE(Backend->Disk_Is_Ready(a));
    EXPECT_NE(Backend->Open_Medium(a), nullptr);
}

TEST_F(Linux_Drives, IsoImageFileIsReadFromItsOwnDescriptors) {
    auto bytes = test::Gunzip_Fixture("plain.iso");
    std::string image = Tmp.Path + "/plain.iso";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto info = Backend->Get_Volume_Info(image);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(Serial_Str(info->Serial), "DE73F8A7");
    EXPECT_EQ(info->Label, "PLAIN_ISO");
    EXPECT_EQ(info->File_System, "CDFS");
    uint64_t total = 0, free = 1;
    ASSERT_TRUE(Backend->Get_Disk_Space(image, total, free));
    // The same size must come from both queries, and an image never reports free space.
    EXPECT_EQ(total, info->Total_Size);
    EXPECT_GT(total, 0u);
    EXPECT_EQ(free, 0u);
    auto reader = Backend->Open_Medium(image);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(test::Walk(*reader).empty());

    // Not an image at all: no volume, nothing to list.
    std::string junk = Tmp.Path + "/junk.iso";
    // 100000 bytes reach well past sector 16, which ends at byte 34816, so the file is turned down
    // for its content and not for being too short, despite its .iso name.
    Write(junk, std::string(100000, 'x'));
    EXPECT_FALSE(Backend->Get_Volume_Info(junk).has_value());
    EXPECT_FALSE(Backend->Disk_Is_Ready(junk));
    EXPECT_EQ(Backend->Open_Medium(junk), nullptr);
}

TEST_F(Linux_Drives, OpticalDriveThatIsNoDriveIsNotReady) {
    // The made-up device is a plain file: the drive status query fails as on an empty drive.
    EXPECT_FALSE(Backend->Disk_Is_Ready(Paths.Dev + "/sr10"));
    EXPECT_FALSE(Backend->Get_Volume_Info(Paths.Dev + "/sr10").has_value());
    EXPECT_EQ(Backend->Open_Medium(Paths.Dev + "/sr10"), nullptr);
    uint64_t total = 1, free = 1;
    EXPECT_FALSE(Backend->Get_Disk_Space(Paths.Dev + "/sr10", total, free));
    // Nothing is compared here; the test passes this step if the call returns without throwing.
    Backend->Open_CD_Door(); // silent
}

} // namespace
} // namespace zavrin
