// The command-line tool as a user runs it: output, exit status and messages.

#include "Test_Support.h"

#include "U_CD_Lock.h"
#include "store/U_CD_Mem_Table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zavrin {
namespace {

using TRun = test::TCli_Run;

// Each call goes through test::Run_Cli with the same catalogue folder, so the steps of a test
// build on what earlier calls stored under db.
TRun Cli(const std::string& db, const std::vector<std::string>& words) {
    return test::Run_Cli(db, words);
}

// The steps lean on one another: group-add prints the new id, and that 2 is the one renamed,
// looked up in the dump and deleted.
TEST(Cli, GroupsAndDisksRoundTrip) {
    test::TTemp_Dir dir;
    std::string db = (dir.Path() / "DB").string();
    TRun run = Cli(db, {"groups"});
    EXPECT_EQ(run.Status, 1) << "a missing catalogue folder is not made by reading";

    run = Cli(db, {"group-add", "Films"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "2\n"); // "Common" came first
    run = Cli(db, {"group-rename", "2", "Movies"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    run = Cli(db, {"groups"});
    ASSERT_EQ(run.Status, 0);
    // The closing tab pins the zeros as complete columns and leaves whatever follows them open.
    EXPECT_NE(run.Out.find("1\tCommon\t0\t0\t"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("2\tMovies\t0\t0\t"), std::string::npos) << run.Out;

    run = Cli(db, {"dump", db + "/group.dat"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Only the first line is compared: a field is described as #field, name, type and size,
    // tab-separated. Without a line break find returns npos and substr yields the whole output, so
    // the check fails with readable text.
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "#field\tId\tftAutoInc\t4");
    EXPECT_NE(run.Out.find("Id\tName\tCreate_Date\tDisk_Count\tDisks_Size\tParent\n"), std::string::npos);
    // The leading line break ties the 2 to the start of a row; an id such as 12 could not match.
    EXPECT_NE(run.Out.find("\n2\tMovies\t"), std::string::npos);

    run = Cli(db, {"group-del", "2"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Cli(db, {"groups"}).Out.find("Movies"), std::string::npos);
}

// Every row of a dump keeps all its columns, and values that differ print differently.
TEST(Cli, DumpEscapesControlBytes) {
    test::TTemp_Dir dir;
    TMem_Table t;
    TField* name = t.Add_Field("Name", ftString, 20);
    TField* note = t.Add_Field("Note", ftMemo);
    t.Open();
    // The first two names are the hard pair: a real tab must print as a\tb, while a typed
    // backslash and t must print as a\\tb. The explicit length 3 keeps the zero byte, at which a
    // plain literal would end.
    const std::pair<std::string, std::string> rows[] = {
        {"a\tb", std::string("x\0y", 3)}, {"a\\tb", "line\nbreak\r"}, {"bell\x07", "del\x7F|\x1B[31m"}};
    for (const auto& [n, m] : rows) {
        t.Append();
        name->SetAsString(n);
        note->SetAsString(m);
        t.Post();
    }
    const std::string file = (dir.Path() / "t.dat").string();
    t.SaveToFile(file);
    TRun run = Cli((dir.Path() / "DB").string(), {"dump", file});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The header and all three rows are matched as one block, so a lost column, a raw line break
    // or a row out of order breaks the match.
    EXPECT_NE(run.Out.find("\nName\tNote\n"
                           "a\\tb\tx\\0y\n"
                           "a\\\\tb\tline\\nbreak\\r\n"
                           "bell\\x07\tdel\\x7F|\\x1B[31m\n"),
              std::string::npos)
        << run.Out;
}

// Names and labels come from anyone's media: no escape sequence or line break from them reaches
// the terminal, in the report or in a message.
TEST(Cli, ControlCharactersFromNamesNeverReachTheTerminal) {
    test::TTemp_Dir dir;
    std::string db = (dir.Path() / "DB").string();
    // ESC[2J clears a terminal, and ESC]0; up to the BEL byte sets its window title. Both start
    // with a control byte, so making that byte visible is enough to disarm them.
    const std::string hostile = "\x1B[2J\x1B]0;PWNED\x07";
    ASSERT_EQ(Cli(db, {"group-add", hostile}).Status, 0);
    ASSERT_EQ(Cli(db, {"group-add", "two\nlines"}).Status, 0);
    TRun run = Cli(db, {"report"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.find('\x1B'), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find('\x07'), std::string::npos) << run.Out;
    // Only the control bytes are rewritten: ESC becomes the four characters \x1B, while the
    // bracket and letters after it stay as they were.
    EXPECT_NE(run.Out.find(" | \\x1B[2J\\x1B]0;PWNED\\x07"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(" | two\\nlines"), std::string::npos) << run.Out;
    // title, empty line, header, Common and the two groups
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 6) << run.Out;

    // The unknown word is quoted back in the message, so error output needs the same escaping as
    // the report.
    run = Cli(db, {"frobnicate" + hostile});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err.find('\x1B'), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("frobnicate\\x1B[2J"), std::string::npos) << run.Err;
}

TEST(Cli, BadInputGivesAMessageAndAFailureStatus) {
    test::TTemp_Dir dir;
    std::string db = (dir.Path() / "DB").string();
    // The catalogue must exist first, or the id cases would fail on the missing folder instead of
    // on the id.
    ASSERT_EQ(Cli(db, {"group-add", "G"}).Status, 0);
    struct TCase {
        std::vector<std::string> Words;
        int Status;
        const char* Message;
    };
    // Status 2 means the command line itself is malformed, status 1 that a well-formed request
    // cannot be met. So x7 gives 2 because it is no number, while 7 parses and gives 1 because no
    // such group exists.
    const TCase cases[] = {
        {{"group-rename", "7", "x"}, 1, "no group with id 7"},
        {{"group-rename", "x7", "x"}, 2, "whole number"},
        {{"disk-del", "3"}, 1, "no disk with id 3"},
        {{"disk-move", "1"}, 2, "usage: zavrin-cli disk-move ID GROUP"},
        {{"dump", (dir.Path() / "missing.dat").string()}, 1, "no such file"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"disks", "--grop", "1"}, 2, "unknown option"},
        {{"disks", "--group", "9"}, 1, "no group with id 9"},
    };
    for (const auto& c : cases) {
        TRun run = Cli(db, c.Words);
        EXPECT_EQ(run.Status, c.Status) << c.Words[0];
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Words[0] << ": " << run.Err;
        EXPECT_TRUE(run.Out.empty()) << c.Words[0];
    }
}

TEST(Cli, DumpOfAForeignFileDoesNotCrash) {
    test::TTemp_Dir dir;
    // The lengths 4 and 23 are spelled out so that zero bytes inside the literal survive. Unlike a
    // missing file, which gives status 1, a file with unusable content still ends with 0.
    for (const std::string& bytes :
         {std::string(), std::string("Ver"), std::string("\xff\xff\xff\x7f", 4),
          std::string("Ver\0\0\0\0\0\0\xf0\x3f\x02\0\0\0\x05\0\0\0\x01\0\xff\x7f", 23)}) {
        test::Write_File(dir.Path() / "foreign.dat", bytes);
        TRun run = Cli((dir.Path() / "DB").string(), {"dump", (dir.Path() / "foreign.dat").string()});
        EXPECT_EQ(run.Status, 0) << run.Err;
    }
}

TEST(Cli, ACatalogueHeldByTheProgramIsNotChanged) {
    test::TTemp_Dir dir;
    std::string db = (dir.Path() / "DB").string();
    ASSERT_EQ(Cli(db, {"group-add", "G"}).Status, 0);
    {
        // The lock is held only to the end of this block. The group-add above has already made the
        // folder, so the refusal inside comes from the lock alone, and the same command succeeds
        // once the block is left.
        auto lock = TCatalogue_Lock::Try_Acquire(db);
        ASSERT_NE(lock, nullptr);
        TRun run = Cli(db, {"group-add", "H"});
        EXPECT_EQ(run.Status, 1);
        EXPECT_NE(run.Err.find("in use"), std::string::npos) << run.Err;
        EXPECT_EQ(Cli(db, {"groups"}).Status, 0) << "reading needs no lock";
    }
    EXPECT_EQ(Cli(db, {"group-add", "H"}).Status, 0);
}

} // namespace
} // namespace zavrin
