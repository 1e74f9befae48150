// Builds the search benchmark's data: a tree of empty files (200 disks, 5,000 files and about
// 450 folders each, names from a small vocabulary with some Cyrillic) under OUT/tree, and a
// catalogue of the same tree under OUT/db made by the real scan, one disk per top folder.
//
// With --tables no tree is made: the scan walks the same kind of tree generated in memory, the
// disks' table files are written directly (the disk and group tables once at the end), and one
// search then writes every disk's search index. 2,000 disks (10,000,000 files) take a few minutes.
//
// usage: make_catalogue OUT [DISKS] [--tables]

#include "U_CD_Folder_Reader.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Scan.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zavrin;
namespace fs = std::filesystem;

namespace {

// Generates disks of random names and stores them as a catalogue in one of two ways. The default
// way creates real folders and empty files, then adds each top folder through the folder reader.
// The other builds each tree in memory, scans it as a medium, fills the disk's row by hand and
// saves its tables one disk at a time. Both draw from a single generator that runs on across all
// disks, so the disks differ from each other while the sequence starts from the same seed on each
// run.
const char* const Words[] = {"Summer",  "winter",  "Report",  "budget", "Track",  "live",
                             "Concert", "draft",   "Family",  "party",  "Garden", "notes",
                             "Scan",    "invoice", "Trip",    "backup", "Beach",  "school",
                             "Wedding", "Project", "Meeting", "video",  "Letter", "old"};
const char* const Cyrillic[] = {"Отпуск", "Дача", "Музыка", "Фото", "Документы", "Свадьба", "Работа", "Лето"};
const char* const Exts[] = {".jpg", ".JPG", ".png", ".mp3",  ".mpg", ".avi", ".txt", ".html",
                            ".htm", ".pdf", ".doc", ".docx", ".cpp", ".h",   ".zip", ".iso"};
const char* const Folder_Words[] = {"Music", "Photos", "Documents", "Projects", "Backup", "Archive",
                                    "Video", "Work",   "Old",       "New",      "Misc",   "Sources"};

// The seed is fixed, so the same program draws the same sequence each time. Adding, removing or
// reordering a draw changes all the names and sizes that come after it.
struct TGen {
    std::mt19937 rng{20261215};
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    template <size_t N> const char* From(const char* const (&list)[N]) { return list[Pick(int(N))]; }

    std::string Folder_Name(int index) {
        // One name in ten is a Cyrillic word with a year from 2000 to 2024, only 200 combinations,
        // so siblings can collide. The other names end in the running index and stay unique within
        // a tree.
        if (Pick(10) == 0) return std::string(From(Cyrillic)) + " " + std::to_string(2000 + Pick(25));
        return std::string(From(Folder_Words)) + "_" + std::to_string(index);
    }
    std::string File_Name(int index) {
        char text[160];
        // Out of ten draws, two on average give camera names, one a Cyrillic name, one a track
        // name and six a pair of words with a number. There are only 30 track names, so these
        // repeat often, also within one folder.
        switch (Pick(10)) {
        case 0:
        case 1:
            std::snprintf(text, sizeof text, "IMG_%04d.JPG", Pick(10000));
            break;
        case 2:
            std::snprintf(text, sizeof text, "%s_%d_%03d%s", From(Cyrillic), 2000 + Pick(25), index % 1000,
                          From(Exts));
            break;
        case 3:
            std::snprintf(text, sizeof text, "track%02d.mp3", Pick(30));
            break;
        default:
            std::snprintf(text, sizeof text, "%s %s %d%s", From(Words), From(Words), Pick(1000), From(Exts));
            break;
        }
        return text;
    }
};

// A name drawn twice in one folder just truncates the existing empty file, so a disk can end up
// with fewer files than were asked for.
void Touch(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Makes 10 folders, 6 in each and 6 in each of those: 10 + 60 + 360 = 430, with made numbering
// them across all levels. The files then go to folders picked at random from the whole list, the
// root included.
void Make_Disk_Tree(TGen& gen, const fs::path& root, int files) {
    std::vector<fs::path> folders{root};
    int made = 0;
    for (int a = 0; a < 10; ++a) {
        const fs::path top = root / gen.Folder_Name(made++);
        fs::create_directory(top);
        folders.push_back(top);
        for (int b = 0; b < 6; ++b) {
            const fs::path mid = top / gen.Folder_Name(made++);
            fs::create_directory(mid);
            folders.push_back(mid);
            for (int c = 0; c < 6; ++c) {
                const fs::path low = mid / gen.Folder_Name(made++);
                if (fs::create_directory(low)) folders.push_back(low);
            }
        }
    }
    for (int i = 0; i < files; ++i) Touch(folders[size_t(gen.Pick(int(folders.size())))] / gen.File_Name(i));
}

// The same kind of tree as Make_Disk_Tree, held in memory and listed as a medium.
class TSynthetic_Medium final : public TMedium_Reader {
public:
    TSynthetic_Medium(TGen& gen, int files) {
        // The root is folder 0. Positions in m_folders serve as folder identities throughout, so
        // folders are only ever appended.
        m_folders.push_back({});
        for (int a = 0, made = 0; a < 10; ++a) {
            const size_t top = Add_Folder(0, gen.Folder_Name(made++));
            for (int b = 0; b < 6; ++b) {
                const size_t mid = Add_Folder(top, gen.Folder_Name(made++));
                for (int c = 0; c < 6; ++c) Add_Folder(mid, gen.Folder_Name(made++));
            }
        }
        for (int i = 0; i < files; ++i) {
            // This reference stays valid because no folder is added once the files are being dealt
            // out; an append to m_folders could move its elements.
            TFolder& folder = m_folders[size_t(gen.Pick(int(m_folders.size())))];
            std::string name = gen.File_Name(i);
            // A file made twice in one folder is one file, as on disk.
            if (folder.Names.insert(name).second)
                folder.Files.push_back(
                    {std::move(name), uint64_t(gen.Pick(1 << 24)), 1500000000 + gen.Pick(1 << 27)});
        }
    }
    std::unique_ptr<TFolder_Listing> Open_Root() override { return std::make_unique<TListing>(*this, 0); }

private:
    struct TFile {
        std::string Name;
        uint64_t Size;
        int64_t Mtime;
    };
    struct TFolder {
        std::string Name;
        std::vector<size_t> Children;
        std::vector<TFile> Files;
        // Holds the names of both subfolders and files, so a file cannot take the name of a folder
        // beside it either.
        std::set<std::string> Names;
    };
    size_t Add_Folder(size_t parent, std::string name) {
        // A taken name returns the parent itself, so whatever was meant for the new folder lands
        // one level up. If a top folder's name repeats, for example, Add_Folder returns 0 and its
        // six subfolders are added to the root.
        if (!m_folders[parent].Names.insert(name).second) return parent;
        m_folders.push_back({std::move(name), {}, {}, {}});
        // The parent is looked up again by index after the append, since the append may have moved
        // all folders.
        m_folders[parent].Children.push_back(m_folders.size() - 1);
        return m_folders.size() - 1;
    }
    // One pass over a folder, subfolders first and then files. It refers to the medium without
    // owning it, so the medium must outlive its listings.
    class TListing final : public TFolder_Listing {
    public:
        TListing(TSynthetic_Medium& medium, size_t folder) : m_medium(medium), m_folder(folder) {}
        bool Next(TMedium_Entry& entry) override {
            const TFolder& f = m_medium.m_folders[m_folder];
            // The caller reuses one entry for many calls, so it is reset first; otherwise a file
            // listed after a folder would keep Is_Folder set.
            entry = TMedium_Entry{};
            if (m_next < f.Children.size()) {
                const size_t child = f.Children[m_next++];
                entry.Name = m_medium.m_folders[child].Name;
                entry.Is_Folder = true;
                entry.Attr = 16;
                entry.Ref = child;
                entry.Mtime = 1500000000;
                return true;
            }
            // m_next counts through both lists. With 6 subfolders and 10 files, 0 to 5 are the
            // subfolders, 6 to 15 become files 0 to 9, and 16 gives 10, which ends the listing.
            // Later calls only move further past the end.
            const size_t file = m_next++ - f.Children.size();
            if (file >= f.Files.size()) return false;
            entry.Name = f.Files[file].Name;
            entry.Size = f.Files[file].Size;
            entry.Mtime = f.Files[file].Mtime;
            entry.Attr = 32;
            return true;
        }
        std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry& entry) override {
            // Ref is the position that Next stored for a subfolder; for files it is not set, so
            // only folder entries may be passed here.
            return std::make_unique<TListing>(m_medium, size_t(entry.Ref));
        }

    private:
        TSynthetic_Medium& m_medium;
        size_t m_folder;
        size_t m_next = 0;
    };
    std::vector<TFolder> m_folders;
};

// Scans each synthetic disk and writes its tables; the disk and group tables are written once at
// the end, then a search that finds nothing writes the search index of every disk.
int Make_Tables(const fs::path& out, int disks, int files_per_disk) {
    Set_DB_Path((out / "db").string() + "/");
    Load_Catalogue();
    TGen gen;
    TDM& dm = DM();
    for (int d = 0; d < disks; ++d) {
        TSynthetic_Medium medium(gen, files_per_disk);
        TScan_Result scan = Read_Disk_Tree(medium, nullptr);
        if (!scan.Module) return 1;
        char name[32];
        std::snprintf(name, sizeof name, "Disk disk%04d", d);
        dm.CD_T.Append();
        dm.CD_TName->SetAsString(name);
        dm.CD_THeading_ID->SetAsInteger(1);
        dm.CD_TCD_SN->SetAsInteger(d + 1);
        dm.CD_TFile_System->SetAsString("UDF");
        dm.CD_TLoading_Date->SetAsDateTime(46000);
        dm.Set_CD_Used_Size(scan.Files_Size);
        dm.Set_CD_Free_Space(0);
        dm.CD_TFoldersCount->SetAsInteger(scan.Folders_Count);
        dm.CD_T.Post();
        // The Id is read while the posted row is still the current one. The module needs it as its
        // Tag before it is handed over, and the save and drop below find the module by it.
        const int32_t id = dm.CD_TId->AsInteger();
        scan.Module->Tag = id;
        Adopt_Disk_Module(std::move(scan.Module));
        Save_Disk_Module(id);
        // Dropped as soon as it is saved, so the tables of finished disks do not pile up in memory
        // however many disks are made.
        Drop_Disk_Module(id);
        if ((d + 1) % 100 == 0) std::fprintf(stderr, "%d disks\r", d + 1);
    }
    // The totals depend on all disk rows, so they are computed once after the loop and before the
    // save that writes them.
    Recompute_Group_Totals();
    Save_Catalogue();
    TSearch_Listener quiet;
    T_Search_Params params;
    params.Search_Folders = true;
    params.Name_Parts = "qzxjvw";
    Set_Search_Keep(false);
    Search_Running = true;
    Search_In_Disks(params, 0, -1, quiet);
    Search_Running = false;
    Close_Catalogue();
    std::printf("%d disks of %d files under %s (tables only)\n", disks, files_per_disk, (out / "db").c_str());
    return 0;
}

// Satisfies the scan's progress interface without output and never reports a cancel, so an add is
// not broken off from here.
class TQuiet_Progress : public TProgress {
public:
    void Start_Gauge(int64_t) override {}
    void Step_Gauge(int64_t) override {}
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override {}
    bool Cancelled() const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    // The switch is recognised only as the last argument and is then taken off the count. OUT 50
    // --tables leaves 50 as the number of disks, and OUT --tables falls back to 200.
    const bool tables_only = argc > 1 && std::strcmp(argv[argc - 1], "--tables") == 0;
    if (tables_only) --argc;
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_catalogue OUT [DISKS] [--tables]\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const int disks = argc > 2 ? std::atoi(argv[2]) : 200;
    const int files_per_disk = 5000;
    // Only the db folder, and below it the tree folder, are emptied; anything else under OUT
    // stays. With --tables an earlier tree is kept as well.
    fs::remove_all(out / "db");
    fs::create_directories(out / "db");
    if (tables_only) return Make_Tables(out, disks, files_per_disk);
    fs::remove_all(out / "tree");
    fs::create_directories(out / "tree");

    TGen gen;
    for (int d = 0; d < disks; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "disk%03d", d);
        fs::create_directory(out / "tree" / name);
        Make_Disk_Tree(gen, out / "tree" / name, files_per_disk);
    }

    Set_DB_Path((out / "db").string() + "/");
    Load_Catalogue();
    TQuiet_Progress progress;
    for (int d = 0; d < disks; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "disk%03d", d);
        auto medium = Open_Folder_Medium((out / "tree" / name).string());
        if (!medium) return 1;
        T_Disk_Params params;
        params.Name = std::string("Disk ") + name;
        params.Heading_ID = 1;
        params.CD_SN = d + 1;
        if (Add_Disk_To_Base(params, *medium, progress) < 0) return 1;
        Drop_All_Disk_Modules();
    }
    Save_Disks();
    Close_Catalogue();
    std::printf("%d disks of %d files under %s\n", disks, files_per_disk, out.c_str());
    return 0;
}
