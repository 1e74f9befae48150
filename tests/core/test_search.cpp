// The search: name, extension, size and date conditions, scopes, order of hits, stopping, the
// event cadence, damaged tables, kept indexes going stale, and the path operations.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "fake/U_CD_Failing_File_IO.h"
#include "reading/U_CD_Scan.h"
#include "search/U_CD_Search.h"
#include "search/U_CD_Search_Index_File.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zavrin {
namespace {

using test::TNode;

constexpr int64_t GiB = int64_t(1) << 30;
// 2020-06-15 12:00:00 UTC; the catalogue keeps it as local time.
constexpr int64_t Noon = 1592222400;

// Records what the pane would show.
class TRecording_Listener : public TSearch_Listener {
public:
    std::string Title_Text() override { return "T"; }
    void Set_Title_Text(const std::string& text) override { Titles.push_back(text); }
    void Show_Found_Count(int count, const std::string& text) override {
        Counts.push_back(count);
        Last_Text = text;
    }
    void Process_Events() override {
        ++Events;
        Hits_At_Events.push_back(static_cast<int>(Found_Items().size()));
        if (Stop_At >= 0 && static_cast<int>(Found_Items().size()) >= Stop_At) Search_Running = false;
    }
    std::chrono::milliseconds Event_Interval() const override { return Interval; }

    std::vector<std::string> Titles;
    std::vector<int> Counts, Hits_At_Events;
    std::string Last_Text;
    int Events = 0;
    int Stop_At = -1;
    std::chrono::milliseconds Interval{50};
};

// "+" for a folder, then path and name.
std::vector<std::string> Hit_Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < Found_Count(); ++i) {
        const auto& hit = Found_Items()[size_t(i)];
        texts.push_back((hit.Is_Folder ? "+" : "") + hit.Path + "|" + hit.Name);
    }
    return texts;
}

std::vector<std::string> Run_Search(const T_Search_Params& params, int kind = 0, int32_t id = -1) {
    TRecording_Listener listener;
    Search_Running = true;
    Search_In_Disks(params, kind, id, listener);
    Search_Running = false;
    return Hit_Texts();
}

T_Search_Params Params(std::string names, std::string exts = "", bool folders = true) {
    T_Search_Params p;
    p.Search_Folders = folders;
    p.Name_Parts = std::move(names);
    p.Extensions = std::move(exts);
    return p;
}

// The same search done the way the tables are meant to be read, one loaded module per disk with
// the record filter on its file table, to check the kept indexes against.
std::vector<std::string> Reference_Search(const T_Search_Params& p, int kind = 0, int32_t scope = -1) {
    std::vector<std::pair<int32_t, int32_t>> disks;
    TDM& dm = DM();
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next())
        disks.emplace_back(dm.CD_TId->AsInteger(), dm.CD_THeading_ID->AsInteger());
    auto date_ok = [&](double date) {
        if (p.Min_Date != 0 && date < std::floor(p.Min_Date)) return false;
        if (p.Max_Date != 0 && date >= std::floor(p.Max_Date) + 1) return false;
        return true;
    };
    std::vector<std::string> texts;
    for (auto [disk_id, group] : disks) {
        if (!(kind == 0 || (kind == 1 && group == scope) || (kind == 2 && disk_id == scope))) continue;
        const std::string disk_name = Read_Disk_Name(disk_id);
        auto module = std::make_unique<TDm_Disk>();
        TDm_Disk* m = module.get();
        m->Tag = disk_id;
        m->Files_T.SetOnFilterRecord([&](TMem_Table&, bool& accept) {
            const std::string name = m->Files_TName->AsString();
            const size_t dot = name.rfind('.');
            const int64_t size = m->File_Size();
            accept =
                Match_Text_List(p.Name_Parts, '|', name) &&
                Match_Text_List(p.Extensions, ';', dot == std::string::npos ? "" : name.substr(dot)) &&
                date_ok(m->Files_TFile_Date->AsDateTime()) &&
                (p.Size_Limit == -1 || (p.Size_Condition == 0 ? size <= p.Size_Limit : size >= p.Size_Limit));
        });
        m->Folders_T.Open();
        m->Files_T.Open();
        m->Folders_T.LoadFromFile(Folders_File_Name(disk_id));
        if (p.Search_Files) m->Files_T.LoadFromFile(Files_File_Name(disk_id));
        if (p.Search_Folders && p.Size_Limit == -1) {
            for (m->Folders_T.First(); !m->Folders_T.Eof(); m->Folders_T.Next()) {
                const std::string name = m->Folders_TFolder_Name->AsString();
                const int32_t id = m->Folders_TID->AsInteger();
                if (!Match_Text_List(p.Name_Parts, '|', name) ||
                    !date_ok(m->Folders_TFolder_Date->AsDateTime()))
                    continue;
                TFolderPath path;
                Get_Folder_Path(*m, id, path);
                m->Folders_T.Locate("ID", TKey_Value(id));
                texts.push_back("+" + Join_Disk_Path(disk_name, path.Path_Text) + "|" + name);
            }
        }
        if (p.Search_Files) {
            for (m->Files_T.First(); !m->Files_T.Eof(); m->Files_T.Next()) {
                const std::string name = m->Files_TName->AsString();
                const int32_t id = m->Files_TID->AsInteger();
                TFolderPath path;
                EXPECT_TRUE(Get_File_Path(*m, id, false, path));
                m->Files_T.Locate("ID", TKey_Value(id));
                texts.push_back(Join_Disk_Path(disk_name, path.Path_Text) + "|" + name);
            }
        }
    }
    return texts;
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Catalogue();
        Group2 = Append_Group("Second");
        Empty_Group = Append_Group("Empty");
        Alpha = Add(
            "Alpha", 1,
            TNode::Folder("", {TNode::Folder("Music",
                                             {TNode::File("a.mp3", 100, Noon), TNode::File("b.MPG", 0, Noon),
                                              TNode::Folder("Old", {TNode::File("c.mp3", 5000, Noon)}, Noon)},
                                             Noon),
                               TNode::File("readme.txt", 10, Noon), TNode::File("index.html", 3000, Noon),
                               TNode::File("page.htm", 0, Noon + 86400), TNode::File("Ärger.doc", 7, Noon),
                               TNode::File("ЖУРНАЛ.pdf", 8, Noon), TNode::File("noext", 9, Noon - 86400),
                               TNode::File("big.iso", 5 * GiB, Noon)}));
        Beta = Add("Beta", Group2,
                   TNode::Folder("", {TNode::File("readme.txt", 1, Noon), TNode::Folder("Music", {}, Noon)}));
    }
    void TearDown() override { Search_Running = false; }

    int32_t Add(const std::string& name, int32_t group, TNode root) {
        test::TMemory_Medium medium(std::move(root));
        T_Disk_Params params;
        params.Name = name;
        params.Heading_ID = group;
        const int32_t id = Add_Disk_To_Base(params, medium, Progress);
        EXPECT_GT(id, 0);
        Save_Disks();
        Drop_All_Disk_Modules();
        return id;
    }

    double File_Date(int32_t disk, const std::string& name) {
        TDm_Disk* m = Get_Disk_Module(disk);
        EXPECT_TRUE(m->Files_T.Locate("Name", TKey_Value(name)));
        return m->Files_TFile_Date->AsDateTime();
    }

    test::TTemp_Catalogue Cat;
    test::TCounting_Progress Progress;
    int32_t Group2 = -1, Empty_Group = -1, Alpha = -1, Beta = -1;
};

TEST_F(Search, ConditionsFindExactlyTheRightNames) {
    struct TCase {
        const char* What;
        T_Search_Params P;
        std::vector<std::string> Expected; // in hit order
    };
    auto at_most = [](int64_t limit, bool folders) {
        T_Search_Params p = Params("", "", folders);
        p.Size_Condition = 0;
        p.Size_Limit = limit;
        return p;
    };
    auto at_least = [](int64_t limit) {
        T_Search_Params p = Params("", "", true);
        p.Size_Condition = 1;
        p.Size_Limit = limit;
        return p;
    };
    const std::vector<TCase> cases = {
        {"a lone bar matches nothing", Params("|"), {}},
        {"no wildcards", Params("*.txt"), {}},
        {"a piece anywhere, any case", Params("MUS"), {"+Alpha:/Music|Music", "+Beta:/Music|Music"}},
        {"either piece", Params("old|RGE", "", true), {"+Alpha:/Music/Old|Old", "Alpha:|Ärger.doc"}},
        {"Unicode case", Params("журнал|ä"), {"Alpha:|Ärger.doc", "Alpha:|ЖУРНАЛ.pdf"}},
        {".htm also finds .html", Params("", ".htm", false), {"Alpha:|index.html", "Alpha:|page.htm"}},
        {"mp finds .mp3 and .mpg",
         Params("", "mp", false),
         {"Alpha:/Music|a.mp3", "Alpha:/Music|b.MPG", "Alpha:/Music/Old|c.mp3"}},
        {"a name without a dot has no extension", Params("noext", "e", false), {}},
        {"only empty pieces match no extension", Params("", ";", false), {}},
        {"extension list with names",
         Params("a|c", "MP3;pdf", false),
         {"Alpha:/Music|a.mp3", "Alpha:/Music/Old|c.mp3"}},
        {"at most 0 KB: empty files, never folders",
         at_most(0, true),
         {"Alpha:|page.htm", "Alpha:/Music|b.MPG"}},
        {"at least 4 GiB compares all 64 bits", at_least(4 * GiB), {"Alpha:|big.iso"}},
        {"equal names on two disks", Params("readme"), {"Alpha:|readme.txt", "Beta:|readme.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> hits = Run_Search(c.P);
        // Only the order within one kind and disk is fixed by the tables; the expectations list
        // hits in that order.
        EXPECT_EQ(hits, c.Expected);
        EXPECT_EQ(hits, Reference_Search(c.P));
    }
    // At most 4 GiB must not take the 5 GiB file for 1 GiB.
    std::vector<std::string> small = Run_Search(at_most(4 * GiB, false));
    EXPECT_EQ(std::count(small.begin(), small.end(), "Alpha:|big.iso"), 0);
    EXPECT_EQ(small.size(), 10u);
}

// Two-letter pieces are looked for sixteen bytes at a time: every offset and the ends of names.
TEST_F(Search, TwoLetterPiecesAtEveryOffset) {
    std::vector<TNode> files;
    for (size_t k = 0; k < 40; ++k) {
        files.push_back(TNode::File(std::string(k, 'x') + "qz" + std::string(39 - k, 'y'), 1, Noon));
        files.push_back(TNode::File(std::string(k, 'x') + "q", 1, Noon)); // the next name starts "z"
        files.push_back(TNode::File("z" + std::string(k, 'q') + "Q", 1, Noon));
    }
    files.push_back(TNode::File("endwv", 1, Noon)); // the last bytes of the names
    Add("Pairs", 1, TNode::Folder("", std::move(files)));
    for (const char* piece : {"qz", "QZ", "zq", "qq", "xq", "zy", "q", "wv"}) {
        SCOPED_TRACE(piece);
        const T_Search_Params p = Params(piece);
        EXPECT_EQ(Run_Search(p), Reference_Search(p));
    }
    EXPECT_EQ(Run_Search(Params("qz")).size(), 40u);
    EXPECT_EQ(Run_Search(Params("wv")), std::vector<std::string>{"Pairs:|endwv"});
}

TEST_F(Search, EmptyConditionsFindEverythingInTableOrder) {
    const T_Search_Params all = Params("");
    std::vector<std::string> hits = Run_Search(all);
    EXPECT_EQ(hits, Reference_Search(all));
    // Disk by disk, folders before files.
    ASSERT_EQ(hits.size(), 2u + 10u + 1u + 1u);
    EXPECT_EQ(hits[1].substr(0, 7), "+Alpha:");
    EXPECT_EQ(hits[2].substr(0, 6), "Alpha:");
    EXPECT_EQ(hits[12], "+Beta:/Music|Music");
    EXPECT_EQ(hits[13], "Beta:|readme.txt");
    // The hit carries the row's values.
    const auto& big = *std::find_if(Found_Items().begin(), Found_Items().end(),
                                    [](auto& h) { return h.Name == "big.iso"; });
    EXPECT_EQ(big.Size, 5 * GiB);
    EXPECT_EQ(big.Disk_Id, Alpha);
    EXPECT_EQ(big.Group_Id, 1);
    EXPECT_DOUBLE_EQ(big.Date, File_Date(Alpha, "big.iso"));
    const auto& music = Found_Items()[0];
    EXPECT_TRUE(music.Is_Folder);
    EXPECT_EQ(music.Sub_Folders, 1);
    EXPECT_EQ(music.Sub_Files, 3);
    EXPECT_EQ(music.Size, 5100);
}

TEST_F(Search, DateBoundsTakeWholeDays) {
    const double day = std::floor(File_Date(Alpha, "readme.txt"));
    struct TCase {
        double Min, Max;
        size_t Files_Found; // of 11 files: one dated day - 1, one day + 1, the others day
    };
    const TCase cases[] = {
        {day, day, 9},      // both bounds on the same day: accepted
        {day + 0.9, 0, 10}, // the earliest bound counts from the start of its day
        {0, day + 0.1, 10}, // the latest to the end of its day
        {day + 1, 0, 1},    // only page.htm
        {0, day - 1, 1},    // only noext
        {day + 2, day + 5, 0},
    };
    for (const TCase& c : cases) {
        T_Search_Params p = Params("", "", false);
        p.Min_Date = c.Min;
        p.Max_Date = c.Max;
        SCOPED_TRACE(testing::Message() << c.Min - day << " " << c.Max - day);
        EXPECT_EQ(Run_Search(p).size(), c.Files_Found);
        EXPECT_EQ(Run_Search(p), Reference_Search(p));
    }
}

TEST_F(Search, ScopeKinds) {
    const T_Search_Params p = Params("readme|Music");
    EXPECT_EQ(Run_Search(p, 1, Group2), (std::vector<std::string>{"+Beta:/Music|Music", "Beta:|readme.txt"}));
    EXPECT_EQ(Run_Search(p, 2, Alpha),
              (std::vector<std::string>{"+Alpha:/Music|Music", "Alpha:|readme.txt"}));
    EXPECT_TRUE(Run_Search(p, 1, Empty_Group).empty());
    EXPECT_TRUE(Run_Search(p, 2, 999).empty());
    EXPECT_EQ(Run_Search(p, 0, 12345).size(), 4u); // the id does not matter for the whole catalogue
}

TEST_F(Search, DiskNameInPathsIsCutTo50Characters) {
    const std::string long_name(60, 'N');
    Rename_Disk(long_name, Beta);
    std::vector<std::string> hits = Run_Search(Params("readme"), 2, Beta);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], std::string(50, 'N') + ":|readme.txt");
}

TEST_F(Search, TitleCountAndEventsFollowTheDisks) {
    TRecording_Listener listener;
    listener.Interval = std::chrono::minutes(1); // longer than the search, however slow the machine
    Search_Running = true;
    Search_In_Disks(Params(""), 0, -1, listener);
    Search_Running = false;
    EXPECT_EQ(listener.Titles, (std::vector<std::string>{"T (Alpha)", "T (Beta)", "T"}));
    // Events run once before each disk, not after each of the 14 hits.
    EXPECT_EQ(listener.Events, 2);
    EXPECT_EQ(listener.Hits_At_Events, (std::vector<int>{0, 12}));
    EXPECT_EQ(listener.Counts.back(), 14);
    EXPECT_EQ(Found_Count(), 14);
    EXPECT_NE(listener.Last_Text.find("14"), std::string::npos);
}

TEST_F(Search, WithoutAnIntervalEventsRunAfterEveryHit) {
    TRecording_Listener listener;
    listener.Interval = std::chrono::milliseconds(0);
    Search_Running = true;
    Search_In_Disks(Params(""), 0, -1, listener);
    Search_Running = false;
    EXPECT_EQ(listener.Events, 2 + 14);
    EXPECT_EQ(listener.Hits_At_Events.front(), 0);
    EXPECT_EQ(listener.Hits_At_Events.back(), 14);
}

TEST_F(Search, StoppingKeepsTheHitsFoundSoFarInOrder) {
    const std::vector<std::string> all = Run_Search(Params(""));
    for (int stop_at : {0, 1, 5, 13}) {
        TRecording_Listener listener;
        listener.Interval = std::chrono::milliseconds(0); // events after every hit
        listener.Stop_At = stop_at;
        Search_Running = true;
        Search_In_Disks(Params(""), 0, -1, listener);
        SCOPED_TRACE(stop_at);
        EXPECT_EQ(Hit_Texts(), std::vector<std::string>(all.begin(), all.begin() + stop_at));
        EXPECT_EQ(Found_Count(), stop_at);
        EXPECT_EQ(listener.Titles.back(), "T");
    }
}

// Takes the hits in batches on the searching thread, ready for more only every other time asked.
class TStreaming_Listener : public TSearch_Listener {
public:
    bool Streams() const override { return true; }
    bool Ready_For_Hits() override { return ++Asked % 2 == 0; }
    void Hits_Found(std::vector<TFileFound_Item_Record>&& batch) override {
        EXPECT_FALSE(batch.empty());
        for (auto& hit : batch) Texts.push_back((hit.Is_Folder ? "+" : "") + hit.Path + "|" + hit.Name);
        ++Batches;
        if (Stop_At >= 0 && static_cast<int>(Texts.size()) >= Stop_At) Search_Running = false;
    }
    std::vector<std::string> Texts;
    int Batches = 0, Asked = 0, Stop_At = -1;
};

TEST_F(Search, StreamedFromAnotherThreadTheBatchesMakeTheSameListWhileTheCatalogueIsBrowsed) {
    for (const auto& params : {Params(""), Params("readme|music"), Params("", ".mp3", false)}) {
        const std::vector<std::string> all = Run_Search(params);
        ASSERT_FALSE(all.empty());
        TStreaming_Listener listener;
        const TSearch_Disks disks = Search_Disks(0, -1);
        Search_Running = true;
        std::thread worker([&] { Search_In_Disks(params, disks, listener); });
        // The window keeps browsing the catalogue meanwhile.
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(Read_Disk_Name(Beta), "Beta");
            ASSERT_NE(Get_Disk_Module(Alpha), nullptr);
        }
        worker.join();
        Search_Running = false;
        EXPECT_EQ(listener.Texts, all);
        EXPECT_GE(listener.Batches, 1);
        // The process-wide list is the last ordinary search's, untouched.
        EXPECT_EQ(Hit_Texts(), all);
    }
    // Stopped from a batch, the search hands over nothing more.
    const std::vector<std::string> all = Run_Search(Params(""));
    TStreaming_Listener listener;
    listener.Stop_At = 1;
    Search_Running = true;
    Search_In_Disks(Params(""), Search_Disks(0, -1), listener);
    ASSERT_FALSE(listener.Texts.empty());
    EXPECT_LT(listener.Texts.size(), all.size());
    EXPECT_EQ(listener.Texts, std::vector<std::string>(all.begin(), all.begin() + listener.Texts.size()));
}

TEST_F(Search, MissingOrDamagedTablesHideOnlyWhatTheBrowserCannotShow) {
    namespace fs = std::filesystem;
    const T_Search_Params p = Params("readme"), music = Params("music");
    ASSERT_EQ(Run_Search(p).size(), 2u);
    ASSERT_EQ(Run_Search(music).size(), 2u);
    const std::string folders = Folders_File_Name(Alpha), files = Files_File_Name(Alpha);
    const std::string image = test::Read_File(files);
    // A field descriptor with an impossible name length: no record of the table is read.
    std::string bad = image;
    bad[11 + 4 + 6] = 0;
    bad[11 + 4 + 7] = 0;
    test::Write_File(files, bad);
    EXPECT_EQ(Run_Search(p), (std::vector<std::string>{"Beta:|readme.txt"}));
    // A missing file table leaves the disk's folders to be found, and the other way round.
    fs::remove(files);
    EXPECT_EQ(Run_Search(music).size(), 2u);
    EXPECT_EQ(Run_Search(music), Reference_Search(music));
    test::Write_File(files, image);
    const std::string folder_image = test::Read_File(folders);
    fs::remove(folders);
    EXPECT_EQ(Run_Search(p).size(), 2u);
    EXPECT_EQ(Run_Search(Params("")), Reference_Search(Params("")));
    test::Write_File(folders, folder_image);
}

// What the browser shows, the search finds: a table cut at any byte gives exactly the records
// that the table engine loads from it.
TEST_F(Search, TablesCutAtAnyByteFindWhatTheEngineLoads) {
    const T_Search_Params all = Params("");
    for (const std::string& path : {Files_File_Name(Alpha), Folders_File_Name(Alpha)}) {
        const std::string image = test::Read_File(path);
        for (size_t size = 0; size <= image.size(); ++size) {
            test::Write_File(path, image.substr(0, size));
            Drop_All_Disk_Modules();
            ASSERT_EQ(Run_Search(all), Reference_Search(all)) << path << " cut at " << size;
        }
        test::Write_File(path, image);
    }
}

// A fixed-width field of width 0 in a file without has-value bytes would make records of no
// bytes: the table reads as empty instead of repeating them without end.
TEST_F(Search, FixedFieldOfWidthZeroEndsTheTable) {
    std::string image("Ver", 3);
    const double version = 0;
    image.append(reinterpret_cast<const char*>(&version), 8);
    auto put32 = [&](int32_t v) { image.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
    put32(1);
    put32(0);
    put16(12);
    put16(3);
    image.append("ID", 3);
    image.append(std::string(55 - image.size(), '\x01'));
    ASSERT_EQ(image.size(), 55u);
    test::Write_File(Files_File_Name(Alpha), image);
    Drop_All_Disk_Modules();
    EXPECT_EQ(Run_Search(Params("")), Reference_Search(Params("")));
    EXPECT_EQ(Get_Disk_Module(Alpha)->Files_T.RecordCount(), 0);
}

TEST_F(Search, AnyDamagedByteIsSurvived) {
    // Every byte of the file table's head and first records set to 0 and to 0xFF in turn: the
    // search must never read outside the file, and Beta is always found.
    const std::string files = Files_File_Name(Alpha);
    std::string image;
    {
        std::ifstream in(files, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t i = 0; i < std::min<size_t>(image.size(), 240); ++i) {
        for (char value : {'\0', '\xff'}) {
            std::string bad = image;
            bad[i] = value;
            test::Write_File(files, bad);
            Clear_Search_Cache();
            const std::vector<std::string> hits = Run_Search(Params("readme"));
            ASSERT_FALSE(hits.empty());
            EXPECT_EQ(hits.back(), "Beta:|readme.txt") << i;
        }
    }
}

TEST_F(Search, KeptIndexesNeverGoStale) {
    const T_Search_Params p = Params("readme");
    ASSERT_EQ(Run_Search(p).size(), 2u);
    EXPECT_GT(Search_Cache_Bytes(), 0u);
    // A second search finds the same from what was kept.
    EXPECT_EQ(Run_Search(p).size(), 2u);

    Delete_Disk(Beta);
    EXPECT_EQ(Run_Search(p), (std::vector<std::string>{"Alpha:|readme.txt"}));

    // New disks after deletions.
    const int32_t gamma = Add("Gamma", 1, TNode::Folder("", {TNode::File("readme.md", 1, Noon)}));
    EXPECT_EQ(Run_Search(p), (std::vector<std::string>{"Alpha:|readme.txt", "Gamma:|readme.md"}));
    Delete_Disk(gamma);
    const int32_t delta = Add("Delta", 1, TNode::Folder("", {TNode::File("readme.rst", 1, Noon)}));
    EXPECT_EQ(Run_Search(p), (std::vector<std::string>{"Alpha:|readme.txt", "Delta:|readme.rst"}));

    // A table replaced behind the program's back (restored, or written by another process).
    const std::string delta_files = Files_File_Name(delta);
    std::string image;
    {
        std::ifstream in(Files_File_Name(Alpha), std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    test::Write_File(delta_files, image);
    std::vector<std::string> hits = Run_Search(p);
    EXPECT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits.back(), "Delta:|readme.txt");

    // Another catalogue folder.
    Close_Catalogue();
    test::TTemp_Dir other;
    Set_DB_Path(other.Str());
    Load_Catalogue();
    EXPECT_TRUE(Run_Search(p).empty());
    Set_DB_Path(Cat.Dir().Str());
    Load_Catalogue();
}

TEST_F(Search, FolderAndFilePathsAndTheirErrors) {
    TDm_Disk* m = Get_Disk_Module(Alpha);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Files_T.Locate("Name", TKey_Value(std::string("c.mp3"))));
    const int32_t c_id = m->Files_TID->AsInteger();
    TFolderPath path;
    ASSERT_TRUE(Get_File_Path(*m, c_id, false, path));
    EXPECT_EQ(path.Path_Text, "/Music/Old");
    EXPECT_EQ(path.Disk_Id, Alpha);
    ASSERT_EQ(path.Folder_Ids.size(), 3u);
    EXPECT_EQ(path.Folder_Ids.back(), 0);

    ASSERT_TRUE(m->Files_T.Locate("Name", TKey_Value(std::string("readme.txt"))));
    ASSERT_TRUE(Get_File_Path(*m, m->Files_TID->AsInteger(), false, path));
    EXPECT_EQ(path.Path_Text, "");
    EXPECT_EQ(path.Folder_Ids, std::vector<int32_t>{0});
    EXPECT_FALSE(Get_File_Path(*m, 9999, false, path));

    // A damaged folder table whose parents make a loop still ends.
    m->Folders_T.First();
    const int32_t first = m->Folders_TID->AsInteger();
    m->Folders_T.Next();
    const int32_t second = m->Folders_TID->AsInteger();
    m->Folders_T.Edit();
    m->Folders_TParent_ID->SetAsInteger(first);
    m->Folders_T.Post();
    m->Folders_T.Locate("ID", TKey_Value(first));
    m->Folders_T.Edit();
    m->Folders_TParent_ID->SetAsInteger(second);
    m->Folders_T.Post();
    Get_Folder_Path(*m, first, path);
    EXPECT_LE(path.Folder_Ids.size(), 4u);
    Save_Disk_Module(Alpha);
    EXPECT_FALSE(Run_Search(Params("c.mp3")).empty()); // the search walks the same loop and ends

    EXPECT_EQ(Get_Disk_Group(Beta), Group2);
    EXPECT_EQ(Get_Disk_Group(999), -1);
}

// The search index kept on disk -----------------------------------------------------------------

using namespace search_index;
namespace fs = std::filesystem;

// The bytes of the index that the disk's tables give now.
std::vector<uint8_t> Built_Index_Bytes(int32_t disk) {
    std::vector<uint8_t> folder_buffer, file_buffer;
    TTable_Image folder_image(folder_buffer), file_image(file_buffer);
    TTable_Index folders, files;
    folders.Path = Folders_File_Name(disk);
    files.Path = Files_File_Name(disk);
    if (folder_image.Open(folders.Path)) Build_Table_Index(folders, folder_image, true);
    if (file_image.Open(files.Path)) Build_Table_Index(files, file_image, false);
    return Index_File_Bytes(folders, files);
}

class Search_Index : public Search {
protected:
    static std::vector<T_Search_Params> Queries() {
        T_Search_Params big = Params("", "", false);
        big.Size_Condition = 1;
        big.Size_Limit = GiB;
        return {Params(""),         Params("mus"),      Params("readme|old"),
                Params("журнал|ä"), Params("", ".mp3"), Params("qzxjvw"),
                Params("q|zx"),     Params("ж|MP"),     big};
    }
    // Each query as a program just started runs it, then once more from what it kept.
    void Expect_Reference_Results(const std::string& where) {
        for (const T_Search_Params& p : Queries()) {
            SCOPED_TRACE(where + ": " + p.Name_Parts + " " + p.Extensions);
            Clear_Search_Cache();
            const std::vector<std::string> reference = Reference_Search(p);
            EXPECT_EQ(Run_Search(p), reference);
            EXPECT_EQ(Run_Search(p), reference);
        }
    }
    // The disk's index file holds what its tables give now, and the summary has its entry.
    void Expect_Sound_Index(int32_t disk) {
        TTable_Index folders, files;
        ASSERT_TRUE(Map_Disk_Index(disk, folders, files)) << disk;
        EXPECT_EQ(Index_File_Bytes(folders, files), Built_Index_Bytes(disk)) << disk;
        const auto summary = TIndex_Summary::Map();
        ASSERT_TRUE(summary);
        const TSummary_Entry* entry = summary->Find(disk);
        ASSERT_NE(entry, nullptr) << disk;
        EXPECT_TRUE(entry->Folders.Stamp == File_IO().Stamp(Folders_File_Name(disk)));
        EXPECT_TRUE(entry->Files.Stamp == File_IO().Stamp(Files_File_Name(disk)));
    }
    static fs::path Index_File(int32_t disk) { return Search_Index_File_Name(disk); }
    static fs::path Summary_File() { return fs::path(Search_Index_Folder()) / "summary.idx"; }
};

TEST_F(Search_Index, WrittenAtAddMappedAsItLiesAndAgreeingWithTheReference) {
    // The adds wrote both disks' indexes.
    Expect_Sound_Index(Alpha);
    Expect_Sound_Index(Beta);
    Expect_Reference_Results("mapped");
    // A catalogue without indexes (made by an older program): the first search makes them.
    fs::remove_all(Search_Index_Folder());
    Expect_Reference_Results("built");
    Expect_Sound_Index(Alpha);
    Expect_Sound_Index(Beta);
    // A process that searches once keeps only what it mapped.
    Set_Search_Keep(false);
    Expect_Reference_Results("searching once");
    fs::remove_all(Search_Index_Folder());
    Expect_Reference_Results("searching once, built");
    Set_Search_Keep(true);
    // The summary alone passes over disks that cannot match: nothing is opened for them.
    Clear_Search_Cache();
    EXPECT_TRUE(Run_Search(Params("qzxjvw")).empty());
    EXPECT_EQ(Search_Cache_Bytes(), 0u);
    EXPECT_EQ(Run_Search(Params("readme")).size(), 2u);
    EXPECT_GT(Search_Cache_Bytes(), 0u);
}

// Pieces of one or two bytes are in the sets too, so that the first key typed into the name box
// passes over a table without it unread.
TEST_F(Search_Index, ShortPiecesAreInTheSets) {
    TTable_Index folders, files;
    ASSERT_TRUE(Map_Disk_Index(Alpha, folders, files));
    for (const char* piece : {"R", "RE", "Ä", "MP", "Ж", "README"})
        EXPECT_TRUE(files.May_Contain(piece)) << piece;
    for (const char* piece : {"Q", "QZ", "ZX", "WW"}) EXPECT_FALSE(files.May_Contain(piece)) << piece;
}

TEST_F(Search_Index, FieldsLieWhereTheFormatSaysSo) {
    const std::string bytes = test::Read_File(Index_File(Beta));
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u64 = [&](size_t at) {
        uint64_t v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    ASSERT_GE(bytes.size(), 64u + 2 * 208u);
    EXPECT_EQ(bytes.substr(0, 8), "ZVSINDEX");
    EXPECT_EQ(u32(8), 3u);
    EXPECT_EQ(u32(12), 0x01020304u);
    EXPECT_EQ(u64(16), bytes.size());
    EXPECT_EQ(std::string(bytes.c_str() + 24), std::string(Case_Mapping_Version()));
    EXPECT_EQ(u32(40), 2u);
    EXPECT_EQ(u32(44), 208u);
    // Beta's file table: one row, "readme.txt".
    const size_t files = 64 + 208;
    const TFile_Stamp stamp = File_IO().Stamp(Files_File_Name(Beta));
    EXPECT_EQ(u64(files + 8), stamp.Inode);
    EXPECT_EQ(int64_t(u64(files + 16)), stamp.Size);
    EXPECT_EQ(u32(files + 40), 1u);  // readable
    EXPECT_EQ(u32(files + 44), 0u);  // no legacy code page
    EXPECT_EQ(u32(files + 48), 1u);  // rows
    EXPECT_EQ(u32(files + 52), 4u);  // an anchor every 16 rows
    EXPECT_EQ(u32(files + 56), 11u); // blocks of 2048 rows
    const uint64_t names = u64(files + 64);
    EXPECT_EQ(names % 8, 0u);
    EXPECT_EQ(u64(files + 72), 11u);
    EXPECT_EQ(bytes.substr(names, 11), std::string("README.TXT\0", 11));
    EXPECT_EQ(u64(files + 88), 2u); // name anchors: 0, then the end of the names
    EXPECT_EQ(u32(u64(files + 80)), 0u);
    EXPECT_EQ(u32(u64(files + 80) + 4), 11u);
    EXPECT_EQ(u64(files + 104), 1u); // record anchors: where the first record starts
    const std::string table = test::Read_File(Files_File_Name(Beta));
    const auto head = table_format::Read_Header(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
    EXPECT_EQ(u32(u64(files + 96)), head.Records_Start);
    EXPECT_EQ(u64(files + 184), 1u); // the table's filter: 64 bits for so few sequences
    EXPECT_EQ(u64(files + 192), XXH3_64bits(table.data(), table.size()));
    EXPECT_EQ(u64(files + 200), 0u);
}

// A catalogue copied with its times kept (cp -a, a backup put back) has new inodes and change
// times: its index stands as long as each table's bytes are those it was made from.
TEST_F(Search_Index, ACopyThatKeptTheTimesKeepsItsIndex) {
    const T_Search_Params readme = Params("readme");
    const std::vector<std::string> found{"Alpha:|readme.txt", "Beta:|readme.txt"};
    const struct {
        const char* Name;
        bool Same_Bytes, Same_Time;
        bool Kept;
    } cases[] = {
        {"copied as it was", true, true, true},
        {"one byte changed, size and time kept", false, true, false},
        {"the same bytes, another time", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Run_Search(readme), found);
        Clear_Search_Cache();
        const std::string path = Files_File_Name(Beta);
        const auto time = fs::last_write_time(path);
        std::string bytes = test::Read_File(path);
        // "readme" becomes "rEadme": the same size.
        if (!c.Same_Bytes) bytes[bytes.find("readme.txt") + 1] = 'E';
        ASSERT_TRUE(Replace_File(path, std::vector<uint8_t>(bytes.begin(), bytes.end()))); // a new inode
        fs::last_write_time(path, c.Same_Time ? time : time + std::chrono::seconds(2));
        const uint64_t builds = Table_Index_Builds();
        const std::vector<std::string> changed{"Alpha:|readme.txt", "Beta:|rEadme.txt"};
        EXPECT_EQ(Run_Search(readme), c.Same_Bytes ? found : changed);
        EXPECT_EQ(Table_Index_Builds() == builds, c.Kept);
        // Either way the index now names the copy, so the next process neither builds nor hashes.
        Expect_Sound_Index(Beta);
        if (!c.Same_Bytes) {
            bytes[bytes.find("rEadme.txt") + 1] = 'e';
            ASSERT_TRUE(Replace_File(path, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        }
    }
}

TEST_F(Search_Index, StaleIndexesAreMadeAgain) {
    // A table replaced behind the program's back: another disk's content under Beta's name.
    ASSERT_TRUE(Replace_File(Files_File_Name(Beta), [] {
        const std::string image = test::Read_File(Files_File_Name(1));
        return std::vector<uint8_t>(image.begin(), image.end());
    }()));
    Expect_Reference_Results("table replaced");
    EXPECT_EQ(Run_Search(Params("big")), (std::vector<std::string>{"Alpha:|big.iso", "Beta:|big.iso"}));
    Expect_Sound_Index(Beta);
    // The index of another disk's tables under Beta's name.
    fs::copy_file(Index_File(Alpha), Index_File(Beta), fs::copy_options::overwrite_existing);
    Expect_Reference_Results("index of another disk");
    Expect_Sound_Index(Beta);
    // A summary that is stale for every disk.
    const std::string summary = test::Read_File(Summary_File());
    Add("Gamma", 1, TNode::Folder("", {TNode::File("big.bin", 1, Noon)}));
    test::Write_File(Summary_File(), summary);
    Expect_Reference_Results("old summary");
    Expect_Sound_Index(Alpha);
}

// A damaged index may at worst find the wrong rows of its disk; it never makes the search read
// outside the index or the table, and an index that does not hold together is made again.
TEST_F(Search_Index, DamagedOrHostileIndexFilesAreSurvived) {
    const std::string good = test::Read_File(Index_File(Alpha));
    const T_Search_Params all = Params("");
    const std::vector<std::string> reference = Reference_Search(all);
    // Cut anywhere in its heads or arrays: refused, and made again from the tables.
    for (size_t size = 0; size < good.size(); size += size < 64 + 2 * 208 ? 5 : 37) {
        test::Write_File(Index_File(Alpha), good.substr(0, size));
        Clear_Search_Cache();
        ASSERT_EQ(Run_Search(all), reference) << "cut at " << size;
        ASSERT_EQ(test::Read_File(Index_File(Alpha)), good) << "cut at " << size;
    }
    // Any byte of the heads set to 0 and to 0xFF, and bytes of the arrays: whatever is found,
    // Beta is searched whole.
    for (size_t i = 0; i < good.size(); i += i < 64 + 2 * 208 ? 1 : 13) {
        for (char value : {'\0', '\xff'}) {
            std::string bad = good;
            bad[i] = value;
            test::Write_File(Index_File(Alpha), bad);
            Clear_Search_Cache();
            const std::vector<std::string> hits = Run_Search(all);
            ASSERT_FALSE(hits.empty()) << i;
            EXPECT_EQ(hits.back(), "Beta:|readme.txt") << i;
        }
    }
    // Values made to point outside: positions past the table, anchors out of order, rows of
    // ids out of range, sets of sizes that are not powers of two.
    auto u64 = [&](const std::string& b, size_t at) {
        uint64_t v;
        std::memcpy(&v, b.data() + at, 8);
        return v;
    };
    for (size_t table : {size_t(64), size_t(64 + 208)}) {
        for (size_t array = 0; array < 8; ++array) {
            const uint64_t offset = u64(good, table + 64 + 16 * array);
            const uint64_t count = u64(good, table + 72 + 16 * array);
            for (uint32_t value : {0u, 1u, 7u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                for (uint64_t k = 0; k < std::min<uint64_t>(count, 3); ++k) {
                    std::string bad = good;
                    const size_t width = array == 0 ? 1 : (array == 4 || array == 7) ? 8 : 4;
                    std::memcpy(bad.data() + offset + k * width, &value, std::min<size_t>(width, 4));
                    test::Write_File(Index_File(Alpha), bad);
                    Clear_Search_Cache();
                    for (const T_Search_Params& p : Queries()) {
                        const std::vector<std::string> hits = Run_Search(p);
                        if (p.Name_Parts == "readme|old") {
                            ASSERT_FALSE(hits.empty()) << table << " " << array << " " << value;
                            EXPECT_EQ(hits.back(), "Beta:|readme.txt");
                        }
                    }
                }
            }
        }
    }
    // A damaged summary is refused and written again.
    const std::string summary = test::Read_File(Summary_File());
    for (size_t size : {size_t(0), size_t(10), size_t(64), summary.size() - 8}) {
        test::Write_File(Summary_File(), summary.substr(0, size));
        Expect_Reference_Results("summary cut at " + std::to_string(size));
        EXPECT_TRUE(TIndex_Summary::Map());
    }
}

TEST_F(Search_Index, ACatalogueFolderThatCannotBeWrittenIsStillSearched) {
    // No room for the index folder: a file stands where it would be.
    fs::remove_all(Search_Index_Folder());
    test::Write_File(Cat.Dir().Path() / "index", "not a folder");
    Expect_Reference_Results("no index folder");
    const test::TCli_Run run = test::Run_Cli(Cat.Dir().Str(), {"search", "readme"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 2);
    EXPECT_EQ(test::Read_File(Cat.Dir().Path() / "index"), "not a folder");
    // Every write fails.
    fs::remove(Cat.Dir().Path() / "index");
    {
        TFailing_File_IO io;
        TFile_IO_Scope scope(io);
        io.Fail_After(0);
        Expect_Reference_Results("writes fail");
    }
    EXPECT_FALSE(fs::exists(Index_File(Alpha)));
    EXPECT_FALSE(fs::exists(Summary_File()));
}

TEST_F(Search_Index, AddingUpdatingRenamingAndDeletingDisksKeepItRight) {
    const int32_t gamma = Add("Gamma", 1, TNode::Folder("", {TNode::File("readme.md", 1, Noon)}));
    Expect_Sound_Index(gamma);
    // Renaming and moving a disk leave its tables, and so its index, as they are.
    const std::string beta_index = test::Read_File(Index_File(Beta));
    Rename_Disk("Beta renamed", Beta);
    test::TScripted_Dialogs dialogs;
    dialogs.Confirms.assign(1, true);
    ASSERT_TRUE(Move_Disk_Command(Beta, 1));
    EXPECT_EQ(test::Read_File(Index_File(Beta)), beta_index);
    EXPECT_EQ(Run_Search(Params("readme"), 2, Beta), (std::vector<std::string>{"Beta renamed:|readme.txt"}));
    // Updating a disk stores it anew: the new disk has its index, the old one's is gone.
    test::TMemory_Medium medium(TNode::Folder("", {TNode::File("readme.txt", 2, Noon)}));
    T_Disk_Params params;
    params.Name = "Alpha";
    params.Heading_ID = 1;
    const int32_t alpha2 = Add_Disk_To_Base(params, medium, Progress, false, Alpha);
    ASSERT_GT(alpha2, 0);
    Expect_Sound_Index(alpha2);
    EXPECT_FALSE(fs::exists(Index_File(Alpha)));
    // Deleting a disk deletes its index; the next search drops it from the summary.
    ASSERT_TRUE(Delete_Disk(gamma));
    EXPECT_FALSE(fs::exists(Index_File(gamma)));
    Expect_Reference_Results("after the changes");
    EXPECT_EQ(TIndex_Summary::Map()->Find(gamma), nullptr);
    EXPECT_EQ(TIndex_Summary::Map()->Entries().size(), 2u);
}

// What a search learns of the catalogue folder between two searches: every file that changed, by
// any way of changing it, and a folder that is no longer the one at its path.
TEST(Folder_Stamps, ChangesNameEveryChangedFileAndTheFolderGone) {
    test::TTemp_Dir dir;
    const auto path = [&](const std::string& name) { return (dir.Path() / name).string(); };
    // Enough names for the lookups to be shared between two threads.
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) {
        names.push_back("t" + std::to_string(i));
        if (i % 3 != 0) test::Write_File(path(names.back()), std::string(size_t(i), 'x'));
    }
    const std::unique_ptr<TFolder_Stamps> stamps = File_IO().Folder_Stamps(dir.Path(), true);
    const std::vector<TFile_Stamp> taken = stamps->Take(names);
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(taken[i], File_IO().Stamp(path(names[i]))) << names[i];
    TFolder_Stamps::TChanges changes = stamps->Changes();
    ASSERT_TRUE(changes.Known) << "no watch on this system";
    EXPECT_TRUE(changes.Names.empty());
    // Unwatched (a process that asks once), nothing is ever known to be unchanged.
    const std::unique_ptr<TFolder_Stamps> unwatched = File_IO().Folder_Stamps(dir.Path(), false);
    EXPECT_EQ(unwatched->Take(names), taken);
    EXPECT_FALSE(unwatched->Changes().Known);

    auto expect_told = [&](const char* what, const std::string& name) {
        SCOPED_TRACE(what);
        changes = stamps->Changes();
        EXPECT_FALSE(changes.Folder_Gone);
        EXPECT_TRUE(changes.Known);
        EXPECT_NE(std::find(changes.Names.begin(), changes.Names.end(), name), changes.Names.end());
        EXPECT_EQ(stamps->Stamp(name), File_IO().Stamp(path(name)));
    };
    // An edit in place that keeps the size and puts the old times back.
    struct stat before {};
    ASSERT_EQ(::stat(path("t1").c_str(), &before), 0);
    {
        std::fstream f(path("t1"), std::ios::in | std::ios::out | std::ios::binary);
        f.put('y');
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("t1").c_str(), times, 0), 0);
    expect_told("edited in place", "t1");
    ASSERT_TRUE(Replace_File(path("t2"), std::vector<uint8_t>{1, 2, 3}));
    expect_told("replaced by rename", "t2");
    test::Write_File(path("t3"), "new"); // there was none
    expect_told("made", "t3");
    std::filesystem::remove(path("t4"));
    expect_told("deleted", "t4");

    // The folder moved away and another made at its path.
    std::string folder = dir.Str();
    while (folder.ends_with('/')) folder.pop_back();
    const std::string moved = folder + ".moved";
    std::filesystem::rename(folder, moved);
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(stamps->Changes().Folder_Gone);
    std::filesystem::remove_all(moved);
}

TEST(Search_Text, MatchTextListAndCase) {
    EXPECT_TRUE(Match_Text_List("", '|', "anything"));
    EXPECT_FALSE(Match_Text_List("|", '|', "a|b"));
    EXPECT_TRUE(Match_Text_List("x||Ab", '|', "cAB"));
    EXPECT_FALSE(Match_Text_List("*.txt", '|', "a.txt"));
    EXPECT_TRUE(Match_Text_List("ÄRGER", '|', "ärger"));
    EXPECT_TRUE(Match_Text_List("ж", '|', "ЖУК"));
    EXPECT_TRUE(Match_Text_List("σ", '|', "ς"));         // both upper-case to Σ
    EXPECT_EQ(Upper_Case("abc ǆ ä\xff"), "ABC Ǆ Ä\xff"); // bytes that are not UTF-8 stay
    EXPECT_TRUE(Match_Text_List("ß", '|', "STRAẞE"));
    // Eight bytes at a time, and the bytes next to the letters.
    EXPECT_EQ(Upper_Case("abcdefghijklmnopqrstuvwxyz`{@[~0"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@[~0");
    EXPECT_EQ(Upper_Case("ɐɐ-жё"), "ⱯⱯ-ЖЁ"); // two bytes that become three
}

TEST(Search_Text, JoinAndSplitDiskPaths) {
    EXPECT_EQ(Join_Disk_Path("CD", "/a/b"), "CD:/a/b");
    EXPECT_EQ(Join_Disk_Path("CD", ""), "CD:");
    std::string name, path;
    Split_Disk_Path("CD:/a/b", name, path);
    EXPECT_EQ(name, "CD");
    EXPECT_EQ(path, "a/b");
    Split_Disk_Path("CD:", name, path);
    EXPECT_EQ(name, "CD");
    EXPECT_EQ(path, "");
    Split_Disk_Path("A:B:/c", name, path); // the first colon ends the name
    EXPECT_EQ(name, "A");
    EXPECT_EQ(path, ":/c");
}

using test::TCli_Run;

TCli_Run Cli(const std::string& db, const std::vector<std::string>& words) {
    return test::Run_Cli(db, words);
}

TEST(Search_Cli, ArgumentsOutputAndStatus) {
    namespace fs = std::filesystem;
    test::TTemp_Dir dir;
    const std::string db = (dir.Path() / "DB").string();
    fs::create_directories(dir.Path() / "src" / "Music");
    test::Write_File(dir.Path() / "src" / "Music" / "a.mp3", std::string(3000, 'x'));
    test::Write_File(dir.Path() / "src" / "readme.txt", "hi");
    ASSERT_EQ(Cli(db, {"add", (dir.Path() / "src").string(), "--group", "1", "--name", "CD"}).Status, 0);

    TCli_Run run = Cli(db, {"search", "MP3"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // kind, disk id, id, path, name, size, date
    ASSERT_EQ(run.Out.substr(0, 7), "file\t1\t");
    const size_t after_id = run.Out.find('\t', 7);
    EXPECT_EQ(run.Out.substr(after_id, run.Out.rfind('\t') - after_id), "\tCD:/Music\ta.mp3\t3000");
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
    EXPECT_EQ(run.Out.size() - run.Out.rfind('\t') - 1, std::string("2026-01-01 00:00:00\n").size());

    struct TCase {
        std::vector<std::string> Words;
        int Status;
        size_t Lines;
    };
    const TCase cases[] = {
        {{"search"}, 0, 2},
        {{"search", "--folders"}, 0, 3},
        {{"search", "", "--ext", ".txt;.MP"}, 0, 2},
        {{"search", "--folders", "--at-most", "2"}, 0, 1}, // 2 KB: readme only, never a folder
        {{"search", "--at-least", "3"}, 1, 0},             // 3 KB = 3072 bytes
        {{"search", "--from", "2000-01-01", "--to", "2999-12-31"}, 0, 2},
        {{"search", "--disk", "1", "readme"}, 0, 1},
        {{"search", "--group", "1", "nothing"}, 1, 0},
        {{"search", "--disk", "7"}, 1, 0},
        {{"search", "--at-most", "1", "--at-least", "1"}, 2, 0},
        {{"search", "--group", "1", "--disk", "1"}, 2, 0},
        {{"search", "--from", "2020-02-30"}, 2, 0},
        {{"search", "--from", "2020-02-02", "--to", "2020-02-01"}, 2, 0},
        {{"search", "--at-most", "-1"}, 2, 0},
        {{"search", "a", "b"}, 2, 0},
    };
    for (const TCase& c : cases) {
        run = Cli(db, c.Words);
        SCOPED_TRACE(testing::PrintToString(c.Words));
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        EXPECT_EQ(size_t(std::count(run.Out.begin(), run.Out.end(), '\n')), c.Lines);
        if (c.Status == 2) {
            EXPECT_FALSE(run.Err.empty());
        }
    }
}

} // namespace
} // namespace zavrin
