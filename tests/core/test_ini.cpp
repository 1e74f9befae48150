/*
 * Checks an ini file class by comparing the exact bytes it leaves on disk, then the application
 * settings stored through it. The first group of tests works on one file object and covers
 * parsing, writes that leave other lines alone, batches and failed replacements. The second group
 * opens the same path as the shared settings before each test and closes them afterwards, since
 * the read and write functions there take no file argument. Many tests replace the file behind the
 * open object and read at once, so a value kept from an earlier read would make them fail.
 */
#include "app/U_CD_Ini.h"

#include "app_test_files.h"

#include "fake/U_CD_Failing_File_IO.h"

#include <gtest/gtest.h>

namespace zavrin {
namespace {

using test::Read_File;
using test::Write_File;

// Members are built in the order they are declared: Path needs Dir, and File needs Path, so the
// order must stay. The ini file itself does not exist until a test writes it.
class Ini : public ::testing::Test {
protected:
    test::TTemp_Dir Dir;
    std::string Path = Dir.File("zavrin.ini");
    TIni_File File{Path};
};

TEST_F(Ini, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
    EXPECT_EQ(File.Read_String("Options", "Lng_File", "dflt"), "dflt");
    EXPECT_EQ(File.Read_Integer("View", "Top", 42), 42);
    EXPECT_TRUE(File.Read_Bool("View", "Maximize", true));
    EXPECT_TRUE(File.Read_Section_Values("Standard_Search").empty());

    File.Write_Integer("View.Size", "Width", 640);
    File.Write_Bool("View.Size", "Maximize", false);
    File.Write_String("Options", "Language", "Deutsch");
    // Sections and keys appear in the order of their first write, with a blank line between
    // sections and booleans stored as 0 or 1.
    EXPECT_EQ(Read_File(Path), "[View.Size]\nWidth=640\nMaximize=0\n\n[Options]\nLanguage=Deutsch\n");
    // Section and key are matched without regard to case.
    EXPECT_EQ(File.Read_Integer("view.size", "WIDTH", 0), 640);
}

TEST_F(Ini, WritesKeepEveryOtherLine) {
    Write_File(Path, "; settings\n"
                     "[View]\n"
                     "  Top = 5\n"
                     "; a comment in View\n"
                     "Left=7\n"
                     "\n"
                     "[Other]\n"
                     "Top=99\n");
    File.Write_Integer("VIEW", "top", 6); // the existing line is replaced in place, its name kept
    // A new key goes after the last filled line of its section, here below Left, so the blank line
    // before the next header stays where it was.
    File.Write_Integer("view", "Height", 300);
    File.Write_Integer("Other", "New", 1);
    EXPECT_EQ(Read_File(Path), "; settings\n"
                               "[View]\n"
                               "Top=6\n"
                               "; a comment in View\n"
                               "Left=7\n"
                               "Height=300\n"
                               "\n"
                               "[Other]\n"
                               "Top=99\n"
                               "New=1\n");
}

TEST_F(Ini, WindowsLineEndingsAndByteOrderMarkSurviveWrites) {
    Write_File(Path, "\xEF\xBB\xBF[Options]\r\nLanguage=Polski\r\n");
    // The byte order mark stands directly before the bracket, so the header is found just when the
    // mark is skipped.
    EXPECT_EQ(File.Read_String("Options", "Language", ""), "Polski");
    File.Write_String("options", "Lng_File", "pl.lng");
    // The added line takes over the file's line ending; a bare newline here would leave the file
    // mixed.
    EXPECT_EQ(Read_File(Path), "\xEF\xBB\xBF[Options]\r\nLanguage=Polski\r\nLng_File=pl.lng\r\n");
}

TEST_F(Ini, StringValues) {
    Write_File(Path, "[S]\n"
                     "blanks =   two words  \t\n"
                     "double=\"  quoted  \"\n"
                     "single='x'\n"
                     "twice=\"\"a\"\"\n"
                     "mismatch=\"a'\n"
                     "lone=\"\n"
                     "empty=\n"
                     "equals=a=b\n"
                     "comment=value ; not a comment\n"
                     "[ Spaced ]\n"
                     "k=v\n");
    struct Case {
        const char *key, *want;
    };
    // Blanks around the value go first, then one matching pair of quotes, so blanks inside quotes
    // survive. Doubled quotes around a lose one pair and keep the other. A single quote character,
    // or two that differ, is ordinary text.
    const Case cases[] = {
        {"blanks", "two words"}, {"double", "  quoted  "},
        {"single", "x"},         {"twice", "\"a\""},
        {"mismatch", "\"a'"},    {"lone", "\""},
        {"empty", ""}, // present but empty: not the default
        {"equals", "a=b"},       {"comment", "value ; not a comment"},
    };
    for (const Case& c : cases) EXPECT_EQ(File.Read_String("s", c.key, "DEFAULT"), c.want) << c.key;
    EXPECT_EQ(File.Read_String("s", "absent", "DEFAULT"), "DEFAULT");
    // Blanks inside the brackets do not belong to the section name.
    EXPECT_EQ(File.Read_String("spaced", "K", ""), "v");
}

TEST_F(Ini, ValuesReadBackAsWritten) {
    // Each of these would change on reading if it were stored bare: outer blanks would be trimmed
    // and outer quotes removed. The writer has to protect them so that the reader's stripping
    // gives the same text back.
    for (const std::string value :
         {"  leading", "trailing ", "\"quoted\"", "'single'", "plain \"inner\" quotes", ""}) {
        File.Write_String("S", "k", value);
        EXPECT_EQ(File.Read_String("S", "k", "DEFAULT"), value);
    }
    // Refused because the file could not be read back: a newline would start another line, an
    // equals sign would end the key early, and a bracket would close the header early.
    EXPECT_THROW(File.Write_String("S", "k", "two\nlines"), std::invalid_argument);
    EXPECT_THROW(File.Write_String("S", "a=b", "x"), std::invalid_argument);
    EXPECT_THROW(File.Write_String("S]", "k", "x"), std::invalid_argument);
}

TEST_F(Ini, LongValuesAreCutAt2047Bytes) {
    const std::string ascii(3000, 'a');
    std::string utf8;
    for (int i = 0; i < 1500; ++i) utf8 += "\xC3\xA4"; // two bytes each
    Write_File(Path, "[S]\nascii=" + ascii + "\nutf8=" + utf8 + "\n");
    EXPECT_EQ(File.Read_String("S", "ascii", ""), ascii.substr(0, 2047));
    // The limit of 2047 is odd and falls inside a two-byte character, so the cut moves back to
    // 1023 whole characters, 2046 bytes.
    EXPECT_EQ(File.Read_String("S", "utf8", ""), utf8.substr(0, 2046)); // never half a character
}

TEST_F(Ini, Integers) {
    Write_File(Path, "[N]\n"
                     "plain=12\nnegative=-5\nplus=+3\nblanks=  7  \nquoted=\"42\"\n"
                     "trailing=12abc\nhex=0x10\nword=abc\nempty=\nbig=99999999999\n"
                     "max=2147483647\nmin=-2147483648\nsign=-\n");
    struct Case {
        const char* key;
        int want;
    };
    // Reading takes the leading digits and stops at the first other character, so 12abc gives 12
    // and 0x10 gives 0. Without any digit, or with a number too large for an int, the default -1
    // comes back. The minimum is written as a subtraction because 2147483648 alone does not fit an
    // int.
    const Case cases[] = {
        {"plain", 12},  {"negative", -5}, {"plus", 3},         {"blanks", 7},
        {"quoted", 42}, {"trailing", 12}, {"hex", 0},          {"word", -1},
        {"empty", -1},  {"big", -1},      {"max", 2147483647}, {"min", -2147483647 - 1},
        {"sign", -1},   {"absent", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(File.Read_Integer("N", c.key, -1), c.want) << c.key;
}

TEST_F(Ini, Booleans) {
    Write_File(Path, "[B]\nzero=0\none=1\ntwo=2\nminus=-1\nyes=yes\ntrue=true\nempty=\n");
    struct Case {
        const char* key;
        bool with_false, with_true;
    };
    const Case cases[] = {
        {"zero", false, false}, {"one", true, true},   {"two", true, true},    {"minus", true, true},
        {"yes", false, true},   {"true", false, true}, {"empty", false, true}, {"absent", false, true},
    };
    // Each key is read with both defaults, which separates a stored value from a fallback: a
    // number gives the same answer twice, while yes, true or an empty value just returns the
    // default.
    for (const Case& c : cases) {
        EXPECT_EQ(File.Read_Bool("B", c.key, false), c.with_false) << c.key;
        EXPECT_EQ(File.Read_Bool("B", c.key, true), c.with_true) << c.key;
    }
}

TEST_F(Ini, SectionValuesInFileOrder) {
    // The section appears twice in different case and both parts are joined in file order.
    // Comments and lines without an equals sign are passed over, and quotes are removed as for
    // single values.
    Write_File(Path, "[standard_search]\n"
                     "Pictures = jpg;gif\n"
                     "; a comment\n"
                     "no equals sign\n"
                     "Music=mp3\n"
                     "\n"
                     "[Other]\nx=1\n"
                     "[Standard_Search]\n"
                     "Video=\"avi;mkv\"\n");
    const TIni_Pairs want = {{"Pictures", "jpg;gif"}, {"Music", "mp3"}, {"Video", "avi;mkv"}};
    EXPECT_EQ(File.Read_Section_Values("Standard_Search"), want);
}

TEST_F(Ini, FailedWriteNamesTheFile) {
    // A plain file stands where the path needs a folder, so the write fails even for root, whom
    // permissions would not stop.
    Write_File(Dir.File("not_a_folder"), "x");
    const std::string path = Dir.File("not_a_folder/zavrin.ini");
    TIni_File blocked(path);
    // Reading from a path that cannot be opened gives the default and does not throw.
    EXPECT_EQ(blocked.Read_Integer("View", "Top", 3), 3);
    try {
        blocked.Write_Integer("View", "Top", 1);
        FAIL() << "no exception";
    } catch (const TIni_Write_Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

// A batch of writes reaches the file in one replacement, made as the catalogue's tables are (a
// fresh temporary, then a rename): a rename that fails leaves the old file whole.
TEST_F(Ini, ABatchIsWrittenOnceAndAFailedReplaceKeepsTheOldFile) {
    Write_File(Path, "[View]\nTop=1\n");
    TFailing_File_IO io;
    // Routes file operations through the failing object while the scope lives, so io has to be
    // declared before it.
    TFile_IO_Scope scope(io);
    File.Begin_Batch();
    File.Write_Integer("View", "Top", 2);
    File.Begin_Batch();
    File.Write_Integer("View", "Left", 3);
    // Batches nest: ending the inner one writes nothing, and the outer end does the single
    // replacement.
    File.End_Batch();
    EXPECT_EQ(File.Read_Integer("View", "Left", 0), 3); // the batch's own reads see its writes
    EXPECT_EQ(Read_File(Path), "[View]\nTop=1\n");
    EXPECT_EQ(io.Steps_Done(), 0);
    File.End_Batch();
    EXPECT_EQ(io.Steps_Done(), 1); // one rename for the whole batch
    EXPECT_EQ(Read_File(Path), "[View]\nTop=2\nLeft=3\n");

    // With zero renames allowed, the very next one fails.
    io.Fail_Renames_After(0);
    EXPECT_THROW(File.Write_Integer("View", "Top", 9), TIni_Write_Error);
    EXPECT_EQ(Read_File(Path), "[View]\nTop=2\nLeft=3\n");
    int files = 0;
    // The folder should hold just zavrin.ini; a second entry would be a temporary file left behind
    // by the failed replacement.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Dir.Path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary is left";
}

TEST_F(Ini, WriteThroughALinkReplacesTheTarget) {
    Write_File(Dir.File("real.ini"), "[A]\nk=1\n");
    std::filesystem::create_symlink(Dir.File("real.ini"), Path);
    File.Write_Integer("A", "k", 2);
    // Renaming a temporary over Path itself would turn the link into a plain file and leave
    // real.ini with the old value, so the link has to be resolved first.
    EXPECT_TRUE(std::filesystem::is_symlink(Path));
    EXPECT_EQ(Read_File(Dir.File("real.ini")), "[A]\nk=2\n");
}

// Points the shared settings at this test's own file. Leaving them open would let the next test
// start with a path whose folder is gone. A test may close them itself, so closing twice has to
// work.
class Settings : public Ini {
protected:
    void SetUp() override { Open_Settings(Path); }
    void TearDown() override { Close_Settings(); }
};

TEST_F(Settings, DefaultsOfAFirstStart) {
    EXPECT_EQ(Read_Lng_File(), "");
    EXPECT_EQ(Read_Language(), "");
    EXPECT_FALSE(Read_Only_CD_Drives());
    EXPECT_EQ(Read_Last_Used_Group(), 0);
    EXPECT_EQ(Read_Files_Icon_View(), 1);
    EXPECT_TRUE(Read_Show_ToolBar_Caption()); // captions beside the pictures
    EXPECT_TRUE(Read_ToolBar_Caption_List());
    EXPECT_FALSE(Read_ToolBar_ImageLarge());
    EXPECT_TRUE(Read_Quick_Info_Toggle());
    EXPECT_FALSE(Read_CD_Prop_Adv_Add());
    EXPECT_FALSE(Read_CD_Prop_Adv_Edit());
    EXPECT_TRUE(Read_Maximize());
    EXPECT_EQ(Read_Top(), 0);
    EXPECT_EQ(Read_Left(), 0);
    EXPECT_EQ(Read_Height(), 300);
    EXPECT_EQ(Read_Width(), 400);
    EXPECT_EQ(Read_File_Splitter(), 300);
    EXPECT_EQ(Read_Find_Splitter(), 300);
    EXPECT_EQ(Read_Standard_Search(), Default_Standard_Search());
    EXPECT_FALSE(std::filesystem::exists(Path)); // reads never create the file
}

TEST_F(Settings, AFirstStartWritesTheDefaultFileTypes) {
    // Six boxes, each caption=pieces as a user would write them, all in one write.
    Write_File(Path, "[View]\nWidth=640\n");
    // The result is true when the section was missing and has been written.
    ASSERT_TRUE(Write_Default_Standard_Search());
    const std::string text = Read_File(Path);
    // Cutting at the second box pins the exact text of the first one and shows that the existing
    // View section stays in front.
    EXPECT_EQ(text.substr(0, text.find("Music=")),
              "[View]\nWidth=640\n\n[Standard_Search]\n"
              "Pictures=.jpg;.jpeg;.png;.gif;.bmp;.tif;.webp;.heic;.svg;.ico;.psd;.raw;.cr2;.nef;.dng\n");
    // Compares captions and their order with the pieces blanked out; the full lists are compared
    // with the defaults further down.
    TIni_Pairs captions_only;
    for (const auto& [caption, pieces] : Read_Standard_Search()) {
        captions_only.emplace_back(caption, "");
        EXPECT_FALSE(pieces.empty()) << caption;
    }
    EXPECT_EQ(captions_only, (TIni_Pairs{{"Pictures", ""},
                                         {"Music", ""},
                                         {"Video", ""},
                                         {"Documents", ""},
                                         {"Archives", ""},
                                         {"Programs", ""}}));
    EXPECT_EQ(Read_Standard_Search(), Default_Standard_Search());

    // The user's own section, even an emptied one, is never touched again.
    for (const std::string own : {"[standard_search]\nPhotos=.jpg\n", "[Standard_Search]\n"}) {
        Write_File(Path, own);
        EXPECT_FALSE(Write_Default_Standard_Search()) << own;
        EXPECT_EQ(Read_File(Path), own);
    }
    // The file now holds a header with no entries and reads as empty. What brings in the defaults
    // is a missing section, not a section without boxes.
    EXPECT_TRUE(Read_Standard_Search().empty());
}

TEST_F(Settings, EverySettingUnderItsSectionAndKey) {
    Write_Lng_File("de.lng");
    Write_Language("Deutsch");
    Write_Only_CD_Drives(true);
    Write_Show_ToolBar_Caption(true);
    Write_ToolBar_ImageLarge(true);
    Write_ToolBar_Caption_List(true);
    Write_Quick_Info_Toggle(false);
    Write_Files_Icon_View(4);
    Write_Top(10);
    Write_Left(20);
    Write_Height(480);
    Write_Width(640);
    Write_File_Splitter(250);
    Write_Find_Splitter(260);
    Write_Maximize(false);
    // View.Size already exists by now, yet these keys still join the end of View, as the expected
    // text shows.
    Write_CD_Prop_Adv_Add(true);
    Write_CD_Prop_Adv_Edit(true);
    Write_Last_Used_Group(7);
    EXPECT_EQ(Read_File(Path),
              "[Options]\nLng_File=de.lng\nLanguage=Deutsch\nOnly_CD_Drives=1\n\n"
              "[View]\nShow_ToolBar_Caption=1\nToolBar_ImageLarge=1\nToolBar_Caption_List=1\n"
              "Quick_Info_Toggle=0\nFiles_Icon_View=4\nCD_Prop_Adv_Add=1\nCD_Prop_Adv_Edit=1\n"
              "Last_Used_Group=7\n\n"
              "[View.Size]\nTop=10\nLeft=20\nHeight=480\nWidth=640\nFile_Splitter=250\n"
              "Find_Splitter=260\nMaximize=0\n");
    EXPECT_EQ(Read_Lng_File(), "de.lng");
    EXPECT_TRUE(Read_Only_CD_Drives());
    EXPECT_FALSE(Read_Quick_Info_Toggle());
    EXPECT_EQ(Read_Files_Icon_View(), 4);
    EXPECT_EQ(Read_File_Splitter(), 250);
    EXPECT_FALSE(Read_Maximize());
    EXPECT_EQ(Read_Last_Used_Group(), 7);
}

TEST_F(Settings, FilesIconViewOutsideOneToFourReadsAsOne) {
    // Numbers outside the range and text that is no number both fall back to 1; the values are not
    // clamped, so 5 does not become 4.
    for (const char* value : {"0", "5", "7", "-1", "x"}) {
        Write_File(Path, std::string("[View]\nFiles_Icon_View=") + value + "\n");
        EXPECT_EQ(Read_Files_Icon_View(), 1) << value;
    }
    Write_File(Path, "[view]\nfiles_icon_view=3\n");
    EXPECT_EQ(Read_Files_Icon_View(), 3);
}

TEST_F(Settings, ColumnWidthsRoundTripAndDamagedListsReadAsNone) {
    EXPECT_TRUE(Read_Column_Widths("Files").empty());
    Write_Column_Widths("Files", {220, 80, 140, 120});
    Write_Column_Widths("Found", {150, 300, 70, 90, 120});
    EXPECT_EQ(Read_Column_Widths("Files"), (std::vector<int>{220, 80, 140, 120}));
    EXPECT_EQ(Read_Column_Widths("Found"), (std::vector<int>{150, 300, 70, 90, 120}));
    EXPECT_NE(Read_File(Path).find("[View.Size]\nFiles_Columns=220,80,140,120\n"), std::string::npos);
    // One bad entry rejects the whole list, so widths cannot shift to the wrong column. The cases
    // are text, an empty entry, zero, a negative width, an oversized one and a trailing comma.
    for (const char* damaged : {"100,x,50", "100,,50", "0,10", "-5,10", "100,9999999", "100,50,"}) {
        Write_File(Path, std::string("[View.Size]\nFiles_Columns=") + damaged + "\n");
        EXPECT_TRUE(Read_Column_Widths("Files").empty()) << damaged;
    }
}

TEST_F(Settings, StandardSearchAndClosedSettings) {
    Write_File(Path, "[Standard_Search]\nPictures=jpg;gif\nMusic=mp3\n");
    const TIni_Pairs want = {{"Pictures", "jpg;gif"}, {"Music", "mp3"}};
    EXPECT_EQ(Read_Standard_Search(), want);
    Close_Settings();
    // The file still holds Pictures and Music, but with the settings closed it is no longer
    // consulted and reads give the defaults.
    EXPECT_EQ(Read_Standard_Search(), Default_Standard_Search());
    EXPECT_EQ(Read_Width(), 400);
    // A write has no such fallback: with no settings open it throws, and not with the error type
    // used for a failed file write.
    EXPECT_THROW(Write_Width(1), std::logic_error);
}

} // namespace
} // namespace zavrin
