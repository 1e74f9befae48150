// The browse state behind "Up" and the subfolder lists that the tree loads.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "browse/U_CD_Stack.h"
#include "reading/U_CD_Scan.h"

#include <gtest/gtest.h>

namespace zavrin {
namespace {

using test::TNode;

// Stack_Back drops the top entry and returns the one below it, which stays on the stack. With
// fewer than two entries it returns -1 and removes nothing. After 0, 7 and 9 are pushed the calls
// give 7, then 0, then -1, and 0 is still held, so the count ends at 1.
TEST(Folder_Stack, BackNeedsTwoEntries) {
    TFolder_Stack stack;
    EXPECT_EQ(stack.Stack_Back(), -1);
    stack.Stack_Push(0);
    EXPECT_EQ(stack.Stack_Back(), -1);
    EXPECT_EQ(stack.Count(), 1);
    stack.Stack_Push(7);
    stack.Stack_Push(9);
    EXPECT_EQ(stack.Stack_Back(), 7);
    EXPECT_EQ(stack.Stack_Back(), 0);
    EXPECT_EQ(stack.Stack_Back(), -1);
    EXPECT_EQ(stack.Count(), 1);
}

TEST(Browse_State, PathTexts) {
    EXPECT_EQ(Strip_Last_Path_Part("/a/b"), "/a");
    EXPECT_EQ(Strip_Last_Path_Part("/a"), "");
    // Text without a slash has no last part to strip and comes back unchanged.
    EXPECT_EQ(Strip_Last_Path_Part("plain"), "plain");
    EXPECT_EQ(Path_Label_Text("Disk", ""), "Disk:");
    // Path_Label_Text cuts the disk name to 50 characters before it adds the colon and the path.
    EXPECT_EQ(Path_Label_Text(std::string(80, 'n'), "/x"), std::string(50, 'n') + ":/x");
}

// Opening a, a/b, a/b/c and going up three times returns to the root; a fourth "Up" does nothing.
TEST(Browse_State, UpWalksBackToTheRoot) {
    TBrowse_State state;
    state.Show_Disk_Root();
    state.Open_Folder(1, "a");
    state.Open_Folder(2, "b");
    state.Open_Folder(3, "c");
    EXPECT_EQ(state.Current_Path, "/a/b/c");
    const std::vector<std::pair<int32_t, std::string>> expected = {{2, "/a/b"}, {1, "/a"}, {0, ""}};
    for (const auto& [folder, path] : expected) {
        ASSERT_TRUE(state.Can_Level_Up());
        ASSERT_TRUE(state.Level_Up());
        EXPECT_EQ(state.Current_Folder, folder);
        EXPECT_EQ(state.Current_Path, path);
    }
    EXPECT_FALSE(state.Can_Level_Up());
    EXPECT_FALSE(state.Level_Up());
    EXPECT_EQ(state.Current_Folder, 0);
}

// Far deeper than the fixed stack the original layout had.
TEST(Browse_State, DeepPathsHaveNoBound) {
    TBrowse_State state;
    TFolderPath path;
    // The ids run from the deepest folder up to the root: 200 down to 1, then 0. Show_Folder_Path
    // makes the first one current, so 201 stack entries allow 200 steps up before folder 0 is
    // reached.
    for (int32_t id = 200; id >= 1; --id) path.Folder_Ids.push_back(id);
    path.Folder_Ids.push_back(0);
    path.Path_Text = "/deep";
    state.Show_Folder_Path(path);
    EXPECT_EQ(state.Current_Folder, 200);
    EXPECT_EQ(state.Folder_Stack.Count(), 201);
    int ups = 0;
    while (state.Level_Up()) ++ups;
    EXPECT_EQ(ups, 200);
    EXPECT_EQ(state.Current_Folder, 0);
}

TEST(Browse_State, ChildFoldersOfEachParentInTableOrder) {
    test::TTemp_Catalogue cat;
    Load_Catalogue();
    test::TMemory_Medium medium(TNode::Root({
        TNode::Folder(
            "z", {TNode::Folder("z1"), TNode::File("f", 1), TNode::Folder("z2", {TNode::Folder("deep")})}),
        TNode::File("top", 1),
        TNode::Folder("a"),
    }));
    test::TCounting_Progress progress;
    T_Disk_Params params;
    params.Heading_ID = 1;
    TDm_Disk* module = Get_Disk_Module(Add_Disk_To_Base(params, medium, progress));
    ASSERT_NE(module, nullptr);
    auto names = [&](int32_t parent) {
        std::vector<std::string> out;
        for (const TFolder_Row& row : Child_Folders(*module, parent)) out.push_back(row.Name);
        return out;
    };
    const auto root = Child_Folders(*module, 0);
    // Stops the test on a wrong size, since root[0] and root[1] are read below.
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"z", "a"}));
    // "deep" is absent because only direct children are listed, and "f" because it is a file.
    EXPECT_EQ(names(root[0].Id), (std::vector<std::string>{"z1", "z2"}));
    EXPECT_TRUE(names(root[1].Id).empty());
    // An id that no folder has gives an empty list, the same as a folder without subfolders.
    EXPECT_TRUE(names(9999).empty());
}

} // namespace
} // namespace zavrin
