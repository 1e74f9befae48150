// Rock Ridge entries of a directory record: names in pieces and across continuation areas, links,
// modes, relocated folders, and damaged or looping entries.

#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Format.h"
#include "reading/U_CD_Rock_Ridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes Entry(const char* sig, const TBytes& body) {
    TBytes e{uint8_t(sig[0]), uint8_t(sig[1]), uint8_t(4 + body.size()), 1};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}
TBytes Nm(uint8_t flags, const std::string& piece) {
    TBytes body{flags};
    body.insert(body.end(), piece.begin(), piece.end());
    return Entry("NM", body);
}
TBytes Le_Be(uint32_t v) {
    return {uint8_t(v),       uint8_t(v >> 8),  uint8_t(v >> 16), uint8_t(v >> 24),
            uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),  uint8_t(v)};
}
TBytes Ce(uint32_t block, uint32_t offset, uint32_t size) {
    TBytes body = Le_Be(block);
    for (uint32_t v : {offset, size}) {
        const TBytes b = Le_Be(v);
        body.insert(body.end(), b.begin(), b.end());
    }
    return Entry("CE", body);
}
TBytes Join(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TRock_Ridge_Info Read(const TBytes& area, TBytes medium = TBytes(4 * Iso_Sector)) {
    auto src = Memory_Source(std::move(medium));
    uint64_t reads_left = 1000;
    return Read_Rock_Ridge({area.data(), area.size()}, 0, *src, reads_left);
}

TEST(Rock_Ridge, NamesLinksAndModes) {
    // A name in two pieces, the second in a continuation area in sector 2.
    TBytes medium(4 * Iso_Sector);
    const TBytes rest = Nm(0, "resolution.mod");
    std::copy(rest.begin(), rest.end(), medium.begin() + 2 * Iso_Sector + 100);
    const TBytes px = Entry("PX", Join({Le_Be(0100755), Le_Be(1), Le_Be(0), Le_Be(0)}));
    TRock_Ridge_Info info = Read(Join({px, Nm(1, "915"), Ce(2, 100, uint32_t(rest.size()))}), medium);
    EXPECT_EQ(info.Name.value_or("-"), "915resolution.mod");
    EXPECT_EQ(info.Mode.value_or(0), 0100755u);
    EXPECT_FALSE(info.Link);

    // "/usr/lib" and "../x/y", the last component in pieces across two SL entries.
    const TBytes abs = Entry("SL", {0, 8, 0, 0, 3, 'u', 's', 'r', 0, 3, 'l', 'i', 'b'});
    EXPECT_EQ(Read(abs).Link.value_or("-"), "/usr/lib");
    const TBytes rel1 = Entry("SL", {1, 4, 0, 0, 1, 'x', 1, 1, 'y'});
    const TBytes rel2 = Entry("SL", {0, 0, 2, 'z', 'z'});
    EXPECT_EQ(Read(Join({rel1, rel2})).Link.value_or("-"), "../x/yzz");

    // Names of "." and ".." give no name; a relocated folder and its stand-in are told.
    EXPECT_FALSE(Read(Nm(2, "")).Name);
    EXPECT_TRUE(Read(Entry("RE", {})).Relocated);
    EXPECT_EQ(Read(Entry("CL", Le_Be(77))).Child_Extent.value_or(0), 77u);
}

TEST(Rock_Ridge, DamagedAndLoopingEntriesEndTheRecord) {
    // A continuation area that points at itself is followed a bounded number of times.
    TBytes medium(4 * Iso_Sector);
    const TBytes loop = Join({Nm(1, "a"), Ce(1, 0, 0)});
    TBytes self = loop;
    const TBytes ce = Ce(1, 0, uint32_t(loop.size()));
    std::copy(ce.begin(), ce.end(), self.end() - ptrdiff_t(ce.size()));
    std::copy(self.begin(), self.end(), medium.begin() + Iso_Sector);
    const TRock_Ridge_Info looped = Read(Join({Nm(1, "x"), Ce(1, 0, uint32_t(self.size()))}), medium);
    EXPECT_EQ(looped.Name.value_or("-"), "x" + std::string(Max_Continuations, 'a'));

    // An entry longer than the area, a length below 4, a continuation past the medium or beyond
    // its sector: what came before stays, nothing is read out of bounds.
    TBytes cut = Nm(0, "kept");
    const TBytes tail = Nm(0, "lost");
    cut.insert(cut.end(), tail.begin(), tail.end() - 1);
    EXPECT_EQ(Read(cut).Name.value_or("-"), "kept");
    EXPECT_EQ(Read(Join({Nm(0, "kept"), TBytes{'N', 'M', 2, 1}, Nm(0, "lost")})).Name.value_or("-"), "kept");
    EXPECT_EQ(Read(Join({Nm(1, "kept"), Ce(4000, 0, 100)})).Name.value_or("-"), "kept");
    EXPECT_EQ(Read(Join({Nm(1, "kept"), Ce(1, 5000, 100)})).Name.value_or("-"), "kept");
    EXPECT_FALSE(Read({}).Name);
}

TEST(Rock_Ridge, StartsWithTheRootsSpEntry) {
    const TBytes sp = Entry("SP", {0xBE, 0xEF, 0});
    EXPECT_EQ(Rock_Ridge_Skip({sp.data(), sp.size()}).value_or(99), 0u);
    const TBytes wrong = Entry("SP", {0xBE, 0xEE, 0});
    EXPECT_FALSE(Rock_Ridge_Skip({wrong.data(), wrong.size()}));
    EXPECT_FALSE(Rock_Ridge_Skip({sp.data(), 5}));
}

} // namespace
} // namespace zavrin
