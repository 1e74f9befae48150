#pragma once
// What the search keeps of one disk table file: each record's name in upper case (one buffer, a
// zero byte after each name), where every K-th name and record start (K = 2^Anchor_Shift), per
// block of names a hashed set of their bytes, byte pairs and three-byte sequences that lets a
// block without a piece be skipped unread, and for the folder table the row of each id. Everything else about
// a record is read from the table file itself when it is a hit.
//
// An index is a view over arrays that live either in buffers built from the table file or in a
// mapping of the disk's index file (U_CD_Search_Index_File), which holds them in the same form. A
// view over a file is never trusted: every access is bounded by the arrays' sizes, so a damaged
// index can at worst find the wrong rows, never read outside its arrays or the table file.
//
// The records are read straight from the table file's bytes through the table file format's own
// record reader, so a disk shows the same records here as in the browser.

#include "os/U_CD_File_IO.h"

#include "store/U_CD_Table_Format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin::search_index {

// A table file read whole into a buffer that is kept for the next file: reading into memory
// that is already mapped costs far less than mapping fresh pages for every file.
class TTable_Image {
public:
    explicit TTable_Image(std::vector<uint8_t>& buffer) : m_buffer(buffer) {}
    TTable_Image(const TTable_Image&) = delete;
    TTable_Image& operator=(const TTable_Image&) = delete;
    // False when the file is missing or cannot be read; Error() tells which (ENOENT: missing).
    bool Open(const std::string& path);
    int Error() const { return m_error; }
    const uint8_t* Data() const { return m_buffer.data(); }
    size_t Size() const { return m_size; }

    using TStamp = TFile_Stamp;
    const TStamp& Stamp() const { return m_stamp; }
    // The stamp of a file by its path; Size -1 when it cannot be read.
    static TStamp Stamp_Of(const std::string& path);

private:
    std::vector<uint8_t>& m_buffer;
    size_t m_size = 0;
    int m_error = 0;
    TStamp m_stamp;
};

enum TRole : int8_t {
    role_Skip_Fixed,  // a known fixed-width field that the search does not need
    role_Skip_Length, // a field stored with a length (unknown or a later duplicate)
    role_Id,
    role_Parent, // Parent_ID of a folder, Folder_ID of a file
    role_Name,
    role_Date,
    role_Size,
    role_Size_High,
    role_Sub_Folders,
    role_Sub_Files,
    role_Archive,
};

// One record's values, as the table engine would read them (null reads as 0).
struct TRecord {
    int32_t Id = 0;
    int32_t Parent = 0;
    std::string Name;
    double Date = 0; // days since 1899-12-30
    int64_t Size = 0;
    int32_t Sub_Folders = 0;
    int32_t Sub_Files = 0;
    int32_t Archive = 0; // of a folder: see Archive_Inside
};

// How the records of one table file are read, from its head.
struct TTable_Layout {
    bool Flags = false;
    bool Legacy = false;   // the older 8-bit form: names are decoded from the legacy code page
    bool Readable = false; // a sound head naming a field of the table: its records count
    size_t Records_Start = 0;
    std::vector<table_format::TValue_Rule> Rules; // per stored field
    std::vector<TRole> Roles;
    // The usual layout of the disk tables, fixed-width values around one name, is walked by two
    // sums, and its values lie at fixed places before or after the name.
    bool Simple = false;
    size_t Before = 0, After = 0;
    table_format::TValue_Rule Name_Rule;
    struct TFixed {
        TRole Role;
        bool After_Name; // Offset counts from the name's end, else from the record's start
        uint32_t Offset; // of the value, past its has-value byte
        uint32_t Width;
    };
    std::vector<TFixed> Fixed; // the fields the search reads, of a simple layout

    // Moves pos past the record at pos; false when the record is cut short.
    bool Skip(const uint8_t* d, size_t n, size_t& pos) const;
    // Reads the record at pos and moves past it; false when it is cut short.
    bool Read(const uint8_t* d, size_t n, size_t& pos, TRecord& record) const;
};
TTable_Layout Read_Layout(std::span<const uint8_t> image, bool folders);

// The first row of a folder id, for ids too sparse for a direct table.
struct TId_Row {
    int32_t Id;
    int32_t Row;
};

struct TTable_Index {
    bool Ok = false;    // false: missing or unreadable, the table counts as empty
    bool Cut = false;   // the file ends in damage; only the rows before it were read
    int Unreadable = 0; // the error of a file that is there but could not be read
    std::string Path;
    TFile_Stamp Stamp;    // of the table file the index was made from
    uint64_t Digest = 0;  // of that file's bytes (Table_Digest): a copy of it is the same table
    int32_t Codepage = 0; // the legacy code page its names were decoded from; 0: none
    uint32_t Row_Count = 0;
    uint32_t Anchor_Shift = 0;                 // K = 2^Anchor_Shift rows between anchors
    uint32_t Block_Shift = 0;                  // 2^Block_Shift rows per block, a multiple of K
    std::string_view Folded;                   // the names in upper case, each followed by a zero byte
    std::span<const uint32_t> Name_Anchors;    // where rows 0, K, 2K, ... start in Folded; then its size
    std::span<const uint32_t> Record_Anchors;  // where rows 0, K, 2K, ... start in the table file
    std::span<const uint32_t> Filter_Starts;   // per block its set's first word in Filters; then the end
    std::span<const uint64_t> Filters;         // per block a set of 2^n bits
    std::span<const uint64_t> Table_Filter;    // a set of 2^n bits for all the names
    std::span<const int32_t> Dense_Row_Of_Id;  // folders: the first row of each id, -1 for none
    std::span<const TId_Row> Sparse_Row_Of_Id; // folders, when ids are sparse: sorted by id
    std::shared_ptr<const void> Owner;         // what the views point into

    size_t Rows() const { return Row_Count; }
    size_t Anchors() const { return Record_Anchors.size(); }
    size_t Blocks() const { return Filter_Starts.empty() ? 0 : Filter_Starts.size() - 1; }
    // The bytes of Folded that hold the names of a block.
    void Block_Range(size_t block, size_t& begin, size_t& end) const;
    bool Block_May_Contain(size_t block, std::string_view folded_piece) const;
    bool May_Contain(std::string_view folded_piece) const; // in the table and in any block
    // The row of the name that starts at pos in Folded.
    size_t Row_At(size_t pos) const;
    int32_t Row_Of_Id(int32_t id) const; // -1 when not there
    size_t Bytes() const;
    // Forgets the arrays (Path stays).
    void Clear();
};

// Whether a set of 2^n bits (a whole number of 64-bit words) may hold the piece: a piece of one or
// two bytes as itself, a longer one by every three-byte sequence of it. A set that is empty or not
// of such a size excludes nothing.
bool Filter_May_Contain(std::span<const uint64_t> filter, std::string_view folded_piece);

// A 64-bit hash of a table file's bytes, which tells a copy of the file (another inode, the
// same size and time) from a file written anew.
uint64_t Table_Digest(const TTable_Image& file);

// Builds the index of a table file image (Path stays); folders = the folder table's field names.
void Build_Table_Index(TTable_Index& index, const TTable_Image& file, bool folders);
// How many tables this process has indexed: what the tests and the benchmarks see of the work a
// kept index saves.
uint64_t Table_Index_Builds();

// Reads the records of rows of one table file image through its index, walking from the nearest
// anchor or from the row read last.
class TRow_Reader {
public:
    TRow_Reader(const TTable_Index& index, const TTable_Layout& layout, const uint8_t* data, size_t size)
        : m_index(index), m_layout(layout), m_data(data), m_size(size) {}
    // False when the row is not there (only a damaged index names such a row).
    bool Read(size_t row, TRecord& record);

private:
    const TTable_Index& m_index;
    const TTable_Layout& m_layout;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_row = SIZE_MAX; // the row that starts at m_pos
    size_t m_pos = 0;
};

} // namespace zavrin::search_index
