/*
 * Exercises the in-memory table: counters, sorting, locating, deleting, filtering, field values
 * and error texts. Most tests build a fresh Small_Table, fill it through Add and read it back
 * either by storage position (Ids) or by moving the cursor through the view (Names_In_View).
 * Record order is checked against two small models: Keep_Sorted_Model repeats the one-row move of
 * a post into a sorted table, and Reference_Sort repeats the full sort made when a sort field is
 * set on existing records. Both carry record ids, so the order of equal keys is compared too.
 */
#include "store/U_CD_Mem_Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zavrin;

namespace {

// A small table: Id autoinc, Name string 10, Num integer, Note memo.
struct Small_Table {
    // Must stay the first member: the field pointers below are initialised from it, in declaration
    // order, and the constructor body opens the table once all four fields exist.
    TMem_Table t;
    TField* id = t.Add_Field("Id", ftAutoInc);
    TField* name = t.Add_Field("Name", ftString, 10);
    TField* num = t.Add_Field("Num", ftInteger);
    TField* note = t.Add_Field("Note", ftMemo);

    Small_Table() { t.Open(); }
    // Leaves Id and Note unset, so the post numbers the record from the counter. The posted record
    // stays current, which lets a test read its fields straight after Add.
    void Add(const std::string& n, int32_t v) {
        t.Append();
        name->SetAsString(n);
        num->SetAsInteger(v);
        t.Post();
    }
    // Record ids in storage order.
    std::vector<int32_t> Ids() {
        std::vector<int32_t> out;
        for (int p = 0; p < t.Storage_Count(); ++p) out.push_back(t.Record_Id_At(p));
        return out;
    }
    // Moves the cursor and leaves the table at Eof, so a test that cares about the current record
    // has to check it before calling this.
    std::vector<std::string> Names_In_View() {
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next()) out.push_back(name->AsString());
        return out;
    }
};

// Compares the whole text, not a part of it. An exception of another type is not caught here and
// fails the test through the framework.
void Expect_Error(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.what(), text);
    }
}

} // namespace

TEST(Mem_Table, Auto_Increment_Counts_Posts_And_Follows_Hand_Set_Values) {
    Small_Table s;
    s.Add("a", 1);
    EXPECT_EQ(s.id->AsInteger(), 1);
    s.t.Append();
    s.id->SetAsInteger(10); // a value set by hand only pushes the counter up
    s.t.Post();
    s.Add("c", 3);
    EXPECT_EQ(s.id->AsInteger(), 11);
    // An edit that leaves the field null gives it the next counter value.
    s.t.Edit();
    s.id->Clear();
    s.t.Post();
    EXPECT_EQ(s.id->AsInteger(), 12);
    EXPECT_EQ(s.t.RecordCount(), 3);
}

TEST(Mem_Table, Sort_By_Text_Is_Byte_Order_And_Desc_Reverses) {
    Small_Table s;
    for (const char* n : {"b", "B", "a"}) s.Add(n, 0);
    // The field was added as "Name"; field names match whatever their case.
    s.t.SetSortedField("name");
    // By byte value "B" (0x42) comes before "a" (0x61) and "b" (0x62).
    EXPECT_EQ(s.Names_In_View(), (std::vector<std::string>{"B", "a", "b"}));
    s.t.SetSortOptions(soDesc);
    EXPECT_EQ(s.Names_In_View(), (std::vector<std::string>{"b", "a", "B"}));
    // The new options replace the old ones, so soDesc is gone and the order ascends again. Just
    // the front is checked, because "b" and "B" are now equal keys.
    s.t.SetSortOptions(soCaseInsensitive);
    EXPECT_EQ(s.Names_In_View().front(), "a");
}

TEST(Mem_Table, Full_Sort_Reproduces_The_Order_Of_Equal_Keys) {
    Small_Table s;
    for (int v : {3, 1, 2, 1, 3, 2}) s.Add("x", v);
    // The full sort is not stable. Its first pass has the 2 at position 2 as pivot and swaps
    // positions 0 and 3, which puts id 4 ahead of id 2 although both have key 1. The expected list
    // pins down this order of ties.
    s.t.SetSortedField("Num");
    // Storage positions 3, 1, 2, 5, 0, 4 hold record ids 4, 2, 3, 6, 1, 5.
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{4, 2, 3, 6, 1, 5}));
    // Setting the same value again does not sort again.
    s.t.SetSortedField("Num");
    s.t.SetSortOptions(0);
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{4, 2, 3, 6, 1, 5}));
}

TEST(Mem_Table, Sort_Keeps_Cursor_Storage_Position) {
    Small_Table s;
    for (int v : {3, 1, 2}) s.Add("x", v);
    // The cursor is on key 3 before the sort. It keeps its position and does not follow the
    // record, so it ends up on another one.
    s.t.SetRecNo(1);
    s.t.SetSortedField("Num");
    EXPECT_EQ(s.num->AsInteger(), 1); // position 0 now holds the smallest
}

// A direct model of one keep-sorted move per post, to compare the engine against.
struct Keep_Sorted_Model {
    std::vector<std::pair<int32_t, int32_t>> rows; // key, record id
    int cursor = -1;
    bool desc = false;
    int Cmp(int a, int b) const { return rows[a].first < rows[b].first ? -1 : rows[a].first > rows[b].first; }
    // Moves the row at the cursor to its place, given that the other rows are already in order.
    // The scans stop at an equal key, so a row goes past strictly misplaced neighbours and lands
    // beside its equals. With keys 1, 2, 2, 1 and the cursor on the last, the scan stops at row 0
    // and the target is 1, after the older 1.
    void Move() {
        // With d as the sign of the direction, the same two comparisons serve both ascending and
        // descending order.
        const int d = desc ? -1 : 1, c = cursor, n = static_cast<int>(rows.size());
        if (n < 2) return;
        int target = c;
        if (c > 0 && Cmp(c, c - 1) == -d) {
            int k = c - 1;
            while (k >= 0 && Cmp(c, k) == -d) --k;
            target = k + 1;
        } else if (c < n - 1 && Cmp(c, c + 1) == d) {
            int k = c + 1;
            while (k < n && Cmp(c, k) == d) ++k;
            // The target is k - 1 because the row is erased before it is inserted, which shifts
            // the rows after it down by one. For keys 5, 1, 2 with the cursor at 0, k ends at 3
            // and the row goes back in at 2.
            target = k - 1;
        }
        auto row = rows[c];
        rows.erase(rows.begin() + c);
        rows.insert(rows.begin() + target, row);
        cursor = target;
    }
};

// The parameter is true for descending order.
class Mem_Table_Keep_Sorted : public ::testing::TestWithParam<bool> {};

TEST_P(Mem_Table_Keep_Sorted, Matches_One_Move_Per_Post_With_Scan_Pattern) {
    const bool desc = GetParam();
    Small_Table s;
    // The sort is set while the table is empty, so the order comes from the moves made by the
    // posts and not from a full sort.
    s.t.SetSortedField("Num");
    s.t.SetSortOptions(desc ? TSort_Options(soDesc) : 0);
    Keep_Sorted_Model m;
    m.desc = desc;
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    int32_t next_id = 0;
    for (int step = 0; step < 3000; ++step) {
        const int op = rng() % 10;
        // An empty model forces an append, which keeps the later remainders by rows.size() and
        // next_id from dividing by zero.
        if (op < 6 || m.rows.empty()) { // append with clustered keys
            // Forty possible keys over thousands of steps give many ties, where a wrong scan
            // direction or stop would show.
            const int32_t key = static_cast<int32_t>(rng() % 40);
            s.Add("f", key);
            m.rows.emplace_back(key, ++next_id);
            m.cursor = static_cast<int>(m.rows.size()) - 1;
            m.Move();
            EXPECT_EQ(s.id->AsInteger(), next_id);
        } else if (op < 8) { // locate by id and edit a non-key field
            // The id may belong to a record deleted earlier; then Locate has to fail just as the
            // model's search does.
            const int32_t id = 1 + static_cast<int32_t>(rng() % next_id);
            auto it = std::find_if(m.rows.begin(), m.rows.end(), [&](auto& r) { return r.second == id; });
            ASSERT_EQ(s.t.Locate("ID", id), it != m.rows.end());
            if (it == m.rows.end()) continue;
            s.t.Edit();
            s.name->SetAsString("edited");
            s.t.Post();
            // The model makes no move here, as an edit that leaves the key alone must not change
            // the order.
            EXPECT_EQ(s.id->AsInteger(), id);
        } else if (op == 8) { // change a key
            const int idx = static_cast<int>(rng() % m.rows.size());
            ASSERT_TRUE(s.t.Locate("Id", m.rows[idx].second));
            const int32_t key = static_cast<int32_t>(rng() % 40);
            s.t.Edit();
            s.num->SetAsInteger(key);
            s.t.Post();
            m.rows[idx].first = key;
            m.cursor = idx;
            m.Move();
            // RecNo counts from 1, the model's cursor from 0.
            EXPECT_EQ(s.t.RecNo(), m.cursor + 1);
        } else { // delete
            const int idx = static_cast<int>(rng() % m.rows.size());
            ASSERT_TRUE(s.t.Locate("Id", m.rows[idx].second));
            s.t.Delete();
            // The model's cursor is left stale here; that does no harm because the append and
            // key-change branches set it before calling Move.
            m.rows.erase(m.rows.begin() + idx);
        }
    }
    // The ids are compared rather than the keys, so equal keys in the wrong order fail too.
    std::vector<int32_t> want;
    for (auto& r : m.rows) want.push_back(r.second);
    std::vector<int32_t> got;
    for (s.t.First(); !s.t.Eof(); s.t.Next()) got.push_back(s.id->AsInteger());
    EXPECT_EQ(got, want);
}

// Runs each test of this suite once ascending and once descending, including the full-sort tests
// defined further down.
INSTANTIATE_TEST_SUITE_P(Both_Directions, Mem_Table_Keep_Sorted, ::testing::Values(false, true));

TEST(Mem_Table, Equal_Keys_Stay_In_Posting_Order) {
    Small_Table s;
    s.t.SetSortedField("Num");
    for (auto [n, v] :
         std::vector<std::pair<const char*, int>>{{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 2}})
        s.Add(n, v);
    // Read before Names_In_View, which moves the cursor.
    EXPECT_EQ(s.name->AsString(), "e"); // the posted record stays current
    EXPECT_EQ(s.t.RecNo(), 5);
    EXPECT_EQ(s.Names_In_View(), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
}

TEST(Mem_Table, Locate_Options_And_Several_Fields) {
    Small_Table s;
    s.Add("Alpha", 1);
    s.Add("beta", 2);
    s.Add("Beta", 3);
    s.Add("", 4);
    // The records are unsorted, so the first match in posting order wins: "BETA" without case
    // finds "beta" (2) before "Beta" (3), and an empty partial key is a prefix of the first name.
    // A text key "2" also matches an integer field.
    struct Case {
        const char* fields;
        std::vector<TKey_Value> keys;
        TLocate_Options options;
        int found_num; // 0 = not found
    } cases[] = {
        {"Name", {std::string("Beta")}, 0, 3},
        {"name", {std::string("BETA")}, 0, 0},
        {"Name", {std::string("BETA")}, loCaseInsensitive, 2},
        {"Name", {std::string("Al")}, loPartialKey, 1},
        {"Name", {std::string("al")}, loPartialKey, 0},
        {"Name", {std::string("al")}, loPartialKey | loCaseInsensitive, 1},
        {"Name", {std::string("")}, loPartialKey, 1},
        {"Name", {std::string("Alphabetical")}, loPartialKey, 0}, // longer than the field
        {"Name;Num", {std::string("beta"), 3}, loCaseInsensitive, 3},
        {"Name;Num", {std::string("beta"), 3}, 0, 0},
        {"Num", {4}, 0, 4},
        {"Num", {std::string("2")}, 0, 2},
        {"Id", {3}, 0, 3},
        {"Id", {99}, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts from the record with Num 4, so a failed search that moved the cursor would be
        // seen.
        s.t.SetRecNo(4);
        const bool found = s.t.Locate(c.fields, std::span<const TKey_Value>(c.keys), c.options);
        EXPECT_EQ(found, c.found_num != 0) << c.fields << " case " << (&c - cases);
        EXPECT_EQ(s.num->AsInteger(), found ? c.found_num : 4) << "cursor stays when not found";
    }
    // An unknown field name throws; it is not reported as "not found".
    Expect_Error([&] { s.t.Locate("Nope", 1); }, "Field 'Nope' not found");
}

TEST(Mem_Table, Locate_Null_Key_And_Index_After_Duplicates) {
    Small_Table s;
    s.Add("a", 1);
    s.t.Append();
    s.name->SetAsString("b"); // Num stays null
    s.t.Post();
    // An empty TKey_Value is the null key, and matches the record whose Num was not set.
    EXPECT_TRUE(s.t.Locate("Num", TKey_Value{}));
    EXPECT_EQ(s.name->AsString(), "b");
    // Ids set by hand may repeat; Locate still finds the first in order.
    s.t.Append();
    s.id->SetAsInteger(1);
    s.name->SetAsString("dup");
    s.t.Post();
    EXPECT_TRUE(s.t.Locate("Id", 1));
    EXPECT_EQ(s.name->AsString(), "a");
}

TEST(Mem_Table, Delete_Moves_To_Following_Or_New_Last) {
    Small_Table s;
    for (int v : {1, 2, 3}) s.Add("x", v);
    s.t.SetRecNo(2);
    s.t.Delete();
    // Deleting the middle record makes the following one current. The next delete removes the last
    // record, so the cursor falls back to the remaining one, with Num 1.
    EXPECT_EQ(s.num->AsInteger(), 3);
    s.t.Delete();
    EXPECT_EQ(s.num->AsInteger(), 1);
    EXPECT_EQ(s.t.RecNo(), 1);
    s.t.Delete();
    EXPECT_TRUE(s.t.Eof());
    EXPECT_EQ(s.t.RecordCount(), 0);
    // Ids are not given again in the same run.
    s.Add("y", 9);
    // Three records were posted before, so the counter goes on to 4 although the table is empty.
    EXPECT_EQ(s.id->AsInteger(), 4);
}

TEST(Mem_Table, Filter_View) {
    Small_Table s;
    for (int v : {1, 2, 3, 4, 5}) s.Add(std::to_string(v), v);
    // The filter reads the table's own field, so the table has to present each candidate record
    // through its fields while it asks.
    s.t.SetOnFilterRecord([&](TMem_Table&, bool& accept) { accept = s.num->AsInteger() % 2 == 1; });
    EXPECT_EQ(s.t.RecordCount(), 3);
    EXPECT_EQ(s.Names_In_View(), (std::vector<std::string>{"1", "3", "5"}));
    // Record numbers count within the view: the second visible record is 3, not 2.
    s.t.SetRecNo(2);
    EXPECT_EQ(s.num->AsInteger(), 3);
    s.t.Delete();
    // The cursor goes to the next record the filter accepts, passing over 4.
    EXPECT_EQ(s.num->AsInteger(), 5);
    EXPECT_EQ(s.t.RecordCount(), 2);
    EXPECT_FALSE(s.t.Locate("Num", 2)); // outside the view
    // Records 1, 2, 4 and 5 are still stored; the filter hides records without removing them.
    EXPECT_EQ(s.t.Storage_Count(), 4);

    s.t.SetOnFilterRecord([](TMem_Table&, bool& accept) { accept = false; });
    EXPECT_EQ(s.t.RecordCount(), 0);
    EXPECT_TRUE(s.t.Eof());
    s.t.SetOnFilterRecord(nullptr);
    EXPECT_EQ(s.t.RecordCount(), 4);
}

TEST(Mem_Table, RecNo_Navigation_And_Eof) {
    Small_Table s;
    EXPECT_TRUE(s.t.Eof());
    for (int v : {1, 2, 3}) s.Add("x", v);
    // Numbers outside 1 to RecordCount leave the cursor where it is, here on the last record
    // posted.
    s.t.SetRecNo(0);
    s.t.SetRecNo(4); // ignored
    EXPECT_EQ(s.t.RecNo(), 3);
    s.t.First();
    EXPECT_FALSE(s.t.Eof());
    s.t.Next();
    s.t.Next();
    // Standing on the last record is not yet Eof; it takes one more Next, and the last record's
    // values stay readable after that.
    EXPECT_FALSE(s.t.Eof());
    s.t.Next();
    EXPECT_TRUE(s.t.Eof());
    EXPECT_EQ(s.num->AsInteger(), 3);
}

TEST(Mem_Table, Errors_Carry_Their_Texts) {
    Small_Table s;
    Expect_Error([&] { s.t.Check_Current_Record(); }, "No Records");
    s.Add("x", 1);
    Expect_Error([&] { s.num->SetAsInteger(2); }, "Dataset not in edit or insert mode");
    s.note->SetReadOnly(true);
    // Edit mode is entered first so that the error comes from the field's read-only flag and not
    // from the table's state.
    s.t.Edit();
    Expect_Error([&] { s.note->SetAsString("x"); }, "Field 'Note' cannot be modified");
    // Leaves edit mode before the whole table is made read-only, so the loop below starts from
    // plain browsing.
    s.t.Cancel();
    s.t.SetReadOnly(true);
    for (auto op : {&TMem_Table::Append, &TMem_Table::Edit, &TMem_Table::Delete})
        Expect_Error([&] { (s.t.*op)(); }, "Cannot modify a read-only dataset");
    Expect_Error([&] { s.t.GotoBookmark(77); }, "Bookmark not found");

    TMem_Table bad;
    bad.Add_Field("Ok", ftInteger);
    bad.Add_Field("Wide", ftWideString);
    // Add_Field accepts the type; it is Open that refuses it, names the field and leaves the table
    // closed.
    Expect_Error([&] { bad.Open(); }, "Unsupported field type: Wide");
    EXPECT_FALSE(bad.Active());
}

// The size counts characters, whatever their length in UTF-8.
TEST(Mem_Table, Strings_Are_Cut_At_Size_In_Characters) {
    Small_Table s;
    // "012345678\xC3\xA9" is ten characters in eleven bytes and is kept whole, while the Z after
    // it is cut. In the last case the explicit length carries the bytes past the zero into the
    // string, and the stored text ends at that zero.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"0123456789AB", "0123456789"},
        {"012345678\xC3\xA9", "012345678\xC3\xA9"},
        {"012345678\xC3\xA9Z", "012345678\xC3\xA9"},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖ", "ЖЖЖЖЖЖЖЖЖЖ"},
        {"漢漢漢漢漢漢漢漢漢漢漢", "漢漢漢漢漢漢漢漢漢漢"},
        {"😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        s.t.Append();
        s.name->SetAsString(c.in);
        // The cut is already visible before Post, so it happens when the value is set.
        EXPECT_EQ(s.name->AsString(), c.out);
        s.t.Post();
        EXPECT_EQ(s.name->AsString(), c.out);
    }
}

TEST(Mem_Table, Null_Values_Read_As_Zero_And_Memo_Round_Trip) {
    Small_Table s;
    s.t.Append();
    EXPECT_TRUE(s.num->IsNull());
    s.note->SetAsString("line 1\r\nline 2");
    s.t.Post();
    EXPECT_EQ(s.num->AsInteger(), 0);
    // A null number reads as 0 through AsInteger but as empty text through AsString.
    EXPECT_EQ(s.num->AsString(), "");
    EXPECT_EQ(s.note->AsString(), "line 1\r\nline 2");
    s.t.Edit();
    s.note->SetAsString("changed");
    s.t.Cancel();
    // Cancel brings back the memo text as it was posted.
    EXPECT_EQ(s.note->AsString(), "line 1\r\nline 2");
}

TEST(Mem_Table, Date_Encodings) {
    // Day 0.0 is number 693594, so 37681 gives 731275. For a negative value the fraction still
    // counts forward from midnight: -1.25 is day 693593 plus a quarter of 86400000 ms, or 06:00.
    // The last case is 0.4 ms, which rounds to 0.
    struct Case {
        double d;
        int32_t day, ms;
    } cases[] = {
        {0.0, 693594, 0},
        {37681.5, 731275, 43200000}, // 1 March 2003, 12:00
        {-1.25, 693593, 21600000},
        {1.0 / 86400000 * 0.4, 693594, 0},
    };
    for (const Case& c : cases) {
        int32_t day, ms;
        Date_Time_To_Stamp(c.d, day, ms);
        EXPECT_EQ(day, c.day) << c.d;
        EXPECT_EQ(ms, c.ms) << c.d;
    }
    EXPECT_DOUBLE_EQ(Stamp_To_Date_Time(693593, 21600000), -1.25);

    TMem_Table t;
    TField* date = t.Add_Field("D", ftDate);
    TField* dt = t.Add_Field("DT", ftDateTime);
    t.Open();
    t.Append();
    date->SetAsDateTime(37681.75);
    dt->SetAsDateTime(37681.75);
    t.Post();
    // A date field drops the time of day; a date-time field keeps it.
    EXPECT_DOUBLE_EQ(date->AsDateTime(), 37681.0);
    EXPECT_DOUBLE_EQ(dt->AsDateTime(), 37681.75);
}

TEST(Mem_Table, After_Insert_Runs_On_Append_And_Controls_Nest) {
    Small_Table s;
    int calls = 0;
    // Runs inside Append with the record already open for changes, so it can fill in defaults.
    // Post does not call it again.
    s.t.AfterInsert = [&](TMem_Table&) {
        ++calls;
        s.num->SetAsInteger(42);
    };
    s.t.Append();
    EXPECT_EQ(s.num->AsInteger(), 42);
    s.t.Post();
    EXPECT_EQ(calls, 1);
    s.t.DisableControls();
    s.t.DisableControls();
    // Disabling is counted: two calls to DisableControls need two calls to EnableControls.
    s.t.EnableControls();
    EXPECT_TRUE(s.t.ControlsDisabled());
    s.t.EnableControls();
    EXPECT_FALSE(s.t.ControlsDisabled());
}

TEST(Mem_Table, Storage_Accessors_See_Every_Record_In_Order) {
    Small_Table s;
    s.t.SetSortedField("Num");
    for (int v : {5, 3, 4}) s.Add("n" + std::to_string(v), v);
    // Hides the record with Num 4, yet position 1 below still returns its name "n4". Id 1 sits at
    // position 2 because 5 was posted first and sorted to the end.
    s.t.SetOnFilterRecord([&](TMem_Table&, bool& accept) { accept = s.num->AsInteger() != 4; });
    ASSERT_EQ(s.t.Storage_Count(), 3);
    EXPECT_EQ(s.t.Integer_At(s.num, 0), 3);
    EXPECT_EQ(s.t.String_At(s.name, 1), "n4");
    EXPECT_EQ(s.t.Integer_At(s.id, 2), 1);
    EXPECT_FALSE(s.t.Is_Null_At(s.num, 0));
}

TEST(Mem_Table, Locate_Finds_The_First_Equal_Record_Whether_Or_Not_Values_Ascend) {
    Small_Table s;
    s.t.Append(); // a null Num compares as 0
    s.t.Post();
    std::vector<int32_t> nums{0, 0, 1, 1, 1, 3, 3, 5};
    for (int32_t v : nums) s.Add("x", v);
    // Stands for the null record posted first, which the search treats as 0; nums now lines up
    // with the table row by row.
    nums.insert(nums.begin(), 0);
    auto check = [&](const char* when) {
        // The range includes the absent keys -1, 2, 4 and 6, below, between and above the stored
        // values.
        for (int32_t key = -1; key <= 6; ++key) {
            const auto first = std::find(nums.begin(), nums.end(), key);
            s.t.First();
            ASSERT_EQ(s.t.Locate("Num", key), first != nums.end()) << when << " key " << key;
            if (first != nums.end()) {
                EXPECT_EQ(s.t.RecNo(), first - nums.begin() + 1) << when << " key " << key;
            }
        }
    };
    check("ascending");
    s.t.SetRecNo(9);
    s.t.Edit();
    // Turns the last value from 5 into 1. A search that still relied on ascending values could
    // miss records or stop at a later 1; the first 1 is still record 4.
    s.num->SetAsInteger(1); // the values no longer ascend
    s.t.Post();
    nums[8] = 1;
    check("after an edit");
    s.t.SetRecNo(2);
    s.t.Delete();
    nums.erase(nums.begin() + 1);
    check("after a delete");
}

namespace {

// The full sort written plainly and recursively over (key, record id) pairs.
template <class TKey, class TCompare>
void Reference_Sort(std::vector<std::pair<TKey, int32_t>>& v, int l, int r, bool desc, TCompare compare) {
    int i = l, j = r;
    const int p = (l + r) / 2;
    // Copied, because the swaps below may move the row at p.
    const TKey pivot = v[p].first;
    auto cmp = [&](int k) {
        int c = compare(v[k].first, pivot);
        if (c != 0) return desc ? -c : c;
        // Rows equal to the pivot are ranked by their position against p, which is what decides
        // the order of ties. The result is 0 at p alone.
        return k < p ? -1 : (k > p ? 1 : 0);
    };
    do {
        while (cmp(i) < 0) ++i;
        while (cmp(j) > 0) --j;
        // Also swaps a row with itself when i equals j, so both indexes move on and the loop ends.
        if (i <= j) std::swap(v[i++], v[j--]);
    } while (i <= j);
    if (l < j) Reference_Sort(v, l, j, desc, compare);
    if (i < r) Reference_Sort(v, i, r, desc, compare);
}

int Compare_Numbers(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Byte order; with fold, the letters a-z count as A-Z and nothing else is folded.
int Compare_Texts(const std::string& a, const std::string& b, bool fold) {
    // Bytes compare as unsigned, so the bytes of non-ASCII letters sort after all ASCII ones, even
    // after "~".
    auto up = [&](char ch) {
        unsigned char u = static_cast<unsigned char>(ch);
        return fold && u >= 'a' && u <= 'z' ? u - 32 : u;
    };
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (up(a[k]) != up(b[k])) return up(a[k]) < up(b[k]) ? -1 : 1;
    // When one text is the beginning of the other, the shorter comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TEST_P(Mem_Table_Keep_Sorted, Full_Sort_Matches_The_Recursive_Quicksort) {
    const bool desc = GetParam();
    std::mt19937 rng(desc ? 5 : 3);
    for (int round = 0; round < 20; ++round) {
        Small_Table s;
        std::vector<std::pair<int32_t, int32_t>> ref;
        const int n = 1 + static_cast<int>(rng() % 300);
        // A spread of 1 makes the keys all equal, so the order rests on the tie rule alone.
        const int spread = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < n; ++k) {
            const int32_t key = static_cast<int32_t>(rng() % spread);
            s.Add("x", key);
            ref.emplace_back(key, k + 1);
        }
        Reference_Sort(ref, 0, n - 1, desc, Compare_Numbers);
        // Options go first, so setting the field makes one full sort from posting order, as the
        // reference does. Sorting twice could leave ties in another order.
        s.t.SetSortOptions(desc ? TSort_Options(soDesc) : 0);
        s.t.SetSortedField("Num");
        std::vector<int32_t> want;
        for (auto& r : ref) want.push_back(r.second);
        ASSERT_EQ(s.Ids(), want) << "round " << round;
    }
}

// Text keys with few distinct values (as file types are), with and without case folding.
TEST_P(Mem_Table_Keep_Sorted, Full_Sort_Of_Texts_Matches_The_Recursive_Quicksort) {
    const bool desc = GetParam();
    const std::string keys[] = {"", "a", "A", "b", "B", "ab", "aB", "Ab", "mp3", "MP3", "\xd0\x96", "~"};
    std::mt19937 rng(desc ? 11 : 7);
    for (int round = 0; round < 20; ++round) {
        // Odd rounds fold case, which turns keys such as "ab", "aB" and "Ab" into ties.
        const bool fold = round % 2 == 1;
        Small_Table s;
        std::vector<std::pair<std::string, int32_t>> ref;
        const int n = 1 + static_cast<int>(rng() % 400);
        const size_t spread = 1 + rng() % std::size(keys);
        for (int k = 0; k < n; ++k) {
            const std::string& key = keys[rng() % spread];
            s.Add(key, 0);
            ref.emplace_back(key, k + 1);
        }
        Reference_Sort(ref, 0, n - 1, desc, [fold](const std::string& a, const std::string& b) {
            return Compare_Texts(a, b, fold);
        });
        s.t.SetSortOptions((desc ? TSort_Options(soDesc) : 0) |
                           (fold ? TSort_Options(soCaseInsensitive) : 0));
        s.t.SetSortedField("Name");
        std::vector<int32_t> want;
        for (auto& r : ref) want.push_back(r.second);
        ASSERT_EQ(s.Ids(), want) << "round " << round;
    }
}
