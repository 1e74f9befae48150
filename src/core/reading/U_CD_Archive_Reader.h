#pragma once
// libarchive reading an archive out of a TByte_Source, as the listing and the copy both read one:
// in pieces, counted, and refused once the bytes or the time allowed are spent.

#include "os/U_CD_File_IO.h"
#include "reading/U_CD_Archive_Members.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace zavrin {

struct TArchive_Byte_Reader {
    using TClock = std::chrono::steady_clock;
    TArchive_Byte_Reader(TByte_Source& source, const TListing_Limits& limits)
        : Source(source), Limits(limits), Deadline(TClock::now() + limits.Max_Time) {}

    TByte_Source& Source;
    const TListing_Limits& Limits;
    TClock::time_point Deadline;
    uint64_t Position = 0;
    uint64_t Read = 0;     // bytes read from the file and bytes unpacked, against Max_Read_Bytes
    std::string Stopped{}; // why a read was refused
    std::vector<unsigned char> Buffer = std::vector<unsigned char>(size_t(64) << 10);

    // True once the bytes or the time allowed are spent; Stopped says which.
    bool Spent();
    // A fresh budget from now on.
    void Restart() {
        Read = 0;
        Deadline = TClock::now() + Limits.Max_Time;
        Stopped.clear();
    }
};

// libarchive turns names stored as UTF-16 (7z, rar, Joliet) into the charset of the thread's
// locale, and a program starts in the "C" one, where anything past ASCII fails and the member
// comes out nameless. Whoever reads an archive does it under a UTF-8 locale, on its thread only,
// while one of these lives.
class TUtf8_Locale {
public:
    TUtf8_Locale();
    ~TUtf8_Locale();
    TUtf8_Locale(const TUtf8_Locale&) = delete;
    TUtf8_Locale& operator=(const TUtf8_Locale&) = delete;

private:
    void* m_locale;   // locale_t
    void* m_previous; // locale_t
};

struct TArchive_Free {
    void operator()(struct archive* a) const;
};
using TArchive_Handle = std::unique_ptr<struct archive, TArchive_Free>;

// A reader of every format and filter libarchive knows (raw: a single compressed file too) over
// reader, opened; null when the start of the file is no archive libarchive can open.
TArchive_Handle Open_Archive_Reader(TArchive_Byte_Reader& reader, bool raw);

// Formats whose members are found through a directory: the data is skipped by seeking, never
// unpacked. Every other format is a stream, unpacked on the way to the next header.
bool Skips_By_Seeking(struct archive* a);

// A member's name as valid UTF-8 (bytes that are not become U+FFFD), without trailing "/".
std::string Archive_Member_Name(struct archive_entry* entry);

} // namespace zavrin
