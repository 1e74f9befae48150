#include "app/U_CD_Const.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include "app_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zavrin {
namespace {

using test::Write_File;

const char* const Sample = "[Info]\n"
                           "Language = Deutsch\n"
                           "[MainForm_CD]\n"
                           "Search_A.Caption=Suchen\n"
                           "Add_Disk_A.Caption=Disk hinzu\n"
                           "Add_Disk_A.Hint=\"Eine Disk hinzufuegen \"\n"
                           "[find_params]\n"
                           "FILE_SIZE_CONDITION_CB.caption=mehr als\\nweniger als\n"
                           "[Cap]\n"
                           "cap_Found_Count=Gefunden: %d\n";

// A program folder of its own for each test; the previous folders and language come back.
class Language : public ::testing::Test {
protected:
    void SetUp() override {
        Saved_Program = Program_Path;
        Saved_DB = DB_Path;
        Init_Program_Folders(Program.Folder());
    }
    void TearDown() override {
        Close_Lng_File();
        Init_Program_Folders(Saved_Program);
        Set_DB_Path(Saved_DB);
    }
    test::TTemp_Dir Program, Elsewhere;
    std::string Saved_Program, Saved_DB;
};

TEST_F(Language, BareNameOpensInTheProgramFolder) {
    Write_File(Program.File("de.lng"), Sample);
    EXPECT_EQ(Lng_File_Path("de.lng"), Program.File("de.lng"));
    Open_Lng_File("de.lng");
    ASSERT_TRUE(Lng_File_Open());
    EXPECT_EQ(Lng_Value("Info", "Language"), "Deutsch");
    EXPECT_EQ(Lng_Value("INFO", "language"), "Deutsch");
    EXPECT_EQ(Lng_Value("Cap", "Missing"), "");
    EXPECT_EQ(Lng_Value("NoSection", "Language"), "");
}

TEST_F(Language, FullPathOpensAnywhereAndEmptyOrMissingGivesNothing) {
    Write_File(Elsewhere.File("de.lng"), Sample);
    Open_Lng_File(Elsewhere.File("de.lng"));
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Gefunden: %d");

    Open_Lng_File("");
    EXPECT_FALSE(Lng_File_Open());
    EXPECT_EQ(Lng_Value("Info", "Language"), "");
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d onject(s)");

    Open_Lng_File("gone.lng"); // no error: the interface stays English
    EXPECT_EQ(Lng_Value("Info", "Language"), "");
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d onject(s)");
}

TEST_F(Language, CaptionAndHint) {
    Write_File(Program.File("de.lng"), Sample);
    Open_Lng_File("de.lng");
    const TCaption_Hint search = Lng_Caption_Hint("MainForm_CD", "Search_A");
    EXPECT_EQ(search.Caption, "Suchen");
    EXPECT_EQ(search.Hint, ""); // caption only: the hint reads empty
    const TCaption_Hint add = Lng_Caption_Hint("mainform_cd", "add_disk_a");
    EXPECT_EQ(add.Caption, "Disk hinzu");
    EXPECT_EQ(add.Hint, "Eine Disk hinzufuegen "); // quotes removed, inner blank kept
    const TCaption_Hint size = Lng_Caption_Hint("Find_Params", "File_Size_Condition_CB");
    std::string items = size.Caption;
    Expand_Line_Breaks(items);
    EXPECT_EQ(items, "mehr als\r\nweniger als");
    const TCaption_Hint none = Lng_Caption_Hint("Reports", "Do_B");
    EXPECT_TRUE(none.Caption.empty() && none.Hint.empty());
}

TEST_F(Language, ANewFileTakesEffectAtOnce) {
    Write_File(Program.File("a.lng"), "[Info]\nLanguage=A\n[Msg]\nmsg_Nothing_Found=Nichts\n");
    Write_File(Program.File("b.lng"), "[Info]\nLanguage=B\n[Msg]\nmsg_Nothing_Found=Rien\n");
    Open_Lng_File("a.lng");
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "Nichts");
    Open_Lng_File("b.lng");
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "Rien");
    Close_Lng_File();
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "Nothing found!");
}

TEST_F(Language, CheckGivesBareNameOnlyInTheProgramFolder) {
    Write_File(Program.File("de.lng"), Sample);
    Write_File(Elsewhere.File("de.lng"), Sample);
    std::filesystem::create_directory(Program.File("sub"));
    Write_File(Program.File("sub/de.lng"), Sample);

    struct Case {
        std::string path, stored;
    };
    const Case cases[] = {
        {Program.File("de.lng"), "de.lng"},
        {Program.Folder() + "./de.lng", "de.lng"},
        {Program.Folder() + "sub/../de.lng", "de.lng"},
        {Elsewhere.File("de.lng"), Elsewhere.File("de.lng")},
        {Program.File("sub/de.lng"), Program.File("sub/de.lng")},
    };
    for (const Case& c : cases) {
        const auto rec = Check_Lng_File(c.path);
        ASSERT_TRUE(rec) << c.path;
        EXPECT_EQ(rec->Stored_Name, c.stored) << c.path;
        EXPECT_EQ(rec->Language, "Deutsch");
        // Both kinds of stored name open the same file again.
        Open_Lng_File(rec->Stored_Name);
        EXPECT_EQ(Lng_Value("Info", "Language"), "Deutsch") << rec->Stored_Name;
    }
}

TEST_F(Language, CheckRefusesFilesWithoutALanguage) {
    Write_File(Program.File("nolang.lng"), "[Cap]\ncap_Found_Count=x %d\n");
    Write_File(Program.File("emptylang.lng"), "[Info]\nLanguage=\n");
    Write_File(Program.File("wrongsection.lng"), "[Cap]\nLanguage=Deutsch\n");
    std::filesystem::create_directory(Program.File("folder.lng"));
    for (const char* name : {"nolang.lng", "emptylang.lng", "wrongsection.lng", "folder.lng", "missing.lng"})
        EXPECT_FALSE(Check_Lng_File(Program.File(name))) << name;
}

TEST_F(Language, CommaKeysAndWindowsFiles) {
    Write_File(Program.File("w.lng"), "[Info]\r\nLanguage=W\r\n[CAP]\r\n"
                                      "cap_Folder_Sub_Folders=ohne Komma\r\n"
                                      "CAP_FOLDER_SUB_FILES,=Dateien:\r\n"
                                      "cap_Folder_Size, = Groesse:\r\n");
    Open_Lng_File("w.lng");
    EXPECT_EQ(Cap_Text(cap_Folder_Sub_Folders), "sub folders:");
    EXPECT_EQ(Cap_Text(cap_Folder_Sub_Files), "Dateien:");
    EXPECT_EQ(Cap_Text(cap_Folder_Size), "Groesse:");
    EXPECT_EQ(Lng_Value("Cap", "cap_Folder_Sub_Folders"), "ohne Komma");
    EXPECT_EQ(Lng_Value("Cap", "cap_Folder_Sub_Folders,"), "");
}

TEST_F(Language, DuplicateKeysGiveTheFirstValue) {
    Write_File(Program.File("d.lng"), "[Info]\nLanguage=First\n[Info]\nLanguage=Second\nOther=x\n");
    Open_Lng_File("d.lng");
    EXPECT_EQ(Lng_Value("Info", "Language"), "First");
    EXPECT_EQ(Lng_Value("Info", "Other"), "x");
    EXPECT_EQ(Check_Lng_File(Program.File("d.lng"))->Language, "First");
}

} // namespace
} // namespace zavrin
