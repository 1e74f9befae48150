/*
 * Recognises a volume by probing its on-disk structures and fills a TVolume_Info with label,
 * serial, size and, for FAT and exFAT, free space. Identify_Volume tries the disc formats first
 * and then picks among the others by the boot sector at byte 0. A probe answers empty when its
 * structures do not fit. Everything is read through TByte_Source, and the probes share no state,
 * so each one checks the numbers it takes from the medium before using them as offsets or sizes.
 */
#include "reading/U_CD_Volume_Id.h"

#include "reading/U_CD_Iso_Format.h"
#include "reading/U_CD_Utf16.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zavrin {

namespace {

// The byte order in which Windows packs the four lane sums differs between ISO 9660 and UDF.
std::array<uint8_t, 4> Lane_Sums(const uint8_t* p, size_t n) {
    std::array<uint8_t, 4> a{};
    // Each lane adds up every fourth byte modulo 256, with no carry into its neighbour: bytes 0,
    // 4, 8 and so on go to lane 0.
    for (size_t i = 0; i < n; ++i) a[i % 4] = uint8_t(a[i % 4] + p[i]);
    return a;
}

void Trim_Right(std::string& s) {
    size_t end = s.find_last_not_of(" ");
    // A string of blanks alone has no last character to keep, so it is emptied from position 0.
    s.erase(end == std::string::npos ? 0 : end + 1);
}

bool Read_Sector(TByte_Source& src, uint64_t sector, TIso_Sector& out) {
    // Keeps the multiplication from wrapping round to a small offset that could be read.
    if (sector > (UINT64_MAX / Iso_Sector)) return false;
    return src.Read_At(sector * Iso_Sector, out.data(), out.size());
}

// ---- ISO 9660 / Joliet ----

std::optional<TVolume_Info> Identify_Iso(TByte_Source& src, uint64_t base) {
    TIso_Descriptors ds;
    if (!Read_Iso_Descriptors(src, base, ds)) return std::nullopt;
    const TIso_Sector& d = ds.Chosen();
    TVolume_Info info;
    auto a = Lane_Sums(d.data(), d.size());
    // Lane 0 becomes the highest byte here and the lowest in Identify_Udf: sums 12 34 56 78 give
    // 12345678 here and 78563412 there.
    info.Serial = uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
    if (ds.Has_Joliet)
        info.Label = Utf16_To_Utf8(d.data() + 40, 16, true);
    else
        for (int i = 40; i < 72; ++i) Append_Utf8(info.Label, d[i]); // bytes beyond ASCII as Latin-1
    // Windows hands the label over as a zero-terminated string.
    if (size_t nul = info.Label.find('\0'); nul != std::string::npos) info.Label.erase(nul);
    Trim_Right(info.Label);
    // The size comes from the primary descriptor whenever there is one, even if the label was
    // taken from the Joliet one. It is the block count at 80 times the block size at 128.
    const TIso_Sector& p = ds.Has_Primary ? ds.Primary : ds.Joliet;
    info.Total_Size = uint64_t(Le32(p.data() + 80)) * Le16(p.data() + 128);
    info.File_System = "CDFS";
    return info;
}

// ---- UDF ----

uint16_t Udf_Tag(const TIso_Sector& s) {
    return Le16(s.data());
}

// How far into the partition the file set descriptor is looked for: past the space bitmap of
// the largest disc (a 128 GB disc's bitmap takes about 1,000 sectors).
constexpr uint32_t Udf_Fsd_Scan_Limit = 4096;

// A descriptor tag whose checksum matches and which names its own place (relative to the
// partition).
bool Udf_Tag_Valid(const TIso_Sector& s, uint32_t location) {
    uint8_t sum = 0;
    // The sum runs over the 16 tag bytes modulo 256 and leaves out byte 4, which holds the
    // checksum itself.
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + s[i]);
    return sum == s[4] && Le32(s.data() + 12) == location;
}

std::string Udf_Dstring(const uint8_t* p, size_t field_len) {
    size_t len = p[field_len - 1]; // recorded length, including the compression byte
    // A length of 0 is an empty name, and one that would run into the length byte itself is
    // refused. In a field of 32 bytes the largest length accepted is 31.
    if (len == 0 || len > field_len - 1) return {};
    uint8_t comp = p[0];
    std::string out;
    // With length 6, compression 8 gives five characters of one byte, and compression 16 gives two
    // units of two bytes, the odd byte being dropped. Other compression values give an empty
    // string.
    if (comp == 8) {
        for (size_t i = 1; i < len; ++i) Append_Utf8(out, p[i]);
    } else if (comp == 16) {
        out = Utf16_To_Utf8(p + 1, (len - 1) / 2, true);
    }
    return out;
}

// Follows the chain of UDF structures: the BEA01 mark, an anchor, the descriptor sequence it
// points to, the partition named there and the file set descriptor inside it. The label comes from
// the primary volume descriptor, the serial from the file set descriptor.
std::optional<TVolume_Info> Identify_Udf(TByte_Source& src, uint64_t base) {
    TIso_Sector s;
    bool bea = false;
    // An unreadable sector counts as one without the mark, so the search goes on to the next.
    for (uint64_t i = 16; i < 32 && !bea; ++i)
        bea = Read_Sector(src, base + i, s) && std::memcmp(s.data() + 1, "BEA01", 5) == 0;
    if (!bea) return std::nullopt;

    uint64_t sectors = src.Size() / Iso_Sector;
    bool anchor = false;
    // The anchor may stand at sector 256 or 512 of the session, in the last sector, or 256 before
    // the last. With 1000 sectors and base 0 the order is 256, 999, 743, 512. Places that do not
    // exist become huge numbers, which the loop skips.
    const uint64_t candidates[] = {base + 256, sectors - 1, sectors >= 257 ? sectors - 257 : UINT64_MAX,
                                   base + 512};
    for (uint64_t c : candidates) {
        if (sectors == 0 || c >= sectors) continue;
        if (Read_Sector(src, c, s) && Udf_Tag(s) == 2) {
            anchor = true;
            break;
        }
    }
    if (!anchor) return std::nullopt;

    // Both values must be taken out now, because the partition search below reads other sectors
    // into s.
    uint32_t vds = Le32(s.data() + 20);
    uint32_t vds_len = Le32(s.data() + 16) / Iso_Sector;
    TIso_Sector pvd;
    // The label is read from the first sector of the sequence, so anything but a primary volume
    // descriptor (tag 1) there ends the attempt.
    if (!Read_Sector(src, vds, pvd) || Udf_Tag(pvd) != 1) return std::nullopt;

    // The sequence is at most a few dozen sectors; its recorded length bounds the scan.
    uint32_t limit = vds_len == 0 || vds_len > 256 ? 256 : vds_len;
    bool have_partition = false;
    uint32_t part_start = 0, part_length = 0;
    // Sector 0 of the sequence is already in pvd. Tag 8 ends the sequence, and the first partition
    // descriptor (tag 5) wins over later ones. A recorded length of 32768 bytes makes 16 sectors,
    // so i runs from 1 to 15.
    for (uint32_t i = 1; i < limit; ++i) {
        if (!Read_Sector(src, uint64_t(vds) + i, s)) break;
        uint16_t tag = Udf_Tag(s);
        if (tag == 8) break;
        if (tag == 5 && !have_partition) {
            part_start = Le32(s.data() + 188);
            part_length = Le32(s.data() + 192);
            have_partition = true;
        }
    }
    if (!have_partition) return std::nullopt;

    // The file set descriptor is the partition's first descriptor with tag 256, which follows
    // a space bitmap on rewritable media and on what mkudffs makes. Its tag must check out, so
    // that bitmap bytes are never taken for it.
    TIso_Sector fsd;
    bool found = false;
    // A partition with no recorded length still gets its first sector looked at.
    const uint32_t scan = std::min<uint32_t>(part_length ? part_length : 1, Udf_Fsd_Scan_Limit);
    for (uint32_t i = 0; i < scan && !found; ++i) {
        if (!Read_Sector(src, uint64_t(part_start) + i, fsd)) break;
        found = Udf_Tag(fsd) == 256 && Udf_Tag_Valid(fsd, i);
    }
    // Without a match the serial is summed over sector 257 of the medium instead, and a failed
    // read there gives up on UDF.
    if (!found && !Read_Sector(src, 257, fsd)) return std::nullopt;
    TVolume_Info info;
    auto a = Lane_Sums(fsd.data(), fsd.size());
    info.Serial = uint32_t(a[3]) << 24 | uint32_t(a[2]) << 16 | uint32_t(a[1]) << 8 | a[0];
    info.Label = Udf_Dstring(pvd.data() + 24, 32);
    info.File_System = "UDF";
    // A bridge disc states its size in the ISO descriptor; a pure UDF image is as large as it is.
    TIso_Descriptors ds;
    if (Read_Iso_Descriptors(src, base, ds) && ds.Has_Primary)
        info.Total_Size = uint64_t(Le32(ds.Primary.data() + 80)) * Le16(ds.Primary.data() + 128);
    else
        info.Total_Size = src.Size();
    return info;
}

// ---- FAT12/16/32 ----

// Short names and labels are stored in the OEM code page; 437 is what the formatting tools write.
const uint16_t Cp437_High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string Fat_Label(const uint8_t* p) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        uint8_t c = p[i];
        if (i == 0 && c == 0x05) c = 0xE5; // 0xE5 as a first byte is stored as 0x05
        // ASCII bytes go in unchanged, and higher ones are looked up: 0x81 is entry 1 of the
        // table, U+00FC.
        if (c < 0x80)
            out += char(c);
        else
            Append_Utf8(out, Cp437_High[c - 0x80]);
    }
    Trim_Right(out);
    return out;
}

bool Fat_Label_Entry(const uint8_t* e) {
    uint8_t attr = e[11];
    // Parts of long names carry attribute 0x0F, which includes the volume bit 0x08, so they must
    // be ruled out by the exact value. A first byte of 0xE5 marks a deleted entry.
    return e[0] != 0xE5 && attr != 0x0F && (attr & 0x08) && !(attr & 0x10);
}

struct TFat_Geometry {
    uint32_t Bps = 0, Spc = 0, Reserved = 0, Fats = 0, Root_Entries = 0, Fat_Size = 0;
    uint64_t Total_Sectors = 0, Data_Start = 0, Clusters = 0;
    bool Fat32 = false;
    int Bits = 12;
    uint32_t Root_Cluster = 0;
    uint64_t Cluster_Bytes() const { return uint64_t(Bps) * Spc; }
    // Cluster numbers start at 2, so c must be at least 2. With Data_Start 100, Spc 8 and Bps 512,
    // cluster 5 lies at (100 + 3 * 8) * 512 = 63488.
    uint64_t Cluster_Offset(uint32_t c) const { return (Data_Start + uint64_t(c - 2) * Spc) * Bps; }
};

// Fills g from the boot sector and refuses values that no FAT volume can have. The later functions
// divide by these fields and size buffers from them, so g may be used only after this has returned
// true.
bool Fat_Geometry(const uint8_t* b, TFat_Geometry& g) {
    g.Bps = Le16(b + 0x0B);
    g.Spc = b[0x0D];
    g.Reserved = Le16(b + 0x0E);
    g.Fats = b[0x10];
    g.Root_Entries = Le16(b + 0x11);
    // A 16-bit count of zero means that the count is in the 32-bit field.
    g.Total_Sectors = Le16(b + 0x13) ? Le16(b + 0x13) : Le32(b + 0x20);
    // FAT32 leaves the 16-bit table size at zero and stores a 32-bit one.
    g.Fat32 = Le16(b + 0x16) == 0;
    g.Fat_Size = g.Fat32 ? Le32(b + 0x24) : Le16(b + 0x16);
    if (g.Bps != 512 && g.Bps != 1024 && g.Bps != 2048 && g.Bps != 4096) return false;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused.
    if (g.Spc == 0 || (g.Spc & (g.Spc - 1)) != 0) return false;
    if (g.Reserved == 0 || g.Fats == 0 || g.Fat_Size == 0) return false;
    if (b[0x15] != 0xF0 && b[0x15] < 0xF8) return false; // media descriptor

    // Rounded up to whole sectors: 500 entries of 32 bytes take 16000 bytes, which fill 31.25
    // sectors of 512 and so occupy 32.
    uint64_t root_sectors = (uint64_t(g.Root_Entries) * 32 + g.Bps - 1) / g.Bps;
    g.Data_Start = g.Reserved + uint64_t(g.Fats) * g.Fat_Size + root_sectors;
    // Must come before the subtraction below, which would wrap in unsigned arithmetic.
    if (g.Total_Sectors <= g.Data_Start) return false;
    g.Clusters = (g.Total_Sectors - g.Data_Start) / g.Spc;
    // Below FAT32 the entry width is not recorded but follows from the cluster count: 4084
    // clusters mean 12 bits, 4085 mean 16.
    g.Bits = g.Fat32 ? 32 : g.Clusters < 4085 ? 12 : 16;
    g.Root_Cluster = g.Fat32 ? Le32(b + 0x2C) : 0;
    // The table must be able to describe every cluster.
    uint64_t fat_bytes = uint64_t(g.Fat_Size) * g.Bps;
    // Two more entries than clusters, since entries 0 and 1 stand for none. A floppy with 2847
    // clusters needs 2849 * 12 = 34188 bits, and its table of 9 sectors holds 36864.
    if ((g.Clusters + 2) * g.Bits > fat_bytes * 8) return false;
    return true;
}

// Counts free clusters in the first FAT, reading it piecewise.
uint64_t Fat_Free_Clusters(TByte_Source& src, const TFat_Geometry& g) {
    uint64_t fat_off = uint64_t(g.Reserved) * g.Bps;
    uint64_t entries = g.Clusters + 2;
    uint64_t free = 0;
    if (g.Bits == 12) {
        std::vector<uint8_t> fat((entries * 3 + 1) / 2 + 1);
        if (!src.Read_At(fat_off, fat.data(), fat.size())) return 0;
        for (uint64_t c = 2; c < entries; ++c) {
            // Two entries share three bytes. Entry 2 starts at byte 3 and takes the low 12 bits of
            // the value there; entry 3 starts at byte 4 and takes the high 12.
            size_t i = c + c / 2;
            uint16_t v = Le16(&fat[i]);
            v = (c & 1) ? v >> 4 : v & 0xFFF;
            if (v == 0) ++free;
        }
        return free;
    }
    const uint32_t width = g.Bits / 8;
    std::vector<uint8_t> chunk(64 * 1024);
    // The chunk size divides evenly by 2 and by 4, so no entry is split between two reads.
    const uint64_t per_chunk = chunk.size() / width;
    for (uint64_t first = 0; first < entries; first += per_chunk) {
        uint64_t n = std::min(per_chunk, entries - first);
        // One failed read drops the whole count, so that a partial figure does not pass for the
        // free space.
        if (!src.Read_At(fat_off + first * width, chunk.data(), n * width)) return 0;
        for (uint64_t k = 0; k < n; ++k) {
            uint64_t c = first + k;
            if (c < 2) continue;
            // The top four bits of a FAT32 entry are reserved and do not belong to its value.
            uint32_t v = width == 2 ? Le16(&chunk[k * 2]) : (Le32(&chunk[k * 4]) & 0x0FFFFFFF);
            if (v == 0) ++free;
        }
    }
    return free;
}

// Gives the first label entry of the root folder, or nothing when there is none or a read fails;
// Identify_Fat then keeps the label of the boot sector.
std::optional<std::string> Fat_Root_Label(TByte_Source& src, const TFat_Geometry& g) {
    std::vector<uint8_t> buf;
    auto scan = [&](const std::vector<uint8_t>& dir, bool& ended) -> std::optional<std::string> {
        for (size_t i = 0; i + 32 <= dir.size(); i += 32) {
            const uint8_t* e = &dir[i];
            // A zero first byte means that no entry follows, so the rest of the chain is not read
            // either.
            if (e[0] == 0) {
                ended = true;
                return std::nullopt;
            }
            if (Fat_Label_Entry(e)) return Fat_Label(e);
        }
        return std::nullopt;
    };
    bool ended = false;
    // FAT12 and FAT16 keep the root folder in a fixed area right behind the tables, so one read
    // gets all of it.
    if (!g.Fat32) {
        buf.resize(size_t(g.Root_Entries) * 32);
        uint64_t off = (g.Reserved + uint64_t(g.Fats) * g.Fat_Size) * g.Bps;
        if (!src.Read_At(off, buf.data(), buf.size())) return std::nullopt;
        return scan(buf, ended);
    }
    // FAT32: the root folder is a cluster chain; a looping chain stops at the cluster count.
    buf.resize(g.Cluster_Bytes());
    uint64_t fat_off = uint64_t(g.Reserved) * g.Bps;
    uint32_t c = g.Root_Cluster;
    const uint64_t heap = g.Data_Start * g.Bps;
    // Counts the clusters the source has room for, which limits the walk when the boot sector
    // claims more than an image cut short contains.
    const uint64_t held = src.Size() > heap ? (src.Size() - heap) / g.Cluster_Bytes() : 0;
    for (uint64_t steps = 0; steps < std::min(g.Clusters, held) && c >= 2 && c < g.Clusters + 2; ++steps) {
        if (!src.Read_At(g.Cluster_Offset(c), buf.data(), buf.size())) return std::nullopt;
        if (auto l = scan(buf, ended)) return l;
        if (ended) return std::nullopt;
        uint8_t next[4];
        if (!src.Read_At(fat_off + uint64_t(c) * 4, next, 4)) return std::nullopt;
        c = Le32(next) & 0x0FFFFFFF;
    }
    return std::nullopt;
}

std::optional<TVolume_Info> Identify_Fat(TByte_Source& src, const uint8_t* b) {
    TFat_Geometry g;
    if (!Fat_Geometry(b, g)) return std::nullopt;
    const size_t sig = g.Fat32 ? 0x42 : 0x26;
    bool has_ext = b[sig] == 0x28 || b[sig] == 0x29;
    // Either mark is enough: a boot sector without the extended fields needs the 55 AA at its end
    // to be taken for FAT.
    if (!has_ext && !(b[510] == 0x55 && b[511] == 0xAA)) return std::nullopt;
    TVolume_Info info;
    info.File_System = g.Fat32 ? "FAT32" : "FAT";
    if (has_ext) {
        info.Serial = Le32(b + sig + 1);
        // Signature 0x28 is followed by a serial alone, 0x29 by a label as well.
        if (b[sig] == 0x29) {
            info.Label = Fat_Label(b + sig + 5);
            if (info.Label == "NO NAME") info.Label.clear();
        }
    }
    // Windows shows the label entry of the root folder; the boot sector's copy is often stale.
    if (auto l = Fat_Root_Label(src, g)) info.Label = *l;
    info.Total_Size = g.Clusters * g.Cluster_Bytes();
    info.Free_Space = Fat_Free_Clusters(src, g) * g.Cluster_Bytes();
    return info;
}

// ---- exFAT ----

std::optional<TVolume_Info> Identify_Exfat(TByte_Source& src, const uint8_t* b) {
    uint32_t bps_shift = b[0x6C], spc_shift = b[0x6D];
    // Sectors may have 512 to 4096 bytes and clusters at most 2^25 bytes. The upper limit on
    // bps_shift is tested first, so 25 - bps_shift cannot wrap.
    if (bps_shift < 9 || bps_shift > 12 || spc_shift > 25 - bps_shift) return std::nullopt;
    TVolume_Info info;
    info.File_System = "exFAT";
    info.Serial = Le32(b + 0x64);
    const uint64_t bps = 1ull << bps_shift, cluster = bps << spc_shift;
    const uint64_t fat_off = uint64_t(Le32(b + 0x50)) * bps, heap = uint64_t(Le32(b + 0x58)) * bps;
    const uint32_t clusters = Le32(b + 0x5C);
    info.Total_Size = uint64_t(clusters) * cluster;

    auto next_cluster = [&](uint32_t c) -> uint32_t {
        uint8_t v[4];
        // A failed read is given back as the end-of-chain mark of exFAT, so the loops need no
        // error path of their own.
        return src.Read_At(fat_off + uint64_t(c) * 4, v, 4) ? Le32(v) : 0xFFFFFFFF;
    };
    auto valid = [&](uint32_t c) { return c >= 2 && uint64_t(c) < uint64_t(clusters) + 2; };

    if (cluster > src.Size()) return info; // a damaged boot sector: no label, no free space
    // Chains are followed at most once round the clusters the image really holds.
    const uint64_t held = src.Size() > heap ? (src.Size() - heap) / cluster : 0;
    const uint64_t max_steps = std::min<uint64_t>(clusters, held);
    uint32_t bitmap_first = 0;
    uint64_t bitmap_len = 0;
    std::vector<uint8_t> buf(cluster);
    uint32_t c = Le32(b + 0x60);
    bool ended = false;
    for (uint64_t steps = 0; steps < max_steps && valid(c) && !ended; ++steps) {
        if (!src.Read_At(heap + uint64_t(c - 2) * cluster, buf.data(), buf.size())) break;
        for (size_t i = 0; i + 32 <= buf.size(); i += 32) {
            const uint8_t* e = &buf[i];
            if (e[0] == 0) {
                ended = true;
                break;
            }
            // The count in the entry is capped at 11 units, whose 22 bytes stay inside the 32 of
            // the entry.
            if (e[0] == 0x83) info.Label = Utf16_To_Utf8(e + 2, std::min<uint8_t>(e[1], 11), false);
            // The first bitmap entry is kept, and later ones are passed over.
            if (e[0] == 0x81 && bitmap_first == 0) {
                bitmap_first = Le32(e + 20);
                bitmap_len = Le64(e + 24);
            }
        }
        c = next_cluster(c);
    }

    // Free space from the allocation bitmap: one bit per cluster.
    if (valid(bitmap_first) && bitmap_len >= (uint64_t(clusters) + 7) / 8) {
        uint64_t used = 0, bits_left = clusters;
        c = bitmap_first;
        for (uint64_t steps = 0; steps < max_steps && valid(c) && bits_left > 0; ++steps) {
            if (!src.Read_At(heap + uint64_t(c - 2) * cluster, buf.data(), buf.size())) {
                // Leaves a remainder that is not zero, so the test after the loop keeps Free_Space
                // at 0 instead of using a partial count.
                bits_left = UINT64_MAX;
                break;
            }
            for (size_t i = 0; i < buf.size() && bits_left > 0; ++i) {
                uint8_t v = buf[i];
                // Bits past the last cluster do not count. With 10 clusters the second byte has 2
                // bits left and is masked with 0x03.
                if (bits_left < 8) v &= uint8_t((1u << bits_left) - 1);
                used += std::popcount(v);
                bits_left -= std::min<uint64_t>(8, bits_left);
            }
            c = next_cluster(c);
        }
        if (bits_left == 0) info.Free_Space = (uint64_t(clusters) - used) * cluster;
    }
    return info;
}

// ---- NTFS ----

std::string Ntfs_Volume_Name(TByte_Source& src, const uint8_t* b, uint64_t bps, uint64_t cluster) {
    int8_t per = int8_t(b[0x40]);
    // A positive value counts clusters, a negative one is a power of two in bytes: 0xF6 is -10, so
    // a record has 1024 bytes.
    uint64_t rec_size = per > 0 ? uint64_t(per) * cluster : (per >= -31 && per < 0 ? 1ull << -per : 0);
    if (rec_size < 512 || rec_size > 65536) return {};
    uint64_t mft = Le64(b + 0x30);
    // Comparing by division keeps mft * cluster within the source size, so the product cannot
    // wrap. The caller must pass a cluster size above zero.
    if (mft > src.Size() / cluster) return {};
    std::vector<uint8_t> r(rec_size);
    // $Volume is record 3; the first records of the MFT are always contiguous.
    if (!src.Read_At(mft * cluster + 3 * rec_size, r.data(), r.size())) return {};
    if (std::memcmp(r.data(), "FILE", 4) != 0) return {};
    // Undo the update sequence: the last two bytes of every sector were swapped out.
    uint16_t usa = Le16(&r[4]), usa_count = Le16(&r[6]);
    if (usa_count == 0 || size_t(usa) + size_t(usa_count) * 2 > r.size()) return {};
    // Entry 0 is the check value, so the saved bytes start at entry 1. With sectors of 512 bytes,
    // entry 1 goes back to bytes 510 and 511, entry 2 to 1022 and 1023. This has to be done before
    // the attributes are walked, as they may lie across a sector end.
    for (uint32_t i = 1; i < usa_count; ++i) {
        size_t end = size_t(i) * bps - 2;
        if (bps < 512 || end + 2 > r.size()) break;
        r[end] = r[usa + 2 * i];
        r[end + 1] = r[usa + 2 * i + 1];
    }
    size_t off = Le16(&r[0x14]);
    while (off + 24 <= r.size()) {
        uint32_t type = Le32(&r[off]), len = Le32(&r[off + 4]);
        // An attribute shorter than its 24-byte header would stop the walk from advancing, and a
        // longer one than the rest of the record would lead outside it.
        if (type == 0xFFFFFFFF || len < 24 || len > r.size() - off) break;
        if (type == 0x60 && r[off + 8] == 0) { // resident $VOLUME_NAME
            uint32_t vlen = Le32(&r[off + 0x10]);
            uint16_t voff = Le16(&r[off + 0x14]);
            // voff is checked first, so that len - voff cannot wrap. Both count from the start of
            // the attribute, and vlen is in bytes, two to a unit.
            if (voff <= len && vlen <= len - voff) return Utf16_To_Utf8(&r[off + voff], vlen / 2, false);
            break;
        }
        off += len;
    }
    return {};
}

std::optional<TVolume_Info> Identify_Ntfs(TByte_Source& src, const uint8_t* b) {
    uint64_t bps = Le16(b + 0x0B);
    uint8_t spc_raw = b[0x0D];
    // Values above 0x80 are negative exponents: 0xF4 stands for 2^12 = 4096 sectors. Exponents
    // over 20 give 0, which the next line refuses.
    uint64_t spc = spc_raw > 0x80 ? (256 - spc_raw <= 20 ? 1ull << (256 - spc_raw) : 0) : spc_raw;
    if (bps < 256 || bps > 4096 || (bps & (bps - 1)) != 0 || spc == 0) return std::nullopt;
    TVolume_Info info;
    info.File_System = "NTFS";
    // The boot sector holds 64 bits; the low half is the serial number Windows shows.
    info.Serial = uint32_t(Le64(b + 0x48));
    uint64_t sectors = Le64(b + 0x28);
    info.Total_Size = sectors <= UINT64_MAX / bps ? sectors * bps : 0;
    // A name that cannot be read leaves the label empty, and the volume still counts as NTFS.
    info.Label = Ntfs_Volume_Name(src, b, bps, bps * spc);
    return info;
}

} // namespace

// UDF goes before ISO 9660 because a bridge disc carries both and would otherwise be reported as
// CDFS. FAT comes last, since it is told by plausible values rather than by a name at byte 3. Once
// the exFAT or NTFS name matches, that probe's answer is final, even an empty one.
std::optional<TVolume_Info> Identify_Volume(TByte_Source& src, uint64_t session_start_sector) {
    if (auto v = Identify_Udf(src, session_start_sector)) return v;
    if (auto v = Identify_Iso(src, session_start_sector)) return v;
    uint8_t boot[512];
    if (!src.Read_At(0, boot, sizeof boot)) return std::nullopt;
    if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0) return Identify_Exfat(src, boot);
    if (std::memcmp(boot + 3, "NTFS    ", 8) == 0) return Identify_Ntfs(src, boot);
    return Identify_Fat(src, boot);
}

std::string Serial_Str(uint32_t serial) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", serial);
    return buf;
}

} // namespace zavrin
