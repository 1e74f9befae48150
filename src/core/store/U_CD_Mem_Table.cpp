/*
 * Keeps a table in memory by column, with a cursor, one edit buffer, and an optional sort and
 * filter. Open lays out the columns from the declared fields; Append and Edit fill the buffer, and
 * Post copies it into the columns. A record keeps its row number for life, while the order list
 * holds the live rows in sequence, so Delete takes a row out of that list and leaves its column
 * slots behind. Moving the cursor first ends a pending edit, posting it if modified and dropping
 * it otherwise. Post and Delete raise the generation number, which makes cached knowledge about
 * column order stale.
 */
#include "store/U_CD_Mem_Table_Impl.h"

#include <limits>

namespace zavrin {

using namespace mem_table;

// ----------------------------------------------------------------------------------------------
// TField

bool TField::Is_Memo_Like() const {
    return Is_Memo_Like_Type(m_type);
}

TMem_Table::TMem_Table() : m_impl(std::make_unique<TImpl>()) {
    // RecId takes slot 0 and gets no column: the loops in Open start at 1 to skip it.
    m_fields.emplace_back(new TField(this, "RecId", ftInteger, 0, 0));
}

TMem_Table::~TMem_Table() = default;

TField* TMem_Table::Add_Field(std::string_view name, TFieldType type, int size) {
    if (m_active) Raise("Cannot perform this operation on an open dataset");
    if (name.empty() || name.size() > 254) Raise("Invalid field name");
    if (type != ftString) size = 0;
    if (size < 0) size = 0;
    // The fields are held by pointer, so the one returned stays valid when later fields make the
    // list grow. Its last argument is its position in that list.
    m_fields.emplace_back(new TField(this, std::string(name), type, size, static_cast<int>(m_fields.size())));
    return m_fields.back().get();
}

// The first match in declaration order wins, and RecId comes before the declared fields.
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
    // Types are checked before the storage is reset, so an unsupported one raises with the table
    // still closed.
    for (size_t i = 1; i < m_fields.size(); ++i)
        if (!Accepted_Type(m_fields[i]->DataType()))
            Raise("Unsupported field type: " + m_fields[i]->FieldName());
    im = TImpl{};
    int off = 0;
    for (size_t i = 1; i < m_fields.size(); ++i) {
        TField& f = *m_fields[i];
        // A field ends up with either a column number or a memo number; the other stays -1.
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
        // Only fixed-width values share the packed buffer. Widths 4 and 8 with a string between
        // them get offsets 0 and 4 and a buf_size of 12; the string lives in the buffer's own
        // list.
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

// Drops all records but keeps the field declarations, so the table can be opened again, empty.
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
    // A negative index means that the current record is not in the view, for instance because the
    // filter rejects it; moving on then starts from the first record.
    int vi = Cur_View_Index();
    if (vi < 0) {
        Go_First();
        return;
    }
    if (vi + 1 >= n) {
        // The cursor stays on the last record; only the flag tells that the end was passed.
        im.eof = true;
        return;
    }
    im.cur = im.order[View_Pos(vi + 1)];
    im.eof = false;
}

bool TMem_Table::Eof() {
    // A closed table counts as being at its end, so a loop over it stops at once.
    if (!m_active) return true;
    return m_impl->eof || View_Count() == 0;
}

int TMem_Table::RecordCount() {
    if (!m_active) return 0;
    return View_Count();
}

int TMem_Table::RecNo() {
    if (!m_active) return 0;
    // A record being added has no place yet and is numbered as if it came last: 6 in a view of 5.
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
    // A number out of range leaves the cursor where it is, though a pending edit has been ended by
    // then.
    if (value < 1 || value > n) return;
    m_impl->cur = m_impl->order[View_Pos(value - 1)];
    m_impl->eof = false;
}

void TMem_Table::Check_Current_Record() const {
    Check_Active();
    // While editing or inserting, the buffer stands in for the current record, so no cursor is
    // needed.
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
    // Searches the live records in order, not just those the filter accepts. A deleted record is
    // no longer in the list, so its bookmark raises.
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
    // A provisional id: last_id itself moves only in Post, so a cancelled record uses up no id.
    im.buf.rec_id = im.last_id + 1;
    im.buf.appended = true;
    m_state = dsInsert;
    // Called once the table is in insert state with an empty buffer, so the handler can fill in
    // starting values.
    if (AfterInsert) AfterInsert(*this);
}

void TMem_Table::Edit() {
    Check_Active();
    if (m_read_only) Raise("Cannot modify a read-only dataset");
    // An edit already under way goes on with its buffer untouched.
    if (m_state == dsEdit || m_state == dsInsert) return;
    TImpl& im = *m_impl;
    if (im.cur < 0) {
        // With no record in view, editing turns into adding one.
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
    // The stored row was not touched and an appended one does not exist yet, so changing the state
    // is enough. The next Append or Edit clears the buffer.
    if (m_state == dsEdit || m_state == dsInsert) m_state = dsBrowse;
}

void TMem_Table::End_Edit() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    if (m_impl->buf.modified)
        Post();
    else
        Cancel();
}

// A row's text is an offset and a length into one shared character store. A 10-byte text replaced
// by 4 bytes is overwritten in place; a later text of 6 bytes no longer fits the recorded length
// and goes to the end. The bytes left behind stay until Compact_Strings.
void TMem_Table::Store_String(TColumn& c, uint32_t row, std::string_view text) {
    TStr_Ref& r = c.refs[row];
    if (text.size() <= r.len) {
        // Shorter or equal texts reuse the row's own bytes.
        if (!text.empty()) std::memcpy(c.chars.data() + r.off, text.data(), text.size());
        r.len = static_cast<uint32_t>(text.size());
        return;
    }
    // Offsets are 32 bits wide, so abandoned bytes are squeezed out before the store would outgrow
    // them.
    if (c.chars.size() + text.size() > std::numeric_limits<uint32_t>::max()) Compact_Strings(c);
    r.off = static_cast<uint32_t>(c.chars.size());
    r.len = static_cast<uint32_t>(text.size());
    c.chars.append(text);
}

void TMem_Table::Compact_Strings(TColumn& c) {
    std::string fresh;
    // Walks the live rows only, which is how the texts of deleted records and outgrown texts are
    // dropped.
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
    // The answer is worked out once per generation; any Post of a record or Delete makes the next
    // call scan again.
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

// Clears the failure mark too, so the next Index_Build tries again.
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
    // Keeps the index from growing far beyond the table: with 100 rows, ids up to 1224 are
    // accepted.
    const int64_t limit = 2 * static_cast<int64_t>(im.rows) + 1024;
    if (v < 0 || v > limit) {
        Index_Drop();
        return;
    }
    // At least doubles, so that rising ids do not resize each time: size 101 and id 150 give 202
    // slots.
    if (static_cast<size_t>(v) >= im.idx.size())
        im.idx.resize(std::max<size_t>(static_cast<size_t>(v) + 1, im.idx.size() * 2), 0);
    // A slot holds the row number plus one, and 0 means free. A repeated value cannot be indexed,
    // and the failure mark saves further attempts until the index is dropped or another column is
    // asked for.
    if (im.idx[v] != 0) {
        Index_Drop();
        im.idx_failed = true;
        return;
    }
    im.idx[v] = row + 1;
}

bool TMem_Table::Index_Build(int col) {
    TImpl& im = *m_impl;
    // The table has one index at a time; asking for another column discards the old one along with
    // its failure mark.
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

// Only moves the counter up: with 40 given, the next record without a value gets 41 or more.
// Fields of other types are ignored.
void TMem_Table::Raise_Auto_Inc(const TField* field, int32_t at_least) {
    Check_Active();
    if (!field || field->m_column < 0) return;
    TColumn& c = m_impl->cols[field->m_column];
    if (c.type == ftAutoInc && at_least > c.counter) c.counter = at_least;
}

void TMem_Table::Post() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    TImpl& im = *m_impl;
    TBuffer& b = im.buf;
    // An id past the largest 32-bit value cannot be given: refuse the record before anything
    // changes, rather than wrap to a negative id that collides with nothing we can tell.
    for (size_t i = 0; i < im.cols.size(); ++i) {
        const TColumn& c = im.cols[i];
        if (c.type == ftAutoInc && !b.has[i] && c.counter == std::numeric_limits<int32_t>::max()) {
            Cancel();
            Raise("No id is left for a new record: the last one given was " + std::to_string(c.counter));
        }
    }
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
                // Starts as an empty text, so Store_String appends any real text instead of
                // writing over another row's bytes.
                c.refs.push_back(TStr_Ref{static_cast<uint32_t>(c.chars.size()), 0});
                Store_String(c, row, b.strs[i]);
            } else {
                c.fixed.insert(c.fixed.end(), &b.fixed[c.buf_off], &b.fixed[c.buf_off] + c.width);
            }
        }
        for (int m = 0; m < im.memo_count; ++m) im.memo[m].push_back(std::move(b.memos[m]));
        im.order.push_back(row);
        // With a sort field, a record after the first gets no position and waits for Settle.
        // Otherwise its place is final, and settled grows only if all before it were settled: 3 of
        // 3 becomes 4 of 4.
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
                // Null and empty are told apart here: the text may be equal while the has flag
                // differs.
                changed = c.Str(row) != b.strs[i] || c.has[row] != b.has[i];
                Store_String(c, row, b.strs[i]);
            } else {
                changed =
                    c.has[row] != b.has[i] || std::memcmp(c.Fixed(row), &b.fixed[c.buf_off], c.width) != 0;
                std::memcpy(c.Fixed(row), &b.fixed[c.buf_off], c.width);
            }
            c.has[row] = b.has[i];
            // The index maps the old value to this row, so it is given up and rebuilt on demand.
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
        // The handler runs after the record is stored and made current, so it judges the new
        // values. The view is only marked dirty here.
        m_on_filter(*this, accept);
        im.accepted[row] = accept ? 1 : 0;
        im.view_dirty = true;
    }
}

void TMem_Table::Delete() {
    Check_Active();
    if (m_read_only) Raise("Cannot modify a read-only dataset");
    // A record not yet posted has nothing stored, so dropping the buffer deletes it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    TImpl& im = *m_impl;
    if (im.cur < 0 || View_Count() == 0) return;
    // Both places are taken before the row leaves the order list, because afterwards it has none.
    const int vi = Cur_View_Index();
    const int pos = Cur_Pos();
    const auto row = static_cast<uint32_t>(im.cur);
    if (im.idx_valid) {
        const TColumn& c = im.cols[im.idx_col];
        if (c.has[row]) {
            const int32_t v = Load<int32_t>(c.Fixed(row));
            // Only this row's own slot is freed; the rest of the index stays usable, as row
            // numbers do not change.
            if (v >= 0 && static_cast<size_t>(v) < im.idx.size() && im.idx[v] == row + 1) im.idx[v] = 0;
        }
    }
    im.order.erase(im.order.begin() + pos);
    ++im.generation;
    im.pos_of[row] = No_Pos;
    // Only a record inside the settled part shrinks it: with 5 settled, deleting position 2 leaves
    // 4, deleting position 5 leaves 5. Renumber follows because the later records have moved down
    // by one.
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
            // The cursor goes to the record that followed in the view, or to the last one when the
            // end was deleted.
            const int next = vi < 0 ? 0 : std::min(vi, n - 1);
            im.cur = im.order[View_Pos(next)];
        }
        return;
    }
    if (im.order.empty()) {
        im.cur = -1;
        im.eof = true;
    } else {
        // The same without a filter: of 5 records, deleting position 2 makes the former position 3
        // current, and deleting position 4 steps back to 3.
        im.cur = im.order[std::min<size_t>(pos, im.order.size() - 1)];
    }
}

// ----------------------------------------------------------------------------------------------
// Filter

void TMem_Table::SetOnFilterRecord(TFilter_Handler handler) {
    if (m_active) {
        // The pending edit is ended and waiting records are placed while the old handler is still
        // set; the view is then rebuilt with the new one.
        End_Edit();
        Settle();
    }
    m_on_filter = std::move(handler);
    if (m_active) Rebuild_View();
}

} // namespace zavrin
