#pragma once
// Helpers shared by the volume and ISO reader tests: fixture images, a small ISO 9660 writer for
// hand-made directory records, and a walker that lists a whole medium.

#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Medium.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace zavrin::test {

inline std::vector<uint8_t> Gunzip_Fixture(const std::string& name) {
    std::string path = std::string(ZAVRIN_FIXTURES) + "/" + name + ".gz";
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

// The image read by its ISO 9660 (or Joliet) names: its Rock Ridge entries are switched off by
// spoiling the SP entry that starts them.
inline std::vector<uint8_t> Without_Rock_Ridge(std::vector<uint8_t> bytes) {
    const uint8_t sp[] = {'S', 'P', 7, 1, 0xBE, 0xEF};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(sp), std::end(sp));
    if (at != bytes.end()) at[0] = 'X';
    return bytes;
}

struct TWalk_Entry {
    std::string Path; // "/a/b"
    TMedium_Entry Entry;
};

// Depth first, one open listing per level, as the scan does. Stops after max_entries.
inline std::vector<TWalk_Entry> Walk(TMedium_Reader& reader, size_t max_entries = 1000000) {
    std::vector<TWalk_Entry> out;
    struct TLevel {
        std::unique_ptr<TFolder_Listing> Listing;
        std::string Path;
    };
    std::vector<TLevel> stack;
    auto root = reader.Open_Root();
    if (!root) return out;
    stack.push_back({std::move(root), ""});
    TMedium_Entry e;
    while (!stack.empty() && out.size() < max_entries) {
        TLevel& top = stack.back();
        if (!top.Listing->Next(e)) {
            stack.pop_back();
            continue;
        }
        std::string path = top.Path + "/" + e.Name;
        out.push_back({path, e});
        if (e.Is_Folder)
            if (auto sub = top.Listing->Open_Folder(e)) stack.push_back({std::move(sub), path});
    }
    return out;
}

// A hand-made ISO 9660 image: volume descriptors and directory records placed in chosen sectors.
struct TIso_Record {
    std::string Name; // raw bytes as recorded (for Joliet: UCS-2 BE already)
    uint32_t Extent = 0;
    uint32_t Size = 0;
    uint8_t Flags = 0;
    std::array<uint8_t, 7> Date{126, 1, 2, 3, 4, 5, 0}; // 2026-01-02 03:04:05 GMT
};

class TIso_Image {
public:
    std::vector<uint8_t> Bytes;

    explicit TIso_Image(uint32_t sectors) : Bytes(size_t(sectors) * 2048) {}

    uint8_t* Sector(uint32_t s) {
        if ((size_t(s) + 1) * 2048 > Bytes.size()) Bytes.resize((size_t(s) + 1) * 2048);
        return Bytes.data() + size_t(s) * 2048;
    }

    static void Put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    static void Put32_Both(uint8_t* p, uint32_t v) {
        Put32(p, v);
        for (int i = 0; i < 4; ++i) p[4 + i] = uint8_t(v >> (24 - 8 * i));
    }

    // type 1 primary, type 2 with joliet=true a Joliet descriptor.
    void Descriptor(uint32_t sector, uint8_t type, const std::string& label_bytes, uint32_t root_extent,
                    uint32_t root_size, bool joliet = false) {
        uint8_t* d = Sector(sector);
        d[0] = type;
        std::memcpy(d + 1, "CD001", 5);
        d[6] = 1;
        std::memset(d + 40, ' ', 32);
        if (joliet)
            for (int i = 0; i < 32; i += 2) d[40 + i] = 0, d[41 + i] = ' ';
        std::memcpy(d + 40, label_bytes.data(), std::min<size_t>(32, label_bytes.size()));
        Put32_Both(d + 80, uint32_t(Bytes.size() / 2048));
        d[128] = 0x00, d[129] = 0x08; // 2048 bytes per block
        if (joliet) d[88] = 0x25, d[89] = 0x2F, d[90] = 0x45;
        TIso_Record root{std::string(1, '\0'), root_extent, root_size, 2};
        Write_Record(d + 156, root);
    }
    void Terminator(uint32_t sector) {
        uint8_t* d = Sector(sector);
        d[0] = 255;
        std::memcpy(d + 1, "CD001", 5);
        d[6] = 1;
    }

    static size_t Record_Len(const TIso_Record& r) {
        size_t len = 33 + r.Name.size();
        return len + (len & 1);
    }
    static void Write_Record(uint8_t* p, const TIso_Record& r) {
        size_t len = Record_Len(r);
        std::memset(p, 0, len);
        p[0] = uint8_t(len);
        Put32_Both(p + 2, r.Extent);
        Put32_Both(p + 10, r.Size);
        std::memcpy(p + 18, r.Date.data(), 7);
        p[25] = r.Flags;
        p[32] = uint8_t(r.Name.size());
        std::memcpy(p + 33, r.Name.data(), r.Name.size());
    }

    // Writes "." and ".." followed by the records, moving to the next sector when one does not fit.
    // Returns the directory's size in bytes.
    uint32_t Directory(uint32_t extent, uint32_t parent, const std::vector<TIso_Record>& recs) {
        std::vector<TIso_Record> all{{std::string(1, '\0'), extent, 0, 2},
                                     {std::string(1, '\1'), parent, 0, 2}};
        all.insert(all.end(), recs.begin(), recs.end());
        uint32_t sector = extent;
        size_t pos = 0;
        for (const auto& r : all) {
            if (pos + Record_Len(r) > 2048) ++sector, pos = 0;
            Write_Record(Sector(sector) + pos, r);
            pos += Record_Len(r);
        }
        uint32_t size = (sector - extent + 1) * 2048;
        Put32_Both(Sector(extent) + 10, size);
        return size;
    }
};

} // namespace zavrin::test
