#include "reading/U_CD_Archive_Members.h"

#include "app/U_CD_Codepage.h"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zavrin {

namespace {

using TClock = std::chrono::steady_clock;

// The archive file as libarchive reads it: in pieces, counted, and refused once the bound or the
// time is spent, so that a listing never reads more than the limits allow.
struct TReader {
    TByte_Source& Source;
    const TListing_Limits& Limits;
    TClock::time_point Deadline;
    uint64_t Position = 0;
    uint64_t Read = 0;
    std::string Stopped{}; // why a read was refused
    std::vector<unsigned char> Buffer = std::vector<unsigned char>(size_t(64) << 10);

    bool Spent() {
        if (Limits.Stop && Limits.Stop())
            Stopped = "cancelled";
        else if (Read > Limits.Max_Read_Bytes)
            Stopped =
                "more than " + std::to_string(Limits.Max_Read_Bytes >> 20) + " MB would have to be read";
        else if (TClock::now() > Deadline)
            Stopped = "reading it took longer than " + std::to_string(Limits.Max_Time.count() / 1000) + " s";
        return !Stopped.empty();
    }
};

la_ssize_t Read_Callback(struct archive* a, void* data, const void** buffer) {
    auto& r = *static_cast<TReader*>(data);
    const uint64_t size = r.Source.Size();
    if (r.Position >= size) return 0;
    if (r.Spent()) {
        archive_set_error(a, ERANGE, "%s", r.Stopped.c_str());
        return -1;
    }
    const size_t n = size_t(std::min<uint64_t>(r.Buffer.size(), size - r.Position));
    if (!r.Source.Read_At(r.Position, r.Buffer.data(), n)) {
        archive_set_error(a, EIO, "the file could not be read at byte %llu", (unsigned long long)r.Position);
        return -1;
    }
    r.Position += n;
    r.Read += n;
    *buffer = r.Buffer.data();
    return la_ssize_t(n);
}

la_int64_t Seek_Callback(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& r = *static_cast<TReader*>(data);
    const int64_t size = int64_t(r.Source.Size());
    int64_t to = offset;
    if (whence == SEEK_CUR) to += int64_t(r.Position);
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return ARCHIVE_FATAL;
    r.Position = uint64_t(to);
    return to;
}

la_int64_t Skip_Callback(struct archive*, void* data, la_int64_t request) {
    auto& r = *static_cast<TReader*>(data);
    const uint64_t left = r.Source.Size() - std::min(r.Position, r.Source.Size());
    const uint64_t n = std::min<uint64_t>(uint64_t(std::max<la_int64_t>(request, 0)), left);
    r.Position += n;
    return la_int64_t(n);
}

// Bytes that are not UTF-8 become U+FFFD, so that a name is always text.
std::string Valid_Utf8(std::string_view bytes) {
    if (Is_Valid_Utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n > 0 && i + n <= bytes.size() && Is_Valid_Utf8(bytes.substr(i, n))) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string Member_Name(struct archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    std::string name = Valid_Utf8(raw ? std::string_view(raw) : std::string_view());
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// libarchive turns names stored as UTF-16 (7z, rar, Joliet) into the charset of the thread's
// locale, and a program starts in the "C" one, where anything past ASCII fails and the member
// comes out nameless. The listing runs under a UTF-8 locale, on this thread only.
class TUtf8_Locale {
public:
    TUtf8_Locale() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
        if (m_locale) m_previous = uselocale(m_locale);
    }
    ~TUtf8_Locale() {
        if (!m_locale) return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    TUtf8_Locale(const TUtf8_Locale&) = delete;
    TUtf8_Locale& operator=(const TUtf8_Locale&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

// Formats whose members are found through a directory, or whose data lies stored as it is between
// the headers (an uncompressed tar, cpio, ar): the data is skipped by seeking, never read. Every
// other format is a stream, unpacked on the way to the next header.
bool Skips_By_Seeking(int format) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_ISO9660:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_7ZIP:
        return true;
    default:
        return false;
    }
}

} // namespace

TArchive_Listing List_Archive_Members(TByte_Source& source, const TListing_Limits& limits) {
    TArchive_Listing listing;
    const TUtf8_Locale utf8;
    std::unique_ptr<struct archive, decltype(&archive_read_free)> owner(archive_read_new(),
                                                                        archive_read_free);
    struct archive* a = owner.get();
    if (!a) return listing;
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    // A single compressed file (.gz, .xz, .bz2, .zst) has no format of its own: it is read raw,
    // and counts only when a compression was found under it.
    archive_read_support_format_raw(a);
    TReader reader{source, limits, TClock::now() + limits.Max_Time};
    archive_read_set_callback_data(a, &reader);
    archive_read_set_read_callback(a, Read_Callback);
    archive_read_set_seek_callback(a, Seek_Callback);
    archive_read_set_skip_callback(a, Skip_Callback);
    if (archive_read_open1(a) != ARCHIVE_OK) return listing;

    size_t name_bytes = 0;
    size_t kept = 0; // bytes of content kept
    std::vector<char> scratch(size_t(64) << 10);
    auto stop = [&](std::string why) {
        listing.Over_Bound = !reader.Stopped.empty() && why == reader.Stopped;
        listing.Note = std::move(why);
        return listing;
    };
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            listing.Complete = true;
            break;
        }
        if (status < ARCHIVE_WARN) {
            const char* error = archive_error_string(a);
            if (!reader.Stopped.empty()) return stop(reader.Stopped);
            if (archive_read_has_encrypted_entries(a) > 0) listing.Encrypted = true;
            // Damaged or encrypted before its first member: an archive all the same, when its
            // first bytes say so, listed in part with nothing in it.
            if (!listing.Is_Archive && Sniff_Archive(source) != TArchive_Kind::None) {
                listing.Is_Archive = true;
                const char* name = archive_format_name(a);
                listing.Format = name ? name : "";
                if (!error || !*error) error = "damaged";
            }
            return stop(listing.Is_Archive ? std::string(error ? error : "damaged") : std::string());
        }
        const int format = archive_format(a);
        if (!listing.Is_Archive) {
            // An empty file is an empty archive to libarchive, and any file is a raw one.
            if (format == ARCHIVE_FORMAT_EMPTY ||
                (format == ARCHIVE_FORMAT_RAW && archive_filter_count(a) < 2))
                return listing;
            listing.Is_Archive = true;
            const char* name = archive_format_name(a);
            listing.Format = name ? name : "";
        }
        if (listing.Members.size() >= limits.Max_Members) {
            reader.Stopped = "it holds more than " + std::to_string(limits.Max_Members) + " members";
            return stop(reader.Stopped);
        }
        TArchive_Member member;
        member.Name = Member_Name(entry);
        member.Is_Folder = archive_entry_filetype(entry) == AE_IFDIR;
        member.Size = archive_entry_size_is_set(entry) ? std::max<int64_t>(archive_entry_size(entry), 0) : -1;
        member.Mtime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
        member.Mode = archive_entry_mode(entry);
        member.Encrypted = archive_entry_is_encrypted(entry);
        listing.Encrypted = listing.Encrypted || member.Encrypted;
        name_bytes += member.Name.size();
        if (name_bytes > limits.Max_Name_Bytes) {
            reader.Stopped = "its names take more than the limit";
            return stop(reader.Stopped);
        }
        const bool keep = !member.Is_Folder && !member.Encrypted && limits.Keep_Content &&
                          kept < limits.Max_Content_Bytes && limits.Keep_Content(member);
        listing.Members.push_back(std::move(member));
        if (keep) {
            // Read whole within what may still be kept, or not kept at all.
            std::vector<uint8_t>& content = listing.Members.back().Content;
            bool failed = false;
            for (;;) {
                const la_ssize_t n = archive_read_data(a, scratch.data(), scratch.size());
                if (n <= 0) {
                    failed = n < 0;
                    if (failed) content = {};
                    break;
                }
                reader.Read += uint64_t(n);
                if (reader.Spent()) return stop(reader.Stopped);
                if (kept + content.size() + size_t(n) > limits.Max_Content_Bytes) {
                    content = {};
                    continue; // the rest is read past, as any member's
                }
                content.insert(content.end(), scratch.data(), scratch.data() + n);
            }
            kept += content.size();
            // A directory format goes on to its next member; a stream cannot.
            if (failed && !(Skips_By_Seeking(format) && archive_filter_count(a) < 2)) {
                const char* error = archive_error_string(a);
                return stop(!reader.Stopped.empty() ? reader.Stopped
                                                    : std::string(error ? error : "damaged"));
            }
            continue;
        }

        if (Skips_By_Seeking(format) && archive_filter_count(a) < 2) {
            if (archive_read_data_skip(a) < ARCHIVE_WARN)
                return stop(reader.Stopped.empty() ? "damaged" : reader.Stopped);
            continue;
        }
        // A stream: what lies before the next header is unpacked here, in pieces, within the same
        // bound as the bytes read, so that a small file that unpacks to petabytes stops in time.
        for (;;) {
            const la_ssize_t n = archive_read_data(a, scratch.data(), scratch.size());
            if (n == 0) break;
            if (n < 0) {
                if (listing.Members.back().Encrypted) break; // listed; its data cannot be read
                const char* error = archive_error_string(a);
                return stop(!reader.Stopped.empty() ? reader.Stopped
                                                    : std::string(error ? error : "damaged"));
            }
            reader.Read += uint64_t(n);
            if (reader.Spent()) return stop(reader.Stopped);
        }
    }
    return listing;
}

TArchive_Kind Sniff_Archive(TByte_Source& source) {
    // The smallest archive worth a look: a gzip of nothing is 20 bytes.
    const uint64_t size = source.Size();
    if (size < 20) return TArchive_Kind::None;
    if (size >= 32768 + 2048) {
        unsigned char cd[5];
        if (source.Read_At(32769, cd, sizeof cd) && std::memcmp(cd, "CD001", 5) == 0)
            return TArchive_Kind::Iso;
    }
    unsigned char b[264] = {};
    const size_t n = size_t(std::min<uint64_t>(size, sizeof b));
    if (!source.Read_At(0, b, n)) return TArchive_Kind::None;
    auto at = [&](size_t offset, std::string_view magic) {
        return offset + magic.size() <= n && std::memcmp(b + offset, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    const bool known = at(0, "PK\x03\x04"sv) || at(0, "PK\x05\x06"sv) || at(0, "7z\xBC\xAF\x27\x1C"sv) ||
                       at(0, "Rar!\x1A\x07"sv) || at(0, "\x1F\x8B"sv) || at(0, "BZh"sv) ||
                       at(0, "\xFD"
                             "7zXZ\x00"sv) ||
                       at(0, "\x28\xB5\x2F\xFD"sv) || at(0, "MSCF"sv) || at(257, "ustar"sv);
    return known ? TArchive_Kind::Other : TArchive_Kind::None;
}

std::vector<std::string> Member_Parts(std::string_view name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> Safe_Member_Path(std::string_view name) {
    std::vector<std::string> parts = Member_Parts(name);
    for (std::string& part : parts) {
        std::replace(part.begin(), part.end(), '\0', '_');
        if (part == "..") part = "__";
    }
    return parts;
}

} // namespace zavrin
