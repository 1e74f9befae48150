// Copying from catalogued disks: the plan (disk order, item paths), the ISO reader's files
// against xorriso's extraction, and the copy job (times, links, existing files, cancel, failures).

#include "Test_Support.h"
#include "volume_test_util.h"

#include "U_CD_Copy_Job.h"
#include "U_CD_Folder_Reader.h"
#include "U_CD_ShellOp.h"
#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::Write_File;

// Answers from queues (Cancel when empty) and records what was asked.
struct TScripted_Copy : TCopy_Listener {
    // Answers are used from the front, one per question, so a test lists them in the order the
    // copy is expected to ask.
    std::deque<TOverwrite_Answer> Overwrites;
    std::deque<TFailure_Answer> Failures;
    // Overwrite questions are kept by bare file name. Failure questions are kept as "path|reason",
    // so one string comparison checks both parts.
    std::vector<std::string> Overwrite_Asked, Failure_Asked;
    // Tested against each progress report. The first report it accepts sets Cancel, which stays
    // set for the rest of the listener's life.
    std::function<bool(const TCopy_Progress_Info&)> Cancel_When;
    TCopy_Progress_Info Last;
    bool Cancel = false;

    TOverwrite_Answer Ask_Overwrite(const std::string& target, const TSource_Entry&) override {
        Overwrite_Asked.push_back(fs::path(target).filename().string());
        // An unexpected question ends the copy as cancelled, so a test with an empty queue also
        // checks that nothing was asked: a wrong question shows up as missing files or a set
        // Cancelled flag.
        if (Overwrites.empty()) return TOverwrite_Answer::Cancel;
        auto a = Overwrites.front();
        Overwrites.pop_front();
        return a;
    }
    TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) override {
        Failure_Asked.push_back(path + "|" + reason);
        if (Failures.empty()) return TFailure_Answer::Cancel;
        auto a = Failures.front();
        Failures.pop_front();
        return a;
    }
    void Progress(const TCopy_Progress_Info& info) override {
        Last = info;
        // The copy learns of this only when it next calls Cancelled(), so cancelling works between
        // pieces and not inside a call.
        if (Cancel_When && Cancel_When(info)) Cancel = true;
    }
    bool Cancelled() override { return Cancel; }
};

// Also keeps what the copy says it left out, with the reason.
struct TNoting_Copy : TScripted_Copy {
    std::vector<std::string> Notes;
    void Not_Copied(const std::string& path, const std::string& reason) override {
        Notes.push_back(path + "|" + reason);
    }
};

// Every entry below a folder: file contents, "<dir>" for folders, "-> target" for links.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // A sorted map makes two trees comparable whatever order the file system lists them in.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory() follows them: a link to /etc would
        // otherwise be recorded as "<dir>" and a copy that followed it would look the same. The
        // iterator itself does not descend into linked folders by default.
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "<dir>";
        else
            out[rel] = Read_File(it->path());
        // Large contents are compared by their size and checksum, so a failure prints little.
        if (out[rel].size() > 200) {
            // The sum wraps modulo 2^64, which unsigned arithmetic allows. Multiplying before each
            // addition makes it depend on the order of the bytes and not just on which ones occur.
            uint64_t sum = 0;
            for (unsigned char c : out[rel]) sum = sum * 131 + c;
            out[rel] = std::to_string(out[rel].size()) + " bytes, sum " + std::to_string(sum);
        }
    }
    return out;
}

// Modification time in nanoseconds since the epoch. lstat reads a link's own time and not that of
// its target, which may be outside the tree or absent.
int64_t Mtime_Ns(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    // The cast comes before the multiplication so that the product is computed in 64 bits even
    // where time_t is narrower.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Sets access and modification time alike, on a link itself and not on its target. A failed ASSERT
// in a helper only returns from the helper, so the calling test goes on.
void Set_Mtime(const fs::path& p, time_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Looks through all levels, since a temporary file may be left in any folder the copy wrote to.
bool Has_Temp_Files(const fs::path& root) {
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().starts_with(Copy_Temp_Prefix)) return true;
    return false;
}

// A copy item for one file, built without a catalogue. The path is written from the medium's root
// with a leading "/", the form Find_Copy_Item also returns.
TCopy_Item File(const std::string& path) {
    TCopy_Item item;
    item.Path = path;
    item.Files = 1;
    return item;
}
// A copy item for a folder with everything below it. The file count may stay 0: the copy takes the
// contents from the medium's own listing, as the tests that pass no count show.
TCopy_Item Folder(const std::string& path, uint64_t files = 0) {
    TCopy_Item item;
    item.Path = path;
    item.Is_Folder = true;
    item.Files = files;
    return item;
}

TEST(Copy_Plan, HitsAskForEachDiskOnceInAscendingOrder) {
    // The first field marks a folder, the third is the disk and the fourth the id of the record.
    // Disks 5, 2, 5 become the list 2, 5, and the one hit on disk 2 moves to the front.
    std::vector<T_Selected_Files_For_Copy_Rec> hits = {
        {false, 0, 5, 10, "a"}, {false, 1, 2, 11, "b"}, {true, 2, 5, 12, "c"}};
    Sort_By_Disk(hits);
    EXPECT_EQ(Copy_Disk_List(hits), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(hits[0].Name, "b");
    // File-list items all lie on one disk.
    EXPECT_EQ(Copy_Disk_List({{false, 0, 7, 1, "x"}, {true, 1, 7, 2, "y"}}), (std::vector<int32_t>{7}));
    EXPECT_TRUE(Copy_Disk_List({}).empty());
    // The joint gets exactly one slash: the trailing one of the mount point and the leading one of
    // the item path are not doubled, and a medium mounted at "/" gives "/a/b" and not "//a/b".
    EXPECT_EQ(Medium_Path("/media/cd/", "/readme.txt"), "/media/cd/readme.txt");
    EXPECT_EQ(Medium_Path("/", "/a/b"), "/a/b");
}

// Add_Disk_To_Base needs a progress object, and this test has no interest in what it is told.
class No_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
};

// Catalogues a real folder tree, then resolves items in two ways, by typed path and by record id.
// Both must give the same path, spelled as on the medium.
TEST(Copy_Plan, ItemPathsComeFromTheDiskTables) {
    test::TTemp_Catalogue cat;
    Load_Catalogue();
    test::TTemp_Dir medium;
    fs::create_directories(medium.Path() / "Music" / "Old");
    Write_File(medium.Path() / "readme.txt", "hello");
    Write_File(medium.Path() / "Music" / "Old" / "song.mp3", "0123456789");
    Write_File(medium.Path() / "Music" / "list.m3u", "abc");
    auto reader = Open_Folder_Medium(medium.Str());
    ASSERT_TRUE(reader);
    T_Disk_Params params;
    params.Name = "Disk";
    params.Heading_ID = 1;
    No_Progress progress;
    const int32_t disk = Add_Disk_To_Base(params, *reader, progress);
    // A positive number is the new disk's id, and everything below depends on it, so the test
    // stops here without one.
    ASSERT_GT(disk, 0);

    TCopy_Item readme, old, song;
    // Accepts a folder or a file. Every outcome other than Found reads as false, whatever its
    // reason.
    const auto find = [&](const std::string& path, TCopy_Item& item) {
        return Find_Copy_Item(disk, path, TWant::Any, item) == TFind_Item::Found;
    };
    ASSERT_TRUE(find("readme.txt", readme));
    EXPECT_EQ(readme.Path, "/readme.txt"); // a root file is copied from the medium's root
    EXPECT_FALSE(readme.Is_Folder);
    ASSERT_TRUE(find("/music/OLD", old)) << "found without regard to case";
    EXPECT_EQ(old.Path, "/Music/Old");
    EXPECT_TRUE(old.Is_Folder);
    // Only song.mp3 with its 10 bytes lies below Old. list.m3u is one level higher, in Music, and
    // must not be counted.
    EXPECT_EQ(old.Bytes, 10u);
    EXPECT_EQ(old.Files, 1u);
    ASSERT_TRUE(find("Music/Old/song.mp3", song));
    EXPECT_FALSE(find("Music/none", song));
    // The path goes on below a file, so it must not resolve to readme.txt by ignoring the rest.
    EXPECT_FALSE(find("readme.txt/x", song));

    // Records of the file list or the hits give the same paths; one no longer in the tables none.
    TDm_Disk* module = Get_Disk_Module(disk);
    ASSERT_TRUE(module);
    // The ids are given out when the disk is added, so the test looks them up by name in the
    // tables. Each name occurs once on this medium, so it does not matter that the loops run on
    // after a match.
    int32_t old_id = -1, readme_id = -1;
    for (module->Folders_T.First(); !module->Folders_T.Eof(); module->Folders_T.Next())
        if (module->Folders_TFolder_Name->AsString() == "Old") old_id = module->Folders_TID->AsInteger();
    for (module->Files_T.First(); !module->Files_T.Eof(); module->Files_T.Next())
        if (module->Files_TName->AsString() == "readme.txt") readme_id = module->Files_TID->AsInteger();
    // Two of the four records must drop out: 999 is not an id in the tables, and the last has a
    // good folder id but belongs to another disk. The other two keep their order.
    const std::vector<T_Selected_Files_For_Copy_Rec> records = {{true, 0, disk, old_id, "Old"},
                                                                {false, 1, disk, readme_id, "readme.txt"},
                                                                {false, 2, disk, 999, "gone"},
                                                                {true, 3, disk + 1, old_id, "other disk"}};
    const std::vector<TCopy_Item> items = Disk_Copy_Items(disk, records);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Path, "/Music/Old");
    EXPECT_EQ(items[1].Path, "/readme.txt");
    EXPECT_EQ(items[1].Bytes, 5u);
}

// ---- the ISO reader's files ----

std::string Write_Image(const test::TTemp_Dir& dir, const std::string& name,
                        const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File(name);
    Write_File(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Lists the medium's root and makes one item of each entry, so a test can copy a whole image
// without knowing its names.
std::vector<TCopy_Item> Root_Items(TCopy_Source& source) {
    std::string error;
    auto root = source.Open_Root(error);
    std::vector<TSource_Entry> entries;
    // EXPECT is used because ASSERT returns without a value and so works only in void functions.
    // On failure the list stays empty and the caller's counts fail too.
    EXPECT_TRUE(root && root->List(entries, error)) << error;
    std::vector<TCopy_Item> items;
    for (const auto& e : entries) {
        TCopy_Item item = e.Kind == TSource_Entry::Folder ? Folder("/" + e.Name) : File("/" + e.Name);
        item.Names = {e.Name}; // as the catalogue gives them: a name may hold a "/"
        items.push_back(item);
    }
    return items;
}

// Extracts the same image with this reader and with xorriso, then compares names, contents, links
// and times. It guards against mistakes that a hand-made image would share with the reader.
TEST(Copy_Iso, FixturesEqualXorrisoExtraction) {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso is not installed";
    // Both read Rock Ridge names where the image has them (the bridge disc), else Joliet's.
    for (const char* fixture : {"joliet_only.iso", "udf_bridge.iso"}) {
        SCOPED_TRACE(fixture);
        test::TTemp_Dir dir;
        const std::string image = Write_Image(dir, "disc.iso", test::Gunzip_Fixture(fixture));
        auto source = Open_Iso_Copy_Source(Open_File_Source(image));
        ASSERT_TRUE(source);
        // The target must exist: with a missing one the copy asks about a failure, and this
        // listener's empty queue would answer Cancel.
        fs::create_directory(dir.Path() / "ours");
        TScripted_Copy listener;
        const TCopy_Summary summary =
            Copy_Items(*source, Root_Items(*source), (dir.Path() / "ours").string(), listener);
        EXPECT_FALSE(summary.Cancelled);
        EXPECT_TRUE(summary.Failures.empty());
        const std::string theirs = (dir.Path() / "theirs").string();
        // xorriso writes files out to disk only with -osirrox on. The paths are quoted because the
        // command goes through a shell.
        ASSERT_EQ(std::system(("xorriso -osirrox on -indev " + test::Shell_Quote(image) + " -extract / " +
                               test::Shell_Quote(theirs) + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        const auto ours_tree = Tree(dir.Path() / "ours");
        EXPECT_EQ(ours_tree, Tree(theirs));
        // Equal trees alone would also pass if both were empty, so the number of files is fixed as
        // well.
        EXPECT_EQ(summary.Files_Copied, 7u);
        // The tree holds folders too, so this also checks that a folder's time is set after its
        // contents are written, which would otherwise change it.
        for (const auto& [rel, content] : ours_tree)
            EXPECT_EQ(Mtime_Ns(dir.Path() / "ours" / rel), Mtime_Ns(fs::path(theirs) / rel)) << rel;
    }
}

// One file may be recorded as several directory records of the same name. They must be joined in
// order and counted as one file.
TEST(Copy_Iso, FileInSeveralExtentsIsCopiedWhole) {
    test::TIso_Image img(60);
    // Flag 0x80 says that another record of the same file follows. The first part fills sectors 30
    // and 31 and the second starts at 40, so a reader that merely ran on from sector 31 would get
    // the wrong 100 bytes. The whole file has 4096 + 100 = 4196 bytes.
    const uint32_t dir_size = img.Directory(
        20, 20, {{"BIG.BIN;1", 30, 4096, 0x80}, {"BIG.BIN;1", 40, 100, 0}, {"SMALL.TXT;1", 50, 3, 0}});
    img.Descriptor(16, 1, "MULTI", 20, dir_size);
    img.Terminator(17);
    std::string expected;
    // The parts have different patterns, 0, 7, 14 and so on against 255, 254, 253, so a lost,
    // repeated or swapped part changes the result.
    for (int i = 0; i < 4096; ++i) img.Bytes[30 * 2048 + i] = uint8_t(i * 7);
    for (int i = 0; i < 100; ++i) img.Bytes[40 * 2048 + i] = uint8_t(255 - i);
    for (int i = 0; i < 4096; ++i) expected += char(uint8_t(i * 7));
    for (int i = 0; i < 100; ++i) expected += char(uint8_t(255 - i));
    std::memcpy(&img.Bytes[50 * 2048], "abc", 3);
    auto source = Open_Iso_Copy_Source(Memory_Source(img.Bytes));
    ASSERT_TRUE(source);
    test::TTemp_Dir dir;
    TScripted_Copy listener;
    const TCopy_Summary summary =
        Copy_Items(*source, {File("/BIG.BIN"), File("/small.txt")}, dir.Str(), listener);
    // Three records, but two files.
    EXPECT_EQ(summary.Files_Copied, 2u);
    EXPECT_EQ(Read_File(dir.Path() / "BIG.BIN"), expected);
    EXPECT_EQ(Read_File(dir.Path() / "SMALL.TXT"), "abc") << "names match without regard to case";
    EXPECT_EQ(Mtime_Ns(dir.Path() / "BIG.BIN"), int64_t(1767323045) * 1000000000); // 2026-01-02 03:04:05
}

// ---- the copy job ----

TEST(Copy_Job, FoldersKeepTimesAndLinksAreNeverFollowed) {
    test::TTemp_Dir src, dst;
    const fs::path m = src.Path() / "Music";
    fs::create_directories(m / "Old");
    // A little over 3 MiB, with a different ending, so that losing a last short piece would show.
    Write_File(m / "Old" / "song.mp3", std::string(3 << 20, 'x') + "end");
    Write_File(m / "list.m3u", "Old/song.mp3\n");
    // Both targets lie outside the medium. Had the copy followed the links, the tree would show
    // the contents of a file and a folder in their place.
    fs::create_symlink("/etc/passwd", m / "passwd");
    fs::create_symlink("/etc", m / "etc");
    // The times are set only after every entry exists, because creating an entry changes the
    // modification time of the folder that holds it. The copy has to keep the same order in the
    // target.
    Set_Mtime(m / "Old" / "song.mp3", 1000000000, 123456789);
    Set_Mtime(m / "Old", 1100000000, 5);
    Set_Mtime(m / "passwd", 1200000000, 0);
    Set_Mtime(m, 1300000000, 0);

    auto source = Open_Folder_Copy_Source(src.Str());
    ASSERT_TRUE(source);
    TScripted_Copy listener;
    const TCopy_Summary summary = Copy_Items(*source, {Folder("/Music", 4)}, dst.Str(), listener);
    EXPECT_FALSE(summary.Cancelled);
    // The four are song.mp3, list.m3u and the two links: a link counts as a file, a folder does
    // not.
    EXPECT_EQ(summary.Files_Copied, 4u);
    EXPECT_EQ(Tree(dst.Path()), (std::map<std::string, std::string>{
                                    {"Music", "<dir>"},
                                    {"Music/Old", "<dir>"},
                                    {"Music/Old/song.mp3", Tree(src.Path())["Music/Old/song.mp3"]},
                                    {"Music/list.m3u", "Old/song.mp3\n"},
                                    {"Music/passwd", "-> /etc/passwd"},
                                    {"Music/etc", "-> /etc"},
                                }));
    for (const char* rel : {"Music", "Music/Old", "Music/Old/song.mp3", "Music/passwd"})
        EXPECT_EQ(Mtime_Ns(dst.Path() / rel), Mtime_Ns(src.Path() / rel)) << rel;
    EXPECT_EQ(listener.Last.Files_Done, 4u);
    // 3145728 bytes of "x", 3 of "end" and 13 of list.m3u make 3145744. The links add no bytes.
    EXPECT_EQ(listener.Last.Bytes_Done, (3u << 20) + 3 + 13);
    EXPECT_FALSE(Has_Temp_Files(dst.Path()));
}

// Runs the same three conflicts with different answers and checks which files changed, how often
// the user was asked and whether the copy counts as cancelled.
TEST(Copy_Job, ExistingFilesAreReplacedOnlyWhenTheUserSays) {
    using A = TOverwrite_Answer;
    struct TCase {
        std::vector<A> Answers;
        std::string Expected; // a, b, c after the copy: N new, O old
        // An answer for all ends the questions. With Skip, Replace_All the file a stays old, b is
        // replaced, and c is replaced without being asked about: two questions for three files.
        size_t Asked;
        bool Cancelled;
    };
    const TCase cases[] = {
        {{A::Replace, A::Skip, A::Replace}, "NON", 3, false},
        {{A::Skip, A::Replace_All}, "ONN", 2, false},
        {{A::Skip_All}, "OOO", 1, false},
        {{A::Replace, A::Cancel}, "NOO", 2, true},
    };
    for (const TCase& c : cases) {
        test::TTemp_Dir src, dst;
        for (const char* name : {"a", "b", "c"}) {
            Write_File(src.Path() / name, "new");
            Write_File(dst.Path() / name, "old");
        }
        auto source = Open_Folder_Copy_Source(src.Str());
        TScripted_Copy listener;
        listener.Overwrites.assign(c.Answers.begin(), c.Answers.end());
        const TCopy_Summary summary =
            Copy_Items(*source, {File("/a"), File("/b"), File("/c")}, dst.Str(), listener);
        std::string got;
        for (const char* name : {"a", "b", "c"}) got += Read_File(dst.Path() / name) == "new" ? 'N' : 'O';
        EXPECT_EQ(got, c.Expected);
        EXPECT_EQ(listener.Overwrite_Asked.size(), c.Asked);
        // Only Cancel sets this. Skipping every file is still a completed copy. With Replace,
        // Cancel the file a stays replaced, and b and c keep their old contents.
        EXPECT_EQ(summary.Cancelled, c.Cancelled);
        EXPECT_FALSE(Has_Temp_Files(dst.Path()));
    }
}

// Cancels in the middle of a list. What was finished stays, the file in progress leaves neither a
// part under its own name nor a temporary file, and the next one is not begun.
TEST(Copy_Job, CancelLeavesNoPartialFile) {
    test::TTemp_Dir src, dst;
    Write_File(src.Path() / "first.txt", "1");
    Write_File(src.Path() / "big.bin", std::string(5 << 20, 'b'));
    Write_File(src.Path() / "last.txt", "3");
    auto source = Open_Folder_Copy_Source(src.Str());
    TScripted_Copy listener;
    listener.Cancel_When = [](const TCopy_Progress_Info& info) {
        // Bytes_Done runs on across the items and first.txt accounts for 1 byte, so a larger value
        // means that some of big.bin has been copied.
        return info.Current == "/big.bin" && info.Bytes_Done > 1;
    };
    const TCopy_Summary summary =
        Copy_Items(*source, {File("/first.txt"), File("/big.bin"), File("/last.txt")}, dst.Str(), listener);
    EXPECT_TRUE(summary.Cancelled);
    EXPECT_EQ(Tree(dst.Path()), (std::map<std::string, std::string>{{"first.txt", "1"}}));
}

// A medium with one scratched file: reading it fails after its first piece, fails_left times.
class TScratched_Source : public TCopy_Source {
public:
    TScratched_Source(std::unique_ptr<TCopy_Source> inner, std::string bad, int fails)
        : Inner(std::move(inner)), Bad(std::move(bad)), Fails_Left(fails) {}
    // Wraps the root, and the wrapper in turn wraps each folder opened from it, so the bad file is
    // caught at any depth.
    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        auto root = Inner->Open_Root(error);
        return root ? std::make_unique<TFolder>(std::move(root), *this) : nullptr;
    }

private:
    // Fails at the first Read with -1 and a reason, and so delivers no data at all.
    struct TBad_File : TSource_File {
        long long Read(void*, size_t, std::string& error) override {
            error = "Input/output error";
            return -1;
        }
    };
    // Passes listing and opening through to the real folder and steps in only for the bad file's
    // name.
    struct TFolder : TSource_Folder {
        TFolder(std::unique_ptr<TSource_Folder> inner, TScratched_Source& owner)
            : Inner(std::move(inner)), Owner(owner) {}
        bool List(std::vector<TSource_Entry>& out, std::string& error) override {
            return Inner->List(out, error);
        }
        std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& e, std::string& error) override {
            auto sub = Inner->Open_Folder(e, error);
            return sub ? std::make_unique<TFolder>(std::move(sub), Owner) : nullptr;
        }
        std::unique_ptr<TSource_File> Open_File(const TSource_Entry& e, std::string& error) override {
            // The name is tested first, so other files do not use up the count. With a count of 2,
            // the first two attempts get the failing file and the third gets the real one.
            if (e.Name == Owner.Bad && Owner.Fails_Left-- > 0) return std::make_unique<TBad_File>();
            return Inner->Open_File(e, error);
        }
        std::unique_ptr<TSource_Folder> Inner;
        // All folders refer to the one source and so share its counter. The source must outlive
        // the folders opened from it.
        TScratched_Source& Owner;
    };
    std::unique_ptr<TCopy_Source> Inner;
    std::string Bad;
    int Fails_Left;
};

// Takes a read error through the three answers: Skip goes on without the file, Retry opens it
// again, and Cancel ends the copy.
TEST(Copy_Job, UnreadableFileIsReportedAndTheRestCopied) {
    test::TTemp_Dir src;
    fs::create_directory(src.Path() / "d");
    for (const char* name : {"d/a.txt", "d/bad.bin", "d/c.txt"}) Write_File(src.Path() / name, name);
    struct TCase {
        std::vector<TFailure_Answer> Answers;
        int Fails;
        bool Bad_Copied;
        bool Cancelled;
    };
    // Two Retry answers match two failures, so the third attempt succeeds. A count of 5 is more
    // than the single answer of the other cases can use up, so there the file stays unreadable.
    const TCase cases[] = {
        {{TFailure_Answer::Skip}, 5, false, false},
        {{TFailure_Answer::Retry, TFailure_Answer::Retry}, 2, true, false},
        {{TFailure_Answer::Cancel}, 5, false, true},
    };
    for (const TCase& c : cases) {
        test::TTemp_Dir dst;
        // Built anew for each case, since the attempts use up its counter.
        TScratched_Source source(Open_Folder_Copy_Source(src.Str()), "bad.bin", c.Fails);
        TScripted_Copy listener;
        listener.Failures.assign(c.Answers.begin(), c.Answers.end());
        const TCopy_Summary summary = Copy_Items(source, {Folder("/d")}, dst.Str(), listener);
        EXPECT_EQ(listener.Failure_Asked.front(), "/d/bad.bin|Input/output error");
        EXPECT_EQ(fs::exists(dst.Path() / "d" / "bad.bin"), c.Bad_Copied);
        // In the cancel case this also relies on the folder being copied in an order that puts
        // bad.bin before c.txt.
        EXPECT_EQ(fs::exists(dst.Path() / "d" / "c.txt"), !c.Cancelled) << "the rest is copied";
        EXPECT_EQ(summary.Cancelled, c.Cancelled);
        // A file saved by a retry is no failure. One that was skipped, or at which the user
        // cancelled, is listed.
        EXPECT_EQ(summary.Failures.size(), c.Bad_Copied ? 0u : 1u);
        EXPECT_FALSE(Has_Temp_Files(dst.Path()));
    }
}

// Three problems that are handled differently: an item that is not on the medium is only listed, a
// file in the way of a folder is an overwrite question, and a target that cannot be created is a
// failure question.
TEST(Copy_Job, MissingItemsAndAnUnwritableTargetAreReported) {
    test::TTemp_Dir src, dst;
    Write_File(src.Path() / "a.txt", "a");
    Write_File(dst.Path() / "Docs", "a file where a folder should go");
    fs::create_directory(src.Path() / "Docs");
    Write_File(src.Path() / "Docs" / "x", "x");
    auto source = Open_Folder_Copy_Source(src.Str());
    TScripted_Copy listener;
    // The one answer is for Docs. Skip leaves the file there untouched and drops the whole folder,
    // since its contents have nowhere to go.
    listener.Overwrites = {TOverwrite_Answer::Skip};
    TCopy_Summary summary =
        Copy_Items(*source, {File("/gone.txt"), Folder("/Docs"), File("/a.txt")}, dst.Str(), listener);
    EXPECT_EQ(summary.Not_Found, std::vector<std::string>{"/gone.txt"});
    EXPECT_EQ(listener.Overwrite_Asked, std::vector<std::string>{"Docs"});
    EXPECT_EQ(Read_File(dst.Path() / "Docs"), "a file where a folder should go");
    // a.txt comes last, so its arrival shows that neither problem stopped the copy.
    EXPECT_EQ(Read_File(dst.Path() / "a.txt"), "a");

    TScripted_Copy cancel;
    // The parent "no" does not exist either.
    summary = Copy_Items(*source, {File("/a.txt")}, (dst.Path() / "no" / "such").string(), cancel);
    EXPECT_TRUE(summary.Cancelled);
    ASSERT_EQ(cancel.Failure_Asked.size(), 1u);
    // Nothing stands before the "|", because the failure concerns the target and not an item on
    // the medium.
    EXPECT_TRUE(cancel.Failure_Asked[0].starts_with("|No such file or directory")) << cancel.Failure_Asked[0];
}

// ---- hostile media ----

// Every path below root, folders marked with a trailing "/".
std::vector<std::string> Names_Below(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// Joliet stores names with the high byte first: "A" becomes the bytes 00 41.
std::string Ucs2_Be(const std::u16string& s) {
    std::string out;
    for (char16_t ch : s) out += char(ch >> 8), out += char(ch & 0xFF);
    return out;
}

// Gives the copy names that would climb out of the target, point to an absolute path or be no
// valid file name. Each must become a plain name inside the target, in the ISO 9660 and the Joliet
// reading alike.
TEST(Copy_Iso, NamesThatWouldLeaveTheTargetAreWrittenInsideIt) {
    test::TTemp_Dir dir;
    const fs::path target = dir.Path() / "a" / "b" / "target";
    const std::string absolute = (dir.Path() / "ABS.TXT").string();
    for (const bool joliet : {false, true}) {
        SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
        // Clears what the first pass wrote, so the second starts with an empty target.
        fs::remove_all(dir.Path() / "a");
        fs::create_directories(target);
        // Recorded bytes: the Joliet tree holds the same names in UCS-2.
        auto rec = [&](const std::string& name) {
            return joliet ? Ucs2_Be(std::u16string(name.begin(), name.end())) : name;
        };
        test::TIso_Image img(60);
        // The ".." here is an ordinary record for a folder, beside the directory's own parent
        // entry. The name with a zero byte is given its length, as it would otherwise end after
        // "N". The last name looks like a temporary file of the copy, which a later copy into the
        // folder would remove, so it must get another name.
        const uint32_t size = img.Directory(20, 20,
                                            {{rec(".."), 21, 2048, 2},
                                             {rec("../../SLASH.TXT;1"), 30, 5},
                                             {rec(absolute), 30, 5},
                                             {rec("."), 30, 5},
                                             {rec(std::string("N\0L", 3)), 30, 5},
                                             {rec(".zavrin-unfinished-copy-1-2"), 30, 5}});
        img.Directory(21, 20, {{rec("X.TXT;1"), 30, 5}});
        std::memcpy(&img.Bytes[30 * 2048], "evil!", 5);
        img.Descriptor(16, 1, "EVIL", 20, size);
        // The second descriptor points to the same directory and marks its names as Joliet, which
        // moves the terminator on by one sector.
        if (joliet) img.Descriptor(17, 2, Ucs2_Be(u"EVIL"), 20, size, true);
        img.Terminator(joliet ? 18 : 17);
        auto source = Open_Iso_Copy_Source(Memory_Source(img.Bytes));
        ASSERT_TRUE(source);
        TScripted_Copy listener;
        const TCopy_Summary summary = Copy_Items(*source, Root_Items(*source), target.string(), listener);
        EXPECT_TRUE(summary.Failures.empty());
        // Five files in the root and X.TXT in the folder.
        EXPECT_EQ(summary.Files_Copied, 6u);
        // All six root entries got another name. X.TXT does not count, so dropping the version
        // ";1" is no renaming.
        EXPECT_EQ(summary.Renamed.size(), 6u);
        EXPECT_FALSE(fs::exists(absolute));
        // Each slash becomes "_": a path like /tmp/t/ABS.TXT turns into the single name
        // _tmp_t_ABS.TXT.
        std::string abs_safe = absolute;
        std::replace(abs_safe.begin(), abs_safe.end(), '/', '_');
        std::vector<std::string> expected = {
            "_", "_.zavrin-unfinished-copy-1-2", "__/", "__/X.TXT", ".._.._SLASH.TXT", "N_L", abs_safe};
        // The place of the absolute name depends on where the temporary folder lies, so the list
        // is sorted at run time.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names_Below(target), expected);
        // The three extra entries are a, a/b and a/b/target. With the seven expected names that
        // makes ten, and anything written elsewhere below the temporary folder would raise the
        // count.
        EXPECT_EQ(Names_Below(dir.Path()).size(), 3 + expected.size()) << "nothing beside the target";
        EXPECT_EQ(Read_File(target / ".._.._SLASH.TXT"), "evil!");
    }
}

TEST(Copy_Iso, RecordAtTheEndOfASectorIsNotReadPastIt) {
    // Records fill the first sector up to byte 2040, where one claims 40 bytes: its name length
    // would lie beyond the sector. The scan and the copy list what comes before it.
    test::TIso_Image img(40);
    std::vector<test::TIso_Record> recs;
    // A record takes 33 bytes plus its name, rounded up to an even length. Seven of 246 bytes and
    // one of 250 make 1972, and the 68 bytes of the directory's own "." and ".." entries bring
    // that to 2040.
    for (int i = 0; i < 7; ++i) recs.push_back({std::string(213, char('A' + i)), 30, 1});
    recs.push_back({std::string(217, 'Z'), 30, 1});
    const uint32_t size = img.Directory(20, 20, recs);
    // Makes sure that the records did fit into one sector, on which the offsets below depend.
    ASSERT_EQ(size, 2048u);
    uint8_t* end = img.Sector(20) + 2040;
    std::memset(end, 0x55, 8);
    // A record of 40 bytes at 2040 would run to 2080, 32 bytes past the end. Its name length is
    // byte 32 of the record, at 2072, which is already in the next sector.
    end[0] = 40;
    // The following sector is filled with a value other than zero, so a reader that went on would
    // find a plausible name length there and list a false ninth entry.
    std::memset(img.Sector(21), 0x21, 2048);
    img.Descriptor(16, 1, "EDGE", 20, size);
    img.Terminator(17);
    auto medium = Open_Iso_Medium(Memory_Source(img.Bytes));
    ASSERT_TRUE(medium);
    EXPECT_EQ(test::Walk(*medium).size(), 8u);
    auto source = Open_Iso_Copy_Source(Memory_Source(img.Bytes));
    ASSERT_TRUE(source);
    EXPECT_EQ(Root_Items(*source).size(), 8u);
}

// Shows that a small image cannot make the copy run for ages. No folder here contains itself, so
// the check for loops does not help, and the number of entries has to be limited.
TEST(Copy_Iso, FoldersReachedByManyNamesStopAtTheScansBudget) {
    // Sixteen levels, each holding two names for the next: 65,536 paths to the last folder's file.
    test::TIso_Image bomb(40);
    // Level d lies in sector 20 + d, and both of its names lead to sector 21 + d. The parent is
    // the sector before, or sector 20 itself for the root. Level 15 leads to sector 36, which
    // holds the file.
    for (uint32_t d = 0; d < 16; ++d)
        bomb.Directory(20 + d, 20 + (d ? d - 1 : 0), {{"A", 21 + d, 2048, 2}, {"B", 21 + d, 2048, 2}});
    bomb.Directory(36, 35, {{"F.TXT;1", 38, 4096}});
    bomb.Descriptor(16, 1, "BOMB", 20, 2048);
    bomb.Terminator(17);
    auto source = Open_Iso_Copy_Source(Memory_Source(bomb.Bytes));
    ASSERT_TRUE(source);
    test::TTemp_Dir dst;
    TNoting_Copy listener;
    // Starting at /A takes one of the two first branches, which still leaves 2^15 = 32,768 paths
    // to the file.
    const TCopy_Summary summary = Copy_Items(*source, {Folder("/A")}, dst.Str(), listener);
    // The bounds are loose on purpose: they need only lie far below the 32,768 possible copies,
    // and do not tie the test to the exact budget.
    EXPECT_LT(summary.Files_Copied, 200u);
    EXPECT_TRUE(listener.Failure_Asked.empty()) << "no question that a retry could not answer";
    ASSERT_EQ(listener.Notes.size(), 1u) << "one message, not one per folder";
    EXPECT_NE(listener.Notes[0].find("more names than it holds"), std::string::npos) << listener.Notes[0];
    // Stopping at the limit is also recorded as a failure, so the result does not pass for a
    // complete copy.
    EXPECT_EQ(summary.Failures.size(), 1u);
    EXPECT_LT(Names_Below(dst.Path()).size(), 1000u);
}

// SELF inside SUB points back to SUB's own sector, so following it would never end. The copy must
// leave it out, name it, and still copy the file beside it once.
TEST(Copy_Iso, FolderThatContainsItselfIsNamed) {
    test::TIso_Image img(40);
    const uint32_t root = img.Directory(20, 20, {{"SUB", 21, 2048, 2}});
    img.Directory(21, 20, {{"SELF", 21, 2048, 2}, {"F.TXT;1", 30, 1}});
    img.Descriptor(16, 1, "LOOP", 20, root);
    img.Terminator(17);
    auto source = Open_Iso_Copy_Source(Memory_Source(img.Bytes));
    test::TTemp_Dir dst;
    TNoting_Copy listener;
    const TCopy_Summary summary = Copy_Items(*source, {Folder("/SUB")}, dst.Str(), listener);
    EXPECT_EQ(summary.Files_Copied, 1u);
    ASSERT_EQ(listener.Notes.size(), 1u);
    EXPECT_TRUE(listener.Notes[0].starts_with("/SUB/SELF|the folder contains itself")) << listener.Notes[0];
}

// Copying a folder to a place inside itself would keep finding its own output. Two targets are
// tried, the folder itself and one two levels down, and only the folder concerned is refused.
TEST(Copy_Job, AFolderIsNeverCopiedIntoItself) {
    test::TTemp_Dir src;
    fs::create_directories(src.Path() / "Docs" / "sub");
    Write_File(src.Path() / "Docs" / "a.txt", "a");
    Write_File(src.Path() / "other.txt", "o");
    auto source = Open_Folder_Copy_Source(src.Str());
    for (const fs::path& target : {src.Path() / "Docs", src.Path() / "Docs" / "sub" / "out"}) {
        SCOPED_TRACE(target.string());
        // The target has to exist before the copy. Docs does already, and for it this does
        // nothing.
        fs::create_directories(target);
        TNoting_Copy listener;
        const TCopy_Summary summary =
            Copy_Items(*source, {Folder("/Docs"), File("/other.txt")}, target.string(), listener);
        ASSERT_EQ(listener.Notes.size(), 1u);
        EXPECT_TRUE(listener.Notes[0].starts_with("/Docs|the target folder is inside this folder"))
            << listener.Notes[0];
        EXPECT_FALSE(fs::exists(target / "Docs"));
        EXPECT_EQ(Read_File(target / "other.txt"), "o") << "the other items are copied";
        EXPECT_EQ(summary.Failures.size(), 1u);
    }
}

// Compares the modes of copies from a folder, which has modes, and from a plain ISO image, which
// has none, under two umasks.
TEST(Copy_Job, CopiesFollowTheUmaskAndKeepTheOwnersWriteBit) {
    test::TTemp_Dir src;
    // The folders are made read-only after their files exist and get 0755 back at the end, because
    // an ordinary user cannot add or remove entries in a folder without write permission.
    fs::create_directories(src.Path() / "Disc" / "Inner");
    Write_File(src.Path() / "Disc" / "Inner" / "a.txt", "a");
    Write_File(src.Path() / "Disc" / "run.sh", "#!/bin/sh\n");
    ::chmod((src.Path() / "Disc" / "run.sh").c_str(), 0755);
    ::chmod((src.Path() / "Disc" / "Inner" / "a.txt").c_str(), 0444);
    ::chmod((src.Path() / "Disc" / "Inner").c_str(), 0555);
    ::chmod((src.Path() / "Disc").c_str(), 0555);
    test::TIso_Image img(40);
    const uint32_t root = img.Directory(20, 20, {{"DIR", 21, 2048, 2}});
    img.Directory(21, 20, {{"F.TXT;1", 30, 1}});
    img.Descriptor(16, 1, "MODES", 20, root);
    img.Terminator(17);
    auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        // Drops the file type and keeps the permission, set-id and sticky bits.
        return st.st_mode & 07777;
    };
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        // The umask belongs to the whole process, so the old one is put back as soon as both
        // copies are done.
        const mode_t old = ::umask(mask);
        test::TTemp_Dir dst;
        TScripted_Copy listener;
        auto folder_source = Open_Folder_Copy_Source(src.Str());
        Copy_Items(*folder_source, {Folder("/Disc")}, dst.Str(), listener);
        auto iso_source = Open_Iso_Copy_Source(Memory_Source(img.Bytes));
        Copy_Items(*iso_source, {Folder("/DIR")}, dst.Str(), listener);
        ::umask(old);
        // The source folder is 0555 and the owner's write bit is added. With a mask of 027 the
        // result is 0755 & ~027 = 0750.
        EXPECT_EQ(mode(dst.Path() / "Disc"), 0755 & ~mask)
            << "a read-only folder stays writable for its owner";
        EXPECT_EQ(mode(dst.Path() / "Disc" / "Inner"), 0755 & ~mask);
        // A file gets no such bit: 0444 stays read-only, and a mask of 027 makes it 0440.
        EXPECT_EQ(mode(dst.Path() / "Disc" / "Inner" / "a.txt"), 0444 & ~mask);
        EXPECT_EQ(mode(dst.Path() / "Disc" / "run.sh"), 0755 & ~mask);
        EXPECT_EQ(mode(dst.Path() / "DIR"), 0777 & ~mask) << "no mode on the medium: the default";
        EXPECT_EQ(mode(dst.Path() / "DIR" / "F.TXT"), 0666 & ~mask);
    }
    ::chmod((src.Path() / "Disc" / "Inner").c_str(), 0755);
    ::chmod((src.Path() / "Disc").c_str(), 0755);
}

// A copy removes temporary files left by a killed one in the folders it writes to. It tells them
// by a name ending in two numbers and by the missing lock, so files in use and files of the user
// must survive.
TEST(Copy_Job, LeftoversOfAKilledCopyGoAtTheNextCopyIntoTheirFolder) {
    test::TTemp_Dir src, dst;
    fs::create_directory(src.Path() / "Docs");
    Write_File(src.Path() / "Docs" / "a.txt", "a");
    Write_File(src.Path() / "b.txt", "b");
    // The folder exists beforehand so that a leftover can lie in it. Copying Docs into it must
    // raise no question, as the listener has no answers.
    fs::create_directory(dst.Path() / "Docs");
    // Two stale files of a killed copy, one of an earlier build, a stale link; one being written
    // right now (its writer holds its lock); files of the user that only look alike.
    const std::vector<fs::path> stale = {dst.Path() / (std::string(Copy_Temp_Prefix) + "999-1"),
                                         dst.Path() / "Docs" / (std::string(Copy_Temp_Prefix) + "999-2"),
                                         dst.Path() / ".zavrin-part-4242-7"};
    for (const fs::path& p : stale) Write_File(p, std::string(1000, 'x'));
    const fs::path busy = dst.Path() / (std::string(Copy_Temp_Prefix) + "12-3");
    Write_File(busy, "being written");
    const int busy_fd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    // flock locks belong to the open file description, so the copy's own attempt on this file
    // conflicts even within the same process. The descriptor must stay open until the copy has
    // finished.
    ASSERT_EQ(::flock(busy_fd, LOCK_EX), 0);
    // The first two begin like temporary files, but no pair of numbers follows. The third has a
    // fitting name and is kept for its lock alone.
    const std::vector<fs::path> kept = {dst.Path() / (std::string(Copy_Temp_Prefix) + "notes"),
                                        dst.Path() / ".zavrin-part-", busy};
    for (const fs::path& p : kept)
        if (!fs::exists(p)) Write_File(p, "mine");
    auto source = Open_Folder_Copy_Source(src.Str());
    TScripted_Copy listener;
    const TCopy_Summary summary = Copy_Items(*source, {Folder("/Docs"), File("/b.txt")}, dst.Str(), listener);
    ::close(busy_fd);
    EXPECT_EQ(summary.Files_Copied, 2u);
    for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// ---- the command line ----

TEST(Cli_Copy, TheMediumIsCheckedFirstAndNothingInTheTargetIsLost) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const fs::path medium = dir.Path() / "medium", other = dir.Path() / "other", out = dir.Path() / "out";
    fs::create_directories(medium / "Docs" / "Sub");
    Write_File(medium / "readme.txt", "hello");
    Write_File(medium / "Docs" / "Sub" / "a.txt", "aaa");
    fs::create_directory(other);
    Write_File(other / "readme.txt", "another disk");
    test::TCli_Run run = test::Run_Cli(db, {"add", medium.string(), "--group", "1", "--name", "M"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The first line that "add" prints is the id of the new disk, which the later commands take as
    // an argument.
    const std::string disk = run.Out.substr(0, run.Out.find('\n'));

    // The other medium also has a readme.txt, so only a check of the disk itself can refuse it.
    // Status 3 stands for this case, and nothing may have been written.
    run = test::Run_Cli(db, {"copy", disk, "readme.txt", "--from", other.string(), "--to", out.string()});
    EXPECT_EQ(run.Status, 3);
    EXPECT_NE(run.Err.find("Need another disk"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(out / "readme.txt"));

    run = test::Run_Cli(
        db, {"copy", disk, "readme.txt", "Docs", "--from", medium.string(), "--to", out.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // "hello" has 5 bytes and "aaa" has 3. Folders are not counted as files.
    EXPECT_EQ(run.Out, "2 files copied (8 bytes), 0 skipped\n");
    EXPECT_EQ(
        Tree(out),
        (std::map<std::string, std::string>{
            {"readme.txt", "hello"}, {"Docs", "<dir>"}, {"Docs/Sub", "<dir>"}, {"Docs/Sub/a.txt", "aaa"}}));

    // An existing file is kept unless --replace says otherwise; without an option that is an error.
    Write_File(out / "readme.txt", "mine");
    run = test::Run_Cli(db, {"copy", disk, "readme.txt", "--from", medium.string(), "--to", out.string()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("exists, kept"), std::string::npos) << run.Err;
    run = test::Run_Cli(
        db, {"copy", disk, "readme.txt", "--from", medium.string(), "--to", out.string(), "--skip-existing"});
    // The file is kept as before, but now by request, so the status is 0 and not 1.
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(Read_File(out / "readme.txt"), "mine");
    run = test::Run_Cli(
        db, {"copy", disk, "readme.txt", "--from", medium.string(), "--to", out.string(), "--replace"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(Read_File(out / "readme.txt"), "hello");

    struct TCase {
        std::vector<std::string> Words;
        int Status;
        const char* Message;
    };
    // Status 1 means that the request was understood but could not be met, and 2 that the
    // arguments are wrong: here --from is missing, or two options contradict each other.
    const TCase cases[] = {
        {{"copy", disk, "nothing.txt", "--from", medium.string(), "--to", out.string()},
         1,
         "no folder or file"},
        {{"copy", "99", "readme.txt", "--from", medium.string(), "--to", out.string()},
         1,
         "no disk with id 99"},
        {{"copy", disk, "readme.txt", "--to", out.string()}, 2, "usage"},
        {{"copy", disk, "readme.txt", "--from", medium.string(), "--to", out.string(), "--replace",
          "--skip-existing"},
         2,
         "usage"},
    };
    for (const TCase& c : cases) {
        run = test::Run_Cli(db, c.Words);
        EXPECT_EQ(run.Status, c.Status) << c.Message;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
}

// Takes an image file as the medium for both commands, with names outside ASCII on the command
// line and in the target.
TEST(Cli_Copy, FromAnImageFile) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const std::string image = Write_Image(dir, "disc.iso", test::Gunzip_Fixture("joliet_only.iso"));
    test::TCli_Run run = test::Run_Cli(db, {"add", image, "--group", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = run.Out.substr(0, run.Out.find('\n'));
    run = test::Run_Cli(db, {"copy", disk, "Фото", "readme.txt", "--from", image, "--to", dir.File("out")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Read_File(dir.Path() / "out" / "Фото" / "日本語" / "ファイル名.txt"), "unicode\n");
    EXPECT_EQ(Mtime_Ns(dir.Path() / "out" / "readme.txt"), int64_t(981173106) * 1000000000);
    // Another image is another disk.
    const std::string other = Write_Image(dir, "other.iso", test::Gunzip_Fixture("plain.iso"));
    run = test::Run_Cli(db, {"copy", disk, "readme.txt", "--from", other, "--to", dir.File("out2")});
    EXPECT_EQ(run.Status, 3);
}

// A path that fits a folder and a file is refused until --file or --folder decides. Guessing could
// copy the wrong one without a word.
TEST(Cli_Copy, AFolderAndAFileOfOneNameAreToldApart) {
    // plain.iso read by its ISO 9660 names (its Rock Ridge entries, which would name them
    // ".hidden_dir" and ".hidden_file", switched off by spoiling their start) holds a folder
    // "_HIDDEN_" and, beside it, a file shown as "_HIDDEN_" (7 bytes).
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const std::string image =
        Write_Image(dir, "plain.iso", test::Without_Rock_Ridge(test::Gunzip_Fixture("plain.iso")));
    test::TCli_Run run = test::Run_Cli(db, {"add", image, "--group", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = run.Out.substr(0, run.Out.find('\n'));
    const std::string out = dir.File("out");
    run = test::Run_Cli(db, {"copy", disk, "/_HIDDEN_", "--from", image, "--to", out});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("/_HIDDEN_ names both a folder and a file"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("--file"), std::string::npos) << run.Err;
    // The refusal comes before anything is written.
    EXPECT_FALSE(fs::exists(out + "/_HIDDEN_"));

    run = test::Run_Cli(db, {"copy", disk, "/_HIDDEN_", "--file", "--from", image, "--to", out});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::is_regular_file(out + "/_HIDDEN_"));
    EXPECT_EQ(fs::file_size(out + "/_HIDDEN_"), 7u);
    // The file has to go first, or it would stand in the way of the folder of the same name.
    fs::remove(out + "/_HIDDEN_");
    // The path is given in lower case, and the copy still gets the spelling of the medium.
    run = test::Run_Cli(db, {"copy", disk, "/_hidden_", "--folder", "--from", image, "--to", out});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Tree(out),
              (std::map<std::string, std::string>{{"_HIDDEN_", "<dir>"}, {"_HIDDEN_/INNER.TXT", "x\n"}}));
    // README.TXT exists as a file, but --folder limits the search to folders, so the message
    // speaks of a missing folder.
    run = test::Run_Cli(db, {"copy", disk, "/README.TXT", "--folder", "--from", image, "--to", out});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("no folder /README.TXT"), std::string::npos) << run.Err;
}

TEST(Cli_Copy, WhatIsLeftOutIsSaid) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const fs::path medium = dir.Path() / "medium";
    fs::create_directories(medium / "Docs");
    Write_File(medium / "Docs" / "a.txt", "a");
    test::TCli_Run run = test::Run_Cli(db, {"add", medium.string(), "--group", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = run.Out.substr(0, run.Out.find('\n'));
    // The pipe is made after the disk was added, so the catalogue does not know it. The copy finds
    // it while listing the medium and must name it without opening it for reading, which would
    // wait for a writer.
    ASSERT_EQ(::mkfifo((medium / "Docs" / "pipe").c_str(), 0600), 0);
    run = test::Run_Cli(db, {"copy", disk, "Docs", "--from", medium.string(), "--to", dir.File("out")});
    // Leaving something out gives status 1 even though the rest was copied.
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("/Docs/pipe: a pipe"), std::string::npos) << run.Err;
    EXPECT_EQ(Read_File(dir.Path() / "out" / "Docs" / "a.txt"), "a");
    // A target inside the folder copied.
    run = test::Run_Cli(
        db, {"copy", disk, "Docs", "--from", medium.string(), "--to", (medium / "Docs" / "in").string()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("/Docs: the target folder is inside this folder"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(medium / "Docs" / "in" / "Docs"));
}

// ---- running a file ----

TEST(Run_File, ProgramsRunDirectlyAndOtherFilesOpenWithTheDesktop) {
    // The first part records what would be started, and the last part starts the script for real.
    test::TTemp_Dir dir;
    const std::string script = dir.File("setup.sh"), doc = dir.File("read me.txt");
    // The script writes into its working folder, so the place where "ran" appears shows which
    // folder it was started in.
    Write_File(script, "#!/bin/sh\necho started > \"$(pwd)/ran\"\n");
    Write_File(doc, "text");
    // Discs mark every file executable: the permission alone makes no program.
    fs::permissions(script, fs::perms::owner_all);
    fs::permissions(doc, fs::perms::owner_all);
    fs::create_directory(dir.Path() / "Folder");
    std::vector<std::pair<std::vector<std::string>, std::string>> runs;
    // Takes the place of starting a program, and its true reports success. It refers to the local
    // list, so it must be removed before that goes out of scope.
    Set_Run_Hook([&](const std::vector<std::string>& argv, const std::string& folder) {
        runs.push_back({argv, folder});
        return true;
    });
    test::TScripted_Dialogs dialogs;
    EXPECT_TRUE(Run_File(script));
    EXPECT_TRUE(Run_File(doc));
    EXPECT_TRUE(Run_File(dir.File("Folder")));
    EXPECT_FALSE(Run_File(dir.File("missing.exe")));
    Set_Run_Hook(nullptr);
    // The missing file never reaches the hook. It gives a message and false instead.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, std::vector<std::string>{script});
    EXPECT_EQ(runs[0].second, dir.Path().string());
    // The text file has the same permission as the script and still goes to the desktop, so the
    // decision rests on more than the mode.
    EXPECT_EQ(runs[1].first, (std::vector<std::string>{"xdg-open", doc}));
    EXPECT_EQ(runs[2].first, (std::vector<std::string>{"xdg-open", dir.File("Folder")}));
    ASSERT_EQ(dialogs.Infos.size(), 1u);
    EXPECT_EQ(dialogs.Infos[0], "No such file or directory: " + dir.File("missing.exe"));

    // Started for real: the caller goes on at once, the program runs in its own folder.
    EXPECT_TRUE(Run_File(script));
    // Waits up to 1000 times 10 ms, about ten seconds. It waits for the full text and not just for
    // the file, because the shell creates the file before echo writes to it.
    for (int i = 0; i < 1000 && Read_File(dir.Path() / "ran") != "started\n"; ++i) ::usleep(10000);
    EXPECT_EQ(Read_File(dir.Path() / "ran"), "started\n");
}

} // namespace
} // namespace zavrin
