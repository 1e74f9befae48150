#pragma once
// A medium's folder tree as the scan sees it: folder listings in the medium's own order.
// Readers exist for mounted folders (platform layer) and for ISO 9660 images and discs (core).

#include "os/U_CD_File_IO.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zavrin {

struct TMedium_Entry {
    std::string Name; // the stored bytes (UTF-8 on every reader we have), no path
    bool Is_Folder = false;
    uint64_t Size = 0;       // full 64-bit size; 0 for folders
    int64_t Mtime = 0;       // last write, seconds since 1970-01-01 UTC
    bool Mtime_Valid = true; // false when the medium records no usable date
    int32_t Attr = 0; // Windows attribute word (read-only 1, hidden 2, system 4, directory 16, archive 32)
    uint64_t Ref = 0; // reader's own handle on a folder entry (an ISO extent, an inode...)
};

// One folder being listed. Listings of nested folders may be open at the same time
// (the scan walks depth first and keeps one per level), to any depth.
class TFolder_Listing {
public:
    virtual ~TFolder_Listing() = default;
    // The next entry, without "." and ".."; false at the end or when the listing fails.
    virtual bool Next(TMedium_Entry& entry) = 0;
    // The listing of a folder entry just returned by Next; null when it cannot be listed.
    virtual std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry& entry) = 0;
    // The content of a file entry just returned by Next, to be read at any offset (an archive is
    // listed from it); null when it cannot be opened or the reader does not give contents.
    virtual std::unique_ptr<TByte_Source> Open_File(const TMedium_Entry& entry) {
        (void)entry;
        return nullptr;
    }
};

class TMedium_Reader {
public:
    virtual ~TMedium_Reader() = default;
    // Null when the root cannot be listed.
    virtual std::unique_ptr<TFolder_Listing> Open_Root() = 0;
};

} // namespace zavrin
