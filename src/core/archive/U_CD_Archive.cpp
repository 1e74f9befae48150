#include "archive/U_CD_Archive.h"
#include "store/U_CD_Hash_Table.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "os/U_CD_File_IO.h"
#include "os/U_CD_Large_Buffer.h"
#include "os/U_CD_Path.h"
#include "os/U_CD_Process.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_set>

namespace zavrin {

namespace {

constexpr size_t Buffer_Size = 256 * 1024;
constexpr size_t Pipeline_Min_Size = 256 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(err));
}

// Reads a whole table file into buffer (grown as needed) and tells its size, which must be
// expected_size: the file must not change between the directory and the copy.
size_t Read_Table_File(const std::string& path, std::vector<uint8_t>& buffer, int64_t expected_size) {
    size_t size = 0;
    TFile_Stamp stamp;
    const int err = File_IO().Read_Into(path, buffer, size, stamp);
    if (err == EAGAIN || (err == 0 && static_cast<int64_t>(size) != expected_size))
        throw std::runtime_error("File \"" + path + "\" changed while the archive was written.");
    if (err) Fail("Cannot read file", path, err);
    return size;
}

// A restore deletes the old catalogue folder with all it holds, so an archive kept in it would
// delete itself; it is refused before anything is done (compared by the folders' identities, so
// links and other spellings of the path cannot hide it).
void Refuse_Archive_Inside_Catalogue(const std::string& archive_path) {
    TFile_IO& io = File_IO();
    const std::string folder = Real_Catalogue_Folder();
    if (!io.Is_Folder(folder)) return;
    std::string at;
    if (io.Real_Path(archive_path, at) != 0) return; // opening it says why
    while (!at.empty() && Path_Parent(at) != at) {
        at = Path_Parent(at);
        if (io.Same_File(at, folder))
            throw EArchive_Refused("The archive \"" + archive_path + "\" lies in the catalogue folder \"" +
                                   folder +
                                   "\", which a restore replaces with all it holds. Move the archive out "
                                   "of that folder first; nothing was changed.");
    }
}

std::string Parent_Of(const std::string& path) {
    const std::string parent = Path_Parent(path);
    return parent.empty() ? std::string(".") : parent;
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
const char* Kind_Of(const std::string& path) {
    switch (File_IO().Kind(path, true)) {
    case TFile_Kind::Folder:
        return "a folder";
    case TFile_Kind::Fifo:
        return "a pipe";
    case TFile_Kind::Socket:
        return "a socket";
    case TFile_Kind::Block_Device:
    case TFile_Kind::Character_Device:
        return "a device";
    default:
        return "not a regular file";
    }
}

// Opens an archive for reading. Without blocking, so that a pipe with no writer cannot hold up a
// restore that holds the catalogue lock; anything but a regular file is refused.
std::unique_ptr<TByte_Source> Open_Archive_File(const std::string& path) {
    int err = 0;
    std::unique_ptr<TByte_Source> file = File_IO().Open_Regular_File(path, err);
    if (err == EINVAL)
        throw std::runtime_error("Cannot open file \"" + path + "\". It is " + Kind_Of(path) +
                                 ", not an archive file.");
    if (!file) Fail("Cannot open file", path, err);
    return file;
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
    if (name.starts_with("hashes_")) {
        TMem_Table hashes;
        Declare_Hash_Fields(hashes);
        return check(hashes);
    }
    TDm_Disk disk;
    return check(name.starts_with("folders_") ? disk.Folders_T : disk.Files_T);
}

// A path as the user is shown it: absolute and without "." or "..".
std::string Shown_Path(const std::string& path) {
    std::string full;
    if (File_IO().Absolute_Path(path, full) != 0) return path;
    return Path_Normal(full);
}

std::string Bad_Archive_Text(const std::string& archive_path) {
    return Format_Text(Err_Text(err_BAD_Archive), {Shown_Path(archive_path)});
}

// The unpacked image of an archive, read in order through the decompressor.
class TInflate_Source {
public:
    TInflate_Source(const std::string& path) : m_path(path), m_file(Open_Archive_File(path)) {
        m_file_size = m_file->Size();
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
        const size_t step = static_cast<size_t>(std::min<uint64_t>(m_in.size(), m_file_size - m_offset));
        if (step > 0 && !m_file->Read_At(m_offset, m_in.data(), step)) Fail("Cannot read file", m_path, EIO);
        m_offset += step;
        m_z.next_in = m_in.data();
        m_z.avail_in = static_cast<uInt>(step);
        return step > 0;
    }

    std::string m_path;
    std::unique_ptr<TByte_Source> m_file;
    uint64_t m_offset = 0;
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
        // A disk's checksum table is optional.
        int32_t id = 0;
        if (Parse_Hashes_File_Name(entry.Name, id) && expected.contains(Files_Table_Name(id))) continue;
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
    // When set, checks the disks' tables in place of the table engine's plain check, on the same
    // threads: true when the table loads whole (a restore analyses what it loads, once).
    std::function<bool(const TArchive_Entry&, std::span<const uint8_t>)> Disk_Table;
};

bool Entry_Whole(const TArchive_Sink& sink, const TArchive_Entry& entry, std::span<const uint8_t> bytes) {
    // A checksum table is checked against its files table by the full check of the folder.
    if (sink.Disk_Table && entry.Name != "cd.dat" && entry.Name != "group.dat" &&
        !entry.Name.starts_with("hashes_"))
        return sink.Disk_Table(entry, bytes);
    return Table_Image_Whole(entry.Name, bytes);
}

// Inflates the whole image at once (libdeflate, several times faster than zlib's pieces), then
// checks the entries and hands them to the sink on two threads. False when the file is too large
// for the image its directory declares to be read whole here; the caller then reads it in pieces.
bool Pass_Whole_Image(const std::string& path, uint64_t image_size,
                      const std::vector<TArchive_Entry>& entries, const TArchive_Sink& sink) {
    std::unique_ptr<TByte_Source> file = Open_Archive_File(path);
    // Table files compress several times over, so a stream longer than its image is odd (stored
    // blocks, or bytes after the stream): it goes the way that holds less in memory, and this
    // one never holds more than twice the image.
    const uint64_t file_size = file->Size();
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
    const size_t got = static_cast<size_t>(file_size);
    if (!file->Read_At(0, packed->Data(), got)) Fail("Cannot read file", path, EIO);
    file.reset();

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
            if (!Entry_Whole(sink, entries[i], bytes[i])) {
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
            if (!Entry_Whole(sink, entry, buffer)) return false;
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
    throw EArchive_Refused("There is not enough memory to read the archive \"" + Shown_Path(path) +
                           "\"; nothing was changed.");
}

// Deflate at level 9 into a file.
class TDeflate_Sink {
public:
    TDeflate_Sink(TNew_File& file, const std::string& path) : m_file(file), m_path(path) {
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
        if (int err = m_file.Write({m_out.data(), m_out.size() - m_z.avail_out}))
            Fail("Cannot write file", m_path, err);
        return ret;
    }

    TNew_File& m_file;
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

void Remove_Folder(const std::string& folder) {
    File_IO().Remove_All(folder);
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
    if (!Path_Extension(path).empty()) return path;
    return path + "." + std::string(Archive_Extension);
}

bool Is_Catalogue_File_Name(std::string_view name) {
    if (name == "cd.dat" || name == "group.dat") return true;
    if (name.size() > Archive_Name_Max || !name.ends_with(".dat")) return false;
    name.remove_suffix(4);
    for (std::string_view prefix : {"folders_", "files_", "hashes_"})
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
    int err = 0;
    const std::unique_ptr<TFile_Bytes> bytes = File_IO().Read_Whole(Cd_File_Name(), err);
    if (!bytes) Fail("Cannot open file", Cd_File_Name(), err ? err : ENOENT);
    TDM dm;
    dm.CD_T.LoadFromStream(bytes->Bytes());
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
        // The checksum table, where the disk has one, travels with its tables.
        const std::string hashes = "hashes_" + id + ".dat";
        if (File_IO().Exists(Path_Append(DB_Path, hashes))) names.push_back(hashes);
    }
    return names;
}

namespace {

constexpr std::string_view Pack_Temp_Prefix = ".zavrin-unfinished-archive-";

// The work files that a killed pack left in this folder: ours by name, and no longer held by a
// writer (a pack locks its work file while it writes). Files of the older naming
// (".NAME.kva.tmpPID_N") go when their process is gone.
void Remove_Stale_Pack_Temps(const std::string& folder) {
    TFile_IO& io = File_IO();
    const std::string at = folder.empty() ? std::string(".") : folder;
    std::vector<std::string> names;
    io.List_Folder(at, names);
    for (const std::string& name : names) {
        const std::string path = Path_Append(at, name);
        if (name.empty() || name[0] != '.' || io.Kind(path, false) != TFile_Kind::Regular) continue;
        if (name.rfind(Pack_Temp_Prefix, 0) == 0) {
            if (!io.Held(path)) io.Remove(path);
            continue;
        }
        const size_t tmp = name.rfind(".kva.tmp");
        if (tmp == std::string::npos) continue;
        const char* digits = name.c_str() + tmp + 8;
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '_' || pid <= 0) continue;
        if (Process_Gone(pid)) io.Remove(path);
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
        const TFile_Stamp stamp = File_IO().Stamp(path);
        if (stamp.Size < 0) Fail("Cannot open file", path, File_IO().Exists(path) ? EINVAL : ENOENT);
        if (stamp.Size > INT32_MAX) Fail("Cannot archive file", path, EFBIG);
        entries.push_back({name, static_cast<int32_t>(stamp.Size)});
    }

    // Written beside the archive under a unique name, so that neither a failure nor a kill leaves
    // a partial archive under the chosen name, and the old archive of that name stays until then.
    // The name says what it is; it is locked while written, so the next pack into this folder
    // can tell a work file that a killed pack left from one being written now.
    Remove_Stale_Pack_Temps(Parent_Of(archive_path));
    TFile_IO& io = File_IO();
    std::string temp;
    std::unique_ptr<TNew_File> file;
    int err = EEXIST;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && !file && err == EEXIST; ++attempt) {
        temp =
            Join_Path(Parent_Of(archive_path), std::string(Pack_Temp_Prefix) + std::to_string(Process_Id()) +
                                                   "-" + std::to_string(++counter));
        file = io.Create_New(temp, err);
    }
    if (!file) Fail("Cannot create file", archive_path, err);
    file->Hold();
    try {
        TDeflate_Sink out(*file, archive_path);
        out.Write(Archive_Directory_Image(entries));
        std::vector<uint8_t> buffer;
        for (const TArchive_Entry& entry : entries) {
            const std::string path = DB_Path + entry.Name;
            const std::span<const uint8_t> table(buffer.data(), Read_Table_File(path, buffer, entry.Size));
            // An archive must restore: a table the engine cannot read whole is not packed.
            if (!Table_Image_Whole(entry.Name, table))
                throw std::runtime_error("Table file \"" + path + "\" is damaged; nothing was archived.");
            out.Write(table);
        }
        out.Finish();
        if ((err = file->Sync()) || (err = file->Close())) Fail("Cannot write file", archive_path, err);
        if ((err = io.Rename(temp, archive_path))) Fail("Cannot create file", archive_path, err);
    } catch (...) {
        file.reset();
        io.Remove(temp);
        throw;
    }
    File_IO().Sync_Folder(Parent_Of(archive_path));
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
    // With the catalogue folder's permissions, not the private ones of a work folder.
    const std::string folder = Make_Work_Folder("restore");
    if (folder.empty())
        throw ECant_Write(Err_Text(err_Cant_Write_On_Disk) + "\n" +
                          Format_Text("%s: %s", {Parent_Of(Real_Catalogue_Folder()), std::strerror(errno)}) +
                          "\n" + Nothing_Changed_Text());
    TFile_IO& io = File_IO();
    try {
        TArchive_Sink sink;
        sink.Directory = [&](const std::vector<TArchive_Entry>& entries, uint64_t) {
            uint64_t free = 0, block = 0;
            if (io.Free_Space(folder, free, block) != 0) return;
            // What the new folder takes, in whole blocks; the old one goes only after the exchange.
            uint64_t needed = block;
            for (const TArchive_Entry& entry : entries)
                needed += (static_cast<uint64_t>(entry.Size) + block - 1) / block * block;
            if (needed + limits.Keep_Free > free)
                throw ECant_Write(
                    Err_Text(err_Cant_Write_On_Disk) + "\n" + "The catalogue needs " +
                    std::to_string(needed) + " bytes" +
                    (limits.Keep_Free
                         ? ", and " + std::to_string(limits.Keep_Free) + " bytes are kept free besides"
                         : std::string()) +
                    "; " + std::to_string(free) + " bytes are free.\n" + Nothing_Changed_Text());
        };
        // Each file starts its write-back as soon as it is written, so the disk works while the
        // next entries are inflated; one sync of the file system then puts them all on the disk
        // before the folder can take the catalogue's place (one wait instead of one per file).
        // The entry's name passed Is_Catalogue_File_Name: a plain file name, never a path.
        sink.Entry = [&](const TArchive_Entry& entry, std::span<const uint8_t> bytes) {
            const std::string path = Join_Path(folder, entry.Name);
            int err = 0;
            const std::unique_ptr<TNew_File> out = io.Create_New(path, err);
            if (!out) Fail("Cannot create file", path, err);
            if ((err = out->Write(bytes))) Fail("Cannot write file", path, err);
            out->Start_Write_Back();
            if ((err = out->Close())) Fail("Cannot write file", path, err);
        };
        // Each disk's tables are loaded once, from the bytes that are written: the half that comes
        // first waits for the other, then the two are analysed as the full check of the folder
        // would, and dropped.
        std::mutex lock;
        std::map<int32_t, std::pair<std::unique_ptr<TDm_Disk>, int>> halves;
        TDisk_Checks checked;
        sink.Disk_Table = [&](const TArchive_Entry& entry, std::span<const uint8_t> bytes) {
            int32_t id = 0;
            if (!Parse_Disk_File_Name(entry.Name, id)) return false;
            TDm_Disk* module = nullptr;
            {
                const std::lock_guard<std::mutex> hold(lock);
                auto& half = halves[id];
                if (!half.first) half.first = std::make_unique<TDm_Disk>();
                module = half.first.get();
            }
            TMem_Table& table = entry.Name.starts_with("folders_") ? module->Folders_T : module->Files_T;
            try {
                table.LoadFromStream(bytes);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                return false;
            }
            if (!table.Last_Load_Whole()) return false;
            if (summary && &table == &module->Files_T) {
                const std::lock_guard<std::mutex> hold(lock);
                summary->Disks += 1;
                summary->Files += table.RecordCount();
            }
            std::unique_ptr<TDm_Disk> both;
            {
                const std::lock_guard<std::mutex> hold(lock);
                auto half = halves.find(id);
                if (++half->second.second == 2) {
                    both = std::move(half->second.first);
                    halves.erase(half);
                }
            }
            if (both) {
                TDisk_Check check = Check_Disk_Module(id, *both);
                both.reset();
                const std::lock_guard<std::mutex> hold(lock);
                checked[id] = std::move(check);
            }
            return true;
        };
        try {
            Read_Archive(archive_path, limits, sink);
        } catch (const std::bad_alloc&) {
            Out_Of_Memory(archive_path);
        }
        halves.clear();
        // Every table loaded whole; the folder as a whole must also be a sound catalogue (ids,
        // parents, totals, each disk with its tables) before it takes the catalogue's place.
        const std::vector<TFinding> findings = Check_Catalogue_Folder(folder, true, &checked);
        if (!findings.empty()) throw EBad_Archive(Bad_Archive_Text(archive_path) + Findings_Text(findings));
        if (int err = io.Sync_File_System(folder)) Fail("Cannot write file", folder, err);
        if (int err = io.Sync_Folder(folder)) Fail("Cannot write file", folder, err);
        if (summary) {
            const TFile_Stamp stamp = io.Stamp(archive_path);
            if (stamp.Size >= 0) summary->Saved = Unix_To_Local_DateTime(stamp.Modified_Ns / 1'000'000'000);
        }
    } catch (const EArchive_Refused&) {
        Remove_Folder(folder);
        throw;
    } catch (const std::runtime_error& e) {
        Remove_Folder(folder);
        throw std::runtime_error(std::string(e.what()) + "\n" + Nothing_Changed_Text());
    } catch (...) {
        Remove_Folder(folder);
        throw;
    }
    return folder;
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

} // namespace zavrin
