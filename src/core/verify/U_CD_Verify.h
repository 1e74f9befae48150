#pragma once
// Reading a catalogued disk's files back from its medium: checksums of their content (when adding
// a disk, or storing checksums for a disk that had none) and the comparison of the medium with
// its catalogue, file by file (verify). Only reads: the medium through a copy source, the
// catalogue through the disk's tables given; the caller decides what to store.

#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Copy_Source.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Hash_Table.h"

#include <cstdint>
#include <string>
#include <vector>

struct XXH3_state_s;

namespace zavrin {

// XXH3-128 of files read in large sequential pieces through one buffer and one state, kept for
// a whole run (no allocation per file). A piece of 256 KiB stays in the processor's cache between
// the read and the hash: 1 MiB pieces were a quarter slower on a hot cache, and a second thread
// that hashed while the next piece was read lost more to handing the pieces over than it won.
class TContent_Hasher {
public:
    static constexpr size_t Buffer_Size = size_t(1) << 18;
    TContent_Hasher();
    ~TContent_Hasher();
    TContent_Hasher(const TContent_Hasher&) = delete;
    TContent_Hasher& operator=(const TContent_Hasher&) = delete;

    struct TResult {
        bool Read = false; // the whole content was read
        bool Cancelled = false;
        THash128 Hash;      // when Read
        int64_t Offset = 0; // bytes read (where reading stopped when not Read)
        std::string Error;  // when neither Read nor Cancelled
    };
    // step is told of every piece read (its size) and may cancel by returning false.
    template <class F> TResult Hash(TSource_File& file, F&& step) {
        Reset();
        TResult r;
        for (;;) {
            std::string error;
            const long long got = file.Read(m_buffer.data(), m_buffer.size(), error);
            if (got < 0) {
                r.Error = error.empty() ? "read error" : error;
                return r;
            }
            if (got == 0) break;
            Update(size_t(got));
            r.Offset += got;
            if (!step(int64_t(got))) {
                r.Cancelled = true;
                return r;
            }
        }
        r.Read = true;
        r.Hash = Digest();
        return r;
    }
    // The checksum of bytes in memory, as Hash gives it for a file of that content.
    static THash128 Of(const void* data, size_t size);

private:
    void Reset();
    void Update(size_t size);
    THash128 Digest();
    std::vector<unsigned char> m_buffer;
    XXH3_state_s* m_state;
};

enum class TVerify_Kind { Changed, Missing, Unreadable, New };

struct TVerify_Item {
    TVerify_Kind Kind = TVerify_Kind::Changed;
    std::string Path; // from the medium's root, "/"-joined, no leading slash
    bool Is_Folder = false;
    std::string Detail; // what differs, or the error of an unreadable file
    int64_t Offset = 0; // Unreadable: where reading stopped
};

struct TVerify_Options {
    // Read the content of every file and give its checksum (adding, storing); otherwise content
    // is read only for files with a stored checksum.
    bool Hash_All = false;
    // Only checksums are wanted (adding a disk just read): no comparison is reported.
    bool Hash_Only = false;
    // With Hash_All: checksums known already (an update carries them over for the files that did
    // not change), by the disk's file IDs. Those files are not read; their checksums are given.
    const THash_Table* Known = nullptr;
};

struct TVerify_Report {
    std::vector<TVerify_Item> Items; // in the order of the walk
    int64_t Files = 0;               // catalogued files looked at
    int64_t Same = 0;                // of those, as catalogued
    int64_t Changed = 0, Missing = 0, Unreadable = 0, New = 0;
    int64_t Bytes_Read = 0;
    bool Cancelled = false;
    std::string Error;  // the medium's root could not be read
    THash_Table Hashes; // the checksums read (Hash_All), keyed by the disk's file IDs
    bool Differences() const { return Changed + Missing + Unreadable + New > 0; }
};

// Walks the disk's catalogued tree and the source together. hashes: the disk's stored checksums
// (null or empty when it has none). progress (may be null) gets Start_Gauge(total) with the sum
// of the sizes of the files whose content is read, Step_Gauge with every piece read, and is
// polled for Cancelled.
TVerify_Report Verify_Disk(TDm_Disk& disk, const THash_Table* hashes, TCopy_Source& source,
                           const TVerify_Options& options, TProgress* progress);

// Reads the content of every file of a scan just made and puts their checksums into it
// (Has_Hashes). The files that could not be read are in the result, with the offset and the
// error, and are stored as unreadable; the rest goes on. False when cancelled (nothing put).
// known: checksums of files of the scan whose content need not be read (see Carried_Checksums).
bool Add_Checksums(TScan_Result& scan, TCopy_Source& source, TProgress* progress,
                   std::vector<TVerify_Item>& unreadable, const THash_Table* known = nullptr);

// The stored checksums of the files an update found unchanged or moved, under their IDs in the new
// tables (kept: pairs of stored and new file IDs). A file that could not be read is read again.
THash_Table Carried_Checksums(const THash_Table& stored,
                              const std::vector<std::pair<int32_t, int32_t>>& kept);
// Puts carried checksums into a scan that reads no content, so that an update without checksums
// keeps those the disk had for the files that stayed the same.
void Carry_Checksums(TScan_Result& scan, THash_Table carried);

// "changed", "missing", "unreadable", "new".
const char* Verify_Kind_Name(TVerify_Kind kind);

} // namespace zavrin
