/*
 * Checks the catalogue report from its rows to its finished text. The fixture-based tests collect
 * rows from groups, disks and column flags, or straight from the catalogue tables, turn them into
 * lines and compare these exactly, padding included. They share one set of number and date
 * separators, put in place before each test and taken back after it, because the expected sizes
 * are spelled with them. The remaining tests check the text width that alignment rests on, the
 * command-line tool's output and exit codes, and the line ends of the saved file.
 */
#include "app/U_CD_Messages.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm.h"

#include "Test_Support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin {
namespace {

using TLines = std::vector<std::string>;

// Holds for these tests because they pass the date in as text, so the expected title does not
// depend on the day of the run.
const std::string Title = "Report generated at 01/02/2026 by Zavrin (Zavrin disk cataloguer, 2026)";

TLines Report(const std::vector<TReport_Group>& groups, const std::vector<TReport_Disk>& disks,
              const TReport_Columns& columns) {
    return Write_Report_Lines(Collect_Report_Rows(groups, disks, columns), "01/02/2026");
}

// The body of the report: what follows the title and the empty line.
TLines Body(const TLines& lines) {
    // Three is the least a report can have: the title, the empty line and the header, which is an
    // empty string when no column is chosen.
    EXPECT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], Title);
    EXPECT_EQ(lines[1], "");
    return TLines(lines.begin() + 2, lines.end());
}

// The format settings outlive a single test, so they are saved before being replaced and put back
// afterwards; otherwise later tests would inherit these separators.
class Report_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = Format_Settings();
        Set_Format_Settings({",", ".", "/", ":"});
    }
    void TearDown() override { Set_Format_Settings(Saved); }
    TFormat_Settings Saved;
};

TEST_F(Report_Test, FilmsAndMusicLineForLine) {
    // The column flags stand for group, disk, disk label and disk size, in that order; a fifth one
    // adds the files in archives.
    const auto lines = Report({{1, "Films"}, {2, "Music"}}, {{1, "Alien", "", 0}, {1, "Heat", "", 0}},
                              {true, true, false, false});
    // Music has no disk, yet keeps its row: its disk cell is filled with five blanks, the width of
    // "Alien", so the lines stay aligned.
    EXPECT_EQ(lines, (TLines{Title, "", " | Group | Disk ", " | Films | Alien", " | Films | Heat ",
                             " | Music |      "}));
}

TEST_F(Report_Test, FilesInArchivesColumnCountsMembersApartAndStaysEmptyWithoutThem) {
    TReport_Disk backup{1, "Backup", "", 700};
    // The pair is a member count and a total in bytes, shown as "1,234 (5.00 Gb)". The LL is
    // needed because 5 << 30 does not fit a 32-bit int.
    backup.Archive_Members = {1234, 5LL << 30};
    const auto lines =
        Report({{1, "Films"}}, {backup, {1, "Alien", "", 0}}, {false, true, false, false, true});
    EXPECT_EQ(Body(lines), (TLines{" | Disk   | Files in archives", " | Backup | 1,234 (5.00 Gb)",
                                   " | Alien  |                "}));
}

struct TEdge_Case {
    const char* What;
    std::vector<TReport_Group> Groups;
    std::vector<TReport_Disk> Disks;
    TReport_Columns Columns;
    TLines Expected; // after the title and the empty line
};

// Deriving from the fixture gives each case the same separators; WithParamInterface adds GetParam
// without bringing in a second Test base.
class Report_Edges : public Report_Test, public ::testing::WithParamInterface<TEdge_Case> {};

TEST_P(Report_Edges, Lines) {
    const TEdge_Case& c = GetParam();
    EXPECT_EQ(Body(Report(c.Groups, c.Disks, c.Columns)), c.Expected) << c.What;
}

const std::vector<TReport_Group> Two_Groups = {{1, "Films"}, {2, "Music"}};
const std::vector<TReport_Disk> Two_Disks = {{1, "Alien", "ALIEN_1", 1536}, {1, "Heat", "HEAT", 0}};

// A column is as wide as its widest value, and the header is padded to that width; a longer header
// does not widen the values. "ALIEN_1" makes the label column 7 wide, so "HEAT" gets three blanks
// although "Disk label" has 10 characters. The decomposed "Cafés" is 7 bytes but 5 columns, so it
// gets one blank beside the six-letter "Фильмы". 5368709120 is 5 * 2^30; cut to 32 bits it would
// be 2^30 and show as "1.00 Gb".
INSTANTIATE_TEST_SUITE_P(
    Cases, Report_Edges,
    ::testing::Values(
        TEdge_Case{"no column: an empty header line and no rows",
                   Two_Groups,
                   Two_Disks,
                   {false, false, false, false},
                   {""}},
        TEdge_Case{"only groups: one row per named group, with or without disks",
                   {{1, "Films"}, {2, ""}, {3, "Music"}},
                   Two_Disks,
                   {true, false, false, false},
                   {" | Group", " | Films", " | Music"}},
        TEdge_Case{"only disk columns: groups without disks give nothing",
                   Two_Groups,
                   Two_Disks,
                   {false, true, true, false},
                   {" | Disk  | Disk label", " | Alien | ALIEN_1", " | Heat  | HEAT   "}},
        TEdge_Case{"a diskless group after a full one: empty disk cells padded",
                   Two_Groups,
                   Two_Disks,
                   {true, true, true, true},
                   {" | Group | Disk  | Disk label | Disk size ", " | Films | Alien | ALIEN_1 | 1.50 Kb   ",
                    " | Films | Heat  | HEAT    | 0.00 bytes", " | Music |       |         |           "}},
        TEdge_Case{"a long group name widens the header too; short values keep their own width",
                   {{1, "Documentaries"}},
                   {{1, "X", "", 0}},
                   {true, true, false, false},
                   {" | Group         | Disk", " | Documentaries | X"}},
        TEdge_Case{"disks of no group are left out; a disk follows its group, not the table",
                   {{2, "B"}, {1, "A"}},
                   {{1, "a1", "", 0}, {9, "lost", "", 0}, {2, "b1", "", 0}},
                   {true, true, false, false},
                   {" | Group | Disk", " | B | b1", " | A | a1"}},
        TEdge_Case{"widths count characters: Cyrillic, accents and a combining mark line up",
                   {{1, "Фильмы"}, {2, "Café"}, {3, "Cafe\xCC\x81s"}},
                   {},
                   {true, false, false, false},
                   {" | Group ", " | Фильмы", " | Café  ", " | Cafe\xCC\x81s "}},
        TEdge_Case{"sizes beyond 4 GiB keep their high part",
                   {{1, "G"}},
                   {{1, "Big", "", 5368709120}},
                   {false, false, false, true},
                   {" | Disk size", " | 5.00 Gb"}}));

TEST(Report_Width, CountsColumnsAsAFixedPitchFontDrawsThem) {
    EXPECT_EQ(Report_Text_Width(""), 0);
    EXPECT_EQ(Report_Text_Width("Heat"), 4);
    // Six letters in twelve bytes of UTF-8: a byte count would double the width.
    EXPECT_EQ(Report_Text_Width("Фильмы"), 6);
    EXPECT_EQ(Report_Text_Width("日本"), 4);             // wide characters take two columns
    EXPECT_EQ(Report_Text_Width("Cafe\xCC\x81"), 4);     // a combining mark takes none
    EXPECT_EQ(Report_Text_Width("\xF0\x9F\x8E\xB5"), 2); // an emoji outside the BMP is wide
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \xFF escape.
    EXPECT_EQ(Report_Text_Width("a\xFF"
                                "b"),
              3); // a stray byte still takes its place
}

TEST_F(Report_Test, ReadsTheCatalogueTablesInStorageOrder) {
    TDM dm;
    dm.Heading_T.Open();
    dm.CD_T.Open();
    // The id is read after Post, while the cursor still stands on the new record; the disks below
    // refer to their group by it.
    auto group = [&](const char* name) {
        dm.Heading_T.Append();
        dm.Heading_TName->SetAsString(name);
        dm.Heading_T.Post();
        return dm.Heading_TId->AsInteger();
    };
    auto disk = [&](int32_t group_id, const char* name, int64_t used) {
        dm.CD_T.Append();
        dm.CD_TName->SetAsString(name);
        dm.CD_THeading_ID->SetAsInteger(group_id);
        dm.Set_CD_Used_Size(used);
        dm.CD_T.Post();
    };
    const int32_t films = group("Films");
    const int32_t music = group("Music");
    // The Music disk is stored before the Films one, yet the report lists Films first: the order
    // of the groups decides, not that of the disk table.
    disk(music, "Live", 3LL << 30);
    // One byte more than 1024 * 1024, which two decimals round to "1.00 Mb".
    disk(films, "Alien", 1048577);
    // Each control character becomes one replacement character of width one, so this name takes 6
    // columns and pads "Films" and "Music" by one blank. Left as it is, the line break in the disk
    // name below would split its row in two.
    const int32_t hostile = group("\x1B]0;X\x07");
    disk(hostile, "two\nlines", 0);
    // With the cursor on the first of three disks, a report that walked the table with it and left
    // it at the end would change the bookmark compared below.
    dm.CD_T.First();
    const int32_t cursor = dm.CD_T.GetBookmark();

    const auto lines = Write_Report_Lines(Collect_Report_Rows(dm, {true, true, false, true}), "01/02/2026");
    // Control characters from a medium's names are replaced in the file the window saves.
    EXPECT_EQ(Body(lines), (TLines{" | Group  | Disk      | Disk size ", " | Films  | Alien     | 1.00 Mb   ",
                                   " | Music  | Live      | 3.00 Gb   ",
                                   " | \uFFFD]0;X\uFFFD | two\uFFFDlines | 0.00 bytes"}));
    EXPECT_EQ(dm.CD_T.GetBookmark(), cursor) << "the report moves no cursor";
}

TEST(Report_Cli, PrintsTheSameLinesAndChecksLanguageFiles) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    std::filesystem::create_directory(db);
    std::filesystem::create_directories(dir.File("src/a"));
    test::Write_File(dir.File("src/a/f.txt"), "x");
    const auto group = test::Run_Cli(db, {"group-add", "Фильмы"});
    ASSERT_EQ(group.Status, 0) << group.Err;
    // The id is the first line of the output; without a line break, find gives npos and substr
    // takes the whole text.
    const std::string id = group.Out.substr(0, group.Out.find('\n'));
    ASSERT_EQ(test::Run_Cli(db, {"add", dir.File("src"), "--group", id, "--name", "Ёлка"}).Status, 0);

    const auto report = test::Run_Cli(db, {"report"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    // The leading line breaks match the end of the title and the empty line, so the title itself
    // is not compared. "Common" is a group this test did not add; it has no disk and gets four
    // blanks, the width of "Ёлка".
    EXPECT_NE(report.Out.find("\n\n | Group  | Disk\n | Common |     \n | Фильмы | Ёлка\n"),
              std::string::npos)
        << report.Out;
    // Without the group column, the diskless "Common" has nothing to show and its row disappears.
    const auto disks_only = test::Run_Cli(db, {"report", "--disk"});
    EXPECT_NE(disks_only.Out.find("\n\n | Disk\n | Ёлка\n"), std::string::npos) << disks_only.Out;
    EXPECT_EQ(test::Run_Cli(db, {"report", "extra"}).Status, 2);

    // One small file gives all three kinds of finding: keys it lacks, a key that is not known, and
    // a %d where the default text has no placeholder.
    test::Write_File(dir.File("bad.lng"),
                     "[Info]\nLanguage=Bad\n[Msg]\nmsg_Nothing_Found=Nichts %d\n[Reports]\nDo_X.Caption=x\n");
    const auto check = test::Run_Cli(db, {"lng-check", dir.File("bad.lng")});
    EXPECT_EQ(check.Status, 1);
    EXPECT_NE(check.Out.find("missing\tCap\tcap_Found_Count\n"), std::string::npos);
    EXPECT_NE(check.Out.find("unknown\tReports\tDo_X.Caption\n"), std::string::npos);
    EXPECT_NE(
        check.Out.find("placeholders\tMsg\tmsg_Nothing_Found\tthe default has no placeholder, the file %d\n"),
        std::string::npos);
    // A file that does not exist ends with the same status as one with findings; status 2 above is
    // for a wrong argument.
    EXPECT_EQ(test::Run_Cli(db, {"lng-check", dir.File("none.lng")}).Status, 1);

    // A file too large to be read is said to be so, not checked as if it had no keys.
    test::Write_File(dir.File("huge.lng"), "[Info]\nLanguage=Huge\n" + std::string(6 << 20, ';'));
    const auto huge = test::Run_Cli(db, {"lng-check", dir.File("huge.lng")});
    EXPECT_EQ(huge.Status, 1);
    EXPECT_TRUE(huge.Out.empty()) << huge.Out.substr(0, 200);
    EXPECT_NE(huge.Err.find("too large for a language file"), std::string::npos) << huge.Err;
}

TEST(Report_File, EveryLineEndsWithCrLf) {
    // The line end closes each line, the last one included, and does not merely separate them; an
    // empty line still gives its own, and no lines give an empty text.
    EXPECT_EQ(Report_File_Text({"a", "", " | Фильм"}), "a\r\n\r\n | Фильм\r\n");
    EXPECT_EQ(Report_File_Text({}), "");
}

} // namespace
} // namespace zavrin
