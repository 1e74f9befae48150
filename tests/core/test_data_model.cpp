/*
 * Checks the tables of a TDM, and the field order of a TDm_Disk, for the values a posted record
 * holds, id numbering across a save and reload, declared fields and sorting by size. Each test
 * builds its own module, so no records pass between tests. Records go through Open, Append, the
 * field setters and Post, then are read back through the same field objects, which follow the
 * table's current record.
 */
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

using namespace zavrin;

namespace {

// Today's local date as days since 1899-12-30, computed independently of the store.
double Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 12; // noon avoids daylight-saving edges
    local.tm_min = local.tm_sec = 0;
    std::tm base{};
    // tm_year counts from 1900, so 1899 is -1, and tm_mon counts from 0, so 11 is December.
    base.tm_year = 1899 - 1900;
    base.tm_mon = 11;
    base.tm_mday = 30;
    base.tm_hour = 12;
    base.tm_isdst = -1;
    local.tm_isdst = -1;
    // Both times are local noon, yet the zone's offset may differ between 1899 and now; rounding
    // removes that part of a day.
    return std::round(std::difftime(std::mktime(&local), std::mktime(&base)) / 86400.0);
}

} // namespace

TEST(Data_Model, New_Group_Gets_Create_Date_Now_And_Parent_0) {
    TDM dm;
    dm.Heading_T.Open();
    dm.Heading_T.Append();
    dm.Heading_TName->SetAsString(std::string(60, 'g'));
    dm.Heading_T.Post();
    // 60 characters go in and the first 50 are kept, without an error from Post.
    EXPECT_EQ(dm.Heading_TName->AsString(), std::string(50, 'g'));
    EXPECT_EQ(dm.Heading_TParent->AsInteger(), 0);
    EXPECT_FALSE(dm.Heading_TParent->IsNull());
    EXPECT_EQ(dm.Heading_TDisk_Count->AsInteger(), 0);
    EXPECT_EQ(dm.Heading_TDisks_Size->AsFloat(), 0.0);
    const double created = dm.Heading_TCreate_Date->AsDateTime();
    // One day of tolerance lets the test pass when midnight falls between Post and Today.
    EXPECT_NEAR(std::floor(created), Today(), 1.0);
}

TEST(Data_Model, Disk_Id_Of_A_Deleted_Last_Disk_Returns_After_Reload) {
    TDM dm;
    dm.CD_T.Open();
    for (int k = 0; k < 3; ++k) {
        dm.CD_T.Append();
        dm.CD_TName->SetAsString("disk");
        // 3 GiB is 3221225472, more than a signed 32-bit field holds, so the size must also
        // survive the stream whole.
        dm.Set_CD_Used_Size(3LL << 30);
        dm.CD_T.Post();
    }
    ASSERT_TRUE(dm.CD_T.Locate("ID", 3));
    // Ids 1 and 2 remain. The reloaded table hands out 3 again, so numbering goes on from the
    // records in the image.
    dm.CD_T.Delete();
    std::vector<uint8_t> image;
    dm.CD_T.SaveToStream(image);

    TDM again;
    again.CD_T.Open();
    again.CD_T.LoadFromStream(image);
    again.CD_T.Append();
    again.CD_T.Post();
    EXPECT_EQ(again.CD_TId->AsInteger(), 3);
    again.CD_T.First();
    EXPECT_EQ(again.CD_Used_Size(), 3LL << 30);
}

TEST(Data_Model, Tables_Declare_Their_Fields_In_Order) {
    TDM dm;
    TDm_Disk disk;
    auto names = [](TMem_Table& t) {
        std::string out;
        // Starts at 1, so field 0 is not part of the expected lists.
        for (int i = 1; i < t.FieldCount(); ++i) out += t.Fields(i)->FieldName() + " ";
        return out;
    };
    EXPECT_EQ(names(dm.Heading_T), "Id Name Create_Date Disk_Count Disks_Size Parent ");
    EXPECT_EQ(names(dm.CD_T),
              "Id Volume_Label Name Heading_ID CD_SN File_System Descript Loading_Date Used_Size "
              "Free_Space FoldersCount CDType Used_Size_High Free_Space_High ");
    EXPECT_EQ(names(disk.Folders_T),
              "ID Parent_ID Folder_Name Attr Folder_Date Size Sub_Folders Sub_Files Size_High Archive "
              "Archive_State ");
    EXPECT_EQ(names(disk.Files_T), "ID Folder_ID Name Size File_Date Attr Size_High ");
    EXPECT_EQ(names(dm.Sort_Files_T), "Id Name Size Date Idx Ext ");
    EXPECT_EQ(names(dm.Sort_Folders_T), "Id Name Size Date Idx ");
    // The field is declared as "Id", so finding it by "id" shows that case is ignored.
    EXPECT_EQ(dm.CD_T.FindField("id"), dm.CD_TId);
}

TEST(Data_Model, File_List_Sorts_Sizes_Of_2_GiB_And_More) {
    TDM dm;
    dm.Sort_Files_T.Open();
    // 2 GiB is one more than the largest signed 32-bit value; cut to that width it would turn
    // negative and sort before 1.0.
    for (double size : {3.0 * (1LL << 30), 1.0, 2.0 * (1LL << 30)}) {
        dm.Sort_Files_T.Append();
        dm.Sort_Files_TSize->SetAsFloat(size);
        dm.Sort_Files_T.Post();
    }
    dm.Sort_Files_T.SetSortedField("Size");
    std::vector<double> got;
    for (dm.Sort_Files_T.First(); !dm.Sort_Files_T.Eof(); dm.Sort_Files_T.Next())
        got.push_back(dm.Sort_Files_TSize->AsFloat());
    EXPECT_EQ(got, (std::vector<double>{1.0, 2.0 * (1LL << 30), 3.0 * (1LL << 30)}));
}
