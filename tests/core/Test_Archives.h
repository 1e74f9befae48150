#pragma once
// Archives made in memory with libarchive's writer, for the tests of what reads them.

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::test {

struct TEntry {
    std::string Name;
    std::string Data; // a file's bytes
    bool Folder = false;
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
        if (e.Size >= 0)
            for (int64_t left = e.Size; left > 0; left -= int64_t(zeros.size()))
                archive_write_data(a, zeros.data(), size_t(std::min<int64_t>(left, int64_t(zeros.size()))));
        else if (!e.Data.empty())
            archive_write_data(a, e.Data.data(), e.Data.size());
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

} // namespace zavrin::test
