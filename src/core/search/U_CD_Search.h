#pragma once
// The search: every folder and file of the disks in a scope whose name, extension, date and size
// match the parameters, in catalogue order, into one process-wide hit list. Also the path
// operations that find a hit's folder again.
//
// The matching walks each disk once. What it needs from a disk's table files (the case-folded
// names and where each record lies in its file) is kept between searches and rebuilt whenever a
// table file has been replaced, so a second search does not parse the tables again.

#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Folder_Path.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin {

struct T_Search_Params {
    bool Search_Folders = false;
    bool Search_Files = true;
    std::string Name_Parts;     // pieces separated by "|"; empty = every name
    std::string Extensions;     // pieces separated by ";"; empty = every file
    double Min_Date = 0;        // earliest date, from the start of its day; 0 = none
    double Max_Date = 0;        // latest date, to the end of its day; 0 = none
    uint8_t Size_Condition = 0; // 0 at most, 1 at least
    int64_t Size_Limit = -1;    // bytes; -1 = no size condition (which also excludes no folder)
};

struct TFileFound_Item_Record {
    int32_t Id = 0;
    bool Is_Folder = false;
    std::string Name;
    double Date = 0;
    int64_t Size = 0;
    std::string Path; // disk name, ":" and the folder path
    int32_t Disk_Id = 0;
    int32_t Group_Id = -1;
    int32_t Sub_Folders = 0;
    int32_t Sub_Files = 0;
};

// What the search pane shows while a search runs. Every method has a do-nothing default.
class TSearch_Listener {
public:
    virtual ~TSearch_Listener() = default;
    // The title's text before the search; it gets " (disk name)" while a disk is searched and is
    // given back at the end.
    virtual std::string Title_Text() { return {}; }
    virtual void Set_Title_Text(const std::string& /*text*/) {}
    // The running count with its label text; the result list shows that many rows.
    virtual void Show_Found_Count(int /*count*/, const std::string& /*text*/) {}
    // Lets pending window events run (Stop may clear Search_Running there). Called before each
    // disk and then at most once per Event_Interval, never once per hit.
    virtual void Process_Events() {}
    virtual std::chrono::milliseconds Event_Interval() const { return std::chrono::milliseconds(50); }
    // Once at the end of a search that met damaged table files, one line each: a table read up to
    // its damage, or one that could not be read and was skipped. Its hits may be incomplete.
    virtual void Show_Damaged_Tables(const std::vector<std::string>& /*lines*/) {}

    // A listener that streams takes the hits in batches instead of the process-wide list: a
    // search on a thread of its own hands each batch over as soon as the listener is ready for
    // it, and what is left at the end. The count, events and the list are then the listener's.
    virtual bool Streams() const { return false; }
    virtual bool Ready_For_Hits() { return true; }
    virtual void Hits_Found(std::vector<TFileFound_Item_Record>&& /*batch*/) {}
};

// The disks a search walks, taken from the catalogue before it starts, so that a search on another
// thread needs nothing more from the catalogue's tables.
struct TSearch_Disk {
    int32_t Id = 0;
    int32_t Group = -1;
    std::string Name;
};
struct TSearch_Disks {
    std::vector<TSearch_Disk> In_Scope; // in catalogue order
    std::vector<int32_t> All;           // every disk of the catalogue, sorted
};
// scope_kind: 0 whole catalogue, 1 the group scope_id, 2 the disk scope_id.
TSearch_Disks Search_Disks(int scope_kind, int32_t scope_id);

// The text that tells of a search's damaged tables, for a status line.
std::string Damaged_Tables_Text(const std::vector<std::string>& lines);

// Set by the caller before a search; clearing it ends the search at its next test.
extern std::atomic<bool> Search_Running;

// The hits of the last search, in order. The list is emptied when a search starts.
std::vector<TFileFound_Item_Record>& Found_Items();
int Found_Count(); // the published count: 0 while a search runs, then the number of hits
void Clear_Found_Items();

// scope_kind: 0 whole catalogue, 1 the group scope_id, 2 the disk scope_id.
void Search_In_Disks(const T_Search_Params& params, int scope_kind, int32_t scope_id,
                     TSearch_Listener& listener);
// The same over disks taken before. Only one search runs at a time; it may run on any thread
// while no other touches the catalogue's files or the search's cache (the window lets nothing
// change the catalogue meanwhile). Throws what reading a table throws.
void Search_In_Disks(const T_Search_Params& params, const TSearch_Disks& disks, TSearch_Listener& listener);
// One disk with the parameters and listener of the running Search_In_Disks (outside a search:
// the last parameters, no listener). Appends to the hit list.
void Search_In_Disk(int32_t disk_id);

// True when the list is empty or one of its non-empty pieces occurs in the value, both compared
// in upper case (Unicode simple case mapping).
bool Match_Text_List(std::string_view list, char separator, std::string_view value);

// Moves the cursor of the module's Folders_T. Stops at a missing folder or a loop of parents.
void Get_Folder_Path(TDm_Disk& module, int32_t folder_id, TFolderPath& path);
// False when the file is not in Files_T. With disk_only only Disk_Id is set; otherwise the path
// is its folder's. Moves the cursors of Files_T and Folders_T.
bool Get_File_Path(TDm_Disk& module, int32_t file_id, bool disk_only, TFolderPath& path);
// The disk's group id, or -1 when there is no such disk.
int32_t Get_Disk_Group(int32_t disk_id);
std::string Join_Disk_Path(std::string_view disk_name, std::string_view path);
// The text before the first colon, and the path after the colon without its leading "/".
void Split_Disk_Path(std::string_view joined, std::string& disk_name, std::string& path);

// Whether searches keep what they read for the next search (on by default). A process that
// searches once (the command line) turns it off and reads every table into the same buffers.
void Set_Search_Keep(bool keep);

// Forgets what was kept between searches (the next search reads every table file again).
void Clear_Search_Cache();
// Bytes kept between searches, for the benchmark's memory check.
size_t Search_Cache_Bytes();

} // namespace zavrin
