#pragma once
// The private state of TMem_Table, shared by the files that implement it. Not for other users.

#include "store/U_CD_Mem_Table.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_DateTime.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zavrin {

namespace mem_table {

constexpr uint32_t No_Pos = std::numeric_limits<uint32_t>::max();
constexpr int Max_Fixed_Width = 34;

using table_format::Fixed_Width;
using table_format::Kind_Code;

inline bool Is_Memo_Like_Type(TFieldType type) {
    return table_format::Is_Memo_Like(type);
}

inline bool Accepted_Type(TFieldType type) {
    return type == ftString || Is_Memo_Like_Type(type) || Fixed_Width(type) > 0;
}

inline int Compare_Strings(std::string_view a, std::string_view b, bool ci) {
    if (ci) return Compare_No_Case(a, b);
    const size_t n = std::min(a.size(), b.size());
    const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (r != 0) return r < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

inline bool Prefix_Equal(std::string_view value, std::string_view key, bool ci) {
    return ci ? Starts_With_No_Case(value, key) : value.starts_with(key);
}

template <class T> inline T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T> inline int Sign_Cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A total order, so that a NaN from a foreign file cannot break a sort: NaN comes first.
inline int Double_Cmp(double a, double b) {
    const bool na = a != a, nb = b != b;
    if (na || nb) return nb - na;
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline int Compare_Fixed(TFieldType type, const uint8_t* a, const uint8_t* b) {
    switch (type) {
    case ftSmallint:
        return Sign_Cmp(Load<int16_t>(a), Load<int16_t>(b));
    case ftWord:
        return Sign_Cmp(Load<uint16_t>(a), Load<uint16_t>(b));
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return Sign_Cmp(Load<int32_t>(a), Load<int32_t>(b));
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
        return Double_Cmp(Load<double>(a), Load<double>(b));
    case ftBoolean:
        return Sign_Cmp(a[0], b[0]);
    default:
        return 0;
    }
}

using table_format::Cut_Text;

inline std::string Format_Float(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

[[noreturn]] inline void Raise(const std::string& text) {
    throw EDatabaseError(text);
}

} // namespace mem_table

// ----------------------------------------------------------------------------------------------
// Storage

struct TStr_Ref {
    uint32_t off = 0;
    uint32_t len = 0;
};

struct TMem_Table::TColumn {
    TField* field = nullptr;
    TFieldType type = ftUnknown;
    int width = 0; // value width (string: size + 1)
    bool is_string = false;
    int buf_off = 0; // offset of the fixed value in the edit buffer
    int32_t counter = 0;
    std::vector<uint8_t> has;
    std::vector<uint8_t> fixed; // width bytes per row (fixed-width kinds)
    std::vector<TStr_Ref> refs; // per row (strings)
    std::string chars;

    const uint8_t* Fixed(uint32_t row) const { return fixed.data() + static_cast<size_t>(row) * width; }
    uint8_t* Fixed(uint32_t row) { return fixed.data() + static_cast<size_t>(row) * width; }
    std::string_view Str(uint32_t row) const {
        const TStr_Ref r = refs[row];
        return {chars.data() + r.off, r.len};
    }
};

struct TMem_Table::TBuffer {
    std::vector<uint8_t> has;
    std::vector<uint8_t> fixed;
    std::vector<std::string> strs;
    std::vector<std::string> memos;
    int32_t rec_id = 0;
    bool appended = false;
    bool modified = false;
};

struct TMem_Table::TImpl {
    std::vector<TColumn> cols;                  // the fields that are not memo-like, "RecId" excluded
    std::vector<std::vector<std::string>> memo; // per memo-like field, per row
    int memo_count = 0;
    int buf_size = 0;

    // Rows are physical and never move; order maps storage position to row.
    std::vector<int32_t> ids; // per row
    uint32_t rows = 0;
    std::vector<uint32_t> order;
    std::vector<uint32_t> pos_of; // per row: storage position, No_Pos while unsettled or deleted
    size_t settled = 0;           // order[0, settled) is in sort order; the rest awaits merging
    int32_t last_id = 0;

    int64_t cur = -1; // current row
    bool eof = true;

    // Filter view.
    std::vector<uint8_t> accepted; // per row, while a filter handler is set
    bool filtered = false;
    std::vector<uint32_t> view; // storage positions of the accepted records, while filtered
    bool view_dirty = false;

    TBuffer buf;

    // Id index: value -> row + 1 over one auto-increment column, valid while its values are
    // unique and dense enough.
    // Every change of values or order raises the generation; per column, whether its values
    // ascend in storage order is remembered for one generation.
    uint64_t generation = 1;
    std::vector<uint64_t> asc_gen;
    std::vector<uint8_t> asc_ok;

    int idx_col = -1;
    bool idx_valid = false;
    bool idx_failed = false;
    std::vector<uint32_t> idx;

    TColumn* sort_col = nullptr;
    bool sort_desc = false;
    bool sort_ci = false;
};

} // namespace zavrin
