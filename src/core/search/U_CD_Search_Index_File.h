#pragma once
// The search index of one disk kept on disk: the indexes of its folder and file tables in one
// file, index/disk_N.idx in the catalogue folder, laid out so that it is mapped and used as it
// lies. It is derived data, a cache: rebuilt from the table files whenever it is missing,
// damaged, made by another version or made from other table files than those there now (the
// table files' stamps decide), and never part of an archive or of the catalogue's checks.
//
// Writers replace it atomically under a name of their own (a temporary, then a rename), and its
// content follows from the table files it names, so two processes that write it at once do no
// harm: the later rename wins, and a reader checks the stamps either way.
//
// LAYOUT (little-endian, native alignment; every array starts at a multiple of 8 bytes)
//
//   File head, 64 bytes
//     0   8 bytes  "ZVSINDEX"
//     8   uint32   version (3)
//     12  uint32   0x01020304, to refuse a file of the other byte order
//     16  uint64   the file's size
//     24  16 bytes the Unicode version of the upper-case mapping, zero-padded
//     40  uint32   number of table heads (2: folders, then files)
//     44  uint32   size of a table head (208)
//     48  16 bytes zero
//   Table head, 208 bytes, twice
//     0   uint64 device, uint64 inode, int64 size, int64 modified ns, int64 changed ns: the stamp
//         of the table file it was made from (size -1: there was none)
//     40  uint32   1 when the table was readable, else 0 (the table counts as empty)
//     44  int32    the legacy code page its names were decoded from, 0 for none
//     48  uint32   rows; uint32 anchor shift (K = 2^shift); uint32 block shift; uint32 zero
//     64  eight (uint64 offset, uint64 count) pairs, offsets from the file's start: the names
//         (bytes), name anchors (uint32, anchors + 1), record anchors (uint32, anchors), filter
//         starts (uint32, blocks + 1), filters (uint64), dense rows of ids (int32), sparse rows
//         of ids (pairs of int32, sorted by id), the table's filter (uint64); anchors =
//         ceil(rows / K), blocks = ceil(rows / 2^block shift). A filter is 2^n words.
//     192 uint64   the XXH3-64 of the table file's bytes; uint64 zero. A table file whose stamp
//         differs only where a copy differs (device, inode, change time: same size and
//         modification time) is the same table when its bytes still give this hash, so a catalogue
//         copied with its times kept keeps its index.
//   Arrays, in that order for each table.
//
// The summary, index/summary.idx, holds what a search needs to pass over a disk without opening
// its index: per disk the stamps of its two tables and the tables' filters. It is rewritten when
// a disk's index is written or removed, and by a search that found a disk missing from it.
//   File head, 64 bytes: "ZVSSUMRY", then as the index file's head up to offset 40; uint32 number
//     of entries; uint32 size of an entry (136); 16 bytes zero
//   Entry, 136 bytes each, by ascending disk id: int32 disk id, uint32 zero, then twice (folders,
//     files): the stamp (40 bytes as above), uint32 readable, int32 code page, (uint64 offset,
//     uint64 count) of its filter
//   Filters.

#include "search/U_CD_Search_Index.h"

#include <cstdint>

namespace zavrin::search_index {

// Maps the disk's index file and points the two indexes into it (their Paths stay). False, with
// both left empty, when there is no index file or it is not sound; whether it is fresh is for
// the caller to tell from the Stamps.
// index_stamp: the stamp of the index file mapped.
bool Map_Disk_Index(int32_t disk_id, TTable_Index& folders, TTable_Index& files,
                    TFile_Stamp* index_stamp = nullptr);
// The stamp of the disk's index file; Size -1 when there is none.
TFile_Stamp Disk_Index_Stamp(int32_t disk_id);

// The bytes of an index file holding the two indexes.
std::vector<uint8_t> Index_File_Bytes(const TTable_Index& folders, const TTable_Index& files);

// Writes the disk's index file atomically; false when it could not be written (a read-only
// catalogue folder, a full disk): the search then goes on from memory.
bool Write_Disk_Index(int32_t disk_id, const TTable_Index& folders, const TTable_Index& files);

// Builds the disk's index from its table files as they are now and writes it. False when a
// table file could not be read whole or the index could not be written.
bool Update_Disk_Index(int32_t disk_id);

// Deletes the disk's index file, if there is one, and its entry in the summary.
void Remove_Disk_Index(int32_t disk_id);

// One table in the summary.
struct TSummary_Table {
    TFile_Stamp Stamp;
    bool Ok = false;
    int32_t Codepage = 0;
    std::span<const uint64_t> Filter;
};
struct TSummary_Entry {
    int32_t Disk_Id = 0;
    TSummary_Table Folders, Files;
};

// The summary file, mapped.
class TIndex_Summary {
public:
    // Null when there is none or it is not sound.
    static std::shared_ptr<const TIndex_Summary> Map();
    // Null when the disk has no entry.
    const TSummary_Entry* Find(int32_t disk_id) const;
    const std::vector<TSummary_Entry>& Entries() const { return m_entries; }
    const TFile_Stamp& File_Stamp() const { return m_stamp; }

private:
    std::vector<TSummary_Entry> m_entries; // by id
    std::shared_ptr<const TFile_Bytes> m_file;
    TFile_Stamp m_stamp;
};

TFile_Stamp Index_Summary_Stamp();
// The entry of a disk with these indexes (which must outlive it).
TSummary_Entry Summary_Entry_Of(int32_t disk_id, const TTable_Index& folders, const TTable_Index& files);
// The bytes of a summary of the entries (one per disk, in any order).
std::vector<uint8_t> Index_Summary_Bytes(std::vector<TSummary_Entry> entries);
// Writes the summary atomically; false when it could not be written.
bool Write_Index_Summary(std::vector<TSummary_Entry> entries);

} // namespace zavrin::search_index
