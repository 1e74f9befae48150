/*
 * Checks how an ini-style language file replaces the built-in English texts. Open_Lng_File makes
 * one file current for the whole process; Lng_Value and Lng_Caption_Hint then read it raw, while
 * Cap_Text and Msg_Text fall back to the default text when a key is absent or unfit.
 * Check_Lng_File and Check_Lng_Keys examine a file by its path or parsed text, to decide whether
 * it can be chosen and what is wrong with it. The open file and the program and database folders
 * are shared state, so the Language fixture sets them up and puts them back around each test.
 */
#include "app/U_CD_Codepage.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Lng_Check.h"
#include "app/U_CD_Messages.h"

#include "app_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zavrin {
namespace {

using test::Write_File;

// The section and key spellings differ in case from some lookups below, which must still match. In
// the caption of FILE_SIZE_CONDITION_CB the file holds a backslash and an n, two characters, not a
// line break.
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
    // The old paths must be saved before Init_Program_Folders replaces them.
    void SetUp() override {
        Saved_Program = Program_Path;
        Saved_DB = DB_Path;
        Init_Program_Folders(Program.Folder());
    }
    // The language file is closed first, as its temporary folder goes away with the fixture. The
    // database path is set last, so it holds whatever Init_Program_Folders does to it.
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
    // Section and key are matched without regard to case.
    EXPECT_EQ(Lng_Value("INFO", "language"), "Deutsch");
    // A missing key or section reads as an empty string, the same as a key with an empty value.
    EXPECT_EQ(Lng_Value("Cap", "Missing"), "");
    EXPECT_EQ(Lng_Value("NoSection", "Language"), "");
}

TEST_F(Language, FullPathOpensAnywhereAndEmptyOrMissingGivesNothing) {
    Write_File(Elsewhere.File("de.lng"), Sample);
    Open_Lng_File(Elsewhere.File("de.lng"));
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Gefunden: %d");

    // An empty name closes the file opened before, so its texts must not linger.
    Open_Lng_File("");
    EXPECT_FALSE(Lng_File_Open());
    EXPECT_EQ(Lng_Value("Info", "Language"), "");
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d object(s)");

    Open_Lng_File("gone.lng"); // no error: the interface stays English
    EXPECT_EQ(Lng_Value("Info", "Language"), "");
    EXPECT_EQ(Cap_Text(cap_Found_Count), "Found %d object(s)");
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
    // Expand_Line_Breaks changes its argument in place, so it gets a copy. The two-character \n
    // becomes a carriage return and a line feed.
    std::string items = size.Caption;
    Expand_Line_Breaks(items);
    EXPECT_EQ(items, "mehr als\r\nweniger als");
    const TCaption_Hint none = Lng_Caption_Hint("Reports", "Do_B");
    EXPECT_TRUE(none.Caption.empty() && none.Hint.empty());
}

// Texts are looked up in the file that is open now. A text remembered from a.lng would show here
// as Nichts after b.lng is opened, or after closing.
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
    // The folder is also needed for the sub/../de.lng case, because the system resolves that path
    // through it.
    std::filesystem::create_directory(Program.File("sub"));
    Write_File(Program.File("sub/de.lng"), Sample);
    std::filesystem::create_directory(Program.File("lng"));
    Write_File(Program.File("lng/de.lng"), Sample);

    struct Case {
        std::string path, stored;
    };
    // The stored name depends on where the file really lies, not on how the path is spelled:
    // sub/../de.lng comes down to de.lng. Inside the program folder or its lng folder a relative
    // name is stored; elsewhere, even in another subfolder, the full path stays.
    const Case cases[] = {
        {Program.File("de.lng"), "de.lng"},
        {Program.Folder() + "./de.lng", "de.lng"},
        {Program.Folder() + "sub/../de.lng", "de.lng"},
        {Elsewhere.File("de.lng"), Elsewhere.File("de.lng")},
        {Program.File("sub/de.lng"), Program.File("sub/de.lng")},
        {Program.File("lng/de.lng"), "lng/de.lng"}, // the shipped folder moves with the program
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

// A file counts as a language file only with a non-empty Language in the Info section; the same
// key under Cap does not help. A folder with the right extension and a missing file are refused as
// well.
TEST_F(Language, CheckRefusesFilesWithoutALanguage) {
    Write_File(Program.File("nolang.lng"), "[Cap]\ncap_Found_Count=x %d\n");
    Write_File(Program.File("emptylang.lng"), "[Info]\nLanguage=\n");
    Write_File(Program.File("wrongsection.lng"), "[Cap]\nLanguage=Deutsch\n");
    std::filesystem::create_directory(Program.File("folder.lng"));
    for (const char* name : {"nolang.lng", "emptylang.lng", "wrongsection.lng", "folder.lng", "missing.lng"})
        EXPECT_FALSE(Check_Lng_File(Program.File(name))) << name;
}

TEST_F(Language, CommaKeysAndWindowsFiles) {
    // Some captions have a key that ends in a comma, and the comma is part of the key. Windows
    // line ends and blanks around the equals sign must not get into keys or values.
    Write_File(Program.File("w.lng"), "[Info]\r\nLanguage=W\r\n[CAP]\r\n"
                                      "cap_Folder_Sub_Folders=ohne Komma\r\n"
                                      "CAP_FOLDER_SUB_FILES,=Dateien:\r\n"
                                      "cap_Folder_Size, = Groesse:\r\n");
    Open_Lng_File("w.lng");
    // The file gives this key without its comma, so it does not match and the default shows. The
    // raw lookup further down still finds the line under the name as written.
    EXPECT_EQ(Cap_Text(cap_Folder_Sub_Folders), "sub folders:");
    EXPECT_EQ(Cap_Text(cap_Folder_Sub_Files), "Dateien:");
    EXPECT_EQ(Cap_Text(cap_Folder_Size), "Groesse:");
    EXPECT_EQ(Lng_Value("Cap", "cap_Folder_Sub_Folders"), "ohne Komma");
    EXPECT_EQ(Lng_Value("Cap", "cap_Folder_Sub_Folders,"), "");
}

// Sections of the same name act as one: Other is found in the second Info, while for a repeated
// Language the earlier line wins. The check has to agree with the lookup, or the language offered
// would differ from the one shown.
TEST_F(Language, DuplicateKeysGiveTheFirstValue) {
    Write_File(Program.File("d.lng"), "[Info]\nLanguage=First\n[Info]\nLanguage=Second\nOther=x\n");
    Open_Lng_File("d.lng");
    EXPECT_EQ(Lng_Value("Info", "Language"), "First");
    EXPECT_EQ(Lng_Value("Info", "Other"), "x");
    EXPECT_EQ(Check_Lng_File(Program.File("d.lng"))->Language, "First");
}

// The language files that ship with the program give every key, with the defaults' placeholders,
// and the command-line check says so too.
TEST_F(Language, ShippedFilesAreCompleteAndConsistent) {
    // Counts the files examined; without it an empty folder would pass, since the loop would check
    // nothing. Adding or removing a shipped language means changing the expected number.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZAVRIN_SHIPPED_DATA) + "/lng")) {
        if (entry.path().extension() != ".lng") continue;
        ++files;
        const std::string path = entry.path().string();
        const auto rec = Check_Lng_File(path);
        ASSERT_TRUE(rec) << path;
        EXPECT_FALSE(rec->Language.empty());
        for (const TLng_Issue& issue : Check_Lng_Keys(Load_Lng_File(path)))
            ADD_FAILURE() << path << ": " << issue.Section << " " << issue.Key << " " << issue.Detail;
        // For a complete file the command must exit with 0 and print nothing at all.
        const test::TCli_Run run = test::Run_Cli(Program.Folder(), {"lng-check", path});
        EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(files, 2);
}

// Files made for older programs are not UTF-8; a BOM-less or BOM-led UTF-8 file is read as it is.
TEST_F(Language, EncodingsOfLanguageFiles) {
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Language;
        const char* Found;
    };
    // The 1251 bytes are just as valid in 1252, where D0 F3 F1 would read as Ðóñ, so such a file
    // has to name its code page. A file that is not valid UTF-8 and names none is read as 1252.
    // The literal is split after \xE7 because a hex escape would swallow the following a as
    // another digit.
    const Case cases[] = {
        {"UTF-8", "[Info]\nLanguage=Русский\n[Cap]\ncap_Found_Count=Найдено: %d\n", "Русский", "Найдено: %d"},
        {"UTF-8 with BOM",
         "\xEF\xBB\xBF[Info]\nLanguage=Deutsch\n[Cap]\ncap_Found_Count=Gefunden: %d (Größe)\n", "Deutsch",
         "Gefunden: %d (Größe)"},
        {"Windows-1251 named in Info",
         "[Info]\nCodepage=1251\nLanguage=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\n[Cap]\ncap_Found_Count="
         "\xCD\xE0\xE9\xE4\xE5\xED\xEE: %d\n",
         "Русский", "Найдено: %d"},
        {"Windows-1252 otherwise",
         "[Info]\nLanguage=Fran\xE7"
         "ais\n[Cap]\ncap_Found_Count=Trouv\xE9 : %d \x80\n",
         "Français", "Trouvé : %d €"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same x.lng, so opening it must read the file again even though
        // the name has not changed.
        Write_File(Program.File("x.lng"), c.Bytes);
        const auto rec = Check_Lng_File(Program.File("x.lng"));
        ASSERT_TRUE(rec) << c.What;
        EXPECT_EQ(rec->Language, c.Language) << c.What;
        Open_Lng_File("x.lng");
        EXPECT_EQ(Cap_Text(cap_Found_Count), c.Found) << c.What;
    }
}

// Validity decides whether a file is taken as UTF-8 or converted, so malformed sequences have to
// be refused: C0 AF is a slash spelled in two bytes, and ED A0 80 encodes half a surrogate pair.
TEST(Codepage, Utf8ValidityAndDecoding) {
    EXPECT_TRUE(Is_Valid_Utf8("plain ascii"));
    EXPECT_TRUE(Is_Valid_Utf8("Größe Фильм 日本 \xF0\x9F\x8E\xB5"));
    EXPECT_FALSE(Is_Valid_Utf8("Gr\xF6\xDF"
                               "e"));            // Windows-1252
    EXPECT_FALSE(Is_Valid_Utf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(Is_Valid_Utf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(Is_Valid_Utf8("abc\xE2\x82"));  // cut short
    EXPECT_EQ(Cp1251_To_Utf8("\xA8\xB8\xC0\xFF\xB9"), "ЁёАя№");
    // Windows-1252 assigns no character to 0x81; it passes through as U+0081, the bytes C2 81, and
    // is not dropped.
    EXPECT_EQ(Cp1252_To_Utf8("\x80\x99\xE9\xFF\x81"), "€™éÿ\xC2\x81");
}

// A translation whose placeholders differ from the default would fail or garble the message.
TEST_F(Language, PlaceholderMismatchesFallBackToTheDefault) {
    Write_File(Program.File("p.lng"), "[Info]\nLanguage=P\n[Cap]\n"
                                      "cap_Found_Count=Gefunden: %s\n"         // wrong kind
                                      "cap_DiskoMetr=Disk %d\n"                // one too few
                                      "cap_Search_For=Suche \"%s\" in %s %%\n" // right, with a literal %
                                      "cap_No_Drive=kein Laufwerk %n\n"        // never allowed
                                      "[Msg]\nmsg_Nothing_Found=Nichts %d\n"); // one too many
    Open_Lng_File("p.lng");
    // The fallback works key by key: this line is refused for its %s where the default has %d, yet
    // Search_For from the same file is still used.
    EXPECT_EQ(Format_Text(Cap_Text(cap_Found_Count), {3}), "Found 3 object(s)");
    EXPECT_EQ(Format_Text(Cap_Text(cap_DiskoMetr), {1, 2}), "disk: 1 of 2");
    // A doubled %% is a literal percent sign and does not count as a placeholder, so two %s match
    // the default's two.
    EXPECT_EQ(Format_Text(Cap_Text(cap_Search_For), {"a", "b"}), "Suche \"a\" in b %");
    EXPECT_EQ(Cap_Text(cap_No_Drive), "no drive");
    EXPECT_EQ(Msg_Text(msg_Nothing_Found), "Nothing found!");
}

TEST_F(Language, CheckListsMissingUnknownAndPlaceholderKeys) {
    // Builds a complete file from the program's own key tables and then plants a few faults, so a
    // key added to the tables later needs no change here. The ids run from 0 without gaps, which
    // lets a plain counter go through each table.
    std::string text = "[Info]\nLanguage=T\n[Cap]\n";
    for (int i = 0; i < Cap_Count; ++i)
        if (i != cap_No_Disk)
            text += std::string(Cap_Entry(TCap_Id(i)).Key) + "=" + Cap_Entry(TCap_Id(i)).Text + "\n";
    text += "cap_Found_Count_Typo=x\n[err]\n";
    for (int i = 0; i < Err_Count; ++i)
        text += std::string(Err_Entry(TErr_Id(i)).Key) + "=" + Err_Entry(TErr_Id(i)).Text + "\n";
    text += "[MSG]\n";
    for (int i = 0; i < Msg_Count; ++i) {
        // The default takes a %s here, so the %d is a mismatch, although the key itself is
        // present.
        const std::string value = i == msg_Warning_Update_Disk ? "Update %d?" : Msg_Entry(TMsg_Id(i)).Text;
        text += std::string(Msg_Entry(TMsg_Id(i)).Key) + "=" + value + "\n";
    }
    // Leaving out Do_B costs two keys, its caption and its hint. The empty Hint lines of the other
    // names are not reported: a key may be empty, but it has to be there.
    for (const TLng_Section& s : Lng_Caption_Sections()) {
        text += "[" + std::string(s.Section) + "]\n";
        for (const char* name : s.Names)
            if (std::string(name) != "Do_B") text += std::string(name) + ".Caption=c\n" + name + ".Hint=\n";
    }
    text += "[Nonsense]\nA=b\n";

    std::vector<std::string> found;
    for (const TLng_Issue& i : Check_Lng_Keys(TIni_Snapshot::Parse(text)))
        found.push_back(std::to_string(i.Kind) + " " + i.Section + " " + i.Key +
                        (i.Detail.empty() ? "" : " | " + i.Detail));
    EXPECT_EQ(found, (std::vector<std::string>{
                         "0 Cap cap_No_Disk",
                         "0 Reports Do_B.Caption",
                         "0 Reports Do_B.Hint",
                         "1 Cap cap_Found_Count_Typo",
                         "2 MSG msg_Warning_Update_Disk | the default has %s, the file %d",
                         "1 Nonsense A",
                     }));
}

} // namespace
} // namespace zavrin
