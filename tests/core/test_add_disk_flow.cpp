// The add-disk and disk-properties decisions, and the quick-info and status texts.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "U_CD_Hardware.h"
#include "fake/U_CD_Fake_Drives.h"

#include "app/U_CD_Messages.h"
#include "browse/U_CD_Quick_Info.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace zavrin {
namespace {

using test::TNode;

// Registers itself as the receiver of catalogue events for as long as it lives and turns each
// callback into one line of text. A test can then compare the order and the arguments of events as
// plain strings: "add 1/5 CD1 1" is group 1, disk 5, its name and its folder count.
class TRecorded_Events : public TCatalogue_Events {
public:
    TRecorded_Events() { Set_Catalogue_Events(this); }
    // The catalogue was given a bare pointer to this object, so it has to be taken back before the
    // object goes.
    ~TRecorded_Events() override { Set_Catalogue_Events(nullptr); }
    std::vector<std::string> Log;
    void Add_Group_Node(const std::string& name, int32_t id) override {
        Log.push_back("group " + name + " " + std::to_string(id));
    }
    void Remove_Disk_Node(int32_t group, int32_t disk) override {
        Log.push_back("remove " + std::to_string(group) + "/" + std::to_string(disk));
    }
    void Add_Disk_Node_To_Group(int32_t group, int32_t disk, const std::string& name,
                                int32_t folders) override {
        Log.push_back("add " + std::to_string(group) + "/" + std::to_string(disk) + " " + name + " " +
                      std::to_string(folders));
    }
};

// Each test gets a catalogue of its own in a temporary folder, scripted answers for the dialogs
// and a log of events. The tests drive the flow's functions directly, with no window.
class Add_Disk_Flow : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are global and outlive a test. One test sets "." as the date separator
        // while others expect "15/03/2003", so the defaults are put back both before and after
        // each test.
        Set_Format_Settings(TFormat_Settings{});
        Load_Catalogue();
    }
    void TearDown() override { Set_Format_Settings(TFormat_Settings{}); }

    // Scans a small tree and stores it as the flow does after a confirmed dialog.
    int32_t Add(T_Disk_Params params, TNode root, bool sized_by_files = false) {
        test::TMemory_Medium medium(std::move(root));
        test::TCounting_Progress progress;
        TScan_Run run = Scan_Source(&medium, progress);
        // An Id left at its default adds a disk, while the id of a stored one replaces that disk.
        // No presence check is passed, because a tree in memory has no drive it could be taken out
        // of.
        return Store_Added_Disk(params, run, nullptr, sized_by_files);
    }
    // The used size is given by hand and need not match the tree, so a test can tell whether a
    // total came from the parameters or from the files.
    static T_Disk_Params Params(const std::string& name, uint32_t serial, int32_t group, int64_t used) {
        T_Disk_Params p;
        p.Name = name;
        p.Volume_Label = name;
        // Serial numbers are stored signed: 0xDE73F8A7 becomes -562825049. A lookup has to convert
        // in the same way, or disks with the top bit set would never be found again.
        p.CD_SN = static_cast<int32_t>(serial);
        p.Heading_ID = group;
        p.Used_Size = used;
        p.Loading_Date = EncodeDate(2003, 3, 15);
        return p;
    }

    // Declared first, so it is built before the dialogs and the event log and destroyed after
    // them. Both receivers are already unregistered when the catalogue closes and its folder is
    // deleted.
    test::TTemp_Catalogue Cat;
    test::TScripted_Dialogs Dialogs;
    TRecorded_Events Events;
};

TEST_F(Add_Disk_Flow, state_follows_the_volume_and_the_serial_number) {
    int32_t id = Add(Params("OLD", 0xDE73F8A7, 1, 100), TNode::Root({}));
    // Starts at 0 so that the -1 expected below proves that the call sets it even when no volume
    // was read.
    int32_t existing = 0;
    TVolume_Reading v;
    EXPECT_EQ(Disk_State_For(v, existing), No_Disk);
    EXPECT_EQ(existing, -1);
    v.Read = true;
    v.Serial = 0x12345678;
    EXPECT_EQ(Disk_State_For(v, existing), New_Disk);
    EXPECT_EQ(existing, -1);
    v.Serial = 0xDE73F8A7; // a serial above 2^31 still matches its stored signed value
    EXPECT_EQ(Disk_State_For(v, existing), Update_Disk);
    EXPECT_EQ(existing, id);

    EXPECT_EQ(Disk_State_Button(Update_Disk), "&Update in base");
    EXPECT_EQ(Disk_State_Button(New_Disk), "&Add to base");
    EXPECT_EQ(Disk_State_Caption(No_Drive), "no drive");
    EXPECT_FALSE(Disk_State_Editable(No_Disk));
    EXPECT_TRUE(Disk_State_Editable(Update_Disk));
}

TEST_F(Add_Disk_Flow, new_disk_defaults_name_date_description_and_group) {
    TFormat_Settings fs;
    fs.Date_Separator = ".";
    Set_Format_Settings(fs);
    // The third argument is the preferred group and the fourth the fallback for 0: (0, 7) gives 7,
    // while (3, 7) further down gives 3.
    TNew_Disk_Defaults d = New_Disk_Defaults("PHOTOS", EncodeDate(2003, 3, 15), 0, 7);
    EXPECT_EQ(d.Loading_Date, "15.03.2003");
    EXPECT_EQ(d.Descript, "disk PHOTOS \r\nloaded 15.03.2003");
    EXPECT_EQ(d.Group_Id, 7);
    EXPECT_EQ(New_Disk_Defaults("X", 0, 3, 7).Group_Id, 3);

    TDateTime back = 0;
    // The default date is shown as text and read back from it, so formatting and parsing must
    // agree under the same separator.
    ASSERT_TRUE(Parse_Short_Date(d.Loading_Date, back));
    EXPECT_EQ(back, EncodeDate(2003, 3, 15));
    for (const char* bad : {"", "15.03", "31.02.2003", "abc"}) {
        // The 5 is a marker: a refused text must leave the caller's date alone. "31.02.2003" has
        // the right form but names no real day, and must be refused rather than rolled over into
        // March.
        TDateTime kept = 5;
        EXPECT_FALSE(Parse_Short_Date(bad, kept)) << bad;
        EXPECT_EQ(kept, 5);
    }
}

TEST_F(Add_Disk_Flow, typed_group_is_matched_without_regard_to_case) {
    std::vector<TGroup_Item> items{{1, "Films"}, {2, "Ärger"}, {3, "Music"}};
    // The result is a position in the list, not a group id: "MUSIC" gives 2, where the item with
    // id 3 stands. The next checks show that case is ignored beyond ASCII too, and that the
    // beginning of a name is not a match.
    EXPECT_EQ(Find_Group_Item(items, "MUSIC"), 2);
    EXPECT_EQ(Find_Group_Item(items, "äRGER"), 1);
    EXPECT_EQ(Find_Group_Item(items, "Film"), -1);
    EXPECT_EQ(Find_Group_Item(items, ""), -1);

    Append_Group("Films");
    std::vector<TGroup_Item> groups = Group_Items();
    // Two after one append, because a freshly loaded catalogue already has a group. That is the
    // group 1 into which the other tests put disks without creating it.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].Name, "Films");
}

TEST_F(Add_Disk_Flow, new_disk_is_stored_with_node_totals_and_files) {
    int32_t id = Add(Params("CD1", 1, 1, 700'000'000),
                     TNode::Root({TNode::Folder("a", {TNode::File("f", 10)}), TNode::File("g", 5)}));
    ASSERT_GT(id, 0);
    // The last figure counts folders without the root, so only "a" is counted. FoldersCount, read
    // back at the end, follows the same rule.
    EXPECT_EQ(Events.Log, std::vector<std::string>{"add 1/" + std::to_string(id) + " CD1 1"});
    EXPECT_TRUE(Cat.Exists("folders_" + std::to_string(id) + ".dat"));
    EXPECT_TRUE(Cat.Exists("files_" + std::to_string(id) + ".dat"));
    // The tables first, then the derived group totals, the disk table that names the disk last.
    ASSERT_GE(Cat.Writes.size(), 4u);
    // Only the last four writes are compared, so tables written before this disk was stored do not
    // matter.
    EXPECT_EQ(std::vector<std::string>(Cat.Writes.end() - 4, Cat.Writes.end()),
              (std::vector<std::string>{"folders_" + std::to_string(id) + ".dat",
                                        "files_" + std::to_string(id) + ".dat", "group.dat", "cd.dat"}));
    THeading_Info info;
    ASSERT_TRUE(Read_Heading_Info(1, info));
    EXPECT_EQ(info.Disk_Count, 1);
    EXPECT_EQ(info.Disks_Size, 700'000'000.0);
    T_Disk_Params stored;
    ASSERT_TRUE(Read_Disk_Params(id, stored));
    EXPECT_EQ(stored.FoldersCount, 1);
}

TEST_F(Add_Disk_Flow, folders_and_sticks_are_as_large_as_their_files_and_keep_the_free_space) {
    // Two folders of one 5 TB file system: each counts its own files, not the whole volume.
    // A disc keeps its volume's size whatever its files add up to.
    struct TCase {
        // When true, the files' sum replaces the given size: 10 in folder "a" plus 5 in the root
        // makes 15.
        bool Sized_By_Files;
        int64_t Expected_Used;
    };
    const int64_t volume_used = 5'000'000'000'000;
    const int64_t volume_free = 123'456'789'012;
    int64_t group_total = 0;
    uint32_t serial = 10;
    for (const TCase& c : {TCase{true, 15}, TCase{true, 15}, TCase{false, volume_used}}) {
        T_Disk_Params p = Params("F" + std::to_string(serial), serial, 1, volume_used);
        p.Free_Space = volume_free;
        const int32_t id =
            Add(p, TNode::Root({TNode::Folder("a", {TNode::File("f", 10)}), TNode::File("g", 5)}),
                c.Sized_By_Files);
        // A fresh serial and name for each round keep the three disks distinct, so their sizes add
        // up in one group.
        ++serial;
        ASSERT_GT(id, 0);
        T_Disk_Params stored;
        ASSERT_TRUE(Read_Disk_Params(id, stored));
        EXPECT_EQ(stored.Used_Size, c.Expected_Used);
        EXPECT_EQ(stored.Free_Space, volume_free);
        group_total += c.Expected_Used;
    }
    THeading_Info info;
    ASSERT_TRUE(Read_Heading_Info(1, info));
    // The sum is 15 + 15 + 5,000,000,000,000 = 5,000,000,000,030. It is far beyond 32 bits but
    // still exact in a double, so comparing for equality is sound.
    EXPECT_EQ(info.Disks_Size, static_cast<double>(group_total));
}

TEST_F(Add_Disk_Flow, update_deletes_the_old_disk_and_adds_the_reading_with_a_new_id) {
    int32_t group2 = Append_Group("Other");
    int32_t old_id = Add(Params("OLD", 42, group2, 300), TNode::Root({TNode::File("x", 1)}));
    // Drops what storing the first disk recorded, so that the count of two events below covers the
    // update alone.
    Events.Log.clear();
    Cat.Writes.clear();

    T_Disk_Params p = Params("NEW", 42, group2, 500);
    // The old id is what makes this an update: the disk with that id is deleted and the reading
    // stored under a new one.
    p.Id = old_id;
    int32_t new_id = Add(p, TNode::Root({}));
    EXPECT_NE(new_id, old_id);
    EXPECT_FALSE(Cat.Exists("files_" + std::to_string(old_id) + ".dat"));
    T_Disk_Params gone;
    EXPECT_FALSE(Read_Disk_Params(old_id, gone));
    EXPECT_EQ(Find_Disk_By_SN(42), new_id);
    ASSERT_EQ(Events.Log.size(), 2u);
    EXPECT_EQ(Events.Log[0], "remove " + std::to_string(group2) + "/" + std::to_string(old_id));
    THeading_Info info;
    ASSERT_TRUE(Read_Heading_Info(group2, info));
    EXPECT_EQ(info.Disk_Count, 1);
    // The old disk's 300 must leave the total as the new 500 enters it; a sum of 800 would mean
    // that the deletion had skipped the group.
    EXPECT_EQ(info.Disks_Size, 500.0);
}

// A medium whose root can be opened a given number of times (a folder moved away after the
// counting pass), or whose listings fail with an error after some entries.
class TFaulty_Medium : public TMedium_Reader {
public:
    // The inner medium is only referred to and must outlive this object. A negative
    // entries_before_error means that listings never fail.
    TFaulty_Medium(TMedium_Reader& inner, int root_opens, int entries_before_error)
        : m_inner(inner), m_root_opens(root_opens), m_entries(entries_before_error) {}
    std::unique_ptr<TFolder_Listing> Open_Root() override {
        // With 1 the first pass gets its listing and the second gets null, as if the folder had
        // vanished in between; 2 serves both passes.
        if (m_root_opens-- <= 0) return nullptr;
        return Wrap(m_inner.Open_Root());
    }

private:
    class TListing : public TFolder_Listing {
    public:
        TListing(TFaulty_Medium& owner, std::unique_ptr<TFolder_Listing> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        bool Next(TMedium_Entry& entry) override {
            // The budget belongs to the medium, so all listings of both passes draw on it, and a
            // call that reports the end of a folder counts too. With 3, three calls go through and
            // the fourth throws. A negative budget is never decremented.
            if (m_owner.m_entries >= 0 && m_owner.m_entries-- == 0)
                throw std::runtime_error("Input/output error");
            return m_inner->Next(entry);
        }
        std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry& entry) override {
            // Sub-folders are wrapped as well; otherwise entries below the root would neither use
            // up the budget nor fail.
            return m_owner.Wrap(m_inner->Open_Folder(entry));
        }

    private:
        TFaulty_Medium& m_owner;
        std::unique_ptr<TFolder_Listing> m_inner;
    };
    std::unique_ptr<TFolder_Listing> Wrap(std::unique_ptr<TFolder_Listing> listing) {
        // A folder that the inner medium cannot open stays null, so the scan sees that failure
        // unchanged.
        if (!listing) return nullptr;
        return std::make_unique<TListing>(*this, std::move(listing));
    }
    TMedium_Reader& m_inner;
    int m_root_opens;
    int m_entries;
};

// Takes the medium out of its drive once the reading has seen a number of entries.
class TEjecting_Progress : public test::TCounting_Progress {
public:
    std::function<void()> Eject;
    int Eject_After = -1;
    void Scan_Step(const TScan_Counts&) override {
        // The test for equality fires once, at exactly the given step. The counter starts from 1,
        // so the default of -1 never matches.
        if (Eject && ++m_seen == Eject_After) Eject();
    }

private:
    int m_seen = 0;
};

// Maps names to contents, so two snapshots compare equal whatever order the directory is listed
// in. Sub-folders are left out.
std::map<std::string, std::string> Folder_Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = test::Read_File(entry.path());
    return files;
}

// An update whose reading fails, is cancelled or loses its source keeps the stored disk as it was,
// writes nothing, and says what happened; the same rule serves the dialog and the command line.
TEST_F(Add_Disk_Flow, an_update_that_cannot_read_its_source_whole_keeps_the_stored_disk) {
    test::TTemp_Dir source;
    std::filesystem::create_directories(source.Path() / "docs");
    test::Write_File(source.Path() / "docs" / "a.txt", "aaaa");
    test::Write_File(source.Path() / "b.txt", "bb");
    const std::string root = "/media/cdrom/";
    auto drives = std::make_shared<TFake_Drive_Backend>();
    Set_Drive_Backend(drives);

    T_Disk_Params stored = Params("OLD", 42, 1, 300);
    stored.Path = root;
    const int32_t old_id =
        Add(stored, TNode::Root({TNode::Folder("keep", {TNode::File("k1", 1), TNode::File("k2", 2)})}));
    ASSERT_GT(old_id, 0);

    struct TCase {
        const char* Name;
        int Root_Opens = 2; // the counting pass and the reading
        int Entries_Before_Error = -1;
        int Eject_After = -1;      // taken out of the drive during the reading
        bool Eject_Before = false; // taken out before "Update in base" was pressed
        int Cancel_After = -1;
        const char* Told;
    };
    // Each row sets a single fault and leaves the rest neutral, with two root openings and -1 for
    // the counters, so the message can be traced to that fault.
    const TCase cases[] = {
        {"gone before the button", 2, -1, -1, true, -1, "can no longer be read"},
        {"moved away while counting", 1, -1, -1, false, -1, "can no longer be read"},
        {"taken out while reading", 2, -1, 2, false, -1, "can no longer be read"},
        {"listing fails", 2, 3, -1, false, -1, "Input/output error"},
        {"cancelled", 2, -1, -1, false, 1, "cancelled"},
    };
    drives->Add_Drive(root);
    for (const TCase& c : cases) {
        drives->Insert(root, source.Str(), "NEW", 42, "CDFS");
        const auto files_before = Folder_Files(Cat.Dir().Path());
        Cat.Writes.clear();
        Events.Log.clear();
        Dialogs.Infos.clear();
        Dialogs.Errors.clear();

        if (c.Eject_Before) drives->Eject(root);
        std::unique_ptr<TMedium_Reader> opened = Open_Medium(root);
        std::unique_ptr<TMedium_Reader> medium;
        // The wrapper borrows the opened medium, so both stay alive until the round ends. If the
        // drive was empty, medium stays null and the scan has to cope with having no source at
        // all.
        if (opened) medium = std::make_unique<TFaulty_Medium>(*opened, c.Root_Opens, c.Entries_Before_Error);
        TEjecting_Progress progress;
        progress.Cancel_After = c.Cancel_After;
        progress.Eject_After = c.Eject_After;
        progress.Eject = [&] { drives->Eject(root); };
        TScan_Run run = Scan_Source(medium.get(), progress, [](int64_t) {});
        T_Disk_Params p = Params("NEW", 42, 1, 500);
        p.Path = root;
        p.Id = old_id;
        // The presence check is handed over as a function, so it looks at the drive during the
        // store, after the reading has ended, and not at its state beforehand.
        EXPECT_EQ(Store_Added_Disk(p, run, [&] { return Same_Medium_At(root, 42); }), -1) << c.Name;

        std::vector<std::string> told = Dialogs.Errors;
        // The outcome may be told as an error or as information. Joining both lists checks that
        // the user gets exactly one message in total.
        told.insert(told.end(), Dialogs.Infos.begin(), Dialogs.Infos.end());
        ASSERT_EQ(told.size(), 1u) << c.Name;
        EXPECT_NE(told[0].find(c.Told), std::string::npos) << c.Name << ": " << told[0];
        EXPECT_NE(told[0].find("\"OLD\" stays in the catalogue as it was"), std::string::npos) << told[0];
        EXPECT_TRUE(Cat.Writes.empty()) << c.Name;
        EXPECT_TRUE(Events.Log.empty()) << c.Name;
        // Compares names and bytes, so a deleted or altered file shows up even if no table write
        // was recorded.
        EXPECT_EQ(Folder_Files(Cat.Dir().Path()), files_before) << c.Name;
        T_Disk_Params kept;
        ASSERT_TRUE(Read_Disk_Params(old_id, kept)) << c.Name;
        EXPECT_EQ(kept.FoldersCount, 1) << c.Name;
        EXPECT_EQ(Find_Disk_By_SN(42), old_id) << c.Name;
        // Empties the drive so that each round starts with its own insertion, whether or not the
        // fault already took the medium out.
        drives->Eject(root);
    }

    // The same source, whole and still there, replaces the disk.
    drives->Insert(root, source.Str(), "NEW", 42, "CDFS");
    std::unique_ptr<TMedium_Reader> medium = Open_Medium(root);
    test::TCounting_Progress progress;
    TScan_Run run = Scan_Source(medium.get(), progress, [](int64_t) {});
    T_Disk_Params p = Params("NEW", 42, 1, 500);
    p.Path = root;
    p.Id = old_id;
    const int32_t new_id = Store_Added_Disk(p, run, [&] { return Same_Medium_At(root, 42); });
    EXPECT_GT(new_id, old_id);
    // The list was last cleared at the start of the cancelled round, so this also shows that a
    // cancellation is told as information and not as an error.
    EXPECT_TRUE(Dialogs.Errors.empty());
    T_Disk_Params fresh;
    ASSERT_TRUE(Read_Disk_Params(new_id, fresh));
    // The one folder is now "docs" where it was "keep" before. The count alone cannot tell the two
    // disks apart; the new id does.
    EXPECT_EQ(fresh.FoldersCount, 1);
    // Takes the fake drives out again, because the backend is set globally and not by the fixture.
    Set_Drive_Backend(nullptr);
}

TEST_F(Add_Disk_Flow, properties_confirmed_unchanged_move_the_node_and_keep_totals) {
    int32_t id = Add(Params("CD", 7, 1, 1000), TNode::Root({}));
    Events.Log.clear();
    T_Disk_Params p;
    ASSERT_TRUE(Read_Disk_Params(id, p));
    Store_Disk_Properties(p, p.Heading_ID);
    // Even unchanged properties remove the node and add it again, in that order, while the group's
    // count and size must come out the same.
    EXPECT_EQ(Events.Log, (std::vector<std::string>{"remove 1/" + std::to_string(id),
                                                    "add 1/" + std::to_string(id) + " CD 0"}));
    THeading_Info info;
    Read_Heading_Info(1, info);
    EXPECT_EQ(info.Disk_Count, 1);
    EXPECT_EQ(info.Disks_Size, 1000.0);

    int32_t g2 = Append_Group("Two");
    p.Heading_ID = g2;
    p.Name = "Renamed";
    p.Descript = "new text";
    // The former group is passed separately because p already holds the new one. It tells which
    // group loses the disk and its 1000 bytes.
    Store_Disk_Properties(p, 1);
    T_Disk_Params back;
    ASSERT_TRUE(Read_Disk_Params(id, back));
    EXPECT_EQ(back.Name, "Renamed");
    EXPECT_EQ(back.Descript, "new text");
    EXPECT_EQ(back.Heading_ID, g2);
    Read_Heading_Info(1, info);
    EXPECT_EQ(info.Disk_Count, 0);
    Read_Heading_Info(g2, info);
    EXPECT_EQ(info.Disk_Count, 1);
    EXPECT_EQ(info.Disks_Size, 1000.0);
}

TEST_F(Add_Disk_Flow, quick_info_rows_of_a_group_a_disk_and_a_folder) {
    Add(Params("A", 1, 1, 700LL * 1024 * 1024), TNode::Root({}));
    T_Disk_Params unlabelled = Params("B", 2, 1, 700LL * 1024 * 1024);
    unlabelled.Volume_Label = "";
    unlabelled.CDType = 2;
    int32_t b =
        Add(unlabelled, TNode::Root({TNode::Folder("dir", {TNode::File("f", 1500), TNode::Folder("s")})}));

    TInfo_Rows g = Group_Quick_Info(1, "My group");
    EXPECT_EQ(g.Title, "group:");
    EXPECT_EQ(g.Titles_Text(), "disks:\r\nsize:\r\ncreated:");
    ASSERT_EQ(g.Rows.size(), 3u);
    EXPECT_EQ(g.Rows[0].second, "2");
    // Two disks of 700 Mb make 1400 Mb, and 1400 / 1024 = 1.367, shown with two decimals.
    EXPECT_EQ(g.Rows[1].second, "1.37 Gb");
    EXPECT_EQ(g.Rows[2].second.size(), 10u); // the date alone

    TInfo_Rows d = Disk_Quick_Info(b, "B");
    EXPECT_EQ(d.Titles_Text(), "label:\r\ntype:\r\nsize:\r\nadded:");
    EXPECT_EQ(d.Values_Text(), "\r\nCD-R\r\n700 Mb\r\n15/03/2003");

    TInfo_Rows f = Folder_Quick_Info(b, 1, "dir");
    EXPECT_EQ(f.Title, "folder:");
    EXPECT_EQ(f.Titles_Text(), "size:\r\nsub folders:\r\nsub files:\r\ncreated:");
    // 1500 bytes are about 1.46 Kb, yet a folder's size appears in whole kilobytes, unlike the
    // "5.86 Kb" given for a group of objects.
    EXPECT_EQ(f.Rows[0].second, "1 Kb");
    EXPECT_EQ(f.Rows[1].second, "1");
    EXPECT_EQ(f.Rows[2].second, "1");

    // Objects the tables do not hold show zero figures.
    EXPECT_EQ(Folder_Quick_Info(b, 999, "x").Rows[1].second, "0");
    EXPECT_EQ(Group_Quick_Info(999, "x").Rows[0].second, "0");
}

TEST_F(Add_Disk_Flow, objects_status_and_folder_hit_texts) {
    TInfo_Rows o = Objects_Quick_Info(3, 1000 + 2000 + 3000);
    EXPECT_EQ(o.Title, "group of objects:");
    EXPECT_EQ(o.Name, "");
    EXPECT_EQ(o.Titles_Text(), "objects count:\r\nobjects size:");
    // 6000 / 1024 = 5.859, rounded to 5.86. The status line below must give the same figure for
    // the same objects.
    EXPECT_EQ(o.Values_Text(), "3\r\n5.86 Kb");
    EXPECT_EQ(Status_Text_For_List(3, 6000), "Objects: 3 Size: 5.86 Kb");
    EXPECT_EQ(Status_Text_For_Item("Text", "1 Kb", "01/02/2003"),
              "type: Text size: 1 Kb created: 01/02/2003");

    TInfo_Rows h = Folder_Hit_Info("dir", EncodeDate(2003, 3, 15), 2048, 1, 1234);
    EXPECT_EQ(h.Titles_Text(), "created:\r\nsize:\r\nsub folders:\r\nsub files:");
    // A size that comes out even has no decimals, and the file count gets a thousands separator.
    // The date comes first here, whereas a folder's quick info puts it last.
    EXPECT_EQ(h.Values_Text(), "15/03/2003\r\n2 Kb\r\n1\r\n1,234");

    // The empty line between two breaks is kept, since titles and values are matched line by line.
    EXPECT_EQ(Split_Lines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Selection_Kind, tree_list_focus_and_mode_decide) {
    // With the tree active, the node alone decides, even if the list has focus and three items. In
    // the list, focus and a count above 0 are needed: one item gives its own kind, and two give
    // sk_Several. In search mode the tree selects nothing.
    struct {
        bool from_tree, search;
        TObject_Kind node;
        bool focus;
        int count;
        TObject_Kind item;
        TSelection_Kind expected;
    } cases[] = {
        {true, false, ok_Group, false, 0, ok_None, sk_Group_In_Tree},
        {true, false, ok_Disk, true, 3, ok_File, sk_Disk_In_Tree},
        {true, false, ok_Folder, false, 0, ok_None, sk_Folder_In_Tree},
        {true, false, ok_None, false, 0, ok_None, sk_None},
        {false, false, ok_Group, true, 1, ok_Disk, sk_Disk_In_List},
        {false, false, ok_Group, true, 1, ok_Folder, sk_Folder_In_List},
        {false, false, ok_Group, true, 1, ok_File, sk_File_In_List},
        {false, false, ok_Group, true, 2, ok_File, sk_Several},
        {false, false, ok_Group, false, 1, ok_File, sk_None},
        {false, false, ok_Group, true, 0, ok_None, sk_None},
        {true, true, ok_Group, false, 0, ok_None, sk_None},
    };
    // The rows have no names, so a failure prints the inputs that identify the row.
    for (const auto& c : cases)
        EXPECT_EQ(Find_Selection_Kind(c.from_tree, c.search, c.node, c.focus, c.count, c.item), c.expected)
            << c.from_tree << c.node << c.count << c.item;
}

} // namespace
} // namespace zavrin
