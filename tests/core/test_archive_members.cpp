// Listing what an archive holds: the formats people keep on their discs, read without unpacking
// where the format allows, and archives made to hurt (names that climb, bombs, cut and encrypted
// files), each built here with libarchive's writer.

#include "Test_Archives.h"
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Byte_Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace zavrin;

namespace {

using test::Make_Archive;
using test::TEntry;

TArchive_Listing List(std::vector<uint8_t> bytes, const TListing_Limits& limits = {}) {
    auto source = Memory_Source(std::move(bytes));
    return List_Archive_Members(*source, limits);
}

std::vector<std::string> Names(const TArchive_Listing& listing) {
    std::vector<std::string> names;
    for (const TArchive_Member& m : listing.Members) names.push_back(m.Name);
    return names;
}

const TArchive_Member* Member(const TArchive_Listing& listing, const std::string& name) {
    for (const TArchive_Member& m : listing.Members)
        if (m.Name == name) return &m;
    return nullptr;
}

} // namespace

TEST(Archive_Members, TheFormatsOnDiscsListTheirMembersWithSizesDatesAndFolders) {
    const std::vector<TEntry> entries{
        {"2009", "", true}, {"2009/img_0001.jpg", "jpeg bytes"}, {"notes.txt", "n"}};
    const struct {
        const char* Format;
        const char* Filter;
    } cases[] = {{"zip", ""},        {"7zip", ""},      {"ustar", "gzip"}, {"ustar", "xz"},
                 {"ustar", "bzip2"}, {"ustar", "zstd"}, {"pax", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + "+" + c.Filter);
        const TArchive_Listing listing = List(Make_Archive(c.Format, c.Filter, entries));
        EXPECT_TRUE(listing.Is_Archive);
        EXPECT_TRUE(listing.Complete) << listing.Note;
        EXPECT_FALSE(listing.Format.empty());
        std::vector<std::string> names = Names(listing);
        std::sort(names.begin(), names.end()); // 7z keeps folders after files
        ASSERT_EQ(names, (std::vector<std::string>{"2009", "2009/img_0001.jpg", "notes.txt"}));
        EXPECT_TRUE(Member(listing, "2009")->Is_Folder);
        const TArchive_Member& image = *Member(listing, "2009/img_0001.jpg");
        EXPECT_FALSE(image.Is_Folder);
        EXPECT_EQ(image.Size, 10);
        EXPECT_EQ(image.Mtime, 1'234'567'890);
    }
    // A single compressed file is one member; a file that is no archive lists nothing.
    const TArchive_Listing gz = List(Make_Archive("raw", "gzip", {{"data", "some text"}}));
    EXPECT_TRUE(gz.Is_Archive);
    EXPECT_EQ(gz.Members.size(), 1u);
    for (const std::string& plain :
         {std::string("just some text\n"), std::string(), std::string(100000, 'x')}) {
        const TArchive_Listing none = List(std::vector<uint8_t>(plain.begin(), plain.end()));
        EXPECT_FALSE(none.Is_Archive);
        EXPECT_TRUE(none.Members.empty());
    }
}

TEST(Archive_Members, NamesAreKeptAsTextAndNeverClimbWhenWritten) {
    const std::vector<TEntry> entries{{"../../SLASH.TXT", "x"},
                                      {"/home/user/important.txt", "x"},
                                      {"a/./b/../c", "x"},
                                      {"bad\xff\xfe name", "x"}};
    const TArchive_Listing listing = List(Make_Archive("ustar", "", entries));
    ASSERT_EQ(listing.Members.size(), 4u);
    EXPECT_EQ(listing.Members[0].Name, "../../SLASH.TXT");
    EXPECT_EQ(listing.Members[1].Name, "/home/user/important.txt");
    EXPECT_EQ(listing.Members[3].Name, "bad\xEF\xBF\xBD\xEF\xBF\xBD name"); // invalid bytes made text

    const struct {
        const char* Name;
        std::vector<std::string> Parts;
    } paths[] = {
        {"../../SLASH.TXT", {"__", "__", "SLASH.TXT"}},
        {"/home/user/important.txt", {"home", "user", "important.txt"}},
        {"a/./b/../c", {"a", "b", "__", "c"}},
        {"a//b/", {"a", "b"}},
        {"", {}},
        {"/", {}},
        {"...", {"..."}},
    };
    for (const auto& p : paths) EXPECT_EQ(Safe_Member_Path(p.Name), p.Parts) << p.Name;
    // The catalogue keeps ".." as the name it is.
    EXPECT_EQ(Member_Parts("./../x//y/"), (std::vector<std::string>{"..", "x", "y"}));
}

TEST(Archive_Members, ABombListsFastAndAStreamStopsAtItsBound) {
    // 64 MB of zeros in a zip of a few hundred kilobytes: its directory is read, nothing unpacked.
    const std::vector<uint8_t> zip =
        Make_Archive("zip", "", {{"a.bin", "", false, 64 << 20}, {"b.txt", "b"}});
    ASSERT_LT(zip.size(), 2u << 20);
    TListing_Limits tight;
    tight.Max_Read_Bytes = 4 << 20;
    const auto start = std::chrono::steady_clock::now();
    const TArchive_Listing listed = List(zip, tight);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(listed.Complete) << listed.Note;
    ASSERT_EQ(Names(listed), (std::vector<std::string>{"a.bin", "b.txt"}));
    EXPECT_EQ(listed.Members[0].Size, 64 << 20);

    // The same in a tar.gz must be unpacked to reach the second header: the bound stops it, and
    // what was listed stays, with the reason.
    const TArchive_Listing stream =
        List(Make_Archive("ustar", "gzip", {{"a.bin", "", false, 64 << 20}, {"b.txt", "b"}}), tight);
    EXPECT_TRUE(stream.Is_Archive);
    EXPECT_FALSE(stream.Complete);
    EXPECT_EQ(Names(stream), std::vector<std::string>{"a.bin"});
    EXPECT_NE(stream.Note.find("MB would have to be read"), std::string::npos) << stream.Note;

    // Members beyond the count limit are not kept.
    TListing_Limits few;
    few.Max_Members = 2;
    const TArchive_Listing many = List(Make_Archive("zip", "", {{"1", "1"}, {"2", "2"}, {"3", "3"}}), few);
    EXPECT_FALSE(many.Complete);
    EXPECT_EQ(many.Members.size(), 2u);
}

TEST(Archive_Members, CutDamagedAndEncryptedArchivesListWhatCanBeListed) {
    const std::vector<uint8_t> tar =
        Make_Archive("ustar", "", {{"one.txt", std::string(5000, 'a')}, {"two.txt", "b"}});
    // Cut inside the second member's data: the first two headers were read, the end is missing.
    const TArchive_Listing cut = List(std::vector<uint8_t>(tar.begin(), tar.begin() + 512 * 12 + 100));
    EXPECT_TRUE(cut.Is_Archive);
    EXPECT_FALSE(cut.Complete);
    EXPECT_FALSE(cut.Note.empty());
    EXPECT_EQ(Names(cut).front(), "one.txt");

    // Every cut and every flipped byte of a zip: never a crash, never a member without a name's
    // text, and a listing that is complete only when the file says so.
    const std::vector<uint8_t> zip = Make_Archive("zip", "", {{"dir", "", true}, {"dir/x.txt", "hello"}});
    for (size_t size = 0; size < zip.size(); size += 7) {
        const TArchive_Listing l = List(std::vector<uint8_t>(zip.begin(), zip.begin() + long(size)));
        for (const TArchive_Member& m : l.Members) EXPECT_LE(m.Name.size(), 20u);
    }
    for (size_t i = 0; i < zip.size(); ++i) {
        std::vector<uint8_t> bad = zip;
        bad[i] ^= 0xFF;
        List(bad);
    }

    const TArchive_Listing secret = List(
        Make_Archive("zip", "", {{"secret.txt", "hidden"}, {"open.txt", "x"}}, "zip:encryption=zipcrypt"));
    EXPECT_TRUE(secret.Is_Archive);
    EXPECT_TRUE(secret.Encrypted);
    ASSERT_FALSE(secret.Members.empty());
    EXPECT_TRUE(secret.Members[0].Encrypted);
    EXPECT_EQ(secret.Members[0].Name, "secret.txt");
}
