/*
 * Checks the program's texts and the functions that format them. Caption, error and message texts
 * come from built-in tables, which an open language file can override; Format_Text then fills in
 * their placeholders and throws when the values do not fit. Size, number and date formatting
 * depends on shared separator settings, so those tests run in the Formatters fixture, which saves
 * and restores them. The language file is shared state as well, and the tests that rely on default
 * texts close it first.
 */
#include "app/U_CD_Const.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include "app_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace zavrin {
namespace {

// In order: the thousands, decimal, date and time separators.
const TFormat_Settings English{",", ".", "/", ":"};

// Formatters under chosen separators; the previous ones come back afterwards.
class Formatters : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change, so TearDown puts back what was in force before this test.
        Saved = Format_Settings();
        Set_Format_Settings(English);
    }
    void TearDown() override { Set_Format_Settings(Saved); }
    TFormat_Settings Saved;
};

TEST(Message_Table, SizesKeysAndTrickyTexts) {
    std::set<std::string> keys;
    for (int i = 0; i < Cap_Count; ++i) {
        const auto& e = Cap_Entry(TCap_Id(i));
        // rfind with position 0 tests for a prefix: the result is 0 just when the key starts with
        // "cap_".
        EXPECT_EQ(std::string(e.Key).rfind("cap_", 0), 0u) << e.Key;
        keys.insert(e.Key);
    }
    for (int i = 0; i < Err_Count; ++i) keys.insert(Err_Entry(TErr_Id(i)).Key);
    for (int i = 0; i < Msg_Count; ++i) keys.insert(Msg_Entry(TMsg_Id(i)).Key);
    // Keys are unique across the sections; the table's own entries keep their places, ours follow.
    EXPECT_EQ(keys.size(), size_t(Cap_Count) + size_t(Err_Count) + size_t(Msg_Count));
    EXPECT_STREQ(Cap_Entry(cap_Restoring_Progress).Key, "cap_Restoring_Progress");
    // Fixed numbers, so an entry inserted ahead of these two fails the test by shifting them.
    EXPECT_EQ(int(cap_Restoring_Progress), 58);
    EXPECT_EQ(int(msg_Lng_File_Loaded), 8);
    EXPECT_EQ(Err_Count, 5);

    EXPECT_STREQ(Cap_Entry(cap_Found_Count).Key, "cap_Found_Count");
    EXPECT_STREQ(Cap_Entry(cap_Found_Count).Text, "Found %d object(s)");
    // The trailing comma is part of the key, and a language file has to spell it the same way to
    // replace the text.
    EXPECT_STREQ(Cap_Entry(cap_Folder_Size).Key, "cap_Folder_Size,");
    EXPECT_STREQ(Cap_Entry(cap_Folder_Sub_Folders).Key, "cap_Folder_Sub_Folders,");
    EXPECT_STREQ(Cap_Entry(cap_Folder_Sub_Files).Key, "cap_Folder_Sub_Files,");
    EXPECT_STREQ(Cap_Entry(cap_Folder_Sub_Files).Text, "sub files:");
    // The table holds a backslash and an "n" as two characters; New_Disk_Descript turns them into
    // a line break.
    EXPECT_STREQ(Cap_Entry(cap_New_Disk_Descript).Text, "disk %s \\nloaded %s");
    EXPECT_STREQ(Cap_Entry(cap_File_Without_Type).Text, "File \"%s\"");
    EXPECT_STREQ(Cap_Entry(cap_Search_For).Text, "Search for: \"%s\" in %s");
    EXPECT_STREQ(Cap_Entry(cap_Status_For_Objects).Text, "Objects: %d Size: %s");
    EXPECT_STREQ(Cap_Entry(cap_Archiving_Progress).Text,
                 "Please wait while Zavrin is creating the database archive");
    EXPECT_STREQ(Err_Entry(err_CANT_Delete_CD).Key, "err_CANT_Delete_CD");
    EXPECT_STREQ(Err_Entry(err_CANT_Delete_CD).Text, "Can't delete CD");
    EXPECT_STREQ(Err_Entry(err_Cant_Write_On_Disk).Text, "Can't write on disk!");
    EXPECT_STREQ(Err_Entry(err_BAD_Archive).Text,
                 "File \"%s\" is not a Zavrin archive, or the file is corrupted!");
    EXPECT_STREQ(Msg_Entry(msg_Date_Max_CANT_by_Most_Min).Key, "msg_Date_Max_CANT_by_Most_Min");
    EXPECT_STREQ(Msg_Entry(msg_Lng_File_Loaded).Text, "The interface \"%s\" is loaded successfully");

    // The report title keeps its fixed start and takes exactly the date.
    const std::string title = Cap_Entry(cap_Report_Title).Text;
    EXPECT_EQ(title.rfind("Report generated at %s by Zavrin", 0), 0u);
    // Format_Text throws when the counts differ, so this also proves that the title holds exactly
    // one placeholder, and a text one.
    EXPECT_NO_THROW(Format_Text(title, {"05/03/2003"}));
}

TEST(Message_Table, DefaultsWithoutLanguageFile) {
    Close_Lng_File();
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d object(s)");
    EXPECT_EQ(Format_Text(Cap_Text(cap_Found_Count), {12}), "Found 12 object(s)");
    EXPECT_EQ(Err_Text(err_Need_CD_Path), "Path to CD required!");
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "Nothing found!");
}

TEST(Message_Table, LanguageFileOverrides) {
    test::TTemp_Dir dir;
    const std::string lng = dir.File("t.lng");
    // The entries cover a key in other case, spaces around the value, a key without its comma,
    // empty values with and without quotes, quoted spaces, and an error text with the wrong
    // placeholder.
    test::Write_File(lng, "[Info]\nLanguage=Test\n"
                          "[cap]\n"
                          "CAP_FOUND_COUNT = Gefunden: %d \n"
                          "cap_Folder_Size=Groesse ohne Komma\n"
                          "cap_Folder_Sub_Files,=Dateien:\n"
                          "cap_No_Drive=\n"
                          "cap_No_Disk=\"\"\n"
                          "cap_New_Disk_Descript=Disk %s\\nvom %s\n"
                          "[Err]\nerr_BAD_Archive=Kaputt: %d\n"
                          "[Msg]\nmsg_Nothing_Found=\"  Nichts!  \"\n");
    Open_Lng_File(lng);
    // Keys match without regard to case, and spaces around an unquoted value are dropped.
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Gefunden: %d");
    EXPECT_EQ(Cap_Text(cap_Folder_Size), "size:"); // only the key with the comma counts
    EXPECT_EQ(Cap_Text(cap_Folder_Sub_Files), "Dateien:");
    EXPECT_EQ(Cap_Text(cap_No_Drive), "no drive"); // empty value: the default
    EXPECT_EQ(Cap_Text(cap_No_Disk), "no disk");
    // Quotes are removed but protect the spaces inside them.
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "  Nichts!  ");
    EXPECT_EQ(Cap_Text(cap_New_Disk_Descript), "Disk %s\\nvom %s"); // no escape processing on lookup
    EXPECT_EQ(New_Disk_Descript("CD 1", "05/03/2003"), "Disk CD 1\r\nvom 05/03/2003");

    // A replacement whose placeholders differ from the default's is not used.
    EXPECT_EQ(Format_Text(Err_Text(err_BAD_Archive), {"backup.kva"}),
              "File \"backup.kva\" is not a Zavrin archive, or the file is corrupted!");

    // Brings the defaults back at once and keeps the overrides from reaching later tests.
    Close_Lng_File();
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d object(s)");
}

TEST(Format_Text, FillsInOrder) {
    EXPECT_EQ(Format_Text("Move \"%s\" to group \"%s\"?", {"CD1", "Games"}),
              "Move \"CD1\" to group \"Games\"?");
    EXPECT_EQ(Format_Text("disk: %d of %d", {2, int64_t(3)}), "disk: 2 of 3");
    EXPECT_EQ(Format_Text("100%% of %s", {std::string("x")}), "100% of x");
    // One below the smallest 32-bit integer, so a value narrowed to 32 bits would print wrongly.
    EXPECT_EQ(Format_Text("%d", {-2147483649LL}), "-2147483649");
    EXPECT_EQ(Format_Text("no placeholders", {}), "no placeholders");
    EXPECT_EQ(Format_Text("%s", {"%d %s %n"}), "%d %s %n"); // values are never formats
}

TEST(Format_Text, MismatchesThrow) {
    struct Case {
        const char* format;
        std::initializer_list<TFormat_Arg> args;
        const char* why;
    };
    // Covers a wrong value type, too few and too many values, unknown placeholders and a % at the
    // end. For "%5d" the error names %5, as widths are not supported and the character after % is
    // taken as the placeholder.
    const Case cases[] = {
        {"Found %d", {"twelve"}, "is %d but the value is a text"},
        {"File %s", {12}, "is %s but the value is a number"},
        {"%s and %s", {"one"}, "has no value"},
        {"%s", {"one", "two"}, "1 placeholder(s) but 2 values"},
        {"plain", {1}, "0 placeholder(s) but 1 values"},
        {"%n", {}, "unsupported placeholder %n"},
        {"%x", {1}, "unsupported placeholder %x"},
        {"%5d", {1}, "unsupported placeholder %5"},
        {"50%", {}, "a lone %"},
    };
    for (const Case& c : cases) {
        try {
            Format_Text(c.format, c.args);
            ADD_FAILURE() << c.format << " did not throw";
        } catch (const TFormat_Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
            // The error also quotes the format, so a bad text can be found from the message alone.
            EXPECT_NE(std::string(e.what()).find(c.format), std::string::npos) << e.what();
        }
    }
}

TEST_F(Formatters, SizesAndNumbers) {
    struct Case {
        std::string got, want;
    };
    // Size_Auto_Str changes unit just above 1024, so 1024 stays in bytes and 1025 becomes 1.00 Kb.
    // Size_Kb_Str cuts fractions but shows at least 1 Kb for the non-zero sizes here: 1 and 2047
    // both give 1. Size_Mb_Str cuts without that minimum and does not group digits, hence "0 Mb"
    // and "5120 Mb". Number_Str rounds, so 2.5 becomes 3.
    const Case cases[] = {
        {Size_Auto_Str(0), "0.00 bytes"},
        {Size_Auto_Str(1024), "1,024.00 bytes"},
        {Size_Auto_Str(1025), "1.00 Kb"},
        {Size_Auto_Str(1536), "1.50 Kb"},
        {Size_Auto_Str(1152), "1.13 Kb"}, // 1.125: halves round away from zero
        {Size_Auto_Str(1048576), "1,024.00 Kb"},
        {Size_Auto_Str(1048577), "1.00 Mb"},
        {Size_Auto_Str(1099511627776.0), "1,024.00 Gb"},
        {Size_Auto_Str(1099511627776.0 * 1.5), "1.50 Tb"},
        {Size_Auto_Str(1099511627776.0 * 1024 * 4), "4,096.00 Tb"}, // no unit past Tb
        {Size_Kb_Str(int64_t(0)), "0 Kb"},
        {Size_Kb_Str(1), "1 Kb"},
        {Size_Kb_Str(1023), "1 Kb"},
        {Size_Kb_Str(2047), "1 Kb"},
        {Size_Kb_Str(2048), "2 Kb"},
        {Size_Kb_Str(1048576), "1,024 Kb"},
        {Size_Kb_Str(int64_t(5) << 30), "5,242,880 Kb"}, // past 32 bits
        {Size_Kb_Str(0.0), "0 Kb"},
        {Size_Kb_Str(1.0), "1 Kb"},
        {Size_Kb_Str(2047.0), "1 Kb"},
        {Size_Kb_Str(1048576.0), "1,024 Kb"},
        {Size_Kb_Str(1e12), "976,562,500 Kb"},
        {Size_Mb_Str(1048575), "0 Mb"},
        {Size_Mb_Str(700 * 1048576LL), "700 Mb"},
        {Size_Mb_Str(int64_t(5) << 30), "5120 Mb"},
        {Number_Str(0), "0"},
        {Number_Str(999), "999"},
        {Number_Str(1000), "1,000"},
        {Number_Str(1234567), "1,234,567"},
        {Number_Str(2.5), "3"},
        {Number_Str(999.4), "999"},
        {Number_Str(-1234), "-1,234"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(Formatters, OtherSeparators) {
    Set_Format_Settings({".", ",", ".", "."});
    EXPECT_EQ(Size_Auto_Str(1048576), "1.024,00 Kb");
    EXPECT_EQ(Size_Kb_Str(1048576), "1.024 Kb");
    // Separators are strings, not single characters; this one takes three bytes in UTF-8.
    Set_Format_Settings({"\xE2\x80\xAF", ",", "/", ":"}); // a multi-byte separator
    EXPECT_EQ(Number_Str(1234567), "1\xE2\x80\xAF"
                                   "234\xE2\x80\xAF"
                                   "567");
}

TEST_F(Formatters, DateTimeStr) {
    Set_Format_Settings({",", ".", ".", ":"});
    EXPECT_EQ(Date_Time_Str(EncodeDateTime(2003, 3, 5, 14, 7, 0)), "05.03.2003 14:07");
    EXPECT_EQ(Date_Time_Str(EncodeDateTime(2003, 3, 5, 14, 7, 59)), "05.03.2003 14:07"); // seconds cut
    // The time is left out for an exact midnight. Thirty seconds later it is shown as 00:00, so
    // the choice is made before the seconds are cut.
    EXPECT_EQ(Date_Time_Str(EncodeDate(2003, 3, 5)), "05.03.2003");                      // midnight
    EXPECT_EQ(Date_Time_Str(EncodeDateTime(2003, 3, 5, 0, 0, 30)), "05.03.2003 00:00");
    EXPECT_EQ(Date_Time_Str(EncodeDateTime(1980, 1, 1, 9, 5, 0)), "01.01.1980 09:05");
    Set_Format_Settings({",", ".", "-", "."});
    EXPECT_EQ(Date_Time_Str(EncodeDateTime(2003, 12, 31, 23, 59, 0)), "31-12-2003 23.59");
}

TEST_F(Formatters, SettingsFromTheCLocale) {
    // Keeps a copy, since setenv may invalidate the pointer from getenv, and tells an unset
    // variable from an empty one.
    std::optional<std::string> saved;
    if (const char* v = std::getenv("LC_ALL")) saved = v;
    // LC_ALL takes precedence over the other locale variables, so the result does not depend on
    // the machine's own settings.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Format_Settings_From_Locale(), English);
    // A locale that cannot be loaded falls back to the same separators as "C".
    setenv("LC_ALL", "no_such_LOCALE.bogus", 1);
    EXPECT_EQ(Format_Settings_From_Locale(), English);
    // The environment belongs to the whole process, so later tests would otherwise run with the
    // bogus locale.
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Text_Operations, ExpandLineBreaks) {
    struct Case {
        std::string in, out;
    };
    // A backslash followed by "n" becomes CR LF. A doubled backslash is not an escape: in "\\\\n"
    // the first one stays and the second joins the "n".
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a\\nb\\nc", "a\r\nb\r\nc"},
        {"\\n", "\r\n"},
        {"ends with \\", "ends with \\"},
        {"\\\\n", "\\\r\n"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        Expand_Line_Breaks(text);
        EXPECT_EQ(text, c.out) << c.in;
        // Two characters replace two, so the length does not change.
        EXPECT_EQ(text.size(), c.in.size());
    }
}

TEST(Text_Operations, NewDiskDescript) {
    Close_Lng_File();
    // The space before the line break comes from the default text "disk %s \\nloaded %s".
    EXPECT_EQ(New_Disk_Descript("MyCD", "05/03/2003"), "disk MyCD \r\nloaded 05/03/2003");
    // The name is used as it stands.
    EXPECT_EQ(New_Disk_Descript("a\\nb %s", "d"), "disk a\\nb %s \r\nloaded d");
}

} // namespace
} // namespace zavrin
