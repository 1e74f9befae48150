// What changed on a disk: a new scan against the stored tables.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zavrin {
namespace {

using test::TNode;

std::unique_ptr<TDm_Disk> Scan_Tree(TNode root) {
    test::TMemory_Medium medium(std::move(root));
    TScan_Result scan = Read_Disk_Tree(medium, nullptr);
    return std::move(scan.Module);
}

// One line per entry: change, kind, path (and the old path of a move).
std::vector<std::string> Lines(const TDisk_Changes& changes) {
    std::vector<std::string> lines;
    for (const auto& e : changes.Entries)
        lines.push_back(std::string(Change_Kind_Name(e.Change)) + (e.Is_Folder ? " folder " : " file ") +
                        e.Path + (e.Old_Path.empty() ? "" : " <- " + e.Old_Path));
    return lines;
}

constexpr int64_t T1 = 1'600'000'000, T2 = 1'600'100'000;

TNode Before() {
    return TNode::Root({
        TNode::Folder(
            "Docs",
            {TNode::File("a.txt", 10, T1), TNode::File("b.txt", 20, T1), TNode::File("c.txt", 30, T1)}, T1),
        TNode::Folder("Old",
                      {TNode::File("gone.bin", 7, T1), TNode::Folder("Deep", {TNode::File("x", 1, T1)})}, T1),
        TNode::Folder("Music", {TNode::File("song.mp3", 400, T1)}, T1),
        TNode::File("top.dat", 5, T1),
    });
}

TEST(Disk_Changes, SameTreeChangesNothingAndPairsEveryId) {
    auto old_m = Scan_Tree(Before()), new_m = Scan_Tree(Before());
    TDisk_Changes c = Compare_Disk_Tables(*old_m, *new_m);
    EXPECT_FALSE(c.Any());
    EXPECT_EQ(c.Unchanged.Files, 7);
    EXPECT_EQ(c.Unchanged.Folders, 4);
    EXPECT_EQ(c.Unchanged.Bytes, 10 + 20 + 30 + 7 + 1 + 400 + 5);
    EXPECT_EQ(c.Kept_Files.size(), 7u);
    EXPECT_EQ(c.Kept_Folders.size(), 4u);
}

// Sizes no medium has, as a hostile table may hold them: the totals stop at the largest value.
TEST(Disk_Changes, TotalsOfHugeSizesStopAtTheLargestValue) {
    const uint64_t huge = uint64_t(INT64_MAX) - 5;
    auto old_m = Scan_Tree(TNode::Root({TNode::File("a", huge), TNode::File("b", huge)}));
    auto new_m = Scan_Tree(TNode::Root({TNode::File("a", huge), TNode::File("b", huge)}));
    EXPECT_EQ(Compare_Disk_Tables(*old_m, *new_m).Unchanged.Bytes, INT64_MAX);
}

// Every kind of change in one tree, with the counts and bytes of each.
TEST(Disk_Changes, AddedRemovedChangedAndMoved) {
    TNode after = TNode::Root({
        TNode::Folder("Docs",
                      {
                          TNode::File("a.txt", 11, T1),     // size changed
                          TNode::File("b.txt", 20, T2),     // date changed
                          TNode::File("c2.txt", 30, T1),    // renamed: removed + added
                          TNode::File("song.mp3", 400, T1), // moved from Music
                      },
                      T1),
        TNode::Folder("Music", {}, T1),
        TNode::Folder("Archive", {TNode::Folder("Deep", {TNode::File("x", 1, T1)})}, T1), // Old/Deep moved
        TNode::File("top.dat", 5, T1),
        TNode::File("new.dat", 3, T1),
    });
    auto old_m = Scan_Tree(Before()), new_m = Scan_Tree(after);
    TDisk_Changes c = Compare_Disk_Tables(*old_m, *new_m);
    EXPECT_EQ(Lines(c), (std::vector<std::string>{
                            "added folder Archive",
                            "added file Docs/c2.txt",
                            "added file new.dat",
                            "removed file Docs/c.txt",
                            "removed folder Old",
                            "removed file Old/gone.bin",
                            "changed file Docs/a.txt",
                            "changed file Docs/b.txt",
                            "moved folder Archive/Deep <- Old/Deep",
                            "moved file Archive/Deep/x <- Old/Deep/x",
                            "moved file Docs/song.mp3 <- Music/song.mp3",
                        }));
    EXPECT_EQ(c.Added.Files, 2);
    EXPECT_EQ(c.Added.Folders, 1);
    EXPECT_EQ(c.Added.Bytes, 33);
    EXPECT_EQ(c.Removed.Files, 2);
    EXPECT_EQ(c.Removed.Folders, 1);
    EXPECT_EQ(c.Removed.Bytes, 37);
    EXPECT_EQ(c.Changed.Files, 2);
    EXPECT_EQ(c.Changed.Bytes, 31);
    EXPECT_EQ(c.Moved.Files, 2);
    EXPECT_EQ(c.Moved.Folders, 1);
    EXPECT_EQ(c.Moved.Bytes, 401);
    EXPECT_EQ(c.Unchanged.Files, 1); // top.dat
    const auto& a = c.Entries[6];
    EXPECT_EQ(a.Old_Size, 10);
    EXPECT_EQ(a.Size, 11);

    // The ids paired are those of the same file in each table.
    auto name_of = [](TDm_Disk& m, int32_t id) {
        return m.Files_T.Locate("ID", TKey_Value(id)) ? m.Files_TName->AsString() : std::string("?");
    };
    ASSERT_EQ(c.Kept_Files.size(), 3u); // top.dat, then the two moved
    for (auto [old_id, new_id] : c.Kept_Files) EXPECT_EQ(name_of(*old_m, old_id), name_of(*new_m, new_id));
}

// Tables that were stored and read back compare equal to a fresh scan: dates and sizes of 4 GiB
// and more survive the file.
TEST(Disk_Changes, StoredTablesMatchAFreshScan) {
    test::TTemp_Catalogue cat;
    Load_Catalogue();
    auto tree = [] {
        return TNode::Root(
            {TNode::Folder("Big", {TNode::File("huge.iso", 5'000'000'123ull, 1'700'000'001)}, 1'700'000'000),
             TNode::File("f", 1, 1'234'567'891)});
    };
    const int32_t id = test::Add_Memory_Disk("D", 1, tree());
    Drop_Disk_Module(id);
    TDm_Disk* stored = Get_Disk_Module(id);
    ASSERT_NE(stored, nullptr);
    auto fresh = Scan_Tree(tree());
    TDisk_Changes c = Compare_Disk_Tables(*stored, *fresh);
    EXPECT_EQ(Lines(c), std::vector<std::string>{});
    EXPECT_EQ(c.Unchanged.Bytes, 5'000'000'124);
}

// Hostile tables: equal names in one folder pair one by one, and a loop of parents ends.
TEST(Disk_Changes, DuplicateNamesAndParentLoops) {
    auto dup = [](int n) {
        std::vector<TNode> files;
        for (int i = 0; i < n; ++i) files.push_back(TNode::File("same", 1, T1));
        return TNode::Root({TNode::Folder("F", files)});
    };
    auto old_m = Scan_Tree(dup(3)), new_m = Scan_Tree(dup(2));
    TDisk_Changes c = Compare_Disk_Tables(*old_m, *new_m);
    EXPECT_EQ(c.Unchanged.Files, 2);
    EXPECT_EQ(Lines(c), std::vector<std::string>{"removed file F/same"});

    // Two folders that name each other as parent.
    auto looped = Scan_Tree(TNode::Root({TNode::Folder("A", {TNode::Folder("B", {TNode::File("f", 1)})})}));
    TMem_Table& t = looped->Folders_T;
    ASSERT_TRUE(t.Locate("ID", TKey_Value(1)));
    t.Edit();
    looped->Folders_TParent_ID->SetAsInteger(2);
    t.Post();
    auto plain = Scan_Tree(TNode::Root({}));
    TDisk_Changes d = Compare_Disk_Tables(*looped, *plain);
    EXPECT_EQ(d.Removed.Folders, 2);
    EXPECT_EQ(d.Removed.Files, 1);
}

} // namespace
} // namespace zavrin
