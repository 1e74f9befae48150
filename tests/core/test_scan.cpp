// Reading a medium into a new disk: rows, order, totals, dates, sizes, progress and cancel.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "app/U_CD_DateTime.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace zavrin {
namespace {

using test::TNode;

struct TFolder_Row {
    int32_t Id, Parent;
    std::string Name;
    int64_t Size;
    int32_t Sub_Folders, Sub_Files;
    bool operator==(const TFolder_Row&) const = default;
};
struct TFile_Row {
    int32_t Id, Folder;
    std::string Name;
    int64_t Size;
    bool operator==(const TFile_Row&) const = default;
};

std::vector<TFolder_Row> Folder_Rows(TDm_Disk& module) {
    std::vector<TFolder_Row> rows;
    for (module.Folders_T.First(); !module.Folders_T.Eof(); module.Folders_T.Next())
        rows.push_back({module.Folders_TID->AsInteger(), module.Folders_TParent_ID->AsInteger(),
                        module.Folders_TFolder_Name->AsString(), module.Folder_Size(),
                        module.Folders_TSub_Folders->AsInteger(), module.Folders_TSub_Files->AsInteger()});
    return rows;
}

std::vector<TFile_Row> File_Rows(TDm_Disk& module) {
    std::vector<TFile_Row> rows;
    for (module.Files_T.First(); !module.Files_T.Eof(); module.Files_T.Next())
        rows.push_back({module.Files_TID->AsInteger(), module.Files_TFolder_ID->AsInteger(),
                        module.Files_TName->AsString(), module.File_Size()});
    return rows;
}

class Scan : public ::testing::Test {
protected:
    void SetUp() override { Load_Catalogue(); }

    // Scans the medium as a new disk of group 1 and reloads its tables from the files.
    TDm_Disk& Add(TNode root, int64_t used_size = 1000) {
        test::TMemory_Medium medium(std::move(root));
        T_Disk_Params params;
        params.Name = "Disk";
        params.Heading_ID = 1;
        params.Used_Size = used_size;
        Disk_Id = Add_Disk_To_Base(params, medium, Progress);
        EXPECT_GT(Disk_Id, 0);
        Save_Disks();
        TDm_Disk* module = Get_Disk_Module(Disk_Id);
        EXPECT_NE(module, nullptr);
        return *module;
    }

    test::TTemp_Catalogue Cat;
    test::TCounting_Progress Progress;
    int32_t Disk_Id = -1;
};

TEST_F(Scan, NestedFoldersGetTheirTotals) {
    TDm_Disk& disk = Add(TNode::Root(
        {TNode::Folder("a", {TNode::Folder("b", {TNode::Folder("c", {TNode::File("f", 10)})})})}));
    EXPECT_EQ(Folder_Rows(disk), (std::vector<TFolder_Row>{
                                     {1, 0, "a", 10, 2, 1}, {2, 1, "b", 10, 1, 1}, {3, 2, "c", 10, 0, 1}}));
    EXPECT_EQ(File_Rows(disk), (std::vector<TFile_Row>{{1, 3, "f", 10}}));
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(Disk_Id, params));
    EXPECT_EQ(params.FoldersCount, 3);
    // The tables, then the derived group totals, then the disk table that names the disk (the last
    // cd.dat is the test's own save).
    EXPECT_EQ(Cat.Writes, (std::vector<std::string>{"group.dat", "cd.dat", "folders_1.dat", "files_1.dat",
                                                    "group.dat", "cd.dat", "cd.dat"}));
}

TEST_F(Scan, TablesAreOrderedByParentInListingOrder) {
    // Depth first: ids follow the walk, rows are grouped by parent, siblings keep listing order.
    TDm_Disk& disk = Add(TNode::Root({
        TNode::File("r2", 1),
        TNode::Folder(
            "x", {TNode::File("x2", 2), TNode::Folder("y", {TNode::File("y1", 4)}), TNode::File("x1", 8)}),
        TNode::File("r1", 16),
        TNode::Folder("z"),
    }));
    EXPECT_EQ(Folder_Rows(disk),
              (std::vector<TFolder_Row>{{1, 0, "x", 14, 1, 3}, {3, 0, "z", 0, 0, 0}, {2, 1, "y", 4, 0, 1}}));
    EXPECT_EQ(File_Rows(disk),
              (std::vector<TFile_Row>{
                  {1, 0, "r2", 1}, {5, 0, "r1", 16}, {2, 1, "x2", 2}, {4, 1, "x1", 8}, {3, 2, "y1", 4}}));
    EXPECT_EQ(Progress.Total, 31);
    EXPECT_TRUE(Progress.Started && Progress.Closed);
}

TEST_F(Scan, EmptyMediumStillCountsInItsGroup) {
    TDm_Disk& disk = Add(TNode{}, 5000);
    EXPECT_TRUE(Folder_Rows(disk).empty());
    EXPECT_TRUE(File_Rows(disk).empty());
    THeading_Info group;
    ASSERT_TRUE(Read_Heading_Info(1, group));
    EXPECT_EQ(group.Disk_Count, 1);
    EXPECT_EQ(group.Disks_Size, 5000);
}

TEST_F(Scan, AFolderThatCannotBeListedKeepsZeroTotals) {
    TNode locked = TNode::Folder("locked", {TNode::File("hidden", 100)});
    locked.Unreadable = true;
    TDm_Disk& disk = Add(TNode::Root({TNode::Folder("top", {locked, TNode::File("seen", 7)})}));
    EXPECT_EQ(Folder_Rows(disk),
              (std::vector<TFolder_Row>{{1, 0, "top", 7, 1, 1}, {2, 1, "locked", 0, 0, 0}}));
}

TEST_F(Scan, SizesBeyondThirtyTwoBitsAddUp) {
    const uint64_t big = 5ull << 30;
    TDm_Disk& disk = Add(TNode::Root({TNode::Folder("iso", {TNode::File("a", big), TNode::File("b", big)})}));
    EXPECT_EQ(Folder_Rows(disk)[0].Size, static_cast<int64_t>(2 * big));
    EXPECT_EQ(File_Rows(disk)[1].Size, static_cast<int64_t>(big));
}

TEST_F(Scan, DatesArePackedToTwoSecondsInLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    TNode bad = TNode::File("bad", 1);
    bad.Entry.Mtime_Valid = false;
    const int64_t stamp = 1046873221; // 2003-03-05 14:07:01 UTC
    TDm_Disk& disk = Add(TNode::Root({TNode::File("odd", 1, stamp), bad, TNode::File("early", 1, 0)}));
    disk.Files_T.First();
    EXPECT_DOUBLE_EQ(disk.Files_TFile_Date->AsDateTime(), EncodeDateTime(2003, 3, 5, 14, 7, 0));
    disk.Files_T.Next();
    EXPECT_DOUBLE_EQ(disk.Files_TFile_Date->AsDateTime(), EncodeDate(1980, 1, 1));
    disk.Files_T.Next(); // 1970 does not fit the packed format
    EXPECT_DOUBLE_EQ(disk.Files_TFile_Date->AsDateTime(), EncodeDate(1980, 1, 1));
    unsetenv("TZ");
    tzset();
}

TEST_F(Scan, LongNamesKeep255Characters) {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xD0\x96"; // 300 times "Ж"
    TDm_Disk& disk = Add(TNode::Root({TNode::File(name, 1)}));
    EXPECT_EQ(File_Rows(disk)[0].Name, name.substr(0, 2 * 255));
}

TEST_F(Scan, DeepNestingNeedsNoRecursion) {
    TNode root;
    TNode* node = &root;
    for (int i = 0; i < 5000; ++i) {
        node->Children.push_back(TNode::Folder("d"));
        node = &node->Children.back();
    }
    node->Children.push_back(TNode::File("bottom", 3));
    TDm_Disk& disk = Add(std::move(root));
    EXPECT_EQ(disk.Folders_T.RecordCount(), 5000);
    disk.Folders_T.First();
    EXPECT_EQ(disk.Folders_TSub_Folders->AsInteger(), 4999);
    EXPECT_EQ(disk.Folder_Size(), 3);
}

TEST_F(Scan, ACancelledScanAddsNothing) {
    Progress.Cancel_After = 2;
    test::TMemory_Medium medium(
        TNode::Root({TNode::File("a", 1), TNode::File("b", 1), TNode::File("c", 1), TNode::File("d", 1)}));
    T_Disk_Params params;
    params.Heading_ID = 1;
    Cat.Writes.clear();
    EXPECT_EQ(Add_Disk_To_Base(params, medium, Progress), -1);
    EXPECT_TRUE(Cat.Writes.empty());
    EXPECT_EQ(DM().CD_T.RecordCount(), 0);
    EXPECT_TRUE(Progress.Closed);
    THeading_Info group;
    ASSERT_TRUE(Read_Heading_Info(1, group));
    EXPECT_EQ(group.Disk_Count, 0);
}

// Keeps every report of the scan: the folders named in turn and the last counts.
class TRecording_Progress : public test::TCounting_Progress {
public:
    void Scan_Step(const TScan_Counts& counts) override {
        if (Folders_Named.empty() || Folders_Named.back() != counts.Folder)
            Folders_Named.push_back(counts.Folder);
        Last = counts;
        ++Reports;
    }
    std::vector<std::string> Folders_Named;
    TScan_Counts Last;
    int Reports = 0;
};

TEST(Scan_Progress, ReportsCountsAndTheFolderBeingRead) {
    const TNode tree = TNode::Root({
        TNode::File("r", 5),
        TNode::Folder("a", {TNode::File("a1", 100), TNode::Folder("b", {TNode::File("b1", 1000)}),
                            TNode::File("a2", 10)}),
        TNode::Folder("empty"),
    });
    test::TMemory_Medium medium(tree);
    TRecording_Progress scan;
    TScan_Result result = Read_Disk_Tree(medium, &scan);
    ASSERT_TRUE(result.Module);
    EXPECT_EQ(scan.Last.Bytes, 1115);
    EXPECT_EQ(scan.Last.Files, 4);
    EXPECT_EQ(scan.Last.Folders, 3);
    EXPECT_FALSE(scan.Last.Counting);
    EXPECT_EQ(scan.Folders_Named, (std::vector<std::string>{"/", "/a", "/a/b", "/a", "/", "/empty", "/"}));
    EXPECT_GE(scan.Reports, 4 + 3); // at least one report per entry

    // The counting pass finds what the scan reads, and says that it is counting.
    TRecording_Progress count;
    std::optional<TScan_Counts> measured = Measure_Disk_Tree(medium, &count);
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->Bytes, result.Files_Size);
    EXPECT_EQ(measured->Files, 4);
    EXPECT_EQ(measured->Folders, 3);
    EXPECT_EQ(measured->Folder, "/");
    EXPECT_TRUE(count.Last.Counting);
    EXPECT_EQ(count.Folders_Named, scan.Folders_Named);

    TRecording_Progress cancelled;
    cancelled.Cancel_After = 0;
    EXPECT_FALSE(Measure_Disk_Tree(medium, &cancelled));
}

TEST(Scan_Progress, UnreadableFolderStillCountsAsRead) {
    TNode locked = TNode::Folder("locked", {TNode::File("x", 9)});
    locked.Unreadable = true;
    test::TMemory_Medium medium(TNode::Root({locked, TNode::File("y", 3)}));
    TRecording_Progress scan;
    ASSERT_TRUE(Read_Disk_Tree(medium, &scan).Module);
    EXPECT_EQ(scan.Last.Folders, 1);
    EXPECT_EQ(scan.Last.Files, 1);
    EXPECT_EQ(scan.Last.Bytes, 3);
    EXPECT_EQ(Measure_Disk_Tree(medium, nullptr)->Bytes, 3);
}

TEST(Scan_Progress, TimeLeftAtTheRateSoFar) {
    struct TCase {
        int64_t Done, Total;
        double Gone;
        int64_t Left;
    };
    for (const TCase& c : std::vector<TCase>{
             {0, 1000, 10, -1},    // nothing read yet
             {500, 0, 10, -1},     // no total (a medium of 0 bytes)
             {500, 1000, 1.5, -1}, // too early to tell
             {500, 1000, 10, 10},  // half in 10 s: 10 s more
             {250, 1000, 4, 12},   // a quarter in 4 s: 12 s more
             {1, 3, 2, 4},         // rounded up, never "0" before the end
             {1000, 1000, 10, 0},  // done
             {1000, 1000, 0.5, 0}, // done at once
             {1200, 1000, 10, 0},  // past a total that fell short
         })
        EXPECT_EQ(Scan_Seconds_Left(c.Done, c.Total, c.Gone), c.Left) << c.Done << "/" << c.Total;
}

} // namespace
} // namespace zavrin
