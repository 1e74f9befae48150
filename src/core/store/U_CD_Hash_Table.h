#pragma once
// A disk's checksum table: one row per file of its files table whose content was read, keyed by
// the file's ID, holding the 128-bit XXH3 of the content or, for a file that could not be read,
// the offset where reading stopped and the error. Stored as "hashes_N.dat" beside the disk's
// folder and file tables, in the same table file format (see U_CD_Table_Format.h for the layout
// and the field list there); a reader that knows only the two tables never looks at it.
//
// The table is derived data and never trusted blindly: one that does not load whole, or names a
// file its files table does not hold, or holds a file twice, or a state it does not know, is
// refused whole (the check reports it and the repair drops it with a note).

#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zavrin {

// The field list of the checksum table, in stored order. The engine has no 64-bit integer kind,
// so the hash is kept exactly as four 32-bit integers (Hash_0 the lowest bits of the low half,
// Hash_3 the highest of the high half) and the offset as a low field and its high field, as the
// sizes of the other tables are.
inline constexpr TField_Schema Hashes_Schema[] = {
    {"ID", ftInteger},     {"State", ftInteger},       {"Hash_0", ftInteger},
    {"Hash_1", ftInteger}, {"Hash_2", ftInteger},      {"Hash_3", ftInteger},
    {"Offset", ftInteger}, {"Offset_High", ftInteger}, {"Error", ftString, 120},
};

// Declares the checksum table's fields on a closed table.
void Declare_Hash_Fields(TMem_Table& table);

enum class THash_State : int32_t { Hashed = 1, Unreadable = 2 };

struct THash128 {
    uint64_t Low = 0, High = 0;
    bool operator==(const THash128&) const = default;
};

// 32 lowercase hex digits, high half first (as the standard tools print XXH3-128).
std::string Hash_Hex(const THash128& hash);

struct THash_Entry {
    int32_t File_Id = 0;
    THash_State State = THash_State::Hashed;
    THash128 Hash;      // Hashed
    int64_t Offset = 0; // Unreadable: where reading stopped
    std::string Error;  // Unreadable: what the system said
};

// Entries ordered by File_Id, each id once.
class THash_Table {
public:
    std::vector<THash_Entry> Entries;
    // Sorts by id; the last of equal ids wins.
    void Normalise();
    const THash_Entry* Find(int32_t file_id) const;
    bool Empty() const { return Entries.empty(); }
};

std::string Hashes_Table_Name(int32_t disk_id); // "hashes_N.dat"
std::string Hashes_File_Name(int32_t disk_id);  // in DB_Path
// True for hashes_N.dat with N > 0 in plain decimal.
bool Parse_Hashes_File_Name(const std::string& name, int32_t& id);

// The table file image of the entries.
std::vector<uint8_t> Hash_Table_Image(const THash_Table& table);
// Writes the table file atomically (a temporary beside it renamed over it); throws
// std::runtime_error naming the file on failure.
void Save_Hash_Table(const std::string& path, const THash_Table& table);

// Reads an image against the file IDs of its disk (files: the disk's files table, loaded).
// Returns why it cannot be trusted, empty when it can; table is filled only when it can.
std::string Read_Hash_Table(std::span<const uint8_t> image, TDm_Disk& files, THash_Table& table);
// The same with the image read from path. A missing file is an empty table and no problem.
std::string Load_Hash_Table(const std::string& path, TDm_Disk& files, THash_Table& table,
                            bool* present = nullptr);

} // namespace zavrin
