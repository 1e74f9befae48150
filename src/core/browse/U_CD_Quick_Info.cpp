#include "browse/U_CD_Quick_Info.h"

#include "app/U_CD_Messages.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_CDTypes.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

namespace zavrin {

namespace {

std::string Join_Lines(const std::vector<std::pair<std::string, std::string>>& rows, bool values) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += values ? rows[i].second : rows[i].first;
    }
    return out;
}

} // namespace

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
    if (selected_count > 1) return sk_Several;
    if (item_kind == ok_Disk) return sk_Disk_In_List;
    if (item_kind == ok_Folder) return sk_Folder_In_List;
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
    if (!module->Folders_T.Locate("ID", TKey_Value(folder_id))) return false;
    totals.Folder_Date = module->Folders_TFolder_Date->AsDateTime();
    totals.Size = static_cast<double>(module->Folder_Size());
    totals.Sub_Folders = module->Folders_TSub_Folders->AsInteger();
    totals.Sub_Files = module->Folders_TSub_Files->AsInteger();
    return true;
}

bool Read_Group_Info(int32_t group_id, THeading_Info& info) {
    return Read_Heading_Info(group_id, info);
}

TInfo_Rows Group_Quick_Info(int32_t group_id, const std::string& name) {
    THeading_Info info;
    Read_Group_Info(group_id, info);
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Group_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Group_Disk_Count_Title), std::to_string(info.Disk_Count));
    r.Add_Info_Row(Cap_Text(cap_Group_Disks_Size_Title), Size_Auto_Str(info.Disks_Size));
    r.Add_Info_Row(Cap_Text(cap_Group_Create_Date_Title), Short_Date_Str(info.Create_Date));
    return r;
}

TInfo_Rows Disk_Quick_Info(int32_t disk_id, const std::string& name) {
    T_Disk_Params p;
    if (!Read_Disk_Params(disk_id, p)) p = T_Disk_Params{};
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Disk_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Volume_Label), p.Volume_Label);
    r.Add_Info_Row(Cap_Text(cap_CDType), CD_Type_Name(p.CDType));
    r.Add_Info_Row(Cap_Text(cap_Used_Size), Size_Mb_Str(p.Used_Size));
    r.Add_Info_Row(Cap_Text(cap_Disk_Adding_Date), Date_Time_Str(p.Loading_Date));
    return r;
}

TInfo_Rows Folder_Quick_Info(int32_t disk_id, int32_t folder_id, const std::string& name) {
    TFolder_Totals t;
    Read_Folder_Totals(Get_Disk_Module(disk_id), folder_id, t);
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Folder_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_Folder_Size), Size_Kb_Str(t.Size));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Folders), Number_Str(t.Sub_Folders));
    r.Add_Info_Row(Cap_Text(cap_Folder_Sub_Files), Number_Str(t.Sub_Files));
    r.Add_Info_Row(Cap_Text(cap_Folder_Create_Date), Date_Time_Str(t.Folder_Date));
    return r;
}

TInfo_Rows File_Quick_Info(const std::string& name, const std::string& size_text,
                           const std::string& type_text, const std::string& date_text) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_File_Title);
    r.Name = name;
    r.Add_Info_Row(Cap_Text(cap_File_Size_Title), size_text);
    r.Add_Info_Row(Cap_Text(cap_File_Type_Title), type_text);
    r.Add_Info_Row(Cap_Text(cap_File_Date_Title), date_text);
    return r;
}

TInfo_Rows Objects_Quick_Info(int count, double total_bytes) {
    TInfo_Rows r;
    r.Title = Cap_Text(cap_Selected_Objects_Title);
    r.Add_Info_Row(Cap_Text(cap_Objects_Count), std::to_string(count));
    r.Add_Info_Row(Cap_Text(cap_Objects_Size), Size_Auto_Str(total_bytes));
    return r;
}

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

std::string Status_Text_For_Item(const std::string& type_text, const std::string& size_text,
                                 const std::string& date_text) {
    return Cap_Text(cap_File_Type_Title) + " " + type_text + " " + Cap_Text(cap_File_Size_Title) + " " +
           size_text + " " + Cap_Text(cap_File_Date_Title) + " " + date_text;
}

std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

} // namespace zavrin
