// The catalogue archive: the image byte for byte, the round trip, the refusal of bad archives with
// the catalogue untouched, and the folder swap with its recovery.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "U_CD_Lock.h"
#include "app/U_CD_Messages.h"
#include "archive/U_CD_Archive.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "os/U_CD_Background_Removal.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zavrin::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The search index's sub-folder is a cache beside the catalogue's files, not one of them.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename()] = Slurp(entry.path());
    return files;
}

// Makes the folder hold exactly these files again.
void Restore_Files(const fs::path& folder, const std::map<std::string, std::string>& files) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) fs::remove(entry.path());
    for (const auto& [name, bytes] : files) Write_File(folder / name, bytes);
}

// Work folders of a restore left beside the catalogue folder.
std::vector<std::string> Leftovers(const TTemp_Catalogue& catalogue) {
    std::vector<std::string> found;
    const std::string prefix = "." + catalogue.Dir().Path().filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(catalogue.Dir().Path().parent_path()))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path().filename());
    return found;
}

std::string Le32(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// The image as the format describes it, built by hand.
const std::string Signature_Record = std::string("\x22") + "KVA This file is a zavrin archive." + '\0';

std::string Entry_Record(const std::string& name, int32_t size) {
    std::string record(1, static_cast<char>(name.size()));
    record += name;
    record.resize(24, '\0');
    return record + Le32(size);
}

std::string Image_Of(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string image = Signature_Record + Le32(static_cast<int32_t>(files.size()));
    for (const auto& [name, bytes] : files) image += Entry_Record(name, static_cast<int32_t>(bytes.size()));
    for (const auto& file : files) image += file.second;
    return image;
}

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// Inflated by a tool of its own, so the stream is plain zlib, not only what our reader accepts.
std::string Zlib_Flate(const fs::path& archive) {
    TTemp_Dir io;
    const std::string out = io.File("image");
    const int status =
        std::system(("zlib-flate -uncompress <" + Shell_Quote(archive) + " >" + Shell_Quote(out)).c_str());
    EXPECT_EQ(status, 0) << "zlib-flate (package qpdf) is needed";
    return Slurp(out);
}

TNode Small_Tree(const std::string& folder, const std::string& file) {
    return TNode::Root({TNode::Folder(folder, {TNode::File(file, 1234)}), TNode::File("root.txt", 10)});
}

class Archive : public ::testing::Test {
protected:
    Archive() { Load_Catalogue(); }
    std::string Cat_File(const std::string& name) const { return Slurp(catalogue.Dir().Path() / name); }
    TTemp_Catalogue catalogue;
    TTemp_Dir out;
    TScripted_Dialogs dialogs;
};

TEST(Archive_Names, Default_Name_Extension_And_Catalogue_Names) {
    EXPECT_EQ(Default_Archive_Name(EncodeDate(2004, 1, 5)), "05_01_2004.kva");
    EXPECT_EQ(Default_Archive_Name(EncodeDate(2003, 3, 15) + 0.75), "15_03_2003.kva");
    EXPECT_EQ(With_Archive_Extension("/home/u/backup"), "/home/u/backup.kva");
    EXPECT_EQ(With_Archive_Extension("/home/u/backup.kva"), "/home/u/backup.kva");
    EXPECT_EQ(With_Archive_Extension("/home/u.d/old.bak"), "/home/u.d/old.bak");
    EXPECT_EQ(With_Archive_Extension("/home/u.d/backup"), "/home/u.d/backup.kva");

    for (const char* good : {"cd.dat", "group.dat", "folders_1.dat", "files_1.dat", "folders_99999999.dat",
                             "files_2147483647.dat", "files_0.dat"})
        EXPECT_TRUE(Is_Catalogue_File_Name(good)) << good;
    for (const char* bad :
         {"", ".", "..", "CD.DAT", "cd.dat/", "/cd.dat", "../cd.dat", "folders_1.dat/../x", "folders_.dat",
          "folders_01.dat", "folders_-1.dat", "folders_+1.dat", "files_2147483648.dat", "folders_1.dat.dat",
          "folders_1.txt", "zavrin.ini", "folders_1a.dat", "files_1 .dat"})
        EXPECT_FALSE(Is_Catalogue_File_Name(bad)) << bad;
}

TEST_F(Archive, Empty_Catalogue_Packs_Two_Entries_Byte_For_Byte) {
    const std::string archive = out.File("empty.kva");
    Pack_Catalogue(archive);
    const std::string cd = Cat_File("cd.dat"), group = Cat_File("group.dat");
    EXPECT_EQ(List_Archive(archive), (std::vector<TArchive_Entry>{{"cd.dat", int32_t(cd.size())},
                                                                  {"group.dat", int32_t(group.size())}}));
    EXPECT_EQ(Zlib_Flate(archive), Image_Of({{"cd.dat", cd}, {"group.dat", group}}));
    // Only the archive: no work file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1);
}

TEST_F(Archive, Image_Of_A_Small_Catalogue_Matches_The_Hand_Built_One) {
    const int32_t a = Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const int32_t b = Add_Memory_Disk("B", 1, Small_Tree("Beta", "b.txt"));
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    const std::string archive = out.File("small.kva");
    Pack_Catalogue(archive);
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name :
         {"cd.dat", "group.dat", "folders_1.dat", "files_1.dat", "folders_2.dat", "files_2.dat"})
        files.emplace_back(name, Cat_File(name));
    const std::string image = Zlib_Flate(archive);
    EXPECT_EQ(
        image.size(), 40 + 28 * 6 + [&] {
            size_t sum = 0;
            for (const auto& file : files) sum += file.second.size();
            return sum;
        }());
    EXPECT_EQ(image, Image_Of(files));
}

TEST_F(Archive, Round_Trip_Restores_The_Files_And_Browsing_Shows_The_Restored_Disk) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    // Large tables are checked and written on a second thread.
    std::vector<TNode> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(TNode::File("a file of the big disk " + std::to_string(i), i));
    Add_Memory_Disk("Big", 1, TNode::Root({TNode::Folder("all", many)}));
    ASSERT_GT(fs::file_size(catalogue.Dir().Path() / "files_2.dat"), 1u << 20);
    const std::string archive = out.File("round.kva");
    Pack_Catalogue(archive);
    const auto packed = Snapshot(catalogue.Dir().Path());

    // Later: the disk's folder renamed (its module stays cached), another disk added.
    TDm_Disk* module = Get_Disk_Module(1);
    ASSERT_TRUE(module);
    module->Folders_T.First();
    module->Folders_T.Edit();
    module->Folders_TFolder_Name->SetAsString("Renamed");
    module->Folders_T.Post();
    Save_Disk_Module(1);
    Add_Memory_Disk("Later", 1, Small_Tree("Gamma", "c.txt"));
    ASSERT_NE(Snapshot(catalogue.Dir().Path()), packed);
    const uint64_t generation = Catalogue_Generation();

    // Inflated in pieces (an image too large for memory), then whole (the usual way).
    TArchive_Limits in_pieces;
    in_pieces.Max_Whole_Image = 0;
    for (const TArchive_Limits& limits : {in_pieces, TArchive_Limits{}}) {
        ASSERT_TRUE(Unpack_Catalogue(archive, limits));
        EXPECT_TRUE(dialogs.Errors.empty());
        EXPECT_EQ(Snapshot(catalogue.Dir().Path()), packed);
        EXPECT_TRUE(Leftovers(catalogue).empty());
    }

    Load_Catalogue();
    EXPECT_GT(Catalogue_Generation(), generation);
    EXPECT_EQ(DM().CD_T.RecordCount(), 2);
    module = Get_Disk_Module(1);
    ASSERT_TRUE(module);
    module->Folders_T.First();
    EXPECT_EQ(module->Folders_TFolder_Name->AsString(), "Alpha");
}

TEST_F(Archive, A_Failed_Pack_Names_The_File_And_Keeps_The_Old_Archive) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("keep.kva");
    Write_File(archive, "the archive of last week");

    fs::remove(catalogue.Dir().Path() / "files_1.dat");
    try {
        Pack_Catalogue(archive);
        FAIL() << "packed without files_1.dat";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("files_1.dat"), std::string::npos) << e.what();
    }
    Add_Memory_Disk("B", 1, Small_Tree("Beta", "b.txt"));
    Write_File(catalogue.Dir().Path() / "files_1.dat", "");
    fs::resize_file(catalogue.Dir().Path() / "folders_2.dat",
                    fs::file_size(catalogue.Dir().Path() / "folders_2.dat") - 1);
    EXPECT_THROW(Pack_Catalogue(archive), std::runtime_error); // a damaged table would never restore
    EXPECT_THROW(Pack_Catalogue(out.File("no-such-folder/x.kva")), std::runtime_error);

    EXPECT_EQ(Slurp(archive), "the archive of last week");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1);
}

// A killed pack leaves its work file; the next pack into that folder removes the ones of ours that
// no writer holds, and of the older naming those whose process is gone, and nothing else.
TEST_F(Archive, A_Pack_Removes_The_Work_Files_That_A_Killed_Pack_Left) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string left = out.File(".zavrin-unfinished-archive-4194000-1");
    const std::string held = out.File(".zavrin-unfinished-archive-4194000-2");
    const std::string older = out.File(".week.kva.tmp4194000_3");
    const std::string users = out.File(".notes.tmp4194000_3");
    for (const std::string& f : {left, held, older, users}) Write_File(f, "partial");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    Pack_Catalogue(out.File("week.kva"));
    ::close(holder);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(held)) << "a pack under way keeps its file";
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(users)) << "not ours";
    EXPECT_TRUE(fs::exists(out.File("week.kva")));
}

// A valid archive's image with one thing changed. files: the catalogue's tables in packing order
// (cd.dat, group.dat, then disk 1's two tables); damaged_folders: disk 1's folder table loading
// whole but with totals that differ from its files.
struct TBad_Case {
    const char* Name;
    std::string Bytes; // the file as it lies on disk
};

using TFiles = std::vector<std::pair<std::string, std::string>>;

std::vector<TBad_Case> Bad_Cases(const TFiles& files, const std::string& damaged_folders) {
    const std::string& cd = files[0].second;
    const std::string& group = files[1].second;
    const std::string good = Image_Of(files);
    auto with_entry = [&](const std::string& name, int32_t size, const std::string& bytes) {
        std::string image = Signature_Record + Le32(int32_t(files.size() + 1));
        for (const auto& [file, content] : files) image += Entry_Record(file, int32_t(content.size()));
        image += Entry_Record(name, size);
        for (const auto& file : files) image += file.second;
        return image + bytes;
    };
    // The last entry's declared size changed.
    auto last_size = [&](int32_t size) {
        std::string image = good;
        const size_t at = 40 + 28 * (files.size() - 1) + 24;
        image.replace(at, 4, Le32(size));
        return image;
    };
    std::string random(4096, '\0');
    uint32_t x = 12345;
    for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    std::string wrong_length = good;
    wrong_length[0] = 33;
    std::string wrong_text = good;
    wrong_text[5] = 'x';
    TFiles cut = files;
    cut[0].second.pop_back();
    const std::string stream = Deflate(good);
    std::string long_name = good;
    long_name[40] = 21;
    TFiles damaged = files;
    damaged[2].second = damaged_folders;
    TFiles cd_second = files;
    std::swap(cd_second[0], cd_second[1]);
    return {
        {"empty file", ""},
        {"random bytes", random},
        {"zlib of something else", Deflate("just some text that happens to be compressed")},
        {"signature length", Deflate(wrong_length)},
        {"signature text", Deflate(wrong_text)},
        {"name with slash", Deflate(with_entry("a/files_1.dat", 0, ""))},
        {"name dot dot", Deflate(with_entry("..", 0, ""))},
        {"name escaping", Deflate(with_entry("folders_1.dat/../x", 0, ""))},
        {"name of no table", Deflate(with_entry("zavrin.ini", 0, ""))},
        {"name longer than 20", Deflate(long_name)},
        {"duplicate name", Deflate(with_entry("group.dat", int32_t(group.size()), group))},
        {"size past the end", Deflate(last_size(int32_t(files.back().second.size()) + 100000))},
        {"negative size", Deflate(last_size(-1))},
        {"size beyond what the file can hold", Deflate(last_size(INT32_MAX))},
        {"E negative", Deflate(Signature_Record + Le32(-1) + good.substr(40))},
        {"E huge", Deflate(Signature_Record + Le32(INT32_MAX) + good.substr(40))},
        {"E zero", Deflate(Signature_Record + Le32(0))},
        {"without group.dat", Deflate(Image_Of({{"cd.dat", cd}, {"files_1.dat", ""}}))},
        // The directory must hold exactly the tables of the disks that cd.dat lists.
        {"a disk's tables missing", Deflate(Image_Of({files[0], files[1]}))},
        {"one table of a disk missing", Deflate(Image_Of({files[0], files[1], files[2]}))},
        {"a table of no disk",
         Deflate(with_entry("folders_2.dat", int32_t(files[2].second.size()), files[2].second))},
        {"cd.dat not first", Deflate(Image_Of(cd_second))},
        // Every table loads, but the folder as a whole is no sound catalogue.
        {"totals that differ from the files", Deflate(Image_Of(damaged))},
        {"truncated stream", stream.substr(0, stream.size() / 2)},
        {"stream without its end", stream.substr(0, stream.size() - 4)},
        {"bytes after the files", Deflate(good + "x")},
        {"bytes after the stream", stream + "x"},
        {"megabytes after the stream", stream + std::string(3 << 20, 'x')},
        {"table cut short", Deflate(Image_Of(cut))},
        {"image only", good},
    };
}

TEST_F(Archive, Bad_Archives_Are_Refused_And_Nothing_Changes) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    TFiles files;
    for (const char* name : {"cd.dat", "group.dat", "folders_1.dat", "files_1.dat"})
        files.emplace_back(name, Cat_File(name));
    // The root folder's count of files made wrong, through the table engine.
    TDm_Disk* module = Get_Disk_Module(1);
    ASSERT_TRUE(module);
    module->Folders_T.First();
    module->Folders_T.Edit();
    module->Folders_TSub_Files->SetAsInteger(module->Folders_TSub_Files->AsInteger() + 7);
    module->Folders_T.Post();
    ASSERT_TRUE(Save_Disk_Module(1));
    const std::string damaged_folders = Cat_File("folders_1.dat");
    ASSERT_NE(damaged_folders, files[2].second);
    // Such a catalogue is not packed either: its archive would not restore.
    try {
        Pack_Catalogue(out.File("unsound.kva"));
        ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not sound"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\ndisk 1 folder 1: its size and counts differ"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(out.File("unsound.kva")));
    Write_File(catalogue.Dir().Path() / "folders_1.dat", files[2].second);
    Load_Catalogue();

    const auto before = Snapshot(catalogue.Dir().Path());
    TArchive_Limits in_pieces;
    in_pieces.Max_Whole_Image = 0;
    for (const TArchive_Limits& limits : {TArchive_Limits{}, in_pieces})
        for (const TBad_Case& bad : Bad_Cases(files, damaged_folders)) {
            SCOPED_TRACE(bad.Name + std::string(limits.Max_Whole_Image == 0 ? ", in pieces" : ", whole"));
            const std::string archive = out.File("bad.kva");
            Write_File(archive, bad.Bytes);
            dialogs.Errors.clear();
            EXPECT_FALSE(Unpack_Catalogue(archive, limits));
            ASSERT_EQ(dialogs.Errors.size(), 1u);
            // The reason, where there is one, follows on lines of its own.
            const std::string refused = Format_Text(Err_Text(err_BAD_Archive), {archive});
            EXPECT_TRUE(dialogs.Errors[0] == refused || dialogs.Errors[0].starts_with(refused + "\n"))
                << dialogs.Errors[0];
            // Listing reads as much as a restore does, except the check of the folder as a whole.
            if (bad.Name != std::string("totals that differ from the files")) {
                EXPECT_THROW(List_Archive(archive, limits), EBad_Archive);
            }
            EXPECT_EQ(Snapshot(catalogue.Dir().Path()), before);
            EXPECT_TRUE(Leftovers(catalogue).empty());
        }
    // The good image itself passes, so each case fails for its own fault.
    const std::string archive = out.File("good.kva");
    Write_File(archive, Deflate(Image_Of(files)));
    EXPECT_EQ(List_Archive(archive).size(), 4u);
    dialogs.Errors.clear();
    EXPECT_TRUE(Unpack_Catalogue(archive));
    EXPECT_TRUE(dialogs.Errors.empty());
}

// The reasons a refusal gives, for the faults a user could not guess from the bare refusal.
TEST_F(Archive, A_Refusal_Says_What_Does_Not_Add_Up) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const TFiles files = {{"cd.dat", Cat_File("cd.dat")}, {"group.dat", Cat_File("group.dat")}};
    const std::string archive = out.File("a.kva");
    auto reason = [&](const std::string& bytes) {
        Write_File(archive, bytes);
        try {
            List_Archive(archive);
        } catch (const EBad_Archive& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_NE(reason(Deflate(Image_Of(files))).find("folders_1.dat is not in the archive"),
              std::string::npos);
    // A 2 GiB table declared by a file of a few hundred bytes: refused from the directory alone.
    std::string image = Image_Of(files);
    image.replace(40 + 24, 4, Le32(INT32_MAX));
    EXPECT_NE(reason(Deflate(image)).find("more than a file of"), std::string::npos);
}

// A directory that declares far more than its stream holds gets no memory for what never comes:
// the buffers grow with the bytes really inflated.
TEST_F(Archive, A_Lying_Directory_Is_Given_No_Memory_For_It) {
    std::string noise(1 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    // 700 MB declared: within what a file of this size could hold, so only the stream's end
    // shows the lie.
    const std::string image = Signature_Record + Le32(2) + Entry_Record("cd.dat", 700 << 20) +
                              Entry_Record("group.dat", 100) + noise;
    const std::string archive = out.File("liar.kva");
    Write_File(archive, Deflate(image));
    ASSERT_LT(uint64_t(700) << 20, fs::file_size(archive) * 1032);
    TArchive_Limits in_pieces;
    in_pieces.Max_Whole_Image = 0;
    for (const TArchive_Limits& limits : {TArchive_Limits{}, in_pieces}) {
        struct rusage before {
        }, after{};
        ::getrusage(RUSAGE_SELF, &before);
        EXPECT_THROW(List_Archive(archive, limits), EBad_Archive);
        EXPECT_FALSE(Unpack_Catalogue(archive, limits));
        ::getrusage(RUSAGE_SELF, &after);
        // The peak grew by a few times the real bytes at most, nowhere near the 700 MB declared.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
    }
}

TEST_F(Archive, Unpacking_Stops_At_The_Limits_Before_Writing) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("a.kva");
    Pack_Catalogue(archive);
    const auto before = Snapshot(catalogue.Dir().Path());

    TArchive_Limits small;
    small.Max_Image = 200; // a bomb's directory promises more than this
    EXPECT_FALSE(Unpack_Catalogue(archive, small));
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_NE(dialogs.Errors[0].find("more than the limit of 200"), std::string::npos) << dialogs.Errors[0];

    TArchive_Limits full_disk;
    full_disk.Keep_Free = uint64_t(1) << 62;
    EXPECT_FALSE(Unpack_Catalogue(archive, full_disk));
    ASSERT_EQ(dialogs.Errors.size(), 2u);
    EXPECT_TRUE(dialogs.Errors[1].starts_with(Err_Text(err_Cant_Write_On_Disk))) << dialogs.Errors[1];
    // The reserve is named, so that the figures add up for the user.
    EXPECT_NE(dialogs.Errors[1].find("bytes are kept free besides"), std::string::npos) << dialogs.Errors[1];

    EXPECT_EQ(Snapshot(catalogue.Dir().Path()), before);
    EXPECT_TRUE(Leftovers(catalogue).empty());
}

// A restore deletes the old catalogue folder with all it holds: an archive kept there is refused,
// however its path is spelt, and the check names what would go with the folder.
TEST_F(Archive, An_Archive_In_The_Catalogue_Folder_Is_Refused_And_Check_Names_Foreign_Files) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const fs::path db = catalogue.Dir().Path();
    const std::string inside = (db / "backup.kva").string();
    Pack_Catalogue(inside);
    fs::create_directory_symlink(db, out.Path() / "link");
    const auto before = Snapshot(db);
    for (const std::string& path : {inside, (out.Path() / "link" / "backup.kva").string()}) {
        SCOPED_TRACE(path);
        dialogs.Errors.clear();
        EXPECT_FALSE(Unpack_Catalogue(path));
        ASSERT_EQ(dialogs.Errors.size(), 1u);
        EXPECT_NE(dialogs.Errors[0].find("lies in the catalogue folder"), std::string::npos)
            << dialogs.Errors[0];
        EXPECT_EQ(Snapshot(db), before);
        EXPECT_TRUE(Leftovers(catalogue).empty());
    }

    // The search's index and the kept copies of damaged tables are the catalogue's own.
    fs::create_directory(db / "index");
    Write_File(db / "files_1.dat.damaged", "x");
    Write_File(db / "files_1.dat.damaged.2", "x");
    const std::vector<TFinding> findings = Check_Catalogue(true);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Object, "backup.kva");
    EXPECT_NE(findings[0].Text.find("not part of the catalogue"), std::string::npos);

    // Moved out of the folder, it restores.
    fs::rename(inside, out.File("backup.kva"));
    EXPECT_TRUE(Unpack_Catalogue(out.File("backup.kva")));
}

// A catalogue folder reached through a link is restored where the link leads, and the link stays;
// so under every spelling of the path ("DB/.", "DB//").
TEST_F(Archive, A_Linked_Catalogue_Folder_Is_Restored_Where_The_Link_Leads) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("a.kva");
    Pack_Catalogue(archive);
    const auto packed = Snapshot(catalogue.Dir().Path());
    const fs::path link = out.Path() / "DB";
    fs::create_directory_symlink(catalogue.Dir().Path(), link);
    struct TBack {
        std::string Path;
        ~TBack() { Set_DB_Path(Path); }
    } back{catalogue.Dir().Str()};
    const std::string real = fs::canonical(catalogue.Dir().Path()).string();
    for (const std::string& spelling :
         {link.string(), link.string() + "/.", link.string() + "//", real + "/.", real + "//",
          real + "/../" + fs::path(real).filename().string()}) {
        SCOPED_TRACE(spelling);
        Set_DB_Path(spelling);
        EXPECT_EQ(Real_Catalogue_Folder(), real);
        Add_Memory_Disk("Later", 1, Small_Tree("Gamma", "c.txt"));
        ASSERT_TRUE(Unpack_Catalogue(archive));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Snapshot(real), packed);
        EXPECT_TRUE(Leftovers(catalogue).empty());
        EXPECT_TRUE(dialogs.Errors.empty());
        Load_Catalogue();
    }
    Set_DB_Path(real + "//");
    EXPECT_EQ(DB_Path, real + "/");
}

// A pipe or a device given as an archive is refused at once, not waited on (a restore holds the
// catalogue lock meanwhile).
TEST_F(Archive, A_Pipe_Or_A_Device_Is_Refused_Without_Waiting) {
    const std::string pipe = out.File("pipe.kva");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Should an open wait for a writer, one comes after a while, so that a failing test ends.
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) continue;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        try {
            List_Archive(path);
            ADD_FAILURE() << "listed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not an archive file"), std::string::npos) << e.what();
        }
        EXPECT_THROW(Unpack_Catalogue(path), std::runtime_error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    done = true;
    writer.join();
    EXPECT_TRUE(Leftovers(catalogue).empty());
}

TEST_F(Archive, A_File_That_Cannot_Be_Read_Is_A_System_Error) {
    EXPECT_THROW(Unpack_Catalogue(out.File("missing.kva")), std::runtime_error);
    EXPECT_THROW(Unpack_Catalogue(out.Str()), std::runtime_error); // a folder
    EXPECT_TRUE(Leftovers(catalogue).empty());
}

// The swap on a file system that cannot exchange two folders: two renames, undone on failure.
TEST_F(Archive, Swap_Without_Exchange_Parks_And_Undoes) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("a.kva");
    Pack_Catalogue(archive);
    Add_Memory_Disk("B", 1, Small_Tree("Beta", "b.txt"));
    const auto before = Snapshot(catalogue.Dir().Path());

    // The new folder cannot be moved in: the parked catalogue goes back.
    std::string folder = Extract_Archive(archive);
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Refuse_Exchange();
        io.Fail_Only_Rename(2);
        EXPECT_THROW(Swap_In_Catalogue(folder), std::runtime_error);
    }
    EXPECT_EQ(Snapshot(catalogue.Dir().Path()), before);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Leftovers(catalogue).empty());

    folder = Extract_Archive(archive);
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Refuse_Exchange();
        Swap_In_Catalogue(folder);
    }
    EXPECT_EQ(DM().CD_T.RecordCount(), 2); // memory is the caller's to reload
    EXPECT_EQ(Snapshot(catalogue.Dir().Path()).count("files_2.dat"), 0u);
    EXPECT_TRUE(Leftovers(catalogue).empty());
}

TEST_F(Archive, Recovery_Puts_Back_A_Parked_Catalogue_And_Clears_Leftovers) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const fs::path db = catalogue.Dir().Path();
    const auto before = Snapshot(db);
    const std::string name = db.filename();
    const fs::path parked = db.parent_path() / ("." + name + ".old-abc123");
    const fs::path partial = db.parent_path() / ("." + name + ".restore-def456");
    fs::create_directory(partial);
    Write_File(partial / "cd.dat", "half");

    // Killed between the renames; then start-up made an empty catalogue folder again.
    fs::rename(db, parked);
    fs::create_directory(db);
    Recover_Catalogue_Folder();
    EXPECT_EQ(Snapshot(db), before);
    EXPECT_TRUE(Leftovers(catalogue).empty());

    // A sound catalogue stays; a leftover parked folder is an old catalogue and goes.
    fs::create_directory(parked);
    Write_File(parked / "cd.dat", "old");
    Recover_Catalogue_Folder();
    EXPECT_EQ(Snapshot(db), before);
    EXPECT_TRUE(Leftovers(catalogue).empty());
}

// A kill leaves what it leaves, work folders included (the killed process cleans nothing up); the
// next start must find the old catalogue or the new one, whole, and clear the rest. Killed at every
// rename and unlink of a restore, with and without an exchanging rename, and of the recovery itself.
TEST_F(Archive, A_Restore_Or_Recovery_Killed_At_Any_Step_Leaves_A_Whole_Catalogue) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("a.kva");
    Pack_Catalogue(archive);
    const auto old_files = Snapshot(catalogue.Dir().Path());
    Add_Memory_Disk("B", 1, Small_Tree("Beta", "b.txt"));
    const auto new_files = Snapshot(catalogue.Dir().Path());
    const fs::path db = catalogue.Dir().Path();

    auto next_start = [&](const std::string& where) {
        Recover_Catalogue_Folder();
        const auto now = Snapshot(db);
        EXPECT_TRUE(now == old_files || now == new_files) << where;
        EXPECT_EQ(Leftovers(catalogue), std::vector<std::string>{}) << where;
        Close_Catalogue();
        Load_Catalogue();
        EXPECT_EQ(Catalogue_Load_Problems(), std::vector<std::string>{}) << where;
    };
    for (const bool exchange : {true, false}) {
        bool left_work = false;
        for (int steps = 0;; ++steps) {
            const std::string where = (exchange ? "exchange, " : "park and move, ") + std::to_string(steps);
            Restore_Files(db, new_files);
            bool killed = false;
            {
                TFailing_File_IO io;
                TFile_IO_Scope scope(io);
                if (!exchange) io.Refuse_Exchange();
                io.Kill_After(steps);
                try {
                    Unpack_Catalogue(archive);
                } catch (const std::exception&) {
                }
                killed = io.Killed();
            }
            left_work = left_work || !Leftovers(catalogue).empty();
            next_start(where);
            if (!killed) {
                EXPECT_EQ(Snapshot(db), old_files) << where;
                break;
            }
            ASSERT_LT(steps, 20) << where;
        }
        // The kills did leave work behind, so the recovery above had something to do.
        EXPECT_TRUE(left_work) << (exchange ? "exchange" : "park and move");
    }

    // Killed between the park and the move, then killed again in the recovery at each step.
    for (int steps = 0;; ++steps) {
        const std::string where = "recovery, " + std::to_string(steps);
        Restore_Files(db, new_files);
        {
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            io.Refuse_Exchange();
            io.Kill_After(1);
            EXPECT_THROW(Unpack_Catalogue(archive), std::runtime_error) << where;
        }
        ASSERT_FALSE(fs::exists(db)) << where << ": the kill did not fall between the renames";
        fs::create_directory(db); // as the start-up that follows makes it
        bool killed = false;
        {
            TFailing_File_IO io;
            TFile_IO_Scope scope(io);
            io.Kill_After(steps);
            Recover_Catalogue_Folder();
            killed = io.Killed();
        }
        next_start(where);
        if (!killed) break;
        ASSERT_LT(steps, 20) << where;
    }
}

// Polls until the folder holds no restore leftovers; the background removal has no end to wait for.
bool Leftovers_Gone(const TTemp_Catalogue& catalogue) {
    for (int i = 0; i < 3000 && !Leftovers(catalogue).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Leftovers(catalogue).empty();
}

TEST_F(Archive, The_Old_Catalogue_Can_Be_Removed_In_The_Background) {
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    const std::string archive = out.File("bg.kva");
    Pack_Catalogue(archive);
    const auto packed = Snapshot(catalogue.Dir().Path());
    Add_Memory_Disk("Later", 1, Small_Tree("Gamma", "c.txt"));

    struct TReset {
        ~TReset() { Set_Remove_Old_Catalogue_In_Background(false); }
    } reset;
    Set_Remove_Old_Catalogue_In_Background(true);
    ASSERT_TRUE(Unpack_Catalogue(archive));
    // The new catalogue is in place when the call returns; only the old one's removal goes on.
    EXPECT_EQ(Snapshot(catalogue.Dir().Path()), packed);
    EXPECT_TRUE(Leftovers_Gone(catalogue));
}

TEST(Background_Removal, Any_Folder_Name_Is_Removed_And_Nothing_Else) {
    TTemp_Dir dir;
    // Names that a shell would split, expand or take as options.
    for (const std::string name : {"-rf x", "a b'c\"d", "$(touch pwned)", "`touch pwned`;*", "new\nline"}) {
        const fs::path folder = dir.Path() / name;
        fs::create_directories(folder / "sub");
        Write_File(folder / "sub" / "f", "x");
        ASSERT_TRUE(Start_Folder_Removal(folder.string())) << name;
        for (int i = 0; i < 3000 && fs::exists(folder); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(fs::exists(folder)) << name;
    }
    Write_File(dir.Path() / "keep", "k");
    ASSERT_TRUE(Start_Folder_Removal((dir.Path() / "missing").string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(dir.Path() / "keep"));
    EXPECT_FALSE(fs::exists(dir.Path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

} // namespace
} // namespace zavrin::test

#ifdef ZAVRIN_CLI
namespace zavrin::test {
namespace {

pid_t Start_Cli(const std::string& db, const std::string& archive) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(ZAVRIN_CLI, ZAVRIN_CLI, "--db", db.c_str(), "unpack", archive.c_str(), "--yes", nullptr);
        ::_exit(127);
    }
    return pid;
}

TEST(Archive_Cli, Pack_Unpack_And_List_With_The_Same_Checks) {
    TTemp_Catalogue catalogue;
    TTemp_Dir out;
    Load_Catalogue();
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    Close_Catalogue();
    const std::string db = catalogue.Dir().Str();
    const auto before = Snapshot(catalogue.Dir().Path());

    TCli_Run run = Run_Cli(db, {"pack", out.File("week")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, out.File("week.kva") + "\n");
    run = Run_Cli(db, {"archive-ls", out.File("week.kva")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(
        run.Out,
        "cd.dat\t" + std::to_string(fs::file_size(catalogue.Dir().Path() / "cd.dat")) + "\ngroup.dat\t" +
            std::to_string(fs::file_size(catalogue.Dir().Path() / "group.dat")) + "\nfolders_1.dat\t" +
            std::to_string(fs::file_size(catalogue.Dir().Path() / "folders_1.dat")) + "\nfiles_1.dat\t" +
            std::to_string(fs::file_size(catalogue.Dir().Path() / "files_1.dat")) + "\n");

    Write_File(out.File("bad.kva"), Deflate("not an archive"));
    const std::string refused =
        "zavrin-cli: " + Format_Text(Err_Text(err_BAD_Archive), {out.File("bad.kva")}) + "\n";
    for (const auto& words : {std::vector<std::string>{"archive-ls", out.File("bad.kva")},
                              std::vector<std::string>{"unpack", out.File("bad.kva"), "--yes"}}) {
        run = Run_Cli(db, words);
        EXPECT_EQ(run.Status, 1) << words[0];
        EXPECT_EQ(run.Err, refused) << words[0];
    }
    // Without --yes and without a terminal to ask on, nothing is replaced.
    run = Run_Cli(db, {"unpack", out.File("week.kva")});
    EXPECT_EQ(run.Status, 2);
    {
        auto lock = TCatalogue_Lock::Try_Acquire(db);
        ASSERT_TRUE(lock);
        for (const auto& words : {std::vector<std::string>{"pack", out.File("other.kva")},
                                  std::vector<std::string>{"unpack", out.File("week.kva"), "--yes"}}) {
            run = Run_Cli(db, words);
            EXPECT_EQ(run.Status, 1) << words[0];
            EXPECT_NE(run.Err.find("in use by a running program"), std::string::npos) << run.Err;
        }
    }
    EXPECT_FALSE(fs::exists(out.File("other.kva")));
    run = Run_Cli(db, {"unpack", out.File("week.kva"), "--yes"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Snapshot(catalogue.Dir().Path()), before);
}

// Through the command line: an empty folder packs as an empty catalogue; a catalogue that a
// restore killed between its two renames left parked is put back by a reading command too; and
// "DB/." and "DB//" name the catalogue folder like "DB".
TEST(Archive_Cli, Empty_Folder_Parked_Catalogue_And_Spellings_Of_The_Folder) {
    TTemp_Dir out;
    const fs::path fresh = out.Path() / "new";
    fs::create_directory(fresh);
    TCli_Run run = Run_Cli(fresh.string(), {"pack", out.File("empty.kva")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = Run_Cli(fresh.string(), {"archive-ls", out.File("empty.kva")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Out.starts_with("cd.dat\t")) << run.Out;
    EXPECT_NE(run.Out.find("\ngroup.dat\t"), std::string::npos) << run.Out;

    TTemp_Catalogue catalogue;
    Load_Catalogue();
    Add_Memory_Disk("A", 1, Small_Tree("Alpha", "a.txt"));
    Close_Catalogue();
    const fs::path db = catalogue.Dir().Path();
    const auto before = Snapshot(db);
    for (const char* command : {"disks", "check"}) {
        SCOPED_TRACE(command);
        fs::rename(db, db.parent_path() / ("." + db.filename().string() + ".old-kill01"));
        run = Run_Cli(db.string(), {command});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(Snapshot(db), before);
        EXPECT_TRUE(Leftovers(catalogue).empty());
    }

    run = Run_Cli(db.string(), {"pack", out.File("a.kva")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    for (const std::string& spelling : {db.string() + "/.", db.string() + "//"}) {
        run = Run_Cli(spelling, {"unpack", out.File("a.kva"), "--yes"});
        EXPECT_EQ(run.Status, 0) << spelling << ": " << run.Err;
        EXPECT_EQ(Snapshot(db), before) << spelling;
        EXPECT_TRUE(Leftovers_Gone(catalogue)) << spelling;
    }
}

// The command line's restore killed at moments spread over its whole run: the catalogue folder is
// always the old catalogue or the new one, whole, and what the kill left beside it is cleared.
TEST(Archive_Kill, A_Killed_Restore_Leaves_The_Old_Or_The_New_Catalogue) {
    TTemp_Catalogue catalogue;
    TTemp_Dir out;
    Load_Catalogue();
    std::vector<TNode> files;
    for (int i = 0; i < 4000; ++i)
        files.push_back(TNode::File("file number " + std::to_string(i) + ".txt", i));
    for (int disk = 0; disk < 8; ++disk)
        Add_Memory_Disk("disk " + std::to_string(disk), 1, TNode::Root({TNode::Folder("f", files)}));
    const std::string archive_a = out.File("a.kva"), archive_b = out.File("b.kva");
    Pack_Catalogue(archive_a);
    const auto a = Snapshot(catalogue.Dir().Path());
    Add_Memory_Disk("one more", 1, TNode::Root({TNode::Folder("g", files)}));
    Pack_Catalogue(archive_b);
    const auto b = Snapshot(catalogue.Dir().Path());
    Close_Catalogue();
    const std::string db = catalogue.Dir().Str();

    // How long one whole restore takes here: the faster of two, the first reading a cold cache.
    int status = 0;
    std::chrono::microseconds whole = std::chrono::hours(1);
    for (int run = 0; run < 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ::waitpid(Start_Cli(db, archive_a), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start));
    }
    ASSERT_EQ(Snapshot(catalogue.Dir().Path()), a);

    std::mt19937 random(15);
    int killed_old = 0, killed_new = 0;
    for (int round = 0; round < 24; ++round) {
        const bool now_a = Snapshot(catalogue.Dir().Path()) == a;
        const pid_t pid = Start_Cli(db, now_a ? archive_b : archive_a);
        bool ended = false;
        if (round % 4 == 3) {
            // Right after the folder changed places (or the restore ended): on a loaded machine
            // the timed moments below may all fall before the swap.
            struct stat before {
            }, now{};
            ::stat(db.c_str(), &before);
            while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) &&
                   (::stat(db.c_str(), &now) != 0 || now.st_ino == before.st_ino))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            // Moments spread evenly from the start to past the end, a little shaken, so that kills
            // land before and after the swap however the time of a restore divides between them.
            const int64_t span = whole.count() * 5 / 4;
            const int64_t at = span * round / 23 + int64_t(random() % (span / 24 + 1));
            std::this_thread::sleep_for(std::chrono::microseconds(at));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const auto after = Snapshot(catalogue.Dir().Path());
        ASSERT_TRUE(after == a || after == b) << "round " << round;
        ((after == a) == now_a ? killed_old : killed_new)++;
        Recover_Catalogue_Folder();
        EXPECT_EQ(Snapshot(catalogue.Dir().Path()), after);
        // A restore that got past the swap may still be removing the old catalogue.
        EXPECT_TRUE(Leftovers_Gone(catalogue));
    }
    // Kills landed on both sides of the swap.
    EXPECT_GT(killed_old, 0);
    EXPECT_GT(killed_new, 0);
}

} // namespace
} // namespace zavrin::test
#endif
