#include "store/U_CD_Mem_Table_Impl.h"

namespace zavrin {

using namespace mem_table;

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

} // namespace zavrin
