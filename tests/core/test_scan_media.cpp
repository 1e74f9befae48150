// The scan over real media: a folder tree on disk (with hostile entries) and ISO images, through
// the command-line tool as a user runs it.

#include "Test_Medium.h"
#include "Test_Support.h"
#include "volume_test_util.h"

#include "U_CD_Folder_Reader.h"
#include "app/U_CD_DateTime.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

void Make_File(const fs::path& path, size_t size, mode_t mode = 0644) {
    test::Write_File(path, std::string(size, 'x'));
    ::chmod(path.c_str(), mode);
}

void Set_Mtime(const fs::path& path, int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct TRow {
    int32_t Parent;
    int32_t Attr;
    int64_t Size;
    double Date;
};

// Rows of both tables by name, for a disk just scanned.
std::map<std::string, TRow> Rows(TDm_Disk& disk) {
    std::map<std::string, TRow> rows;
    for (disk.Folders_T.First(); !disk.Folders_T.Eof(); disk.Folders_T.Next())
        rows[disk.Folders_TFolder_Name->AsString() + "/"] = {
            disk.Folders_TParent_ID->AsInteger(), disk.Folders_TAttr->AsInteger(), disk.Folder_Size(),
            disk.Folders_TFolder_Date->AsDateTime()};
    for (disk.Files_T.First(); !disk.Files_T.Eof(); disk.Files_T.Next())
        rows[disk.Files_TName->AsString()] = {disk.Files_TFolder_ID->AsInteger(),
                                              disk.Files_TAttr->AsInteger(), disk.File_Size(),
                                              disk.Files_TFile_Date->AsDateTime()};
    return rows;
}

TEST(Scan_Media, AFolderTreeWithHostileEntries) {
    setenv("TZ", "UTC", 1);
    tzset();
    test::TTemp_Dir tree;
    const fs::path root = tree.Path();
    fs::create_directories(root / "a" / "b" / "c");
    Make_File(root / "a" / "b" / "c" / "ten", 10);
    Make_File(root / "readonly.txt", 3, 0444);
    Make_File(root / ".hidden", 4);
    Make_File(root / "bad\xff\xfe name", 5);
    fs::create_symlink("a", root / "link");
    fs::create_symlink(".", root / "loop");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    Set_Mtime(root / "readonly.txt", 1046873223); // 2003-03-05 14:07:03 UTC: packed to :02

    test::TTemp_Catalogue cat;
    Load_Catalogue();
    auto medium = Open_Folder_Medium(root.string());
    ASSERT_NE(medium, nullptr);
    test::TCounting_Progress progress;
    T_Disk_Params params;
    params.Heading_ID = 1;
    int32_t id = Add_Disk_To_Base(params, *medium, progress);
    ASSERT_GT(id, 0);
    TDm_Disk* disk = Get_Disk_Module(id);
    ASSERT_NE(disk, nullptr);
    auto rows = Rows(*disk);

    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(disk->Folders_T.RecordCount(), 3) << "links are never followed";
    EXPECT_EQ(rows["a/"].Size, 10);
    EXPECT_EQ(rows["ten"].Parent, 3);
    EXPECT_EQ(rows["readonly.txt"].Attr, 33);
    EXPECT_EQ(rows[".hidden"].Attr, 34);
    EXPECT_EQ(rows["a/"].Attr, 16);
    EXPECT_EQ(rows["bad\xff\xfe name"].Size, 5) << "a name that is not UTF-8 stays byte-exact";
    EXPECT_EQ(rows["link"].Size, 1) << "a link is catalogued as itself";
    EXPECT_TRUE(rows.count("pipe")) << "a FIFO is listed, never opened";
    EXPECT_DOUBLE_EQ(rows["readonly.txt"].Date, EncodeDateTime(2003, 3, 5, 14, 7, 2));
    unsetenv("TZ");
    tzset();
}

using TRun = test::TCli_Run;

TRun Cli(const std::string& db, const std::vector<std::string>& words) {
    return test::Run_Cli(db, words);
}

TEST(Scan_Media, VolumeOfAFixtureImage) {
    test::TTemp_Dir dir;
    auto bytes = test::Gunzip_Fixture("plain.iso");
    test::Write_File(dir.Path() / "plain.iso", std::string(bytes.begin(), bytes.end()));
    TRun run = Cli((dir.Path() / "DB").string(), {"volume", (dir.Path() / "plain.iso").string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("image\tPLAIN_ISO\tDE73F8A7\tCDFS\t", 0), 0u) << run.Out;
}

TEST(Scan_Media, AddingAnIsoImageAndReplacingIt) {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso not installed";
    test::TTemp_Dir dir;
    fs::create_directories(dir.Path() / "tree" / "Музыка");
    Make_File(dir.Path() / "tree" / "Музыка" / "song.mp3", 1000);
    Make_File(dir.Path() / "tree" / "readme.txt", 20);
    std::string iso = (dir.Path() / "disc.iso").string();
    ASSERT_EQ(std::system(("xorriso -as mkisofs -J -V MY_DISC -o '" + iso + "' '" +
                           (dir.Path() / "tree").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string db = (dir.Path() / "DB").string();

    TRun run = Cli(db, {"add", iso, "--group", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "1\n");
    run = Cli(db, {"ls", "1"});
    EXPECT_EQ(run.Out.rfind("folder\t1\tМузыка\t", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("file\t1\treadme.txt\t20\t"), std::string::npos) << run.Out;
    run = Cli(db, {"ls", "1", "Музыка"});
    EXPECT_NE(run.Out.find("file\t2\tsong.mp3\t1000\t"), std::string::npos) << run.Out;
    run = Cli(db, {"disks"});
    EXPECT_NE(run.Out.find("1\t1\tMY_DISC\tMY_DISC\t"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("\tCDFS\t"), std::string::npos) << run.Out;

    // The same disc again: refused, unless it replaces the catalogued one.
    run = Cli(db, {"add", iso, "--group", "1", "--name", "Again"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("--replace"), std::string::npos) << run.Err;
    run = Cli(db, {"add", iso, "--group", "1", "--name", "Again", "--replace"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "2"); // then what changed: nothing
    EXPECT_NE(run.Out.find("\ntotal\tunchanged\t2\t1\t1020\n"), std::string::npos) << run.Out;
    run = Cli(db, {"disks"});
    EXPECT_EQ(run.Out.find("MY_DISC\tMY_DISC"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("2\t1\tAgain\tMY_DISC\t"), std::string::npos) << run.Out;
    run = Cli(db, {"groups"});
    EXPECT_NE(run.Out.find("1\tCommon\t1\t"), std::string::npos) << run.Out;

    EXPECT_EQ(Cli(db, {"ls", "2", "nowhere"}).Status, 1);
    EXPECT_EQ(Cli(db, {"add", (dir.Path() / "missing.iso").string(), "--group", "1"}).Status, 1);
    EXPECT_EQ(Cli(db, {"add", iso, "--group", "7"}).Status, 1);
}

// Tab-separated fields of the first line that starts with prefix; empty when there is none.
std::vector<std::string> Line_Fields(const std::string& out, const std::string& prefix) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        return fields;
    }
    return {};
}

// A disc is as large as its volume; a folder, which shares its file system with everything else
// there, as large as its files: not the whole file system, in the disk row and the group's total.
TEST(Scan_Media, AFolderIsAsLargeAsItsFilesADiscAsItsVolume) {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso not installed";
    test::TTemp_Dir dir;
    fs::create_directories(dir.Path() / "tree" / "sub");
    Make_File(dir.Path() / "tree" / "sub" / "song.mp3", 1000);
    Make_File(dir.Path() / "tree" / "readme.txt", 20);
    const std::string iso = (dir.Path() / "disc.iso").string();
    ASSERT_EQ(std::system(("xorriso -as mkisofs -V MY_DISC -o '" + iso + "' '" +
                           (dir.Path() / "tree").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string db = (dir.Path() / "DB").string();
    const std::vector<std::string> volume = Line_Fields(Cli(db, {"volume", iso}).Out, "image\t");
    ASSERT_EQ(volume.size(), 6u);
    struct Case {
        std::string source, name, used;
    };
    const Case cases[] = {{(dir.Path() / "tree").string(), "Folder", "1020"}, {iso, "Disc", volume[4]}};
    int64_t group_total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run = Cli(db, {"add", c.source, "--group", "1", "--name", c.name});
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<std::string> disk =
            Line_Fields(Cli(db, {"disks"}).Out, run.Out.substr(0, run.Out.find('\n')) + "\t1\t" + c.name);
        ASSERT_EQ(disk.size(), 10u);
        EXPECT_EQ(disk[6], c.used);
        group_total += std::stoll(c.used);
        EXPECT_EQ(Line_Fields(Cli(db, {"groups"}).Out, "1\t")[3], std::to_string(group_total));
    }
}

} // namespace
} // namespace zavrin
