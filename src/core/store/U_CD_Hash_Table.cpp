/*
 * Turns a disk's checksum entries into a table file image and back, and refuses as a whole an
 * image that does not fit its disk. Saving copies each entry into a row of a temporary memory
 * table, streams that table to bytes and replaces the file with them. Loading goes the other way:
 * the bytes are checked for the expected fields, loaded into a temporary table, and each row is
 * matched against the file IDs of the disk's files table before it becomes an entry. Lookup is a
 * binary search, so it depends on the entries being sorted by file ID, which both Normalise and a
 * successful read ensure.
 */
#include "store/U_CD_Hash_Table.h"

#include "app/U_CD_Const.h"
#include "os/U_CD_File_IO.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace zavrin {
namespace {

// An open, empty table with the checksum fields. Fields holds their pointers in schema order,
// which is what lets the enum below index them.
struct THash_Fields {
    TMem_Table Table;
    TField* Fields[std::size(Hashes_Schema)];
    THash_Fields() {
        for (size_t i = 0; i < std::size(Hashes_Schema); ++i)
            Fields[i] = Table.Add_Field(Hashes_Schema[i].Name, Hashes_Schema[i].Type, Hashes_Schema[i].Size);
        Table.Open();
    }
};

// Positions in Hashes_Schema, in the same order. Nothing checks that the two agree, so a field
// added or moved there must be added or moved here too.
enum { fID, fState, fHash0, fHash1, fHash2, fHash3, fOffset, fOffset_High, fError };

} // namespace

void Declare_Hash_Fields(TMem_Table& table) {
    for (const TField_Schema& field : Hashes_Schema) table.Add_Field(field.Name, field.Type, field.Size);
}

// Takes four bits at a time from the top: the shift runs from 60 down to 0 as i goes from 0 to 15.
// High = 1 and Low = 255 give fifteen zeros, "1", fourteen zeros, "ff".
std::string Hash_Hex(const THash128& hash) {
    char text[33];
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        text[i] = digits[(hash.High >> (60 - 4 * i)) & 15];
        text[16 + i] = digits[(hash.Low >> (60 - 4 * i)) & 15];
    }
    return std::string(text, 32);
}

void THash_Table::Normalise() {
    // The sort must be stable: equal ids keep the order they were added in, and that order decides
    // which one is the last.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const THash_Entry& a, const THash_Entry& b) { return a.File_Id < b.File_Id; });
    // The last of equal ids wins: keep it in the first one's place.
    size_t out = 0;
    // out counts the entries kept so far. Ids 3, 5, 5 keep the first two in place, then the third
    // overwrites slot 1 and out stays 2. The test against i avoids moving an entry onto itself.
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (out > 0 && Entries[out - 1].File_Id == Entries[i].File_Id)
            Entries[out - 1] = std::move(Entries[i]);
        else if (out++ != i)
            Entries[out - 1] = std::move(Entries[i]);
    }
    Entries.resize(out);
}

// Needs Entries sorted by id; after adding entries by hand, call Normalise first. The pointer is
// good only until Entries changes.
const THash_Entry* THash_Table::Find(int32_t file_id) const {
    auto it = std::lower_bound(Entries.begin(), Entries.end(), file_id,
                               [](const THash_Entry& e, int32_t id) { return e.File_Id < id; });
    return it != Entries.end() && it->File_Id == file_id ? &*it : nullptr;
}

std::string Hashes_Table_Name(int32_t disk_id) {
    return "hashes_" + std::to_string(disk_id) + ".dat";
}

// The name is appended to DB_Path as it is, so DB_Path has to end with its delimiter.
std::string Hashes_File_Name(int32_t disk_id) {
    return DB_Path + Hashes_Table_Name(disk_id);
}

bool Parse_Hashes_File_Name(const std::string& name, int32_t& id) {
    constexpr std::string_view prefix = "hashes_";
    const std::string_view n(name);
    // The length test refuses "hashes_.dat", so digits has at least one character when its first
    // is looked at.
    if (!n.starts_with(prefix) || !n.ends_with(".dat") || n.size() <= prefix.size() + 4) return false;
    const std::string_view digits = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    // Refusing a leading zero leaves one spelling for each id: "hashes_12.dat" gives 12,
    // "hashes_012.dat" and "hashes_0.dat" are refused. A sign, trailing letters or an overflowing
    // number fail in the tests below, but id may already have been written, so use it only when
    // the result is true.
    if (digits[0] == '0') return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return ec == std::errc() && end == digits.data() + digits.size() && id > 0;
}

// Writes the entries as they stand. The reader refuses repeated ids, so a list that may hold some
// must go through Normalise first.
std::vector<uint8_t> Hash_Table_Image(const THash_Table& table) {
    THash_Fields t;
    TField* const* f = t.Fields;
    for (const THash_Entry& e : table.Entries) {
        t.Table.Append();
        f[fID]->SetAsInteger(e.File_Id);
        f[fState]->SetAsInteger(static_cast<int32_t>(e.State));
        if (e.State == THash_State::Hashed) {
            // The casts keep the 32 bits unchanged, so a part above 0x7FFFFFFF is stored as a
            // negative integer. Low = 0x1122334455667788 puts 0x55667788 in Hash_0 and 0x11223344
            // in Hash_1.
            f[fHash0]->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(e.Hash.Low)));
            f[fHash1]->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(e.Hash.Low >> 32)));
            f[fHash2]->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(e.Hash.High)));
            f[fHash3]->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(e.Hash.High >> 32)));
        } else {
            Write_Size64(f[fOffset], f[fOffset_High], e.Offset);
            f[fError]->SetAsString(e.Error);
        }
        t.Table.Post();
    }
    std::vector<uint8_t> image;
    t.Table.SaveToStream(image);
    return image;
}

void Save_Hash_Table(const std::string& path, const THash_Table& table) {
    // The image is complete before the file is touched, so an error while building it leaves the
    // stored table alone.
    const std::vector<uint8_t> image = Hash_Table_Image(table);
    if (const TReplace_Result r = Replace_File(path, image); !r)
        throw std::runtime_error(std::string(r.At_Create ? "Cannot create file" : "Cannot write file") +
                                 " \"" + path + "\". " + std::strerror(r.Error));
}

std::string Read_Hash_Table(std::span<const uint8_t> image, TDm_Disk& files, THash_Table& table) {
    table.Entries.clear();
    // A table of another layout is no checksum table of ours, whatever it would load as.
    const table_format::THeader head = table_format::Read_Header(image);
    // Only missing fields are refused; further fields in the image are accepted here.
    for (const TField_Schema& field : Hashes_Schema) {
        const bool has =
            std::any_of(head.Descriptors.begin(), head.Descriptors.end(),
                        [&](const table_format::TDescriptor& d) { return d.Name == field.Name; });
        if (!has) return std::string("not a checksum table (no field ") + field.Name + ")";
    }
    THash_Fields t;
    try {
        t.Table.LoadFromStream(image);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so it goes on to the caller instead
        // of being returned as a fault of the table.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    }
    if (!t.Table.Last_Load_Problem().empty()) return t.Table.Last_Load_Problem();
    if (!t.Table.Last_Load_Whole()) return "damaged or cut short";

    std::vector<int32_t> known;
    TMem_Table& ft = files.Files_T;
    known.reserve(size_t(ft.Storage_Count()));
    for (int p = 0, n = ft.Storage_Count(); p < n; ++p) known.push_back(ft.Integer_At(files.Files_TID, p));
    // Sorted once so that each row below can be looked up by binary search.
    std::sort(known.begin(), known.end());

    TField* const* f = t.Fields;
    const int n = t.Table.Storage_Count();
    table.Entries.reserve(size_t(n));
    for (int p = 0; p < n; ++p) {
        THash_Entry e;
        e.File_Id = t.Table.Integer_At(f[fID], p);
        const int32_t state = t.Table.Integer_At(f[fState], p);
        if (!std::binary_search(known.begin(), known.end(), e.File_Id) || t.Table.Is_Null_At(f[fID], p)) {
            table.Entries.clear();
            return "names file " + std::to_string(e.File_Id) + ", which its files table does not hold";
        }
        if (state == static_cast<int32_t>(THash_State::Hashed)) {
            // Going through uint32_t stops sign extension: a stored -1 must become 0xFFFFFFFF, or
            // its upper ones would overwrite the other half in the OR.
            auto u = [&](int i) { return uint64_t(static_cast<uint32_t>(t.Table.Integer_At(f[i], p))); };
            e.State = THash_State::Hashed;
            e.Hash.Low = u(fHash0) | (u(fHash1) << 32);
            e.Hash.High = u(fHash2) | (u(fHash3) << 32);
        } else if (state == static_cast<int32_t>(THash_State::Unreadable)) {
            e.State = THash_State::Unreadable;
            const uint64_t lo = static_cast<uint32_t>(t.Table.Integer_At(f[fOffset], p));
            const uint64_t hi = static_cast<uint32_t>(t.Table.Integer_At(f[fOffset_High], p));
            // High field 1 and low field 5 give 4294967301.
            e.Offset = static_cast<int64_t>((hi << 32) | lo);
            e.Error.assign(t.Table.String_At(f[fError], p));
        } else {
            table.Entries.clear();
            return "file " + std::to_string(e.File_Id) + " has an unknown state " + std::to_string(state);
        }
        table.Entries.push_back(std::move(e));
    }
    // Sorting brings repeated ids next to each other for the test below, and leaves the entries
    // ready for Find. Stability does not matter, since repeats are refused.
    std::sort(table.Entries.begin(), table.Entries.end(),
              [](const THash_Entry& a, const THash_Entry& b) { return a.File_Id < b.File_Id; });
    for (size_t i = 1; i < table.Entries.size(); ++i)
        if (table.Entries[i].File_Id == table.Entries[i - 1].File_Id) {
            // Copied before the clear, which destroys the entry it comes from.
            const int32_t id = table.Entries[i].File_Id;
            table.Entries.clear();
            return "holds file " + std::to_string(id) + " more than once";
        }
    return {};
}

std::string Load_Hash_Table(const std::string& path, TDm_Disk& files, THash_Table& table, bool* present) {
    table.Entries.clear();
    if (present) *present = false;
    int error = 0;
    const std::unique_ptr<TFile_Bytes> bytes = File_IO().Read_Whole(path, error);
    if (!bytes) {
        // No bytes and no error code counts as missing too. Any other error sets present, so the
        // caller can tell an unreadable table from an absent one.
        if (error == 0 || error == ENOENT) return {};
        if (present) *present = true;
        return std::string("cannot be read: ") + std::strerror(error);
    }
    if (present) *present = true;
    return Read_Hash_Table(bytes->Bytes(), files, table);
}

} // namespace zavrin
