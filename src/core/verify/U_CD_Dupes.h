#pragma once
// Sets of the same file across the catalogue's disks, for the duplicates list and `zavrin-cli
// dupes`: two files are the same when both have a checksum and size and checksum agree, or, where
// one of them has none, when size, name and modification time agree. Each set says which rule
// made it. Largest wasted space (size times the copies beyond the first) first.

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Hash_Table.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace zavrin {

// One disk's tables as the search for duplicates reads them.
struct TDupe_Disk {
    int32_t Disk_Id = 0;
    TDm_Disk* Tables = nullptr;
    const THash_Table* Hashes = nullptr; // null or empty: the disk has no checksums
};

struct TDupe_Copy {
    int32_t Disk_Id = 0;
    int32_t File_Id = 0;
    int32_t Folder_Id = 0;
    std::string Name;
};

enum class TDupe_Rule { Checksum, Name_Date };

struct TDupe_Set {
    TDupe_Rule Rule = TDupe_Rule::Checksum;
    int64_t Size = 0;
    std::vector<TDupe_Copy> Copies; // at least two, by disk and file id
    int64_t Wasted() const { return Size * int64_t(Copies.size() - 1); }
};

// Files of at least min_size bytes (and never empty ones, which all agree).
std::vector<TDupe_Set> Find_Duplicates(std::span<const TDupe_Disk> disks, int64_t min_size);

const char* Dupe_Rule_Name(TDupe_Rule rule); // "checksum", "name+size+date"

// The paths of a disk's folders from its root ("a/b", "" for the root), worked out once each.
class TFolder_Paths {
public:
    explicit TFolder_Paths(TDm_Disk& disk);
    const std::string& Of(int32_t folder_id);

private:
    std::unordered_map<int32_t, std::pair<int32_t, std::string_view>> m_folders; // id -> parent, name
    std::unordered_map<int32_t, std::string> m_paths;
};

} // namespace zavrin
