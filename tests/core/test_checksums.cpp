// Checksums of a disk's files: the checksum table and its place among the catalogue's files
// (delete, check, repair, pack and restore), adding with checksums, verify against a medium,
// duplicates across disks and the export in the standard tools' format.

#include "Test_Support.h"
#include "volume_test_util.h"

#include "U_CD_Folder_Reader.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Hash_Table.h"
#include "verify/U_CD_Dupes.h"
#include "verify/U_CD_Verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::Write_File;

// A disk's tables with the given file ids (all in the root).
std::unique_ptr<TDm_Disk> Files_With_Ids(std::initializer_list<int32_t> ids) {
    auto disk = std::make_unique<TDm_Disk>();
    // Rows can be appended only to an open table. The folders table is opened too but stays empty,
    // since these files need no folder.
    disk->Folders_T.Open();
    disk->Files_T.Open();
    for (int32_t id : ids) {
        disk->Files_T.Append();
        disk->Files_TID->SetAsInteger(id);
        // Each name follows from its id, so file 3 is called f3.
        disk->Files_TName->SetAsString("f" + std::to_string(id));
        disk->Files_T.Post();
    }
    return disk;
}

TEST(Hash_Table, RoundTripKeepsEveryBitAndLargeOffsets) {
    auto disk = Files_With_Ids({1, 2, 3});
    THash_Table table;
    // The values are ones that a narrower path through the table would spoil. The offset is
    // 21474836487, which needs more than 32 bits, and both hash words have their top bit set, so a
    // cut or a sign extension of either half would show.
    table.Entries = {{3, THash_State::Unreadable, {}, (int64_t(5) << 32) + 7, "Input/output error"},
                     {1, THash_State::Hashed, {0x8000000100000002ull, 0xFFFFFFFE7FFFFFFFull}, 0, {}}};
    table.Normalise();
    THash_Table back;
    // Read_Hash_Table returns an empty text when the image is accepted and a description of the
    // problem when it is not. It needs the disk's tables to check that each entry names a file the
    // disk holds.
    ASSERT_EQ(Read_Hash_Table(Hash_Table_Image(table), *disk, back), "");
    ASSERT_EQ(back.Entries.size(), 2u);
    EXPECT_EQ(back.Find(1)->Hash, (THash128{0x8000000100000002ull, 0xFFFFFFFE7FFFFFFFull}));
    EXPECT_EQ(back.Find(3)->State, THash_State::Unreadable);
    EXPECT_EQ(back.Find(3)->Offset, (int64_t(5) << 32) + 7);
    EXPECT_EQ(back.Find(3)->Error, "Input/output error");
    // File 2 is on the disk but has no entry. A checksum table may cover just some of the files,
    // and Find answers null for the others, so callers must test the pointer.
    EXPECT_EQ(back.Find(2), nullptr);
    // The second word is printed first, as the high half of the 128-bit number, and each word
    // keeps its leading zeros to fill 16 digits.
    EXPECT_EQ(Hash_Hex({0x0123456789abcdefull, 0xfedcba9876543210ull}), "fedcba98765432100123456789abcdef");
}

TEST(Hash_Table, ATableThatDoesNotMatchItsFilesIsRefusedWhole) {
    auto disk = Files_With_Ids({1, 2});
    auto image_of = [](std::vector<THash_Entry> entries) {
        // The entries go into the image as given, without Normalise, so a repeated id or an
        // unknown state reaches the reader.
        THash_Table t;
        t.Entries = std::move(entries);
        return Hash_Table_Image(t);
    };
    std::vector<uint8_t> cut = image_of({{1, THash_State::Hashed, {1, 2}, 0, {}}});
    // Three bytes are taken off the end; the beginning stays intact, so the reader has to notice
    // the missing tail.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> files_image;
    // The image of the files table is well formed but is another kind of table, so it must be
    // refused for what it holds and not for damage.
    disk->Files_T.SaveToStream(files_image);
    const struct {
        const char* What;
        std::vector<uint8_t> Image;
        const char* Problem;
    } cases[] = {
        {"an unknown file",
         image_of({{1, THash_State::Hashed, {}, 0, {}}, {9, THash_State::Hashed, {}, 0, {}}}),
         "names file 9"},
        {"a file twice", image_of({{2, THash_State::Hashed, {}, 0, {}}, {2, THash_State::Hashed, {}, 0, {}}}),
         "more than once"},
        {"an unknown state", image_of({{1, THash_State(7), {}, 0, {}}}), "unknown state"},
        {"cut short", cut, "damaged or cut short"},
        {"another table", files_image, "not a checksum table"},
    };
    for (const auto& c : cases) {
        THash_Table t;
        const std::string problem = Read_Hash_Table(c.Image, *disk, t);
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.What << ": " << problem;
        // A refused image leaves no entries behind. In the first case the entry for file 1 is
        // valid by itself, yet it is not kept beside the bad one for file 9.
        EXPECT_TRUE(t.Empty()) << c.What;
    }
}

// A medium whose named file fails after its first piece (a scratch in the middle of it).
class TScratched_Source : public TCopy_Source {
public:
    // The wrapper takes over the inner source and passes its calls through. Only the file whose
    // name equals the second argument behaves differently.
    TScratched_Source(std::unique_ptr<TCopy_Source> inner, std::string bad)
        : Inner(std::move(inner)), Bad(bad) {}
    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        // The root is wrapped so that the files opened below it pass through TFolder. When the
        // inner source cannot open it, null is returned and the inner error text stands.
        auto root = Inner->Open_Root(error);
        return root ? std::make_unique<TFolder>(std::move(root), *this) : nullptr;
    }

private:
    struct TBad_File : TSource_File {
        explicit TBad_File(std::unique_ptr<TSource_File> inner) : Inner(std::move(inner)) {}
        long long Read(void* buf, size_t n, std::string& error) override {
            // The first read succeeds and each later one reports an error and returns -1. The
            // count belongs to one opened file, so opening the file again gives its first piece
            // again. A file that fits in one read still fails at the read that would find its end.
            if (Pieces++ == 0) return Inner->Read(buf, n, error);
            error = "Input/output error";
            return -1;
        }
        std::unique_ptr<TSource_File> Inner;
        int Pieces = 0;
    };
    struct TFolder : TSource_Folder {
        // The folder holds the source by reference, so the source must outlive the folders opened
        // from it.
        TFolder(std::unique_ptr<TSource_Folder> inner, TScratched_Source& owner)
            : Inner(std::move(inner)), Owner(owner) {}
        bool List(std::vector<TSource_Entry>& out, std::string& error) override {
            // Listing is not disturbed: the bad file still shows its size and date, and the
            // failure comes only when its content is read.
            return Inner->List(out, error);
        }
        std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& e, std::string& error) override {
            auto sub = Inner->Open_Folder(e, error);
            // Subfolders are wrapped with the same owner. Without this the failure would not reach
            // files below the root, such as sub/big.bin.
            return sub ? std::make_unique<TFolder>(std::move(sub), Owner) : nullptr;
        }
        std::unique_ptr<TSource_File> Open_File(const TSource_Entry& e, std::string& error) override {
            auto file = Inner->Open_File(e, error);
            // The name alone is compared, not the path, so a file of this name fails in whichever
            // folder it lies. An open that failed stays null and is not wrapped.
            if (file && e.Name == Owner.Bad) return std::make_unique<TBad_File>(std::move(file));
            return file;
        }
        std::unique_ptr<TSource_Folder> Inner;
        TScratched_Source& Owner;
    };
    std::unique_ptr<TCopy_Source> Inner;
    std::string Bad;
};

struct TRecorded_Progress : TProgress {
    // A Max of -1 means the gauge was never started. Done adds up the steps, so the two can be
    // compared at the end.
    int64_t Max = -1, Done = 0;
    void Start_Gauge(int64_t max_bytes) override { Max = max_bytes; }
    void Step_Gauge(int64_t bytes) override { Done += bytes; }
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
};

// The report's lines in a fixed order (a folder lists its files in the medium's order).
std::string Items_Text(const TVerify_Report& r) {
    // Each item becomes one line: kind, path, the detail after a colon if there is one and, for
    // unreadable files, the offset after an @ sign. The lines are sorted as text, so they come by
    // kind name first and then by path.
    std::vector<std::string> lines;
    for (const TVerify_Item& i : r.Items)
        lines.push_back(std::string(Verify_Kind_Name(i.Kind)) + " " + i.Path +
                        (i.Detail.empty() ? "" : ": " + i.Detail) +
                        (i.Kind == TVerify_Kind::Unreadable ? " @" + std::to_string(i.Offset) : "") + "\n");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
}

// Changes one byte in the middle of a file, keeping its size and modification time.
void Flip_Byte(const fs::path& path, size_t at) {
    struct stat st {};
    // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::string bytes = Read_File(path);
    // XOR with a value other than zero always changes the byte, whatever it was, and the length
    // stays the same.
    bytes[at] = char(bytes[at] ^ 0x55);
    Write_File(path, bytes);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Writing the file gave it a new modification time. The times read before the write are put
    // back to the nanosecond, so that size and date no longer tell the change.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each TEST_F gets its own folder and its own scan of it. SetUp builds the tree first and reads it
// afterwards, so the tables in scan describe the four files before a test changes them. A test
// then passes scan to Add_Checksums, which fills scan.Hashes, and gives both to Verify_Disk.
class Verify_Folder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "m" / "sub");
        Write_File(dir.Path() / "m" / "a.txt", "alpha");
        // The file is 4321 bytes longer than the hasher's buffer, so it takes more than one read.
        // The scratched source depends on this to fail in the middle of the file.
        Write_File(dir.Path() / "m" / "sub" / "big.bin",
                   std::string(TContent_Hasher::Buffer_Size + 4321, 'b'));
        Write_File(dir.Path() / "m" / "sub" / "gone.txt", "soon gone");
        // An empty file has a checksum like the others and counts in the totals of four.
        Write_File(dir.Path() / "m" / "empty", "");
        auto medium = Open_Folder_Medium(Root());
        ASSERT_TRUE(medium);
        scan = Read_Disk_Tree(*medium, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // scan.Module without a check.
        ASSERT_TRUE(scan.Module);
    }
    std::string Root() const { return dir.File("m"); }

    test::TTemp_Dir dir;
    TScan_Result scan;
};

TEST_F(Verify_Folder, ChecksumsFindWhatSizeAndDateCannot) {
    std::vector<TVerify_Item> unreadable;
    TRecorded_Progress adding;
    // The source is a temporary that lives until the end of this statement, long enough for the
    // call.
    ASSERT_TRUE(Add_Checksums(scan, *Open_Folder_Copy_Source(Root()), &adding, unreadable));
    EXPECT_TRUE(unreadable.empty());
    EXPECT_EQ(scan.Hashes.Entries.size(), 4u);
    // The gauge runs to the files' sizes and reaches its end.
    EXPECT_EQ(adding.Max, int64_t(TContent_Hasher::Buffer_Size + 4321 + 5 + 9));
    // The total is Buffer_Size + 4321 for big.bin, 5 for "alpha", 9 for "soon gone" and nothing
    // for the empty file.
    EXPECT_EQ(adding.Done, adding.Max);

    auto verify = [&](const THash_Table* hashes, TCopy_Source& source) {
        // With a hash table the content is read and compared; with null, size and date have to
        // decide. The same lambda serves both so that the reports can be set side by side.
        return Verify_Disk(*scan.Module, hashes, source, {}, nullptr);
    };
    TVerify_Report same = verify(&scan.Hashes, *Open_Folder_Copy_Source(Root()));
    EXPECT_EQ(Items_Text(same), "");
    EXPECT_EQ(same.Same, 4);
    EXPECT_FALSE(same.Differences());

    // Three different findings are prepared: a byte that only a checksum can reveal, a catalogued
    // file that is gone, and a file the tables do not know.
    Flip_Byte(dir.Path() / "m" / "sub" / "big.bin", 70000);
    fs::remove(dir.Path() / "m" / "sub" / "gone.txt");
    Write_File(dir.Path() / "m" / "sub" / "new.txt", "new");
    const TVerify_Report with = verify(&scan.Hashes, *Open_Folder_Copy_Source(Root()));
    EXPECT_EQ(Items_Text(with),
              "changed sub/big.bin: checksum differs\nmissing sub/gone.txt\nnew sub/new.txt\n");
    EXPECT_EQ(with.Changed + with.Missing + with.New, 3);
    // Without checksums the same byte goes unseen: size and date are as catalogued.
    const TVerify_Report without = verify(nullptr, *Open_Folder_Copy_Source(Root()));
    EXPECT_EQ(Items_Text(without), "missing sub/gone.txt\nnew sub/new.txt\n");
    // A date moved is a change without checksums.
    fs::last_write_time(dir.Path() / "m" / "a.txt",
                        fs::last_write_time(dir.Path() / "m" / "a.txt") - std::chrono::hours(3));
    // The file was set back by three hours with its content unchanged, and the report has to name
    // the date as the reason.
    EXPECT_NE(Items_Text(verify(nullptr, *Open_Folder_Copy_Source(Root())))
                  .find("changed a.txt: modification time differs"),
              std::string::npos);
}

TEST_F(Verify_Folder, AnUnreadableFileIsListedWithItsOffsetAndTheRestGoesOn) {
    std::vector<TVerify_Item> unreadable;
    TScratched_Source scratched(Open_Folder_Copy_Source(Root()), "big.bin");
    // The call returns true although one file failed. Such a failure goes into the unreadable list
    // and does not stop the files that follow.
    ASSERT_TRUE(Add_Checksums(scan, scratched, nullptr, unreadable));
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].Path, "sub/big.bin");
    // The offset is the number of bytes read before the error: one full buffer.
    EXPECT_EQ(unreadable[0].Offset, int64_t(TContent_Hasher::Buffer_Size));
    EXPECT_EQ(unreadable[0].Detail, "Input/output error");
    // Stored as unreadable; the other files have their checksums.
    ASSERT_EQ(scan.Hashes.Entries.size(), 4u);
    // Each comparison adds 1 or 0. Exactly one of the four entries may be marked unreadable, so
    // the failed file keeps an entry of its own.
    int unreadable_rows = 0;
    for (const THash_Entry& e : scan.Hashes.Entries) unreadable_rows += e.State == THash_State::Unreadable;
    EXPECT_EQ(unreadable_rows, 1);

    // Verify from a medium scratched after the checksums were taken from a sound one.
    std::vector<TVerify_Item> none;
    // The second run reads from a sound source, so the verify below has a checksum to expect for
    // big.bin as well. Only the medium fails from here on.
    ASSERT_TRUE(Add_Checksums(scan, *Open_Folder_Copy_Source(Root()), nullptr, none));
    TScratched_Source later(Open_Folder_Copy_Source(Root()), "big.bin");
    const TVerify_Report r = Verify_Disk(*scan.Module, &scan.Hashes, later, {}, nullptr);
    EXPECT_EQ(Items_Text(r), "unreadable sub/big.bin: Input/output error @" +
                                 std::to_string(TContent_Hasher::Buffer_Size) + "\n");
    // The three others, a.txt, gone.txt and empty, are still compared and found the same.
    EXPECT_EQ(r.Same, 3);

    // A file the system refuses to open (a folder disk's file without permission).
    if (::geteuid() != 0) {
        // This part runs for ordinary users only, because root can open a file whatever its
        // permission bits say. The permissions are given back after the check.
        fs::permissions(dir.Path() / "m" / "a.txt", fs::perms::none);
        const TVerify_Report denied =
            Verify_Disk(*scan.Module, &scan.Hashes, *Open_Folder_Copy_Source(Root()), {}, nullptr);
        EXPECT_NE(Items_Text(denied).find("unreadable a.txt"), std::string::npos) << Items_Text(denied);
        fs::permissions(dir.Path() / "m" / "a.txt", fs::perms::owner_all);
    }
}

// An update reads again only what changed: the checksums of the files that stayed the same (in
// place or moved) come over to the new tables under their new ids.
TEST_F(Verify_Folder, AnUpdateCarriesTheChecksumsOfWhatDidNotChange) {
    std::vector<TVerify_Item> unreadable;
    ASSERT_TRUE(Add_Checksums(scan, *Open_Folder_Copy_Source(Root()), nullptr, unreadable));
    // A copy of the old checksums, keyed by the old file ids. The new scan gives out its own ids,
    // so these entries cannot be used there before they are carried over.
    const THash_Table stored = scan.Hashes;
    // Finds the row by name alone, which works because no name occurs twice in this tree. The
    // result points into the scan's own hash table and is null when the file has no row or no
    // checksum, so it must not be kept past a change of that table.
    const auto hash_of = [](const TScan_Result& s, const std::string& name) -> const THash_Entry* {
        TMem_Table& files = s.Module->Files_T;
        for (int p = 0; p < files.RecordCount(); ++p)
            if (files.String_At(s.Module->Files_TName, p) == name)
                return s.Hashes.Find(files.Integer_At(s.Module->Files_TID, p));
        return nullptr;
    };
    // The value is copied out here, to be compared with the hash that the moved file has later.
    const THash128 alpha = hash_of(scan, "a.txt")->Hash;

    Write_File(dir.Path() / "m" / "sub" / "gone.txt", "now different"); // changed
    Write_File(dir.Path() / "m" / "fresh.txt", "fresh");                // added
    // A rename within the same file system keeps size, date and content, so the comparison can
    // recognise a.txt as moved.
    fs::rename(dir.Path() / "m" / "a.txt", dir.Path() / "m" / "sub" / "a.txt");
    auto medium = Open_Folder_Medium(Root());
    TScan_Result again = Read_Disk_Tree(*medium, nullptr);
    // Kept_Files connects the unchanged files of both scans, and Carried_Checksums uses it to put
    // the old hashes under the new ids. gone.txt has new content and drops out, which leaves three
    // of the four stored entries.
    const TDisk_Changes changes = Compare_Disk_Tables(*scan.Module, *again.Module);
    const THash_Table carried = Carried_Checksums(stored, changes.Kept_Files);
    EXPECT_EQ(carried.Entries.size(), 3u); // a.txt (moved), big.bin, empty

    TRecorded_Progress reading;
    ASSERT_TRUE(Add_Checksums(again, *Open_Folder_Copy_Source(Root()), &reading, unreadable, &carried));
    // Only the two files without a carried checksum are read: 13 bytes of "now different" and 5 of
    // "fresh", so the gauge runs to 18 and big.bin is not touched.
    EXPECT_EQ(reading.Max, int64_t(std::string("now different").size() + std::string("fresh").size()));
    // Three carried entries and two that were just read cover the five files.
    ASSERT_EQ(again.Hashes.Entries.size(), 5u);
    EXPECT_EQ(hash_of(again, "a.txt")->Hash, alpha);
    EXPECT_EQ(hash_of(again, "gone.txt")->Hash, TContent_Hasher::Of("now different", 13));
    EXPECT_EQ(hash_of(again, "fresh.txt")->Hash, TContent_Hasher::Of("fresh", 5));

    // Without reading content, the update still keeps the checksums it had.
    TScan_Result plain = Read_Disk_Tree(*medium, nullptr);
    // Nothing is read here. The three unchanged files get their old checksums, while gone.txt and
    // fresh.txt stay without one, so the lookup of fresh.txt gives null.
    Carry_Checksums(plain,
                    Carried_Checksums(stored, Compare_Disk_Tables(*scan.Module, *plain.Module).Kept_Files));
    EXPECT_TRUE(plain.Has_Hashes);
    EXPECT_EQ(plain.Hashes.Entries.size(), 3u);
    EXPECT_EQ(hash_of(plain, "a.txt")->Hash, alpha);
    EXPECT_EQ(hash_of(plain, "fresh.txt"), nullptr);
}

// ---- the catalogue's files ----

std::string Cli_Disk(const test::TCli_Run& run) {
    // The add command prints the new disk's id on its first line. Without a line break find gives
    // npos, and the whole output is returned.
    return run.Out.substr(0, run.Out.find('\n'));
}

// The steps share one catalogue and build on each other: the listing saved at the start is
// compared after the restore, the repair mends the table spoiled before it, and the last disk is
// added only after the stray table is removed. They cannot be reordered freely.
TEST(Checksum_Table, TravelsWithItsDiskAndIsNeverTrustedWhenItDoesNotMatch) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    fs::create_directories(dir.Path() / "m" / "d");
    Write_File(dir.Path() / "m" / "x.txt", "x");
    Write_File(dir.Path() / "m" / "d" / "y.txt", "yy");
    test::TCli_Run run = test::Run_Cli(db, {"add", dir.File("m"), "--group", "1", "--name", "M", "--hash"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = Cli_Disk(run);
    const fs::path hashes = fs::path(db) / ("hashes_" + disk + ".dat");
    ASSERT_TRUE(fs::exists(hashes));
    const std::string listed = test::Run_Cli(db, {"hashes", disk}).Out;
    EXPECT_NE(listed.find("  d/y.txt\n"), std::string::npos) << listed;
    EXPECT_EQ(test::Run_Cli(db, {"check"}).Status, 0);

    // Packed and restored with its disk.
    run = test::Run_Cli(db, {"pack", dir.File("all.kva")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(test::Run_Cli(db, {"archive-ls", dir.File("all.kva")}).Out.find("hashes_" + disk + ".dat"),
              std::string::npos);
    // The table is deleted so that it can come back only from the archive. The listing must then
    // equal the one taken before packing.
    fs::remove(hashes);
    run = test::Run_Cli(db, {"unpack", dir.File("all.kva"), "--yes"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(test::Run_Cli(db, {"hashes", disk}).Out, listed);

    // A table that names a file its disk does not hold: the check says so, the repair drops it
    // (a copy kept aside), and nothing uses it meanwhile.
    {
        THash_Table t;
        t.Entries = {{77, THash_State::Hashed, {1, 2}, 0, {}}};
        // This overwrites the good table with one that is well formed but names file 77, an id
        // that the disk's two files do not have.
        Save_Hash_Table(hashes.string(), t);
    }
    run = test::Run_Cli(db, {"check"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("does not match its files table"), std::string::npos) << run.Out;
    run = test::Run_Cli(db, {"hashes", disk});
    // A table that does not match is refused as a whole: the command fails and prints no partial
    // list.
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    run = test::Run_Cli(db, {"pack", dir.File("bad.kva")});
    EXPECT_NE(run.Status, 0) << "an archive that would not restore is not made";
    run = test::Run_Cli(db, {"repair"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("dropped"), std::string::npos) << run.Out;
    EXPECT_FALSE(fs::exists(hashes));
    EXPECT_EQ(test::Run_Cli(db, {"check"}).Status, 0);
    // A second repair finds nothing left to do and prints nothing, so repairing twice is the same
    // as repairing once.
    EXPECT_EQ(test::Run_Cli(db, {"repair"}).Out, "");

    // A checksum table of no disk is listed, and a new disk never takes its id.
    const fs::path stray = fs::path(db) / "hashes_40.dat";
    // The table has no entries; its file name alone ties it to the id 40, which belongs to no
    // disk.
    Save_Hash_Table(stray.string(), {});
    run = test::Run_Cli(db, {"check"});
    EXPECT_NE(run.Out.find("hashes_40.dat\ta checksum table of no disk"), std::string::npos) << run.Out;
    run = test::Run_Cli(db, {"add", dir.File("m"), "--group", "1", "--name", "N", "--replace"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The new id lies above 40 although the disks in the catalogue have lower ids. Were stray
    // tables not counted, a disk could one day get the id 40 and find foreign checksums under its
    // name.
    EXPECT_GT(std::stoi(Cli_Disk(run)), 40);
    fs::remove(stray);

    // Deleted with its disk.
    run = test::Run_Cli(db, {"add", dir.File("m"), "--group", "1", "--name", "H", "--hash", "--replace"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string last = Cli_Disk(run);
    ASSERT_TRUE(fs::exists(fs::path(db) / ("hashes_" + last + ".dat")));
    // Deleting the disk must take its checksum table along, or the file would be left as a table
    // of no disk.
    EXPECT_EQ(test::Run_Cli(db, {"disk-del", last}).Status, 0);
    EXPECT_FALSE(fs::exists(fs::path(db) / ("hashes_" + last + ".dat")));
}

// ---- the command line ----

TEST(Cli_Verify, FolderDiskStatusesAndStoredChecksums) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const fs::path m = dir.Path() / "m";
    fs::create_directories(m);
    Write_File(m / "a.txt", "alpha");
    Write_File(m / "b.txt", "bravo");
    // Added without --hash, so the disk has no checksum table at first and the verify below goes
    // by size and date.
    test::TCli_Run run = test::Run_Cli(db, {"add", m.string(), "--group", "1", "--name", "M"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = Cli_Disk(run);
    const fs::path hashes = fs::path(db) / ("hashes_" + disk + ".dat");

    run = test::Run_Cli(db, {"verify", disk, "--from", m.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "2 files: 2 as catalogued, 0 changed, 0 missing, 0 unreadable, 0 new\n");
    EXPECT_FALSE(fs::exists(hashes)) << "verify writes nothing without --store";

    // With --store and no differences, the checksums found while reading are written to the
    // catalogue.
    run = test::Run_Cli(db, {"verify", disk, "--from", m.string(), "--store"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    ASSERT_TRUE(fs::exists(hashes));
    const std::string stored = Read_File(hashes);

    // A name with a control byte reaches the terminal escaped; the status says there are
    // differences; the stored checksums stay as they were.
    Flip_Byte(m / "b.txt", 1);
    // The hex escape ends at the bracket, which is no hex digit, so the name holds a single ESC
    // byte followed by [2Jname. The output has to show that byte as the four characters \x1B.
    Write_File(m / "evil\x1b[2Jname", "x");
    run = test::Run_Cli(db, {"verify", disk, "--from", m.string(), "--store"});
    EXPECT_EQ(run.Status, 4);
    EXPECT_NE(run.Out.find("changed\tfile\tb.txt\tchecksum differs\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("new\tfile\tevil\\x1B[2Jname"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
    // A run that found differences does not store, even with --store. Otherwise the checksum of
    // the changed b.txt would replace the good one, and the next verify would find nothing wrong.
    EXPECT_EQ(Read_File(hashes), stored);

    // Another medium: status 3, nothing read.
    const fs::path other = dir.Path() / "other";
    fs::create_directories(other);
    run = test::Run_Cli(db, {"verify", disk, "--from", other.string()});
    EXPECT_EQ(run.Status, 3) << run.Err;
    // Status 2 answers a call without --from, and status 1 below a disk id that the catalogue does
    // not have. Status 3 above is a medium that is not this disk, and 4 stands for differences.
    EXPECT_EQ(test::Run_Cli(db, {"verify", disk}).Status, 2);
    EXPECT_EQ(test::Run_Cli(db, {"verify", "99", "--from", m.string()}).Status, 1);
}

// The same verify on a disc image: the path given to --from is the image file, and the files are
// read from inside it.
TEST(Cli_Verify, IsoDiskWithChecksums) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    std::vector<uint8_t> bytes = test::Gunzip_Fixture("plain.iso");
    const std::string image = dir.File("disc.iso");
    Write_File(image, std::string(bytes.begin(), bytes.end()));
    test::TCli_Run run = test::Run_Cli(db, {"add", image, "--group", "1", "--hash"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = Cli_Disk(run);
    run = test::Run_Cli(db, {"verify", disk, "--from", image});
    EXPECT_EQ(run.Status, 0) << run.Out << run.Err;

    // One byte of readme.txt's content ("hello...") changed in the image: its records, size and
    // date stay as they were.
    const std::string text(bytes.begin(), bytes.end());
    // Finds the first "hello" in the image, which the test relies on being the content of
    // readme.txt. The text is a byte for byte copy, so the position holds for the vector too.
    const size_t at = text.find("hello");
    ASSERT_NE(at, std::string::npos);
    // ISO 9660 keeps no checksum of file content, so this change leaves the image readable and its
    // directory records as they were.
    bytes[at] = 'J';
    Write_File(image, std::string(bytes.begin(), bytes.end()));
    run = test::Run_Cli(db, {"verify", disk, "--from", image});
    EXPECT_EQ(run.Status, 4);
    EXPECT_NE(run.Out.find("changed\tfile\treadme.txt\tchecksum differs\n"), std::string::npos) << run.Out;
}

TEST(Cli_Hashes, TheStandardToolChecksTheExportAtTheMediumsRoot) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const fs::path m = dir.Path() / "m";
    fs::create_directories(m / "sub dir");
    Write_File(m / "a.txt", "alpha");
    Write_File(m / "sub dir" / "b c.txt", std::string(300000, 'z'));
    // In the checksum tools' list format a backslash or a line break in a name has to be escaped.
    // These two files test how the export deals with them.
    Write_File(m / "back\\slash", "b");
    Write_File(m / "line\nbreak", "n");
    test::TCli_Run run = test::Run_Cli(db, {"add", m.string(), "--group", "1", "--hash"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = test::Run_Cli(db, {"hashes", Cli_Disk(run)});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Names the format would need to escape are left out, and said so.
    EXPECT_EQ(run.Out.find("slash"), std::string::npos);
    EXPECT_EQ(run.Out.find("break"), std::string::npos);
    // The names left out are reported on the error stream, where the line break appears escaped,
    // and not in the list itself, which must stay readable for the tool.
    EXPECT_NE(run.Err.find("line\\nbreak"), std::string::npos) << run.Err;
    // A line is the hash in hex, two spaces and the path from the medium's root.
    EXPECT_NE(run.Out.find(Hash_Hex(TContent_Hasher::Of("alpha", 5)) + "  a.txt\n"), std::string::npos)
        << run.Out;
    // The checks above need no tool and have already run; only the cross-check with xxhsum is
    // skipped when it is not installed.
    if (std::system("command -v xxhsum >/dev/null 2>&1") != 0) GTEST_SKIP() << "xxhsum is not installed";
    Write_File(dir.Path() / "sums", run.Out);
    // The tool runs inside the medium's folder because the listed paths are relative to it. It
    // ends with 0 only if the listed files match their checksums, including the one with spaces in
    // its path.
    EXPECT_EQ(std::system(("cd " + test::Shell_Quote(m.string()) + " && xxhsum -c " +
                           test::Shell_Quote(dir.File("sums")) + " >/dev/null")
                              .c_str()),
              0);
}

// ---- duplicates ----

TEST(Dupes, ChecksumsDecideWhereBothHaveOneAndNameSizeDateElsewhere) {
    // Disk 1 and 2 with checksums: "a" on both, alike; "b" on both, one copy changed (same name,
    // size and date). Disk 3 without checksums: a copy of "b" (by name, size and date) and a
    // larger pair of its own.
    auto d1 = Files_With_Ids({1, 2}), d2 = Files_With_Ids({1, 2}), d3 = Files_With_Ids({1, 2, 3});
    // Gives an existing row its name, size and date. Locate has to find the row first, and the
    // fields can be set only between Edit and Post.
    auto set = [](TDm_Disk& d, int32_t id, const char* name, int64_t size, double date) {
        d.Files_T.Locate("ID", TKey_Value(id));
        d.Files_T.Edit();
        d.Files_TName->SetAsString(name);
        d.Set_File_Size(size);
        d.Files_TFile_Date->SetAsDateTime(date);
        d.Files_T.Post();
    };
    set(*d1, 1, "a", 100, 1), set(*d1, 2, "b", 5'000'000'000, 2);
    set(*d2, 1, "a-renamed", 100, 9), set(*d2, 2, "b", 5'000'000'000, 2);
    set(*d3, 1, "b", 5'000'000'000, 2), set(*d3, 2, "c", 7'000'000'000, 3),
        set(*d3, 3, "c", 7'000'000'000, 3);
    // Equal pairs stand for equal content. {1, 1} joins "a" and "a-renamed" despite their
    // different names and dates, while "b" has {2, 2} on one disk and {3, 3} on the other.
    THash_Table h1, h2;
    h1.Entries = {{1, THash_State::Hashed, {1, 1}, 0, {}}, {2, THash_State::Hashed, {2, 2}, 0, {}}};
    h2.Entries = {{1, THash_State::Hashed, {1, 1}, 0, {}}, {2, THash_State::Hashed, {3, 3}, 0, {}}};
    // The array holds plain pointers to the tables and hash tables, which must live as long as it
    // is used. Null marks disk 3 as having no checksums.
    const TDupe_Disk disks[] = {{1, d1.get(), &h1}, {2, d2.get(), &h2}, {3, d3.get(), nullptr}};

    std::string text;
    for (const TDupe_Set& s : Find_Duplicates(disks, 0)) {
        // Wasted is the size of the copies that could go, all but one: three copies of 5 GB waste
        // 10 GB, two of 7 GB waste 7 GB and two of 100 bytes waste 100. The sets come with the
        // largest waste first.
        text += std::string(Dupe_Rule_Name(s.Rule)) + " " + std::to_string(s.Wasted()) + ":";
        for (const TDupe_Copy& c : s.Copies) text += " " + std::to_string(c.Disk_Id) + "/" + c.Name;
        text += "\n";
    }
    // The copy on disk 3 has no checksum, so name, size and date decide, and these match the "b"
    // of both other disks. All three therefore stand in one set, although the copies on disks 1
    // and 2 differ in content.
    EXPECT_EQ(text, "name+size+date 10000000000: 1/b 2/b 3/b\n"
                    "name+size+date 7000000000: 3/c 3/c\n"
                    "checksum 100: 1/a 2/a-renamed\n");
    // The changed copy of "b" is no checksum duplicate of disk 1's; the size bound leaves out "a".
    EXPECT_EQ(Find_Duplicates(disks, 101).size(), 2u);
}

TEST(Dupes, FolderPathsSurviveLoopsAndMissingParents) {
    TDm_Disk d;
    d.Folders_T.Open();
    for (auto [id, parent, name] :
         {std::tuple{1, 0, "a"}, {2, 1, "b"}, {3, 4, "x"}, {4, 3, "y"}, {5, 99, "z"}}) {
        d.Folders_T.Append();
        // Ids and parents are set by hand to build broken trees: folders 3 and 4 are each other's
        // parent, and the parent of folder 5, id 99, has no row.
        d.Folders_TID->SetAsInteger(id);
        d.Folders_TParent_ID->SetAsInteger(parent);
        d.Folders_TFolder_Name->SetAsString(name);
        d.Folders_T.Post();
    }
    TFolder_Paths paths(d);
    EXPECT_EQ(paths.Of(2), "a/b");
    // Id 0 is the root and has an empty path.
    EXPECT_EQ(paths.Of(0), "");
    // A path whose parent is missing starts at the last folder found, as if that folder lay in the
    // root.
    EXPECT_EQ(paths.Of(5), "z");
    // Following the parents of folder 3 leads back to it, so the walk has to stop by itself. Only
    // an answer that is not empty is required; its exact text is left open.
    EXPECT_FALSE(paths.Of(3).empty());
}

} // namespace
} // namespace zavrin
