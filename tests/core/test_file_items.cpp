// The rows of the file list and their order.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "browse/U_CD_File_Items_Array.h"
#include "reading/U_CD_Scan.h"

#include <gtest/gtest.h>

namespace zavrin {
namespace {

using test::TNode;

// Returns the names in current row order, so one comparison checks both which rows exist and how
// they are sorted.
std::vector<std::string> Names(const TFile_Items& items) {
    std::vector<std::string> names;
    for (int row = 0; row < items.Item_Count(); ++row) names.push_back(items.Get_Item(row).Name);
    return names;
}

// Each test starts from a freshly scanned disk with its root folder, id 0, already listed. The
// scan runs on an in-memory tree that is gone once SetUp ends.
class File_Items : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Catalogue();
        test::TMemory_Medium medium(TNode::Root({
            TNode::Folder("b", {}, 300),
            TNode::File("a.txt", 5ull << 30, 100),
            TNode::Folder("A", {TNode::File("inner", 1)}, 200),
            TNode::File("B.doc", 10, 400),
            TNode::File("noext", 7, 100),
        }));
        T_Disk_Params params;
        // Heading 1 is the group that GroupDisks asks for later.
        params.Heading_ID = 1;
        Disk = Add_Disk_To_Base(params, medium, Progress);
        Module = Get_Disk_Module(Disk);
        // A fatal failure here ends SetUp before Module is dereferenced, and the test body is then
        // skipped.
        ASSERT_NE(Module, nullptr);
        Items.Fill_Folder_Items(*Module, 0);
    }
    test::TTemp_Catalogue Cat;
    test::TCounting_Progress Progress;
    int32_t Disk = 0;
    TDm_Disk* Module = nullptr;
    TFile_Items Items;
};

TEST_F(File_Items, FolderContentInTableOrderFoldersFirst) {
    EXPECT_EQ(Names(Items), (std::vector<std::string>{"b", "A", "a.txt", "B.doc", "noext"}));
    EXPECT_EQ(Items.Get_Item(1).Kind, ikFolder);
    EXPECT_EQ(Items.Get_Item(1).Size, 1);
    EXPECT_EQ(Items.Get_Item(2).Kind, ikFile);
    Items.Fill_Folder_Items(*Module, Items.Get_Item(1).Id);
    EXPECT_EQ(Names(Items), (std::vector<std::string>{"inner"}));
    // An id that belongs to no folder must empty the list, not leave the rows of the previous
    // fill.
    Items.Fill_Folder_Items(*Module, 999);
    EXPECT_EQ(Items.Item_Count(), 0);
}

TEST_F(File_Items, SortOrders) {
    struct TCase {
        TSort_Column Column;
        bool Descending;
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        // Byte order: every capital before every small letter; folders stay first both ways.
        {scName, false, {"A", "b", "B.doc", "a.txt", "noext"}},
        {scName, true, {"b", "A", "noext", "a.txt", "B.doc"}},
        // Folders by name, files by extension (no extension sorts first).
        {scType, false, {"A", "b", "noext", "B.doc", "a.txt"}},
        // Sizes compare in full, so a 5 GiB file is the largest.
        {scSize, false, {"b", "A", "noext", "B.doc", "a.txt"}},
        {scSize, true, {"A", "b", "a.txt", "B.doc", "noext"}},
    };
    // The rows are not refilled between cases, so each sort starts from the order the previous one
    // left and must not depend on it.
    for (const auto& c : cases) {
        Items.Sort_Items(c.Column, c.Descending);
        EXPECT_EQ(Names(Items), c.Expected) << c.Column << (c.Descending ? " desc" : " asc");
    }
}

TEST_F(File_Items, GroupDisks) {
    Save_Disks();
    Items.Fill_Group_Disks(1);
    ASSERT_EQ(Items.Item_Count(), 1);
    EXPECT_EQ(Items.Get_Item(0).Kind, ikDisk);
    EXPECT_EQ(Items.Get_Item(0).Id, Disk);
    // Group 2 holds no disk, so the row found for group 1 must disappear.
    Items.Fill_Group_Disks(2);
    EXPECT_EQ(Items.Item_Count(), 0);
}

} // namespace
} // namespace zavrin
