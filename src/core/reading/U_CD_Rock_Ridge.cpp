/*
 * Decodes the POSIX details attached to one ISO 9660 directory record. System_Use_Of cuts the area
 * out of a record; run on the root's ".", its result goes to Rock_Ridge_Skip, whose number
 * Read_Rock_Ridge then needs for each record. Entries share one layout: two signature bytes, a
 * length that counts the whole entry, a version, then the body. Only continuation areas are read
 * from the medium here, and they draw on the caller's shared reads_left.
 */
#include "reading/U_CD_Rock_Ridge.h"

#include "reading/U_CD_Iso_Format.h"

#include <algorithm>
#include <vector>

namespace zavrin {

namespace {

constexpr size_t Rec_Name_Len = 32, Rec_Name = 33;

bool Is(const uint8_t* entry, const char* signature) {
    return entry[0] == uint8_t(signature[0]) && entry[1] == uint8_t(signature[1]);
}

// SL's component records: flags, length, text. Flags: 1 continues in the next component,
// 2 ".", 4 "..", 8 the root.
void Append_Link_Components(const uint8_t* p, size_t size, std::string& link, bool& component_open) {
    for (size_t at = 0; at + 2 <= size;) {
        const uint8_t flags = p[at];
        const size_t len = p[at + 1];
        if (at + 2 + len > size) return;
        // A continued component gets no slash, and neither does one after the root: root, "usr",
        // "lib" gives "/usr/lib".
        if (!component_open && !link.empty() && link.back() != '/') link += '/';
        if (flags & 8)
            link.assign(1, '/');
        else if (flags & 2)
            link += ".";
        else if (flags & 4)
            link += "..";
        else
            link.append(reinterpret_cast<const char*>(p + at + 2), len);
        // Kept by the caller, since a component may go on in the next SL entry.
        component_open = (flags & 1) != 0;
        at += 2 + len;
    }
}

} // namespace

TSystem_Use System_Use_Of(const uint8_t* record) {
    const size_t len = record[0];
    if (len <= Rec_Name_Len) return {};
    // A 4-byte name gives 33 + 4 + 1 = 38, a 1-byte name 33 + 1 = 34.
    const size_t name_len = record[Rec_Name_Len];
    // A pad byte follows a name of even length, so that the area starts on an even offset.
    const size_t start = Rec_Name + name_len + (name_len % 2 == 0 ? 1 : 0);
    // Also catches a name length that overruns the record, where len - start would wrap.
    if (start >= len) return {};
    return {record + start, len - start};
}

std::optional<size_t> Rock_Ridge_Skip(TSystem_Use root_dot) {
    // SP: "SP", length 7, version 1, check bytes BE EF, bytes to skip.
    const uint8_t* p = root_dot.Data;
    // The size test comes first: an empty area has null Data.
    if (root_dot.Size < 7 || !Is(p, "SP") || p[2] < 7 || p[4] != 0xBE || p[5] != 0xEF) return std::nullopt;
    return p[6];
}

TRock_Ridge_Info Read_Rock_Ridge(TSystem_Use area, size_t skip, TByte_Source& src, uint64_t& reads_left) {
    TRock_Ridge_Info info;
    std::string name, link;
    bool has_name = false, has_link = false, link_component_open = false;
    std::vector<uint8_t> continuation;
    const uint8_t* p = area.Data;
    size_t size = area.Size, at = skip;
    for (int continuations = 0;;) {
        uint64_t next_block = 0, next_offset = 0, next_size = 0;
        bool has_next = false;
        while (p && at + 4 <= size) {
            const uint8_t* e = p + at;
            const size_t len = e[2];
            // A length under 4 could stall the loop at 0.
            if (len < 4 || at + len > size) break;
            at += len;
            const uint8_t* body = e + 4;
            const size_t body_len = len - 4;
            // Leaves this area only; a CE met before it is still followed.
            if (Is(e, "ST")) break;
            if (Is(e, "NM") && body_len >= 1) {
                // Flags 2 and 4 name "." and "..": never a name of its own.
                if (body[0] & 6) continue;
                name.append(reinterpret_cast<const char*>(body + 1), body_len - 1);
                has_name = true;
            } else if (Is(e, "SL") && body_len >= 1) {
                Append_Link_Components(body + 1, body_len - 1, link, link_component_open);
                has_link = true;
            } else if (Is(e, "PX") && body_len >= 4) {
                info.Mode = Le32(body);
            } else if (Is(e, "RE")) {
                info.Relocated = true;
            } else if (Is(e, "CL") && body_len >= 4) {
                info.Child_Extent = Le32(body);
            } else if (Is(e, "CE") && body_len >= 24) {
                // Only noted here, so that entries after the CE are read before the jump.
                next_block = Le32(body);
                next_offset = Le32(body + 8);
                next_size = Le32(body + 16);
                has_next = true;
            }
        }
        // Testing for 0 before the decrement keeps the unsigned budget from wrapping.
        if (!has_next || ++continuations > Max_Continuations || reads_left == 0) break;
        --reads_left;
        // One sector at most: the area lies within the block its offset names.
        if (next_offset >= Iso_Sector) break;
        const size_t want = size_t(std::min<uint64_t>(next_size, Iso_Sector - next_offset));
        // May free the bytes p points at; names and links were copied out already.
        continuation.assign(want, 0);
        if (want == 0 || !src.Read_At(next_block * Iso_Sector + next_offset, continuation.data(), want))
            break;
        p = continuation.data();
        size = want;
        // The skip applies to the record's own area, not to continuations.
        at = 0;
    }
    // An NM without text leaves Name unset.
    if (has_name && !name.empty()) info.Name = std::move(name);
    if (has_link) info.Link = std::move(link);
    return info;
}

} // namespace zavrin
