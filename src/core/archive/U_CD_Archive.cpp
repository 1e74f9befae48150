#include "archive/U_CD_Archive.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "os/U_CD_Background_Removal.h"
#include "os/U_CD_Large_Buffer.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"

#include <csignal>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <unordered_set>

namespace zavrin {
namespace fs = std::filesystem;

namespace {

constexpr size_t Buffer_Size = 256 * 1024;
constexpr size_t Pipeline_Min_Size = 256 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(err));
}

class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd) {
        Close();
        m_fd = fd;
    }
    int Close() {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

void Write_All(int fd, const uint8_t* data, size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write file", path, errno);
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
}

// Reads a whole regular file; expected_size >= 0 insists on that size (the file must not change
// between the directory and the copy).
void Read_Whole(const std::string& path, std::vector<uint8_t>& buffer, int64_t expected_size = -1) {
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) Fail("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("Cannot open file", path, errno);
    if (!S_ISREG(st.st_mode)) Fail("Cannot open file", path, EINVAL);
    if (expected_size >= 0 && st.st_size != expected_size)
        throw std::runtime_error("File \"" + path + "\" changed while the archive was written.");
    buffer.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t r = ::read(fd.Get(), buffer.data() + done, buffer.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail("Cannot read file", path, errno);
        if (r == 0) throw std::runtime_error("File \"" + path + "\" changed while the archive was written.");
        done += static_cast<size_t>(r);
    }
}

std::string Catalogue_Folder();

// A restore deletes the old catalogue folder with all it holds, so an archive kept in it would
// delete itself; it is refused before anything is done (compared by the folders' identities, so
// links and other spellings of the path cannot hide it).
void Refuse_Archive_Inside_Catalogue(const std::string& archive_path) {
    struct stat db {};
    const std::string folder = Catalogue_Folder();
    if (::stat(folder.c_str(), &db) != 0) return;
    std::error_code ec;
    fs::path at = fs::canonical(archive_path, ec);
    if (ec) return; // opening it says why
    while (at.has_relative_path()) {
        at = at.parent_path();
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && st.st_dev == db.st_dev && st.st_ino == db.st_ino)
            throw EArchive_Refused("The archive \"" + archive_path + "\" lies in the catalogue folder \"" +
                                   folder +
                                   "\", which a restore replaces with all it holds. Move the archive out "
                                   "of that folder first; nothing was changed.");
    }
}

void Sync_Folder(const std::string& folder) {
    TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

std::string Parent_Of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string Catalogue_Folder() {
    return Real_Catalogue_Folder();
}

// Names of the work folders beside the catalogue folder: hidden, and tied to its name so that
// leftovers can be found again.
std::string Work_Prefix(const char* kind) {
    return "." + fs::path(Catalogue_Folder()).filename().string() + "." + kind + "-";
}

std::string Make_Work_Folder(const char* kind) {
    std::string pattern = Join_Path(Parent_Of(Catalogue_Folder()), Work_Prefix(kind) + "XXXXXX");
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

void Put32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// The first few findings of a check, a line each.
std::string Findings_Text(const std::vector<TFinding>& findings) {
    std::string text;
    for (size_t i = 0; i < findings.size() && i < 5; ++i)
        text += "\n" + findings[i].Object + ": " + findings[i].Text;
    if (findings.size() > 5) text += "\n... and " + std::to_string(findings.size() - 5) + " more";
    return text;
}

// What the file type is called in a refusal.
const char* Kind_Of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Opens an archive for reading. Without blocking, so that a pipe with no writer cannot hold up a
// restore that holds the catalogue lock; then anything but a regular file is refused.
void Open_Archive_File(const std::string& path, TFd& fd, struct stat& st) {
    fd.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) Fail("Cannot open file", path, errno);
    if (::fstat(fd.Get(), &st) != 0) Fail("Cannot open file", path, errno);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot open file \"" + path + "\". It is " + Kind_Of(st.st_mode) +
                                 ", not an archive file.");
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
}

// Deflate codes at most 258 bytes in two bits, so a compressed file yields at most 1032 times
// its size: a directory declaring more is a lie, refused before anything is held for it.
constexpr uint64_t Max_Deflate_Ratio = 1032;

// Whether the table engine reads the file whole with the fields of its kind of table.
bool Table_Image_Whole(std::string_view name, std::span<const uint8_t> image) {
    auto check = [&](TMem_Table& table) { return table.Check_Stream(image); };
    if (name == "cd.dat" || name == "group.dat") {
        TDM dm;
        return check(name == "cd.dat" ? dm.CD_T : dm.Heading_T);
    }
    TDm_Disk disk;
    return check(name.starts_with("folders_") ? disk.Folders_T : disk.Files_T);
}

std::string Bad_Archive_Text(const std::string& archive_path) {
    std::error_code ec;
    fs::path full = fs::absolute(archive_path, ec);
    return Format_Text(Err_Text(err_BAD_Archive), {ec ? archive_path : full.lexically_normal().string()});
}

// The unpacked image of an archive, read in order through the decompressor.
class TInflate_Source {
public:
    TInflate_Source(const std::string& path) : m_path(path) {
        struct stat st {};
        Open_Archive_File(path, m_fd, st);
        m_file_size = static_cast<uint64_t>(st.st_size);
        m_in.resize(Buffer_Size);
        if (inflateInit(&m_z) != Z_OK) throw std::bad_alloc();
    }
    ~TInflate_Source() { inflateEnd(&m_z); }
    TInflate_Source(const TInflate_Source&) = delete;
    TInflate_Source& operator=(const TInflate_Source&) = delete;

    // Exactly size bytes of the image; false when the image or the file ends first. Damaged
    // compressed data is a bad archive.
    bool Read(uint8_t* out, size_t size) {
        while (size > 0) {
            if (m_ended) return false;
            if (m_z.avail_in == 0 && !Fill()) return false;
            const size_t step = std::min<size_t>(size, 1u << 30);
            m_z.next_out = out;
            m_z.avail_out = static_cast<uInt>(step);
            const int ret = inflate(&m_z, Z_NO_FLUSH);
            const size_t produced = step - m_z.avail_out;
            out += produced;
            size -= produced;
            if (ret == Z_STREAM_END) {
                m_ended = true;
            } else if (ret == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
                throw EBad_Archive(Bad_Archive_Text(m_path));
            }
        }
        return true;
    }

    uint64_t File_Size() const { return m_file_size; }

    // True when the image ends exactly here and nothing follows the stream in the file.
    bool At_Clean_End() {
        uint8_t extra;
        if (!m_ended && Read(&extra, 1)) return false;
        if (!m_ended) return false; // the file ended inside the stream
        if (m_z.avail_in > 0) return false;
        return !Fill();
    }

private:
    bool Fill() {
        for (;;) {
            const ssize_t r = ::read(m_fd.Get(), m_in.data(), m_in.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) Fail("Cannot read file", m_path, errno);
            m_z.next_in = m_in.data();
            m_z.avail_in = static_cast<uInt>(r);
            return r > 0;
        }
    }

    std::string m_path;
    TFd m_fd;
    uint64_t m_file_size = 0;
    std::vector<uint8_t> m_in;
    z_stream m_z{};
    bool m_ended = false;
};

// A restore takes exactly the tables of the disks that cd.dat lists: the reason when the
// directory holds another set, empty when it matches. A cd.dat that does not load whole is left
// to the table check.
std::string Directory_Mismatch(const std::vector<TArchive_Entry>& entries, std::span<const uint8_t> cd) {
    TDM dm;
    dm.CD_T.LoadFromStream(cd);
    if (!dm.CD_T.Last_Load_Whole()) return {};
    std::unordered_set<std::string> expected;
    std::vector<std::string> order;
    for (int pos = 0, count = dm.CD_T.Storage_Count(); pos < count; ++pos) {
        const std::string id = std::to_string(dm.CD_T.Integer_At(dm.CD_TId, pos));
        for (const char* prefix : {"folders_", "files_"})
            if (expected.insert(prefix + id + ".dat").second) order.push_back(prefix + id + ".dat");
    }
    std::unordered_set<std::string> present;
    for (const TArchive_Entry& entry : entries) {
        if (entry.Name == "cd.dat" || entry.Name == "group.dat") continue;
        if (!expected.contains(entry.Name)) return entry.Name + " belongs to no disk that cd.dat lists.";
        present.insert(entry.Name);
    }
    for (const std::string& name : order)
        if (!present.contains(name))
            return "cd.dat lists a disk whose table " + name + " is not in the archive.";
    return {};
}

struct TArchive_Sink {
    // The checked directory and the sum of its sizes, before any content.
    std::function<void(const std::vector<TArchive_Entry>&, uint64_t total)> Directory;
    // One entry's bytes, read whole and checked; called on other threads than the reader's, two
    // entries at a time, in no set order.
    std::function<void(const TArchive_Entry&, std::span<const uint8_t>)> Entry;
};

// Inflates the whole image at once (libdeflate, several times faster than zlib's pieces), then
// checks the entries and hands them to the sink on two threads. False when the file is too large
// for the image its directory declares to be read whole here; the caller then reads it in pieces.
bool Pass_Whole_Image(const std::string& path, uint64_t image_size,
                      const std::vector<TArchive_Entry>& entries, const TArchive_Sink& sink) {
    TFd fd;
    struct stat st {};
    Open_Archive_File(path, fd, st);
    // Table files compress several times over, so a stream longer than its image is odd (stored
    // blocks, or bytes after the stream): it goes the way that holds less in memory, and this
    // one never holds more than twice the image.
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    if (file_size > image_size) return false;
    // The image's room is mapped, not touched: what a lying stream does not fill costs no memory,
    // and where the room cannot be had at all the pieces take over.
    std::unique_ptr<TLarge_Buffer> packed, image_room;
    try {
        packed = std::make_unique<TLarge_Buffer>(file_size);
        image_room = std::make_unique<TLarge_Buffer>(image_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < file_size) {
        const ssize_t r = ::read(fd.Get(), packed->Data() + got, file_size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail("Cannot read file", path, errno);
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    fd.Close();

    const TLarge_Buffer& image = *image_room;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) throw std::bad_alloc();
    size_t used_in = 0, made = 0;
    // The image must end exactly where its directory says, and the file with the stream: a
    // longer stream fails for want of room, a shorter one or bytes after it are caught here.
    if (libdeflate_zlib_decompress_ex(inflater.get(), packed->Data(), got, image.Data(), image_size, &used_in,
                                      &made) != LIBDEFLATE_SUCCESS ||
        made != image_size || used_in != got)
        throw EBad_Archive(Bad_Archive_Text(path));
    packed.reset();

    std::vector<std::span<const uint8_t>> bytes;
    bytes.reserve(entries.size());
    size_t offset = Archive_Header_Size + Archive_Entry_Size * entries.size();
    for (const TArchive_Entry& entry : entries) {
        bytes.emplace_back(image.Data() + offset, static_cast<size_t>(entry.Size));
        offset += static_cast<size_t>(entry.Size);
    }
    if (const std::string mismatch = Directory_Mismatch(entries, bytes[0]); !mismatch.empty())
        throw EBad_Archive(Bad_Archive_Text(path) + "\n" + mismatch);
    // Both cores take the next entry until all are done or one fails.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < entries.size();) {
            if (!Table_Image_Whole(entries[i].Name, bytes[i])) {
                failed = true;
                return false;
            }
            if (sink.Entry) sink.Entry(entries[i], bytes[i]);
        }
        return true;
    };
    bool whole = false;
    {
        std::future<bool> other = std::async(std::launch::async, [&] {
            try {
                return work();
            } catch (...) {
                failed = true;
                throw;
            }
        });
        try {
            whole = work();
        } catch (...) {
            failed = true;
            other.wait();
            throw;
        }
        whole = other.get() && whole;
    }
    if (!whole) throw EBad_Archive(Bad_Archive_Text(path));
    return true;
}

// Reads the whole archive with every check; the sink sees only what passed. Memory follows the
// bytes really inflated: no size the directory declares is reserved before its bytes arrive.
std::vector<TArchive_Entry> Read_Archive(const std::string& path, const TArchive_Limits& limits,
                                         const TArchive_Sink& sink) {
    TInflate_Source source(path);
    auto bad = [&](const std::string& reason = {}) {
        return EBad_Archive(Bad_Archive_Text(path) + (reason.empty() ? "" : "\n" + reason));
    };
    uint8_t header[Archive_Header_Size];
    if (!source.Read(header, sizeof header)) throw bad();
    if (header[0] != Archive_Signature.size() ||
        std::memcmp(header + 1, Archive_Signature.data(), Archive_Signature.size()) != 0)
        throw bad();
    const int32_t count = Get32(header + Archive_Signature_Size);
    // cd.dat and group.dat at least.
    if (count < 2 || count > limits.Max_Entries) throw bad();
    const uint64_t can_hold = source.File_Size() * Max_Deflate_Ratio;
    if (Archive_Header_Size + Archive_Entry_Size * uint64_t(count) > can_hold)
        throw bad("Its directory declares " + std::to_string(count) + " files, more than a file of " +
                  std::to_string(source.File_Size()) + " bytes can hold.");

    std::vector<TArchive_Entry> entries;
    std::unordered_set<std::string> names;
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t raw[Archive_Entry_Size];
        if (!source.Read(raw, sizeof raw)) throw bad();
        if (raw[0] > Archive_Name_Max) throw bad();
        TArchive_Entry entry{std::string(reinterpret_cast<const char*>(raw + 1), raw[0]), Get32(raw + 24)};
        if (entry.Size < 0 || !Is_Catalogue_File_Name(entry.Name) || !names.insert(entry.Name).second)
            throw bad();
        total += static_cast<uint64_t>(entry.Size);
        entries.push_back(std::move(entry));
    }
    if (!names.contains("cd.dat") || !names.contains("group.dat")) throw bad();
    // Packing writes cd.dat first: the directory is matched against it before any table is taken.
    if (entries[0].Name != "cd.dat") throw bad("cd.dat is not its first file.");
    const uint64_t image = Archive_Header_Size + Archive_Entry_Size * entries.size() + total;
    if (image > limits.Max_Image)
        throw bad("It would unpack to " + std::to_string(image) + " bytes, more than the limit of " +
                  std::to_string(limits.Max_Image) + ".");
    if (image > can_hold)
        throw bad("Its directory declares " + std::to_string(image) + " bytes, more than a file of " +
                  std::to_string(source.File_Size()) + " bytes can hold.");
    if (sink.Directory) sink.Directory(entries, total);

    if (image <= limits.Max_Whole_Image && Pass_Whole_Image(path, image, entries, sink)) return entries;

    // Two cores at work: while one entry is checked by the table engine and handed to the sink on
    // a second thread, the next one is inflated here.
    std::vector<uint8_t> buffers[2];
    std::future<bool> previous;
    struct TWait_Guard { // a failure here must not leave the thread reading a buffer
        std::future<bool>& Task;
        ~TWait_Guard() {
            if (Task.valid()) Task.wait();
        }
    } guard{previous};
    for (size_t i = 0; i < entries.size(); ++i) {
        const TArchive_Entry& entry = entries[i];
        std::vector<uint8_t>& buffer = buffers[i % 2];
        // The buffer grows with the bytes that really come: a size the stream does not hold
        // ends the reading at the stream's end, having held no more than it gave.
        const auto size = static_cast<size_t>(entry.Size);
        buffer.clear();
        while (buffer.size() < size) {
            const size_t have = buffer.size();
            const size_t step = std::min(size - have, std::max(have, Buffer_Size));
            buffer.resize(have + step);
            if (!source.Read(buffer.data() + have, step)) throw bad();
        }
        if (previous.valid() && !previous.get()) throw bad();
        if (i == 0) {
            if (const std::string mismatch = Directory_Mismatch(entries, buffer); !mismatch.empty())
                throw bad(mismatch);
        }
        auto check_and_pass = [&entry, &buffer, &sink] {
            if (!Table_Image_Whole(entry.Name, buffer)) return false;
            if (sink.Entry) sink.Entry(entry, buffer);
            return true;
        };
        // A thread pays only for a table large enough to take longer than starting one.
        if (buffer.size() < Pipeline_Min_Size) {
            if (!check_and_pass()) throw bad();
        } else {
            previous = std::async(std::launch::async, check_and_pass);
        }
    }
    if (previous.valid() && !previous.get()) throw bad();
    if (!source.At_Clean_End()) throw bad();
    return entries;
}

// The memory that an archive's tables really need was not there: said as such, not as a bare
// std::bad_alloc.
[[noreturn]] void Out_Of_Memory(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    throw EArchive_Refused("There is not enough memory to read the archive \"" +
                           (ec ? path : full.lexically_normal().string()) + "\"; nothing was changed.");
}

// Deflate at level 9 into a file.
class TDeflate_Sink {
public:
    TDeflate_Sink(int fd, const std::string& path) : m_fd(fd), m_path(path) {
        m_out.resize(Buffer_Size);
        if (deflateInit(&m_z, 9) != Z_OK) throw std::runtime_error("Cannot compress \"" + path + "\".");
    }
    ~TDeflate_Sink() { deflateEnd(&m_z); }
    TDeflate_Sink(const TDeflate_Sink&) = delete;
    TDeflate_Sink& operator=(const TDeflate_Sink&) = delete;

    void Write(std::span<const uint8_t> data) {
        while (!data.empty()) {
            const size_t step = std::min<size_t>(data.size(), 1u << 30);
            m_z.next_in = const_cast<Bytef*>(data.data());
            m_z.avail_in = static_cast<uInt>(step);
            while (m_z.avail_in > 0) Run(Z_NO_FLUSH);
            data = data.subspan(step);
        }
    }
    void Finish() {
        while (Run(Z_FINISH) != Z_STREAM_END) {
        }
    }

private:
    int Run(int flush) {
        m_z.next_out = m_out.data();
        m_z.avail_out = static_cast<uInt>(m_out.size());
        const int ret = deflate(&m_z, flush);
        if (ret == Z_STREAM_ERROR) throw std::runtime_error("Cannot compress \"" + m_path + "\".");
        Write_All(m_fd, m_out.data(), m_out.size() - m_z.avail_out, m_path);
        return ret;
    }

    int m_fd;
    std::string m_path;
    std::vector<uint8_t> m_out;
    z_stream m_z{};
};

bool Plain_Number(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size() && value <= INT32_MAX;
}

int Default_Rename(const std::string& from, const std::string& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

void Remove_Folder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::atomic<bool> Remove_In_Background{false};

void Remove_Old_Catalogue(const std::string& folder) {
    if (Remove_In_Background && Start_Folder_Removal(folder)) return;
    Remove_Folder(folder);
}

} // namespace

std::string Default_Archive_Name(TDateTime date) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%02d_%04d.%s", day, month, year, Archive_Extension.data());
    return text;
}

std::string With_Archive_Extension(const std::string& path) {
    if (!fs::path(path).extension().empty()) return path;
    return path + "." + std::string(Archive_Extension);
}

bool Is_Catalogue_File_Name(std::string_view name) {
    if (name == "cd.dat" || name == "group.dat") return true;
    if (name.size() > Archive_Name_Max || !name.ends_with(".dat")) return false;
    name.remove_suffix(4);
    for (std::string_view prefix : {"folders_", "files_"})
        if (name.starts_with(prefix)) return Plain_Number(name.substr(prefix.size()));
    return false;
}

std::vector<uint8_t> Archive_Directory_Image(const std::vector<TArchive_Entry>& entries) {
    std::vector<uint8_t> image(Archive_Header_Size + Archive_Entry_Size * entries.size(), 0);
    image[0] = static_cast<uint8_t>(Archive_Signature.size());
    std::memcpy(&image[1], Archive_Signature.data(), Archive_Signature.size());
    Put32(&image[Archive_Signature_Size], static_cast<int32_t>(entries.size()));
    uint8_t* p = &image[Archive_Header_Size];
    for (const TArchive_Entry& entry : entries) {
        const size_t length = std::min(entry.Name.size(), Archive_Name_Max);
        p[0] = static_cast<uint8_t>(length);
        std::memcpy(p + 1, entry.Name.data(), length);
        Put32(p + 24, entry.Size);
        p += Archive_Entry_Size;
    }
    return image;
}

std::vector<std::string> Catalogue_File_Names() {
    std::vector<uint8_t> bytes;
    Read_Whole(Cd_File_Name(), bytes);
    TDM dm;
    dm.CD_T.LoadFromStream(bytes);
    if (!dm.CD_T.Last_Load_Whole())
        throw std::runtime_error("Table file \"" + Cd_File_Name() + "\" is damaged; nothing was archived.");
    std::vector<std::string> names{"cd.dat", "group.dat"};
    const int count = dm.CD_T.Storage_Count();
    for (int pos = 0; pos < count; ++pos) {
        const std::string id = std::to_string(dm.CD_T.Integer_At(dm.CD_TId, pos));
        for (const char* prefix : {"folders_", "files_"}) {
            std::string name = prefix + id + ".dat";
            if (!Is_Catalogue_File_Name(name))
                throw std::runtime_error("The disk id " + id + " does not fit an archive's file names.");
            names.push_back(std::move(name));
        }
    }
    return names;
}

namespace {

constexpr std::string_view Pack_Temp_Prefix = ".zavrin-unfinished-archive-";

// The work files that a killed pack left in this folder: ours by name, and no longer held by a
// writer (a pack locks its work file while it writes). Files of the older naming
// (".NAME.kva.tmpPID_N") go when their process is gone.
void Remove_Stale_Pack_Temps(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] != '.' || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (name.rfind(Pack_Temp_Prefix, 0) == 0) {
            TFd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.Get() >= 0 && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
            continue;
        }
        const size_t tmp = name.rfind(".kva.tmp");
        if (tmp == std::string::npos) continue;
        const char* digits = name.c_str() + tmp + 8;
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '_' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

} // namespace

void Pack_Catalogue(const std::string& archive_path) {
    const std::vector<std::string> names = Catalogue_File_Names();
    // An archive must restore, and a restore takes only a folder that passes the full check: a
    // catalogue that does not is mended first, while the user can, not found out at the restore.
    std::vector<TFinding> findings = Check_Catalogue(true);
    std::erase_if(findings, Is_Beside_The_Tables);
    if (!findings.empty())
        throw std::runtime_error("The catalogue " + Strip_Path_Delimiter(DB_Path) +
                                 " is not sound, so its archive would not restore; nothing was archived. "
                                 "Repair it first (zavrin-cli repair, or the repair the program offers "
                                 "at its start)." +
                                 Findings_Text(findings));
    std::vector<TArchive_Entry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        const std::string path = DB_Path + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) Fail("Cannot open file", path, errno);
        if (!S_ISREG(st.st_mode)) Fail("Cannot open file", path, EINVAL);
        if (st.st_size > INT32_MAX) Fail("Cannot archive file", path, EFBIG);
        entries.push_back({name, static_cast<int32_t>(st.st_size)});
    }

    // Written beside the archive under a unique name, so that neither a failure nor a kill leaves
    // a partial archive under the chosen name, and the old archive of that name stays until then.
    // The name says what it is; it is locked while written, so the next pack into this folder
    // can tell a work file that a killed pack left from one being written now.
    Remove_Stale_Pack_Temps(Parent_Of(archive_path));
    std::string temp;
    TFd fd;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
        temp = Join_Path(Parent_Of(archive_path), std::string(Pack_Temp_Prefix) + std::to_string(::getpid()) +
                                                      "-" + std::to_string(++counter));
        fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0 && errno != EEXIST) break;
    }
    if (fd.Get() < 0) Fail("Cannot create file", archive_path, errno);
    ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    try {
        TDeflate_Sink out(fd.Get(), archive_path);
        out.Write(Archive_Directory_Image(entries));
        std::vector<uint8_t> buffer;
        for (const TArchive_Entry& entry : entries) {
            const std::string path = DB_Path + entry.Name;
            Read_Whole(path, buffer, entry.Size);
            // An archive must restore: a table the engine cannot read whole is not packed.
            if (!Table_Image_Whole(entry.Name, buffer))
                throw std::runtime_error("Table file \"" + path + "\" is damaged; nothing was archived.");
            out.Write(buffer);
        }
        out.Finish();
        if (::fsync(fd.Get()) != 0) Fail("Cannot write file", archive_path, errno);
        if (fd.Close() != 0) Fail("Cannot write file", archive_path, errno);
        if (::rename(temp.c_str(), archive_path.c_str()) != 0)
            Fail("Cannot create file", archive_path, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    Sync_Folder(Parent_Of(archive_path));
}

std::vector<TArchive_Entry> List_Archive(const std::string& archive_path, const TArchive_Limits& limits) {
    try {
        return Read_Archive(archive_path, limits, {});
    } catch (const std::bad_alloc&) {
        Out_Of_Memory(archive_path);
    }
}

std::string Extract_Archive(const std::string& archive_path, const TArchive_Limits& limits,
                            TArchive_Summary* summary) {
    Refuse_Archive_Inside_Catalogue(archive_path);
    const std::string folder = Make_Work_Folder("restore");
    if (folder.empty())
        throw ECant_Write(Err_Text(err_Cant_Write_On_Disk) + "\n" +
                          Format_Text("%s: %s", {Parent_Of(Catalogue_Folder()), std::strerror(errno)}));
    try {
        TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() < 0) Fail("Cannot open folder", folder, errno);
        // The new catalogue folder keeps the old one's permissions, not the private ones of a
        // work folder.
        struct stat old {};
        ::fchmod(dir.Get(), ::stat(Catalogue_Folder().c_str(), &old) == 0 ? old.st_mode & 07777 : 0755);
        TArchive_Sink sink;
        sink.Directory = [&](const std::vector<TArchive_Entry>& entries, uint64_t) {
            struct statvfs vfs {};
            if (::fstatvfs(dir.Get(), &vfs) != 0) return;
            // What the new folder takes, in whole blocks; the old one goes only after the exchange.
            const uint64_t block = vfs.f_frsize ? vfs.f_frsize : 4096;
            uint64_t needed = block;
            for (const TArchive_Entry& entry : entries)
                needed += (static_cast<uint64_t>(entry.Size) + block - 1) / block * block;
            const uint64_t free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
            if (needed + limits.Keep_Free > free)
                throw ECant_Write(Err_Text(err_Cant_Write_On_Disk) + "\n" + "The catalogue needs " +
                                  std::to_string(needed) + " bytes" +
                                  (limits.Keep_Free ? ", and " + std::to_string(limits.Keep_Free) +
                                                          " bytes are kept free besides"
                                                    : std::string()) +
                                  "; " + std::to_string(free) + " bytes are free.");
        };
        // Each file starts its write-back as soon as it is written, so the disk works while the
        // next entries are inflated; one sync of the file system then puts them all on the disk
        // before the folder can take the catalogue's place (one wait instead of one per file).
        sink.Entry = [&](const TArchive_Entry& entry, std::span<const uint8_t> bytes) {
            const std::string path = Join_Path(folder, entry.Name);
            TFd out(::openat(dir.Get(), entry.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (out.Get() < 0) Fail("Cannot create file", path, errno);
            Write_All(out.Get(), bytes.data(), bytes.size(), path);
            ::sync_file_range(out.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            if (out.Close() != 0) Fail("Cannot write file", path, errno);
            if (summary && entry.Name.starts_with("files_")) {
                TDm_Disk disk;
                disk.Files_T.LoadFromStream(bytes);
                summary->Disks += 1;
                summary->Files += disk.Files_T.RecordCount();
            }
        };
        try {
            Read_Archive(archive_path, limits, sink);
        } catch (const std::bad_alloc&) {
            Out_Of_Memory(archive_path);
        }
        // Every table loaded whole; the folder as a whole must also be a sound catalogue (ids,
        // parents, totals, each disk with its tables) before it takes the catalogue's place.
        const std::vector<TFinding> findings = Check_Catalogue_Folder(folder, true);
        if (!findings.empty()) throw EBad_Archive(Bad_Archive_Text(archive_path) + Findings_Text(findings));
        if (::syncfs(dir.Get()) != 0 || ::fsync(dir.Get()) != 0) Fail("Cannot write file", folder, errno);
        if (summary) {
            struct stat st {};
            if (::stat(archive_path.c_str(), &st) == 0) summary->Saved = Unix_To_Local_DateTime(st.st_mtime);
        }
    } catch (...) {
        Remove_Folder(folder);
        throw;
    }
    return folder;
}

void Swap_In_Catalogue(const std::string& folder, const TRename_Op& rename_op) {
    const TRename_Op& rename = rename_op ? rename_op : TRename_Op(Default_Rename);
    const std::string db = Catalogue_Folder();
    const std::string parent = Parent_Of(db);
    auto fail = [&](int err) {
        Remove_Folder(folder);
        Fail("Cannot replace the catalogue folder", db, err);
    };
    // One atomic step: whoever looks sees the old catalogue or the new one, never neither.
    if (rename(folder, db, RENAME_EXCHANGE) == 0) {
        Sync_Folder(parent);
        Remove_Old_Catalogue(folder); // the old catalogue now
        return;
    }
    const int err = errno;
    std::error_code ec;
    if (err == ENOENT && !fs::exists(db, ec)) {
        if (rename(folder, db, RENAME_NOREPLACE) != 0) fail(errno);
        Sync_Folder(parent);
        return;
    }
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) fail(err);
    // No exchange on this file system: park the old catalogue, then move the new one in. A kill
    // between the two leaves the parked folder, which Recover_Catalogue_Folder puts back.
    const std::string parked = Make_Work_Folder("old");
    if (parked.empty()) fail(errno);
    if (rename(db, parked, 0) != 0) {
        const int e = errno;
        ::rmdir(parked.c_str());
        fail(e);
    }
    if (rename(folder, db, 0) != 0) {
        const int e = errno;
        if (rename(parked, db, 0) != 0)
            Fail("Cannot put the catalogue folder back; it was kept as", parked, errno);
        fail(e);
    }
    Sync_Folder(parent);
    Remove_Old_Catalogue(parked);
}

void Set_Remove_Old_Catalogue_In_Background(bool background) {
    Remove_In_Background = background;
}

bool Unpack_Catalogue(const std::string& archive_path, const TArchive_Limits& limits) {
    std::string folder;
    try {
        folder = Extract_Archive(archive_path, limits);
    } catch (const EArchive_Refused& e) {
        Show_Error(e.what());
        return false;
    }
    Swap_In_Catalogue(folder);
    return true;
}

std::string Real_Catalogue_Folder() {
    std::error_code ec;
    fs::path path = fs::absolute(Strip_Path_Delimiter(DB_Path), ec);
    if (ec) path = Strip_Path_Delimiter(DB_Path);
    if (const fs::path real = fs::canonical(path, ec); !ec) return real.string();
    // Missing (or a link to a missing folder: a killed restore may have parked the folder it
    // leads to): the links are followed by hand, the parent made real.
    for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    path = path.lexically_normal();
    if (path.filename().empty()) path = path.parent_path();
    const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    return ec ? path.string() : (parent / path.filename()).string();
}

bool Catalogue_Folder_Parked() {
    const std::string db = Catalogue_Folder();
    std::error_code ec;
    if (fs::exists(db, ec) && !(fs::is_directory(db, ec) && fs::is_empty(db, ec))) return false;
    const std::string prefix = Work_Prefix("old");
    for (fs::directory_iterator it(Parent_Of(db), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix) && !fs::is_empty(it->path(), ec)) return true;
    return false;
}

void Recover_Catalogue_Folder() {
    const std::string db = Catalogue_Folder();
    const fs::path parent = Parent_Of(db);
    const std::string parked_prefix = Work_Prefix("old"), restore_prefix = Work_Prefix("restore");
    std::vector<fs::path> parked, leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(parked_prefix))
            parked.push_back(it->path());
        else if (name.starts_with(restore_prefix))
            leftovers.push_back(it->path());
    }
    // A catalogue folder that is missing, or empty because start-up made it again, while a parked
    // one holds files: the kill came between the two renames, and the parked one is the catalogue.
    const bool db_missing = !fs::exists(db, ec);
    const bool db_empty = !db_missing && fs::is_directory(db, ec) && fs::is_empty(db, ec);
    for (const fs::path& old : parked) {
        if ((db_missing || db_empty) && !fs::is_empty(old, ec)) {
            if (db_empty) fs::remove(db, ec);
            if (::rename(old.c_str(), db.c_str()) == 0) {
                Sync_Folder(parent.string());
                break;
            }
        }
    }
    for (const fs::path& folder : parked)
        if (fs::exists(folder, ec)) leftovers.push_back(folder);
    for (const fs::path& folder : leftovers) fs::remove_all(folder, ec);
}

} // namespace zavrin
