// Archives made by the ordinary tools (zip, 7z, tar, xorriso), listed by us and by bsdtar: the
// same names, sizes, kinds and dates, through the listing and through a scan of the folder that
// holds them. A tool that is missing skips its part and says so.

#include "Test_Archives.h"
#include "Test_Support.h"

#include "U_CD_Folder_Reader.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "os/U_CD_File_IO.h"
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace zavrin {
namespace {

namespace fs = std::filesystem;
using test::Shell_Quote;

bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in folder; its exit status.
int Sh(const fs::path& folder, const std::string& command) {
    const int raw = std::system(
        ("cd " + Shell_Quote(folder.string()) + " && { " + command + "; } >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

struct TRef {
    bool Folder = false;
    int64_t Size = 0;
    int64_t Time = 0; // seconds since 1970; 0 when not given
};

// "./a/b" "a/b/" "./" all as the catalogue splits them: "a/b", and "" for the root.
std::string Normal(std::string_view name) {
    std::string out;
    for (const std::string& part : Member_Parts(name)) out += (out.empty() ? "" : "/") + part;
    return out;
}

// What bsdtar says the archive holds, from its mtree form: one entry a line, names with
// octal escapes, and size=, type=, time= as numbers, so nothing depends on column widths,
// the locale or the time zone.
std::map<std::string, TRef> Bsdtar_Listing(const fs::path& archive) {
    std::map<std::string, TRef> entries;
    std::istringstream lines(
        Capture("bsdtar -cf - --format=mtree @" + Shell_Quote(archive.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string raw, word;
        words >> raw;
        std::string name;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size() &&
                std::isdigit(static_cast<unsigned char>(raw[i + 1]))) {
                name += char(std::stoi(raw.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                name += raw[i];
            }
        }
        TRef ref;
        while (words >> word) {
            if (word == "type=dir") ref.Folder = true;
            if (word.rfind("size=", 0) == 0) ref.Size = std::stoll(word.substr(5));
            if (word.rfind("time=", 0) == 0) ref.Time = std::stoll(word.substr(5));
        }
        name = Normal(name);
        if (!name.empty()) entries[name] = ref;
    }
    return entries;
}

TArchive_Listing List(const fs::path& archive, const TListing_Limits& limits = {}) {
    std::unique_ptr<TByte_Source> source = File_IO().Open_Random_Access(archive);
    EXPECT_TRUE(source) << archive;
    return source ? List_Archive_Members(*source, limits) : TArchive_Listing{};
}

std::map<std::string, TArchive_Member> By_Name(const TArchive_Listing& listing) {
    std::map<std::string, TArchive_Member> members;
    for (const TArchive_Member& m : listing.Members) members[Normal(m.Name)] = m;
    return members;
}

// The tree every tool packs: nested folders, an empty one, names with a space, umlauts, a
// currency sign and CJK, files of a few bytes, and one dated apart from the rest.
const std::map<std::string, TRef> Tree = {
    {"Fotos", {true, 0, 0}},
    {"Fotos/Ärger €.txt", {false, 5, 0}},
    {"Fotos/tief", {true, 0, 0}},
    {"Fotos/tief/tiefer", {true, 0, 0}},
    {"Fotos/tief/tiefer/small.bin", {false, 8, 0}},
    {"leer", {true, 0, 0}},
    {"日本語.txt", {false, 1, 0}},
    {"with space.txt", {false, 3, 0}},
};
constexpr int64_t Tree_Time = 1'500'000'000;  // 2017-07-14
constexpr int64_t Small_Time = 1'234'567'890; // 2009-02-13, small.bin's

void Make_Tree(const fs::path& root) {
    for (const auto& [name, ref] : Tree) {
        const fs::path path = root / fs::u8path(name);
        if (ref.Folder)
            fs::create_directories(path);
        else
            test::Write_File(path, std::string(size_t(ref.Size), 'z'));
    }
    ASSERT_EQ(Sh(root, "find . -exec touch -h -d @" + std::to_string(Tree_Time) + " {} + && touch -d @" +
                           std::to_string(Small_Time) + " Fotos/tief/tiefer/small.bin"),
              0);
}

// Each archive: its file name, the tool it needs and the command that makes it from the tree in
// folder "src" (run there).
struct TMaker {
    const char* File;
    const char* Tool;
    const char* Command;
};
const TMaker Makers[] = {
    {"t.zip", "zip", "zip -qr ../t.zip ."},
    {"t.7z", "7z", "7z a -bd ../t.7z ."},
    {"t.tar", "tar", "tar -cf ../t.tar ."},
    {"t.tar.gz", "gzip", "tar -czf ../t.tar.gz ."},
    {"t.tar.bz2", "bzip2", "tar -cjf ../t.tar.bz2 ."},
    {"t.tar.xz", "xz", "tar -cJf ../t.tar.xz ."},
    {"t.tar.zst", "zstd", "tar --zstd -cf ../t.tar.zst ."},
    {"t.iso", "xorriso", "xorriso -as mkisofs -R -J -o ../t.iso ."},
};

class Archive_Tools : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("bsdtar")) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
        Make_Tree(Dir.Path() / "src");
    }
    // The archives whose tool is there, made in the folder "in"; the names of those skipped.
    std::vector<std::string> Make_All(std::string& missing) {
        fs::create_directories(Dir.Path() / "in");
        std::vector<std::string> made;
        for (const TMaker& m : Makers) {
            if (!Have(m.Tool)) {
                missing += std::string(" ") + m.Tool;
                continue;
            }
            EXPECT_EQ(Sh(Dir.Path() / "src", std::string(m.Command)), 0) << m.Command;
            fs::rename(Dir.Path() / m.File, Dir.Path() / "in" / m.File);
            made.push_back(m.File);
        }
        return made;
    }

    test::TTemp_Dir Dir;
};

// Ours and bsdtar's agree entry by entry, and both hold the tree as it was packed.
TEST_F(Archive_Tools, ListingsAgreeWithBsdtarForEveryFormat) {
    std::string missing;
    const std::vector<std::string> made = Make_All(missing);
    for (const std::string& file : made) {
        SCOPED_TRACE(file);
        const fs::path path = Dir.Path() / "in" / file;
        const std::map<std::string, TRef> ref = Bsdtar_Listing(path);
        for (const auto& [name, expected] : Tree) {
            ASSERT_TRUE(ref.count(name)) << "bsdtar lacks " << name;
            EXPECT_EQ(ref.at(name).Size, expected.Size) << name;
        }
        if (file == "t.iso") continue; // an image is read by our own reader: see the scan below

        const TArchive_Listing listing = List(path);
        EXPECT_TRUE(listing.Is_Archive);
        EXPECT_TRUE(listing.Complete) << listing.Note;
        EXPECT_FALSE(listing.Encrypted);
        std::map<std::string, TArchive_Member> ours = By_Name(listing);
        ours.erase(""); // tar's "./"
        std::vector<std::string> ours_names, ref_names;
        for (const auto& entry : ours) ours_names.push_back(entry.first);
        for (const auto& entry : ref) ref_names.push_back(entry.first);
        EXPECT_EQ(ours_names, ref_names);
        for (const auto& [name, r] : ref) {
            if (!ours.count(name)) continue;
            const TArchive_Member& m = ours[name];
            EXPECT_EQ(m.Is_Folder, r.Folder) << name;
            if (!r.Folder) {
                EXPECT_EQ(m.Size, r.Size) << name;
            }
            if (r.Time != 0) {
                EXPECT_LE(std::abs(m.Mtime - r.Time), 2) << name;
            }
        }
        EXPECT_LE(std::abs(ours["Fotos/tief/tiefer/small.bin"].Mtime - Small_Time), 2);
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed, so not checked:" << missing;
}

// A scan of the folder holding the archives stores below each one's root what bsdtar lists,
// dates included (as the catalogue keeps them, to 2 s).
TEST_F(Archive_Tools, ScanStoresWhatBsdtarListsBelowEachRoot) {
    std::string missing;
    const std::vector<std::string> made = Make_All(missing);
    test::TTemp_Catalogue cat;
    Load_Catalogue();
    std::unique_ptr<TMedium_Reader> medium = Open_Folder_Medium((Dir.Path() / "in").string());
    ASSERT_TRUE(medium);
    TArchive_Scan_Options options;
    TScan_Result scan = Read_Disk_Tree(*medium, nullptr, &options);
    ASSERT_TRUE(scan.Module);
    EXPECT_TRUE(scan.Archive_Notes.empty())
        << scan.Archive_Notes[0].Path << ": " << scan.Archive_Notes[0].Why;
    EXPECT_EQ(scan.Archives, int32_t(made.size()));
    const auto rows = test::Rows(*scan.Module);
    for (const std::string& file : made) {
        SCOPED_TRACE(file);
        const std::map<std::string, TRef> ref = Bsdtar_Listing(Dir.Path() / "in" / file);
        const std::string root = file + "/";
        ASSERT_TRUE(rows.count(root));
        EXPECT_GT(rows.at(root).Archive, 0);
        EXPECT_EQ(rows.at(root).State, 0);
        std::vector<std::string> stored, listed;
        for (const auto& [path, row] : rows)
            if (path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
                std::string name = path.substr(root.size());
                if (row.Folder) name.pop_back();
                stored.push_back(name);
                if (!ref.count(name)) continue;
                const TRef& r = ref.at(name);
                EXPECT_EQ(row.Folder, r.Folder) << name;
                if (!r.Folder) {
                    EXPECT_EQ(row.Size, r.Size) << name;
                }
                const double kept = Safe_File_Date(Unix_To_Packed_Local(r.Time));
                EXPECT_LE(std::abs(row.Date - kept) * 86400, 2.5) << name;
            }
        for (const auto& entry : ref) listed.push_back(entry.first);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, listed);
        EXPECT_EQ(rows.at(root).Size, 5 + 8 + 1 + 3);
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed, so not checked:" << missing;
}

// Sizes past 4 GiB: a 5 GiB member, sparse in a gzipped tar and stored whole (its data a hole in
// the file) in a plain one, is listed at its size without its zeros being read or counted against
// the bound, and the scan keeps the size past 32 bits in the member and in the root.
TEST_F(Archive_Tools, AFiveGibMemberKeepsItsSizeWithoutBeingRead) {
    if (!Have("tar") || !Have("gzip") || !Have("python3") || !Have("truncate"))
        GTEST_SKIP() << "tar, gzip, python3 or truncate is not installed";
    const fs::path in = Dir.Path() / "in";
    fs::create_directories(in);
    const int64_t big = int64_t(5) << 30;
    ASSERT_EQ(Sh(Dir.Path(),
                 "truncate -s 5G big.bin && printf tail > after.txt && tar --sparse -czf in/sparse.tar.gz "
                 "big.bin after.txt && rm big.bin"),
              0);
    // A member's header and then a hole of 5 GiB: the tar is that big, the file takes no room.
    test::Write_File(Dir.Path() / "hole.py", R"(import sys, tarfile
with open(sys.argv[1], 'wb') as f:
    for name, size in (('big.bin', 5 << 30), ('after.txt', 4)):
        info = tarfile.TarInfo(name)
        info.size = size
        info.mtime = 1500000000
        f.write(info.tobuf(tarfile.GNU_FORMAT))
        f.seek(size, 1)
        f.seek(-size % 512, 1)
    f.write(b'\0' * 1024)
)");
    ASSERT_EQ(Sh(Dir.Path(), "python3 hole.py in/hole.tar"), 0);
    ASSERT_EQ(fs::file_size(in / "hole.tar"), uint64_t(big + 3 * 512 + 1024));

    TListing_Limits small;
    small.Max_Read_Bytes = 16 << 20; // far less than the member: its zeros must not count
    for (const char* file : {"sparse.tar.gz", "hole.tar"}) {
        SCOPED_TRACE(file);
        const TArchive_Listing listing = List(in / file, small);
        EXPECT_TRUE(listing.Complete) << listing.Note;
        EXPECT_FALSE(listing.Over_Bound);
        auto members = By_Name(listing);
        EXPECT_EQ(members["big.bin"].Size, big);
        EXPECT_EQ(members["after.txt"].Size, 4);
        // bsdtar's own listing (its mtree form would read the zeros).
        const std::string listed = Capture("bsdtar -tvf " + Shell_Quote((in / file).string()));
        EXPECT_NE(listed.find(" " + std::to_string(big) + " "), std::string::npos) << listed;
    }

    test::TTemp_Catalogue cat;
    Load_Catalogue();
    std::unique_ptr<TMedium_Reader> medium = Open_Folder_Medium(in.string());
    ASSERT_TRUE(medium);
    TArchive_Scan_Options options;
    TScan_Result scan = Read_Disk_Tree(*medium, nullptr, &options);
    ASSERT_TRUE(scan.Module);
    EXPECT_TRUE(scan.Archive_Notes.empty())
        << scan.Archive_Notes[0].Path << ": " << scan.Archive_Notes[0].Why;
    TDm_Disk& m = *scan.Module;
    for (const char* file : {"sparse.tar.gz", "hole.tar"}) {
        SCOPED_TRACE(file);
        const auto rows = test::Rows(m);
        const std::string root = std::string(file) + "/";
        ASSERT_TRUE(rows.count(root + "big.bin"));
        EXPECT_EQ(rows.at(root + "big.bin").Size, big);
        EXPECT_EQ(rows.at(root).Size, big + 4);
        ASSERT_TRUE(m.Files_T.Locate("ID", TKey_Value(rows.at(root + "big.bin").Id)));
        EXPECT_EQ(m.Files_TSize_High->AsInteger(), 1);
        EXPECT_EQ(uint32_t(m.Files_TSize->AsInteger()), uint32_t(big));
        EXPECT_EQ(m.File_Size(), big);
    }
    // The medium's own total is what the tars take on it.
    EXPECT_EQ(scan.Files_Size, int64_t(fs::file_size(in / "sparse.tar.gz") + fs::file_size(in / "hole.tar")));
}

// Archives that hurt, made by the tools: names that climb or start at the root stay text below
// the root; a cut 7z says it stopped; an encrypted zip lists its names, flagged, and a 7z whose
// headers are encrypted lists none; no archive fails the scan.
TEST_F(Archive_Tools, HostileArchivesListWhatTheyCanAndAreMarked) {
    if (!Have("zip") || !Have("7z") || !Have("python3"))
        GTEST_SKIP() << "zip, 7z or python3 is not installed";
    const fs::path in = Dir.Path() / "in";
    fs::create_directories(in);
    test::Write_File(Dir.Path() / "evil.py", R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('../evil', 'bad')
    z.writestr('/abs.txt', 'abs')
    z.writestr('a/../../up.txt', 'up')
    z.writestr('ok.txt', 'ok')
)");
    ASSERT_EQ(Sh(Dir.Path(), "python3 evil.py in/evil.zip"), 0);
    const fs::path src = Dir.Path() / "src";
    ASSERT_EQ(Sh(src, "zip -qr -P secret ../in/locked.zip ."), 0);
    ASSERT_EQ(Sh(src, "7z a -bd -psecret ../in/locked.7z ."), 0);
    ASSERT_EQ(Sh(src, "7z a -bd -psecret -mhe=on ../in/hidden.7z ."), 0);
    ASSERT_EQ(Sh(src, "head -c 20000 /dev/urandom > noise.bin && 7z a -bd ../whole.7z . && rm noise.bin"), 0);
    const uintmax_t whole = fs::file_size(Dir.Path() / "whole.7z");
    ASSERT_EQ(Sh(Dir.Path(), "head -c " + std::to_string(whole / 2) + " whole.7z > in/cut.7z"), 0);

    TArchive_Listing evil = List(in / "evil.zip");
    EXPECT_TRUE(evil.Complete) << evil.Note;
    std::vector<std::string> names;
    for (const TArchive_Member& m : evil.Members) names.push_back(m.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"../evil", "/abs.txt", "a/../../up.txt", "ok.txt"}));

    const TArchive_Listing locked = List(in / "locked.zip");
    EXPECT_TRUE(locked.Encrypted);
    EXPECT_EQ(By_Name(locked)["Fotos/Ärger €.txt"].Size, 5);
    EXPECT_TRUE(By_Name(locked)["Fotos/Ärger €.txt"].Encrypted);

    const TArchive_Listing locked7 = List(in / "locked.7z");
    EXPECT_TRUE(locked7.Encrypted);
    EXPECT_EQ(By_Name(locked7)["日本語.txt"].Size, 1);

    const TArchive_Listing hidden = List(in / "hidden.7z");
    EXPECT_TRUE(hidden.Members.empty());
    EXPECT_FALSE(hidden.Complete);
    EXPECT_TRUE(hidden.Encrypted);
    EXPECT_FALSE(hidden.Note.empty());

    const TArchive_Listing cut = List(in / "cut.7z");
    EXPECT_FALSE(cut.Complete);
    EXPECT_TRUE(cut.Is_Archive);
    EXPECT_FALSE(cut.Note.empty()) << "a cut archive says it stopped";

    test::TTemp_Catalogue cat;
    Load_Catalogue();
    std::unique_ptr<TMedium_Reader> medium = Open_Folder_Medium(in.string());
    ASSERT_TRUE(medium);
    TArchive_Scan_Options options;
    TScan_Result scan = Read_Disk_Tree(*medium, nullptr, &options);
    ASSERT_TRUE(scan.Module);
    auto rows = test::Rows(*scan.Module);
    EXPECT_EQ(rows["evil.zip/"].State, 0);
    EXPECT_EQ(rows["evil.zip/../evil"].Size, 3);
    EXPECT_EQ(rows["evil.zip/abs.txt"].Size, 3);
    EXPECT_EQ(rows["evil.zip/a/../../up.txt"].Size, 2);
    EXPECT_EQ(rows["locked.zip/"].State & arc_Encrypted, arc_Encrypted);
    EXPECT_EQ(rows["locked.zip/with space.txt"].State & 0x4000, 0x4000);
    EXPECT_EQ(rows["locked.7z/"].State & arc_Encrypted, arc_Encrypted);
    EXPECT_EQ(rows["hidden.7z/"].State & arc_Encrypted, arc_Encrypted);
    EXPECT_EQ(rows["cut.7z/"].State & arc_Cut, arc_Cut);
    std::string notes;
    for (const TScan_Result::TArchive_Note& note : scan.Archive_Notes)
        notes +=
            note.Path + (note.Left_As_File ? ": left as a file, " : ": listed in part, ") + note.Why + "\n";
    EXPECT_NE(notes.find("/cut.7z: listed in part"), std::string::npos) << notes;
    EXPECT_NE(notes.find("/hidden.7z: listed in part"), std::string::npos) << notes;
}

// The same archives through the command-line tool: added as a disk, browsed inside and searched,
// the path of every hit showing its archive.
TEST_F(Archive_Tools, TheCommandLineBrowsesAndSearchesInsideEveryFormat) {
    std::string missing;
    const std::vector<std::string> made = Make_All(missing);
    const std::string db = Dir.File("DB");
    test::TCli_Run run =
        test::Run_Cli(db, {"add", (Dir.Path() / "in").string(), "--group", "1", "--name", "Arc"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string disk = run.Out.substr(0, run.Out.find('\n'));
    const std::string umlaut = test::Run_Cli(db, {"search", "Ärger"}).Out;
    const std::string cjk = test::Run_Cli(db, {"search", "日本語"}).Out;
    for (const std::string& file : made) {
        SCOPED_TRACE(file);
        run = test::Run_Cli(db, {"ls", disk, "/" + file + "/Fotos"});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_NE(run.Out.find("\tÄrger €.txt\t5\t"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("\ttief\t8\t"), std::string::npos) << run.Out;
        run = test::Run_Cli(db, {"ls", disk, "/" + file});
        EXPECT_NE(run.Out.find("\tleer\t0\t"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("\twith space.txt\t3\t"), std::string::npos) << run.Out;
        EXPECT_NE(umlaut.find("\tArc:/" + file + "/Fotos\tÄrger €.txt\t5\t"), std::string::npos) << umlaut;
        EXPECT_NE(cjk.find("\tArc:/" + file + "\t日本語.txt\t1\t"), std::string::npos) << cjk;
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed, so not checked:" << missing;
}

} // namespace
} // namespace zavrin
