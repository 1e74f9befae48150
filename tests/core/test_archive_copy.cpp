// Copying out of archives: a medium's file read at offsets whatever the medium can do, an archive
// as a source of folders and files, and members taken out of archives on catalogued disks.

#include "Test_Support.h"

#include "U_CD_Copy_Job.h"
#include "U_CD_Folder_Reader.h"
#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Archive_Source.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Scan.h"
#include "reading/U_CD_Source_Bytes.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

// A file that can only be read from its start, in pieces of at most Piece bytes.
struct TString_File : TSource_File {
    std::string Data;
    // At is how far reading has come and Piece is the most one Read hands out, so a caller that
    // wants more has to call again. There is no way to move At back, and going back therefore
    // takes a new object.
    size_t At = 0, Piece;
    TString_File(std::string data, size_t piece) : Data(std::move(data)), Piece(piece) {}
    long long Read(void* buf, size_t n, std::string&) override {
        // The smallest of the three keeps the copy inside Data. At the end Data.size() - At is 0,
        // so Read returns 0 with no error. With 700,000 bytes in pieces of 3000, the 234th piece
        // is the short one, 1000 bytes.
        n = std::min({n, Piece, Data.size() - At});
        std::memcpy(buf, Data.data() + At, n);
        At += n;
        return (long long)n;
    }
};

TEST(Source_Bytes, SequentialFileReadsAnywhereAndReopensOnlyToGoBack) {
    std::string data;
    // The letters repeat every 23 bytes, and 3000 is no multiple of 23, so a read that is off by
    // one piece gives other letters and the comparison catches it.
    for (int i = 0; i < 700'000; ++i) data += char('a' + i % 23);
    int opens = 0;
    std::string error;
    auto bytes = Source_File_Bytes(
        [&](std::string&) {
            // Each call hands out a fresh file that starts at byte 0, so the count tells how often
            // the reader had to start again.
            ++opens;
            return std::make_unique<TString_File>(data, 3000);
        },
        data.size(), error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(bytes->Size(), data.size());
    // A failed read comes back as a text that cannot be mistaken for data, since the data holds
    // just the letters a to w.
    const auto read = [&](uint64_t at, size_t n) {
        std::string out(n, '\0');
        return bytes->Read_At(at, out.data(), n) ? out : std::string("<failed>");
    };
    // Forward, across pieces, then a step back within what is kept: one open.
    EXPECT_EQ(read(10, 5), data.substr(10, 5));
    // Everything between byte 15 and byte 262,000 has to be read and dropped to get here, because
    // the file cannot seek; reaching byte 263,000 takes at least 88 pieces.
    EXPECT_EQ(read(262'000, 1000), data.substr(262'000, 1000));
    // The file already stands at 263,000 or beyond, so these bytes can come just from what the
    // reader has kept. Without that buffer the open count below would be 2.
    EXPECT_EQ(read(262'100, 10), data.substr(262'100, 10));
    // Ends exactly at byte 700,000, the last range that is still valid.
    EXPECT_EQ(read(699'990, 10), data.substr(699'990, 10));
    EXPECT_EQ(opens, 1);
    // Back to the start: opened again.
    EXPECT_EQ(read(0, 4), data.substr(0, 4));
    EXPECT_EQ(opens, 2);
    // Byte 699,999 exists and the next one does not: a range that is partly outside fails as a
    // whole instead of giving a short result.
    EXPECT_EQ(read(699'999, 2), "<failed>") << "past the end";

    // A medium that lists the file longer than it is: the read past what it holds fails.
    auto longer =
        Source_File_Bytes([&](std::string&) { return std::make_unique<TString_File>("abc", 2); }, 10, error);
    ASSERT_TRUE(longer);
    char buf[8];
    EXPECT_TRUE(longer->Read_At(0, buf, 3));
    // Bytes 2 to 5 lie within the claimed size of 10, but the file ends after byte 2. The size
    // given by the medium is no proof that a range can be filled.
    EXPECT_FALSE(longer->Read_At(2, buf, 4));

    // A file that cannot be opened gives the reason.
    EXPECT_FALSE(Source_File_Bytes(
        [](std::string& e) -> std::unique_ptr<TSource_File> {
            // The opener's own text has to come through to the caller's error, and the result has
            // to be empty, not a source that fails later.
            e = "no medium";
            return nullptr;
        },
        3, error));
    EXPECT_EQ(error, "no medium");
}

// A local file: read at offsets, and the descriptor's position stays where the copy left it.
struct TFd_File_Double : TSource_File {
    int Fd;
    explicit TFd_File_Double(int fd) : Fd(fd) {}
    // The double owns the descriptor it was given and closes it, so whoever opened the file must
    // not close it again.
    ~TFd_File_Double() override { ::close(Fd); }
    long long Read(void* buf, size_t n, std::string&) override { return ::read(Fd, buf, n); }
    // This is what sets the double apart from TString_File: with a descriptor at hand, bytes can
    // be read at any offset and the size can be asked of the file itself.
    int Descriptor() const override { return Fd; }
};

TEST(Source_Bytes, LocalFileIsReadAtOffsets) {
    test::TTemp_Dir dir;
    test::Write_File(dir.Path() / "a.bin", "0123456789");
    int opens = 0;
    std::string error;
    auto bytes = Source_File_Bytes(
        [&](std::string&) {
            ++opens;
            return std::make_unique<TFd_File_Double>(::open((dir.Path() / "a.bin").c_str(), O_RDONLY));
        },
        99, error);
    ASSERT_TRUE(bytes);
    // The opener's listing claimed 99 bytes, the file has 10. Where a descriptor is there, its
    // size wins over the listed one.
    EXPECT_EQ(bytes->Size(), 10u) << "the file's own size";
    char buf[4] = {};
    ASSERT_TRUE(bytes->Read_At(6, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    // A step back from offset 6 to 0 needs no second open here, as the count at the end shows; the
    // sequential file above had to be opened again for that.
    ASSERT_TRUE(bytes->Read_At(0, buf, 2));
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(opens, 1);
}

// ---- an archive as a source ----

struct TMember {
    std::string Name;
    std::string Data;
    char Type = 'f';   // f file, d folder, l symbolic link (Data: its text), h hard link (Data: target)
    // Lets a member of many megabytes be described without holding its contents in memory. When
    // above zero it takes the place of Data.
    int64_t Zeros = 0; // written as this many zero bytes instead of Data
};

// An archive of that format ("zip", "7zip", "ustar", "pax") and filter ("gzip", ""), in memory.
std::vector<uint8_t> Make_Archive(const std::string& format, const std::string& filter,
                                  const std::vector<TMember>& members, const char* options = nullptr) {
    // libarchive needs format, filter and options before the archive is opened, and each member's
    // header before its data.
    struct archive* a = archive_write_new();
    EXPECT_EQ(archive_write_set_format_by_name(a, format.c_str()), ARCHIVE_OK);
    if (!filter.empty()) {
        EXPECT_EQ(archive_write_add_filter_by_name(a, filter.c_str()), ARCHIVE_OK);
    }
    if (options) {
        EXPECT_EQ(archive_write_set_options(a, options), ARCHIVE_OK) << archive_error_string(a);
        // Options are passed here just to ask for encryption, which needs a passphrase. The copy
        // source is given none, so such a member stays unreadable to it.
        archive_write_set_passphrase(a, "secret");
    }
    // The memory writer does not grow its buffer: an archive of more than 8 MB when packed would
    // fail to write. Large members of zeros fit because they shrink under the filter.
    std::vector<uint8_t> out(size_t(8) << 20);
    size_t used = 0;
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    const std::string zeros(size_t(1) << 20, '\0');
    for (const TMember& m : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, m.Name.c_str());
        // A hard link has no file type of its own: it goes in as a regular file, and the target
        // set below makes it a link.
        archive_entry_set_filetype(e, m.Type == 'd' ? AE_IFDIR : m.Type == 'l' ? AE_IFLNK : AE_IFREG);
        archive_entry_set_perm(e, m.Type == 'd' ? 0755 : 0644);
        archive_entry_set_mtime(e, 1'234'567'890, 0);
        if (m.Type == 'l') archive_entry_copy_symlink(e, m.Data.c_str());
        if (m.Type == 'h') archive_entry_copy_hardlink(e, m.Data.c_str());
        const bool data = m.Type == 'f';
        // The size belongs in the header, so it must be known before the data is written. Links
        // and folders carry none and get 0; a member with Zeros of 64 << 20 gets 67,108,864.
        archive_entry_set_size(e, !data ? 0 : m.Zeros > 0 ? m.Zeros : int64_t(m.Data.size()));
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        // Writes the same block of 1 MB again and again, the last time just what is left: 64 MB
        // takes 64 rounds.
        for (int64_t left = m.Zeros; left > 0; left -= int64_t(zeros.size()))
            archive_write_data(a, zeros.data(), size_t(std::min<int64_t>(left, int64_t(zeros.size()))));
        if (data && m.Zeros == 0 && !m.Data.empty()) archive_write_data(a, m.Data.data(), m.Data.size());
        archive_entry_free(e);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    // The close writes the end of the archive and may still add bytes, so used is final after it
    // and the buffer must not be trimmed earlier.
    out.resize(used);
    return out;
}

// Counts what is read of the bytes underneath.
struct TCounting_Source : TByte_Source {
    std::vector<uint8_t> Data;
    // Points to a counter owned by the test, because the source itself is handed over and the test
    // can no longer reach it. The counter must outlive the source.
    uint64_t* Read;
    TCounting_Source(std::vector<uint8_t> data, uint64_t* read) : Data(std::move(data)), Read(read) {}
    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        // Compared by subtraction, since offset + n could overflow and pass the check. The first
        // test keeps the subtraction from going below zero. A refused read is not counted.
        if (offset > Data.size() || n > Data.size() - offset) return false;
        std::memcpy(buf, Data.data() + offset, n);
        *Read += n;
        return true;
    }
    uint64_t Size() const override { return Data.size(); }
};

std::unique_ptr<TCopy_Source> Archive_Source(std::vector<uint8_t> bytes, const TListing_Limits& limits = {},
                                             uint64_t* read = nullptr) {
    // Static because the source keeps the pointer after this function has returned; a local
    // variable would be gone by then. Callers that don't count share it, and its value is not
    // looked at.
    static uint64_t ignored;
    return Open_Archive_Copy_Source(
        std::make_unique<TCounting_Source>(std::move(bytes), read ? read : &ignored), limits);
}

// Skips what fails and keeps the reasons.
struct TSkipping_Copy : TCopy_Listener {
    std::vector<std::string> Failed;
    TOverwrite_Answer Ask_Overwrite(const std::string&, const TSource_Entry&) override {
        return TOverwrite_Answer::Replace;
    }
    TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) override {
        // Both ways of reporting a failure end in the same list, so a test can check that nothing
        // failed, or that exactly one thing did, without caring which call brought it.
        Failed.push_back(path + ": " + reason);
        return TFailure_Answer::Skip;
    }
    void Not_Copied(const std::string& path, const std::string& reason) override {
        Failed.push_back(path + ": " + reason);
    }
};

TCopy_Item Item(std::vector<std::string> names, bool folder = false) {
    TCopy_Item item;
    // Builds the path before the names are moved away below: {"f", "30"} gives "/f/30".
    for (const std::string& n : names) item.Path += "/" + n;
    item.Names = std::move(names);
    item.Is_Folder = folder;
    item.Files = 1;
    return item;
}

// Every entry below a folder: contents, "<dir>" for folders, "-> text" for links.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // The link is asked for first because is_directory follows links: a link to a folder would
        // otherwise show as "<dir>", and one to a file as the contents of its target.
        out[rel] = it->is_symlink()     ? "-> " + fs::read_symlink(it->path()).string()
                   : it->is_directory() ? "<dir>"
                                        : test::Read_File(it->path());
    }
    return out;
}

TEST(Archive_Source, EachFormatGivesItsFoldersFilesAndLinksUnderSafeNames) {
    const std::vector<TMember> members = {
        {"a/b/c.txt", "deep"}, {"top.txt", "top"},       {"../evil", "climbs"},        {"/abs/x", "absolute"},
        {"./d//e/", "", 'd'},  {"link", "top.txt", 'l'}, {"a/second", "top.txt", 'h'},
    };
    // Folders that no member names, such as a/b, come from the paths of the files. A leading "/",
    // "./" and doubled slashes vanish, ".." becomes "__", a symbolic link keeps its text and a
    // hard link becomes a file with its target's contents.
    const std::map<std::string, std::string> want = {
        {"a", "<dir>"},        {"a/b", "<dir>"}, {"a/b/c.txt", "deep"}, {"a/second", "top"},
        {"top.txt", "top"},    {"__", "<dir>"},  {"__/evil", "climbs"}, {"abs", "<dir>"},
        {"abs/x", "absolute"}, {"d", "<dir>"},   {"d/e", "<dir>"},      {"link", "-> top.txt"},
    };
    for (const auto& [format, filter] : std::vector<std::pair<std::string, std::string>>{
             {"pax", "gzip"}, {"ustar", ""}, {"zip", ""}, {"7zip", ""}}) {
        SCOPED_TRACE(format + " " + filter);
        std::vector<TMember> these = members;
        // Relies on the hard link being the last member of the list above; a new member has to go
        // before it.
        if (format != "pax" && format != "ustar") these.pop_back(); // hard links are a tar's
        auto source = Archive_Source(Make_Archive(format, filter, these));
        ASSERT_TRUE(source);
        std::string error;
        auto root = source->Open_Root(error);
        std::vector<TSource_Entry> entries;
        ASSERT_TRUE(root->List(entries, error)) << error;
        std::vector<TCopy_Item> items;
        // Copies whatever the root lists, so a name that the listing loses or changes shows up as
        // a difference in the tree.
        for (const TSource_Entry& e : entries)
            items.push_back(Item({e.Name}, e.Kind == TSource_Entry::Folder));
        test::TTemp_Dir target;
        TSkipping_Copy listener;
        const TCopy_Summary summary = Copy_Items(*source, items, target.Str(), listener);
        for (const std::string& f : listener.Failed) ADD_FAILURE() << f;
        std::map<std::string, std::string> expected = want;
        if (format != "pax" && format != "ustar") expected.erase("a/second");
        EXPECT_EQ(Tree(target.Path()), expected);
        // Just the ".." counts as renamed. Dropping slashes and "." from the other paths is not
        // reported.
        ASSERT_EQ(summary.Renamed.size(), 1u);
        EXPECT_EQ(summary.Renamed[0].second, "__");
    }
}

TEST(Archive_Source, OneFileOfAStreamIsFoundAndUnpackedInOneReadAndAnEarlierOneStartsAgain) {
    std::vector<TMember> members;
    for (int i = 0; i < 40; ++i)
        members.push_back({"f/" + std::to_string(i), std::string(20'000, char('a' + i % 26))});
    const std::vector<uint8_t> tgz = Make_Archive("ustar", "gzip", members);
    uint64_t read = 0;
    auto source = Archive_Source(tgz, {}, &read);
    test::TTemp_Dir target;
    TSkipping_Copy listener;
    Copy_Items(*source, {Item({"f", "30"})}, target.Str(), listener);
    EXPECT_EQ(test::Read_File(target.Path() / "30"), std::string(20'000, char('a' + 30 % 26)));
    // Listing the archive first and then unpacking in a second pass would read more than its size.
    EXPECT_LE(read, tgz.size()) << "read once, and only as far as the member";
    Copy_Items(*source, {Item({"f", "2"}), Item({"f", "39"})}, target.Str(), listener);
    EXPECT_EQ(test::Read_File(target.Path() / "2"), std::string(20'000, 'c'));
    EXPECT_EQ(test::Read_File(target.Path() / "39"), std::string(20'000, char('a' + 39 % 26)));
    EXPECT_TRUE(listener.Failed.empty());
    // Member 2 lies before member 30, so the stream starts again, but 39 is then reached in that
    // same pass. Both calls together stay within two reads of the archive.
    EXPECT_LE(read, 2 * tgz.size());
}

TEST(Archive_Source, WhatCannotBeReadFailsClearlyAndLeavesNoFile) {
    // A bomb: a small tar.gz that unpacks to 64 MB stops at a bound of 1 MB.
    TListing_Limits small;
    small.Max_Read_Bytes = 1 << 20;
    const std::vector<uint8_t> bomb =
        Make_Archive("ustar", "gzip", {{"big", "", 'f', 64 << 20}, {"after", "x"}});
    // The packed file is far below the bound of 1 MB, so what trips the bound in the cases below
    // has to be the unpacked bytes.
    ASSERT_LT(bomb.size(), 200'000u);
    const std::vector<uint8_t> tar =
        Make_Archive("ustar", "", {{"one.txt", std::string(5000, 'a')}, {"two.txt", std::string(3000, 'b')}});
    // A tar works in blocks of 512 bytes: one for the header of one.txt, ten for its 5000 bytes
    // and one for the header of two.txt. The data of two.txt starts at 512 * 12 = 6144, and the
    // cut leaves 100 of its 3000 bytes.
    const std::vector<uint8_t> cut(tar.begin(), tar.begin() + 512 * 12 + 100);
    const std::vector<uint8_t> secret =
        Make_Archive("zip", "", {{"secret.txt", "hidden"}}, "zip:encryption=zipcrypt");
    // The bomb is tried twice: for the big member, and for the small one behind it. A compressed
    // stream has to be unpacked to get past a member, so skipping counts towards the bound as
    // well.
    struct TCase {
        const char* What;
        std::vector<uint8_t> Bytes;
        TListing_Limits Limits;
        TCopy_Item Item;
        std::string Reason;
    } cases[] = {
        {"bomb, its data", bomb, small, Item({"big"}), "more than 1 MB"},
        {"bomb, past it", bomb, small, Item({"after"}), "more than 1 MB"},
        {"cut in its data", cut, {}, Item({"two.txt"}), ""},
        {"encrypted", secret, {}, Item({"secret.txt"}), "encrypted"},
        {"no archive", std::vector<uint8_t>(3000, 'z'), {}, Item({"x"}), "not an archive"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets its own source and target, so neither a stream that broke off nor a
        // leftover file can affect the next.
        auto source = Archive_Source(c.Bytes, c.Limits);
        test::TTemp_Dir target;
        TSkipping_Copy listener;
        const TCopy_Summary summary = Copy_Items(*source, {c.Item}, target.Str(), listener);
        EXPECT_EQ(summary.Files_Copied, 0u);
        ASSERT_EQ(listener.Failed.size(), 1u);
        EXPECT_NE(listener.Failed[0].find(c.Reason), std::string::npos) << listener.Failed[0];
        EXPECT_TRUE(fs::is_empty(target.Path())) << "no partial file";
    }
    // What comes before the damage is copied.
    test::TTemp_Dir target;
    TSkipping_Copy listener;
    // The data of one.txt ends at byte 5512, well before the cut at 6244, so the damage behind it
    // must not spoil the copy.
    Copy_Items(*Archive_Source(cut), {Item({"one.txt"})}, target.Str(), listener);
    for (const std::string& f : listener.Failed) ADD_FAILURE() << f;
    EXPECT_EQ(test::Read_File(target.Path() / "one.txt"), std::string(5000, 'a'));
}

// ---- members of archives on a catalogued disk ----

class TQuiet_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
};

// Adds a folder or file record to a disk's tables, as the scan stores the members of archives.
void Add_Folder(TDm_Disk& d, int32_t id, int32_t parent, const std::string& name, int32_t archive) {
    d.Folders_T.Append();
    d.Folders_TID->SetAsInteger(id);
    d.Folders_TParent_ID->SetAsInteger(parent);
    d.Folders_TFolder_Name->SetAsString(name);
    // For the root of an archive's members this is the ID of the archive's file; for a folder
    // further down it is Archive_Inside.
    d.Folders_TArchive->SetAsInteger(archive);
    d.Folders_T.Post();
}
void Add_File(TDm_Disk& d, int32_t id, int32_t folder, const std::string& name, int64_t size) {
    d.Files_T.Append();
    d.Files_TID->SetAsInteger(id);
    d.Files_TFolder_ID->SetAsInteger(folder);
    d.Files_TName->SetAsString(name);
    d.Set_File_Size(size);
    d.Files_T.Post();
}

int32_t Id_Of(TMem_Table& table, TField* name_field, TField* id_field, const std::string& name) {
    // Walks from the first record and stops at the first match, so of several records with the
    // same name the earliest counts. With no match the result is -1, which the callers rule out
    // before using it as an ID.
    for (table.First(); !table.Eof(); table.Next())
        if (name_field->AsString() == name) return id_field->AsInteger();
    return -1;
}

TEST(Archive_Copy, MembersOfArchivesOnADiskAreUnpackedNestedOnesToo) {
    test::TTemp_Catalogue cat;
    Load_Catalogue();
    test::TTemp_Dir medium;
    const std::vector<uint8_t> inner = Make_Archive("ustar", "gzip", {{"deep/x.txt", "inside inside"}});
    const std::vector<uint8_t> outer =
        Make_Archive("zip", "",
                     {{"2009/img.jpg", "jpeg"},
                      {"inner.tar.gz", std::string(inner.begin(), inner.end())},
                      {"../evil", "bad"}});
    // The medium holds one real archive with another inside it. The scan supplies the records of
    // the folder and the file, and the members are then added by hand to match the contents.
    fs::create_directories(medium.Path() / "backup");
    test::Write_File(medium.Path() / "backup" / "photos.zip", std::string(outer.begin(), outer.end()));
    auto reader = Open_Folder_Medium(medium.Str());
    T_Disk_Params params;
    params.Name = "Disk";
    params.Heading_ID = 1;
    TQuiet_Progress progress;
    const int32_t disk = Add_Disk_To_Base(params, *reader, progress);
    ASSERT_GT(disk, 0);
    TDm_Disk& d = *Get_Disk_Module(disk);
    const int32_t backup = Id_Of(d.Folders_T, d.Folders_TFolder_Name, d.Folders_TID, "backup");
    const int32_t zip = Id_Of(d.Files_T, d.Files_TName, d.Files_TID, "photos.zip");
    ASSERT_GT(backup, 0);
    ASSERT_GT(zip, 0);
    // The file and the folder of its members share name and parent; the file's ID in the folder's
    // record ties them together.
    Add_Folder(d, 1001, backup, "photos.zip", zip);
    Add_Folder(d, 1002, 1001, "2009", Archive_Inside);
    Add_File(d, 2001, 1002, "img.jpg", 4);
    Add_File(d, 2002, 1001, "inner.tar.gz", int64_t(inner.size()));
    // The nested archive follows the same pattern one level down: file 2002 and folder 1003 lie
    // side by side in 1001, and the folder names the file.
    Add_Folder(d, 1003, 1001, "inner.tar.gz", 2002);
    Add_Folder(d, 1004, 1003, "deep", Archive_Inside);
    Add_File(d, 2003, 1004, "x.txt", 13);
    // Stored under the name the archive uses. It has to stay that way for the member to be found;
    // the change to "__" happens when it is copied.
    Add_Folder(d, 1005, 1001, "..", Archive_Inside);
    Add_File(d, 2004, 1005, "evil", 3);

    TCopy_Item img, archive, deep;
    ASSERT_EQ(Find_Copy_Item(disk, "/backup/photos.zip/2009/img.jpg", TWant::Any, img), TFind_Item::Found);
    EXPECT_EQ(img.Path, "/backup/photos.zip/2009/img.jpg");
    // Archives lists what must be opened, from the medium inwards, and Names is the path inside
    // the last of them. Path stays the whole path as the catalogue shows it.
    EXPECT_EQ(img.Archives, (std::vector<std::vector<std::string>>{{"backup", "photos.zip"}}));
    EXPECT_EQ(img.Names, (std::vector<std::string>{"2009", "img.jpg"}));
    ASSERT_EQ(Find_Copy_Item(disk, "backup/photos.zip", TWant::Any, archive), TFind_Item::Found)
        << "the root and the file are one archive";
    EXPECT_FALSE(archive.Is_Folder);
    // The archive is an ordinary file of the medium, so nothing has to be opened to reach it.
    EXPECT_TRUE(archive.Archives.empty());
    ASSERT_EQ(Find_Copy_Item(disk, "backup/photos.zip/inner.tar.gz/deep", TWant::Any, deep),
              TFind_Item::Found);
    // The first path is looked up on the medium, the second inside photos.zip, so each step is
    // relative to the archive before it.
    EXPECT_EQ(deep.Archives,
              (std::vector<std::vector<std::string>>{{"backup", "photos.zip"}, {"inner.tar.gz"}}));

    // Chosen in a list: the member folder that climbs, and the root itself (its file is copied).
    const std::vector<TCopy_Item> chosen =
        Disk_Copy_Items(disk, {{true, 0, disk, 1005, ".."}, {true, 1, disk, 1001, ""}});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].Path, "/backup/photos.zip");
    EXPECT_FALSE(chosen[1].Is_Folder);

    std::vector<TCopy_Item> items = {img, deep, chosen[0], chosen[1]};
    // The source knows just the medium's folder; the archives named by the items are opened
    // through it during the copy.
    auto source = Open_Folder_Copy_Source(medium.Str());
    test::TTemp_Dir target;
    TSkipping_Copy listener;
    const TCopy_Summary summary = Copy_Items(*source, items, target.Str(), listener);
    for (const std::string& f : listener.Failed) ADD_FAILURE() << f;
    // One file from each item: img.jpg, deep/x.txt, evil and photos.zip itself.
    EXPECT_EQ(summary.Files_Copied, 4u);
    const std::map<std::string, std::string> tree = Tree(target.Path());
    // The four files plus the folders deep and __. Items land directly in the target, without the
    // folders that led to them.
    EXPECT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree.at("img.jpg"), "jpeg");
    EXPECT_EQ(tree.at("deep/x.txt"), "inside inside");
    EXPECT_EQ(tree.at("__/evil"), "bad");
    EXPECT_EQ(tree.at("photos.zip"), std::string(outer.begin(), outer.end()));

    // A member the archive does not hold, and an archive gone from the medium.
    TCopy_Item gone = img;
    gone.Names.back() = "none.jpg";
    TCopy_Item no_archive = img;
    // Path still names the member that exists in both changed items, so the two misses show that
    // the lookup goes by Archives and Names.
    no_archive.Archives[0].back() = "other.zip";
    const TCopy_Summary missing = Copy_Items(*source, {gone, no_archive}, target.Str(), listener);
    EXPECT_EQ(missing.Not_Found.size(), 2u);
}

} // namespace
} // namespace zavrin
