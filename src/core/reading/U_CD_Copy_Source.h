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

// What a search for a name accepts: the user chose a folder or a file, and a folder and a file of
// the same name may stand side by side (an ISO 9660 directory allows it).
enum class TWant { Any, Folder, File };

// Whether two names are the same without regard to ASCII case, as Find's second try takes them.
bool Same_Ascii_Case(const std::string& a, const std::string& b);

// Whether an entry is of the kind wanted (a link or a device counts as a file).
bool Is_Wanted(const TSource_Entry& entry, TWant want);

// A file opened for reading, from its start.
class TSource_File {
public:
    virtual ~TSource_File() = default;
    // Bytes read into buf (at most n); 0 at the end; -1 on a failure, described by error.
    virtual long long Read(void* buf, size_t n, std::string& error) = 0;
    // A descriptor of the local file being read, at the position Read has reached, so that the
    // kernel may copy it; -1 when there is none.
    virtual int Descriptor() const { return -1; }
};

// An open folder of the source; its entries stay valid while it lives.
class TSource_Folder {
public:
    virtual ~TSource_Folder() = default;
    // Every entry but "." and "..", in the medium's order. False on a failure (error says why).
    virtual bool List(std::vector<TSource_Entry>& out, std::string& error) = 0;
    // The entry of that name and kind: exact first, then without regard to ASCII case (a medium
    // read another way than when it was catalogued may spell names in another case). Nothing when
    // there is none; error is set only when the folder could not be read.
    virtual std::optional<TSource_Entry> Find(const std::string& name, TWant want, std::string& error);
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
    // Each call starts a new walk (one chosen item): a source that bounds the work of a walk
    // gives it a fresh budget, unless folders of the last walk are still open.
    virtual std::unique_ptr<TSource_Folder> Open_Root(std::string& error) = 0;
    // Why the folders of this walk can no longer be read, when the source stopped it because the
    // walk took more work than the medium can honestly hold (folders reached by many names);
    // empty otherwise.
    virtual std::string Stopped() const { return {}; }
    // The Id this source gives a folder of the local file system with that device and inode; 0
    // when its folders are no local folders (an image read from its sectors).
    virtual uint64_t Local_Folder_Id(uint64_t dev, uint64_t ino) const {
        (void)dev;
        (void)ino;
        return 0;
    }
};

// Finds a folder or file by the names on its way down from the root (the last one its own; the
// root itself is no item). The folders on the way are folders; the last entry is of the kind
// wanted. The folder that holds it is put in parent. Nothing when a part of the path is missing;
// error is set only when reading failed.
std::optional<TSource_Entry> Find_Source_Path(TCopy_Source& source, const std::vector<std::string>& names,
                                              TWant want, std::unique_ptr<TSource_Folder>& parent,
                                              std::string& error);

} // namespace zavrin
