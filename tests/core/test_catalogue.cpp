// The catalogue folder, the disk module cache and the group and disk operations.

#include "Test_Support.h"

#include "app/U_CD_Messages.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

namespace zavrin {
namespace {

using test::TScripted_Dialogs;
using test::TTemp_Catalogue;

// The 64-bit type keeps products such as 5 * 1024 * Mb, which is above 4 billion, from overflowing
// an int.
constexpr int64_t Mb = 1024 * 1024;

// Records what the tree would be told.
struct TEvents_Log : TCatalogue_Events {
    // The log is the registered receiver from its construction to its destruction. The destructor
    // sets the receiver back to null, so no later event goes to an object that is gone.
    TEvents_Log() { Set_Catalogue_Events(this); }
    ~TEvents_Log() override { Set_Catalogue_Events(nullptr); }
    std::vector<std::string> Log;
    void Add_Group_Node(const std::string& name, int32_t id) override {
        Log.push_back("add group " + std::to_string(id) + " " + name);
    }
    void Remove_Disk_Node(int32_t group, int32_t disk) override {
        Log.push_back("remove disk " + std::to_string(disk) + " from " + std::to_string(group));
    }
    // The unnamed last argument is not logged, so the expected lines hold just the disk, its name
    // and its group.
    void Add_Disk_Node_To_Group(int32_t group, int32_t disk, const std::string& name, int32_t) override {
        Log.push_back("add disk " + std::to_string(disk) + " " + name + " to " + std::to_string(group));
    }
};

// A disk row and its two (empty) table files, as a finished scan leaves them.
int32_t Add_Test_Disk(int32_t group, const std::string& name, int64_t used_size, int32_t serial = 0) {
    TDM& dm = DM();
    dm.CD_T.Append();
    dm.CD_TName->SetAsString(name);
    dm.CD_THeading_ID->SetAsInteger(group);
    dm.CD_TCD_SN->SetAsInteger(serial);
    dm.Set_CD_Used_Size(used_size);
    dm.CD_T.Post();
    // The id is read while the new row is still the current one; it names the module and the two
    // table files made below.
    int32_t id = dm.CD_TId->AsInteger();
    // New, save and drop in this order leave the empty tables on disk and nothing in the module
    // cache, so a later Get_Disk_Module has to read the files.
    New_Disk_Module(id);
    Save_Disk_Module(id);
    Drop_Disk_Module(id);
    // Adds the disk to its group's count and size, which the tests read back through Group().
    Add_To_Group_Totals(group, used_size);
    Save_Disks();
    return id;
}

THeading_Info Group(int32_t id) {
    THeading_Info info;
    // A failed read is reported with the group's id, but the test goes on with a default
    // THeading_Info.
    EXPECT_TRUE(Read_Heading_Info(id, info)) << id;
    return info;
}

TEST(Catalogue, FirstLoadMakesTheDefaultGroupAndWritesBothFiles) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    EXPECT_EQ(DM().Heading_T.RecordCount(), 1);
    EXPECT_EQ(Group(1).Name, "Common");
    EXPECT_EQ(cat.Writes, (std::vector<std::string>{"group.dat", "cd.dat"}));

    // Loading again finds the group and writes nothing.
    cat.Writes.clear();
    // Closing and loading again plays a restart: what the tables hold afterwards comes from the
    // files.
    Close_Catalogue();
    Load_Catalogue();
    EXPECT_EQ(DM().Heading_T.RecordCount(), 1);
    EXPECT_TRUE(cat.Writes.empty());
}

TEST(Catalogue, GroupsWithoutDiskFileLoadWithoutWriting) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    Append_Group("Films");
    // With cd.dat gone but group.dat kept, loading gives both groups and an empty disk table. It
    // writes neither file, so cd.dat stays absent.
    std::filesystem::remove(cat.Dir().Path() / "cd.dat");
    Close_Catalogue();
    cat.Writes.clear();
    Load_Catalogue();
    EXPECT_EQ(DM().Heading_T.RecordCount(), 2);
    EXPECT_EQ(DM().CD_T.RecordCount(), 0);
    EXPECT_TRUE(cat.Writes.empty());
    EXPECT_FALSE(cat.Exists("cd.dat"));
}

TEST(Catalogue, DeletedLastDiskIdIsGivenAgainAfterRestart) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    for (const char* name : {"one", "two", "three"}) Add_Test_Disk(1, name, Mb);
    // Disks 1 and 2 are left. After the reload the next id is worked out from what is stored, so
    // it is 3 again.
    Delete_Disk(3);
    Close_Catalogue();
    Load_Catalogue();
    EXPECT_EQ(Add_Test_Disk(1, "again", Mb), 3);
}

TEST(Catalogue, DiskModuleIsReadOnceAndMissingFilesGiveEmptyTables) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    int32_t id = Add_Test_Disk(1, "seven", Mb);
    TDm_Disk* module = Get_Disk_Module(id);
    ASSERT_NE(module, nullptr);
    // The file is removed while the module is cached. The same pointer and a count of one then
    // show that the second call answers from the cache and adds no second module.
    std::filesystem::remove(cat.Dir().Path() / ("folders_" + std::to_string(id) + ".dat"));
    EXPECT_EQ(Get_Disk_Module(id), module);
    EXPECT_EQ(Disk_Module_Count(), 1);

    Drop_All_Disk_Modules();
    // With the cache empty the tables are read anew. A folders file that is missing gives an open
    // table with no rows, not a null module.
    TDm_Disk* fresh = Get_Disk_Module(id);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->Folders_T.Active());
    EXPECT_EQ(fresh->Folders_T.RecordCount(), 0);
}

TEST(Catalogue, DeleteDiskFilesResults) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    // The declarators run from left to right, so a, b and c get the ids 1, 2 and 3 that the file
    // names below rely on.
    int32_t a = Add_Test_Disk(1, "a", Mb), b = Add_Test_Disk(1, "b", Mb), c = Add_Test_Disk(1, "c", Mb);
    TFailing_File_IO io;
    {
        TFile_IO_Scope scope(io);
        // Fail_Removes_After(n) lets n removals through and fails the next. With 0 the folders
        // file of disk 1 stays and the result is 0; with 1 the folders file of disk 2 goes, its
        // files table stays and the result is 1.
        io.Fail_Removes_After(0);
        EXPECT_EQ(Delete_Disk_Files(a), 0);
        EXPECT_TRUE(cat.Exists("files_1.dat")); // untouched when the folder file could not go
        io.Fail_Removes_After(1);
        EXPECT_EQ(Delete_Disk_Files(b), 1);
        EXPECT_FALSE(cat.Exists("folders_2.dat"));
    }
    // A file that is already missing counts as deleted, so such a disk can still go.
    std::filesystem::remove(cat.Dir().Path() / "files_3.dat");
    EXPECT_EQ(Delete_Disk_Files(c), 2);
    EXPECT_FALSE(cat.Exists("folders_3.dat"));
}

TEST(Catalogue, AddGroupAsksForANameAndCancelChangesNothing) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    TEvents_Log events;
    Load_Catalogue();
    cat.Writes.clear();

    // A nullopt answer plays a cancelled input box: Add_Group returns -1 before it adds a row or
    // writes a file.
    dialogs.Inputs.push_back(std::nullopt);
    EXPECT_EQ(Add_Group(""), -1);
    EXPECT_TRUE(cat.Writes.empty());
    EXPECT_EQ(DM().Heading_T.RecordCount(), 1);

    dialogs.Inputs.push_back("Music");
    // An empty name makes Add_Group ask, and the queued answer becomes the name. The call below
    // passes a name and needs no answer.
    EXPECT_EQ(Add_Group(""), 2);
    EXPECT_EQ(Add_Group("Music"), 3); // names are not checked for duplicates
    EXPECT_EQ(cat.Writes, (std::vector<std::string>{"group.dat", "group.dat"}));
    EXPECT_EQ(events.Log, (std::vector<std::string>{"add group 2 Music", "add group 3 Music"}));

    THeading_Info info = Group(2);
    EXPECT_EQ(info.Disk_Count, 0);
    EXPECT_EQ(info.Disks_Size, 0);
    EXPECT_GT(info.Create_Date, 0);
}

TEST(Catalogue, RenameCutsLongNamesAndIgnoresUnknownIds) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    int32_t disk = Add_Test_Disk(1, "disk", Mb);
    cat.Writes.clear();

    Rename_Group(std::string(60, 'g'), 1);
    EXPECT_EQ(Group(1).Name, std::string(50, 'g'));
    // The table keeps all 80 characters, as Read_Disk_Params shows; Read_Disk_Name returns the
    // first 50. The group name above is cut to 50 in its own row.
    Rename_Disk(std::string(80, 'd'), disk);
    EXPECT_EQ(Read_Disk_Name(disk), std::string(50, 'd'));
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(disk, params));
    EXPECT_EQ(params.Name, std::string(80, 'd'));
    EXPECT_EQ(cat.Writes, (std::vector<std::string>{"group.dat", "cd.dat"}));

    cat.Writes.clear();
    // Ids that are in no row change nothing, so neither table is written.
    Rename_Group("x", 99);
    Rename_Disk("x", 99);
    Delete_Group(99);
    EXPECT_TRUE(cat.Writes.empty());
    EXPECT_EQ(Read_Disk_Name(99), "");
    EXPECT_FALSE(Read_Disk_Params(99, params));
}

// Field sizes count characters: a Cyrillic or CJK name keeps as many characters as an ASCII one,
// and what is kept survives the table file.
TEST(Catalogue, NamesAreCutByCharactersNotBytes) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    auto repeat = [](const std::string& character, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += character;
        return out;
    };
    const int32_t disk = Add_Test_Disk(1, "disk", Mb);
    // In UTF-8 this letter takes two bytes, so a cut at 50 bytes would keep 25 of them instead of
    // 50. The CJK character below takes three, and its 16 copies are 48 bytes.
    Rename_Group(repeat("Ж", 60), 1);
    Rename_Disk(repeat("Я", 300), disk);
    // Locate makes the disk's row current and Edit opens it; the fields may be set only between
    // Edit and Post.
    ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(disk)));
    DM().CD_T.Edit();
    DM().CD_TVolume_Label->SetAsString(repeat("漢", 16));
    DM().CD_TFile_System->SetAsString("ΣΣΣΣΣΣΣΣΣΣ"); // 10 characters in a field of 8
    DM().CD_T.Post();
    Save_Disks();

    Close_Catalogue();
    Load_Catalogue();
    EXPECT_EQ(Group(1).Name, repeat("Ж", 50));
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(disk, params));
    EXPECT_EQ(params.Name, repeat("Я", 255));
    EXPECT_EQ(params.Volume_Label, repeat("漢", 16));
    EXPECT_EQ(DM().CD_TFile_System->AsString(), "ΣΣΣΣΣΣΣΣ");
}

TEST(Catalogue, MovingADiskMovesTheTotalsAndWritesInOrder) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    TEvents_Log events;
    Load_Catalogue();
    int32_t b = Append_Group("B");
    int32_t disk = Add_Test_Disk(1, "Film", 700 * Mb);
    Add_Test_Disk(1, "Other", 100 * Mb);
    cat.Writes.clear();

    // A refused question leaves both files unwritten and the disk in its group.
    dialogs.Confirms.push_back(false);
    EXPECT_FALSE(Move_Disk_Command(disk, b));
    EXPECT_TRUE(cat.Writes.empty());

    dialogs.Confirms.push_back(true);
    EXPECT_TRUE(Move_Disk_Command(disk, b));
    EXPECT_EQ(dialogs.Questions.back(), "Confirmation required!|Move \"Film\" to group \"B\"?|Yes");
    // The derived group totals, then the disk table that makes the move.
    EXPECT_EQ(cat.Writes, (std::vector<std::string>{"group.dat", "cd.dat"}));
    // Group 1 held two disks of 800 Mb together. The move takes one disk and 700 Mb from it and
    // gives them to group 2, so 100 Mb stay behind.
    EXPECT_EQ(Group(1).Disk_Count, 1);
    EXPECT_EQ(Group(1).Disks_Size, 100.0 * Mb);
    EXPECT_EQ(Group(b).Disk_Count, 1);
    EXPECT_EQ(Group(b).Disks_Size, 700.0 * Mb);
    EXPECT_EQ(events.Log.back(), "add disk 1 Film to 2");

    // The move survives a restart.
    Close_Catalogue();
    Load_Catalogue();
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(disk, params));
    EXPECT_EQ(params.Heading_ID, b);
    EXPECT_EQ(Group(b).Disks_Size, 700.0 * Mb);
}

TEST(Catalogue, DeletingDisksAndTheirMessages) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    Load_Catalogue();
    int32_t kept = Add_Test_Disk(1, "kept", 10 * Mb);
    int32_t half = Add_Test_Disk(1, "half", 20 * Mb);
    int32_t gone = Add_Test_Disk(1, std::string(80, 'n'), 30 * Mb);

    // The question names the disk by its first 50 characters; No keeps it.
    EXPECT_FALSE(Delete_Disk_Command(gone));
    EXPECT_EQ(dialogs.Questions.back(), "Confirm disk delete|Are you sure you want to delete the disk \"" +
                                            std::string(50, 'n') + "\"?|No");

    cat.Writes.clear();
    dialogs.Confirms.push_back(true);
    EXPECT_TRUE(Delete_Disk_Command(gone));
    EXPECT_EQ(cat.Writes, (std::vector<std::string>{"group.dat", "cd.dat"}));
    // Three disks of 10, 20 and 30 Mb made 60; without the last one 30 remain.
    EXPECT_EQ(Group(1).Disk_Count, 2);
    EXPECT_EQ(Group(1).Disks_Size, 30.0 * Mb);

    TFailing_File_IO io;
    T_Disk_Params params;
    {
        TFile_IO_Scope scope(io);
        // No removal gets through for the first disk, so both its files stay. For the second one
        // the folders file goes and files_2.dat stays. Delete_Disk returns true both times,
        // because the row is gone either way.
        io.Fail_Removes_After(0);
        EXPECT_TRUE(Delete_Disk(kept));
        io.Fail_Removes_After(1);
        EXPECT_TRUE(Delete_Disk(half));
    }
    // The rows go first, so a failed write never leaves a disk without its tables; table files
    // that could not be removed then stay as tables of no disk, and the user is told.
    ASSERT_EQ(dialogs.Errors.size(), 2u);
    EXPECT_EQ(dialogs.Errors[0],
              "The disk is deleted from the catalogue, but its table files folders_1.dat and "
              "files_1.dat could not all be removed. The catalogue check lists what is left "
              "as tables of no disk.");
    EXPECT_FALSE(Read_Disk_Params(kept, params));
    EXPECT_FALSE(Read_Disk_Params(half, params));
    EXPECT_TRUE(cat.Exists("folders_1.dat") && cat.Exists("files_1.dat") && cat.Exists("files_2.dat"));
    EXPECT_FALSE(cat.Exists("folders_2.dat"));
    EXPECT_EQ(Group(1).Disk_Count, 0);
}

TEST(Catalogue, GroupDeletionIsRefusedWhileItHoldsDisks) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    Load_Catalogue();
    int32_t empty = Append_Group("Empty");
    int32_t disk = Add_Test_Disk(1, "d", Mb);
    // Two answers are queued, yet Questions must stay empty after the first call: a group that
    // holds disks is refused before the user is asked.
    dialogs.Confirms = {true, true};
    EXPECT_FALSE(Delete_Group_Command(1));
    EXPECT_TRUE(dialogs.Questions.empty());
    EXPECT_TRUE(Delete_Group_Command(empty));
    EXPECT_EQ(dialogs.Questions.back(),
              "Confirm group delete|Are you sure you want to delete the group \"Empty\"?|No");
    EXPECT_EQ(DM().Heading_T.RecordCount(), 1);

    // The last disk gone, the group's totals are back to zero.
    dialogs.Confirms = {true};
    EXPECT_TRUE(Delete_Disk_Command(disk));
    EXPECT_EQ(Group(1).Disk_Count, 0);
    EXPECT_EQ(Group(1).Disks_Size, 0);
}

TEST(Catalogue, SizesOfSeveralGibibytesSurviveARestart) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    // The size is 5368709243 bytes, too large for 32 bits. The group total is a double, which
    // holds whole numbers of this size exactly.
    int64_t size = 5 * 1024 * Mb + 123;
    int32_t disk = Add_Test_Disk(1, "big", size);
    Close_Catalogue();
    Load_Catalogue();
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(disk, params));
    EXPECT_EQ(params.Used_Size, size);
    EXPECT_EQ(Group(1).Disks_Size, static_cast<double>(size));
}

TEST(Catalogue, AFolderThatCannotBeWrittenRaisesTheSystemMessage) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    test::TTemp_Dir other;
    test::Write_File(other.Path() / "file", "x");
    // The path changes after the load, so the default group is in memory. Writing group.dat must
    // then fail, because a regular file cannot contain another file.
    Set_DB_Path((other.Path() / "file").string()); // a "folder" that is a regular file
    try {
        Append_Group("x");
        FAIL() << "no error raised";
    } catch (const std::exception& error) {
        // The message has to name the file that could not be written and tell the user that
        // nothing was changed.
        EXPECT_NE(std::string(error.what()).find("group.dat"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(Nothing_Changed_Text()), std::string::npos) << error.what();
    }
    // The table is as it was, so no later write stores the refused group.
    EXPECT_EQ(DM().Heading_T.RecordCount(), 1);
}

} // namespace
} // namespace zavrin
