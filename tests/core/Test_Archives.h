/*
 * Gives a test both ends of an archive scan: the bytes to be read and a view of what was stored.
 * Make_Archive turns a list of entries into archive bytes, checking most libarchive calls with
 * EXPECT, so a failure is recorded but the function still runs on. Rows walks the folder and file
 * tables of a disk and joins them into one map keyed by path. It moves the cursors of both tables
 * and leaves them at the end.
 */
#pragma once
// Archives made in memory with libarchive's writer, for the tests of what reads them, and the rows
// a scan stored for them.

#include <gtest/gtest.h>

#include "store/U_CD_Dm_Disk.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zavrin::test {

struct TEntry {
    std::string Name;
    std::string Data; // a file's bytes
    bool Folder = false;
    // Zero counts as set: Size 0 gives an empty file even when Data has bytes.
    int64_t Size = -1; // written as this many zero bytes instead of Data, when set
};

// An archive of the given format ("zip", "7zip", "ustar", "raw") and filter ("gzip", "xz", ""),
// in memory.
inline std::vector<uint8_t> Make_Archive(const std::string& format, const std::string& filter,
                                         const std::vector<TEntry>& entries, const char* options = nullptr) {
    struct archive* a = archive_write_new();
    EXPECT_EQ(archive_write_set_format_by_name(a, format.c_str()), ARCHIVE_OK) << archive_error_string(a);
    if (!filter.empty()) {
        EXPECT_EQ(archive_write_add_filter_by_name(a, filter.c_str()), ARCHIVE_OK);
    }
    if (options) {
        EXPECT_EQ(archive_write_set_options(a, options), ARCHIVE_OK) << archive_error_string(a);
    }
    if (std::string(options ? options : "").find("encryption") != std::string::npos)
        archive_write_set_passphrase(a, "secret");
    // libarchive writes straight into this buffer, so it must not be resized before the close, and
    // the finished archive has to fit in 8 MiB.
    std::vector<uint8_t> out(size_t(8) << 20);
    size_t used = 0;
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    const std::string zeros(size_t(1) << 20, '\0');
    for (const TEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.Name.c_str());
        archive_entry_set_filetype(entry, e.Folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, e.Folder ? 0755 : 0644);
        archive_entry_set_mtime(entry, 1'234'567'890, 0);
        const int64_t size = e.Folder ? 0 : e.Size >= 0 ? e.Size : int64_t(e.Data.size());
        archive_entry_set_size(entry, size);
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        // The data must add up to the size in the header. For 2.5 MiB the loop writes 1, 1 and 0.5
        // MiB, then left falls below zero and ends it.
        if (e.Size >= 0)
            for (int64_t left = e.Size; left > 0; left -= int64_t(zeros.size()))
                archive_write_data(a, zeros.data(), size_t(std::min<int64_t>(left, int64_t(zeros.size()))));
        else if (!e.Data.empty())
            archive_write_data(a, e.Data.data(), e.Data.size());
        archive_entry_free(entry);
    }
    // Closing flushes what is still buffered and the archive's trailer, so used is final only
    // after this.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// For a file, Parent is the folder that holds it, and Archive and both Sub counts are 0.
struct TRow {
    bool Folder;
    int32_t Id, Parent, Archive, State; // State: a folder's archive state, a file's attributes
    int64_t Size;
    int32_t Sub_Folders, Sub_Files;
    double Date;
};

// Every row of a scanned disk by its path from the root ("backup/photos.zip/2009"); folders end
// in "/".
inline std::map<std::string, TRow> Rows(TDm_Disk& m) {
    // Filled completely before any path is built, so a folder may be stored ahead of its parent.
    std::map<int32_t, std::pair<int32_t, std::string>> folders; // id -> parent, name
    std::map<std::string, TRow> rows;
    for (m.Folders_T.First(); !m.Folders_T.Eof(); m.Folders_T.Next())
        folders[m.Folders_TID->AsInteger()] = {m.Folders_TParent_ID->AsInteger(),
                                               m.Folders_TFolder_Name->AsString()};
    // Climbs to id 0, putting each name in front: "2009" under "backup" gives "2009/", then
    // "backup/2009/". Id 0 itself gives an empty path. The guard ends the climb after 100 steps if
    // parents form a loop.
    auto path_of = [&](int32_t id) {
        std::string path;
        for (int guard = 0; id != 0 && guard < 100; ++guard) {
            path = folders[id].second + "/" + path;
            id = folders[id].first;
        }
        return path;
    };
    for (m.Folders_T.First(); !m.Folders_T.Eof(); m.Folders_T.Next())
        rows[path_of(m.Folders_TID->AsInteger())] = {true,
                                                     m.Folders_TID->AsInteger(),
                                                     m.Folders_TParent_ID->AsInteger(),
                                                     m.Folders_TArchive->AsInteger(),
                                                     m.Folders_TArchive_State->AsInteger(),
                                                     m.Folder_Size(),
                                                     m.Folders_TSub_Folders->AsInteger(),
                                                     m.Folders_TSub_Files->AsInteger(),
                                                     m.Folders_TFolder_Date->AsDateTime()};
    // A file's key has no closing slash, so "photos.zip" and the folder "photos.zip/" made from
    // its members keep separate rows. Two rows with the same path would leave just the later one.
    for (m.Files_T.First(); !m.Files_T.Eof(); m.Files_T.Next())
        rows[path_of(m.Files_TFolder_ID->AsInteger()) + m.Files_TName->AsString()] = {
            false,
            m.Files_TID->AsInteger(),
            m.Files_TFolder_ID->AsInteger(),
            0,
            m.Files_TAttr->AsInteger(),
            m.File_Size(),
            0,
            0,
            m.Files_TFile_Date->AsDateTime()};
    return rows;
}

} // namespace zavrin::test
