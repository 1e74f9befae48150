// Commands over groups and disks, and the dump of any table file.

#include "Cli.h"

#include "app/U_CD_Const.h"
#include "archive/U_CD_Archive.h"
#include "reading/U_CD_Volume_Id.h"
#include "store/U_CD_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Table_File.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace zavrin::cli {
namespace {

// Throws when the id is unknown, so the command stops with status 1 before it changes anything. It
// has to run after Open_Catalogue, since the lookup reads the opened tables. The info it fills is
// dropped; only the found or not found result counts.
void Require_Group(int32_t group_id) {
    THeading_Info info;
    if (!Read_Heading_Info(group_id, info)) throw TCli_Error("no group with id " + std::to_string(group_id));
}

void Require_Disk(int32_t disk_id, T_Disk_Params& params) {
    if (!Read_Disk_Params(disk_id, params)) throw TCli_Error("no disk with id " + std::to_string(disk_id));
}

// Whole digits with no exponent, because group sizes are kept as doubles and can pass the range of
// a 32-bit integer: 1.5e10 gives 15000000000. A fraction is rounded away.
std::string Number_Text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// Walks the groups with the table's own cursor. The field objects show the record the cursor
// stands on, so each row must be printed before Next moves it.
int Groups(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(0, 0, "groups");
    Open_Catalogue(false);
    TDM& dm = DM();
    for (dm.Heading_T.First(); !dm.Heading_T.Eof(); dm.Heading_T.Next())
        std::printf("%d\t%s\t%d\t%s\t%s\n", dm.Heading_TId->AsInteger(),
                    Field_Text(dm.Heading_TName->AsString()).c_str(), dm.Heading_TDisk_Count->AsInteger(),
                    Number_Text(dm.Heading_TDisks_Size->AsFloat()).c_str(),
                    Date_Time_Text(dm.Heading_TCreate_Date->AsDateTime()).c_str());
    return 0;
}

int Group_Add(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "group-add NAME");
    // An empty name is turned down before the catalogue is opened, so a mistyped command takes no
    // lock. It counts as a usage error, status 2.
    if (args.Positional()[0].empty()) throw TCli_Error("a group needs a name", 2);
    Open_Catalogue(true);
    // The new group's id is the only output, so a script can hand it on to another command.
    std::printf("%d\n", Add_Group(args.Positional()[0]));
    return 0;
}

int Group_Rename(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(2, 2, "group-rename ID NAME");
    int32_t id = Parse_Id(args.Positional()[0], "ID");
    if (args.Positional()[1].empty()) throw TCli_Error("a group needs a name", 2);
    Open_Catalogue(true);
    Require_Group(id);
    // Rename_Group takes the name first and the id second, the reverse of the command line.
    Rename_Group(args.Positional()[1], id);
    return 0;
}

int Group_Del(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "group-del ID");
    int32_t id = Parse_Id(args.Positional()[0], "ID");
    Open_Catalogue(true);
    Require_Group(id);
    // The test and the deletion both run under the lock that Open_Catalogue(true) took, so the
    // program cannot put a disk into the group between them.
    if (Group_Has_Disks(id))
        throw TCli_Error("the group " + std::to_string(id) + " holds disks; it is not deleted");
    Delete_Group(id);
    return 0;
}

int Disks(const std::vector<std::string>& words) {
    TArgs args(words, {"group"}, {});
    args.Expect(0, 0, "disks [--group ID]");
    // Left empty when --group is absent, which means no filter; an id is never used to stand for
    // "all groups".
    std::optional<int32_t> group;
    if (auto text = args.Option("group")) group = Parse_Id(*text, "group ID");
    Open_Catalogue(false);
    // An unknown group is an error here. Without this test it would look the same as a group that
    // holds no disks.
    if (group) Require_Group(*group);
    TDM& dm = DM();
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next()) {
        if (group && dm.CD_THeading_ID->AsInteger() != *group) continue;
        // The serial number is stored as a signed 32-bit value and is cast back to unsigned before
        // it is formatted: a stored -1 stands for 0xFFFFFFFF. The two sizes are worked out for the
        // record under the cursor and are 64-bit, hence PRId64.
        std::printf("%d\t%d\t%s\t%s\t%s\t%s\t%" PRId64 "\t%" PRId64 "\t%d\t%s\n", dm.CD_TId->AsInteger(),
                    dm.CD_THeading_ID->AsInteger(), Field_Text(dm.CD_TName->AsString()).c_str(),
                    Field_Text(dm.CD_TVolume_Label->AsString()).c_str(),
                    Serial_Str(static_cast<uint32_t>(dm.CD_TCD_SN->AsInteger())).c_str(),
                    Field_Text(dm.CD_TFile_System->AsString()).c_str(), dm.CD_Used_Size(), dm.CD_Free_Space(),
                    dm.CD_TFoldersCount->AsInteger(), Date_Text(dm.CD_TLoading_Date->AsDateTime()).c_str());
    }
    return 0;
}

int Disk_Rename(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(2, 2, "disk-rename ID NAME");
    int32_t id = Parse_Id(args.Positional()[0], "ID");
    if (args.Positional()[1].empty()) throw TCli_Error("a disk needs a name", 2);
    Open_Catalogue(true);
    // Filled only to prove that the disk exists; the rename itself needs just the id and the name.
    T_Disk_Params params;
    Require_Disk(id, params);
    Rename_Disk(args.Positional()[1], id);
    return 0;
}

int Disk_Move(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(2, 2, "disk-move ID GROUP");
    int32_t id = Parse_Id(args.Positional()[0], "ID");
    int32_t group = Parse_Id(args.Positional()[1], "GROUP");
    Open_Catalogue(true);
    T_Disk_Params params;
    Require_Disk(id, params);
    Require_Group(group);
    // Moving a disk to the group it is already in succeeds without touching the tables.
    if (params.Heading_ID != group) Move_Disk_Command(id, group);
    return 0;
}

int Disk_Del(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "disk-del ID");
    int32_t id = Parse_Id(args.Positional()[0], "ID");
    Open_Catalogue(true);
    T_Disk_Params params;
    Require_Disk(id, params);
    Delete_Disk(id);
    // The outcome is judged by looking the disk up again: if its record can still be read, the
    // deletion did not happen and the status is 1.
    return Read_Disk_Params(id, params) ? 1 : 0;
}

// Text for one value of a dumped row, taken by storage position and not through the cursor.
// Strings and memos are handled before the null test. For the other types null gives an empty
// field, which keeps it apart from a stored 0.
std::string Value_Text(TMem_Table& table, const TField* field, int pos) {
    if (field->Is_Memo_Like() || field->DataType() == ftString)
        return Field_Text(std::string(table.String_At(field, pos)));
    if (table.Is_Null_At(field, pos)) return "";
    switch (field->DataType()) {
    case ftDate:
        return Date_Text(table.DateTime_At(field, pos));
    case ftDateTime:
        return Date_Time_Text(table.DateTime_At(field, pos));
    case ftFloat:
    case ftCurrency: {
        char text[64];
        // Seventeen significant digits are enough to read the same double back, at the price of
        // output such as 0.10000000000000001 for 0.1.
        std::snprintf(text, sizeof text, "%.17g", table.Float_At(field, pos));
        return text;
    }
    default:
        return std::to_string(table.Integer_At(field, pos));
    }
}

// Works on any table file by path and does not open the catalogue, so it takes no lock. The output
// has three parts: a #field line for each descriptor in the file, one line of column names, then
// the rows.
int Dump(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "dump FILE");
    const std::string& path = args.Positional()[0];
    std::error_code ec;
    // With ec the test returns false on an error instead of throwing, so a missing path, a folder
    // and a path that cannot be examined all end in the same message.
    if (!std::filesystem::is_regular_file(path, ec)) throw TCli_Error("no such file: " + path);
    TTable_File_Layout layout;
    TMem_Table table;
    if (!Open_Table_File(path, table, layout)) throw TCli_Error("cannot read " + path);
    for (const auto& descriptor : layout.Descriptors)
        std::printf("#field\t%s\t%s\t%d\n", Field_Text(descriptor.Name).c_str(), descriptor.Kind_Name.c_str(),
                    descriptor.Width);
    std::string line;
    // Field 0 is left out here and in the row loop below; both must start at the same index or the
    // names would no longer stand over their values. The tab goes before every column except the
    // first printed one.
    for (int i = 1; i < table.FieldCount(); ++i)
        line += (i > 1 ? "\t" : "") + Field_Text(table.Fields(i)->FieldName());
    std::printf("%s\n", line.c_str());
    for (int pos = 0, n = table.Storage_Count(); pos < n; ++pos) {
        line.clear();
        for (int i = 1; i < table.FieldCount(); ++i)
            line += (i > 1 ? "\t" : "") + Value_Text(table, table.Fields(i), pos);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// Reads the whole catalogue and lists every inconsistency with its object; writes nothing.
int Check(const std::vector<std::string>& words) {
    TArgs args(words, {}, {"quick"});
    args.Expect(0, 0, "check [--quick]");
    // A catalogue that a killed restore left parked is put back before it is checked.
    if (Catalogue_Folder_Parked()) Lock_Catalogue();
    std::error_code ec;
    // The folder is tested here because this command does not go through Open_Catalogue, which may
    // add a "Common" group and so would write to what is being checked.
    if (!std::filesystem::is_directory(DB_Path, ec))
        throw TCli_Error("no catalogue folder at " + Strip_Path_Delimiter(DB_Path));
    // The argument is true for the full check, so --quick turns it off.
    const std::vector<TFinding> findings = Check_Catalogue(!args.Flag("quick"));
    for (const TFinding& f : findings)
        std::printf("%s\t%s\n", Field_Text(f.Object).c_str(), Field_Text(f.Text).c_str());
    // Any finding gives status 1, so a script can tell a consistent catalogue without reading the
    // output.
    return findings.empty() ? 0 : 1;
}

int Repair(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(0, 0, "repair");
    Open_Catalogue(true);
    // Each line returned by the repair is printed as one row. The status is 0 whether or not there
    // were any.
    for (const std::string& line : Repair_Catalogue()) std::printf("%s\n", Field_Text(line).c_str());
    return 0;
}

// The folders in use, by the rule the program follows too; nothing is created.
int Where(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(0, 0, "where");
    // None of these paths is tested, so a folder is printed even when it does not exist yet.
    std::printf("installation\t%s\n", Portable ? "portable" : "installed");
    std::printf("program\t%s\n", Field_Text(Program_Path).c_str());
    std::printf("data\t%s\n", Field_Text(Data_Path).c_str());
    std::printf("catalogue\t%s\n", Field_Text(DB_Path).c_str());
    std::printf("settings\t%s\n", Field_Text(Settings_File).c_str());
    return 0;
}

} // namespace

// Appends to the list shared by all command groups. The usage text of each entry is written a
// second time in the Expect call of its function, so a change to the arguments has to be made in
// both places.
void Add_Catalogue_Commands(std::vector<TCommand_Entry>& commands) {
    commands.insert(commands.end(), {
                                        {"groups", "groups", Groups},
                                        {"group-add", "group-add NAME", Group_Add},
                                        {"group-rename", "group-rename ID NAME", Group_Rename},
                                        {"group-del", "group-del ID", Group_Del},
                                        {"disks", "disks [--group ID]", Disks},
                                        {"disk-rename", "disk-rename ID NAME", Disk_Rename},
                                        {"disk-move", "disk-move ID GROUP", Disk_Move},
                                        {"disk-del", "disk-del ID", Disk_Del},
                                        {"dump", "dump FILE", Dump},
                                        {"check", "check [--quick]", Check},
                                        {"repair", "repair", Repair},
                                        {"where", "where", Where},
                                    });
}

} // namespace zavrin::cli
