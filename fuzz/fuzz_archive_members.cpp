// The listing of an archive found on a medium: any bytes, as a file of a disc would hold them,
// under small bounds so that each input ends quickly.
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Byte_Source.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = zavrin::Memory_Source(std::vector<uint8_t>(data, data + size));
    zavrin::TListing_Limits limits;
    limits.Max_Read_Bytes = 16 << 20;
    limits.Max_Time = std::chrono::milliseconds(2000);
    limits.Max_Members = 10000;
    // Every member's content is kept, as an archive inside one is, within a small bound.
    limits.Keep_Content = [](const zavrin::TArchive_Member&) { return true; };
    limits.Max_Content_Bytes = 1 << 20;
    zavrin::Sniff_Archive(*source);
    const zavrin::TArchive_Listing listing = zavrin::List_Archive_Members(*source, limits);
    for (const zavrin::TArchive_Member& member : listing.Members) {
        zavrin::Safe_Member_Path(member.Name);
        zavrin::Member_Parts(member.Name);
    }
    return 0;
}
