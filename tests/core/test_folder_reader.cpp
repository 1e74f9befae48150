// The walker over mounted folders: names as raw bytes, sizes, dates, attribute words,
// links and special files never followed or opened, and any depth with few descriptors.

#include "U_CD_Folder_Reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zavrin {
namespace {

// Gives each test its own empty directory on the real file system, because links, modes and FIFOs
// need real system calls.
class Folder_Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zavrin_walk_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Root = tmpl;
    }
    void TearDown() override {
        // Deep trees defeat recursive removal with one descriptor per level.
        std::string cmd = "chmod -R u+rwx '" + Root + "' 2>/dev/null; rm -rf '" + Root + "'";
        // The chmod comes first because a test may leave a folder without write permission, such
        // as .locked with 0555. Its own result is dropped: the shell returns the status of rm, the
        // last command.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return Root + "/" + name; }

    void Write(const std::string& name, const std::string& bytes, time_t mtime) {
        // The stream is a temporary, closed at the end of this statement. The date must be set
        // after that, or the flush would replace it with the current time.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        Set_Mtime(name, mtime);
    }
    void Set_Mtime(const std::string& name, time_t mtime) {
        // The two elements are access and modification time, in that order, both with zero
        // nanoseconds.
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    static std::vector<TMedium_Entry> List(TFolder_Listing& listing) {
        std::vector<TMedium_Entry> out;
        TMedium_Entry e;
        while (listing.Next(e)) out.push_back(e);
        return out;
    }
    std::vector<TMedium_Entry> List_Root() {
        auto reader = Open_Folder_Medium(Root);
        // The ASSERT macros return without a value, so a function with a result has to use EXPECT.
        EXPECT_NE(reader, nullptr);
        auto root = reader->Open_Root();
        EXPECT_NE(root, nullptr);
        return root ? List(*root) : std::vector<TMedium_Entry>{};
    }
    // The result points into the caller's vector and holds just as long as that vector lives
    // unchanged.
    static const TMedium_Entry* Find(const std::vector<TMedium_Entry>& entries, const std::string& name) {
        for (const auto& e : entries)
            if (e.Name == name) return &e;
        return nullptr;
    }

    std::string Root;
};

TEST_F(Folder_Reader, EntriesCarryNameSizeDateAndAttributes) {
    Write("plain.txt", "hello", 1000000000);
    Write(".hidden", "", 1100000000);
    Write("read_only", "abc", 1200000000);
    ASSERT_EQ(::chmod(Path("read_only").c_str(), 0444), 0);
    // The last hex escape ends at the n, which is no hex digit. A letter from a to f there would
    // be swallowed into the escape.
    const std::string raw_name = "caf\xe9\xff\x01name"; // not UTF-8: kept byte for byte
    Write(raw_name, "12345678", 1300000000);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    Write("folder/inner", "x", 1);
    // Creating inner updates the folder's own modification time, so the date is set afterwards.
    Set_Mtime("folder", 1400000000);
    ASSERT_EQ(::mkdir(Path(".locked").c_str(), 0555), 0);

    auto entries = List_Root();
    // The attribute word adds 32 for a file or 16 for a folder, 2 for a name with a leading dot
    // and 1 when the write permission is missing. The folder .locked with mode 0555 gives 16 + 2 +
    // 1 = 19.
    struct {
        std::string name;
        bool folder;
        uint64_t size;
        int64_t mtime;
        int32_t attr;
    } expected[] = {
        {"plain.txt", false, 5, 1000000000, 32},     {".hidden", false, 0, 1100000000, 32 + 2},
        {"read_only", false, 3, 1200000000, 32 + 1}, {raw_name, false, 8, 1300000000, 32},
        {"folder", true, 0, 1400000000, 16},         {".locked", true, 0, -1, 16 + 2 + 1},
    };
    // Equal counts, together with finding each expected name below, rule out extra rows such as
    // the dot entries.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (const auto& x : expected) {
        SCOPED_TRACE(x.name);
        const TMedium_Entry* e = Find(entries, x.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Is_Folder, x.folder);
        EXPECT_EQ(e->Size, x.size);
        // The -1 marks .locked, whose date is whatever moment mkdir ran; just the validity flag is
        // checked for it.
        if (x.mtime >= 0) {
            EXPECT_EQ(e->Mtime, x.mtime);
        }
        EXPECT_TRUE(e->Mtime_Valid);
        EXPECT_EQ(e->Attr, x.attr);
    }
}

TEST_F(Folder_Reader, EntriesComeInDirectoryOrder) {
    // 7919 leaves 19 modulo 50, which shares no factor with 50, so the names are 50 different ones
    // created out of order: f0, f19, f38, f7 and so on.
    for (int i = 0; i < 50; ++i) Write("f" + std::to_string(i * 7919 % 50), "", 0);
    std::vector<std::string> os_order;
    DIR* d = ::opendir(Root.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") os_order.push_back(e->d_name);
    ::closedir(d);

    std::vector<std::string> ours;
    for (const auto& e : List_Root()) ours.push_back(e.Name);
    EXPECT_EQ(ours, os_order);
}

TEST_F(Folder_Reader, LinksAndSpecialFilesAreListedNeverFollowedOrOpened) {
    ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
    Write("dir/content", "data", 0);
    ASSERT_EQ(::symlink("dir", Path("dir_link").c_str()), 0);
    ASSERT_EQ(::symlink("no/such/target/at/all", Path("dangling").c_str()), 0);
    // This link names itself, so following it can end in nothing but an error.
    ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
    // Opening a FIFO for reading blocks until a writer comes: the test would hang.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);

    auto reader = Open_Folder_Medium(Root);
    ASSERT_NE(reader, nullptr);
    auto root = reader->Open_Root();
    ASSERT_NE(root, nullptr);
    TMedium_Entry e;
    int seen = 0;
    while (root->Next(e)) {
        SCOPED_TRACE(e.Name);
        ++seen;
        if (e.Name == "dir") {
            EXPECT_TRUE(e.Is_Folder);
            continue;
        }
        EXPECT_FALSE(e.Is_Folder);
        EXPECT_EQ(e.Attr, 32);
        EXPECT_EQ(root->Open_Folder(e), nullptr);
        // A link's size is the length of its target text.
        const std::map<std::string, uint64_t> sizes = {
            {"dir_link", 3}, {"dangling", 21}, {"loop", 4}, {"pipe", 0}};
        // Checked before at(), which would throw on an unexpected name.
        ASSERT_EQ(sizes.count(e.Name), 1u);
        EXPECT_EQ(e.Size, sizes.at(e.Name));
    }
    EXPECT_EQ(seen, 5);
}

TEST_F(Folder_Reader, FolderChangedBetweenListingAndOpeningIsNotListed) {
    // Tests run as root, so an unreadable folder is made by changing it under the listing.
    const char* cases[] = {"removed", "replaced_by_link", "replaced_by_other_folder"};
    for (const char* name : cases) ASSERT_EQ(::mkdir(Path(name).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("elsewhere").c_str(), 0755), 0);

    auto reader = Open_Folder_Medium(Root);
    auto root = reader->Open_Root();
    ASSERT_NE(root, nullptr);
    // The listing is read to its end before the tree changes, so the entries describe folders that
    // no longer exist as listed.
    std::vector<TMedium_Entry> entries = List(*root);
    ASSERT_EQ(::rmdir(Path("removed").c_str()), 0);
    ASSERT_EQ(::rmdir(Path("replaced_by_link").c_str()), 0);
    ASSERT_EQ(::symlink("elsewhere", Path("replaced_by_link").c_str()), 0);
    ASSERT_EQ(::rmdir(Path("replaced_by_other_folder").c_str()), 0);
    // A real folder now stands under the old name, so checking the name and the type is not
    // enough: the reader has to notice it is a different folder. It was made while the first one
    // still existed, so the two could not share an inode number.
    ASSERT_EQ(::rename(Path("elsewhere").c_str(), Path("replaced_by_other_folder").c_str()), 0);

    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const TMedium_Entry* e = Find(entries, name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(root->Open_Folder(*e), nullptr);
    }
}

TEST_F(Folder_Reader, MissingRootOrFileIsNoMedium) {
    Write("file", "x", 0);
    EXPECT_EQ(Open_Folder_Medium(Path("nothing")), nullptr);
    EXPECT_EQ(Open_Folder_Medium(Path("file")), nullptr);
}

// Walks depth first the way the scan does, holding one listing per level.
struct TWalk_Result {
    // Counted in levels below the root, which is itself level 0.
    size_t Max_Depth = 0;
    size_t Folders = 0;
    size_t Files = 0;
    // Sampled when the stack height is a multiple of 100, so it stays 0 for a shallow tree.
    size_t Max_Fds = 0;
};

// The iterator's own descriptor is counted too. That cancels out as long as counts are compared
// with each other.
size_t Open_Fd_Count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TWalk_Result Walk(TMedium_Reader& reader) {
    TWalk_Result r;
    std::vector<std::unique_ptr<TFolder_Listing>> stack;
    stack.push_back(reader.Open_Root());
    if (!stack.back()) return r;
    TMedium_Entry e;
    while (!stack.empty()) {
        if (!stack.back()->Next(e)) {
            stack.pop_back();
            continue;
        }
        if (!e.Is_Folder) {
            ++r.Files;
            continue;
        }
        ++r.Folders;
        // The parent's listing stays on the stack and resumes at its next entry once the child has
        // been popped. A child that cannot be opened is counted as a folder but not entered.
        auto child = stack.back()->Open_Folder(e);
        if (!child) continue;
        stack.push_back(std::move(child));
        r.Max_Depth = std::max(r.Max_Depth, stack.size() - 1);
        if (stack.size() % 100 == 0) r.Max_Fds = std::max(r.Max_Fds, Open_Fd_Count());
    }
    return r;
}

// Runs in the child process of the exit test, so the lowered limit does not reach the other tests.
// The exit status is the one result that gets back: 0 when depth and file count both match.
[[noreturn]] void Walk_With_Few_Descriptors(const std::string& root, size_t depth, size_t files) {
    rlimit lim{40, 40};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    auto reader = Open_Folder_Medium(root);
    TWalk_Result r = Walk(*reader);
    std::exit(r.Max_Depth == depth && r.Files == files ? 0 : 1);
}

TEST_F(Folder_Reader, VeryDeepTreeIsListedToTheBottomWithFewDescriptors) {
    constexpr size_t depth = 3000;
    constexpr size_t branched_levels = 10;
    // The tree is built relative to an open descriptor. A full path to the bottom would need about
    // 6000 characters, beyond the 4096 that Linux accepts in one call.
    int fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (size_t level = 0; level < depth; ++level) {
        // Near the top, a second folder per level makes the walk return to ancestors
        // whose descriptors were given up on the way down.
        if (level < branched_levels) {
            ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
            ::close(::openat(fd, "file", O_CREAT | O_WRONLY, 0644));
        }
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(::openat(fd, "bottom", O_CREAT | O_WRONLY, 0644));
    ::close(fd);

    size_t before = Open_Fd_Count();
    auto reader = Open_Folder_Medium(Root);
    ASSERT_NE(reader, nullptr);
    TWalk_Result r = Walk(*reader);
    EXPECT_EQ(r.Max_Depth, depth);
    // Here 3000 + 10 = 3010 folders, and below 10 + 1 = 11 files with the one at the bottom.
    EXPECT_EQ(r.Folders, depth + branched_levels);
    EXPECT_EQ(r.Files, branched_levels + 1);
    EXPECT_LE(r.Max_Fds, before + 70);
    // The walk has dropped its listings but the reader is still alive, so the reader itself may
    // not be holding a descriptor at this point either.
    EXPECT_EQ(Open_Fd_Count(), before);

    // The same walk with a descriptor limit far below the depth.
    EXPECT_EXIT(Walk_With_Few_Descriptors(Root, depth, branched_levels + 1), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
} // namespace zavrin
