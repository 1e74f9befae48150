#pragma once
// What the search keeps of one disk table file between searches: each record's name in upper
// case (one buffer, a zero byte after each name), where each record starts in the file, and a
// hashed set of the names' three-byte sequences that lets a disk without a piece be skipped
// unread. Everything else about a record is read from the file itself when it is a hit.
//
// The records are read straight from the table file's bytes through the table file format's own
// record reader, so a disk shows the same records here as in the browser.

#include "os/U_CD_File_IO.h"

#include "store/U_CD_Table_Format.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zavrin::search_index {

// A table file read whole into a buffer that is kept for the next file: reading into memory
// that is already mapped costs far less than mapping fresh pages for every file.
class TTable_Image {
public:
    explicit TTable_Image(std::vector<uint8_t>& buffer) : m_buffer(buffer) {}
    TTable_Image(const TTable_Image&) = delete;
    TTable_Image& operator=(const TTable_Image&) = delete;
    // False when the file is missing or cannot be read.
    bool Open(const std::string& path);
    const uint8_t* Data() const { return m_buffer.data(); }
    size_t Size() const { return m_size; }

    using TStamp = TFile_Stamp;
    const TStamp& Stamp() const { return m_stamp; }
    // The stamp of a file by its path; Size -1 when it cannot be read.
    static TStamp Stamp_Of(const std::string& path);

private:
    std::vector<uint8_t>& m_buffer;
    size_t m_size = 0;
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
};

struct TTable_Index {
    bool Ok = false; // false: missing or damaged, the table counts as empty
    std::string Path;
    TTable_Image::TStamp Stamp;
    bool Flags = false;
    bool Legacy = false; // the older 8-bit form: names are decoded from the legacy code page
    std::vector<table_format::TValue_Rule> Rules; // per stored field
    std::vector<TRole> Roles;
    std::string Folded;
    std::vector<uint32_t> Start;  // name start per row, then one past the last name
    std::vector<uint32_t> Offset; // record start in the file per row
    std::vector<uint64_t> Trigrams;
    int Trigram_Shift = 32;
    // Folders: the first row with each id.
    std::vector<int32_t> Dense_Row_Of_Id;
    std::unordered_map<int32_t, int32_t> Sparse_Row_Of_Id;

    size_t Rows() const { return Offset.size(); }
    bool May_Contain(std::string_view folded_piece) const;
    int32_t Row_Of_Id(int32_t id) const; // -1 when not there
    std::string_view Folded_Name(size_t row) const {
        return std::string_view(Folded).substr(Start[row], Start[row + 1] - Start[row] - 1);
    }
    // Reads the record of a row from the file image the index was built from.
    TRecord Read(const uint8_t* image, size_t image_size, size_t row) const;
    size_t Bytes() const;
};

// Builds the index of a table file image; folders = the folder table's field names. The set of
// three-byte sequences pays only when the index is kept for later searches.
void Build_Table_Index(TTable_Index& index, const TTable_Image& file, bool folders, bool trigrams = true);

} // namespace zavrin::search_index
