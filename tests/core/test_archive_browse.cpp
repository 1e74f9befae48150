// Archives on a disk as the window shows them: one row that reads as the archive and opens as
// the folder of its members, what the quick info says of it and of its members, and the members
// counted apart in the disk's totals. The tables are written here in the stored form.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "app/U_CD_Messages.h"
#include "browse/U_CD_File_Items_Array.h"
#include "browse/U_CD_Quick_Info.h"
#include "copy/U_CD_Copy_Plan.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <gtest/gtest.h>

#include <map>

namespace zavrin {
namespace {

using test::TNode;

constexpr int64_t T_Zip = 1'600'000'000, T_Folder = 1'500'000'000;

class Archive_Browse : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Catalogue();
        // The scan writes the archive's file and the root of its members side by side.
        test::TMemory_Medium medium(TNode::Root(
            {TNode::Folder("backup", {
                                         TNode::Folder("photos.zip",
                                                       {TNode::Folder("2009", {TNode::File("img.jpg", 5000)}),
                                                        TNode::File("notes.txt", 300)},
                                                       T_Folder),
                                         TNode::File("photos.zip", 1000, T_Zip),
                                         TNode::File("plain.txt", 7),
                                     })}));
        T_Disk_Params params;
        params.Heading_ID = 1;
        Disk = Add_Disk_To_Base(params, medium, Progress);
        Module = Get_Disk_Module(Disk);
        ASSERT_NE(Module, nullptr);
        Backup = Row(0, "backup").Id;
        const TFile_Item_Record root = Row(Backup, "photos.zip", ikFolder);
        const TFile_Item_Record file = Row(Backup, "photos.zip", ikFile);
        Root = root.Id;
        Zip_File = file.Id;
        Zip_Date = file.Date;
        ASSERT_NE(Zip_Date, root.Date);
        Year = Row(Root, "2009").Id;
        Set_Archive(Root, Zip_File, arc_Encrypted | arc_Depth);
        Set_Archive(Year, Archive_Inside, 0);
    }

    TFile_Item_Record Row(int32_t folder, const std::string& name, int32_t kind = ikFolder) {
        TFile_Items items;
        items.Fill_Folder_Items(*Module, folder);
        for (const TFile_Item_Record& item : items.Items())
            if (item.Name == name && item.Kind == kind) return item;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    void Set_Archive(int32_t folder, int32_t archive, int32_t state) {
        ASSERT_TRUE(Module->Folders_T.Locate("ID", TKey_Value(folder)));
        Module->Folders_T.Edit();
        Module->Folders_TArchive->SetAsInteger(archive);
        Module->Folders_TArchive_State->SetAsInteger(state);
        Module->Folders_T.Post();
    }
    std::map<std::string, std::string> Rows_Of(const TInfo_Rows& info) {
        return {info.Rows.begin(), info.Rows.end()};
    }

    test::TTemp_Catalogue Cat;
    test::TCounting_Progress Progress;
    int32_t Disk = 0, Backup = 0, Root = 0, Zip_File = 0, Year = 0;
    double Zip_Date = 0;
    TDm_Disk* Module = nullptr;
};

TEST_F(Archive_Browse, AnArchiveIsOneRowThatReadsAsItsFileAndOpensAsItsMembers) {
    TFile_Items items;
    items.Fill_Folder_Items(*Module, Backup);
    ASSERT_EQ(items.Item_Count(), 2); // the archive's file record is no row of its own
    const TFile_Item_Record& zip = items.Items()[0];
    EXPECT_EQ(zip.Name, "photos.zip");
    EXPECT_EQ(zip.Kind, ikFolder);
    EXPECT_TRUE(zip.Is_Archive);
    EXPECT_EQ(zip.Id, Root);
    EXPECT_EQ(zip.Archive_File, Zip_File);
    EXPECT_EQ(zip.Size, 1000); // packed, from its file
    EXPECT_EQ(zip.Unpacked_Size, 5300);
    EXPECT_EQ(zip.Date, Zip_Date);
    EXPECT_EQ(zip.Archive_State, arc_Encrypted | arc_Depth);
    EXPECT_EQ(items.Items()[1].Name, "plain.txt");
    EXPECT_FALSE(items.Items()[1].Is_Archive);

    // Copy and run take the archive's file; a folder of members stays a folder.
    const TItem_Object object = Object_Of_Item(zip);
    EXPECT_FALSE(object.Is_Folder);
    EXPECT_EQ(object.Id, Zip_File);
    items.Fill_Folder_Items(*Module, Root);
    ASSERT_EQ(items.Item_Count(), 2);
    EXPECT_FALSE(items.Items()[0].Is_Archive); // below a root: plain folders
    EXPECT_TRUE(Object_Of_Item(items.Items()[0]).Is_Folder);

    // Sorted, the archive stays among the folders, by its packed size.
    items.Fill_Folder_Items(*Module, Backup);
    items.Sort_Items(scSize, true);
    EXPECT_EQ(items.Get_Item(0).Name, "photos.zip");
}

TEST_F(Archive_Browse, ARootWhoseFileIsNotBesideItHidesNothing) {
    // Tables made by hand: the root names a file of another folder, or none at all.
    const int32_t plain = Row(Backup, "plain.txt", ikFile).Id;
    for (int32_t named : {Zip_File + 1000, plain}) {
        Set_Archive(Root, named, 0);
        TFile_Items items;
        items.Fill_Folder_Items(*Module, named == plain ? Backup : Root);
        if (named == plain) {
            // A file beside it is taken for its file: one row less, as for any archive.
            ASSERT_EQ(items.Item_Count(), 2);
            EXPECT_EQ(items.Items()[0].Archive_File, plain);
            continue;
        }
        items.Fill_Folder_Items(*Module, Backup);
        ASSERT_EQ(items.Item_Count(), 3);
        EXPECT_TRUE(items.Items()[0].Is_Archive);
        EXPECT_EQ(items.Items()[0].Archive_File, 0);
        EXPECT_EQ(items.Items()[0].Size, 5300);
        EXPECT_TRUE(Object_Of_Item(items.Items()[0]).Is_Folder);
    }
}

TEST_F(Archive_Browse, CopyByPathTakesTheArchiveFileAndWalksIntoItsMembers) {
    TCopy_Item item;
    ASSERT_EQ(Find_Copy_Item(Disk, "/backup/photos.zip", TWant::Any, item), TFind_Item::Found);
    EXPECT_FALSE(item.Is_Folder);
    EXPECT_EQ(item.Id, Zip_File);
    EXPECT_EQ(item.Bytes, 1000u);
    ASSERT_EQ(Find_Copy_Item(Disk, "/backup/photos.zip/2009", TWant::Any, item), TFind_Item::Found);
    EXPECT_TRUE(item.Is_Folder);
    EXPECT_EQ(item.Id, Year);
}

TEST_F(Archive_Browse, QuickInfoSaysArchiveWithBothSizesAndItsNotes) {
    const auto info = Folder_Quick_Info(Disk, Root, "photos.zip");
    EXPECT_EQ(info.Title, Cap_Text(cap_Selected_Archive_Title));
    auto rows = Rows_Of(info);
    EXPECT_EQ(rows[Cap_Text(cap_Archive_Packed)], Size_Kb_Str(1000));
    EXPECT_EQ(rows[Cap_Text(cap_Archive_Unpacked)], Size_Kb_Str(5300));
    EXPECT_EQ(rows[Cap_Text(cap_Folder_Sub_Files)], "2");
    EXPECT_EQ(rows[Cap_Text(cap_Folder_Sub_Folders)], "1");
    EXPECT_EQ(rows[Cap_Text(cap_Archive_Note)], "encrypted, archives inside not listed");

    // A folder among the members says whose; a plain folder says nothing of archives.
    rows = Rows_Of(Folder_Quick_Info(Disk, Year, "2009"));
    EXPECT_EQ(rows[Cap_Text(cap_In_Archive)], "photos.zip");
    EXPECT_EQ(Folder_Quick_Info(Disk, Backup, "backup").Title, Cap_Text(cap_Selected_Folder_Title));
    EXPECT_EQ(Rows_Of(Folder_Quick_Info(Disk, Backup, "backup")).count(Cap_Text(cap_In_Archive)), 0u);
    rows = Rows_Of(File_Quick_Info("img.jpg", "5 Kb", "JPEG", "", "photos.zip"));
    EXPECT_EQ(rows[Cap_Text(cap_In_Archive)], "photos.zip");
    EXPECT_EQ(File_Quick_Info("a", "", "", "").Rows.size(), 3u);
}

TEST(Archive_State, NotesForEachBit) {
    const struct {
        int32_t State;
        const char* Text;
    } cases[] = {
        {0, ""},
        {arc_Cut, "listed in part"},
        {arc_Cut | arc_Encrypted | arc_Depth, "listed in part, encrypted, archives inside not listed"},
        {0x100, ""}};
    for (const auto& c : cases) EXPECT_EQ(Archive_State_Text(c.State), c.Text) << c.State;
}

TEST_F(Archive_Browse, TheWayUpStopsAtPlainFoldersAndLoops) {
    TArchive_Root root;
    ASSERT_TRUE(Enclosing_Archive(Module, Year, root));
    EXPECT_EQ(root.Root_Id, Root);
    EXPECT_EQ(root.File_Id, Zip_File);
    EXPECT_FALSE(Enclosing_Archive(Module, Backup, root));
    EXPECT_FALSE(Enclosing_Archive(Module, 99999, root));
    EXPECT_FALSE(Enclosing_Archive(nullptr, Year, root));
    // A folder marked inside whose parent is itself: the walk ends.
    ASSERT_TRUE(Module->Folders_T.Locate("ID", TKey_Value(Year)));
    Module->Folders_T.Edit();
    Module->Folders_TParent_ID->SetAsInteger(Year);
    Module->Folders_T.Post();
    EXPECT_FALSE(Enclosing_Archive(Module, Year, root));
}

TEST_F(Archive_Browse, MembersAreCountedApartInTheDiskTotals) {
    TArchive_Member_Totals totals = Archive_Member_Totals(*Module);
    EXPECT_EQ(totals.Files, 2);
    EXPECT_EQ(totals.Bytes, 5300);
    auto rows = Rows_Of(Disk_Quick_Info(Disk, "d", true));
    EXPECT_EQ(rows[Cap_Text(cap_Files_In_Archives)], "2 (" + Size_Auto_Str(5300) + ")");
    // The report's column reads the stored tables.
    ASSERT_TRUE(Save_Disk_Module(Disk));
    const TReport report = Collect_Report_Rows(DM(), {false, true, false, false, true});
    ASSERT_EQ(report.Data.size(), 1u);
    EXPECT_EQ(report.Data[0].Cells[rc_Archive_Files], "2 (" + Size_Auto_Str(5300) + ")");
    // A disk without archives has no such row.
    Set_Archive(Root, 0, 0);
    Set_Archive(Year, 0, 0);
    EXPECT_EQ(Archive_Member_Totals(*Module).Files, 0);
    EXPECT_EQ(Rows_Of(Disk_Quick_Info(Disk, "d", true)).count(Cap_Text(cap_Files_In_Archives)), 0u);
}

} // namespace
} // namespace zavrin
