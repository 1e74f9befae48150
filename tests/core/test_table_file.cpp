/*
 * Checks how tables are written to and read from bytes and files, both against literal byte
 * sequences and by saving one table and loading the result into another. Most tests fill a
 * Test_Table, take its Image, sometimes damage or cut it, and load it into a fresh table to count
 * records and compare values. The rule behind the damage tests is that loading keeps the complete
 * records before the first bad spot and does not throw. The file tests add replacement on disk,
 * with failing writes and renames injected, and the last test covers file sizes that need more
 * than 32 bits.
 */
#include "Test_Support.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Mem_Table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zavrin;
namespace fs = std::filesystem;

namespace {

// Turns pairs of hex digits into bytes and steps over anything else one character at a time, so
// spacing is free between pairs but must not split one: "0C 00" gives two bytes.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        if (!isxdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Adds no terminating zero; the expected images spell it out with Hex("00") where the format has
// one.
std::vector<uint8_t> Ascii(const std::string& s) {
    return {s.begin(), s.end()};
}

// The left side is taken by value, so a chain of sums grows a copy and header and record can be
// used again afterwards.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Id autoinc, Name string 10, Num integer, When date-time, Note memo.
struct Test_Table {
    // Must stay the first member: members are initialised in declaration order and the field
    // pointers below call Add_Field on it. The order of those calls is also the order of the
    // fields in a record, on which the byte offsets in Absurd_Lengths_End_The_Reading depend.
    TMem_Table t;
    TField* id = t.Add_Field("Id", ftAutoInc);
    TField* name = t.Add_Field("Name", ftString, 10);
    TField* num = t.Add_Field("Num", ftInteger);
    TField* when = t.Add_Field("When", ftDateTime);
    TField* note = t.Add_Field("Note", ftMemo);
    Test_Table() { t.Open(); }
    // Leaves Id to the table, which numbers the records from 1. The date follows the number, so v
    // = 3 gives 37684.5.
    void Add(const std::string& n, int32_t v, const std::string& memo = "") {
        t.Append();
        name->SetAsString(n);
        num->SetAsInteger(v);
        when->SetAsDateTime(37681.5 + v);
        note->SetAsString(memo);
        t.Post();
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        t.SaveToStream(out);
        return out;
    }
};

// The name holds only the process id, so tests in one process reuse the same folder. It is emptied
// on entry in case an earlier run left files, and two objects must not be alive at once.
struct Temp_Dir {
    fs::path path;
    Temp_Dir() {
        path = fs::temp_directory_path() / ("zavrin_table_file_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Temp_Dir() { fs::remove_all(path); }
};

} // namespace

TEST(Table_File, Group_Table_Golden_Bytes) {
    // Every stored name is followed by a zero that its length counts: "Id" has length 3 and
    // "Parent" 7.
    const std::vector<uint8_t> header =
        Ascii("Ver") + Hex("66 66 66 66 66 66 F6 3F 06 00 00 00") + Hex("04 00 00 00 0C 00 03 00") +
        Ascii("Id") + Hex("00 33 00 00 00 01 00 05 00") + Ascii("Name") + Hex("00 08 00 00 00 0B 00 0C 00") +
        Ascii("Create_Date") + Hex("00 04 00 00 00 03 00 0B 00") + Ascii("Disk_Count") +
        Hex("00 08 00 00 00 06 00 0B 00") + Ascii("Disks_Size") + Hex("00 04 00 00 00 03 00 07 00") +
        Ascii("Parent") + Hex("00");
    ASSERT_EQ(header.size(), 112u);
    // The two literals are joined without a space, which Hex accepts because each of them ends on
    // a whole pair.
    const std::vector<uint8_t> record =
        Hex("01 01 00 00 00  06 00 00 00 46 69 6C 6D 73 00  01 00 00 91 63 60 BB CC 42"
            "01 02 00 00 00  01 00 00 00 00 00 4A 93 40  01 00 00 00 00");
    ASSERT_EQ(record.size(), 43u);

    TDM dm;
    dm.Heading_T.Open();
    std::vector<uint8_t> image;
    dm.Heading_T.SaveToStream(image);
    EXPECT_EQ(image, header);

    dm.Heading_T.Append();
    dm.Heading_TName->SetAsString("Films");
    dm.Heading_TCreate_Date->SetAsDateTime(37681.5); // 1 March 2003, 12:00
    dm.Heading_TDisk_Count->SetAsInteger(2);
    dm.Heading_TDisks_Size->SetAsFloat(1234.5);
    dm.Heading_T.Post();
    image.clear();
    dm.Heading_T.SaveToStream(image);
    EXPECT_EQ(image, header + record);

    TDM other;
    other.Heading_T.Open();
    // Reads the literal bytes and not the saved image, so an error made alike in writing and
    // reading cannot cancel out.
    other.Heading_T.LoadFromStream(header + record);
    ASSERT_EQ(other.Heading_T.RecordCount(), 1);
    EXPECT_EQ(other.Heading_TId->AsInteger(), 1);
    EXPECT_EQ(other.Heading_TName->AsString(), "Films");
    EXPECT_DOUBLE_EQ(other.Heading_TCreate_Date->AsDateTime(), 37681.5);
    EXPECT_DOUBLE_EQ(other.Heading_TDisks_Size->AsFloat(), 1234.5);
}

TEST(Table_File, Round_Trip_Keeps_Values_Nulls_And_Storage_Order) {
    Test_Table a;
    a.t.SetSortedField("Num");
    a.Add("c", 3, "memo\r\nthree");
    a.Add("a", 1);
    a.t.Append(); // everything null but the id
    a.t.Post();
    a.Add("b", 2);
    const auto image = a.Image();

    Test_Table b;
    b.t.LoadFromStream(image);
    ASSERT_EQ(b.t.RecordCount(), 4);
    std::vector<int32_t> ids;
    for (b.t.First(); !b.t.Eof(); b.t.Next()) ids.push_back(b.id->AsInteger());
    // Saving follows the sorted view: by Num the order is null, 1, 2, 3, which are the ids 3, 2,
    // 4, 1. The second table has no sort field, so it shows the order of the file itself.
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 2, 4, 1}));
    b.t.First();
    EXPECT_FALSE(b.name->IsNull()); // a null string comes back as an empty string with a value
    EXPECT_EQ(b.name->AsString(), "");
    EXPECT_TRUE(b.num->IsNull());
    EXPECT_TRUE(b.when->IsNull());
    b.t.SetRecNo(4);
    EXPECT_EQ(b.note->AsString(), "memo\r\nthree");
    EXPECT_DOUBLE_EQ(b.when->AsDateTime(), 37684.5);
    // The null name of the first table and the empty one of the second give the same bytes, so the
    // file cannot tell them apart.
    EXPECT_EQ(b.Image(), image);
}

TEST(Table_File, Empty_Table_Is_Header_Only_And_Closed_Table_Writes_Nothing) {
    Test_Table a;
    const auto image = a.Image();
    Test_Table b;
    b.Add("x", 1);
    // The table already holds a record, which shows that loading replaces the content instead of
    // adding to it.
    b.t.LoadFromStream(image);
    EXPECT_EQ(b.t.RecordCount(), 0);
    EXPECT_TRUE(b.t.Eof());
    a.t.Close();
    EXPECT_TRUE(a.Image().empty());
}

TEST(Table_File, Fields_Match_By_Name_In_Any_Order) {
    Test_Table a;
    a.Add("one", 1, "a memo the other table lacks");
    a.Add("two", 2);

    TMem_Table t;
    TField* other = t.Add_Field("Other", ftInteger);
    // Differs from the stored "Num" in case only, and still matches.
    TField* num = t.Add_Field("NUM", ftInteger);
    TField* name = t.Add_Field("name", ftString, 2); // shorter: values are cut
    t.Open();
    t.LoadFromStream(a.Image());
    ASSERT_EQ(t.RecordCount(), 2);
    t.SetRecNo(2);
    EXPECT_EQ(num->AsInteger(), 2);
    EXPECT_EQ(name->AsString(), "tw");
    EXPECT_TRUE(other->IsNull());

    // No stored name matches: the table ends empty.
    TMem_Table none;
    none.Add_Field("Nothing", ftInteger);
    none.Open();
    none.LoadFromStream(a.Image());
    EXPECT_EQ(none.RecordCount(), 0);
}

TEST(Table_File, Variant_Without_Header_Has_Every_Fixed_Value) {
    // Starts straight at the field count, with no "Ver" before it, and its integers have no
    // presence byte in front. A string length still counts the final zero, so "hi" has 3 and the
    // empty name 1.
    const auto image = Hex("02 00 00 00  04 00 00 00 03 00 04 00") + Ascii("Num") +
                       Hex("00 0B 00 00 00 01 00 05 00") + Ascii("Name") + Hex("00") +
                       Hex("07 00 00 00  03 00 00 00") + Ascii("hi") + Hex("00") +
                       Hex("00 00 00 00  01 00 00 00 00");
    Test_Table t;
    t.t.LoadFromStream(image);
    ASSERT_EQ(t.t.RecordCount(), 2);
    EXPECT_EQ(t.num->AsInteger(), 7);
    EXPECT_EQ(t.name->AsString(), "hi");
    t.t.Next();
    EXPECT_FALSE(t.num->IsNull()); // zero, but present
    EXPECT_EQ(t.num->AsInteger(), 0);
}

TEST(Table_File, Cut_Anywhere_Loads_Every_Complete_Record) {
    Test_Table a;
    // A record is complete only when the cut is at or past its end, so the expected count is the
    // largest k with ends[k] <= cut. A cut inside the header is below ends[0] and expects 0.
    std::vector<size_t> ends{a.Image().size()}; // ends[k] = image size with k records
    for (int k = 1; k <= 5; ++k) {
        // The memo grows by three characters each time, so the records differ in length and a
        // reader that assumed a fixed size would fail.
        a.Add("name" + std::to_string(k), k, std::string(k * 3, 'm'));
        ends.push_back(a.Image().size());
    }
    const auto full = a.Image();
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        int expected = 0;
        for (int k = 0; k <= 5; ++k)
            if (ends[k] <= cut) expected = k;
        Test_Table b;
        b.t.LoadFromStream(std::span<const uint8_t>(full.data(), cut));
        ASSERT_EQ(b.t.RecordCount(), expected) << "cut at " << cut;
    }
}

TEST(Table_File, Absurd_Lengths_End_The_Reading) {
    Test_Table a;
    a.Add("first", 1, "memo");
    a.Add("second", 2, "memo");
    const auto good = a.Image();
    const size_t header = Test_Table().Image().size();
    // The second record is one byte longer, as "second" has one letter more than "first". The sum
    // is therefore odd, and halving it rounds down to the length of the first record. The
    // assertions on name_len and memo_len would catch a wrong start.
    const size_t second = header + (good.size() - header) / 2; // both records have the same size
    // Works on a copy, so each case damages only one value of the good image.
    auto put32 = [](std::vector<uint8_t> img, size_t at, int32_t v) {
        std::memcpy(&img[at], &v, 4);
        return img;
    };
    auto put16 = [](std::vector<uint8_t> img, size_t at, int16_t v) {
        std::memcpy(&img[at], &v, 2);
        return img;
    };
    // Offsets in a record: Id 5 bytes, then the Name length.
    const size_t name_len = second + 5;
    // Skips Id (5), the name length (4), "second" with its zero (7), Num (5) and When (9).
    const size_t memo_len = second + 5 + 4 + 7 + 5 + 9;
    ASSERT_EQ(good[name_len], 7);
    ASSERT_EQ(good[memo_len], 4);
    // A count of 0 marks damage in the header, where nothing can be read. A count of 1 marks
    // damage in the second record, where the first must survive. The field count is at offset 11,
    // the width of the first field at 15 and its name length 6 bytes further. Name is 10 wide plus
    // a zero, so 12 is the smallest length that is too long.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int count;
    } cases[] = {
        {"first name length 0", put16(good, 15 + 6, 0), 0},
        {"first name length 300", put16(good, 15 + 6, 300), 0},
        {"negative field count", put32(good, 11, -3), 0},
        {"huge field count", put32(good, 11, 0x7FFFFFFF), 0},
        {"string length huge", put32(good, name_len, 0x7FFFFFFF), 1},
        {"string length negative", put32(good, name_len, -1), 1},
        {"string longer than its width", put32(good, name_len, 12), 1},
        {"memo beyond the end", put32(good, memo_len, 1 << 30), 1},
        {"memo negative", put32(good, memo_len, -5), 1},
        {"fixed width negative", put32(good, 15, -4), 0},
        {"fixed width huge", put32(good, 15, 0x40000000), 0},
        {"fixed width zero", put32(good, 15, 0), 0},
    };
    for (const Case& c : cases) {
        Test_Table b;
        b.t.LoadFromStream(c.image);
        EXPECT_EQ(b.t.RecordCount(), c.count) << c.what;
    }

    // Random damage never crashes; every record read takes at least one byte of the file.
    std::mt19937 rng(11);
    for (int round = 0; round < test::Rounds(3000, 100000); ++round) {
        auto img = good;
        for (int n = 1 + rng() % 4; n > 0; --n) img[rng() % img.size()] = static_cast<uint8_t>(rng());
        // The new length runs from 0 to the full size, so some rounds are damaged without being
        // cut.
        img.resize(rng() % (img.size() + 1));
        Test_Table b;
        b.t.LoadFromStream(img);
        EXPECT_LE(static_cast<size_t>(b.t.RecordCount()), img.size());
    }
}

TEST(Table_File, Loaded_Ids_Set_The_Counter) {
    Test_Table a;
    for (int k = 1; k <= 300; ++k) a.Add("n", k);
    // Record numbers count from 1, so this is the last record, with id 300. The image then holds
    // the ids 1 to 299, and the next id follows from those.
    a.t.SetRecNo(300);
    a.t.Delete();
    Test_Table b;
    b.t.LoadFromStream(a.Image());
    EXPECT_EQ(b.t.RecordCount(), 299);
    b.Add("next", 0);
    EXPECT_EQ(b.id->AsInteger(), 300); // the deleted last id is given again after a reload
    EXPECT_EQ(b.t.GetBookmark(), 300);
}

TEST(Table_File, Files_Replace_Atomically_And_Missing_Files_Change_Nothing) {
    Temp_Dir dir;
    const fs::path file = dir.path / "files_1.dat";
    Test_Table a;
    a.Add("x", 1);
    a.t.SaveToFile(file);
    a.Add("y", 2);
    a.t.SaveToFile(file);
    // Counting the folder entries shows both that the second save replaced the first file and that
    // no other file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1); // no temp left

    Test_Table b;
    b.t.LoadFromFile(file);
    EXPECT_EQ(b.t.RecordCount(), 2);
    b.t.LoadFromFile(dir.path / "missing.dat");
    EXPECT_EQ(b.t.RecordCount(), 2);

    TMem_Table closed;
    closed.Add_Field("A", ftInteger);
    closed.LoadFromFile(dir.path / "missing.dat");
    EXPECT_FALSE(closed.Active());
    closed.SaveToFile(dir.path / "closed.dat");
    EXPECT_FALSE(fs::exists(dir.path / "closed.dat"));

    const fs::path bad = dir.path / "no_such_folder" / "group.dat";
    // A try block instead of EXPECT_THROW, because the message has to name the path and the cause.
    try {
        a.t.SaveToFile(bad);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

// A disk that fills up part way through a rewrite (or a rename that fails) leaves the old table
// whole and no temporary behind.
TEST(Table_File, Write_Failing_Halfway_Keeps_The_Old_File) {
    Temp_Dir dir;
    const fs::path file = dir.path / "files_1.dat";
    Test_Table a;
    a.Add("old", 1, "kept");
    a.t.SaveToFile(file);
    // Taken before the table grows, since this is what the file must still hold after every failed
    // save.
    const std::vector<uint8_t> before = a.Image();
    for (int i = 2; i < 200; ++i) a.Add("new", i, std::string(100, 'x'));
    const size_t new_size = a.Image().size();

    struct Case {
        uint64_t write_budget;
        int renames;
    };
    // The first three cases allow a rename, so only the write can fail: at once, halfway, or one
    // byte short. The last has room for every byte and fails at the rename.
    for (const Case c : {Case{0, 1}, Case{new_size / 2, 1}, Case{new_size - 1, 1}, Case{new_size, 0}}) {
        SCOPED_TRACE(testing::Message() << "budget " << c.write_budget << ", renames " << c.renames);
        TFailing_File_IO io;
        io.Fail_After(c.write_budget);
        io.Fail_Renames_After(c.renames);
        {
            // The inner block ends the scope before the file is read back, and io is declared
            // outside so that it outlives it.
            TFile_IO_Scope scope(io);
            EXPECT_THROW(a.t.SaveToFile(file), std::runtime_error);
        }
        Test_Table b;
        b.t.LoadFromFile(file);
        EXPECT_EQ(b.Image(), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    }
}

TEST(Table_File, Sizes_Of_2_GiB_And_More_Survive_And_Old_Files_Read_High_As_0) {
    // Values on both sides of the signed and unsigned 32-bit limits. The last one, 5 GiB + 7, is 1
    // * 4294967296 + 1073741831, so it needs a high part.
    const int64_t sizes[] = {0, 123, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, 5LL * 1024 * 1024 * 1024 + 7};
    TDm_Disk disk;
    disk.Files_T.Open();
    for (int64_t s : sizes) {
        disk.Files_T.Append();
        // Fills fields of the current record, so it belongs between Append and Post.
        disk.Set_File_Size(s);
        disk.Files_T.Post();
    }
    std::vector<uint8_t> image;
    disk.Files_T.SaveToStream(image);
    TDm_Disk back;
    back.Files_T.Open();
    back.Files_T.LoadFromStream(image);
    std::vector<int64_t> got;
    for (back.Files_T.First(); !back.Files_T.Eof(); back.Files_T.Next()) got.push_back(back.File_Size());
    EXPECT_EQ(got, std::vector<int64_t>(std::begin(sizes), std::end(sizes)));

    // A table file of the older layout has Size only.
    TMem_Table old;
    TField* id = old.Add_Field("ID", ftAutoInc);
    TField* size = old.Add_Field("Size", ftInteger);
    old.Open();
    old.Append();
    size->SetAsInteger(-2); // stored low bits of 4294967294
    old.Post();
    (void)id;
    image.clear();
    old.SaveToStream(image);
    // Replaces the six records from above. Size_High has no counterpart in this image and stays
    // null, and the low part is read as unsigned: -2 becomes 4294967296 - 2.
    back.Files_T.LoadFromStream(image);
    EXPECT_TRUE(back.Files_TSize_High->IsNull());
    EXPECT_EQ(back.Files_TSize->AsInteger(), -2);
    EXPECT_EQ(back.File_Size(), 4294967294LL);
}
