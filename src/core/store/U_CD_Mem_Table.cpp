#include "store/U_CD_Mem_Table.h"

#include "app/U_CD_Case.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {

namespace {

constexpr uint32_t No_Pos = std::numeric_limits<uint32_t>::max();
constexpr int Max_Fixed_Width = 34;

using table_format::Fixed_Width;
using table_format::Kind_Code;

inline bool Is_Memo_Like_Type(TFieldType type) {
    return table_format::Is_Memo_Like(type);
}

bool Accepted_Type(TFieldType type) {
    return type == ftString || Is_Memo_Like_Type(type) || Fixed_Width(type) > 0;
}

int Compare_Strings(std::string_view a, std::string_view b, bool ci) {
    if (ci) return Compare_No_Case(a, b);
    const size_t n = std::min(a.size(), b.size());
    const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (r != 0) return r < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool Prefix_Equal(std::string_view value, std::string_view key, bool ci) {
    return ci ? Starts_With_No_Case(value, key) : value.starts_with(key);
}

template <class T> T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T> int Sign_Cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int Compare_Fixed(TFieldType type, const uint8_t* a, const uint8_t* b) {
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
        return Sign_Cmp(Load<double>(a), Load<double>(b));
    case ftBoolean:
        return Sign_Cmp(a[0], b[0]);
    default:
        return 0;
    }
}

// The longest prefix of text that has at most max_bytes bytes and ends on a UTF-8 character
// boundary; the text also ends at its first zero byte.
std::string_view Cut_Text(std::string_view text, size_t max_bytes) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() <= max_bytes) return text;
    size_t n = max_bytes;
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string Format_Float(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

[[noreturn]] void Raise(const std::string& text) {
    throw EDatabaseError(text);
}

} // namespace

void Date_Time_To_Stamp(double value, int32_t& day, int32_t& ms) {
    const double t = std::round(value * Ms_Per_Day);
    const auto ms_per_day = static_cast<int64_t>(Ms_Per_Day);
    const auto ti = static_cast<int64_t>(t);
    if (ti >= 0) {
        day = static_cast<int32_t>(Date_Delta + ti / ms_per_day);
        ms = static_cast<int32_t>(ti % ms_per_day);
    } else {
        day = static_cast<int32_t>(Date_Delta - (-ti) / ms_per_day);
        ms = static_cast<int32_t>((-ti) % ms_per_day);
    }
}

double Stamp_To_Date_Time(int32_t day, int32_t ms) {
    const double a = (static_cast<double>(day) - Date_Delta) * Ms_Per_Day;
    return a >= 0 ? (a + ms) / Ms_Per_Day : (a - ms) / Ms_Per_Day;
}

namespace {

double Date_Time_From_Stored(double stored) {
    // The stored double is day number * ms per day + ms since midnight.
    const double day = std::floor(stored / Ms_Per_Day);
    const double ms = stored - day * Ms_Per_Day;
    return Stamp_To_Date_Time(static_cast<int32_t>(day), static_cast<int32_t>(ms));
}

double Date_Time_To_Stored(double value) {
    int32_t day, ms;
    Date_Time_To_Stamp(value, day, ms);
    return static_cast<double>(day) * Ms_Per_Day + ms;
}

} // namespace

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

// ----------------------------------------------------------------------------------------------
// TField

bool TField::Is_Memo_Like() const {
    return Is_Memo_Like_Type(m_type);
}

TMem_Table::TMem_Table() : m_impl(std::make_unique<TImpl>()) {
    m_fields.emplace_back(new TField(this, "RecId", ftInteger, 0, 0));
}

TMem_Table::~TMem_Table() = default;

TField* TMem_Table::Add_Field(std::string_view name, TFieldType type, int size) {
    if (m_active) Raise("Cannot perform this operation on an open dataset");
    if (name.empty() || name.size() > 254) Raise("Invalid field name");
    if (type != ftString) size = 0;
    if (size < 0) size = 0;
    m_fields.emplace_back(new TField(this, std::string(name), type, size, static_cast<int>(m_fields.size())));
    return m_fields.back().get();
}

TField* TMem_Table::FindField(std::string_view name) const {
    for (const auto& f : m_fields)
        if (Same_Text_No_Case(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField* TMem_Table::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    if (!f) Raise("Field '" + std::string(name) + "' not found");
    return f;
}

// ----------------------------------------------------------------------------------------------
// Open and close

void TMem_Table::Open() {
    if (m_active) return;
    TImpl& im = *m_impl;
    for (size_t i = 1; i < m_fields.size(); ++i)
        if (!Accepted_Type(m_fields[i]->DataType()))
            Raise("Unsupported field type: " + m_fields[i]->FieldName());
    im = TImpl{};
    int off = 0;
    for (size_t i = 1; i < m_fields.size(); ++i) {
        TField& f = *m_fields[i];
        f.m_column = f.m_memo = -1;
        if (f.Is_Memo_Like()) {
            f.m_memo = im.memo_count++;
            continue;
        }
        TColumn c;
        c.field = &f;
        c.type = f.DataType();
        c.is_string = c.type == ftString;
        c.width = c.is_string ? f.Size() + 1 : Fixed_Width(c.type);
        if (!c.is_string) {
            c.buf_off = off;
            off += c.width;
        }
        f.m_column = static_cast<int>(im.cols.size());
        im.cols.push_back(std::move(c));
    }
    im.memo.resize(im.memo_count);
    im.buf_size = off;
    m_active = true;
    m_state = dsBrowse;
    Apply_Sort_Settings();
    if (!Sort_Records()) Rebuild_View();
}

void TMem_Table::Close() {
    if (!m_active) return;
    *m_impl = TImpl{};
    m_active = false;
    m_state = dsInactive;
}

void TMem_Table::Check_Active() const {
    if (!m_active) Raise("Cannot perform this operation on a closed dataset");
}

// ----------------------------------------------------------------------------------------------
// Sort helpers

void TMem_Table::Apply_Sort_Settings() {
    TImpl& im = *m_impl;
    im.sort_col = nullptr;
    if (!m_active || m_sorted_field.empty()) return;
    TField* f = FindField(m_sorted_field);
    if (!f || f->m_column < 0) return;
    im.sort_col = &im.cols[f->m_column];
    im.sort_desc = (m_sort_options & soDesc) != 0;
    im.sort_ci = (m_sort_options & soCaseInsensitive) != 0;
}

int TMem_Table::Compare_Rows(const TColumn& c, uint32_t a, uint32_t b) const {
    if (c.is_string) return Compare_Strings(c.Str(a), c.Str(b), m_impl->sort_ci);
    return Compare_Fixed(c.type, c.Fixed(a), c.Fixed(b));
}

int TMem_Table::Compare_Cell(const TColumn& c, uint32_t row, const std::string& key_str,
                             const uint8_t* key_fixed) const {
    if (c.is_string) return Compare_Strings(c.Str(row), key_str, (m_sort_options & soCaseInsensitive) != 0);
    return Compare_Fixed(c.type, c.Fixed(row), key_fixed);
}

// Places the records posted since the last settling where one keep-sorted move per post would
// have put them: a stable merge by key, ties in posting order after the settled records.
void TMem_Table::Settle() {
    TImpl& im = *m_impl;
    if (im.settled == im.order.size()) return;
    if (im.sort_col) {
        const TColumn& c = *im.sort_col;
        const int d = im.sort_desc ? -1 : 1;
        auto less = [&](uint32_t a, uint32_t b) { return Compare_Rows(c, a, b) * d < 0; };
        const auto mid = im.order.begin() + static_cast<std::ptrdiff_t>(im.settled);
        std::stable_sort(mid, im.order.end(), less);
        std::inplace_merge(im.order.begin(), mid, im.order.end(), less);
    }
    im.settled = im.order.size();
    ++im.generation;
    Renumber(0);
    im.view_dirty = true;
}

void TMem_Table::Renumber(size_t from) {
    TImpl& im = *m_impl;
    // Records still waiting for their place keep No_Pos.
    for (size_t p = from; p < im.settled; ++p) im.pos_of[im.order[p]] = static_cast<uint32_t>(p);
}

int TMem_Table::Cur_Pos() {
    TImpl& im = *m_impl;
    if (im.cur < 0) return -1;
    // A waiting record may still land in front of the current one.
    Settle();
    return static_cast<int>(im.pos_of[im.cur]);
}

bool TMem_Table::Sort_Records() {
    TImpl& im = *m_impl;
    if (!m_active || !im.sort_col || im.order.empty()) return false;
    Settle();
    const int keep = Cur_Pos();
    const TColumn& c = *im.sort_col;
    const bool desc = im.sort_desc, ci = im.sort_ci;
    // Text keys are replaced by their ranks first: the quicksort only looks at the sign of each
    // comparison, and with few distinct keys (file types) it compares very often.
    const size_t n = im.order.size();
    std::vector<uint32_t> rank;
    if (c.is_string) {
        std::vector<uint32_t> by_key(n);
        for (size_t k = 0; k < n; ++k) by_key[k] = static_cast<uint32_t>(k);
        auto key_less = [&](uint32_t a, uint32_t b) {
            return Compare_Strings(c.Str(im.order[a]), c.Str(im.order[b]), ci) < 0;
        };
        std::sort(by_key.begin(), by_key.end(), key_less);
        rank.resize(n);
        uint32_t next = 0;
        for (size_t t = 0; t < n; ++t) {
            if (t > 0 && key_less(by_key[t - 1], by_key[t])) ++next;
            rank[by_key[t]] = next;
        }
    }
    uint32_t pivot_rank = 0;
    std::array<uint8_t, Max_Fixed_Width> pivot_fixed{};
    auto cmp = [&](int k, int p) {
        int r = c.is_string ? (rank[k] > pivot_rank) - (rank[k] < pivot_rank)
                            : Compare_Fixed(c.type, c.Fixed(im.order[k]), pivot_fixed.data());
        if (r != 0) return desc ? -r : r;
        return k < p ? -1 : (k > p ? 1 : 0);
    };
    // Recursive quicksort with a fixed pivot position and value per range; equal keys order by
    // their side of the pivot position, which fixes where equal keys end. The two sub-ranges are
    // disjoint, so sorting the smaller first and looping on the larger gives the same result as
    // left-then-right recursion while the stack stays shallow.
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(0, static_cast<int>(im.order.size()) - 1);
    while (!stack.empty()) {
        auto [l, r] = stack.back();
        stack.pop_back();
        while (l < r) {
            int i = l, j = r;
            const int p = l + (r - l) / 2;
            if (c.is_string)
                pivot_rank = rank[p];
            else
                std::memcpy(pivot_fixed.data(), c.Fixed(im.order[p]), c.width);
            do {
                while (i <= r && cmp(i, p) < 0) ++i;
                while (j >= l && cmp(j, p) > 0) --j;
                if (i <= j) {
                    std::swap(im.order[i], im.order[j]);
                    if (c.is_string) std::swap(rank[i], rank[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Sort l..j, then i..r.
            if (l < j && i < r) {
                if (j - l < r - i) {
                    stack.emplace_back(i, r);
                    r = j;
                } else {
                    stack.emplace_back(l, j);
                    l = i;
                }
            } else if (l < j) {
                r = j;
            } else {
                l = i;
            }
        }
    }
    Renumber(0);
    ++im.generation;
    if (keep >= 0) im.cur = im.order[keep];
    Rebuild_View();
    return true;
}

void TMem_Table::SetSortedField(std::string_view name) {
    if (name == m_sorted_field) return;
    if (m_active) {
        End_Edit();
        Settle();
    }
    m_sorted_field = std::string(name);
    Apply_Sort_Settings();
    Sort_Records();
}

void TMem_Table::SetSortOptions(TSort_Options options) {
    if (options == m_sort_options) return;
    if (m_active) {
        End_Edit();
        Settle();
    }
    m_sort_options = options;
    Apply_Sort_Settings();
    Sort_Records();
}

// Keep-sorted move: the posted record moves behind the last record with an equal or earlier key, or in
// front of the first with an equal or later key.
void TMem_Table::Keep_Sorted() {
    TImpl& im = *m_impl;
    if (!im.sort_col || im.order.size() < 2 || im.cur < 0) return;
    Settle();
    const TColumn& c = *im.sort_col;
    const int d = im.sort_desc ? -1 : 1;
    const int n = static_cast<int>(im.order.size());
    const int pos = Cur_Pos();
    const uint32_t row = im.order[pos];
    auto cmp = [&](int k) { return Compare_Rows(c, row, im.order[k]); };
    int target = pos;
    if (pos > 0 && cmp(pos - 1) == -d) {
        int k = pos - 1;
        while (k >= 0 && cmp(k) == -d) --k;
        target = k + 1;
        std::rotate(im.order.begin() + target, im.order.begin() + pos, im.order.begin() + pos + 1);
        for (int p = target; p <= pos; ++p) im.pos_of[im.order[p]] = p;
    } else if (pos < n - 1 && cmp(pos + 1) == d) {
        int k = pos + 1;
        while (k < n && cmp(k) == d) ++k;
        target = k - 1;
        std::rotate(im.order.begin() + pos, im.order.begin() + pos + 1, im.order.begin() + target + 1);
        for (int p = pos; p <= target; ++p) im.pos_of[im.order[p]] = p;
    }
    if (target != pos) im.view_dirty = true;
}

// ----------------------------------------------------------------------------------------------
// View

void TMem_Table::Rebuild_View() {
    TImpl& im = *m_impl;
    if (!m_active) return;
    im.filtered = false;
    im.view.clear();
    im.view_dirty = false;
    im.accepted.clear();
    if (!m_on_filter) return;
    Settle();
    im.accepted.assign(im.rows, 1);
    const TDataSetState saved = m_state;
    m_state = dsBrowse;
    for (size_t p = 0; p < im.order.size(); ++p) {
        im.cur = im.order[p];
        bool accept = true;
        m_on_filter(*this, accept);
        im.accepted[im.order[p]] = accept ? 1 : 0;
        if (accept)
            im.view.push_back(static_cast<uint32_t>(p));
        else
            im.filtered = true;
    }
    m_state = saved;
    if (!im.filtered) im.view.clear();
    im.cur = -1;
    Go_First();
}

void TMem_Table::Refresh_View() {
    TImpl& im = *m_impl;
    if (!im.view_dirty) return;
    im.view_dirty = false;
    if (!m_on_filter) return;
    Settle();
    im.view.clear();
    im.filtered = false;
    for (size_t p = 0; p < im.order.size(); ++p) {
        if (im.accepted[im.order[p]])
            im.view.push_back(static_cast<uint32_t>(p));
        else
            im.filtered = true;
    }
    if (!im.filtered) im.view.clear();
}

int TMem_Table::View_Count() {
    TImpl& im = *m_impl;
    Refresh_View();
    return im.filtered ? static_cast<int>(im.view.size()) : static_cast<int>(im.order.size());
}

// Storage position of view entry i.
int TMem_Table::View_Pos(int i) {
    TImpl& im = *m_impl;
    return im.filtered ? static_cast<int>(im.view[i]) : i;
}

// View index of the current record, -1 when none or outside the view.
int TMem_Table::Cur_View_Index() {
    TImpl& im = *m_impl;
    const int pos = Cur_Pos();
    if (pos < 0) return -1;
    Refresh_View();
    if (!im.filtered) return pos;
    auto it = std::lower_bound(im.view.begin(), im.view.end(), static_cast<uint32_t>(pos));
    if (it == im.view.end() || *it != static_cast<uint32_t>(pos)) return -1;
    return static_cast<int>(it - im.view.begin());
}

void TMem_Table::Go_First() {
    TImpl& im = *m_impl;
    Settle();
    if (View_Count() == 0) {
        im.cur = -1;
        im.eof = true;
        return;
    }
    im.cur = im.order[View_Pos(0)];
    im.eof = false;
}

// ----------------------------------------------------------------------------------------------
// Navigation

void TMem_Table::First() {
    Check_Active();
    End_Edit();
    Go_First();
}

void TMem_Table::Next() {
    Check_Active();
    End_Edit();
    TImpl& im = *m_impl;
    const int n = View_Count();
    if (n == 0) {
        im.cur = -1;
        im.eof = true;
        return;
    }
    int vi = Cur_View_Index();
    if (vi < 0) {
        Go_First();
        return;
    }
    if (vi + 1 >= n) {
        im.eof = true;
        return;
    }
    im.cur = im.order[View_Pos(vi + 1)];
    im.eof = false;
}

bool TMem_Table::Eof() {
    if (!m_active) return true;
    return m_impl->eof || View_Count() == 0;
}

int TMem_Table::RecordCount() {
    if (!m_active) return 0;
    return View_Count();
}

int TMem_Table::RecNo() {
    if (!m_active) return 0;
    if (m_state == dsInsert) return RecordCount() + 1;
    const int n = View_Count();
    if (n == 0) return 0;
    const int vi = Cur_View_Index();
    return vi < 0 ? 1 : vi + 1;
}

void TMem_Table::SetRecNo(int value) {
    Check_Active();
    End_Edit();
    const int n = View_Count();
    if (value < 1 || value > n) return;
    m_impl->cur = m_impl->order[View_Pos(value - 1)];
    m_impl->eof = false;
}

void TMem_Table::Check_Current_Record() const {
    Check_Active();
    if (m_state == dsBrowse && m_impl->cur < 0) Raise("No Records");
}

int32_t TMem_Table::GetBookmark() const {
    const TImpl& im = *m_impl;
    return im.cur >= 0 ? im.ids[im.cur] : 0;
}

void TMem_Table::GotoBookmark(int32_t record_id) {
    Check_Active();
    End_Edit();
    TImpl& im = *m_impl;
    for (uint32_t row : im.order)
        if (im.ids[row] == record_id) {
            im.cur = row;
            im.eof = false;
            return;
        }
    Raise("Bookmark not found");
}

// ----------------------------------------------------------------------------------------------
// Editing

void TMem_Table::Clear_Buffer() {
    TImpl& im = *m_impl;
    TBuffer& b = im.buf;
    b.has.assign(im.cols.size(), 0);
    b.fixed.assign(im.buf_size, 0);
    b.strs.assign(im.cols.size(), std::string());
    b.memos.assign(im.memo_count, std::string());
    b.modified = false;
}

void TMem_Table::Append() {
    Check_Active();
    if (m_read_only) Raise("Cannot modify a read-only dataset");
    End_Edit();
    TImpl& im = *m_impl;
    Clear_Buffer();
    im.buf.rec_id = im.last_id + 1;
    im.buf.appended = true;
    m_state = dsInsert;
    if (AfterInsert) AfterInsert(*this);
}

void TMem_Table::Edit() {
    Check_Active();
    if (m_read_only) Raise("Cannot modify a read-only dataset");
    if (m_state == dsEdit || m_state == dsInsert) return;
    TImpl& im = *m_impl;
    if (im.cur < 0) {
        if (View_Count() == 0) {
            Append();
            return;
        }
        Go_First();
    }
    Clear_Buffer();
    TBuffer& b = im.buf;
    const auto row = static_cast<uint32_t>(im.cur);
    for (size_t i = 0; i < im.cols.size(); ++i) {
        const TColumn& c = im.cols[i];
        b.has[i] = c.has[row];
        if (c.is_string)
            b.strs[i].assign(c.Str(row));
        else
            std::memcpy(&b.fixed[c.buf_off], c.Fixed(row), c.width);
    }
    for (int m = 0; m < im.memo_count; ++m) b.memos[m] = im.memo[m][row];
    b.rec_id = im.ids[row];
    b.appended = false;
    m_state = dsEdit;
}

void TMem_Table::Cancel() {
    if (m_state == dsEdit || m_state == dsInsert) m_state = dsBrowse;
}

void TMem_Table::End_Edit() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    if (m_impl->buf.modified)
        Post();
    else
        Cancel();
}

void TMem_Table::Store_String(TColumn& c, uint32_t row, std::string_view text) {
    TStr_Ref& r = c.refs[row];
    if (text.size() <= r.len) {
        // Shorter or equal texts reuse the row's own bytes.
        if (!text.empty()) std::memcpy(c.chars.data() + r.off, text.data(), text.size());
        r.len = static_cast<uint32_t>(text.size());
        return;
    }
    if (c.chars.size() + text.size() > std::numeric_limits<uint32_t>::max()) Compact_Strings(c);
    r.off = static_cast<uint32_t>(c.chars.size());
    r.len = static_cast<uint32_t>(text.size());
    c.chars.append(text);
}

void TMem_Table::Compact_Strings(TColumn& c) {
    std::string fresh;
    for (uint32_t row : m_impl->order) {
        TStr_Ref& r = c.refs[row];
        const std::string_view s(c.chars.data() + r.off, r.len);
        r.off = static_cast<uint32_t>(fresh.size());
        fresh.append(s);
    }
    c.chars.swap(fresh);
    if (c.chars.size() > std::numeric_limits<uint32_t>::max()) Raise("Table too large");
}

bool TMem_Table::Column_Ascending(int col) {
    TImpl& im = *m_impl;
    if (im.asc_gen.size() != im.cols.size()) {
        im.asc_gen.assign(im.cols.size(), 0);
        im.asc_ok.assign(im.cols.size(), 0);
    }
    if (im.asc_gen[col] != im.generation) {
        const TColumn& c = im.cols[col];
        bool ok = true;
        for (size_t p = 1; p < im.order.size() && ok; ++p)
            ok = Compare_Fixed(c.type, c.Fixed(im.order[p - 1]), c.Fixed(im.order[p])) <= 0;
        im.asc_ok[col] = ok;
        im.asc_gen[col] = im.generation;
    }
    return im.asc_ok[col];
}

void TMem_Table::Index_Drop() {
    TImpl& im = *m_impl;
    im.idx_valid = false;
    im.idx_failed = false;
    im.idx.clear();
}

// Adds one row to the id index, or gives the index up when the value does not fit it.
void TMem_Table::Index_Add(uint32_t row) {
    TImpl& im = *m_impl;
    if (!im.idx_valid) return;
    const TColumn& c = im.cols[im.idx_col];
    if (!c.has[row]) return;
    const int64_t v = Load<int32_t>(c.Fixed(row));
    const int64_t limit = 2 * static_cast<int64_t>(im.rows) + 1024;
    if (v < 0 || v > limit) {
        Index_Drop();
        return;
    }
    if (static_cast<size_t>(v) >= im.idx.size())
        im.idx.resize(std::max<size_t>(static_cast<size_t>(v) + 1, im.idx.size() * 2), 0);
    if (im.idx[v] != 0) {
        Index_Drop();
        im.idx_failed = true;
        return;
    }
    im.idx[v] = row + 1;
}

bool TMem_Table::Index_Build(int col) {
    TImpl& im = *m_impl;
    if (im.idx_col != col) {
        Index_Drop();
        im.idx_col = col;
    }
    if (im.idx_valid) return true;
    if (im.idx_failed) return false;
    im.idx.assign(im.rows + 1, 0);
    im.idx_valid = true;
    for (uint32_t row : im.order) {
        Index_Add(row);
        if (!im.idx_valid) {
            im.idx_failed = true;
            return false;
        }
    }
    return true;
}

void TMem_Table::Post() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    TImpl& im = *m_impl;
    TBuffer& b = im.buf;
    // Auto-increment counters: a value set by hand only pushes the counter up.
    for (size_t i = 0; i < im.cols.size(); ++i) {
        TColumn& c = im.cols[i];
        if (c.type != ftAutoInc) continue;
        if (b.has[i]) {
            const int32_t v = Load<int32_t>(&b.fixed[c.buf_off]);
            if (v > c.counter) c.counter = v;
        } else {
            ++c.counter;
            b.has[i] = 1;
            Store<int32_t>(&b.fixed[c.buf_off], c.counter);
        }
    }
    const bool appended = m_state == dsInsert;
    uint32_t row;
    bool key_changed = false;
    if (appended) {
        row = im.rows++;
        ++im.last_id;
        im.ids.push_back(im.last_id);
        for (size_t i = 0; i < im.cols.size(); ++i) {
            TColumn& c = im.cols[i];
            c.has.push_back(b.has[i]);
            if (c.is_string) {
                c.refs.push_back(TStr_Ref{static_cast<uint32_t>(c.chars.size()), 0});
                Store_String(c, row, b.strs[i]);
            } else {
                c.fixed.insert(c.fixed.end(), &b.fixed[c.buf_off], &b.fixed[c.buf_off] + c.width);
            }
        }
        for (int m = 0; m < im.memo_count; ++m) im.memo[m].push_back(std::move(b.memos[m]));
        im.order.push_back(row);
        if (im.sort_col && im.order.size() > 1) {
            im.pos_of.push_back(No_Pos);
        } else {
            im.pos_of.push_back(static_cast<uint32_t>(im.order.size() - 1));
            if (im.settled + 1 == im.order.size()) ++im.settled;
        }
        if (m_on_filter) im.accepted.push_back(1);
        Index_Add(row);
    } else {
        row = static_cast<uint32_t>(im.cur);
        if (im.sort_col) {
            // A changed key is moved among settled records, so the waiting ones are placed first,
            // under the old key.
            const TColumn& c = *im.sort_col;
            const auto i = static_cast<size_t>(&c - im.cols.data());
            key_changed = c.is_string ? Compare_Strings(c.Str(row), b.strs[i], im.sort_ci) != 0
                                      : Compare_Fixed(c.type, c.Fixed(row), &b.fixed[c.buf_off]) != 0;
            if (key_changed) Settle();
        }
        for (size_t i = 0; i < im.cols.size(); ++i) {
            TColumn& c = im.cols[i];
            bool changed;
            if (c.is_string) {
                changed = c.Str(row) != b.strs[i] || c.has[row] != b.has[i];
                Store_String(c, row, b.strs[i]);
            } else {
                changed =
                    c.has[row] != b.has[i] || std::memcmp(c.Fixed(row), &b.fixed[c.buf_off], c.width) != 0;
                std::memcpy(c.Fixed(row), &b.fixed[c.buf_off], c.width);
            }
            c.has[row] = b.has[i];
            if (changed && static_cast<int>(i) == im.idx_col) Index_Drop();
        }
        for (int m = 0; m < im.memo_count; ++m) im.memo[m][row] = std::move(b.memos[m]);
    }
    m_state = dsBrowse;
    ++im.generation;
    im.cur = row;
    im.eof = false;
    // Keep sorted: a new record waits among the unsettled ones (its place is fixed by the merge);
    // an edited record whose key is unchanged already stands in order.
    if (!appended && key_changed) Keep_Sorted();
    if (m_on_filter) {
        bool accept = true;
        m_on_filter(*this, accept);
        im.accepted[row] = accept ? 1 : 0;
        im.view_dirty = true;
    }
}

void TMem_Table::Delete() {
    Check_Active();
    if (m_read_only) Raise("Cannot modify a read-only dataset");
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    TImpl& im = *m_impl;
    if (im.cur < 0 || View_Count() == 0) return;
    const int vi = Cur_View_Index();
    const int pos = Cur_Pos();
    const auto row = static_cast<uint32_t>(im.cur);
    if (im.idx_valid) {
        const TColumn& c = im.cols[im.idx_col];
        if (c.has[row]) {
            const int32_t v = Load<int32_t>(c.Fixed(row));
            if (v >= 0 && static_cast<size_t>(v) < im.idx.size() && im.idx[v] == row + 1) im.idx[v] = 0;
        }
    }
    im.order.erase(im.order.begin() + pos);
    ++im.generation;
    im.pos_of[row] = No_Pos;
    if (im.settled > static_cast<size_t>(pos)) --im.settled;
    Renumber(pos);
    for (int m = 0; m < im.memo_count; ++m) std::string().swap(im.memo[m][row]);
    if (im.filtered) {
        im.accepted[row] = 0;
        im.view_dirty = true;
        Refresh_View();
        const int n = View_Count();
        if (n == 0) {
            im.cur = -1;
            im.eof = true;
        } else {
            const int next = vi < 0 ? 0 : std::min(vi, n - 1);
            im.cur = im.order[View_Pos(next)];
        }
        return;
    }
    if (im.order.empty()) {
        im.cur = -1;
        im.eof = true;
    } else {
        im.cur = im.order[std::min<size_t>(pos, im.order.size() - 1)];
    }
}

// ----------------------------------------------------------------------------------------------
// Filter

void TMem_Table::SetOnFilterRecord(TFilter_Handler handler) {
    if (m_active) {
        End_Edit();
        Settle();
    }
    m_on_filter = std::move(handler);
    if (m_active) Rebuild_View();
}

// ----------------------------------------------------------------------------------------------
// Locate

namespace {

struct TKey {
    bool null = false;
    bool valid = true; // false: no record can match
    std::string str;
    std::array<uint8_t, Max_Fixed_Width> fixed{};
};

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
    if (f.DataType() == ftString || f.Is_Memo_Like()) {
        if (auto* s = std::get_if<std::string>(&v))
            k.str = *s;
        else if (auto* i = std::get_if<int32_t>(&v))
            k.str = std::to_string(*i);
        else
            k.str = Format_Float(std::get<double>(v));
        const size_t zero = k.str.find('\0');
        if (zero != std::string::npos) k.str.resize(zero);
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
        Store<uint16_t>(p, d != 0 ? 1 : 0);
        break;
    case ftInteger:
    case ftAutoInc:
        if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            k.valid = false;
        Store<int32_t>(p, static_cast<int32_t>(std::lrint(d)));
        break;
    case ftFloat:
    case ftCurrency:
        Store<double>(p, d);
        break;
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
        Store<double>(p, Date_Time_To_Stored(d));
        break;
    default:
        break;
    }
    return k;
}

} // namespace

bool TMem_Table::Locate(std::string_view key_fields, const TKey_Value& key, TLocate_Options options) {
    return Locate(key_fields, std::span<const TKey_Value>(&key, 1), options);
}

bool TMem_Table::Locate(std::string_view key_fields, std::span<const TKey_Value> keys,
                        TLocate_Options options) {
    Check_Active();
    End_Edit();
    TImpl& im = *m_impl;
    // Resolve the field names.
    std::vector<const TField*> fields;
    size_t start = 0;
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
    Refresh_View();

    auto found = [&](uint32_t row) {
        im.cur = row;
        im.eof = false;
        return true;
    };

    if (fields.size() == 1 && !enc[0].null && fields[0]->m_column >= 0 && !im.filtered) {
        const TField& f = *fields[0];
        const int col = f.m_column;
        // A unique auto-increment column answers from its index.
        if (f.DataType() == ftAutoInc && std::holds_alternative<int32_t>(keys[0]) && Index_Build(col)) {
            const int32_t v = std::get<int32_t>(keys[0]);
            if (v < 0 || static_cast<size_t>(v) >= im.idx.size() || im.idx[v] == 0) return false;
            return found(im.idx[v] - 1);
        }
        // The sort field bisects; it lands on the first of equal keys.
        if (options == 0 && im.sort_col == &im.cols[col]) {
            Settle();
            const TColumn& c = im.cols[col];
            const int d = im.sort_desc ? -1 : 1;
            auto lo = std::partition_point(im.order.begin(), im.order.end(), [&](uint32_t row) {
                return Compare_Cell(c, row, enc[0].str, enc[0].fixed.data()) * d < 0;
            });
            if (lo != im.order.end() && Compare_Cell(c, *lo, enc[0].str, enc[0].fixed.data()) == 0)
                return found(*lo);
            return false;
        }
    }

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
        const TColumn& c = im.cols[fields[0]->m_column];
        const uint8_t* key = enc[0].fixed.data();
        auto lo = std::partition_point(im.order.begin(), im.order.end(), [&](uint32_t row) {
            return Compare_Fixed(c.type, c.Fixed(row), key) < 0;
        });
        if (lo != im.order.end() && Compare_Fixed(c.type, c.Fixed(*lo), key) == 0) return found(*lo);
        return false;
    }
    const int n = View_Count();
    for (int vi = 0; vi < n; ++vi) {
        const uint32_t row = im.order[View_Pos(vi)];
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) all = match(i, row);
        if (all) return found(row);
    }
    return false;
}

// ----------------------------------------------------------------------------------------------
// Field values

const uint8_t* TMem_Table::Value_Fixed(const TField& f, bool& has) const {
    const TImpl& im = *m_impl;
    static const std::array<uint8_t, Max_Fixed_Width> zeros{};
    const TColumn& c = im.cols[f.m_column];
    if (m_state == dsEdit || m_state == dsInsert) {
        has = im.buf.has[f.m_column];
        return &im.buf.fixed[c.buf_off];
    }
    if (im.cur < 0) {
        has = false;
        return zeros.data();
    }
    has = c.has[im.cur];
    return c.Fixed(static_cast<uint32_t>(im.cur));
}

std::string_view TMem_Table::Value_Text(const TField& f, bool& has) const {
    const TImpl& im = *m_impl;
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    if (f.m_memo >= 0) {
        has = true;
        if (editing) return im.buf.memos[f.m_memo];
        if (im.cur < 0) return {};
        return im.memo[f.m_memo][im.cur];
    }
    if (editing) {
        has = im.buf.has[f.m_column];
        return im.buf.strs[f.m_column];
    }
    if (im.cur < 0) {
        has = false;
        return {};
    }
    const TColumn& c = im.cols[f.m_column];
    has = c.has[im.cur];
    return c.Str(static_cast<uint32_t>(im.cur));
}

int32_t TMem_Table::Current_Rec_Id() const {
    const TImpl& im = *m_impl;
    if (m_state == dsEdit || m_state == dsInsert) return im.buf.rec_id;
    return im.cur >= 0 ? im.ids[im.cur] : 0;
}

void TMem_Table::Check_Writable(const TField& f) {
    if (m_state != dsEdit && m_state != dsInsert) Raise("Dataset not in edit or insert mode");
    if (f.ReadOnly()) Raise("Field '" + f.DisplayName() + "' cannot be modified");
}

void TMem_Table::Set_Fixed(const TField& f, const uint8_t* bytes) {
    Check_Writable(f);
    TImpl& im = *m_impl;
    const TColumn& c = im.cols[f.m_column];
    im.buf.has[f.m_column] = bytes ? 1 : 0;
    if (bytes)
        std::memcpy(&im.buf.fixed[c.buf_off], bytes, c.width);
    else
        std::memset(&im.buf.fixed[c.buf_off], 0, c.width);
    im.buf.modified = true;
}

void TMem_Table::Set_Text(const TField& f, std::string_view text, bool null) {
    Check_Writable(f);
    TImpl& im = *m_impl;
    if (f.m_memo >= 0) {
        im.buf.memos[f.m_memo].assign(text);
    } else {
        im.buf.has[f.m_column] = null ? 0 : 1;
        im.buf.strs[f.m_column].assign(null ? std::string_view() : Cut_Text(text, f.Size()));
    }
    im.buf.modified = true;
}

bool TField::IsNull() const {
    if (!m_table->Active()) return true;
    if (m_index == 0) return m_table->Current_Rec_Id() == 0;
    bool has = false;
    if (m_column >= 0 && m_type != ftString)
        m_table->Value_Fixed(*this, has);
    else {
        std::string_view t = m_table->Value_Text(*this, has);
        if (m_memo >= 0) has = !t.empty();
    }
    return !has;
}

double TField::AsFloat() const {
    if (!m_table->Active()) return 0;
    if (m_index == 0) return m_table->Current_Rec_Id();
    bool has = false;
    if (m_type == ftString || m_memo >= 0) {
        std::string t(m_table->Value_Text(*this, has));
        return t.empty() ? 0 : std::strtod(t.c_str(), nullptr);
    }
    const uint8_t* p = m_table->Value_Fixed(*this, has);
    switch (m_type) {
    case ftSmallint:
        return Load<int16_t>(p);
    case ftWord:
        return Load<uint16_t>(p);
    case ftBoolean:
        return Load<uint16_t>(p) != 0 ? 1 : 0;
    case ftInteger:
    case ftAutoInc:
        return Load<int32_t>(p);
    case ftFloat:
    case ftCurrency:
        return Load<double>(p);
    case ftDate:
    case ftTime:
    case ftDateTime:
        return has ? AsDateTime() : 0;
    default:
        return 0;
    }
}

double TField::AsDateTime() const {
    if (!m_table->Active() || m_index == 0) return 0;
    bool has = false;
    if (m_type == ftString || m_memo >= 0) return AsFloat();
    const uint8_t* p = m_table->Value_Fixed(*this, has);
    if (!has) return 0;
    switch (m_type) {
    case ftDate:
        return Stamp_To_Date_Time(Load<int32_t>(p), 0);
    case ftTime:
        return Load<int32_t>(p) / Ms_Per_Day;
    case ftDateTime:
        return Date_Time_From_Stored(Load<double>(p));
    default:
        return AsFloat();
    }
}

int32_t TField::AsInteger() const {
    if (!m_table->Active()) return 0;
    if (m_index == 0) return m_table->Current_Rec_Id();
    bool has = false;
    if (m_type == ftString || m_memo >= 0) {
        std::string_view t = m_table->Value_Text(*this, has);
        int32_t v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    const uint8_t* p = m_table->Value_Fixed(*this, has);
    switch (m_type) {
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return Load<int32_t>(p);
    case ftSmallint:
        return Load<int16_t>(p);
    case ftWord:
        return Load<uint16_t>(p);
    case ftBoolean:
        return Load<uint16_t>(p) != 0 ? 1 : 0;
    default: {
        const double d = AsFloat();
        if (!(d > std::numeric_limits<int32_t>::min() - 1.0 && d < std::numeric_limits<int32_t>::max() + 1.0))
            return 0;
        return static_cast<int32_t>(std::lrint(d));
    }
    }
}

std::string TField::AsString() const {
    if (!m_table->Active()) return {};
    if (m_index == 0) return std::to_string(m_table->Current_Rec_Id());
    bool has = false;
    if (m_type == ftString || m_memo >= 0) return std::string(m_table->Value_Text(*this, has));
    m_table->Value_Fixed(*this, has);
    if (!has) return {};
    switch (m_type) {
    case ftInteger:
    case ftAutoInc:
    case ftSmallint:
    case ftWord:
        return std::to_string(AsInteger());
    case ftBoolean:
        return AsInteger() ? "True" : "False";
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Format_Float(AsFloat());
    default:
        return {};
    }
}

void TField::SetAsInteger(int32_t value) {
    if (m_index == 0) return;
    m_table->Check_Active();
    if (m_type == ftString || m_memo >= 0) {
        SetAsString(std::to_string(value));
        return;
    }
    std::array<uint8_t, Max_Fixed_Width> b{};
    switch (m_type) {
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        Store<int32_t>(b.data(), value);
        break;
    case ftSmallint:
        Store<int16_t>(b.data(), static_cast<int16_t>(value));
        break;
    case ftWord:
        Store<uint16_t>(b.data(), static_cast<uint16_t>(value));
        break;
    case ftBoolean:
        Store<uint16_t>(b.data(), value != 0 ? 1 : 0);
        break;
    default:
        SetAsFloat(value);
        return;
    }
    m_table->Set_Fixed(*this, b.data());
}

void TField::SetAsFloat(double value) {
    if (m_index == 0) return;
    m_table->Check_Active();
    if (m_type == ftString || m_memo >= 0) {
        SetAsString(Format_Float(value));
        return;
    }
    std::array<uint8_t, Max_Fixed_Width> b{};
    switch (m_type) {
    case ftFloat:
    case ftCurrency:
        Store<double>(b.data(), value);
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        SetAsDateTime(value);
        return;
    case ftBCD:
        break;
    default:
        if (!(value > std::numeric_limits<int32_t>::min() - 1.0 &&
              value < std::numeric_limits<int32_t>::max() + 1.0))
            Raise("'" + Format_Float(value) + "' is not a valid integer value");
        SetAsInteger(static_cast<int32_t>(std::lrint(value)));
        return;
    }
    m_table->Set_Fixed(*this, b.data());
}

void TField::SetAsDateTime(double value) {
    if (m_index == 0) return;
    m_table->Check_Active();
    std::array<uint8_t, Max_Fixed_Width> b{};
    int32_t day, ms;
    Date_Time_To_Stamp(value, day, ms);
    switch (m_type) {
    case ftDate:
        Store<int32_t>(b.data(), day);
        break;
    case ftTime:
        Store<int32_t>(b.data(), ms);
        break;
    case ftDateTime:
        Store<double>(b.data(), static_cast<double>(day) * Ms_Per_Day + ms);
        break;
    default:
        SetAsFloat(value);
        return;
    }
    m_table->Set_Fixed(*this, b.data());
}

void TField::SetAsString(std::string_view value) {
    if (m_index == 0) return;
    m_table->Check_Active();
    if (m_type == ftString || m_memo >= 0) {
        m_table->Set_Text(*this, value, false);
        return;
    }
    const std::string text(value);
    if (text.empty()) {
        Clear();
        return;
    }
    if (m_type == ftFloat || m_type == ftCurrency || m_type == ftDate || m_type == ftTime ||
        m_type == ftDateTime) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (!end || *end != '\0') Raise("'" + text + "' is not a valid floating point value");
        SetAsFloat(d);
        return;
    }
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        Raise("'" + text + "' is not a valid integer value");
    SetAsInteger(v);
}

void TField::Clear() {
    if (m_index == 0) return;
    m_table->Check_Active();
    if (m_type == ftString || m_memo >= 0)
        m_table->Set_Text(*this, {}, true);
    else
        m_table->Set_Fixed(*this, nullptr);
}

// ----------------------------------------------------------------------------------------------
// Storage accessors

int TMem_Table::Storage_Count() {
    if (!m_active) return 0;
    Settle();
    return static_cast<int>(m_impl->order.size());
}

int TMem_Table::Storage_Pos() {
    if (!m_active) return -1;
    return Cur_Pos();
}

int32_t TMem_Table::Record_Id_At(int pos) {
    Settle();
    return m_impl->ids[m_impl->order[pos]];
}

bool TMem_Table::Is_Null_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_memo >= 0) return im.memo[field->m_memo][row].empty();
    if (field->m_index == 0) return false;
    return im.cols[field->m_column].has[row] == 0;
}

int32_t TMem_Table::Integer_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_index == 0) return im.ids[row];
    if (field->m_column < 0) return 0;
    const TColumn& c = im.cols[field->m_column];
    switch (c.type) {
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return Load<int32_t>(c.Fixed(row));
    case ftSmallint:
        return Load<int16_t>(c.Fixed(row));
    case ftWord:
    case ftBoolean:
        return Load<uint16_t>(c.Fixed(row));
    case ftFloat:
    case ftCurrency:
        return static_cast<int32_t>(std::lrint(Load<double>(c.Fixed(row))));
    default:
        return 0;
    }
}

std::string_view TMem_Table::String_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_memo >= 0) return im.memo[field->m_memo][row];
    const TColumn& c = im.cols[field->m_column];
    return c.is_string ? c.Str(row) : std::string_view();
}

double TMem_Table::Float_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_column < 0) return Integer_At(field, pos);
    const TColumn& c = im.cols[field->m_column];
    if (c.type == ftFloat || c.type == ftCurrency) return Load<double>(c.Fixed(row));
    return DateTime_At(field, pos);
}

double TMem_Table::DateTime_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_column < 0) return Integer_At(field, pos);
    const TColumn& c = im.cols[field->m_column];
    if (!c.has[row]) return 0;
    switch (c.type) {
    case ftDate:
        return Stamp_To_Date_Time(Load<int32_t>(c.Fixed(row)), 0);
    case ftTime:
        return Load<int32_t>(c.Fixed(row)) / Ms_Per_Day;
    case ftDateTime:
        return Date_Time_From_Stored(Load<double>(c.Fixed(row)));
    case ftFloat:
    case ftCurrency:
        return Load<double>(c.Fixed(row));
    default:
        return Integer_At(field, pos);
    }
}

// ----------------------------------------------------------------------------------------------
// Table file

namespace {

struct TDescriptor {
    const TField* field = nullptr; // matched field
    bool first = false;            // the first descriptor matched to its field
};

} // namespace

void TMem_Table::SaveToStream(std::vector<uint8_t>& stream) {
    if (!m_active) return;
    Settle();
    const TImpl& im = *m_impl;
    std::vector<uint8_t>& out = stream;
    table_format::Write_Header(out, static_cast<int32_t>(m_fields.size() - 1));
    for (size_t i = 1; i < m_fields.size(); ++i) {
        const TField& f = *m_fields[i];
        int32_t width = 0;
        if (f.DataType() == ftString)
            width = f.Size() + 1;
        else if (!f.Is_Memo_Like())
            width = Fixed_Width(f.DataType());
        table_format::Write_Descriptor(out, width, Kind_Code(f.DataType()), f.FieldName());
    }
    // The exact size first, so the records are written into one allocation.
    size_t total = 0;
    for (size_t i = 1; i < m_fields.size(); ++i) {
        const TField& f = *m_fields[i];
        if (f.m_memo >= 0) {
            total += 4 * im.order.size();
            for (uint32_t row : im.order) total += im.memo[f.m_memo][row].size();
            continue;
        }
        const TColumn& c = im.cols[f.m_column];
        if (c.is_string) {
            total += 5 * im.order.size();
            for (uint32_t row : im.order) total += c.refs[row].len;
        } else {
            total += (1 + static_cast<size_t>(c.width)) * im.order.size();
        }
    }
    const size_t base = out.size();
    out.resize(base + total);
    uint8_t* p = out.data() + base;
    auto put32 = [&p](uint32_t v) {
        std::memcpy(p, &v, 4);
        p += 4;
    };
    for (uint32_t row : im.order) {
        for (size_t i = 1; i < m_fields.size(); ++i) {
            const TField& f = *m_fields[i];
            if (f.m_memo >= 0) {
                const std::string& t = im.memo[f.m_memo][row];
                put32(static_cast<uint32_t>(t.size()));
                if (!t.empty()) std::memcpy(p, t.data(), t.size());
                p += t.size();
                continue;
            }
            const TColumn& c = im.cols[f.m_column];
            if (c.is_string) {
                const std::string_view str = c.Str(row);
                put32(static_cast<uint32_t>(str.size() + 1));
                if (!str.empty()) std::memcpy(p, str.data(), str.size());
                p += str.size();
                *p++ = 0;
            } else {
                *p++ = c.has[row] ? 1 : 0;
                std::memcpy(p, c.Fixed(row), c.width);
                p += c.width;
            }
        }
    }
}

void TMem_Table::LoadFromStream(std::span<const uint8_t> stream) {
    Close();
    Open();
    DisableControls();
    TImpl& im = *m_impl;
    const table_format::THeader head = table_format::Read_Header(stream);
    std::vector<TDescriptor> descs;
    std::vector<table_format::TValue_Rule> rules;
    bool any_match = false;
    for (const table_format::TDescriptor& stored : head.Descriptors) {
        TDescriptor d;
        d.field = FindField(stored.Name);
        d.first = d.field != nullptr;
        for (const TDescriptor& e : descs)
            if (e.field == d.field) d.first = false;
        any_match = any_match || d.field;
        // A known field is read by its own kind, whatever the stored code says.
        const bool length_kind = d.field ? (d.field->DataType() == ftString || d.field->Is_Memo_Like())
                                         : table_format::Is_Length_Code(stored.Code);
        rules.push_back(table_format::Rule_For(stored, length_kind));
        descs.push_back(d);
    }

    // Stores one value of a record into row; with chars, only counts the string bytes.
    auto take_value = [&](size_t i, const table_format::TValue& v, uint32_t row, size_t* chars) {
        const TField* f = descs[i].field;
        if (!f || !descs[i].first) return;
        if (rules[i].Length_Kind) {
            if (f->m_memo >= 0) {
                if (!chars) im.memo[f->m_memo][row].assign(v.Text());
                return;
            }
            const std::string_view text = Cut_Text(v.Text(), f->Size());
            TColumn& c = im.cols[f->m_column];
            if (chars) {
                chars[f->m_column] += text.size();
                return;
            }
            c.has[row] = 1;
            c.refs[row] = TStr_Ref{static_cast<uint32_t>(c.chars.size()), static_cast<uint32_t>(text.size())};
            c.chars.append(text);
            return;
        }
        if (chars || f->m_index == 0) return;
        TColumn& c = im.cols[f->m_column];
        c.has[row] = v.Has ? 1 : 0;
        if (v.Has) std::memcpy(c.Fixed(row), v.Data, std::min<size_t>(v.Size, size_t(c.width)));
    };

    const uint8_t* data = stream.data();
    const size_t size = stream.size();
    size_t count = 0;
    std::vector<size_t> chars(im.cols.size(), 0);
    // Whole: every byte read as header, descriptors and complete records. Records that no field
    // of this table can read are lost to it, as a record cut short is.
    bool whole = !head.Damaged && !head.Cut && (any_match || head.Records_Start == size);
    if (!head.Damaged && any_match) {
        // First pass: count complete records and string bytes, so the columns are allocated once.
        std::vector<size_t> rec_chars(im.cols.size(), 0);
        size_t pos = head.Records_Start;
        while (pos < size) {
            std::fill(rec_chars.begin(), rec_chars.end(), 0);
            if (!table_format::Read_Record(
                    rules, head.Flags, data, size, pos,
                    [&](size_t i, const table_format::TValue& v) { take_value(i, v, 0, rec_chars.data()); })) {
                whole = false;
                break;
            }
            ++count;
            for (size_t c = 0; c < chars.size(); ++c) chars[c] += rec_chars[c];
        }
    }
    m_last_load_whole = whole;
    if (count > 0) {
        im.rows = static_cast<uint32_t>(count);
        for (size_t i = 0; i < im.cols.size(); ++i) {
            TColumn& c = im.cols[i];
            c.has.assign(count, 0);
            if (c.is_string) {
                c.refs.assign(count, TStr_Ref{});
                c.chars.reserve(chars[i]);
            } else {
                c.fixed.assign(count * c.width, 0);
            }
        }
        for (auto& m : im.memo) m.assign(count, std::string());
        im.ids.resize(count);
        im.order.resize(count);
        im.pos_of.resize(count);
        size_t pos = head.Records_Start;
        for (uint32_t row = 0; row < count; ++row) {
            table_format::Read_Record(
                rules, head.Flags, data, size, pos,
                [&](size_t i, const table_format::TValue& v) { take_value(i, v, row, nullptr); });
            im.ids[row] = static_cast<int32_t>(row + 1);
            im.order[row] = row;
            im.pos_of[row] = row;
        }
        im.settled = count;
    }
    im.last_id = static_cast<int32_t>(count);
    for (TColumn& c : im.cols) {
        if (c.type != ftAutoInc) continue;
        bool any = false;
        int32_t best = 0;
        for (uint32_t row = 0; row < count; ++row) {
            if (!c.has[row]) continue;
            const int32_t v = Load<int32_t>(c.Fixed(row));
            if (!any || v > best) best = v;
            any = true;
        }
        c.counter = any ? best : 0;
    }
    ++im.generation;
    if (!Sort_Records()) Rebuild_View();
    if (!im.filtered) Go_First();
    EnableControls();
}

void TMem_Table::SaveToFile(const std::filesystem::path& path) {
    if (!m_active) return;
    std::vector<uint8_t> image;
    SaveToStream(image);
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temp =
        path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                              std::to_string(++counter));
    auto fail = [&](const char* what, int err) {
        throw std::runtime_error(std::string(what) + " \"" + path.string() + "\". " + std::strerror(err));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("Cannot create file", errno);
    size_t done = 0;
    while (done < image.size()) {
        const ssize_t w = ::write(fd, image.data() + done, image.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            fail("Cannot write file", err);
        }
        done += static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail("Cannot write file", err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail("Cannot write file", err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail("Cannot create file", err);
    }
}

void TMem_Table::LoadFromFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        LoadFromStream({});
        return;
    }
    // Mapping the file spares a copy of a large table; reading is the fallback.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
        ::close(fd);
        try {
            LoadFromStream(std::span<const uint8_t>(static_cast<const uint8_t*>(map), size));
        } catch (...) {
            ::munmap(map, size);
            throw;
        }
        ::munmap(map, size);
        return;
    }
    std::vector<uint8_t> data(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, data.data() + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ::close(fd);
            return;
        }
        done += static_cast<size_t>(r);
    }
    ::close(fd);
    LoadFromStream(data);
}

} // namespace zavrin
