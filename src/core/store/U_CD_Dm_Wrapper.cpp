/*
 * Reads and changes the group and disk tables shared through DM(), and reports the changes to the
 * installed catalogue events. Most functions first locate a row, which makes it the table's
 * current record, and then use the field objects on it. Whatever saves does so inside
 * Change_Catalogue, which puts both tables back in memory if the change or its save throws. Events
 * are raised only after that call has returned, so the tree never shows a change that was undone.
 * The commands at the end add the checks and the question to the user.
 */
#include "store/U_CD_Dm_Wrapper.h"

#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "app/U_CD_Const.h"
#include "os/U_CD_Path.h"

#include <algorithm>

namespace zavrin {
namespace {

// Stands in while no receiver is installed, so Catalogue_Events() can return a reference without a
// null check by its callers.
TCatalogue_Events Quiet_Events;
TCatalogue_Events* Current_Events = &Quiet_Events;

// Besides answering, this moves Heading_T's current record: the Heading_T fields then read and
// write this group until another one is located.
bool Locate_Group(int32_t group_id) {
    return DM().Heading_T.Locate("Id", TKey_Value(group_id));
}
bool Locate_Disk(int32_t disk_id) {
    return DM().CD_T.Locate("Id", TKey_Value(disk_id));
}

// Nonzero while a Change_Catalogue is running. Nested calls do not raise it, so it is 0 or 1.
int Change_Depth = 0;

// Gives 0 for an empty table, or when no id is above 0.
int32_t Largest_Id(TMem_Table& table, const TField* id) {
    int32_t largest = 0;
    for (int pos = 0, n = table.Storage_Count(); pos < n; ++pos)
        largest = std::max(largest, table.Integer_At(id, pos));
    return largest;
}

// A table's content as its file image, to be put back when a change fails.
struct TTable_Image {
    bool Active = false;
    std::vector<uint8_t> Bytes;

    // Takes the table as it stands in memory, unsaved edits included. A table that is not open is
    // only marked so, and Put_Back then leaves it alone.
    void Take(TMem_Table& table) {
        Active = table.Active();
        if (Active) table.SaveToStream(Bytes);
    }
    void Put_Back(TMem_Table& table, const TField* id) {
        if (!Active) return;
        // A change that threw between Edit or Append and Post leaves a record half entered; it is
        // dropped before the rows are replaced.
        if (table.State() == dsEdit || table.State() == dsInsert) table.Cancel();
        // Ids given during the change are not given again: files may still bear them.
        const int32_t largest = Largest_Id(table, id);
        // The load replaces the rows, so the largest id had to be read before it. With ids up to 7
        // in the image and an 8 added by the failed change, the counter is raised past 8.
        table.LoadFromStream(Bytes);
        table.Raise_Auto_Inc(id, largest);
    }
};

std::string Tables_Left_Text(int32_t disk_id) {
    return "The disk is deleted from the catalogue, but its table files " +
           Path_Name(Folders_File_Name(disk_id)) + " and " + Path_Name(Files_File_Name(disk_id)) +
           " could not all be removed. The catalogue check lists what is left as tables of no disk.";
}

std::string Group_Name(int32_t group_id) {
    return Locate_Group(group_id) ? DM().Heading_TName->AsString() : std::string();
}

} // namespace

std::string Nothing_Changed_Text() {
    return "Nothing was changed in the catalogue.";
}

// Runs a change so that both tables keep either all of it or none. A nested call just runs within
// the outer one, whose image covers it, so its exception must be let through to the outer call. A
// change that saves both tables must save the disks last: the group file can be written back after
// a failure, but the disk file is not.
void Change_Catalogue(const std::function<void()>& change) {
    if (Change_Depth > 0) {
        change();
        return;
    }
    TDM& dm = DM();
    TTable_Image groups, disks;
    groups.Take(dm.Heading_T);
    disks.Take(dm.CD_T);
    // Compared after a failure, this tells whether the change got as far as writing the group
    // file; if not, the file still holds the old content and needs no second write.
    const uint64_t group_writes = Group_File_Writes();
    ++Change_Depth;
    try {
        change();
    } catch (const std::exception& e) {
        --Change_Depth;
        groups.Put_Back(dm.Heading_T, dm.Heading_TId);
        disks.Put_Back(dm.CD_T, dm.CD_TId);
        // The group file holds derived totals only, so writing it back may fail without harm:
        // the next load recomputes them from the disk table, which was not changed.
        if (Group_File_Writes() != group_writes) try {
                Save_Groups();
            } catch (const std::exception&) {
            }
        // The caller gets a std::runtime_error whatever the original type was, with the original
        // text on top.
        throw std::runtime_error(std::string(e.what()) + "\n" + Nothing_Changed_Text());
    } catch (...) {
        --Change_Depth;
        groups.Put_Back(dm.Heading_T, dm.Heading_TId);
        disks.Put_Back(dm.CD_T, dm.CD_TId);
        throw;
    }
    --Change_Depth;
}

// Works in memory only; the caller saves. An unknown group is passed over. Deleting a disk of 700
// bytes passes -1 and -700, so a group with 3 disks and 2000 bytes ends with 2 and 1300.
void Change_Group_Totals(int32_t group_id, int32_t count_delta, int64_t size_delta) {
    TDM& dm = DM();
    if (!Locate_Group(group_id)) return;
    dm.Heading_T.Edit();
    dm.Heading_TDisk_Count->SetAsInteger(dm.Heading_TDisk_Count->AsInteger() + count_delta);
    dm.Heading_TDisks_Size->SetAsFloat(dm.Heading_TDisks_Size->AsFloat() + static_cast<double>(size_delta));
    dm.Heading_T.Post();
}

TCatalogue_Events& Catalogue_Events() {
    return *Current_Events;
}
// Null goes back to the quiet receiver. Only the pointer is kept, so the object must live until
// another one is set.
void Set_Catalogue_Events(TCatalogue_Events* events) {
    Current_Events = events ? events : &Quiet_Events;
}

// Keeps at most n characters of UTF-8 text, counting code points and not bytes, so a character is
// never split.
std::string Cut_Text(const std::string& text, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. For "aéb" and n =
        // 2, the second byte of "é" is skipped, and at "b" the count is 2, so the first three
        // bytes are returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == n) return text.substr(0, i);
        ++chars;
    }
    return text;
}

// An empty name asks the user for one; if that is empty or cancelled too, nothing is added and the
// result is -1.
int32_t Add_Group(const std::string& name) {
    std::string group_name = name;
    if (group_name.empty())
        group_name =
            Input_Box(Cap_Text(cap_New_Group_Caption), Cap_Text(cap_New_Group_Label), "").value_or("");
    if (group_name.empty()) return -1;
    int32_t id = Append_Group(group_name);
    Catalogue_Events().Add_Group_Node(group_name, id);
    return id;
}

int32_t Append_Group(const std::string& name) {
    TDM& dm = DM();
    int32_t id = -1;
    Change_Catalogue([&] {
        dm.Heading_T.Append();
        dm.Heading_TName->SetAsString(name);
        dm.Heading_T.Post();
        // The posted record is still current here, so this reads the id the table has just given
        // it.
        id = dm.Heading_TId->AsInteger();
        Save_Groups();
    });
    return id;
}

void Rename_Group(const std::string& name, int32_t group_id) {
    TDM& dm = DM();
    if (!Locate_Group(group_id)) return;
    Change_Catalogue([&] {
        dm.Heading_T.Edit();
        dm.Heading_TName->SetAsString(name);
        dm.Heading_T.Post();
        Save_Groups();
    });
}

// Does not look at the group's disks; Delete_Group_Command refuses a group that has some before it
// calls this.
void Delete_Group(int32_t group_id) {
    if (!Locate_Group(group_id)) return;
    Change_Catalogue([&] {
        // Delete removes whatever record is current, so the group is located again right before
        // it.
        Locate_Group(group_id);
        DM().Heading_T.Delete();
        Save_Groups();
    });
}

bool Read_Heading_Info(int32_t group_id, THeading_Info& info) {
    TDM& dm = DM();
    if (!Locate_Group(group_id)) return false;
    info.Name = dm.Heading_TName->AsString();
    info.Create_Date = dm.Heading_TCreate_Date->AsDateTime();
    info.Disk_Count = dm.Heading_TDisk_Count->AsInteger();
    info.Disks_Size = dm.Heading_TDisks_Size->AsFloat();
    return true;
}

void Add_To_Group_Totals(int32_t group_id, int64_t size) {
    Change_Catalogue([&] {
        Change_Group_Totals(group_id, 1, size);
        Save_Groups();
    });
}

void Subtract_From_Group_Totals(int32_t group_id, int64_t size) {
    Change_Catalogue([&] {
        Change_Group_Totals(group_id, -1, -size);
        Save_Groups();
    });
}

// Both groups change under one save, so a failure cannot leave the disk counted in both or in
// neither.
void Move_Group_Totals(int32_t old_group_id, int32_t new_group_id, int64_t size) {
    Change_Catalogue([&] {
        Change_Group_Totals(old_group_id, -1, -size);
        Change_Group_Totals(new_group_id, 1, size);
        Save_Groups();
    });
}

bool Catalogue_Has_Disks() {
    return DM().CD_T.Active() && DM().CD_T.RecordCount() > 0;
}

bool Group_Has_Disks(int32_t group_id) {
    TDM& dm = DM();
    for (int pos = 0, n = dm.CD_T.Storage_Count(); pos < n; ++pos)
        if (dm.CD_T.Integer_At(dm.CD_THeading_ID, pos) == group_id) return true;
    return false;
}

// Groups and their disks come in storage order. A disk whose group id matches no group is left
// out; the last member of a disk's entry tells whether it has folders.
std::vector<TOutline_Group> Catalogue_Outline() {
    TDM& dm = DM();
    std::vector<TOutline_Group> groups;
    for (int pos = 0, n = dm.Heading_T.Storage_Count(); pos < n; ++pos)
        groups.push_back({dm.Heading_T.Integer_At(dm.Heading_TId, pos),
                          std::string(dm.Heading_T.String_At(dm.Heading_TName, pos)),
                          {}});
    for (int pos = 0, n = dm.CD_T.Storage_Count(); pos < n; ++pos) {
        const int32_t group_id = dm.CD_T.Integer_At(dm.CD_THeading_ID, pos);
        const auto group =
            std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.Id == group_id; });
        if (group == groups.end()) continue;
        group->Disks.push_back({dm.CD_T.Integer_At(dm.CD_TId, pos),
                                std::string(dm.CD_T.String_At(dm.CD_TName, pos)),
                                dm.CD_T.Integer_At(dm.CD_TFoldersCount, pos) > 0});
    }
    return groups;
}

// Returns false and leaves params untouched for an unknown disk. The label and the file system are
// cut to 20 and 5 characters, the name is given in full.
bool Read_Disk_Params(int32_t disk_id, T_Disk_Params& params) {
    TDM& dm = DM();
    if (!Locate_Disk(disk_id)) return false;
    params.Heading_ID = dm.CD_THeading_ID->AsInteger();
    params.Volume_Label = Cut_Text(dm.CD_TVolume_Label->AsString(), 20);
    params.Name = dm.CD_TName->AsString();
    params.CD_SN = dm.CD_TCD_SN->AsInteger();
    params.File_System = Cut_Text(dm.CD_TFile_System->AsString(), 5);
    params.Descript = dm.CD_TDescript->AsString();
    params.Loading_Date = dm.CD_TLoading_Date->AsDateTime();
    params.Used_Size = dm.CD_Used_Size();
    params.Free_Space = dm.CD_Free_Space();
    params.CDType = static_cast<uint8_t>(dm.CD_TCDType->AsInteger());
    params.FoldersCount = dm.CD_TFoldersCount->AsInteger();
    params.Id = disk_id;
    return true;
}

std::string Read_Disk_Name(int32_t disk_id) {
    return Locate_Disk(disk_id) ? Cut_Text(DM().CD_TName->AsString(), 50) : std::string();
}

void Rename_Disk(const std::string& name, int32_t disk_id) {
    TDM& dm = DM();
    if (!Locate_Disk(disk_id)) return;
    Change_Catalogue([&] {
        dm.CD_T.Edit();
        dm.CD_TName->SetAsString(name);
        dm.CD_T.Post();
        Save_Disks();
    });
}

// Stores only the name, the group and the description; the other members of params are ignored.
// Nothing is saved and no totals are moved: Move_Disk_Command does both in the same change.
void Write_Disk_Params(int32_t disk_id, const T_Disk_Params& params) {
    TDM& dm = DM();
    if (!Locate_Disk(disk_id)) return;
    dm.CD_T.Edit();
    dm.CD_TName->SetAsString(params.Name);
    dm.CD_THeading_ID->SetAsInteger(params.Heading_ID);
    dm.CD_TDescript->SetAsString(params.Descript);
    dm.CD_T.Post();
}

// Expects params.Heading_ID to be the new group already. It moves the totals and the tree node,
// not the disk's own row.
void Move_Disk_To_Group(const T_Disk_Params& params, int32_t old_group_id) {
    Move_Group_Totals(old_group_id, params.Heading_ID, params.Used_Size);
    Catalogue_Events().Remove_Disk_Node(old_group_id, params.Id);
    Catalogue_Events().Add_Disk_Node_To_Group(params.Heading_ID, params.Id, params.Name, params.FoldersCount);
}

// The row goes first and the table files last, because Change_Catalogue can bring back a row but
// not a deleted file. The result is true even if some files stay; the user is told of them.
bool Delete_Disk(int32_t disk_id) {
    TDM& dm = DM();
    int32_t group_id = 0;
    bool had_row = false;
    Change_Catalogue([&] {
        had_row = Locate_Disk(disk_id);
        if (had_row) {
            group_id = dm.CD_THeading_ID->AsInteger();
            // The size must be read while the row still exists and is current.
            Change_Group_Totals(group_id, -1, -dm.CD_Used_Size());
            Locate_Disk(disk_id);
            dm.CD_T.Delete();
            Save_Groups();
        }
        Save_Disks();
    });
    if (had_row) Catalogue_Events().Remove_Disk_Node(group_id, disk_id);
    // Runs without a row too, so table files left by a lost disk can be removed by its id.
    if (Delete_Disk_Files(disk_id) != 2) Show_Error(Tables_Left_Text(disk_id));
    return true;
}

// Gives the first match in storage order, or -1 if there is none.
int32_t Find_Disk_By_Serial(int32_t serial) {
    TDM& dm = DM();
    for (int pos = 0, n = dm.CD_T.Storage_Count(); pos < n; ++pos)
        if (dm.CD_T.Integer_At(dm.CD_TCD_SN, pos) == serial) return dm.CD_T.Integer_At(dm.CD_TId, pos);
    return -1;
}

bool Delete_Group_Command(int32_t group_id) {
    if (Group_Has_Disks(group_id)) return false;
    std::string text = Format_Text(Msg_Text(msg_Confirm_Delete_Group), {Group_Name(group_id)});
    if (!Confirm_Box(text, Cap_Text(cap_Confirm_Group_Delete_Caption), false)) return false;
    Delete_Group(group_id);
    return true;
}

bool Delete_Disk_Command(int32_t disk_id) {
    std::string text = Format_Text(Msg_Text(msg_Confirm_Delete_Disk), {Read_Disk_Name(disk_id)});
    if (!Confirm_Box(text, Cap_Text(cap_Confirm_Disk_Delete_Caption), false)) return false;
    Delete_Disk(disk_id);
    return true;
}

bool Move_Disk_Command(int32_t disk_id, int32_t target_group_id) {
    T_Disk_Params params;
    if (!Read_Disk_Params(disk_id, params) || params.Heading_ID == target_group_id) return false;
    std::string text =
        Format_Text(Msg_Text(msg_Confirm_MoveDisk_To_Group), {params.Name, Group_Name(target_group_id)});
    if (!Confirm_Box(text, Cap_Text(cap_Confirm_Caption), true)) return false;
    // Kept before params takes the new group: the old group's totals and its tree node are still
    // to be updated.
    int32_t old_group_id = params.Heading_ID;
    params.Heading_ID = target_group_id;
    // The row, both groups' totals and both files form one change. The disk file is written last,
    // so if that write fails the old group file can still be put back to match it.
    Change_Catalogue([&] {
        Write_Disk_Params(disk_id, params);
        Change_Group_Totals(old_group_id, -1, -params.Used_Size);
        Change_Group_Totals(target_group_id, 1, params.Used_Size);
        Save_Groups();
        Save_Disks();
    });
    Catalogue_Events().Remove_Disk_Node(old_group_id, disk_id);
    Catalogue_Events().Add_Disk_Node_To_Group(target_group_id, disk_id, params.Name, params.FoldersCount);
    return true;
}

} // namespace zavrin
