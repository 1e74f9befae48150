// Catalogue folders in the older 8-bit form: table files without the "_High" fields, their text in
// a Windows code page. They read as UTF-8 in the browser, the search and the dump, and the next
// save writes today's form.

#include "Test_Support.h"

#include "app/U_CD_Codepage.h"
#include "browse/U_CD_Stack.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Table_File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin {
namespace {

using test::TTemp_Catalogue;

struct TLegacy_Case {
    int Codepage;
    // The 8-bit bytes of each name, then what they read as.
    std::string Group, Disk, Folder, File;
    std::string Group_Utf8, Disk_Utf8, Folder_Utf8, File_Utf8;
    std::string Query; // a piece of the file name, in other case
};

const TLegacy_Case Cases[] = {
    {1251, "\xD4\xE8\xEB\xFC\xEC\xFB", "\xCA\xE8\xED\xEE", "\xCE\xF2\xEF\xF3\xF1\xEA", "\xCC\xEE\xF0\xE5.jpg",
     "Фильмы", "Кино", "Отпуск", "Море.jpg", "мОРЕ"},
    {1252, "Caf\xE9", "\xC9t\xE9",
     "\xDC"
     "berall",
     "\xC7"
     "a va.mp3",
     "Café", "Été", "Überall", "Ça va.mp3", "çA VA"},
};

// The tables as the older form stores them: the same fields, without the "_High" ones.
void Write_Legacy_Catalogue(const std::string& db, const TLegacy_Case& c) {
    TMem_Table group;
    TField* g_name = (group.Add_Field("Id", ftAutoInc), group.Add_Field("Name", ftString, 50));
    group.Add_Field("Create_Date", ftDateTime);
    TField* g_count = group.Add_Field("Disk_Count", ftInteger);
    TField* g_size = group.Add_Field("Disks_Size", ftFloat);
    group.Add_Field("Parent", ftInteger);
    group.Open();
    group.Append();
    g_name->SetAsString(c.Group);
    g_count->SetAsInteger(1);
    g_size->SetAsFloat(1000);
    group.Post();
    group.SaveToFile(db + "group.dat");

    TMem_Table cd;
    cd.Add_Field("Id", ftAutoInc);
    TField* label = cd.Add_Field("Volume_Label", ftString, 20);
    TField* name = cd.Add_Field("Name", ftString, 255);
    TField* heading = cd.Add_Field("Heading_ID", ftInteger);
    cd.Add_Field("CD_SN", ftInteger);
    cd.Add_Field("File_System", ftString, 8);
    TField* descript = cd.Add_Field("Descript", ftMemo);
    cd.Add_Field("Loading_Date", ftDate);
    TField* used = cd.Add_Field("Used_Size", ftInteger);
    cd.Add_Field("Free_Space", ftInteger);
    TField* folders_count = cd.Add_Field("FoldersCount", ftInteger);
    cd.Add_Field("CDType", ftInteger);
    cd.Open();
    cd.Append();
    label->SetAsString(c.Disk);
    name->SetAsString(c.Disk);
    heading->SetAsInteger(1);
    descript->SetAsString(c.Folder);
    used->SetAsInteger(1000);
    folders_count->SetAsInteger(1);
    cd.Post();
    cd.SaveToFile(db + "cd.dat");

    TMem_Table folders;
    for (const TField_Schema& f : Folders_Schema)
        if (std::string_view(f.Name) != "Size_High") folders.Add_Field(f.Name, f.Type, f.Size);
    folders.Open();
    folders.Append();
    folders.FieldByName("Parent_ID")->SetAsInteger(0);
    folders.FieldByName("Folder_Name")->SetAsString(c.Folder);
    folders.FieldByName("Size")->SetAsInteger(1000);
    folders.FieldByName("Sub_Files")->SetAsInteger(1);
    folders.Post();
    folders.SaveToFile(db + "folders_1.dat");

    TMem_Table files;
    for (const TField_Schema& f : Files_Schema)
        if (std::string_view(f.Name) != "Size_High") files.Add_Field(f.Name, f.Type, f.Size);
    files.Open();
    files.Append();
    files.FieldByName("Folder_ID")->SetAsInteger(1);
    files.FieldByName("Name")->SetAsString(c.File);
    files.FieldByName("Size")->SetAsInteger(1000);
    files.FieldByName("Attr")->SetAsInteger(32);
    files.Post();
    files.SaveToFile(db + "files_1.dat");
}

TEST(Legacy_Tables, EightBitCataloguesReadInTheirCodePageEverywhere) {
    for (const TLegacy_Case& c : Cases) {
        SCOPED_TRACE(c.Codepage);
        TTemp_Catalogue cat;
        const std::string db = cat.Dir().Str();
        Write_Legacy_Catalogue(db, c);
        Set_Legacy_Codepage(c.Codepage);
        Load_Catalogue();
        EXPECT_TRUE(cat.Writes.empty()); // reading never writes

        THeading_Info group;
        ASSERT_TRUE(Read_Heading_Info(1, group));
        EXPECT_EQ(group.Name, c.Group_Utf8);
        T_Disk_Params disk;
        ASSERT_TRUE(Read_Disk_Params(1, disk));
        EXPECT_EQ(disk.Name, c.Disk_Utf8);
        EXPECT_EQ(disk.Volume_Label, c.Disk_Utf8);
        EXPECT_EQ(disk.Descript, c.Folder_Utf8);

        // The browser.
        TDm_Disk* module = Get_Disk_Module(1);
        ASSERT_NE(module, nullptr);
        const std::vector<TFolder_Row> children = Child_Folders(*module, 0);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0].Name, c.Folder_Utf8);
        module->Files_T.First();
        EXPECT_EQ(module->Files_TName->AsString(), c.File_Utf8);

        // The search, which reads the table files by itself.
        T_Search_Params params;
        params.Name_Parts = c.Query;
        TSearch_Listener listener;
        Search_Running = true;
        Search_In_Disks(params, 0, -1, listener);
        Search_Running = false;
        ASSERT_EQ(Found_Items().size(), 1u);
        EXPECT_EQ(Found_Items()[0].Name, c.File_Utf8);
        EXPECT_EQ(Found_Items()[0].Path, c.Disk_Utf8 + ":/" + c.Folder_Utf8);

        // The dump.
        TMem_Table dumped;
        TTable_File_Layout layout;
        ASSERT_TRUE(Open_Table_File(db + "files_1.dat", dumped, layout));
        EXPECT_EQ(dumped.String_At(dumped.FindField("Name"), 0), c.File_Utf8);

        // The next save writes today's form, which reads the same without any decoding.
        Rename_Disk(c.Disk_Utf8, 1);
        const std::string cd = test::Read_File(db + "cd.dat");
        EXPECT_NE(cd.find("Used_Size_High"), std::string::npos);
        EXPECT_NE(cd.find(c.Disk_Utf8), std::string::npos);
        Close_Catalogue();
        Load_Catalogue();
        ASSERT_TRUE(Read_Disk_Params(1, disk));
        EXPECT_EQ(disk.Name, c.Disk_Utf8);
        EXPECT_EQ(disk.Descript, c.Folder_Utf8);
        Close_Catalogue();
        Set_Legacy_Codepage(Default_Legacy_Codepage);
    }
}

TEST(Legacy_Tables, OtherCodePagesAndBadBytes) {
    EXPECT_EQ(Codepage_To_Utf8(1250, "\x8A\xE8"), "Šč"); // Central European, through the C library
    EXPECT_EQ(Codepage_To_Utf8(1253, "\xD3\xF9"), "Σω"); // Greek
    EXPECT_EQ(Codepage_To_Utf8(1253, "A\xAA"
                                     "B"),
              "A\xEF\xBF\xBD"
              "B");                                        // undefined in 1253
    EXPECT_EQ(Codepage_To_Utf8(99999, "Caf\xE9"), "Café"); // unknown: read as 1252
}

} // namespace
} // namespace zavrin
