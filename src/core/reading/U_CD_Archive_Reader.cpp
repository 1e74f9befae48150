/*
 * Feeds libarchive from a TByte_Source through three callbacks that share one
 * TArchive_Byte_Reader: its position, its count of bytes and the reason it stopped.
 * Open_Archive_Reader registers them with that reader's address, so the reader must outlive the
 * handle and stay where it is. Only the read callback checks and spends the budget; seeking and
 * skipping just move the position.
 */
#include "reading/U_CD_Archive_Reader.h"

#include "app/U_CD_Codepage.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>

namespace zavrin {

// Stopped stays set until Restart clears it, so a reader once refused keeps refusing. Exactly
// Max_Read_Bytes still passes, and as the check comes before a piece is read, the count can end up
// to one buffer past the limit.
bool TArchive_Byte_Reader::Spent() {
    if (Limits.Stop && Limits.Stop())
        Stopped = "cancelled";
    else if (Read > Limits.Max_Read_Bytes)
        Stopped = "more than " + std::to_string(Limits.Max_Read_Bytes >> 20) + " MB would have to be read";
    else if (TClock::now() > Deadline)
        Stopped = "reading it took longer than " + std::to_string(Limits.Max_Time.count() / 1000) + " s";
    return !Stopped.empty();
}

void TArchive_Free::operator()(struct archive* a) const {
    archive_read_free(a);
}

namespace {

la_ssize_t Read_Callback(struct archive* a, void* data, const void** buffer) {
    auto& r = *static_cast<TArchive_Byte_Reader*>(data);
    const uint64_t size = r.Source.Size();
    // The end is tested before the budget, so a file read to its last byte ends normally even with
    // nothing left to spend.
    if (r.Position >= size) return 0;
    if (r.Spent()) {
        archive_set_error(a, ERANGE, "%s", r.Stopped.c_str());
        return -1;
    }
    // With the 65536-byte buffer, a file of 150000 bytes comes as 65536, 65536 and 18928.
    const size_t n = size_t(std::min<uint64_t>(r.Buffer.size(), size - r.Position));
    if (!r.Source.Read_At(r.Position, r.Buffer.data(), n)) {
        archive_set_error(a, EIO, "the file could not be read at byte %llu", (unsigned long long)r.Position);
        return -1;
    }
    r.Position += n;
    // Counted apart from Position: after a seek back, bytes read again are paid for again.
    r.Read += n;
    *buffer = r.Buffer.data();
    return la_ssize_t(n);
}

la_int64_t Seek_Callback(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& r = *static_cast<TArchive_Byte_Reader*>(data);
    const int64_t size = int64_t(r.Source.Size());
    int64_t to = offset;
    if (whence == SEEK_CUR) to += int64_t(r.Position);
    if (whence == SEEK_END) to += size;
    // The end itself is a valid target; the next read there returns 0.
    if (to < 0 || to > size) return ARCHIVE_FATAL;
    r.Position = uint64_t(to);
    return to;
}

la_int64_t Skip_Callback(struct archive*, void* data, la_int64_t request) {
    auto& r = *static_cast<TArchive_Byte_Reader*>(data);
    const uint64_t left = r.Source.Size() - std::min(r.Position, r.Source.Size());
    // A skip may pass fewer bytes than asked: 1000 requested with 300 left gives 300, and a
    // negative request gives 0.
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
        // The lead byte gives the sequence's length, 0 for a stray continuation byte. A bad or cut
        // sequence costs one byte at a time, so E2 82 at the end becomes two U+FFFD.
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

} // namespace

TArchive_Handle Open_Archive_Reader(TArchive_Byte_Reader& reader, bool raw) {
    TArchive_Handle owner(archive_read_new());
    struct archive* a = owner.get();
    if (!a) {
        reader.Stopped = "the archive library (libarchive) could not be loaded";
        return nullptr;
    }
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    if (raw) archive_read_support_format_raw(a);
    archive_read_set_callback_data(a, &reader);
    archive_read_set_read_callback(a, Read_Callback);
    archive_read_set_seek_callback(a, Seek_Callback);
    archive_read_set_skip_callback(a, Skip_Callback);
    // On failure owner frees the handle; an empty reader.Stopped then means the data was refused,
    // not the budget.
    if (archive_read_open1(a) != ARCHIVE_OK) return nullptr;
    return owner;
}

TUtf8_Locale::TUtf8_Locale()
    : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))), m_previous(LC_GLOBAL_LOCALE) {
    // Without the locale nothing is switched, and the destructor has nothing to undo.
    if (m_locale) m_previous = uselocale(locale_t(m_locale));
}

TUtf8_Locale::~TUtf8_Locale() {
    if (!m_locale) return;
    // The previous locale goes back first, since a locale still in use by the thread must not be
    // freed.
    uselocale(locale_t(m_previous));
    freelocale(locale_t(m_locale));
}

bool Skips_By_Seeking(struct archive* a) {
    // libarchive counts the plain, uncompressed layer too: a tar has 1, a tar.gz 2.
    if (archive_filter_count(a) >= 2) return false; // compressed as a whole
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR: // stored as it is between the headers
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

std::string Archive_Member_Name(struct archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    std::string name = Valid_Utf8(raw ? std::string_view(raw) : std::string_view());
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

} // namespace zavrin
