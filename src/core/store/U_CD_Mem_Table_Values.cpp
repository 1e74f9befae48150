/*
 * Converts field values between the types callers ask for and the bytes or text the table stores.
 * The TField getters and setters all go through Value_Fixed, Value_Text, Set_Fixed and Set_Text:
 * reads come from the edit buffer during an edit or insert and from the current row otherwise,
 * while writes reach only the buffer. The field with index 0 is the record id, which the setters
 * ignore. The _At accessors instead read stored rows by storage position, past the cursor, the
 * filter and the edit buffer, and settle waiting records first so that positions are final.
 */
#include "store/U_CD_Mem_Table_Impl.h"

#include <charconv>
#include <cmath>

namespace zavrin {

using namespace mem_table;

// ----------------------------------------------------------------------------------------------
// Field values

const uint8_t* TMem_Table::Value_Fixed(const TField& f, bool& has) const {
    const TImpl& im = *m_impl;
    // Callers load from the result without testing has, so even without a current record there
    // must be zero bytes to read. Being static, they outlive the call.
    static const std::array<uint8_t, Max_Fixed_Width> zeros{};
    const TColumn& c = im.cols[f.m_column];
    // During an insert the current row is not the record being written, so the buffer has to
    // answer before im.cur is looked at.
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

// The view points into the buffer or the row storage, so it has to be used or copied before that
// text changes. Memos have no null flag and report has as true; IsNull tests them for emptiness
// instead.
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

// During an edit the id comes from the buffer. 0 means there is no current record.
int32_t TMem_Table::Current_Rec_Id() const {
    const TImpl& im = *m_impl;
    if (m_state == dsEdit || m_state == dsInsert) return im.buf.rec_id;
    return im.cur >= 0 ? im.ids[im.cur] : 0;
}

// Both setters call this before touching the buffer, so a refused write leaves it as it was.
void TMem_Table::Check_Writable(const TField& f) {
    if (m_state != dsEdit && m_state != dsInsert) Raise("Dataset not in edit or insert mode");
    if (f.ReadOnly()) Raise("Field '" + f.DisplayName() + "' cannot be modified");
}

// A null pointer stores a null value; otherwise bytes must supply the full column width. The value
// bytes of a null are zeroed because getters such as AsInteger load them without looking at the
// flag.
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

// The null flag matters for string columns only. A memo just takes the text, so clearing one means
// passing empty text.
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

// An empty string in a string field is a value, not a null, since SetAsString sets its has flag. A
// memo is null exactly when it is empty.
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
        // Reads the number at the start of the text: "12abc" gives 12 and "abc" gives 0.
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

// Gives date and time fields as a day number with the time as its fraction. Other types go to
// AsFloat, which calls back only for date and time types, so the two cannot loop.
double TField::AsDateTime() const {
    if (!m_table->Active() || m_index == 0) return 0;
    bool has = false;
    if (m_type == ftString || m_memo >= 0) return AsFloat();
    const uint8_t* p = m_table->Value_Fixed(*this, has);
    // Stops a null before conversion, as the zero bytes behind it would otherwise be converted as
    // a real stamp.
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

// For date and time fields this is the raw stored number, a day stamp or milliseconds, and not the
// rounded result of AsFloat.
int32_t TField::AsInteger() const {
    if (!m_table->Active()) return 0;
    if (m_index == 0) return m_table->Current_Rec_Id();
    bool has = false;
    if (m_type == ftString || m_memo >= 0) {
        std::string_view t = m_table->Value_Text(*this, has);
        int32_t v = 0;
        // from_chars takes the range as it is, so the view needs no terminated copy. Text with no
        // leading number, or one too large, leaves v at 0.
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
        // The test is negated so that NaN, which fails both comparisons, gives 0 just as
        // 3000000000 does.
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
    // A null gives empty text, so it can be told from a stored zero, which gives "0".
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
        // Dates and times come out as plain numbers, the form SetAsString reads back, not as
        // calendar text.
        return Format_Float(AsFloat());
    default:
        return {};
    }
}

// Date and time fields take the value as their raw stamp, matching AsInteger.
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
        // The default branches here and in SetAsFloat call each other, so a new fixed-width type
        // needs its own case in at least one of them.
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
        // Checked before rounding, because lrint has no useful result for such values. The negated
        // form catches NaN as well.
        if (!(value > std::numeric_limits<int32_t>::min() - 1.0 &&
              value < std::numeric_limits<int32_t>::max() + 1.0))
            Raise("'" + Format_Float(value) + "' is not a valid integer value");
        SetAsInteger(static_cast<int32_t>(std::lrint(value)));
        return;
    }
    m_table->Set_Fixed(*this, b.data());
}

// Splits the value into a day and milliseconds. A date field keeps only the day and a time field
// only the milliseconds; the rest is dropped.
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
        // The stored form is one count of milliseconds: day 2 and 500 ms give 2 * 86400000 + 500 =
        // 172800500.
        Store<double>(b.data(), static_cast<double>(day) * Ms_Per_Day + ms);
        break;
    default:
        SetAsFloat(value);
        return;
    }
    m_table->Set_Fixed(*this, b.data());
}

// Empty text stays an empty value in string and memo fields but makes any other field null. Unlike
// the getters, the setter demands that the whole text is a number and raises otherwise.
void TField::SetAsString(std::string_view value) {
    if (m_index == 0) return;
    m_table->Check_Active();
    if (m_type == ftString || m_memo >= 0) {
        m_table->Set_Text(*this, value, false);
        return;
    }
    // strtod needs a terminating zero, which a string_view does not promise.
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
    // from_chars accepts neither a leading space nor a plus sign, so " 5" and "+5" raise, as do
    // numbers beyond 32 bits.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        Raise("'" + text + "' is not a valid integer value");
    SetAsInteger(v);
}

// Strings and fixed values lose their has flag; a memo becomes empty, which is its null.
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
    // Counts every stored record, whether or not a filter hides it.
    Settle();
    return static_cast<int>(m_impl->order.size());
}

// Returns -1 for an inactive table as well as for no current record.
int TMem_Table::Storage_Pos() {
    if (!m_active) return -1;
    return Cur_Pos();
}

// The position is not checked: it must lie between 0 and Storage_Count() - 1. A position stays
// good only until records are posted or sorted again.
int32_t TMem_Table::Record_Id_At(int pos) {
    Settle();
    return m_impl->ids[m_impl->order[pos]];
}

bool TMem_Table::Is_Null_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    // Memos have no column, so they must be answered before cols is indexed. The record id has
    // neither and is never null.
    if (field->m_memo >= 0) return im.memo[field->m_memo][row].empty();
    if (field->m_index == 0) return false;
    return im.cols[field->m_column].has[row] == 0;
}

// Dates and times come back as raw stamps, as in AsInteger. A memo gives 0, because its text is
// not parsed here.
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

// The view points into the table's own text and must be copied if it is to outlive a change.
// Columns that are not strings give an empty view.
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
    // Without a column this is the record id, or a memo, for which Integer_At gives 0.
    if (field->m_column < 0) return Integer_At(field, pos);
    const TColumn& c = im.cols[field->m_column];
    if (c.type == ftFloat || c.type == ftCurrency) return Load<double>(c.Fixed(row));
    // Integer types pass through DateTime_At to Integer_At. The calls run in that one direction,
    // so they end there.
    return DateTime_At(field, pos);
}

double TMem_Table::DateTime_At(const TField* field, int pos) {
    Settle();
    const TImpl& im = *m_impl;
    const uint32_t row = im.order[pos];
    if (field->m_column < 0) return Integer_At(field, pos);
    const TColumn& c = im.cols[field->m_column];
    // A null has to give 0 here; its stored stamp would be converted like a real date.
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

} // namespace zavrin
