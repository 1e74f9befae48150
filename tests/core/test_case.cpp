// Names compared without regard to case: the group lookup, the table engine's Locate and sort,
// and the search all follow one rule, so a name one of them finds the others find too.

#include "app/U_CD_Case.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Mem_Table.h"

#include <gtest/gtest.h>

namespace zavrin {
namespace {

TEST(Case_Rule, GroupLookupLocateSortAndSearchAgree) {
    const struct {
        const char* Stored;
        const char* Typed;
        bool Same;
    } cases[] = {
        {"ς", "σ", true},             // final and medial sigma have one capital
        {"ſ", "s", true},             // long s
        {"\u212A", "k", false},       // the Kelvin sign is its own capital
        {"Straße", "STRASSE", false}, // one character never becomes two
        {"Ärger", "äRGER", true},
        {"журнал", "ЖУРНАЛ", true},
        {"abc", "ABD", false},
        {"\xff", "\xff", true}, // a byte that is not UTF-8 stands for itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(Same_Text_No_Case(c.Stored, c.Typed), c.Same);
        EXPECT_EQ(Compare_No_Case(c.Stored, c.Typed) == 0, c.Same);
        EXPECT_EQ(Match_Text_List(c.Typed, '|', c.Stored), c.Same);
        EXPECT_EQ(Find_Group_Item({{1, "Other"}, {2, c.Stored}}, c.Typed), c.Same ? 1 : -1);

        TMem_Table table;
        TField* name = table.Add_Field("Name", ftString, 50);
        table.Open();
        table.Append();
        name->SetAsString(c.Stored);
        table.Post();
        EXPECT_EQ(table.Locate("name", TKey_Value(std::string(c.Typed)), loCaseInsensitive), c.Same);
        EXPECT_EQ(table.Locate("NAME", TKey_Value(std::string(c.Typed).substr(0, 1)),
                               loCaseInsensitive | loPartialKey),
                  Starts_With_No_Case(c.Stored, std::string(c.Typed).substr(0, 1)));
    }
}

TEST(Case_Rule, CaseInsensitiveSortOrdersByCapitals) {
    TMem_Table table;
    TField* name = table.Add_Field("Name", ftString, 50);
    table.Open();
    for (const char* n : {"ωmega", "Alpha", "ΑLPHA2", "beta", "Ärger", "alpha1"}) {
        table.Append();
        name->SetAsString(n);
        table.Post();
    }
    table.SetSortOptions(soCaseInsensitive);
    table.SetSortedField("Name");
    std::vector<std::string> order;
    for (table.First(); !table.Eof(); table.Next()) order.push_back(name->AsString());
    // Latin capitals, then Latin with diaeresis, then Greek, as their capitals' bytes order them.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha1", "beta", "Ärger", "ΑLPHA2", "ωmega"}));
}

} // namespace
} // namespace zavrin
