// Every writing command, with a write failing at each of its steps in turn: the user is told that
// nothing changed, and nothing did: the tables in memory, the tree and the files are as before the
// command, and the catalogue loads so again.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "archive/U_CD_Archive.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;
using test::TNode;

class TEvents_Count : public TCatalogue_Events {
public:
    TEvents_Count() { Set_Catalogue_Events(this); }
    ~TEvents_Count() override { Set_Catalogue_Events(nullptr); }
    void Add_Group_Node(const std::string&, int32_t) override { ++Count; }
    void Remove_Disk_Node(int32_t, int32_t) override { ++Count; }
    void Add_Disk_Node_To_Group(int32_t, int32_t, const std::string&, int32_t) override { ++Count; }
    int Count = 0;
};

// Every value of every row of a table, in storage order.
std::vector<std::string> Rows(TMem_Table& table) {
    std::vector<std::string> rows;
    for (int pos = 0, n = table.Storage_Count(); pos < n; ++pos) {
        std::string row;
        for (int f = 1; f < table.FieldCount(); ++f) {
            const TField* field = table.Fields(f);
            if (field->Is_Memo_Like() || field->DataType() == ftString)
                row += std::string(table.String_At(field, pos));
            else if (field->DataType() == ftFloat || field->DataType() == ftDateTime ||
                     field->DataType() == ftDate)
                row += std::to_string(table.Float_At(field, pos));
            else
                row += std::to_string(table.Integer_At(field, pos));
            row += '|';
        }
        rows.push_back(row);
    }
    return rows;
}

struct TMemory_State {
    std::vector<std::string> Groups, Disks;
    bool operator==(const TMemory_State&) const = default;
};

TMemory_State Memory_State() {
    return {Rows(DM().Heading_T), Rows(DM().CD_T)};
}

// The catalogue folder's files with their bytes (the search index's sub-folder is a cache).
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = test::Read_File(entry.path());
    return files;
}

T_Disk_Params Scan_Params(const std::string& name, int32_t serial, int32_t group) {
    T_Disk_Params params;
    params.Name = name;
    params.Heading_ID = group;
    params.CD_SN = serial;
    params.Used_Size = 1000 * serial;
    params.Path = "/media/test/";
    return params;
}

int32_t Add_Through_Flow(T_Disk_Params params) {
    test::TMemory_Medium medium(
        TNode::Root({TNode::Folder("docs", {TNode::File("a.txt", 100)}), TNode::File("b", 5)}));
    test::TCounting_Progress progress;
    TScan_Run run = Scan_Source(&medium, progress);
    return Store_Added_Disk(params, run, [] { return true; });
}

// Groups 1 and "Films" (2) with disks 1, 2 and 3, and the empty group "Empty" (3).
void Make_Sample() {
    Load_Catalogue();
    const int32_t films = Append_Group("Films");
    Append_Group("Empty");
    Add_Through_Flow(Scan_Params("one", 1, 1));
    Add_Through_Flow(Scan_Params("two", 2, films));
    Add_Through_Flow(Scan_Params("three", 3, films));
}

// What a command may need besides the catalogue folder: a place outside it for an archive.
struct TPlace {
    fs::path Db, Archive;
};

struct TCommand {
    std::string Name;
    std::function<void(const TPlace&)> Run;
    // Brings the sample catalogue to the state the command starts from.
    std::function<void(const TPlace&)> Prepare = [](const TPlace&) {};
    // Failed at each write, or only at each rename: a table written by the file layer's replace
    // turns every failure of its own writes into the one error its rename gives.
    bool Every_Write = false;
};

// A catalogue that needs repair in every way the repair writes: a disk row lost (its tables come
// back as a disk), the group file cut short and a disk's file table cut short (both kept as
// copies and rewritten), a temporary of an interrupted write (dropped).
void Damage(const TPlace& place) {
    ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(3)));
    DM().CD_T.Delete();
    Save_Disks();
    Close_Catalogue();
    for (const char* name : {"group.dat", "files_1.dat"}) {
        std::string bytes = test::Read_File(place.Db / name);
        bytes.resize(bytes.size() - 3);
        test::Write_File(place.Db / name, bytes);
    }
    test::Write_File(place.Db / ".cd.dat.tmp999_1", "half");
    Load_Catalogue();
}

// Adapts the commands that take no place.
std::function<void(const TPlace&)> Plain(std::function<void()> run) {
    return [run = std::move(run)](const TPlace&) { run(); };
}

const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"add", Plain([] { Add_Through_Flow(Scan_Params("new", 7, 2)); })},
        {"update", Plain([] {
             T_Disk_Params params = Scan_Params("two again", 2, 2);
             params.Id = 2;
             Add_Through_Flow(params);
         })},
        {"delete disk", Plain([] { Delete_Disk_Command(2); })},
        {"rename disk", Plain([] { Rename_Disk("renamed", 2); })},
        {"move disk", Plain([] { Move_Disk_Command(1, 2); })},
        {"add group", Plain([] { Add_Group("G"); })},
        {"rename group", Plain([] { Rename_Group("R", 2); })},
        {"delete group", Plain([] { Delete_Group_Command(3); })},
        {"properties", Plain([] {
             T_Disk_Params params;
             Read_Disk_Params(1, params);
             params.Heading_ID = 2;
             params.Name = "moved";
             params.Descript = "moved to films";
             Store_Disk_Properties(params, 1);
         })},
        // The archive holds the sample; the catalogue has changed since.
        {"restore",
         [](const TPlace& place) {
             // As the programs do: the caller reloads a replaced catalogue; a refusal was shown.
             if (Unpack_Catalogue(place.Archive.string())) Load_Catalogue();
         },
         [](const TPlace& place) {
             Pack_Catalogue(place.Archive.string());
             Rename_Group("Renamed since", 2);
             Delete_Disk_Command(1);
         },
         true},
        {"repair", Plain([] { Repair_Catalogue(); }), Damage, true},
    };
    return commands;
}

// A passing fault (only that write fails) and a lasting one (every write from it on fails, so
// not even the group file can be written back: the load recomputes its totals).
enum class TFault { Passing, Lasting };

// The work folders a failed command must not leave beside the catalogue folder.
std::vector<std::string> Beside(const fs::path& db) {
    std::vector<std::string> found;
    const std::string prefix = "." + db.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(db.parent_path()))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path().filename());
    return found;
}

TEST(Failed_Writes, EveryCommandFailingAtAnyWriteChangesNothingAndSaysSo) {
    for (TFault fault : {TFault::Passing, TFault::Lasting}) {
        for (const TCommand& command : Commands()) {
            for (int write = 1;; ++write) {
                const std::string where = command.Name + ", write " + std::to_string(write) +
                                          (fault == TFault::Passing ? " fails" : " and later fail");
                test::TTemp_Catalogue cat;
                test::TTemp_Dir elsewhere;
                const TPlace place{cat.Dir().Path(), elsewhere.Path() / "sample.kva"};
                test::TScripted_Dialogs dialogs;
                dialogs.Confirms.assign(4, true);
                Make_Sample();
                command.Prepare(place);
                const TMemory_State before = Memory_State();
                const std::vector<std::string> problems_before = Catalogue_Load_Problems();
                const auto files_before = Files(cat.Dir().Path());
                TEvents_Count events;
                std::string failure;
                {
                    TFailing_File_IO io;
                    TFile_IO_Scope scope(io);
                    if (command.Every_Write && fault == TFault::Passing)
                        io.Fail_Only_Operation(write);
                    else if (command.Every_Write)
                        io.Fail_Operations_After(write - 1);
                    else if (fault == TFault::Passing)
                        io.Fail_Only_Rename(write);
                    else
                        io.Fail_Renames_After(write - 1);
                    try {
                        command.Run(place);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    }
                }
                // Told in a message box rather than by an error thrown to the caller.
                if (failure.empty() && !dialogs.Errors.empty()) failure = dialogs.Errors.back();
                if (failure.empty()) {
                    // Past the command's last write that matters: it went through.
                    EXPECT_GT(write, 1) << where;
                    EXPECT_NE(Memory_State(), before) << where;
                    break;
                }
                EXPECT_NE(failure.find(Nothing_Changed_Text()), std::string::npos)
                    << where << ": " << failure;
                EXPECT_EQ(events.Count, 0) << where << ": the tree was told of a change";
                EXPECT_EQ(Memory_State(), before) << where;
                EXPECT_EQ(Beside(place.Db), std::vector<std::string>{}) << where;
                auto files_after = Files(cat.Dir().Path());
                if (fault == TFault::Lasting) {
                    files_after.erase("group.dat");
                    auto expected = files_before;
                    expected.erase("group.dat");
                    EXPECT_EQ(files_after, expected) << where;
                } else {
                    EXPECT_EQ(files_after, files_before) << where;
                }
                Close_Catalogue();
                Load_Catalogue();
                EXPECT_EQ(Catalogue_Load_Problems(), problems_before) << where;
                EXPECT_EQ(Memory_State(), before) << where << ", loaded again";
                ASSERT_LT(write, 200) << where << ": the command never went through";
            }
        }
    }
}

// After a refused change the next one stores only itself: nothing refused comes back with it.
TEST(Failed_Writes, ARefusedChangeIsNotWrittenByTheNextOne) {
    test::TTemp_Catalogue cat;
    test::TScripted_Dialogs dialogs;
    Make_Sample();
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Fail_Only_Rename(1);
        EXPECT_THROW(Rename_Group("refused", 2), std::exception);
        io.Fail_Only_Rename(2);
        T_Disk_Params params;
        Read_Disk_Params(1, params);
        params.Name = "refused too";
        params.Heading_ID = 2;
        EXPECT_THROW(Store_Disk_Properties(params, 1), std::exception);
    }
    Rename_Group("Other", 3);
    Rename_Disk("fine", 3);
    Close_Catalogue();
    Load_Catalogue();
    const auto outline = Catalogue_Outline();
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[1].Name, "Films");
    EXPECT_EQ(outline[2].Name, "Other");
    ASSERT_EQ(outline[0].Disks.size(), 1u);
    EXPECT_EQ(outline[0].Disks[0].Name, "one");
    EXPECT_EQ(Read_Disk_Name(3), "fine");
}

// The repair mends file after file; a failed write stops it with the error, leaves a catalogue
// that loads, and the next repair finishes the work.
TEST(Failed_Writes, ARepairStoppedByAFailedWriteIsFinishedByTheNext) {
    for (int write = 1;; ++write) {
        const std::string where = "repair, write " + std::to_string(write) + " fails";
        test::TTemp_Catalogue cat;
        test::TScripted_Dialogs dialogs;
        Make_Sample();
        Close_Catalogue();
        // A disk row lost (its tables come back as a disk) and a group file cut short.
        Load_Catalogue();
        ASSERT_TRUE(DM().CD_T.Locate("Id", TKey_Value(3)));
        DM().CD_T.Delete();
        Save_Disks();
        Close_Catalogue();
        std::string groups = test::Read_File(cat.Dir().Path() / "group.dat");
        groups.resize(groups.size() - 3);
        test::Write_File(cat.Dir().Path() / "group.dat", groups);
        bool failed = false;
        {
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            io.Fail_Only_Rename(write);
            try {
                Repair_Catalogue();
            } catch (const std::exception&) {
                failed = true;
            }
        }
        Close_Catalogue();
        Load_Catalogue();
        if (!failed) {
            EXPECT_TRUE(Check_Catalogue(true).empty()) << where;
            break;
        }
        Repair_Catalogue();
        EXPECT_TRUE(Check_Catalogue(true).empty()) << where;
        EXPECT_EQ(DM().CD_T.RecordCount(), 3) << where << ": the lost disk is back";
        ASSERT_LT(write, 20) << where;
    }
}

// The repair switches in a whole new folder: what it does not mend must come along unchanged,
// the tables it does not touch without being rewritten, and the damaged files kept as copies.
TEST(Failed_Writes, ARepairCarriesOverAllItDoesNotMend) {
    test::TTemp_Catalogue cat;
    test::TTemp_Dir elsewhere;
    const TPlace place{cat.Dir().Path(), elsewhere.Path() / "unused.kva"};
    test::TScripted_Dialogs dialogs;
    Make_Sample();
    Damage(place);
    const std::string damaged_groups = test::Read_File(place.Db / "group.dat");
    test::Write_File(place.Db / "notes.txt", "mine");
    fs::create_directories(place.Db / "sub" / "deep");
    test::Write_File(place.Db / "sub" / "deep" / "x", "deep");
    fs::create_symlink("notes.txt", place.Db / "link");
    const auto inode = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t untouched = inode(place.Db / "files_2.dat");

    EXPECT_FALSE(Repair_Catalogue().empty());
    EXPECT_EQ(test::Read_File(place.Db / "notes.txt"), "mine");
    EXPECT_EQ(test::Read_File(place.Db / "sub" / "deep" / "x"), "deep");
    EXPECT_EQ(fs::read_symlink(place.Db / "link"), "notes.txt");
    EXPECT_EQ(inode(place.Db / "files_2.dat"), untouched);
    EXPECT_EQ(test::Read_File(place.Db / "group.dat.damaged"), damaged_groups);
    EXPECT_TRUE(fs::exists(place.Db / "files_1.dat.damaged"));
    EXPECT_FALSE(fs::exists(place.Db / ".cd.dat.tmp999_1"));
    EXPECT_EQ(Beside(place.Db), std::vector<std::string>{});
    std::vector<TFinding> findings = Check_Catalogue(true);
    std::erase_if(findings, Is_Beside_The_Tables); // notes.txt, sub and link are the user's
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(DM().CD_T.RecordCount(), 3); // the lost disk is back
}

} // namespace
} // namespace zavrin
