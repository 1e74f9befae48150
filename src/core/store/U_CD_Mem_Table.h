#pragma once
// The in-memory table behind every catalogue table: a cursor over records with append, edit,
// post and delete, one keep-sorted field, a record filter, auto-increment fields, memo fields,
// and the table file format (save and load of the whole table).
//
// Storage is columnar: per column one has-value byte and one fixed-width value per row, strings
// as (offset, length) into one character buffer per column. Rows never move physically; the
// storage order is a permutation of row numbers, so sorting and keep-sorted moves only shuffle
// 32-bit row numbers.
//
// Appends to a sorted table are placed lazily: a posted new record stays the current record, and
// its storage position is settled only when something needs positions (navigation, RecNo, a
// scanning Locate, Delete, save, the storage accessors). Settling is one stable merge by key with
// ties in posting order, which is exactly where one keep-sorted move per post would have put each
// record. Reading the posted record's fields, `Locate` by a unique auto-increment field (indexed)
// and `Edit`/`Post` that leave the sort key unchanged do not settle, so the scan's pattern
// (append, post, read the id; locate a folder by id, edit its totals, post) stays linear.

#include "app/U_CD_DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/U_CD_Table_Format.h"

namespace zavrin {

// The dataset interface's error class; every engine error is one of these.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TSort_Option : unsigned { soDesc = 1, soCaseInsensitive = 2 };
using TSort_Options = unsigned;

enum TLocate_Option : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocate_Options = unsigned;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A key value for Locate; monostate is the null key.
using TKey_Value = std::variant<std::monostate, int32_t, double, std::string>;

class TMem_Table;

// A field of one table. Owned by its table; its address stays valid while the table lives.
// Reading gives the edit buffer while appending or editing, else the current record
// (a null value, or no current record, reads as 0 or an empty text).
class TField {
public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return m_name; }
    const std::string& DisplayName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }   // characters of a string field, else 0
    int Index() const { return m_index; } // 0 is the hidden "RecId"
    TMem_Table& DataSet() const { return *m_table; }
    bool ReadOnly() const { return m_read_only; }
    void SetReadOnly(bool value) { m_read_only = value; }
    bool Is_Memo_Like() const;

    bool IsNull() const;
    int32_t AsInteger() const;
    std::string AsString() const;
    double AsFloat() const;
    double AsDateTime() const; // days since 1899-12-30, fraction = time of day

    void SetAsInteger(int32_t value);
    // Cut at the first zero byte and, for a string field, to its size at a UTF-8 character
    // boundary.
    void SetAsString(std::string_view value);
    void SetAsFloat(double value);
    void SetAsDateTime(double value);
    void Clear();

private:
    friend class TMem_Table;
    TField(TMem_Table* table, std::string name, TFieldType type, int size, int index)
        : m_table(table), m_name(std::move(name)), m_type(type), m_size(size), m_index(index) {}

    TMem_Table* m_table;
    std::string m_name;
    TFieldType m_type;
    int m_size;
    int m_index;
    bool m_read_only = false;
    int m_column = -1; // column of a fixed-width or string field, -1 for memo-like
    int m_memo = -1;   // slot of a memo-like field
};

class TMem_Table {
public:
    using TFilter_Handler = std::function<void(TMem_Table& table, bool& accept)>;
    using TNotify_Handler = std::function<void(TMem_Table& table)>;

    TMem_Table();
    ~TMem_Table();
    TMem_Table(const TMem_Table&) = delete;
    TMem_Table& operator=(const TMem_Table&) = delete;

    // ----- Field declarations (while closed) -----
    // Declares a field after the existing ones; size is the character count of a string field.
    // Kinds are checked at Open. Throws when the table is open.
    TField* Add_Field(std::string_view name, TFieldType type, int size = 0);
    int FieldCount() const { return static_cast<int>(m_fields.size()); } // "RecId" included
    TField* Fields(int index) const { return m_fields[index].get(); }
    TField* FindField(std::string_view name) const;
    // As FindField, but a missing field is an error "Field '%s' not found".
    TField* FieldByName(std::string_view name) const;

    // ----- State -----
    void Open();
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    bool ReadOnly() const { return m_read_only; }
    void SetReadOnly(bool value) { m_read_only = value; }

    // ----- Records -----
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    void First();
    void Next();
    bool Eof();
    int RecordCount();
    int RecNo();
    void SetRecNo(int value);

    // One field with one key, or several fields joined by ";" with one key each. Finds the first
    // matching record of the view. One integer key on a unique auto-increment field is answered
    // from an index, one key on a fixed-width field whose values ascend in storage order (the
    // parent ids of the per-disk tables) by bisection, one key on the sort field by bisection
    // landing on the first equal record; the result equals the scan's in each case.
    bool Locate(std::string_view key_fields, const TKey_Value& key, TLocate_Options options = 0);
    bool Locate(std::string_view key_fields, std::span<const TKey_Value> keys, TLocate_Options options = 0);

    // Makes the next id of an auto-increment field greater than at_least (ids that name something
    // outside the table, such as files left in a folder).
    void Raise_Auto_Inc(const TField* field, int32_t at_least);

    // For callers that want the check: error "No Records" when the cursor stands on no record.
    void Check_Current_Record() const;

    // The record id (the value of "RecId") is the record's bookmark.
    int32_t GetBookmark() const;
    void GotoBookmark(int32_t record_id); // error "Bookmark not found" when no record has it

    // ----- Sort, filter, notifications -----
    const std::string& SortedField() const { return m_sorted_field; }
    void SetSortedField(std::string_view name);
    TSort_Options SortOptions() const { return m_sort_options; }
    void SetSortOptions(TSort_Options options);

    const TFilter_Handler& OnFilterRecord() const { return m_on_filter; }
    void SetOnFilterRecord(TFilter_Handler handler); // rebuilds the view

    TNotify_Handler AfterInsert; // runs at the end of Append

    void DisableControls() { ++m_disable_count; }
    void EnableControls() {
        if (m_disable_count > 0) --m_disable_count;
    }
    bool ControlsDisabled() const { return m_disable_count > 0; }

    // ----- Table file -----
    void SaveToStream(std::vector<uint8_t>& stream);
    void LoadFromStream(std::span<const uint8_t> stream);
    // Whether a load of this image would read it whole (Last_Load_Whole), decided without building
    // its rows: the table is left open and empty, with Last_Load_Problem set as a load sets it.
    bool Check_Stream(std::span<const uint8_t> stream);
    // Atomic replace through a temporary file beside the target; throws std::runtime_error
    // naming the file on failure. A closed table writes nothing.
    void SaveToFile(const std::string& path);
    // A file that cannot be opened or read changes nothing.
    void LoadFromFile(const std::string& path);
    // Whether the last load read every byte of its image as header, fields and whole records:
    // false after a cut or damaged image, whose readable records were loaded all the same.
    bool Last_Load_Whole() const { return m_last_load_whole; }
    // Why the last load read nothing of its image beyond a sane bound (too many fields, or rows
    // that would take more memory than the bound below); empty otherwise.
    const std::string& Last_Load_Problem() const { return m_last_load_problem; }
    // A load never makes the table take more than this many bytes of memory per byte of its file,
    // plus the slack (real tables take about one and a half).
    static constexpr size_t Max_Memory_Per_File_Byte = 16;
    static constexpr size_t Memory_Slack = size_t(1) << 20;
    // Whether today's files of this table carry "_High" fields even though the table itself has
    // none (a table made from a file's own descriptors); a file without them is then read as the
    // older 8-bit form. A table with such fields of its own knows it already.
    void Set_Has_High_Fields(bool value) { m_has_high_fields = value; }

    // ----- Fast read-only access by storage position (0-based, all records, filter ignored) -----
    // For one linear pass without allocation per row. Positions are settled on the first call.
    // A returned string_view lives until the table's next change.
    int Storage_Count();
    int Storage_Pos(); // the current record's storage position, -1 for none
    bool Is_Null_At(const TField* field, int pos);
    int32_t Integer_At(const TField* field, int pos);
    std::string_view String_At(const TField* field, int pos); // string and memo-like fields
    double Float_At(const TField* field, int pos);
    double DateTime_At(const TField* field, int pos);
    int32_t Record_Id_At(int pos);

private:
    friend class TField;
    struct TColumn;
    struct TBuffer;
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;

    void Check_Active() const;
    void Load_Stream(std::span<const uint8_t> stream, bool make_rows);
    void Apply_Sort_Settings();
    int Compare_Rows(const TColumn& c, uint32_t a, uint32_t b) const;
    int Compare_Cell(const TColumn& c, uint32_t row, const std::string& key_str,
                     const uint8_t* key_fixed) const;
    void Settle();
    void Renumber(size_t from);
    int Cur_Pos();
    bool Sort_Records();
    void Keep_Sorted();
    void Rebuild_View();
    void Refresh_View();
    int View_Count();
    int View_Pos(int i);
    int Cur_View_Index();
    void Go_First();
    void Clear_Buffer();
    void End_Edit();
    void Store_String(TColumn& c, uint32_t row, std::string_view text);
    void Compact_Strings(TColumn& c);
    bool Column_Ascending(int col);
    void Index_Drop();
    void Index_Add(uint32_t row);
    bool Index_Build(int col);
    const uint8_t* Value_Fixed(const TField& f, bool& has) const;
    std::string_view Value_Text(const TField& f, bool& has) const;
    int32_t Current_Rec_Id() const;
    void Check_Writable(const TField& f);
    void Set_Fixed(const TField& f, const uint8_t* bytes);
    void Set_Text(const TField& f, std::string_view text, bool null);

    std::vector<std::unique_ptr<TField>> m_fields;
    bool m_active = false;
    bool m_read_only = false;
    TDataSetState m_state = dsInactive;
    std::string m_sorted_field;
    TSort_Options m_sort_options = 0;
    TFilter_Handler m_on_filter;
    int m_disable_count = 0;
    bool m_last_load_whole = true;
    std::string m_last_load_problem;
    bool m_has_high_fields = false;
};

} // namespace zavrin
