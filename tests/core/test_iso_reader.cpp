/*
 * Feeds ISO 9660 images to the reader and compares the listing it walks out with fixed paths,
 * names, sizes, dates and attributes. The images come from packed fixtures, from sectors built in
 * memory, or from xorriso when it is installed. A built image needs its folder sectors, a
 * descriptor pointing at the root folder and a terminator; its bytes then go through Walk_Image,
 * which opens a reader over them and returns the entries in walk order. Damaged, looping and
 * oversized images take the same path, and there the point is that the walk ends.
 */
#include "Test_Support.h"
#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Volume_Id.h"
#include "volume_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <unistd.h>

using namespace zavrin;
using namespace zavrin::test;
namespace fs = std::filesystem;

namespace {

// Joliet stores names as big-endian 16-bit units, so the high byte goes first: Ё (U+0401) becomes
// 04 01. A character beyond 16 bits is already two units in the u16string and gives four bytes.
std::string Ucs2(const std::u16string& s) {
    std::string out;
    for (char16_t ch : s) out += char(ch >> 8), out += char(ch & 0xFF);
    return out;
}

// Walk order is lost here and a repeated path keeps its last entry. Reading a missing path with []
// inserts a default entry, so an absent file shows up as a wrong value; check count first where
// that would mislead.
std::map<std::string, TMedium_Entry> By_Path(const std::vector<TWalk_Entry>& walk) {
    std::map<std::string, TMedium_Entry> m;
    for (const auto& w : walk) m[w.Path] = w.Entry;
    return m;
}

std::vector<std::string> Paths(const std::vector<TWalk_Entry>& walk) {
    std::vector<std::string> p;
    for (const auto& w : walk) p.push_back(w.Path);
    return p;
}

// An image with one root folder at sector 20 holding the given records; Joliet when joliet is set.
TIso_Image Single_Folder_Image(const std::vector<TIso_Record>& recs, bool joliet, uint32_t sectors = 40) {
    // The root is its own parent, hence sector 20 twice. The size returned by Directory goes into
    // the descriptors, so a folder that fills several sectors is still read to its end.
    TIso_Image img(sectors);
    uint32_t size = img.Directory(20, 20, recs);
    img.Descriptor(16, 1, "SYNTH", 20, size);
    // Both descriptors point at the same folder, so the records must already hold names in the
    // encoding of the tree under test: UCS-2 bytes when joliet is set, plain ones otherwise.
    if (joliet) img.Descriptor(17, 2, Ucs2(u"SYNTH"), 20, size, true);
    // Descriptors sit in consecutive sectors from 16, and the terminator takes the next one: 18
    // after two descriptors, 17 after one.
    img.Terminator(joliet ? 18 : 17);
    return img;
}

// An image that does not open gives the same empty list as an empty disc, so callers have to check
// the size before they index into the result.
std::vector<TWalk_Entry> Walk_Image(const std::vector<uint8_t>& bytes, size_t max_entries = 1000000) {
    auto r = Open_Iso_Medium(Memory_Source(bytes));
    if (!r) return {};
    return Walk(*r, max_entries);
}

TEST(Iso_Reader, FixturesListJolietTreeInDirectoryOrder) {
    auto r = Open_Iso_Medium(Memory_Source(Gunzip_Fixture("joliet_only.iso")));
    ASSERT_NE(r, nullptr);
    auto walk = Walk(*r);
    const std::vector<std::string> expected = {
        "/.hidden_dir",     "/.hidden_dir/inner.txt",
        "/.hidden_file",    "/Docs",
        "/Docs/Sub Folder", "/Docs/Sub Folder/a long file name with spaces.txt",
        "/Docs/emoji_", // the authoring tool cut the name there
        "/EmptyDir",        "/readme.txt",
        "/readonly.txt",    "/Фото",
        "/Фото/日本語",     "/Фото/日本語/ファイル名.txt"};
    EXPECT_EQ(Paths(walk), expected);
    auto m = By_Path(walk);
    EXPECT_EQ(m["/readme.txt"].Size, 6u);
    EXPECT_EQ(m["/readme.txt"].Mtime, 981173106); // 2001-02-03 04:05:06 UTC
    // Attributes are Windows bits: 1 is read-only, 2 hidden and 16 folder. Files on a disc are
    // read-only, while folders carry just the folder bit.
    EXPECT_EQ(m["/readme.txt"].Attr, 1);
    EXPECT_EQ(m["/Docs/Sub Folder"].Mtime, 946684798); // 1999-12-31 23:59:58 UTC
    EXPECT_TRUE(m["/Docs/Sub Folder"].Is_Folder);
    EXPECT_EQ(m["/Docs/Sub Folder"].Attr, 16);
    EXPECT_EQ(m["/Docs/Sub Folder"].Size, 0u);
    EXPECT_EQ(m["/Фото/日本語/ファイル名.txt"].Size, 8u);

    // A second walk over the same reader gives the same listing.
    EXPECT_EQ(Paths(Walk(*r)), expected);

    // The bridge disc and the plain image carry Rock Ridge names, which are read before Joliet's
    // as a mounted disc shows them: the emoji is whole there.
    std::vector<std::string> rock = expected;
    std::replace(rock.begin(), rock.end(), std::string("/Docs/emoji_"),
                 std::string("/Docs/emoji_\xF0\x9F\x98\x80.txt"));
    // Records are ordered by the names stored in the directory itself, which need not match the
    // order of the Joliet names. Sorting both sides compares the set of paths alone.
    std::sort(rock.begin(), rock.end());
    for (const char* fixture : {"udf_bridge.iso", "plain.iso"}) {
        std::vector<std::string> paths = Paths(Walk_Image(Gunzip_Fixture(fixture)));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, rock) << fixture;
    }
}

TEST(Iso_Reader, NotIsoGivesNull) {
    EXPECT_EQ(Open_Iso_Medium(Memory_Source(Gunzip_Fixture("fat12.img"))), nullptr);
    EXPECT_EQ(Open_Iso_Medium(Memory_Source({})), nullptr);
    EXPECT_EQ(Open_Iso_Medium(nullptr), nullptr);
}

// The version suffix goes first and then a trailing dot: README.;1 becomes README. and then
// README. In Joliet names a surrogate pair joins into one character, and half a pair turns into
// U+FFFD, the bytes EF BF BD.
TEST(Iso_Reader, NamesAsWindowsShowsThem) {
    struct TCase {
        std::string Recorded;
        bool Joliet;
        std::string Shown;
    };
    const TCase cases[] = {
        {"FILE.TXT;1", false, "FILE.TXT"},
        {"README.;1", false, "README"},
        {"README.", false, "README"},
        {"DIR", false, "DIR"},
        {Ucs2(u"😀 smile.txt;1"), true, "😀 smile.txt"},
        {Ucs2(u"Ёлка"), true, "Ёлка"},
        {Ucs2(u"中文.doc;1"), true, "中文.doc"},
        {Ucs2(u"noext.;1"), true, "noext"},
        {Ucs2(u"a.b.c"), true, "a.b.c"},
        {Ucs2(std::u16string(1, char16_t(0xD800)) + u"x"), true, "\xEF\xBF\xBDx"}, // lone surrogate
    };
    for (const auto& c : cases) {
        auto walk = Walk_Image(Single_Folder_Image({{c.Recorded, 30, 1}}, c.Joliet).Bytes);
        ASSERT_EQ(walk.size(), 1u) << c.Shown;
        EXPECT_EQ(walk[0].Entry.Name, c.Shown);
    }
}

TEST(Iso_Reader, AttributesAndHiddenBit) {
    // The last field holds the record's flags: bit 0 is hidden and bit 1 is folder, so HIDDIR has
    // 3.
    auto img = Single_Folder_Image({{"PLAIN.TXT;1", 30, 5, 0},
                                    {"HIDDEN.TXT;1", 30, 5, 1},
                                    {"HIDDIR", 21, 2048, 3},
                                    {"DIR", 22, 2048, 2}},
                                   false);
    // Both folders need a readable sector of their own. They stay empty, so the walk gives the
    // four root entries and nothing else.
    img.Directory(21, 20, {});
    img.Directory(22, 20, {});
    auto walk = Walk_Image(img.Bytes);
    ASSERT_EQ(walk.size(), 4u);
    // In walk order: read-only, read-only plus hidden (1 + 2), folder plus hidden (16 + 2),
    // folder.
    const int attrs[] = {1, 3, 18, 16};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(walk[i].Entry.Attr, attrs[i]) << walk[i].Path;
    EXPECT_TRUE(walk[2].Entry.Is_Folder);
    // The record says 2048, but that is the length of the folder's own listing and is not reported
    // as a size.
    EXPECT_EQ(walk[2].Entry.Size, 0u);
}

TEST(Iso_Reader, MultiExtentFileIsOneEntryWithFullSize) {
    // Flag 0x80 says that the next record continues the same file. Each part starts where the one
    // before ends, part / 2048 = 2097151 sectors later. The data lies far outside the 40-sector
    // image, so the size has to come from the records alone.
    const uint32_t part = 0xFFFFF800u; // the largest 2048-aligned 32-bit size
    auto img = Single_Folder_Image({{"BIG.ISO;1", 100, part, 0x80},
                                    {"BIG.ISO;1", 100 + part / 2048, part, 0x80},
                                    {"BIG.ISO;1", 100 + 2 * (part / 2048), 12345, 0},
                                    {"AFTER.TXT;1", 30, 7, 0}},
                                   false);
    auto walk = Walk_Image(img.Bytes);
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0].Entry.Name, "BIG.ISO");
    // The sum is 8589942841, which does not fit 32 bits; the ull keeps the expected value from
    // wrapping as well.
    EXPECT_EQ(walk[0].Entry.Size, 2ull * part + 12345);
    EXPECT_EQ(walk[1].Entry.Name, "AFTER.TXT");
    EXPECT_EQ(walk[1].Entry.Size, 7u);

    // A directory that ends inside a multi-extent chain still yields the file.
    auto cut = Single_Folder_Image({{"CUT.ISO;1", 100, part, 0x80}}, false);
    auto walk2 = Walk_Image(cut.Bytes);
    ASSERT_EQ(walk2.size(), 1u);
    EXPECT_EQ(walk2[0].Entry.Size, part);
}

TEST(Iso_Reader, RecordedDatesWithGmtOffset) {
    struct TCase {
        // Years since 1900, month, day, hour, minute, second, and the offset from GMT in signed
        // quarter hours.
        std::array<uint8_t, 7> Date;
        bool Valid;
        int64_t Mtime;
    };
    // The recorded time is local, so the offset is subtracted: 8 quarters are two hours, taking
    // off 7200 seconds, and -20 quarters add five hours. The 1970 row shows that 0 is a real time,
    // which is why validity has a flag of its own.
    const TCase cases[] = {
        {{126, 1, 2, 3, 4, 5, 0}, true, 1767323045},                       // 2026-01-02 03:04:05 GMT
        {{126, 1, 2, 3, 4, 5, 8}, true, 1767323045 - 2 * 3600},            // at GMT+2
        {{126, 1, 2, 3, 4, 5, uint8_t(-20)}, true, 1767323045 + 5 * 3600}, // at GMT-5
        {{70, 1, 1, 0, 0, 0, 0}, true, 0},
        {{100, 2, 29, 12, 0, 0, 0}, true, 951825600}, // 2000 was a leap year
        {{101, 2, 29, 12, 0, 0, 0}, false, 0},
        {{0, 0, 0, 0, 0, 0, 0}, false, 0},
        {{126, 13, 1, 0, 0, 0, 0}, false, 0},
        {{126, 1, 1, 24, 0, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        TIso_Record rec{"F.TXT;1", 30, 1};
        rec.Date = c.Date;
        auto walk = Walk_Image(Single_Folder_Image({rec}, false).Bytes);
        ASSERT_EQ(walk.size(), 1u);
        EXPECT_EQ(walk[0].Entry.Mtime_Valid, c.Valid) << int(c.Date[0]) << "-" << int(c.Date[1]);
        // For a bad date the table's 0 is only a filler, and Mtime is left unchecked.
        if (c.Valid) {
            EXPECT_EQ(walk[0].Entry.Mtime, c.Mtime) << int(c.Date[0]) << "-" << int(c.Date[1]);
        }
    }
}

// A record takes 33 bytes plus its 35-byte name, 68 in all, so 30 fit in a 2048-byte sector and 8
// bytes stay over. The reader must skip that gap and go on in the next sector instead of taking it
// for the end of the folder.
TEST(Iso_Reader, RecordsNeverCrossSectorBoundaries) {
    std::vector<TIso_Record> recs;
    for (int i = 0; i < 150; ++i)
        recs.push_back({"FILE_WITH_A_LONGISH_NAME_" + std::to_string(1000 + i) + ".TXT;1", 30, uint32_t(i)});
    auto img = Single_Folder_Image(recs, false);
    auto walk = Walk_Image(img.Bytes);
    ASSERT_EQ(walk.size(), 150u);
    // Each size equals the record's index, so a lost, repeated or swapped record shows at once.
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(walk[i].Entry.Name, "FILE_WITH_A_LONGISH_NAME_" + std::to_string(1000 + i) + ".TXT");
        EXPECT_EQ(walk[i].Entry.Size, uint64_t(i));
    }
}

// A chain of 5000 folders, one sector each from sector 20 on, would strain the stack of a reader
// that calls itself for each level.
TEST(Iso_Reader, DeepTreesNeedNoRecursion) {
    const uint32_t depth = 5000;
    TIso_Image img(depth + 30);
    for (uint32_t d = 0; d < depth; ++d) {
        uint32_t ext = 20 + d;
        std::vector<TIso_Record> recs;
        if (d + 1 < depth)
            recs.push_back({"D", ext + 1, 2048, 2});
        else
            recs.push_back({"LEAF.TXT;1", 30, 3});
        img.Directory(ext, d == 0 ? ext : ext - 1, recs);
    }
    img.Descriptor(16, 1, "DEEP", 20, 2048);
    img.Terminator(17);
    auto walk = Walk_Image(img.Bytes);
    ASSERT_EQ(walk.size(), depth);
    EXPECT_EQ(walk.back().Entry.Name, "LEAF.TXT");
    // The 4999 folders add "/D", two characters each, and "/LEAF.TXT" adds nine: 10007 in all.
    EXPECT_EQ(walk.back().Path.size(), 2 * (depth - 1) + 9);
}

TEST(Iso_Reader, LoopingAndSharedExtentsEndTheWalk) {
    // A folder pointing at the root, one at itself, and one at its parent.
    TIso_Image img(40);
    uint32_t root = img.Directory(20, 20, {{"UP", 20, 2048, 2}, {"SUB", 21, 2048, 2}});
    img.Directory(21, 20, {{"SELF", 21, 2048, 2}, {"PARENT", 20, 2048, 2}, {"F.TXT;1", 30, 1}});
    img.Descriptor(16, 1, "LOOP", 20, root);
    img.Terminator(17);
    auto walk = Walk_Image(img.Bytes);
    // A folder that leads back to a sector already on its own path is listed but not entered, so
    // UP, SELF and PARENT have no children.
    EXPECT_EQ(Paths(walk),
              (std::vector<std::string>{"/UP", "/SUB", "/SUB/SELF", "/SUB/PARENT", "/SUB/F.TXT"}));

    // Thirty levels, each holding two names for the next level: 2^30 paths, read within a budget.
    TIso_Image bomb(80);
    for (uint32_t d = 0; d < 30; ++d)
        bomb.Directory(20 + d, 20 + (d ? d - 1 : 0), {{"A", 21 + d, 2048, 2}, {"B", 21 + d, 2048, 2}});
    bomb.Directory(50, 49, {{"F.TXT;1", 30, 1}});
    bomb.Descriptor(16, 1, "BOMB", 20, 2048);
    bomb.Terminator(17);
    auto walk2 = Walk_Image(bomb.Bytes);
    // Reading each shared folder once would give 61 entries, two names on each of 30 levels plus
    // the file. The bounds are loose, so another way of limiting the walk passes too, provided it
    // gets past the first levels and stops early.
    EXPECT_GT(walk2.size(), 30u);
    EXPECT_LT(walk2.size(), 10000u);
}

TEST(Iso_Reader, AbsurdExtentsAndSizesReturnCleanly) {
    // FAR starts beyond the image, so it is listed without children. HUGE starts at a real folder
    // but claims almost 4 GB, so entries after IN.TXT are tolerated; that is why the count is a
    // minimum and the last file is taken from the back.
    auto img = Single_Folder_Image({{"FAR", 0xFFFFFFF0u, 2048, 2},
                                    {"HUGE", 21, 0xFFFFFFFFu, 2},
                                    {"BIGFILE;1", 0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
                                   false);
    img.Directory(21, 20, {{"IN.TXT;1", 30, 1}});
    auto walk = Walk_Image(img.Bytes);
    ASSERT_GE(walk.size(), 4u);
    EXPECT_EQ(walk[0].Path, "/FAR");
    EXPECT_EQ(walk[1].Path, "/HUGE");
    EXPECT_EQ(walk[2].Path, "/HUGE/IN.TXT");
    EXPECT_EQ(walk.back().Path, "/BIGFILE");
    EXPECT_EQ(walk.back().Entry.Size, 0xFFFFFFFFu);

    // A root beyond the end of the image cannot be listed.
    TIso_Image bad_root(30);
    bad_root.Descriptor(16, 1, "BAD", 5000, 2048);
    bad_root.Terminator(17);
    auto r = Open_Iso_Medium(Memory_Source(bad_root.Bytes));
    // The descriptors are readable, so opening succeeds; the bad root shows only when it is asked
    // for.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Open_Root(), nullptr);
}

TEST(Iso_Reader, DamagedImagesReturnCleanly) {
    for (const char* f : {"plain.iso", "joliet_only.iso", "udf_bridge.iso"}) {
        const auto full = Gunzip_Fixture(f);
        const size_t complete = Walk_Image(full).size();
        // Each step is one sector and 517 bytes, so the cuts fall at changing offsets inside a
        // sector. A shortened image may lose entries but must not gain any.
        for (size_t cut = 16 * 2048; cut < full.size(); cut += 2048 + 517) {
            auto walk = Walk_Image(std::vector<uint8_t>(full.begin(), full.begin() + cut));
            EXPECT_LE(walk.size(), complete);
        }
        uint32_t seed = 777;
        // No listing is expected from these rounds: a crash or an endless walk is the failure, and
        // the entry limit bounds the work. Each round damages a fresh copy, and the fixed seed
        // makes a failing round repeatable.
        for (int round = 0; round < test::Rounds(300, 10000); ++round) {
            auto b = full;
            for (int k = 0; k < 24; ++k) {
                seed = seed * 1103515245u + 12345u;
                // Hits fall within 60 sectors from sector 16, where the descriptors start, or up
                // to the end of a smaller image. The lowest bits of such a generator repeat
                // quickly, so the position drops eight of them.
                size_t at = 16 * 2048 + (seed >> 8) % std::min<size_t>(b.size() - 16 * 2048, 60 * 2048);
                b[at] = uint8_t(seed >> 24);
            }
            (void)Walk_Image(b, 100000);
        }
    }
}

// Images made by the authoring tool itself, when it is installed.
class Iso_Reader_Xorriso : public ::testing::Test {
protected:
    // Stays empty when SetUp skips. TearDown runs even then and uses this to tell that there is
    // nothing to remove.
    fs::path Dir;
    void SetUp() override {
        if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso not installed";
        Dir = fs::temp_directory_path() / ("zavrin_iso_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "tree" / "Папка" / "子目录");
    }
    void TearDown() override {
        if (!Dir.empty()) fs::remove_all(Dir);
    }
    // The stream is a temporary that closes at the end of its statement, before touch runs; a
    // later write would reset the date. TZ=UTC keeps the expected times independent of the
    // machine. A failed ASSERT leaves this helper only, not the calling test.
    void Write(const fs::path& rel, const std::string& text, const char* touch_date) {
        std::ofstream(Dir / "tree" / rel, std::ios::binary) << text;
        std::string cmd =
            "TZ=UTC touch -d '" + std::string(touch_date) + "' '" + (Dir / "tree" / rel).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Returns the image as bytes in memory, so the next call can write out.iso again.
    std::vector<uint8_t> Make_Iso(const std::string& options) {
        auto iso = Dir / "out.iso";
        std::string cmd = "xorriso -as mkisofs " + options + " -V TESTVOL -o '" + iso.string() + "' '" +
                          (Dir / "tree").string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(iso, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Iso_Reader_Xorriso, JolietNamesDatesAndSizes) {
    Write("noext", "12345", "2003-04-05 06:07:08");
    Write("Папка/Ёлка.txt", "ёлка", "1999-12-31 23:59:59");
    Write("Папка/子目录/中文.txt", std::string(3000, 'x'), "2020-02-29 12:00:00");
    auto walk = By_Path(Walk_Image(Make_Iso("-J -joliet-long")));
    ASSERT_EQ(walk.count("/noext"), 1u);
    EXPECT_EQ(walk["/noext"].Size, 5u);
    EXPECT_EQ(walk["/noext"].Mtime, 1049522828);
    ASSERT_EQ(walk.count("/Папка/Ёлка.txt"), 1u);
    // Four Cyrillic letters take two bytes each in UTF-8.
    EXPECT_EQ(walk["/Папка/Ёлка.txt"].Size, 8u);
    EXPECT_EQ(walk["/Папка/Ёлка.txt"].Mtime, 946684799);
    ASSERT_EQ(walk.count("/Папка/子目录/中文.txt"), 1u);
    EXPECT_EQ(walk["/Папка/子目录/中文.txt"].Size, 3000u);
    EXPECT_EQ(walk["/Папка/子目录/中文.txt"].Mtime, 1582977600);
    EXPECT_TRUE(walk["/Папка/子目录"].Is_Folder);

    // Without Joliet the Rock Ridge names that the tool always writes in this mode show.
    auto rock = By_Path(Walk_Image(Make_Iso("")));
    ASSERT_EQ(rock.count("/noext"), 1u);
    EXPECT_EQ(rock["/noext"].Mtime, 1049522828);

    // Identification works on the source itself, without a reader; the label is the one Make_Iso
    // passes with -V.
    auto src = Memory_Source(Make_Iso("-J"));
    auto info = Identify_Volume(*src);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Label, "TESTVOL");
    EXPECT_EQ(info->File_System, "CDFS");
}

} // namespace
