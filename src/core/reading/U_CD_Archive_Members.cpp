#include "reading/U_CD_Archive_Members.h"

#include "reading/U_CD_Archive_Reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zavrin {

TArchive_Listing List_Archive_Members(TByte_Source& source, const TListing_Limits& limits) {
    TArchive_Listing listing;
    const TUtf8_Locale utf8;
    TArchive_Byte_Reader reader(source, limits);
    // A single compressed file (.gz, .xz, .bz2, .zst) has no format of its own: it is read raw,
    // and counts only when a compression was found under it.
    TArchive_Handle owner = Open_Archive_Reader(reader, true);
    struct archive* a = owner.get();
    if (!a) return listing;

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
        member.Name = Archive_Member_Name(entry);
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
            if (failed && !Skips_By_Seeking(a)) {
                const char* error = archive_error_string(a);
                return stop(!reader.Stopped.empty() ? reader.Stopped
                                                    : std::string(error ? error : "damaged"));
            }
            continue;
        }

        if (Skips_By_Seeking(a)) {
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
