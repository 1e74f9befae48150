/*
 * Checks the program's folder and file names, and the conversions between calendar dates,
 * day-count doubles, packed 32-bit file stamps and Unix seconds. The paths are process-wide
 * variables: a test first settles them from a program folder, may then move the catalogue folder,
 * and reads the variables or the names built from them. Tests that change them run on a fixture
 * that restores the program and catalogue folders. EncodeDate is pinned to literal day numbers and
 * then serves as the yardstick for the other date tests, and those that depend on the local zone
 * set TZ for one block only.
 */
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"

#include "app_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace zavrin {
namespace {

// Keeps the program folders of whoever ran before and puts them back afterwards.
class Program_Folders : public ::testing::Test {
protected:
    void SetUp() override {
        Saved_Program = Program_Path;
        Saved_DB = DB_Path;
    }
    // The order matters: Init_Program_Folders also resets DB_Path to the DB folder under the
    // program, so the saved catalogue folder has to be put back after it.
    void TearDown() override {
        Init_Program_Folders(Saved_Program);
        Set_DB_Path(Saved_DB);
    }
    std::string Saved_Program, Saved_DB;
};

// Runs a test body under a chosen time zone.
class Time_Zone {
public:
    explicit Time_Zone(const char* tz) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) Saved = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again, so that local-time conversions from here on use the
        // new zone.
        tzset();
    }
    // An unset TZ means the system's own zone, which is not the same as an empty one, so a
    // variable that was absent is removed again rather than set to nothing.
    ~Time_Zone() {
        if (Saved)
            setenv("TZ", Saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all; a TZ set to an empty string is still held as a value.
    std::optional<std::string> Saved;
};

TEST_F(Program_Folders, FoldersFollowTheProgramFolder) {
    // With or without a closing slash the result is the same, and every folder variable ends in
    // exactly one.
    for (const char* given : {"/opt/zavrin", "/opt/zavrin/"}) {
        Init_Program_Folders(given);
        EXPECT_EQ(Program_Path, "/opt/zavrin/");
        EXPECT_EQ(DB_Path, "/opt/zavrin/DB/");
        EXPECT_EQ(Ico_Path, "/opt/zavrin/Ico/");
        EXPECT_EQ(Temp_Path, "/opt/zavrin/Temp/");
        EXPECT_EQ(Temp1_Path, "/opt/zavrin/Temp1/");
        // The system's temporary folder depends on the machine, so only its form is checked.
        ASSERT_FALSE(Sys_Temp_Path.empty());
        EXPECT_EQ(Sys_Temp_Path.back(), '/');
    }
    // Moving the catalogue leaves the program folder alone, and the data file names follow DB_Path
    // as it stands when they are asked for.
    Set_DB_Path("/srv/catalogue");
    EXPECT_EQ(DB_Path, "/srv/catalogue/");
    EXPECT_EQ(Program_Path, "/opt/zavrin/");
    EXPECT_EQ(Group_File_Name(), "/srv/catalogue/group.dat");
    EXPECT_EQ(Cd_File_Name(), "/srv/catalogue/cd.dat");
    EXPECT_EQ(Folders_File_Name(17), "/srv/catalogue/folders_17.dat");
    EXPECT_EQ(Files_File_Name(1234567), "/srv/catalogue/files_1234567.dat");
}

TEST_F(Program_Folders, EnsureDbFolderCreatesOneLevelOnly) {
    test::TTemp_Dir dir;
    Init_Program_Folders(dir.Folder());
    EXPECT_TRUE(Ensure_DB_Folder());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("DB")));
    EXPECT_TRUE(Ensure_DB_Folder()); // already there

    // The parent folder is missing here. The call must fail and leave no half-made path behind, so
    // a mistyped catalogue path creates nothing.
    Set_DB_Path(dir.File("missing/DB"));
    EXPECT_FALSE(Ensure_DB_Folder());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

    test::Write_File(dir.File("plain"), "x");
    Set_DB_Path(dir.File("plain"));
    EXPECT_FALSE(Ensure_DB_Folder()); // a file of that name is no catalogue folder
}

// The one rule of the program and the command-line tool: what lies in the program folder makes
// an installation portable; otherwise the user's folders hold what is written.
TEST_F(Program_Folders, PortableOrInstalledByWhatLiesBesideTheProgram) {
    namespace fs = std::filesystem;
    struct Case {
        const char* beside; // what the program folder holds besides the program
        bool portable;
    };
    const Case cases[] = {
        {"", false},        {"zavrin.ini", true}, {"DB/", true},
        {"portable", true}, {"Ico/", false}, // the pictures alone make no portable installation
        {"db/", false},                      // names are exact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside);
        // A fresh root for each case keeps a marker left by one from making the next portable.
        test::TTemp_Dir root;
        const std::string program = root.File("opt/bin") + "/";
        fs::create_directories(program);
        const std::string beside = c.beside;
        // A trailing slash in the table asks for a folder, any other name for an empty file, and
        // the empty string leaves the program folder bare. The file's presence alone decides, not
        // its content.
        if (!beside.empty() && beside.back() == '/')
            fs::create_directories(program + beside);
        else if (!beside.empty())
            test::Write_File(program + beside, "");
        // Only the home folder is given; with the other two empty, the data and settings paths
        // fall back to .local/share and .config below it.
        const TUser_Folders user{root.File("home"), "", ""};
        Settle_Program_Folders(program, user);
        EXPECT_EQ(Portable, c.portable);
        EXPECT_EQ(Program_Path, program);
        if (c.portable) {
            EXPECT_EQ(DB_Path, program + "DB/");
            EXPECT_EQ(Settings_File, program + "zavrin.ini");
            EXPECT_EQ(Data_Path, program);
        } else {
            EXPECT_EQ(DB_Path, root.File("home") + "/.local/share/zavrin/DB/");
            EXPECT_EQ(Temp1_Path, root.File("home") + "/.local/share/zavrin/Temp1/");
            EXPECT_EQ(Settings_File, root.File("home") + "/.config/zavrin/zavrin.ini");
            EXPECT_EQ(Data_Path, program); // no share/zavrin beside bin
            // The first start makes the user's folders and writes nothing beside the program.
            const auto before = std::distance(fs::directory_iterator(program), fs::directory_iterator());
            // Nothing under home exists yet, so here the call has to make the whole chain of
            // parents, and the settings folder too, unlike the single level made for a folder set
            // by Set_DB_Path.
            EXPECT_TRUE(Ensure_DB_Folder());
            EXPECT_TRUE(fs::is_directory(DB_Path));
            EXPECT_TRUE(fs::is_directory(root.File("home") + "/.config/zavrin"));
            EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), before);
        }
    }
}

TEST_F(Program_Folders, InstalledProgramReadsItsSharedFilesAndHonoursTheXdgVariables) {
    test::TTemp_Dir prefix;
    std::filesystem::create_directories(prefix.File("bin"));
    std::filesystem::create_directories(prefix.File("share/zavrin/Ico"));
    struct Case {
        std::string data_home, config_home, db, settings;
    };
    // The first row shows that a closing slash in the given folder is not doubled. In the second,
    // a relative data folder and an empty settings folder both fall back to the home folder.
    const Case cases[] = {
        {"/x/data", "/x/conf/", "/x/data/zavrin/DB/", "/x/conf/zavrin/zavrin.ini"},
        {"relative/data", "", "/h/.local/share/zavrin/DB/", "/h/.config/zavrin/zavrin.ini"}, // ignored
    };
    for (const Case& c : cases) {
        Settle_Program_Folders(prefix.File("bin"), TUser_Folders{"/h", c.data_home, c.config_home});
        EXPECT_FALSE(Portable);
        EXPECT_EQ(DB_Path, c.db);
        EXPECT_EQ(Settings_File, c.settings);
        // Because share/zavrin exists beside bin, the shared files are read from there, while the
        // catalogue and settings stay in the user's folders.
        EXPECT_EQ(Data_Path, prefix.File("share/zavrin") + "/");
        EXPECT_EQ(Ico_Path, prefix.File("share/zavrin/Ico") + "/");
    }
}

TEST(Const, ExecutableFolderIsTheTestBinarysFolder) {
    const std::string folder = Executable_Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(Const, JoinAndStripPath) {
    struct Case {
        const char *folder, *name, *joined, *stripped;
    };
    // Joining adds a slash only where none is there, and stripping removes a closing slash, which
    // turns the root into an empty string. The last byte of a multi-byte character must not be
    // mistaken for a delimiter or cut off.
    const Case cases[] = {
        {"/a/", "b", "/a/b", "/a"},
        {"/a", "b", "/a/b", "/a"},
        {"/", "b", "/b", ""},
        {"/m\xC3\xA4/", "f", "/m\xC3\xA4/f", "/m\xC3\xA4"}, // a multi-byte last character
        {"/m\xC3\xA4", "f", "/m\xC3\xA4/f", "/m\xC3\xA4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Join_Path(c.folder, c.name), c.joined) << c.folder;
        EXPECT_EQ(Strip_Path_Delimiter(c.folder), c.stripped) << c.folder;
    }
    EXPECT_EQ(Strip_Path_Delimiter(""), "");
}

TEST_F(Program_Folders, IconFileNames) {
    Init_Program_Folders("/p");
    // The second argument counts from 0 but the file names from 1, so (3, 1) gives ADD DISC2.
    EXPECT_EQ(Icon_File_Name(3, 1), "/p/Ico/ADD DISC2.ico");
    EXPECT_EQ(Icon_File_Name(1, 2), "/p/Ico/SEARCH3.ico");
    EXPECT_EQ(Icon_File_Name(0, 0), "/p/Ico/LOGO1.ico");
    EXPECT_EQ(Icon_File_Name(19, 0), "/p/Ico/Level up1.ico");
    EXPECT_EQ(Icon_File_Name(20, 2), "/p/Ico/Close3.ico");
    EXPECT_EQ(Icon_File_Name(21, 0), "/p/Ico/Sort_Order_Empty.ico");
    // The three sort-order pictures have a single file each, so the second argument is ignored,
    // even a 7.
    EXPECT_EQ(Icon_File_Name(22, 7), "/p/Ico/Sort_Order_Ascend.ico");
    EXPECT_EQ(Icon_File_Name(23, 1), "/p/Ico/Sort_Order_Descend.ico");
    EXPECT_EQ(Logo_File_Name(), "/p/Ico/Logo.bmp");
    EXPECT_THROW(Icon_File_Name(-1, 0), std::out_of_range);
    EXPECT_THROW(Icon_File_Name(Icon_Count, 0), std::out_of_range);
    for (const char* name : Icon_Names) EXPECT_LE(std::strlen(name), 18u) << name;
    // Icons are chosen by position, so these two entries catch a name inserted or dropped further
    // up the list.
    EXPECT_STREQ(Icon_Names[8], "GROUP DELETE");
    EXPECT_STREQ(Icon_Names[18], "OPEN DRIVE");
}

TEST(DateTime, EncodeAndDecodeKnownDays) {
    struct Case {
        int y, m, d;
        double value;
    };
    // Day 0 is 30 December 1899 and earlier days are negative, so 1 January 1900 is 2. The last
    // two rows are the ends of the covered range, years 1 and 9999.
    const Case cases[] = {{1899, 12, 30, 0},   {1899, 12, 29, -1},     {1900, 1, 1, 2},
                          {1980, 1, 1, 29221}, {2000, 2, 29, 36585},   {2003, 3, 5, 37685},
                          {1, 1, 1, -693593},  {9999, 12, 31, 2958465}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        int y = 0, m = 0, d = 0;
        DecodeDate(c.value, y, m, d);
        // Folds the date into one number, 5 March 2003 becoming 20030305, so one comparison covers
        // all three parts.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.value;
    }
    for (auto [y, m, d] : {std::tuple{2001, 2, 29}, {2003, 13, 1}, {2003, 4, 31}, {0, 1, 1}, {2003, 1, 0}})
        EXPECT_THROW(EncodeDate(y, m, d), std::invalid_argument);
    EXPECT_THROW(EncodeTime(24, 0, 0), std::invalid_argument);
    EXPECT_THROW(EncodeTime(0, 60, 0), std::invalid_argument);
}

TEST(DateTime, TimeOfDayRoundsToMilliseconds) {
    int h = 0, n = 0, s = 0, ms = 0;
    // 14:07 is 847/1440 of a day, which a double cannot hold exactly. Cutting off instead of
    // rounding could show 14:06:59.999.
    DecodeTime(EncodeDateTime(2003, 3, 5, 14, 7, 0), h, n, s, ms);
    EXPECT_EQ(std::tuple(h, n, s, ms), std::tuple(14, 7, 0, 0));
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(std::tuple(h, n, s, ms), std::tuple(23, 59, 59, 999));
    // A hair before midnight is midnight of the next day.
    int y = 0, m = 0, d = 0;
    // The missing 0.0000000001 of a day is about 0.009 ms, which rounds up to a full day.
    // DecodeDate and DecodeTime must both carry it, or the pair would read as midnight at the
    // start of 31 December.
    const double almost = EncodeDate(2003, 12, 31) + 0.9999999999;
    DecodeDate(almost, y, m, d);
    DecodeTime(almost, h, n, s, ms);
    EXPECT_EQ(std::tuple(y, m, d, h, n, s, ms), std::tuple(2004, 1, 1, 0, 0, 0, 0));
    // Before the epoch the fraction counts away from zero: -1.25 is 29 Dec 1899, 06:00.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(std::tuple(y, m, d, h, n), std::tuple(1899, 12, 29, 6, 0));
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
}

TEST(DateTime, SafeFileDate) {
    const double fallback = EncodeDate(1980, 1, 1);
    const uint32_t valid = Pack_File_Time(2003, 3, 5, 14, 7, 9);
    // The upper half holds years since 1980, month and day, the lower half hour, minute and half
    // the seconds. So 2003 is stored as 23, and 9 seconds as 4, which reads back as 8.
    EXPECT_EQ(valid, (uint32_t((23 << 9) | (3 << 5) | 5) << 16) | uint32_t((14 << 11) | (7 << 5) | 4));
    EXPECT_DOUBLE_EQ(Safe_File_Date(valid), EncodeDateTime(2003, 3, 5, 14, 7, 8)); // 2-second steps
    // The year has seven bits, so 1980 + 127 = 2107 is the last one a stamp can hold.
    EXPECT_DOUBLE_EQ(Safe_File_Date(Pack_File_Time(2107, 12, 31, 23, 59, 58)),
                     EncodeDateTime(2107, 12, 31, 23, 59, 58));
    struct Case {
        const char* what;
        uint32_t packed;
    };
    // Each value fits its bit field but names no real moment; the seconds field 31, for one, means
    // 62. All of them must give the fallback date rather than throw.
    const Case invalid[] = {
        {"zero", 0},
        {"all ones", 0xFFFFFFFF},
        {"month 13", (uint32_t((23 << 9) | (13 << 5) | 5) << 16)},
        {"day 0", (uint32_t((23 << 9) | (3 << 5) | 0) << 16)},
        {"30 February", (uint32_t((23 << 9) | (2 << 5) | 30) << 16)},
        {"hour 24", (uint32_t((23 << 9) | (3 << 5) | 5) << 16) | (24u << 11)},
        {"minute 60", (uint32_t((23 << 9) | (3 << 5) | 5) << 16) | (60u << 5)},
        {"second 62", (uint32_t((23 << 9) | (3 << 5) | 5) << 16) | 31u},
    };
    for (const Case& c : invalid) EXPECT_EQ(Safe_File_Date(c.packed), fallback) << c.what;
}

TEST(DateTime, PackRefusesWhatTheStampCannotHold) {
    // 0 is free to mean refusal, since a real stamp has a month and day of at least 1. The
    // smallest valid one, 1 January 1980 at midnight, is 33 shifted left by 16.
    EXPECT_EQ(Pack_File_Time(1979, 12, 31, 23, 59, 59), 0u);
    EXPECT_EQ(Pack_File_Time(2108, 1, 1, 0, 0, 0), 0u);
    EXPECT_EQ(Pack_File_Time(2003, 2, 29, 0, 0, 0), 0u);
    EXPECT_EQ(Pack_File_Time(1980, 1, 1, 0, 0, 0), uint32_t((1 << 5) | 1) << 16);
}

TEST(DateTime, UnixSecondsThroughTheLocalZone) {
    const int64_t t = 1046873229; // 2003-03-05 14:07:09 UTC
    {
        Time_Zone utc("UTC0");
        // 25569 is the number of days from 30 December 1899 to 1 January 1970.
        EXPECT_DOUBLE_EQ(Unix_To_Local_DateTime(0), 25569.0);
        EXPECT_DOUBLE_EQ(Unix_To_Local_DateTime(t), EncodeDateTime(2003, 3, 5, 14, 7, 9));
        EXPECT_EQ(Unix_To_Packed_Local(t), Pack_File_Time(2003, 3, 5, 14, 7, 9));
        EXPECT_EQ(Unix_To_Packed_Local(-86400), 0u); // 1969: before what a stamp holds
        // The refusal value passes straight on to Safe_File_Date, so a file dated before 1980
        // shows as 1 January 1980.
        EXPECT_EQ(Safe_File_Date(Unix_To_Packed_Local(-86400)), EncodeDate(1980, 1, 1));
    }
    {
        // In a POSIX TZ string the sign is what must be added to local time to reach UTC, so -3
        // lies east and 14:07:09 UTC becomes 17:07:09.
        Time_Zone east("XST-3"); // three hours east of UTC
        EXPECT_DOUBLE_EQ(Unix_To_Local_DateTime(t), EncodeDateTime(2003, 3, 5, 17, 7, 9));
        EXPECT_EQ(Unix_To_Packed_Local(t), Pack_File_Time(2003, 3, 5, 17, 7, 9));
    }
}

TEST(DateTime, NowAndToday) {
    const double now = Now(), today = Date();
    // The clock moves on, so only a lower bound can be tested. Days counted from 1970 by mistake
    // would be around 20000, well below the 43831 of this date.
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    // Date has to be a whole day number, with no time of day left in the fraction.
    EXPECT_EQ(today, std::floor(today));
    EXPECT_LE(today, now);
    EXPECT_LT(now - today, 1.0 + 1e-6); // allows a run across midnight
}

} // namespace
} // namespace zavrin
