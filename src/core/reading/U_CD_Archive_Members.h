#pragma once
// What an archive file on a medium holds (zip, 7z, rar, tar and its compressed forms, cab, a single
// compressed file), listed through libarchive without unpacking where the format allows: a zip's
// or a 7z's directory is read and the data skipped, while a tar.gz or a solid archive is read as a
// stream, once. The archive comes from anyone: its names are kept as text (valid UTF-8), never as
// paths; what is read is bounded in bytes, time and members, whatever the archive declares; and a
// damaged, cut or encrypted archive lists what can be listed and says why it stopped.

#include "os/U_CD_File_IO.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin {

struct TArchive_Member {
    std::string Name; // the member's path in the archive, "/" between parts, as text
    bool Is_Folder = false;
    int64_t Size = -1; // unpacked, as the archive declares it; -1 when it does not say
    int64_t Mtime = 0; // seconds since 1970 (UTC); 0 when unknown
    uint32_t Mode = 0; // permission bits and file type, as stored
    bool Encrypted = false;
    // The member's bytes, when the limits' Keep_Content asked for them and they were read whole.
    std::vector<uint8_t> Content;
};

struct TListing_Limits {
    // Bytes read from the archive file and bytes unpacked on the way to the next header (a stream
    // has to be unpacked to be listed): past either, the listing stops.
    uint64_t Max_Read_Bytes = uint64_t(4096) << 20;
    std::chrono::milliseconds Max_Time{std::chrono::seconds(60)};
    size_t Max_Members = 1'000'000;
    size_t Max_Name_Bytes = size_t(256) << 20; // all names together
    // Polled as the archive is read: true stops the listing (the user cancelled).
    std::function<bool()> Stop;
    // Members whose content is kept (an archive inside the archive, to be listed in turn), up to
    // Max_Content_Bytes for all of them together; past that, members are listed without it.
    std::function<bool(const TArchive_Member&)> Keep_Content;
    size_t Max_Content_Bytes = size_t(256) << 20;
};

struct TArchive_Listing {
    bool Is_Archive = false; // a format libarchive knows, with at least its first header read
    std::string Format;      // as libarchive names it ("ZIP 2.0 (deflation)", "POSIX ustar format"...)
    std::vector<TArchive_Member> Members;
    bool Complete = false;   // listed to its end
    bool Encrypted = false;  // some member, or the directory itself, is encrypted
    bool Over_Bound = false; // stopped by a limit (bytes, time, members, names) or by Stop
    std::string Note;        // why the listing stopped short, for the user
};

// What a file's first bytes say it is: an ISO 9660 image (read by our own reader, which knows
// names and sizes better), a format libarchive may list, or neither. Reads at most two small
// pieces.
enum class TArchive_Kind { None, Iso, Other };
TArchive_Kind Sniff_Archive(TByte_Source& source);

// Lists the archive in source. Never throws for what the archive holds.
TArchive_Listing List_Archive_Members(TByte_Source& source, const TListing_Limits& limits = {});

// The parts of a member's name as the catalogue keeps them: split at each "/", with empty parts
// and "." dropped ("./a//b/" is "a", "b"). Anything else, ".." included, stays as text: the
// catalogue shows it, and Safe_Member_Path decides what is written.
std::vector<std::string> Member_Parts(std::string_view name);

// The parts of a member's name as names that can be written below a folder the user chose: the
// name is split as Member_Parts splits it, and ".." becomes "__" as the copy names it, so nothing
// climbs out and nothing is lost.
// Empty when no part is left. The catalogue keeps the name as it was; this is for writing only.
std::vector<std::string> Safe_Member_Path(std::string_view name);

} // namespace zavrin
