/*
 * Classifies the current selection and turns it into title and value rows or a status-bar line.
 * Group and disk figures are looked up by id, while folder figures come from the disk's module,
 * where a walk up the parents decides whether the folder is shown as plain, as inside an archive
 * or as the archive itself. The builders for files, several objects and search hits only lay out
 * what the caller passes in. Lookups in a module move the cursors of its tables, so values are
 * copied out before the next lookup.
 */
#include "browse/U_CD_Quick_Info.h"

#include "app/U_CD_Messages.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_CDTypes.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

namespace zavrin {

namespace {

// The separator stands between rows and not after the last. Titles and values thus match line by
// line as long as no cell holds a line break itself.
std::string Join_Lines(const std::vector<std::pair<std::string, std::string>>& rows, bool values) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += values ? rows[i].second : rows[i].first;
    }
    return out;
}

} // namespace

// The tests run from the strongest to the weakest: search mode overrides everything, then a
// question about the tree ignores focus and count, and the list is looked at last.
TSelection_Kind Find_Selection_Kind(bool from_tree, bool search_mode, TObject_Kind node_kind,
                                    bool list_has_focus, int selected_count, TObject_Kind item_kind) {
    if (search_mode) return sk_None;
    if (from_tree) {
        switch (node_kind) {
        case ok_Group:
            return sk_Group_In_Tree;
        case ok_Disk:
            return sk_Disk_In_Tree;
        case ok_Folder:
            return sk_Folder_In_Tree;
        default:
            return sk_None;
        }
    }
    if (!list_has_focus || selected_count <= 0) return sk_None;
    // Tested before the item's kind, which describes a single item only.
    if (selected_count > 1) return sk_Several;
    if (item_kind == ok_Disk) return sk_Disk_In_List;
    if (item_kind == ok_Folder) return sk_Folder_In_List;
    // Whatever is neither disk nor folder counts as a file here, ok_None included.
    return sk_File_In_List;
}

std::string TInfo_Rows::Titles_Text() const {
    return Join_Lines(Rows, false);
}

std::string TInfo_Rows::Values_Text() const {
    return Join_Lines(Rows, true);
}

bool Read_Folder_Totals(TDm_Disk* module, int32_t folder_id, TFolder_Totals& totals) {
    if (!module || !module->Folders_T.Active()) return false;
    // Locate makes the folder the current row, which the field reads below depend on. Every
    // failure returns before totals is touched, so the caller's initial values stand.
    if (!module->Folders_T.Locate("ID", TKey_Value(folder_id))) return false;
    totals.Folder_Date = module->Folders_TFolder_Date->AsDateTime();
    totals.Size = static_cast<double>(module->Folder_Size());
    totals.Sub_Folders = module->Folders_TSub_Folders->AsInteger();
    totals.Sub_Files = module->Folders_TSub_Files->AsInteger();
    return true;
}

// Climbs from the folder itself towards the disk's root, moving the cursor of Folders_T at each
// step. With archives inside archives the innermost root wins, since the walk stops at the first
// one it meets. root is written only on success.
bool Enclosing_Archive(TDm_Disk* module, int32_t folder_id, TArchive_Root& root) {
    if (!module || !module->Folders_T.Active()) return false;
    TMem_Table& folders = module->Folders_T;
    // Tables made by hand may hold a loop of parents: no walk takes more steps than there are folders.
    for (int steps = folders.Storage_Count(); steps >= 0 && folder_id > 0; --steps) {
        if (!folders.Locate("ID", TKey_Value(folder_id))) return false;
        // The field has three cases: a positive value marks a root and is the id of the archive's
        // file, Archive_Inside marks a folder below a root, and anything else a plain folder,
        // which ends the walk. If folder 9 is Archive_Inside with parent 7, and folder 7 holds 12,
        // the result is Root_Id 7 and File_Id 12.
        const int32_t archive = module->Folders_TArchive->AsInteger();
        if (archive > 0) {
            root.Root_Id = folder_id;
            root.Name = module->Folders_TFolder_Name->AsString();
            root.File_Id = archive;
            root.State = module->Folders_TArchive_State->AsInteger();
            return true;
        }
        if (archive != Archive_Inside) return false;
        folder_id = module->Folders_TParent_ID->AsInteger();
    }
    return false;
}

std::string Archive_State_Text(int32_t state) {
    std::string text;
    // The order of this table is the order of the notes in the text. A state bit without an entry
    // here adds nothing.
    const std::pair<int32_t, TCap_Id> notes[] = {
        {arc_Cut, cap_Archive_Cut}, {arc_Encrypted, cap_Archive_Encrypted}, {arc_Depth, cap_Archive_Depth}};
    for (const auto& [bit, cap] : notes)
        if (state & bit) text += (text.empty() ? "" : ", ") + Cap_Text(cap);
    return text;
}

bool Read_Group_Info(int32_t group_id, THeading_Info& info) {
    return Read_Heading_Info(group_id, info);
}

TInfo_Rows Group_Quick_Info(int32_t group_id, const std::string& name) {
    THeading_Info info;
    // The result is not tested: the rows are built either way, so the panel keeps its shape for an
    // unknown group.
    Read_Group_Info(group_id, info);
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Group_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Group_Disk_Count_Title), std::to_string(info.Disk_Count));
    r.Add_Info_Row(Cap_Text(cap_Group_Disks_Size_Title), Size_Auto_Str(info.Disks_Size));
    r.Add_Info_Row(Cap_Text(cap_Group_Create_Date_Title), Short_Date_Str(info.Create_Date));
    return r;
}

TInfo_Rows Disk_Quick_Info(int32_t disk_id, const std::string& name, bool with_members) {
    T_Disk_Params p;
    // Starts again from an empty record, so that nothing from a failed read reaches the rows.
    if (!Read_Disk_Params(disk_id, p)) p = T_Disk_Params{};
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Disk_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Volume_Label), p.Volume_Label);
    r.Add_Info_Row(Cap_Text(cap_CDType), CD_Type_Name(p.CDType));
    r.Add_Info_Row(Cap_Text(cap_Used_Size), Size_Mb_Str(p.Used_Size));
    r.Add_Info_Row(Cap_Text(cap_Disk_Adding_Date), Date_Time_Str(p.Loading_Date));
    // The module is asked for only when with_members is set, which spares the plain panel the
    // reading of the disk's tables. No module, or no files in archives, means no extra row.
    if (TDm_Disk* module = with_members ? Get_Disk_Module(disk_id) : nullptr) {
        const TArchive_Member_Totals members = Archive_Member_Totals(*module);
        if (members.Files > 0)
            r.Add_Info_Row(Cap_Text(cap_Files_In_Archives),
                           Format_Text(Cap_Text(cap_Files_In_Archives_Value),
                                       {Number_Str(members.Files), Size_Auto_Str(double(members.Bytes))}));
    }
    return r;
}

namespace {

// t must hold the totals of the root folder, because t.Size is shown as the unpacked size. When
// the file record is not found, the packed row shows that same figure.
TInfo_Rows Archive_Quick_Info(TDm_Disk& module, const TArchive_Root& root, const TFolder_Totals& t,
                              const std::string& name) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Archive_Title);
    r.Name = name;
    // The archive's bytes on the medium and its date are its file's; a root without its file
    // (tables made by hand) shows what the root holds.
    double packed = t.Size;
    TDateTime date = t.Folder_Date;
    // File_Size and the date field read the current row, so they may be used only after this
    // Locate succeeds.
    if (module.Files_T.Active() && module.Files_T.Locate("ID", TKey_Value(root.File_Id))) {
        packed = static_cast<double>(module.File_Size());
        date = module.Files_TFile_Date->AsDateTime();
    }
    r.Add_Info_Row(Cap_Text(cap_Archive_Packed), Size_Kb_Str(packed));
    r.Add_Info_Row(Cap_Text(cap_Archive_Unpacked), Size_Kb_Str(t.Size));
    // Before the counts, so that a short panel still shows it.
    const std::string note = Archive_State_Text(root.State);
    if (!note.empty()) r.Add_Info_Row(Cap_Text(cap_Archive_Note), note);
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Folders), Number_Str(t.Sub_Folders));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Files), Number_Str(t.Sub_Files));
    r.Add_Info_Row(Cap_Text(cap_Folder_Create_Date), Date_Time_Str(date));
    return r;
}

} // namespace

TInfo_Rows Folder_Quick_Info(int32_t disk_id, int32_t folder_id, const std::string& name) {
    TDm_Disk* module = Get_Disk_Module(disk_id);
    TFolder_Totals t;
    // The totals are copied before Enclosing_Archive moves the cursor to other folders. A true
    // result also proves that module is not null, which the dereference below relies on.
    const bool found = Read_Folder_Totals(module, folder_id, t);
    TArchive_Root archive;
    const bool in_archive = found && Enclosing_Archive(module, folder_id, archive);
    // Only the root itself is shown as the archive; a folder further down stays a folder and gets
    // a row with the archive's name at the end.
    if (in_archive && archive.Root_Id == folder_id) return Archive_Quick_Info(*module, archive, t, name);
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Folder_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Folder_Size), Size_Kb_Str(t.Size));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Folders), Number_Str(t.Sub_Folders));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Files), Number_Str(t.Sub_Files));
    r.Add_Info_Row(Cap_Text(cap_Folder_Create_Date), Date_Time_Str(t.Folder_Date));
    if (in_archive) r.Add_Info_Row(Cap_Text(cap_In_Archive), archive.Name);
    return r;
}

// The texts arrive already formatted, and an empty archive_name leaves out the archive row.
TInfo_Rows File_Quick_Info(const std::string& name, const std::string& size_text,
                           const std::string& type_text, const std::string& date_text,
                           const std::string& archive_name) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_File_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_File_Size_Title), size_text);
    r.Add_Info_Row(Cap_Text(cap_File_Type_Title), type_text);
    r.Add_Info_Row(Cap_Text(cap_File_Date_Title), date_text);
    if (!archive_name.empty()) r.Add_Info_Row(Cap_Text(cap_In_Archive), archive_name);
    return r;
}

// Name stays empty, as no single object stands for the selection.
TInfo_Rows Objects_Quick_Info(int count, double total_bytes) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Objects_Title);
    r.Add_Info_Row(Cap_Text(cap_Objects_Count), std::to_string(count));
    r.Add_Info_Row(Cap_Text(cap_Objects_Size), Size_Auto_Str(total_bytes));
    return r;
}

// Works from the figures of the hit alone, so the disk's tables need not be loaded.
TInfo_Rows Folder_Hit_Info(const std::string& name, TDateTime date, double size, int32_t sub_folders,
                           int32_t sub_files) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Folder_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Folder_Create_Date), Date_Time_Str(date));
    r.Add_Info_Row(Cap_Text(cap_Folder_Size), Size_Kb_Str(size));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Folders), Number_Str(sub_folders));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Files), Number_Str(sub_files));
    return r;
}

std::string Status_Text_For_List(int count, double total_bytes) {
    return Format_Text(Cap_Text(cap_Status_For_Objects), {count, Size_Auto_Str(total_bytes)});
}

// Shares its captions with File_Quick_Info, so a changed caption shows in both places.
std::string Status_Text_For_Item(const std::string& type_text, const std::string& size_text,
                                 const std::string& date_text) {
    return Cap_Text(cap_File_Type_Title) + " " + type_text + " " + Cap_Text(cap_File_Size_Title) + " " +
           size_text + " " + Cap_Text(cap_File_Date_Title) + " " + date_text;
}

// Undoes Join_Lines for one row or more. The last line is added even when empty, so the result has
// at least one entry: "a\r\nb" gives "a" and "b", "a\n" gives "a" and "", and an empty text gives
// one empty line.
std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line. A lone CR
            // ends a line too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

} // namespace zavrin
