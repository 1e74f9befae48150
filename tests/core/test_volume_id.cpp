#include "Test_Support.h"
#include "reading/U_CD_CDTypes.h"
#include "reading/U_CD_Volume_Id.h"
#include "volume_test_util.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace zavrin;
using namespace zavrin::test;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    TIso_Image::Put32(&b[at], v);
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    Put32(b, at, uint32_t(v)), Put32(b, at + 4, uint32_t(v >> 32));
}
void Put_Utf16le(std::vector<uint8_t>& b, size_t at, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) Put16(b, at + 2 * i, s[i]);
}

std::optional<TVolume_Info> Identify(std::vector<uint8_t> bytes, uint64_t base = 0) {
    auto src = Memory_Source(std::move(bytes));
    return Identify_Volume(*src, base);
}

struct TFixture_Case {
    const char* File;
    const char* Serial;
    const char* Label;
    const char* File_System;
};

class Volume_Fixture : public ::testing::TestWithParam<TFixture_Case> {};

TEST_P(Volume_Fixture, SerialLabelFileSystemAndSize) {
    const auto& c = GetParam();
    auto bytes = Gunzip_Fixture(c.File);
    const uint64_t image_size = bytes.size();
    auto info = Identify(std::move(bytes));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(Serial_Str(info->Serial), c.Serial);
    EXPECT_EQ(info->Label, c.Label);
    EXPECT_EQ(info->File_System, c.File_System);
    if (info->File_System == "FAT") {
        // 1.44 MB floppy: 2847 clusters of 512 bytes, all free on this empty image.
        EXPECT_EQ(info->Total_Size, 2847u * 512);
        EXPECT_EQ(info->Free_Space, 2847u * 512);
    } else {
        // These images end with their last recorded block; discs report no free space.
        EXPECT_EQ(info->Total_Size, image_size);
        EXPECT_EQ(info->Free_Space, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Volume_Fixture,
                         ::testing::Values(TFixture_Case{"plain.iso", "DE73F8A7", "PLAIN_ISO", "CDFS"},
                                           TFixture_Case{"joliet_only.iso", "391C7AE2", "JOLIET_ONLY",
                                                         "CDFS"},
                                           TFixture_Case{"udf_bridge.iso", "D48D28B3", "UDF_BRIDGE", "UDF"},
                                           // Made by mkudffs: a space bitmap opens the partition.
                                           TFixture_Case{"udf_bitmap.img", "103F9AC4", "UDF_BITMAP", "UDF"},
                                           TFixture_Case{"fat12.img", "1234ABCD", "FAT12LBL", "FAT"}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(Volume_Id, SerialStrIsEightUpperCaseHexDigits) {
    EXPECT_EQ(Serial_Str(0), "00000000");
    EXPECT_EQ(Serial_Str(0xABCDEF01u), "ABCDEF01");
    EXPECT_EQ(Serial_Str(0x00000A0Bu), "00000A0B");
}

TEST(Volume_Id, CDTypeNameIsSafeForAnyCode) {
    const std::pair<int, const char*> cases[] = {
        {0, "-"},      {1, "?"},     {2, "CD-R"}, {3, "USB stick"}, {4, "Hard disk"},
        {5, "Folder"}, {6, "Image"}, {7, "?"},    {-1, "?"},        {255, "?"}};
    for (auto [code, name] : cases) EXPECT_EQ(CD_Type_Name(code), name) << code;
}

TEST(Volume_Id, EachKindOfMediumHasItsOwnTypeAndDiscsKeepTheirCode) {
    // The codes a disc and an unread source always had stay as they were.
    EXPECT_EQ(CD_Type_For(TMedium_Kind::Disc), 2);
    const std::pair<TMedium_Kind, const char*> cases[] = {{TMedium_Kind::Disc, "CD-R"},
                                                          {TMedium_Kind::Removable, "USB stick"},
                                                          {TMedium_Kind::Hard_Disk, "Hard disk"},
                                                          {TMedium_Kind::Folder, "Folder"},
                                                          {TMedium_Kind::Image, "Image"}};
    for (auto [kind, name] : cases) {
        EXPECT_EQ(CD_Type_Name(CD_Type_For(kind)), name);
        // Short enough for the stored one-byte code's table of names of at most 12 characters.
        EXPECT_LE(std::string(name).size(), 12u);
    }
}

TEST(Volume_Id, BridgeDiscWithoutUdfAnchorFallsBackToIso) {
    auto bytes = Gunzip_Fixture("udf_bridge.iso");
    const size_t sectors = bytes.size() / 2048;
    for (size_t s : {size_t(256), sectors - 1, sectors - 257, size_t(512)})
        if (s < sectors) bytes[s * 2048] = 0;
    auto info = Identify(std::move(bytes));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->File_System, "CDFS");
    EXPECT_EQ(info->Label, "UDF_BRIDGE");
}

TEST(Volume_Id, IsoUsesJolietDescriptorAndLastSession) {
    // Descriptors of a second session at sector 100; the first session holds an older volume.
    const uint32_t base = 100;
    TIso_Image img(base + 40);
    img.Descriptor(16, 1, "OLD_SESSION", 20, 2048);
    img.Terminator(17);
    img.Descriptor(base + 16, 1, "PRIMARY_LABEL", base + 20, 2048);
    const std::u16string label = u"Диск 日本 😀";
    std::string ucs2;
    for (char16_t ch : label) ucs2 += char(ch >> 8), ucs2 += char(ch & 0xFF);
    img.Descriptor(base + 17, 2, ucs2, base + 21, 2048, true);
    img.Terminator(base + 18);

    auto first = Identify(img.Bytes, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Label, "OLD_SESSION");

    auto last = Identify(img.Bytes, base);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Label, "Диск 日本 😀");
    EXPECT_EQ(last->File_System, "CDFS");
    // The serial comes from the Joliet descriptor: changing the primary one leaves it alone.
    auto changed = img.Bytes;
    changed[(base + 16) * 2048 + 300] ^= 0xFF;
    EXPECT_EQ(Identify(changed, base)->Serial, last->Serial);
    changed[(base + 17) * 2048 + 300] ^= 0xFF;
    EXPECT_NE(Identify(changed, base)->Serial, last->Serial);
}

TEST(Volume_Id, FatLabelPrefersRootEntry) {
    const auto base_img = Gunzip_Fixture("fat12.img");
    const size_t root = 19 * 512, boot_label = 0x2B;
    struct TCase {
        const char* What;
        const char* Boot; // 11 bytes
        const char* Root; // 11 bytes, or null for no label entry
        const char* Expected;
    };
    const TCase cases[] = {
        {"root entry wins", "BOOTLABEL  ", "ROOT LABEL ", "ROOT LABEL"},
        {"boot sector when no entry", "BOOTLABEL  ", nullptr, "BOOTLABEL"},
        {"NO NAME is empty", "NO NAME    ", nullptr, ""},
        {"OEM code page", "BOOTLABEL  ", "\x8E\x99\x9A        ", "ÄÖÜ"},
    };
    for (const auto& c : cases) {
        auto b = base_img;
        std::memcpy(&b[boot_label], c.Boot, 11);
        if (c.Root)
            std::memcpy(&b[root], c.Root, 11);
        else
            b[root] = 0xE5; // deleted entry
        auto info = Identify(std::move(b));
        ASSERT_TRUE(info.has_value()) << c.What;
        EXPECT_EQ(info->Label, c.Expected) << c.What;
    }
}

TEST(Volume_Id, FatFreeSpaceCountsFreeClusters) {
    auto b = Gunzip_Fixture("fat12.img");
    // Clusters 2, 3 and 4 in use (a chain 2 -> 3 -> end, and 4 alone).
    const size_t fat = 512;
    b[fat + 3] = 0x03, b[fat + 4] = 0xF0, b[fat + 5] = 0xFF, b[fat + 6] = 0xFF, b[fat + 7] = 0x0F;
    auto info = Identify(std::move(b));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Free_Space, (2847u - 3) * 512);
}

// FAT32 with 512-byte sectors and clusters: one FAT in sector 1, 100 clusters from sector 2; the root
// folder runs from cluster 2 on to cluster 5, which holds the label entry.
std::vector<uint8_t> Fat32_Image() {
    std::vector<uint8_t> b(512 * 102);
    Put16(b, 0x0B, 512);
    b[0x0D] = 1;
    Put16(b, 0x0E, 1);
    b[0x10] = 1;
    b[0x15] = 0xF8;
    Put32(b, 0x20, 102), Put32(b, 0x24, 1), Put32(b, 0x2C, 2);
    b[0x42] = 0x29;
    Put32(b, 0x43, 0x0BADF00D);
    std::memcpy(&b[0x47], "BOOT32     ", 11);
    b[510] = 0x55, b[511] = 0xAA;
    Put32(b, 512 + 0, 0x0FFFFFF8), Put32(b, 512 + 4, 0x0FFFFFFF);
    Put32(b, 512 + 4 * 2, 5), Put32(b, 512 + 4 * 5, 0x0FFFFFFF);
    for (size_t e = 2 * 512; e < 3 * 512; e += 32) std::memcpy(&b[e], "FILE    TXT\x20", 12);
    std::memcpy(&b[5 * 512], "FAT32 ROOT \x08", 12);
    return b;
}

TEST(Volume_Id, Fat32FollowsRootChain) {
    auto info = Identify(Fat32_Image());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->File_System, "FAT32");
    EXPECT_EQ(Serial_Str(info->Serial), "0BADF00D");
    EXPECT_EQ(info->Label, "FAT32 ROOT");
    EXPECT_EQ(info->Total_Size, 100u * 512);
    EXPECT_EQ(info->Free_Space, 98u * 512);

    // A root chain that loops back to its start, without a label: the boot sector's label.
    auto looping = Fat32_Image();
    Put32(looping, 512 + 4 * 5, 2);
    std::memcpy(&looping[5 * 512], "FILE    TXT\x20", 12);
    auto info2 = Identify(std::move(looping));
    ASSERT_TRUE(info2.has_value());
    EXPECT_EQ(info2->Label, "BOOT32");
}

// exFAT, 512-byte sectors and clusters: FAT in sector 1, cluster heap from sector 2 with
// the allocation bitmap in cluster 2 and the root folder in cluster 4.
std::vector<uint8_t> Exfat_Image(uint32_t clusters = 16) {
    std::vector<uint8_t> b(512 * 18);
    std::memcpy(&b[3], "EXFAT   ", 8);
    Put32(b, 0x50, 1), Put32(b, 0x54, 1), Put32(b, 0x58, 2), Put32(b, 0x5C, clusters);
    Put32(b, 0x60, 4), Put32(b, 0x64, 0xCAFEBABE);
    b[0x6C] = 9, b[0x6D] = 0;
    for (uint32_t c : {2u, 3u, 4u}) Put32(b, 512 + 4 * c, 0xFFFFFFFF);
    b[1024] = 0x1F; // clusters 2..6 in use
    const size_t root = 1024 + 2 * 512;
    b[root] = 0x83, b[root + 1] = 4;
    Put_Utf16le(b, root + 2, u"Daté");
    b[root + 32] = 0x81;
    Put32(b, root + 32 + 20, 2), Put64(b, root + 32 + 24, 2);
    return b;
}

TEST(Volume_Id, ExfatSerialLabelAndSizes) {
    auto info = Identify(Exfat_Image());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->File_System, "exFAT");
    EXPECT_EQ(Serial_Str(info->Serial), "CAFEBABE");
    EXPECT_EQ(info->Label, "Daté");
    EXPECT_EQ(info->Total_Size, 16u * 512);
    EXPECT_EQ(info->Free_Space, 11u * 512);
}

TEST(Volume_Id, ExfatLoopsAndAbsurdCountsEndQuickly) {
    auto looping = Exfat_Image(0xFFFFFFF0u);
    Put32(looping, 512 + 4 * 4, 4); // root folder chained to itself
    Put32(looping, 512 + 4 * 2, 2); // bitmap too
    for (size_t i = 1024 + 2 * 512 + 64; i < 1024 + 3 * 512; i += 32) looping[i] = 0x85; // no end marker
    auto info = Identify(std::move(looping));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Label, "Daté");

    auto huge_cluster = Exfat_Image();
    huge_cluster[0x6D] = 16; // 32 MB clusters on an image of 9 KB
    ASSERT_TRUE(Identify(std::move(huge_cluster)).has_value());
}

// NTFS, 512-byte sectors and clusters, MFT at cluster 4 with 1024-byte records; $Volume (record 3)
// holds its name across the first sector end, so the update sequence must be undone to read it.
std::vector<uint8_t> Ntfs_Image() {
    std::vector<uint8_t> b(512 * 64);
    std::memcpy(&b[3], "NTFS    ", 8);
    Put16(b, 0x0B, 512);
    b[0x0D] = 1;
    Put64(b, 0x28, 64), Put64(b, 0x30, 4);
    b[0x40] = 0xF6; // 2^10 bytes per record
    Put64(b, 0x48, 0x1122334455667788ull);
    const size_t r = 4 * 512 + 3 * 1024;
    std::memcpy(&b[r], "FILE", 4);
    Put16(b, r + 4, 0x30), Put16(b, r + 6, 3), Put16(b, r + 0x14, 0x1E0);
    const size_t a = r + 0x1E0;
    Put32(b, a, 0x60), Put32(b, a + 4, 0x20);
    b[a + 8] = 0;
    Put32(b, a + 0x10, 8), Put16(b, a + 0x14, 0x18);
    Put_Utf16le(b, a + 0x18, u"Томы"); // bytes 0x1F8..0x1FF of the record
    Put32(b, a + 0x20, 0xFFFFFFFF);
    // Update sequence: number 0x0707 replaces the last two bytes of both sectors.
    Put16(b, r + 0x30, 0x0707);
    b[r + 0x32] = b[r + 0x1FE], b[r + 0x33] = b[r + 0x1FF];
    b[r + 0x34] = b[r + 0x3FE], b[r + 0x35] = b[r + 0x3FF];
    Put16(b, r + 0x1FE, 0x0707), Put16(b, r + 0x3FE, 0x0707);
    return b;
}

TEST(Volume_Id, NtfsSerialIsLowHalfAndLabelFromVolumeFile) {
    auto info = Identify(Ntfs_Image());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->File_System, "NTFS");
    EXPECT_EQ(Serial_Str(info->Serial), "55667788");
    EXPECT_EQ(info->Label, "Томы");
    EXPECT_EQ(info->Total_Size, 64u * 512);

    auto broken = Ntfs_Image();
    Put16(broken, 4 * 512 + 3 * 1024 + 6, 0xFFFF); // absurd update sequence count
    auto info2 = Identify(std::move(broken));
    ASSERT_TRUE(info2.has_value());
    EXPECT_EQ(info2->Label, "");
}

TEST(Volume_Id, UnknownOrEmptySourcesGiveNothing) {
    EXPECT_FALSE(Identify({}).has_value());
    EXPECT_FALSE(Identify(std::vector<uint8_t>(100000, 0)).has_value());
    EXPECT_FALSE(Identify(std::vector<uint8_t>(100000, 0xFF)).has_value());
}

// Damaged images: every fixture cut short at many places and with bytes overwritten in its
// descriptors and tables. Nothing may crash or hang; results are whatever is still readable.
TEST(Volume_Id, DamagedImagesReturnCleanly) {
    for (const char* f : {"plain.iso", "joliet_only.iso", "udf_bridge.iso", "fat12.img"}) {
        const auto full = Gunzip_Fixture(f);
        for (size_t cut : {size_t(0), size_t(1), size_t(511), size_t(16 * 2048), size_t(16 * 2048 + 100),
                           size_t(17 * 2048), size_t(256 * 2048 + 10), full.size() / 2, full.size() - 1}) {
            if (cut > full.size()) continue;
            (void)Identify(std::vector<uint8_t>(full.begin(), full.begin() + cut));
        }
        uint32_t seed = 12345;
        for (int round = 0; round < test::Rounds(200, 10000); ++round) {
            auto b = full;
            for (int k = 0; k < 16; ++k) {
                seed = seed * 1103515245u + 12345u;
                size_t at = (seed >> 8) % std::min<size_t>(b.size(), 40 * 2048);
                b[at] = uint8_t(seed >> 24);
            }
            (void)Identify(std::move(b));
        }
    }
}

TEST(Byte_Source, FileSourceReadsExactlyAndFailsPastEnd) {
    EXPECT_EQ(Open_File_Source("/nonexistent/zavrin-test"), nullptr);
    EXPECT_EQ(Open_File_Source(std::filesystem::temp_directory_path().string()), nullptr);
    auto path = std::filesystem::temp_directory_path() / ("zavrin_bytes_" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    auto src = Open_File_Source(path.string());
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Size(), 10u);
    char buf[4] = {};
    EXPECT_TRUE(src->Read_At(6, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_FALSE(src->Read_At(7, buf, 4));
    EXPECT_FALSE(src->Read_At(UINT64_MAX - 1, buf, 4));
    EXPECT_TRUE(src->Read_At(10, buf, 0));
    std::filesystem::remove(path);
}

} // namespace
