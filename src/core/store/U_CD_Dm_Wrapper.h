#pragma once
// Operations on whole groups and disks: add, rename and delete groups; rename, edit, move and
// delete disks; the groups' disk counts and total sizes. Each writes the changed table files at
// once, asks the user through the user dialogs and tells the tree through the catalogue events.

#include "store/U_CD_Dm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavrin {

// What the tree of groups and disks must follow. The default does nothing.
class TCatalogue_Events {
public:
    virtual ~TCatalogue_Events() = default;
    virtual void Add_Group_Node(const std::string& /*name*/, int32_t /*group_id*/) {}
    virtual void Remove_Disk_Node(int32_t /*group_id*/, int32_t /*disk_id*/) {}
    virtual void Add_Disk_Node_To_Group(int32_t /*group_id*/, int32_t /*disk_id*/,
                                        const std::string& /*name*/, int32_t /*folders_count*/) {}
};
TCatalogue_Events& Catalogue_Events();
void Set_Catalogue_Events(TCatalogue_Events* events);

// Runs a change of the group and disk tables as one step. Writers put the group file first (its
// totals are derived, and a load that finds them wrong recomputes them) and the disk table last,
// so the last write is the one that makes the change. When the change throws, both tables are in
// memory again as they were, a group file it wrote is written back as far as that can be done, and
// the error raised says that nothing was changed. Changes nest: the outermost one undoes.
void Change_Catalogue(const std::function<void()>& change);
// The sentence that ends the error of a change that failed.
std::string Nothing_Changed_Text();
// A group's disk count and total size in memory only; the caller writes the group file.
void Change_Group_Totals(int32_t group_id, int32_t count_delta, int64_t size_delta);

// Groups. Each command below is one change (see Change_Catalogue) and tells the tree only once it
// is stored.
int32_t Add_Group(const std::string& name); // asks for a name when empty; -1 when none given
int32_t Append_Group(const std::string& name);
void Rename_Group(const std::string& name, int32_t group_id);
void Delete_Group(int32_t group_id);
bool Read_Heading_Info(int32_t group_id, THeading_Info& info);
void Add_To_Group_Totals(int32_t group_id, int64_t size);
void Subtract_From_Group_Totals(int32_t group_id, int64_t size);
void Move_Group_Totals(int32_t old_group_id, int32_t new_group_id, int64_t size);
bool Group_Has_Disks(int32_t group_id);
// False for an empty catalogue (a first start), which the main window offers to fill.
bool Catalogue_Has_Disks();

// Disks.
bool Read_Disk_Params(int32_t disk_id, T_Disk_Params& params);
std::string Read_Disk_Name(int32_t disk_id); // the name cut to 50 characters; empty when unknown
void Rename_Disk(const std::string& name, int32_t disk_id);
// Name, group and description into the disk's row, in memory only.
void Write_Disk_Params(int32_t disk_id, const T_Disk_Params& params);
void Move_Disk_To_Group(const T_Disk_Params& params, int32_t old_group_id);
// The row goes first (group file, then disk table); the disk's table files are deleted only once
// the disk table without it is stored, so a failed write leaves the disk whole. Table files that
// cannot be deleted then are left as tables of no disk (which the repair takes back), and the user
// is told. True when the disk is gone from the catalogue.
bool Delete_Disk(int32_t disk_id);
// The first disk with that serial number, or -1.
int32_t Find_Disk_By_Serial(int32_t serial);

// Commands behind the main window's gestures: they ask first. True when the change was made.
bool Delete_Group_Command(int32_t group_id);
bool Delete_Disk_Command(int32_t disk_id);
// Dragging a disk onto another group.
bool Move_Disk_Command(int32_t disk_id, int32_t target_group_id);

// The groups in storage order, each with its disks in storage order: what the catalogue tree
// shows. Disks of no existing group are left out.
struct TOutline_Disk {
    int32_t Id = 0;
    std::string Name;
    bool Has_Folders = false;
};
struct TOutline_Group {
    int32_t Id = 0;
    std::string Name;
    std::vector<TOutline_Disk> Disks;
};
std::vector<TOutline_Group> Catalogue_Outline();

// Cuts a text to at most n characters without splitting a UTF-8 character.
std::string Cut_Text(const std::string& text, size_t n);

} // namespace zavrin
