#pragma once
// The operating system's file calls that the catalogue needs, behind one small interface:
// reading a whole table file (mapped where possible), replacing one atomically, the identity
// stamp that tells whether a file changed, and random access to an image file or a raw device.
// Tests install a double to make a write fail part way and check that nothing is lost.
//
// This layer depends on nothing of the catalogue, so the core can link it without a cycle.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zavrin {

// Random access to the bytes of an image file, a raw device or a memory buffer.
class TByte_Source {
public:
    virtual ~TByte_Source() = default;
    // True only when all n bytes were read; a read past the end fails.
    virtual bool Read_At(uint64_t offset, void* buf, size_t n) = 0;
    virtual uint64_t Size() const = 0;
};

// What identifies one version of a file: a rewrite by rename changes the inode, an edit in
// place the times or the size. Size -1 means no such file.
struct TFile_Stamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t Modified_Ns = 0;
    int64_t Changed_Ns = 0;
    bool operator==(const TFile_Stamp&) const = default;
};

// The content of a whole file, valid while the object lives.
class TFile_Bytes {
public:
    virtual ~TFile_Bytes() = default;
    virtual std::span<const uint8_t> Bytes() const = 0;
};

// A new file being written. Every call returns 0 or an errno value.
class TNew_File {
public:
    virtual ~TNew_File() = default;
    virtual int Write(std::span<const uint8_t> bytes) = 0; // all of them, or an error
    virtual int Sync() = 0;                                // down to the medium
    virtual int Close() = 0;
    // Starts writing what was written so far to the medium without waiting for it, so that one
    // later sync of the whole file system waits less. Only a hint: it may do nothing.
    virtual void Start_Write_Back() {}
    // Marks the file as being written for as long as it is open, so that TFile_IO::Held tells a
    // work file in use from one that a killed process left.
    virtual void Hold() {}
};

// What a path names; None when there is no such file or it cannot be looked at.
enum class TFile_Kind { None, Regular, Folder, Link, Fifo, Socket, Block_Device, Character_Device, Other };

// What a rename does when its target exists: replace it, fail with EEXIST, or trade places with
// it in one step (both must exist; EINVAL, ENOSYS or EOPNOTSUPP where the file system cannot).
enum class TRename_Mode { Replace, No_Replace, Exchange };

// Stamps of files of one folder, each looked up by its name alone: many lookups in one folder
// cost less than as many whole paths. Where the system tells of changes in the folder, the object
// also tells which files changed since it was made, so that a process that asks again and again
// (every search of the program) looks at the disk only for what changed.
class TFolder_Stamps {
public:
    virtual ~TFolder_Stamps() = default;
    // As TFile_IO::Stamp of the folder's file of that name.
    virtual TFile_Stamp Stamp(const std::string& name) = 0;
    // The stamps of these names, in their order; on two threads for many.
    virtual std::vector<TFile_Stamp> Take(const std::vector<std::string>& names) = 0;

    struct TChanges {
        bool Folder_Gone = false;       // the folder is no longer the one at its path: ask a new object
        bool Known = false;             // Names holds every change; otherwise anything may have changed
        std::vector<std::string> Names; // of the files changed, made or removed (repeats possible)
    };
    // What changed since the object was made or last asked.
    virtual TChanges Changes() = 0;
};

class TFile_IO {
public:
    virtual ~TFile_IO() = default;

    // A regular file's whole content; null with error set when it is missing, not a regular
    // file or unreadable (error is 0 for a missing file).
    virtual std::unique_ptr<TFile_Bytes> Read_Whole(const std::filesystem::path& path, int& error) = 0;
    // Creates path, failing when it exists.
    virtual std::unique_ptr<TNew_File> Create_New(const std::filesystem::path& path, int& error) = 0;
    virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                       TRename_Mode mode) = 0;
    int Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
        return Rename(from, to, TRename_Mode::Replace);
    }
    // A second name for a file (a link itself when from is one); 0 or an errno value.
    virtual int Link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Makes a folder with exactly these permission bits, whatever the umask; EEXIST when it exists.
    virtual int Create_Folder(const std::filesystem::path& path, unsigned mode) = 0;
    // A file or an empty folder; 0 or an errno value (ENOENT when there was no such file).
    virtual int Remove(const std::filesystem::path& path) = 0;
    // Makes renames and creations in the folder durable.
    virtual int Sync_Folder(const std::filesystem::path& folder) = 0;
    // Puts everything written to the file system that holds path on its medium: one wait for many
    // new files instead of one per file.
    virtual int Sync_File_System(const std::filesystem::path& path) = 0;
    // Reads a regular file whole into buffer, grown as needed and reused between calls, and
    // tells its size and the stamp of what was read; an errno value on failure (ENOENT when
    // missing), EAGAIN when the file changed size while it was read.
    virtual int Read_Into(const std::filesystem::path& path, std::vector<uint8_t>& buffer, size_t& size,
                          TFile_Stamp& stamp) = 0;
    // Stamp of a regular file; Size -1 when there is none.
    virtual TFile_Stamp Stamp(const std::filesystem::path& path) = 0;
    // The stamps of files in folder; each reads as missing when the folder cannot be opened.
    // Without watch, Changes never knows what changed (for a process that asks once).
    virtual std::unique_ptr<TFolder_Stamps> Folder_Stamps(const std::filesystem::path& folder,
                                                          bool watch) = 0;
    // A regular file mapped whole, its pages read only when touched, and the stamp of what was
    // mapped; null when it is missing, empty, no regular file or cannot be mapped. For files that
    // are only ever replaced by rename (a file cut short in place under a mapping faults).
    virtual std::unique_ptr<TFile_Bytes> Map_File(const std::filesystem::path& path, TFile_Stamp& stamp) = 0;
    // A regular file or a block device, opened without waking a drive's tray; null when it
    // cannot be opened.
    virtual std::unique_ptr<TByte_Source> Open_Random_Access(const std::filesystem::path& path) = 0;
    // A regular file only, opened without ever blocking (a pipe with no writer, a device); null
    // with error set otherwise (EINVAL: it is no regular file). Its size is the one it had then.
    virtual std::unique_ptr<TByte_Source> Open_Regular_File(const std::filesystem::path& path,
                                                            int& error) = 0;
    // The room left for this user on the file system that holds path, and its block size; 0 or an
    // errno value.
    virtual int Free_Space(const std::filesystem::path& path, uint64_t& free, uint64_t& block) = 0;
    // Whether a regular file (no link followed) is held by a TNew_File::Hold of a writer.
    virtual bool Held(const std::filesystem::path& path) = 0;

    // What path is, its last link followed or not.
    virtual TFile_Kind Kind(const std::filesystem::path& path, bool follow_links) = 0;
    bool Exists(const std::filesystem::path& path) { return Kind(path, true) != TFile_Kind::None; }
    bool Is_Folder(const std::filesystem::path& path) { return Kind(path, true) == TFile_Kind::Folder; }
    // The names in a folder, without "." and ".."; 0 or an errno value.
    virtual int List_Folder(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;
    // A folder that holds nothing; false too when it cannot be read.
    virtual bool Folder_Empty(const std::filesystem::path& folder) = 0;
    // A file, or a folder with everything in it (links removed, never followed); 0 when nothing is
    // left (also when there was nothing), or the errno value of the first failure.
    virtual int Remove_All(const std::filesystem::path& path) = 0;
    // A folder as the umask allows, with the missing ones above it or not; 0 when it is a folder
    // afterwards.
    virtual int Create_Folders(const std::filesystem::path& path, bool with_parents) = 0;
    // The permission bits of a file, links followed; 0 or an errno value.
    virtual int Permissions(const std::filesystem::path& path, unsigned& mode) = 0;
    virtual int Set_Permissions(const std::filesystem::path& path, unsigned mode) = 0;
    // Whether two paths that both exist name the same file or folder.
    virtual bool Same_File(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
    // The text a link holds; 0 or an errno value (EINVAL: no link).
    virtual int Read_Link(const std::filesystem::path& path, std::string& target) = 0;
    // The absolute path with every link, "." and ".." resolved, all of it existing; 0 or an errno value.
    virtual int Real_Path(const std::filesystem::path& path, std::string& real) = 0;
    // As Real_Path for the longest part that exists, the rest added lexically normal.
    virtual int Weakly_Real_Path(const std::filesystem::path& path, std::string& real) = 0;
    // Path made absolute against the working folder, no link resolved.
    virtual int Absolute_Path(const std::filesystem::path& path, std::string& full) = 0;
};

// The file layer in use: the system's unless a test installed another.
TFile_IO& File_IO();
TFile_IO& System_File_IO();
// Installs io for the whole process; null restores the system's.
void Set_File_IO(TFile_IO* io);

// The regular file open at fd as random-access bytes, read with pread so that the descriptor's own
// position is left alone; the descriptor is duplicated and fd stays the caller's. Null with error
// set when it is no regular file (EINVAL) or cannot be duplicated.
std::unique_ptr<TByte_Source> Descriptor_Source(int fd, int& error);

// Replaces path by bytes so that a reader, a crash or a full disk only ever sees the old file or
// the new one whole: a temporary beside it is written, flushed and renamed over it. On failure the
// temporary is removed, path is untouched, and the result names the errno value and whether the
// temporary could not even be created.
struct TReplace_Result {
    int Error = 0;
    bool At_Create = false;
    explicit operator bool() const { return Error == 0; }
};
TReplace_Result Replace_File(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The temporaries of Replace_File are hidden files named ".NAME.tmp..." beside their target.
bool Is_Replace_Temporary(const std::filesystem::path& path);

// Reads a small regular file whole (settings, language files): 0, ENOENT when missing, EINVAL
// when it is no regular file (a FIFO or a device never blocks or floods the reader), EFBIG when
// it holds more than max_bytes, or another errno value.
int Read_Small_File(const std::filesystem::path& path, size_t max_bytes, std::string& text);

} // namespace zavrin
