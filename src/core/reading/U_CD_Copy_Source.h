#pragma once
// A medium's files as copying sees them: folders that can be listed and files that can be read
// from the first byte to the last. Sources exist for mounted volumes and folders (platform layer)
// and for ISO 9660 images and discs read straight from their sectors (core), so a disk catalogued
// from an image is copied from that image without mounting it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zavrin {

struct TSource_Entry {
    enum TKind : uint8_t { File, Folder, Link, Other };
    std::string Name;
    TKind Kind = File;
    uint64_t Size = 0;
    int64_t Mtime = 0; // seconds since 1970-01-01 UTC
    uint32_t Mtime_Nsec = 0;
    bool Mtime_Valid = false;
    uint32_t Mode = 0; // permission bits to give the copy; 0: the default for new files
    // Identity of a folder on its medium (an extent, an inode): a folder that contains itself is
    // never entered twice.
    uint64_t Id = 0;
    uint64_t Ref = 0; // the source's own handle on the entry
};

// A file opened for reading, from its start.
class TSource_File {
public:
    virtual ~TSource_File() = default;
    // Bytes read into buf (at most n); 0 at the end; -1 on a failure, described by error.
    virtual long long Read(void* buf, size_t n, std::string& error) = 0;
};

// An open folder of the source; its entries stay valid while it lives.
class TSource_Folder {
public:
    virtual ~TSource_Folder() = default;
    // Every entry but "." and "..", in the medium's order. False on a failure (error says why).
    virtual bool List(std::vector<TSource_Entry>& out, std::string& error) = 0;
    // The entry of that name: exact first, then without regard to ASCII case (a medium read
    // another way than when it was catalogued may spell names in another case). Nothing when
    // there is none; error is set only when the folder could not be read.
    virtual std::optional<TSource_Entry> Find(const std::string& name, std::string& error);
    virtual std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& entry, std::string& error) = 0;
    virtual std::unique_ptr<TSource_File> Open_File(const TSource_Entry& entry, std::string& error) = 0;
    // The text of a symbolic link; false when it cannot be read.
    virtual bool Read_Link(const TSource_Entry& entry, std::string& target, std::string& error) {
        (void)entry;
        (void)target;
        error = "not a symbolic link";
        return false;
    }
};

class TCopy_Source {
public:
    virtual ~TCopy_Source() = default;
    virtual std::unique_ptr<TSource_Folder> Open_Root(std::string& error) = 0;
};

// Finds a folder or file by its path below the root ("/a/b/c"; the root itself is no item). The
// folder that holds it is put in parent. Nothing when a part of the path is missing or is no
// folder; error is set only when reading failed.
std::optional<TSource_Entry> Find_Source_Path(TCopy_Source& source, const std::string& path,
                                              std::unique_ptr<TSource_Folder>& parent, std::string& error);

} // namespace zavrin
