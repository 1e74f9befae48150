// The catalogue never loses data: reading never writes, damaged files are kept, a replaced disk
// stays until its successor is stored, a kill at any write leaves a catalogue that loads whole,
// and check and repair find and mend what a crash or a bad copy left.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Table_Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;
using test::TNode;
using test::TScripted_Dialogs;
using test::TTemp_Catalogue;

TNode Sample_Tree(const std::string& tag) {
    return TNode::Root({TNode::Folder("docs", {TNode::File(tag + ".txt", 100),
                                               TNode::Folder("deep", {TNode::File("x", 7)})}),
                        TNode::File("root-" + tag, 50)});
}

int32_t Add_Disk(const std::string& name, int32_t group, int32_t serial, int32_t replaces = -1,
                 const std::string& tag = "a") {
    test::TMemory_Medium medium(Sample_Tree(tag));
    test::TCounting_Progress progress;
    T_Disk_Params params;
    params.Name = name;
    params.Heading_ID = group;
    params.CD_SN = serial;
    params.Used_Size = 1000 * serial;
    return Add_Disk_To_Base(params, medium, progress, false, replaces);
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The search index's sub-folder is a cache beside the catalogue's files, not one of them.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = test::Read_File(entry.path());
    return files;
}

std::vector<std::string> Texts(const std::vector<TFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.Object + ": " + f.Text);
    return out;
}

// Two groups, three disks: the catalogue every scenario starts from.
void Make_Sample() {
    Load_Catalogue();
    const int32_t films = Append_Group("Films");
    Add_Disk("one", 1, 1);
    Add_Disk("two", films, 2);
    Add_Disk("three", films, 3);
}

TEST(Safety, ReadingADamagedCatalogueWritesNothingAndAChangeKeepsACopyFirst) {
    TTemp_Catalogue cat;
    Make_Sample();
    Close_Catalogue();
    const fs::path group_file = cat.Dir().Path() / "group.dat";
    std::string bytes = test::Read_File(group_file);
    bytes.resize(bytes.size() - 5); // the last group cut short
    test::Write_File(group_file, bytes);
    const auto before = Snapshot(cat.Dir().Path());

    for (int run = 0; run < 2; ++run) {
        cat.Writes.clear();
        Load_Catalogue();
        EXPECT_TRUE(cat.Writes.empty());
        EXPECT_EQ(DM().Heading_T.RecordCount(), 1) << "the readable group is there";
        ASSERT_EQ(Catalogue_Load_Problems().size(), 1u);
        EXPECT_NE(Catalogue_Load_Problems()[0].find("group.dat"), std::string::npos);
        Close_Catalogue();
    }
    EXPECT_EQ(Snapshot(cat.Dir().Path()), before);

    // The command-line tool's reading commands leave it as it is too, and say what is wrong.
    const std::string db = cat.Dir().Str();
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"groups"}, {"disks"}, {"ls", "1"}, {"search", "txt"}}) {
        const test::TCli_Run run = test::Run_Cli(db, words);
        EXPECT_EQ(run.Status, 0) << words[0] << ": " << run.Err;
        EXPECT_NE(run.Err.find("group.dat"), std::string::npos) << words[0] << ": " << run.Err;
    }
    EXPECT_EQ(Snapshot(cat.Dir().Path()), before);

    // A change rewrites the file, but only after a copy of the damaged one was kept.
    Load_Catalogue();
    Append_Group("New");
    EXPECT_EQ(test::Read_File(cat.Dir().Path() / "group.dat.damaged"), bytes);
}

// A disk table cut short is no whole disk: its first load tells of it (once), a search says that
// it may have missed hits, and the command line says both on stderr. Reading writes nothing.
TEST(Safety, ACutDiskTableIsToldOnItsFirstLoadAndByEverySearch) {
    TTemp_Catalogue cat;
    Load_Catalogue();
    std::vector<TNode> files;
    for (int i = 0; i < 40; ++i) files.push_back(TNode::File("file" + std::to_string(i) + ".txt", 10));
    const int32_t id = test::Add_Memory_Disk("cut", 1, TNode::Root(std::move(files)));
    Close_Catalogue();
    const std::string name = "files_" + std::to_string(id) + ".dat";
    std::string bytes = test::Read_File(cat.Dir().Path() / name);
    bytes.resize(bytes.size() / 2);
    test::Write_File(cat.Dir().Path() / name, bytes);
    const auto before = Snapshot(cat.Dir().Path());

    std::vector<std::string> told;
    Set_Damaged_Table_Hook([&](int32_t disk, const std::string& file, const std::string& problem) {
        told.push_back(std::to_string(disk) + " " + file + ": " + problem);
    });
    Load_Catalogue();
    EXPECT_TRUE(Catalogue_Load_Problems().empty()) << "the group and disk tables are whole";
    TDm_Disk* module = Get_Disk_Module(id);
    ASSERT_NE(module, nullptr);
    EXPECT_GT(module->Files_T.RecordCount(), 0);
    EXPECT_LT(module->Files_T.RecordCount(), 40);
    Get_Disk_Module(id);
    Set_Damaged_Table_Hook(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(std::to_string(id) + " " + name + ": damaged or cut short", 0), 0u) << told[0];

    class TListener : public TSearch_Listener {
    public:
        void Show_Damaged_Tables(const std::vector<std::string>& lines) override { Damaged = lines; }
        std::vector<std::string> Damaged;
    };
    T_Search_Params params;
    params.Name_Parts = "file";
    for (int search = 0; search < 2; ++search) { // the second one from what the first kept
        TListener listener;
        Search_Running = true;
        Search_In_Disks(params, 0, -1, listener);
        Search_Running = false;
        EXPECT_GT(Found_Count(), 0);
        EXPECT_LT(Found_Count(), 40);
        ASSERT_EQ(listener.Damaged.size(), 1u) << search;
        EXPECT_EQ(listener.Damaged[0].rfind(name + ": damaged or cut short", 0), 0u) << listener.Damaged[0];
        EXPECT_NE(Damaged_Tables_Text(listener.Damaged).find("may have missed hits"), std::string::npos);
    }
    Close_Catalogue();
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"search", "file"}, {"ls", std::to_string(id)}}) {
        const test::TCli_Run run = test::Run_Cli(cat.Dir().Str(), words);
        EXPECT_EQ(run.Status, 0) << words[0] << ": " << run.Err;
        EXPECT_NE(run.Err.find(name + ": damaged or cut short"), std::string::npos)
            << words[0] << ": " << run.Err;
        EXPECT_NE(run.Err.find("repair"), std::string::npos) << words[0] << ": " << run.Err;
    }
    EXPECT_EQ(Snapshot(cat.Dir().Path()), before);

    // The repair keeps a copy and writes what could be read; nothing is told after it.
    Load_Catalogue();
    Repair_Catalogue();
    EXPECT_TRUE(cat.Exists(name + ".damaged"));
    Set_Damaged_Table_Hook(
        [&](int32_t, const std::string& file, const std::string&) { told.push_back(file); });
    Get_Disk_Module(id);
    Set_Damaged_Table_Hook(nullptr);
    EXPECT_EQ(told.size(), 1u);
}

TEST(Safety, TheDefaultGroupOnlyForAMissingGroupFile) {
    TTemp_Catalogue cat;
    test::Write_File(cat.Dir().Path() / "group.dat", "Ver"); // what is left of a header
    Load_Catalogue();
    EXPECT_TRUE(cat.Writes.empty());
    EXPECT_EQ(DM().Heading_T.RecordCount(), 0);
    EXPECT_EQ(test::Read_File(cat.Dir().Path() / "group.dat"), "Ver");
}

TEST(Safety, ReplacingKeepsTheOldDiskUntilTheNewOneIsStored) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    Make_Sample();
    const std::string old_files = test::Read_File(cat.Dir().Path() / "files_2.dat");

    // Killed while the new disk's tables are written: the old disk is whole.
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Kill_After(1);
        EXPECT_THROW(Add_Disk("two again", 2, 2, 2, "b"), std::exception);
    }
    Close_Catalogue();
    Load_Catalogue();
    T_Disk_Params params;
    ASSERT_TRUE(Read_Disk_Params(2, params));
    EXPECT_EQ(test::Read_File(cat.Dir().Path() / "files_2.dat"), old_files);

    // The old disk's tables cannot be deleted: the new disk is stored all the same (its row took
    // the old one's place in one write of the disk table), what is left are tables of no disk,
    // and the user is told.
    int32_t replaced = -1;
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Fail_Removes_After(0);
        replaced = Add_Disk("two again", 2, 2, 2, "b");
    }
    EXPECT_GT(replaced, 3);
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_NE(dialogs.Errors[0].find("could not all be removed"), std::string::npos) << dialogs.Errors[0];
    EXPECT_EQ(DM().CD_T.RecordCount(), 3);
    EXPECT_EQ(Find_Disk_By_Serial(2), replaced);
    for (const TFinding& f : Check_Catalogue(true))
        EXPECT_TRUE(f.Text == "a table file of no disk" || f.Text.find("temporary") != std::string::npos)
            << f.Text;
    Repair_Catalogue();

    // A replace that works: one disk with the serial, the group counting it once.
    const int32_t id = Add_Disk("two again", 2, 2, replaced, "b");
    EXPECT_GT(id, replaced);
    EXPECT_EQ(Find_Disk_By_Serial(2), id);
    T_Disk_Params gone;
    EXPECT_FALSE(Read_Disk_Params(replaced, gone));
    EXPECT_FALSE(cat.Exists("files_" + std::to_string(replaced) + ".dat"));
    EXPECT_EQ(Check_Catalogue(true).size(), 0u) << ::testing::PrintToString(Texts(Check_Catalogue(true)));
}

TEST(Safety, CliReplaceScansBeforeItDeletes) {
    test::TTemp_Dir dir;
    const std::string db = (dir.Path() / "DB").string();
    fs::create_directories(dir.Path() / "src" / "sub");
    test::Write_File(dir.Path() / "src" / "sub" / "f", "12345");
    const std::string source = (dir.Path() / "src").string();
    ASSERT_EQ(test::Run_Cli(db, {"add", source, "--group", "1", "--name", "S"}).Status, 0);
    test::TCli_Run run = test::Run_Cli(db, {"add", source, "--group", "1", "--replace"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "2"); // then what changed: nothing
    run = test::Run_Cli(db, {"disks"});
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
    EXPECT_EQ(run.Out.substr(0, 2), "2\t");
}

TEST(Safety, NewDiskIdsNeverNameTablesInTheFolder) {
    TTemp_Catalogue cat;
    Make_Sample();
    // cd.dat lost the last disk's row; its tables are the only copy of it.
    ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(3)));
    DM().CD_T.Delete();
    Save_Disks();
    const std::string tables = test::Read_File(cat.Dir().Path() / "folders_3.dat");
    Close_Catalogue();
    Load_Catalogue();
    EXPECT_EQ(Add_Disk("four", 1, 4), 4);
    EXPECT_EQ(test::Read_File(cat.Dir().Path() / "folders_3.dat"), tables);
}

TEST(Safety, TemporariesOfKilledWritesGoAtTheNextWriteOnly) {
    TTemp_Catalogue cat;
    Make_Sample();
    Close_Catalogue();
    test::Write_File(cat.Dir().Path() / ".cd.dat.tmp999_1", "half");
    Load_Catalogue();
    EXPECT_TRUE(cat.Exists(".cd.dat.tmp999_1")) << "reading leaves it";
    Rename_Disk("renamed", 1);
    EXPECT_FALSE(cat.Exists(".cd.dat.tmp999_1"));
}

TEST(Safety, AFullDiskDuringAnAddLeavesNothingBehind) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    Make_Sample();
    // The sizes of the add's writes, in their order: folder table, file table, group table, disk
    // table (the one that makes the change).
    const int32_t measured = Add_Disk("full", 1, 9);
    std::vector<uint64_t> sizes;
    for (const std::string& name :
         {"folders_" + std::to_string(measured) + ".dat", "files_" + std::to_string(measured) + ".dat",
          std::string("group.dat"), std::string("cd.dat")})
        sizes.push_back(fs::file_size(cat.Dir().Path() / name));
    ASSERT_TRUE(Delete_Disk(measured));
    const auto before = Snapshot(cat.Dir().Path());
    THeading_Info group;
    uint64_t budget = 0;
    for (size_t write = 0; write < 4; budget += sizes[write++]) {
        {
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            io.Fail_After(budget + 10);
            EXPECT_THROW(Add_Disk("full", 1, 9), std::exception) << write;
        }
        Close_Catalogue();
        Load_Catalogue();
        EXPECT_EQ(Find_Disk_By_Serial(9), -1) << write;
        ASSERT_TRUE(Read_Heading_Info(1, group));
        EXPECT_EQ(group.Disk_Count, 1) << write;
        // A group file written before the disk table failed holds totals that the load recomputes
        // (the full disk let it be written, but not written back).
        auto after = Snapshot(cat.Dir().Path()), expected = before;
        if (write == 3) after.erase("group.dat"), expected.erase("group.dat");
        EXPECT_EQ(after, expected) << write;
    }
    // Only the search index left to write: the disk is stored, and its group counts it.
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Fail_After(budget + 10);
        EXPECT_GT(Add_Disk("full", 1, 9), 0);
        // The disk's search index, a cache that the next search makes.
        EXPECT_EQ(io.Writes_Failed(), 1);
    }
    Close_Catalogue();
    Load_Catalogue();
    ASSERT_TRUE(Read_Heading_Info(1, group));
    EXPECT_EQ(group.Disk_Count, 2);
    EXPECT_GT(Find_Disk_By_Serial(9), 0);
}

TEST(Safety, ADiskWhoseTablesAreMissingCanStillBeDeleted) {
    TTemp_Catalogue cat;
    TScripted_Dialogs dialogs;
    Make_Sample();
    fs::remove(cat.Dir().Path() / "folders_2.dat");
    fs::remove(cat.Dir().Path() / "files_2.dat");
    EXPECT_TRUE(Delete_Disk(2));
    EXPECT_TRUE(dialogs.Errors.empty());
    T_Disk_Params params;
    EXPECT_FALSE(Read_Disk_Params(2, params));
}

// Each catalogue operation, killed before each of its renames and unlinks in turn: the catalogue
// loads whole, its derived figures agree with its disks, every disk that was not being deleted is
// there with its content, and the repair leaves nothing for the check to find.
TEST(Safety, AKillBeforeAnyRenameOrUnlinkLosesNothing) {
    const std::vector<std::pair<std::string, std::function<void()>>> operations = {
        {"add", [] { Add_Disk("new", 2, 7); }},
        {"replace", [] { Add_Disk("new", 2, 3, 3, "b"); }},
        {"rename disk", [] { Rename_Disk("renamed", 2); }},
        {"edit disk",
         [] {
             T_Disk_Params params;
             Read_Disk_Params(1, params);
             params.Heading_ID = 2;
             params.Descript = "moved";
             Write_Disk_Params(1, params);
             Move_Disk_To_Group(params, 1);
             Save_Disks();
         }},
        {"delete disk", [] { Delete_Disk(2); }},
        {"move disk", [] { Move_Disk_Command(1, 2); }},
        {"add group", [] { Append_Group("G"); }},
        {"rename group", [] { Rename_Group("R", 2); }},
        {"delete group",
         [] {
             const int32_t id = Append_Group("Empty");
             Delete_Group(id);
         }},
    };
    for (const auto& [name, operation] : operations) {
        for (int steps = 0;; ++steps) {
            TTemp_Catalogue cat;
            TScripted_Dialogs dialogs;
            dialogs.Confirms.assign(4, true);
            Make_Sample();
            std::map<int32_t, std::string> contents;
            for (int32_t id : {1, 2, 3})
                contents[id] = test::Read_File(cat.Dir().Path() / ("files_" + std::to_string(id) + ".dat"));
            bool killed = false;
            {
                TFailing_File_IO io;
                TFile_IO_Scope scope(io);
                io.Kill_After(steps);
                try {
                    operation();
                } catch (const std::exception&) {
                }
                killed = io.Killed();
            }
            const std::string where = name + ", killed after " + std::to_string(steps) + " steps";
            Close_Catalogue();
            Load_Catalogue();
            EXPECT_TRUE(Catalogue_Load_Problems().empty()) << where;
            // Group totals as the disks give them (recomputed in memory when the files disagree).
            for (TOutline_Group& g : Catalogue_Outline()) {
                THeading_Info info;
                ASSERT_TRUE(Read_Heading_Info(g.Id, info));
                EXPECT_EQ(info.Disk_Count, static_cast<int32_t>(g.Disks.size())) << where;
            }
            int disks_in_groups = 0;
            for (TOutline_Group& g : Catalogue_Outline()) disks_in_groups += static_cast<int>(g.Disks.size());
            EXPECT_EQ(disks_in_groups, DM().CD_T.RecordCount()) << where << ": a disk of no group";
            for (const auto& [id, bytes] : contents) {
                T_Disk_Params params;
                if (name == "delete disk" && id == 2) continue;
                if (name == "replace" && id == 3 &&
                    (!Read_Disk_Params(3, params) || !cat.Exists("files_3.dat"))) {
                    // Replaced: its successor's tables are stored, as a disk or, killed before the
                    // disk table was written, as tables the repair takes back.
                    EXPECT_TRUE(cat.Exists("files_4.dat")) << where;
                    continue;
                }
                ASSERT_TRUE(Read_Disk_Params(id, params)) << where << ": disk " << id;
                EXPECT_EQ(test::Read_File(cat.Dir().Path() / ("files_" + std::to_string(id) + ".dat")), bytes)
                    << where << ": disk " << id;
            }
            Repair_Catalogue();
            EXPECT_TRUE(Check_Catalogue(true).empty())
                << where << ": " << ::testing::PrintToString(Texts(Check_Catalogue(true)));
            EXPECT_TRUE(Repair_Catalogue().empty()) << where;
            if (!killed) break;
        }
    }
}

TEST(Safety, CheckFindsEveryKindOfDamageAndRepairMendsItOnce) {
    test::TTemp_Dir dir;
    const std::string db = dir.Str();
    {
        TTemp_Catalogue cat;
        Set_DB_Path(db);
        Make_Sample();
        // Disk 3's row lost, disk 2 in a group that is gone, group 1's totals off.
        ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(3)));
        DM().CD_T.Delete();
        ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(2)));
        DM().CD_T.Edit();
        DM().CD_THeading_ID->SetAsInteger(77);
        DM().CD_T.Post();
        Save_Disks();
        Add_To_Group_Totals(1, 5);
        // A folder of disk 1 with a wrong size.
        TDm_Disk* module = Get_Disk_Module(1);
        ASSERT_TRUE(module && module->Folders_T.Locate("ID", TKey_Value(1)));
        module->Folders_T.Edit();
        module->Set_Folder_Size(1);
        module->Folders_T.Post();
        module->Folders_T.SaveToFile(Folders_File_Name(1));
        Close_Catalogue();
    }
    test::Write_File(dir.Path() / ".group.dat.tmp1_1", "x");
    std::string cd = test::Read_File(dir.Path() / "cd.dat");
    test::TCli_Run run = test::Run_Cli(db, {"check"});
    EXPECT_EQ(run.Status, 1);
    for (const char* expected :
         {"disk 2\tbelongs to no group", "folders_3.dat\ta table file of no disk",
          "files_3.dat\ta table file of no disk", "group 1 \"Common\"\trecords 2 disks",
          "disk 1 folder 1\tits size and counts differ", ".group.dat.tmp1_1\ta temporary"})
        EXPECT_NE(run.Out.find(expected), std::string::npos) << expected << "\n" << run.Out;

    run = test::Run_Cli(db, {"repair"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("Recovered disk 3"), std::string::npos) << run.Out;
    run = test::Run_Cli(db, {"check"});
    EXPECT_EQ(run.Status, 0) << run.Out;
    run = test::Run_Cli(db, {"disks"});
    EXPECT_NE(run.Out.find("3\t3\tRecovered disk 3\t"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("2\t3\ttwo\t"), std::string::npos) << run.Out;
    run = test::Run_Cli(db, {"groups"});
    EXPECT_NE(run.Out.find("3\tRecovered\t2\t"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("1\tCommon\t1\t1000\t"), std::string::npos) << run.Out;

    const auto after = Snapshot(dir.Path());
    run = test::Run_Cli(db, {"repair"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Snapshot(dir.Path()), after);

    // A damaged disk table is copied aside before it is rewritten.
    std::string files = test::Read_File(dir.Path() / "files_1.dat");
    test::Write_File(dir.Path() / "files_1.dat", files.substr(0, files.size() - 3));
    EXPECT_EQ(test::Run_Cli(db, {"check"}).Status, 1);
    EXPECT_EQ(test::Run_Cli(db, {"repair"}).Status, 0);
    EXPECT_EQ(test::Read_File(dir.Path() / "files_1.dat.damaged"), files.substr(0, files.size() - 3));
    EXPECT_EQ(test::Run_Cli(db, {"check"}).Status, 0);
}

TEST(Safety, LoopsAndLostParentsAreFoundAndHungFromTheRoot) {
    TTemp_Catalogue cat;
    Make_Sample();
    TDm_Disk* module = Get_Disk_Module(1);
    ASSERT_NE(module, nullptr);
    // Folder 1 "docs" made a child of its own child 2 "deep": the walk meets the loop at 2.
    ASSERT_TRUE(module->Folders_T.Locate("ID", TKey_Value(1)));
    module->Folders_T.Edit();
    module->Folders_TParent_ID->SetAsInteger(2);
    module->Folders_T.Post();
    module->Folders_T.SaveToFile(Folders_File_Name(1));
    Drop_All_Disk_Modules();
    const std::vector<std::string> found = Texts(Check_Catalogue(true));
    EXPECT_NE(std::find(found.begin(), found.end(), "disk 1 folder 2: its parents form a loop"), found.end())
        << ::testing::PrintToString(found);
    EXPECT_TRUE(Check_Catalogue(false).empty()) << "the quick check reads no disk tables";
    EXPECT_FALSE(Repair_Catalogue().empty());
    EXPECT_TRUE(Check_Catalogue(true).empty()) << ::testing::PrintToString(Texts(Check_Catalogue(true)));
}

TEST(Safety, FoldersWithoutAValidOrWithADuplicateIdGetNewOnesAndNoneIsLost) {
    TTemp_Catalogue cat;
    Make_Sample();
    auto set_id = [](int32_t disk, int rec_no, int32_t id) {
        TDm_Disk* module = Get_Disk_Module(disk);
        ASSERT_NE(module, nullptr);
        module->Folders_T.SetRecNo(rec_no);
        module->Folders_T.Edit();
        module->Folders_TID->SetAsInteger(id);
        module->Folders_T.Post();
        module->Folders_T.SaveToFile(Folders_File_Name(disk));
    };
    // Disk 1: the second folder takes the first one's id. Disk 2: the first folder an id that is
    // no id.
    const int folders = Get_Disk_Module(1)->Folders_T.RecordCount();
    ASSERT_GE(folders, 2);
    Get_Disk_Module(1)->Folders_T.First();
    set_id(1, 2, Get_Disk_Module(1)->Folders_TID->AsInteger());
    set_id(2, 1, -5);
    Drop_All_Disk_Modules();
    const std::vector<std::string> found = Texts(Check_Catalogue(true));
    for (const char* expected : {"more than one folder", "no valid id"})
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& f) { return f.find(expected) != std::string::npos; }))
            << expected << ": " << ::testing::PrintToString(found);

    const std::vector<std::string> done = Repair_Catalogue();
    EXPECT_EQ(
        std::count_if(done.begin(), done.end(),
                      [](const std::string& d) { return d.find("given new ids") != std::string::npos; }),
        2)
        << ::testing::PrintToString(done);
    EXPECT_TRUE(Check_Catalogue(true).empty()) << ::testing::PrintToString(Texts(Check_Catalogue(true)));
    EXPECT_TRUE(Repair_Catalogue().empty());
    Drop_All_Disk_Modules();
    for (int32_t disk : {1, 2}) {
        TDm_Disk* module = Get_Disk_Module(disk);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->Folders_T.RecordCount(), folders);
        std::set<int32_t> ids;
        for (module->Folders_T.First(); !module->Folders_T.Eof(); module->Folders_T.Next())
            EXPECT_TRUE(module->Folders_TID->AsInteger() > 0 &&
                        ids.insert(module->Folders_TID->AsInteger()).second);
    }
}

TEST(Hostile, TheLastIdIsGivenOnceAndTheNextRecordIsRefused) {
    TMem_Table table;
    TField* id = table.Add_Field("Id", ftAutoInc);
    TField* name = table.Add_Field("Name", ftString, 10);
    table.Open();
    table.Append();
    id->SetAsInteger(std::numeric_limits<int32_t>::max() - 1);
    table.Post();
    table.Append();
    table.Post();
    EXPECT_EQ(id->AsInteger(), std::numeric_limits<int32_t>::max());
    table.Append();
    name->SetAsString("one more");
    try {
        table.Post();
        FAIL() << "a record past the last id was posted";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("No id is left"), std::string::npos) << e.what();
    }
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST(Hostile, DatesOutsideTheCalendarReadAsInvalidAndShowEmpty) {
    TMem_Table table;
    TField* when = table.Add_Field("When", ftDateTime);
    table.Open();
    for (double stored : {1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), -5.0, 4e14}) {
        std::vector<uint8_t> image;
        table_format::Write_Header(image, 1);
        table_format::Write_Descriptor(image, 8, table_format::code_DateTime, "When");
        image.push_back(1);
        const auto* b = reinterpret_cast<const uint8_t*>(&stored);
        image.insert(image.end(), b, b + 8);
        table.LoadFromStream(image);
        ASSERT_EQ(table.RecordCount(), 1);
        EXPECT_FALSE(Is_Valid_Date_Time(when->AsDateTime())) << stored;
        EXPECT_EQ(Date_Time_Str(when->AsDateTime()), "") << stored;
        EXPECT_FALSE(Is_Valid_Date_Time(table.DateTime_At(when, 0))) << stored;
    }
    // An invalid value is never stored as some date: it stays invalid.
    table.Append();
    when->SetAsDateTime(std::nan(""));
    table.Post();
    EXPECT_EQ(Date_Time_Str(when->AsDateTime()), "");
}

TEST(Hostile, HugeOrRepeatedFieldListsLoadInOnePassOrAreRefused) {
    TMem_Table table;
    TField* name = table.Add_Field("Name", ftString, 10);
    table.Open();
    // Thousands of fields of one name: the first one counts, read in one pass.
    std::vector<uint8_t> image;
    table_format::Write_Header(image, table_format::Max_Fields);
    for (int i = 0; i < table_format::Max_Fields; ++i)
        table_format::Write_Descriptor(image, 11, table_format::code_String, "Name");
    for (int i = 0; i < table_format::Max_Fields; ++i) {
        const std::string text = i == 0 ? "first" : "other";
        const int32_t len = int32_t(text.size() + 1);
        image.insert(image.end(), reinterpret_cast<const uint8_t*>(&len),
                     reinterpret_cast<const uint8_t*>(&len) + 4);
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
    }
    table.LoadFromStream(image);
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(name->AsString(), "first");
    EXPECT_TRUE(table.Last_Load_Whole());

    // 80,000 declared fields: refused whole, with the reason.
    image.clear();
    table_format::Write_Header(image, 80000);
    for (int i = 0; i < 80000; ++i)
        table_format::Write_Descriptor(image, 11, table_format::code_String, "Name");
    table.LoadFromStream(image);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.Last_Load_Whole());
    EXPECT_NE(table.Last_Load_Problem().find("80000 fields"), std::string::npos) << table.Last_Load_Problem();

    // A catalogue whose group file is such a file says so and keeps it.
    TTemp_Catalogue cat;
    test::Write_File(cat.Dir().Path() / "group.dat", std::string(image.begin(), image.end()));
    Load_Catalogue();
    ASSERT_EQ(Catalogue_Load_Problems().size(), 1u);
    EXPECT_NE(Catalogue_Load_Problems()[0].find("80000 fields"), std::string::npos);
    EXPECT_TRUE(cat.Writes.empty());
}

TEST(Hostile, RecordsFarSmallerThanTheirRowsAreRefusedBeforeAllocating) {
    TMem_Table table;
    table.Add_Field("ID", ftAutoInc, 0);
    table.Add_Field("Name", ftString, 255);
    table.Add_Field("Size", ftFloat, 0);
    table.Add_Field("Date", ftDateTime, 0);
    table.Open();
    // Only ID, stored one byte wide without has-value bytes: 4 MB of one-byte records would make
    // 4 million rows of every field.
    std::vector<uint8_t> image;
    const int32_t one = 1;
    image.insert(image.end(), reinterpret_cast<const uint8_t*>(&one),
                 reinterpret_cast<const uint8_t*>(&one) + 4);
    const uint8_t descriptor[] = {1, 0, 0, 0, uint8_t(table_format::code_AutoInc), 0, 3, 0, 'I', 'D', 0};
    image.insert(image.end(), std::begin(descriptor), std::end(descriptor));
    image.resize(image.size() + (4u << 20), 7);
    table.LoadFromStream(image);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.Last_Load_Whole());
    EXPECT_NE(table.Last_Load_Problem().find("bytes of memory"), std::string::npos)
        << table.Last_Load_Problem();

    // A few such records stay within the slack and load.
    image.resize(image.size() - (4u << 20) + 100);
    table.LoadFromStream(image);
    EXPECT_EQ(table.RecordCount(), 100);
    EXPECT_TRUE(table.Last_Load_Problem().empty());
}

TEST(Hostile, AFixedFieldOfNoWidthEndsTheReading) {
    TTemp_Catalogue cat;
    Make_Sample();
    // files_1.dat with its Folder_ID declared 0 bytes wide: no record can be read, nothing hangs.
    std::vector<uint8_t> image;
    table_format::Write_Header(image, 2);
    table_format::Write_Descriptor(image, 4, table_format::code_AutoInc, "ID");
    table_format::Write_Descriptor(image, 0, table_format::code_Integer, "Folder_ID");
    for (int i = 0; i < 4; ++i) image.push_back(1);
    test::Write_File(cat.Dir().Path() / "files_1.dat", std::string(image.begin(), image.end()));
    Close_Catalogue();
    const test::TCli_Run run = test::Run_Cli(cat.Dir().Str(), {"search", "a", "--disk", "1"});
    EXPECT_TRUE(run.Status == 0 || run.Status == 1) << run.Err;
    EXPECT_EQ(run.Out.find("a.txt"), std::string::npos) << run.Out;
}

TEST(Hostile, SettingsAndLanguageReadersTakeSmallRegularFilesOnly) {
    test::TTemp_Dir dir;
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        std::string text;
        EXPECT_EQ(Read_Small_File(path, 1 << 20, text), EINVAL) << path;
        EXPECT_TRUE(Load_Lng_File(path).Value("Info", "Codepage").empty()) << path;
        TIni_File ini(path);
        EXPECT_EQ(ini.Read_String("Options", "Lng_File", "none"), "none") << path;
    }
    const std::string big = dir.File("big.ini");
    test::Write_File(big, "[Options]\nLng_File=x\n" + std::string(5 << 20, ';'));
    std::string text;
    EXPECT_EQ(Read_Small_File(big, 4 << 20, text), EFBIG);
    EXPECT_EQ(TIni_File(big).Read_String("Options", "Lng_File", "none"), "none");
}

} // namespace
} // namespace zavrin
