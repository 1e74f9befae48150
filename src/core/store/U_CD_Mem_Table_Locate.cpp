/*
 * Finds the first record, in storage order, whose fields equal the given keys, and makes it the
 * current one. The keys are first turned into the form the columns store, so a key that cannot
 * occur in its column ends the search before any row is read. A single key may then be answered by
 * the id index, by bisecting the sort field or by bisecting an ascending column; everything else
 * is scanned through the filter view. The bisections and the scan need settled records. Only a hit
 * sets the cursor here.
 */
#include "store/U_CD_Mem_Table_Impl.h"

#include <cmath>

namespace zavrin {

using namespace mem_table;

// ----------------------------------------------------------------------------------------------
// Locate

namespace {

// A key in column form, so that no row needs a conversion. Text and memo fields use str, the
// others use fixed; with null set, neither is read.
struct TKey {
    bool null = false;
    bool valid = true; // false: no record can match
    std::string str;
    std::array<uint8_t, Max_Fixed_Width> fixed{};
};

// The whole text must be a number: "12" gives 12, while "12x" and "" fail.
bool Key_To_Double(const TKey_Value& v, double& out) {
    if (auto* i = std::get_if<int32_t>(&v)) {
        out = *i;
        return true;
    }
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    if (auto* s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        // strtod reports overflow through errno but does not reset it, so an old error would
        // reject a good key.
        errno = 0;
        out = std::strtod(s->c_str(), &end);
        return !s->empty() && end && *end == '\0' && errno == 0;
    }
    return false;
}

TKey Encode_Key(const TField& f, const TKey_Value& v) {
    TKey k;
    if (std::holds_alternative<std::monostate>(v)) {
        k.null = true;
        return k;
    }
    // Numbers are searched as text in these fields: 5 becomes "5" and 2.5 becomes "2.5".
    if (f.DataType() == ftString || f.Is_Memo_Like()) {
        if (auto* s = std::get_if<std::string>(&v))
            k.str = *s;
        else if (auto* i = std::get_if<int32_t>(&v))
            k.str = std::to_string(*i);
        else
            k.str = Format_Float(std::get<double>(v));
        // The key ends at its first zero character, as a C string would.
        const size_t zero = k.str.find('\0');
        if (zero != std::string::npos) k.str.resize(zero);
        // Set_Text cuts strings to the field size, so a longer key can match neither in full nor
        // as a prefix. Memos have no such limit.
        if (f.DataType() == ftString && k.str.size() > static_cast<size_t>(f.Size())) k.valid = false;
        return k;
    }
    double d = 0;
    if (!Key_To_Double(v, d)) {
        k.valid = false;
        return k;
    }
    uint8_t* p = k.fixed.data();
    switch (f.DataType()) {
    case ftSmallint:
        Store<int16_t>(p, static_cast<int16_t>(std::lrint(d)));
        break;
    case ftWord:
        Store<uint16_t>(p, static_cast<uint16_t>(std::lrint(d)));
        break;
    case ftBoolean:
        // Every nonzero key becomes 1, the value the field setters store for true.
        Store<uint16_t>(p, d != 0 ? 1 : 0);
        break;
    case ftInteger:
    case ftAutoInc:
        // A number beyond 32 bits matches nothing. Within the range a fraction is rounded, so 2.6
        // looks for 3.
        if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            k.valid = false;
        Store<int32_t>(p, static_cast<int32_t>(std::lrint(d)));
        break;
    case ftFloat:
    case ftCurrency:
        Store<double>(p, d);
        break;
    // Only the day counts: a key with a time of day finds the same records as the bare date.
    case ftDate: {
        int32_t day, ms;
        Date_Time_To_Stamp(d, day, ms);
        Store<int32_t>(p, day);
        break;
    }
    case ftTime: {
        int32_t day, ms;
        Date_Time_To_Stamp(d, day, ms);
        Store<int32_t>(p, ms);
        break;
    }
    case ftDateTime:
        // The column holds date-times in their stored form, so the key has to be converted before
        // the two can compare equal.
        Store<double>(p, Date_Time_To_Stored(d));
        break;
    default:
        break;
    }
    return k;
}

} // namespace

// Here key_fields must name exactly one field, or the count check in the other overload raises.
bool TMem_Table::Locate(std::string_view key_fields, const TKey_Value& key, TLocate_Options options) {
    return Locate(key_fields, std::span<const TKey_Value>(&key, 1), options);
}

bool TMem_Table::Locate(std::string_view key_fields, std::span<const TKey_Value> keys,
                        TLocate_Options options) {
    Check_Active();
    // The search reads the columns, not the edit buffer, so an open edit has to be finished first.
    End_Edit();
    TImpl& im = *m_impl;
    // Resolve the field names.
    std::vector<const TField*> fields;
    size_t start = 0;
    // The <= lets the text after the last separator through, even when it is empty: "A; B" gives A
    // and B, and "A;" gives A and an empty name.
    while (start <= key_fields.size()) {
        size_t end = key_fields.find(';', start);
        if (end == std::string_view::npos) end = key_fields.size();
        std::string_view name = key_fields.substr(start, end - start);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        fields.push_back(FieldByName(name));
        start = end + 1;
    }
    if (fields.size() != keys.size()) Raise("Number of key values does not match the number of key fields");
    std::vector<TKey> enc;
    enc.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        enc.push_back(Encode_Key(*fields[i], keys[i]));
        if (!enc.back().valid) return false;
    }
    // Brings im.filtered up to date, which the shortcut conditions below depend on.
    Refresh_View();

    auto found = [&](uint32_t row) {
        im.cur = row;
        im.eof = false;
        return true;
    };

    // The shortcuts look at all records, so they are closed while a filter hides some; they would
    // return a hidden one. Null keys and memo fields have nothing to bisect.
    if (fields.size() == 1 && !enc[0].null && fields[0]->m_column >= 0 && !im.filtered) {
        const TField& f = *fields[0];
        const int col = f.m_column;
        // A unique auto-increment column answers from its index.
        if (f.DataType() == ftAutoInc && std::holds_alternative<int32_t>(keys[0]) && Index_Build(col)) {
            // The index holds row + 1, with 0 for an unused value: if row 3 has id 7, idx[7] is 4
            // and the answer is row 3.
            const int32_t v = std::get<int32_t>(keys[0]);
            if (v < 0 || static_cast<size_t>(v) >= im.idx.size() || im.idx[v] == 0) return false;
            return found(im.idx[v] - 1);
        }
        // The sort field bisects; it lands on the first of equal keys.
        if (options == 0 && im.sort_col == &im.cols[col]) {
            // Waiting records sit unsorted at the end of the order, and bisection needs all of it
            // sorted.
            Settle();
            const TColumn& c = im.cols[col];
            // The sign turns a descending order into an ascending one for the bisection: with 9,
            // 7, 5 and key 7, the 9 compares as 1 * -1 and counts as before the key.
            const int d = im.sort_desc ? -1 : 1;
            auto lo = std::partition_point(im.order.begin(), im.order.end(), [&](uint32_t row) {
                return Compare_Cell(c, row, enc[0].str, enc[0].fixed.data()) * d < 0;
            });
            // The bisection stops at the first record not before the key, which may be a later
            // value or the end.
            if (lo != im.order.end() && Compare_Cell(c, *lo, enc[0].str, enc[0].fixed.data()) == 0)
                return found(*lo);
            return false;
        }
    }

    // Tests one key field of one row. A null key matches an empty memo or a cleared has flag; the
    // options affect text only.
    auto match = [&](size_t i, uint32_t row) {
        const TField& f = *fields[i];
        const TKey& k = enc[i];
        if (f.m_column < 0) {
            const std::string& text = im.memo[f.m_memo][row];
            if (k.null) return text.empty();
            return (options & loPartialKey) ? Prefix_Equal(text, k.str, options & loCaseInsensitive)
                                            : Compare_Strings(text, k.str, options & loCaseInsensitive) == 0;
        }
        const TColumn& c = im.cols[f.m_column];
        if (k.null) return c.has[row] == 0;
        // Compare_Cell takes its case rule from the table's sort options, so strings go there only
        // when the caller gave no options.
        if (c.is_string && options != 0) {
            const bool ci = options & loCaseInsensitive;
            if (options & loPartialKey) return Prefix_Equal(c.Str(row), k.str, ci);
            return Compare_Strings(c.Str(row), k.str, ci) == 0;
        }
        return Compare_Cell(c, row, k.str, k.fixed.data()) == 0;
    };
    Settle();
    // The per-disk tables keep their parent ids ascending: then the first equal record is found
    // by bisection, with the same result as the scan.
    if (fields.size() == 1 && !enc[0].null && !im.filtered && fields[0]->m_column >= 0 &&
        !im.cols[fields[0]->m_column].is_string && Column_Ascending(fields[0]->m_column)) {
        // Strings are kept out of this path because the options can change which of them count as
        // equal.
        const TColumn& c = im.cols[fields[0]->m_column];
        const uint8_t* key = enc[0].fixed.data();
        auto lo = std::partition_point(im.order.begin(), im.order.end(), [&](uint32_t row) {
            return Compare_Fixed(c.type, c.Fixed(row), key) < 0;
        });
        if (lo != im.order.end() && Compare_Fixed(c.type, c.Fixed(*lo), key) == 0) return found(*lo);
        return false;
    }
    // View_Count must come before View_Pos: settling may have marked the view dirty, and the count
    // refreshes it. With several matches the first in view order wins.
    const int n = View_Count();
    for (int vi = 0; vi < n; ++vi) {
        const uint32_t row = im.order[View_Pos(vi)];
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) all = match(i, row);
        if (all) return found(row);
    }
    return false;
}

} // namespace zavrin
