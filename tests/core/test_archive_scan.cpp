// Adding a disk lists what its archives hold: members stored as folders and files below a root
// named like the archive, the medium's totals untouched, and archives that hurt left as files or
// marked, never failing the scan.

#include "Test_Archives.h"
#include "Test_Medium.h"
#include "Test_Support.h"

#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Scan.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <map>

namespace zavrin {
namespace {

using test::Make_Archive;
using test::Rows;
using test::TEntry;
using test::TNode;
using test::TRow;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TArchive_Scan_Options Options(int depth = 2) {
    TArchive_Scan_Options o;
    o.Depth = depth;
    return o;
}

class Archive_Scan : public ::testing::Test {
protected:
    void SetUp() override { Load_Catalogue(); }

    TScan_Result Scan(TNode root, const TArchive_Scan_Options* options) {
        test::TMemory_Medium medium(std::move(root));
        return Read_Disk_Tree(medium, &Progress, options);
    }

    test::TTemp_Catalogue Cat;
    test::TCounting_Progress Progress;
};

TEST_F(Archive_Scan, MembersBecomeFoldersAndFilesBelowARootAndTheMediumKeepsItsTotals) {
    const std::vector<uint8_t> zip = Make_Archive(
        "zip", "",
        {{"2009/img_0001.jpg", "jpeg!"}, {"readme.txt", "hi"}, {"../evil", "bad"}, {"empty/", "", true}});
    const std::vector<uint8_t> inner = Make_Archive("zip", "", {{"deep/x.txt", "xyz"}});
    const std::vector<uint8_t> tgz = Make_Archive(
        "ustar", "gzip",
        {{"src/a.c", "int a;"}, {"src/inner.zip", std::string(inner.begin(), inner.end())}, {"b.txt", "bb"}});
    const auto options = Options();
    TScan_Result scan =
        Scan(TNode::Root({TNode::Folder(
                 "backup", {TNode::File("photos.zip", zip), TNode::File("src.tar.gz", tgz),
                            TNode::File("fake.zip", Bytes("not an archive")), TNode::File("plain.txt", 7)})}),
             &options);
    ASSERT_TRUE(scan.Module);
    auto rows = Rows(*scan.Module);

    // The medium's own totals: the archives count as their files, their folders not at all.
    const int64_t medium_bytes = int64_t(zip.size() + tgz.size() + 14 + 7);
    EXPECT_EQ(scan.Files_Size, medium_bytes);
    EXPECT_EQ(scan.Folders_Count, 1);
    EXPECT_EQ(rows["backup/"].Size, medium_bytes);
    EXPECT_EQ(rows["backup/"].Sub_Files, 4);
    EXPECT_EQ(rows["backup/"].Sub_Folders, 0);
    EXPECT_EQ(scan.Archives, 3);
    EXPECT_EQ(scan.Archive_Members, 7);

    // The root names the archive's file record and counts its members.
    const TRow root = rows["backup/photos.zip/"];
    EXPECT_EQ(root.Archive, rows["backup/photos.zip"].Id);
    EXPECT_EQ(root.Parent, rows["backup/"].Id);
    EXPECT_EQ(root.State, 0);
    EXPECT_EQ(root.Size, 5 + 2 + 3);
    EXPECT_EQ(root.Sub_Files, 3);
    EXPECT_EQ(root.Sub_Folders, 3); // 2009, .., empty
    EXPECT_EQ(rows["backup/photos.zip/2009/"].Archive, Archive_Inside);
    EXPECT_EQ(rows["backup/photos.zip/2009/img_0001.jpg"].Size, 5);
    // A name that climbs is kept as the text it is, inside the root.
    EXPECT_EQ(rows["backup/photos.zip/../evil"].Size, 3);
    EXPECT_TRUE(rows.count("backup/photos.zip/empty/"));

    // An archive inside one is listed too, its root beside its file; the folder above counts it
    // as its file.
    EXPECT_EQ(rows["backup/src.tar.gz/"].State, 0);
    EXPECT_EQ(rows["backup/src.tar.gz/src/"].Sub_Files, 2);
    EXPECT_EQ(rows["backup/src.tar.gz/src/"].Size, int64_t(6 + inner.size()));
    EXPECT_EQ(rows["backup/src.tar.gz/src/inner.zip/"].Archive, rows["backup/src.tar.gz/src/inner.zip"].Id);
    EXPECT_EQ(rows["backup/src.tar.gz/src/inner.zip/deep/x.txt"].Size, 3);
    // One level only: the archive inside is left unlisted, and the root says so.
    const auto shallow = Options(1);
    TScan_Result one = Scan(TNode::Root({TNode::File("src.tar.gz", tgz)}), &shallow);
    rows = Rows(*one.Module);
    EXPECT_EQ(rows["src.tar.gz/"].State, arc_Depth);
    EXPECT_FALSE(rows.count("src.tar.gz/src/inner.zip/"));
    rows = Rows(*scan.Module);
    // A name alone makes no archive.
    EXPECT_FALSE(rows.count("backup/fake.zip/"));
    EXPECT_TRUE(scan.Archive_Notes.empty());
}

TEST_F(Archive_Scan, StoredWithArchivesTheCatalogueChecksCleanAndTheSearchFindsMembersOnce) {
    const auto options = Options();
    TScan_Result scan =
        Scan(TNode::Root({TNode::File("photos.zip", Make_Archive("zip", "", {{"2009/photos.jpg", "x"}}))}),
             &options);
    T_Disk_Params params;
    params.Name = "Disk";
    params.Heading_ID = 1;
    const int32_t id = Store_Scanned_Disk(params, scan);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Check_Catalogue(true).empty());

    // The loaded tables keep the archive fields.
    auto rows = Rows(*Get_Disk_Module(id));
    EXPECT_GT(rows["photos.zip/"].Archive, 0);

    // "photos" matches the archive, its root and a member: the root is not a hit of its own.
    T_Search_Params search;
    search.Name_Parts = "photos";
    search.Search_Folders = true;
    TSearch_Listener listener;
    Search_Running = true;
    Search_In_Disks(search, 0, 0, listener);
    Search_Running = false;
    std::vector<std::string> hits;
    for (int i = 0; i < Found_Count(); ++i) {
        const auto& hit = Found_Items()[size_t(i)];
        hits.push_back(hit.Path + "|" + hit.Name + (hit.Is_Folder ? "/" : ""));
    }
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"Disk:/photos.zip/2009|photos.jpg", "Disk:|photos.zip"}));
}

TEST_F(Archive_Scan, HostileArchivesAreLeftAsFilesOrMarkedAndNeverFailTheScan) {
    std::vector<uint8_t> cut = Make_Archive("zip", "", {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    cut.resize(cut.size() / 2);
    const std::vector<uint8_t> bomb =
        Make_Archive("ustar", "gzip", {{"zeros", "", false, 8 << 20}, {"after", "x"}});
    const std::vector<uint8_t> locked =
        Make_Archive("zip", "", {{"secret.txt", "psst"}}, "zip:encryption=zipcrypt");
    auto options = Options();
    options.Limits.Max_Read_Bytes = 1 << 20;
    TScan_Result scan = Scan(TNode::Root({TNode::File("cut.zip", cut), TNode::File("bomb.tar.gz", bomb),
                                          TNode::File("locked.zip", locked)}),
                             &options);
    ASSERT_TRUE(scan.Module);
    auto rows = Rows(*scan.Module);
    // Past its bound an archive stays a plain file, with a note.
    EXPECT_FALSE(rows.count("bomb.tar.gz/"));
    ASSERT_EQ(scan.Archive_Notes.size(), 2u);
    EXPECT_EQ(scan.Archive_Notes[1].Path, "/bomb.tar.gz");
    EXPECT_TRUE(scan.Archive_Notes[1].Left_As_File);
    EXPECT_NE(scan.Archive_Notes[1].Why.find("MB"), std::string::npos) << scan.Archive_Notes[1].Why;
    // A cut one lists what it can and is marked.
    EXPECT_EQ(scan.Archive_Notes[0].Path, "/cut.zip");
    EXPECT_FALSE(scan.Archive_Notes[0].Left_As_File);
    EXPECT_TRUE(rows.count("cut.zip/") == 0 || (rows["cut.zip/"].State & arc_Cut));
    // An encrypted one lists its names, marked, the member flagged.
    EXPECT_EQ(rows["locked.zip/"].State & arc_Encrypted, arc_Encrypted);
    EXPECT_EQ(rows["locked.zip/secret.txt"].State & 0x4000, 0x4000); // its attributes
    EXPECT_EQ(scan.Files_Size, int64_t(cut.size() + bomb.size() + locked.size()));
}

TEST_F(Archive_Scan, WithoutOptionsArchivesStayFilesAndAnImageIsListedByItsOwnReader) {
    const std::vector<uint8_t> zip = Make_Archive("zip", "", {{"a.txt", "a"}});
    TScan_Result plain = Scan(TNode::Root({TNode::File("a.zip", zip)}), nullptr);
    EXPECT_EQ(plain.Module->Folders_T.RecordCount(), 0);

    // An ISO 9660 image holding the zip: two levels deep, the zip inside the image is listed too.
    const std::vector<uint8_t> iso =
        Make_Archive("iso9660", "", {{"dir/a.zip", std::string(zip.begin(), zip.end())}});
    const auto options = Options(2);
    TScan_Result scan = Scan(TNode::Root({TNode::File("disc.iso", iso)}), &options);
    auto rows = Rows(*scan.Module);
    EXPECT_GT(rows["disc.iso/"].Archive, 0);
    EXPECT_EQ(rows["disc.iso/dir/"].Archive, Archive_Inside);
    EXPECT_EQ(rows["disc.iso/dir/a.zip"].Size, int64_t(zip.size()));
    EXPECT_EQ(rows["disc.iso/dir/a.zip/a.txt"].Size, 1);
    EXPECT_EQ(rows["disc.iso/"].Sub_Files, 1); // the zip in it counts as its file, as on a medium
    // One level only: the image is listed, the zip in it is not.
    const auto shallow = Options(1);
    rows = Rows(*Scan(TNode::Root({TNode::File("disc.iso", iso)}), &shallow).Module);
    EXPECT_FALSE(rows.count("disc.iso/dir/a.zip/"));
}

} // namespace
} // namespace zavrin
