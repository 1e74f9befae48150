/*
 * Compares a parsed language file with the names and default texts that the program itself
 * defines. Check_Lng_Keys first has Expected_Keys gather those names from the message tables and
 * the caption sections, and reports the required ones that the file lacks. It then walks the
 * file's own entries in file order and reports names outside that list and message texts whose
 * placeholders differ from the default's. Names are lower-cased on both sides before they are
 * compared, while an issue on an entry of the file shows the name as the file spells it.
 */
#include "app/U_CD_Lng_Check.h"

#include "app/U_CD_Messages.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zavrin {
namespace {

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holding a UTF-8 byte can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The one component whose ".Hint" may be missing. The hint stays in the expected list as optional,
// so a file that does give it is not told the key is unknown.
const char* const Size_Items = "File_Size_Condition_CB";

struct TExpected {
    std::string Section, Key;
    // False marks a key that may be left out: its absence is no issue, and its presence is not
    // reported as Unknown.
    bool Required;
};

// The message loops cast 0 to Count - 1 to the id types, so they rely on ids that run from 0
// without gaps. A message added to a table is therefore required in language files without any
// change here.
std::vector<TExpected> Expected_Keys() {
    std::vector<TExpected> keys{
        {"Info", "Language", true}, {"Info", "Codepage", false}, {"Info", "Locale", false}};
    for (int i = 0; i < Cap_Count; ++i) keys.push_back({"Cap", Cap_Entry(TCap_Id(i)).Key, true});
    for (int i = 0; i < Err_Count; ++i) keys.push_back({"Err", Err_Entry(TErr_Id(i)).Key, true});
    for (int i = 0; i < Msg_Count; ++i) keys.push_back({"Msg", Msg_Entry(TMsg_Id(i)).Key, true});
    for (const TLng_Section& s : Lng_Caption_Sections())
        for (const char* name : s.Names) {
            // Compared as std::string, since == on two const char* would compare addresses and not
            // text.
            const bool items = std::string(name) == Size_Items;
            keys.push_back({s.Section, std::string(name) + ".Caption", true});
            keys.push_back({s.Section, std::string(name) + ".Hint", !items});
        }
    return keys;
}

// The section has to be spelled exactly "Cap", "Err" or "Msg", while the key may be in any case.
// An unmatched section or key gives an empty text.
std::string Default_Text(const std::string& section, const std::string& key) {
    const std::string k = Lower(key);
    if (section == "Cap")
        for (int i = 0; i < Cap_Count; ++i)
            if (Lower(Cap_Entry(TCap_Id(i)).Key) == k) return Cap_Entry(TCap_Id(i)).Text;
    if (section == "Err")
        for (int i = 0; i < Err_Count; ++i)
            if (Lower(Err_Entry(TErr_Id(i)).Key) == k) return Err_Entry(TErr_Id(i)).Text;
    if (section == "Msg")
        for (int i = 0; i < Msg_Count; ++i)
            if (Lower(Msg_Entry(TMsg_Id(i)).Key) == k) return Msg_Entry(TMsg_Id(i)).Text;
    return {};
}

// Turns the result of Placeholders into words for an issue's detail: "sd" becomes "%s %d". No
// value at all means a malformed placeholder, which is not the same as an empty string, a text
// without placeholders.
std::string Kinds_Text(const std::optional<std::string>& kinds) {
    if (!kinds) return "a placeholder other than %s, %d or %%";
    if (kinds->empty()) return "no placeholder";
    std::string out;
    for (char k : *kinds) out += std::string(out.empty() ? "" : " ") + '%' + k;
    return out;
}

} // namespace

// Built at the first call and kept until the program ends, so the returned reference stays valid.
// Each name listed here makes its ".Caption" required in language files, and its ".Hint" too
// except for Size_Items; a name taken out turns the keys that files give for it into Unknown ones.
const std::vector<TLng_Section>& Lng_Caption_Sections() {
    static const std::vector<TLng_Section> sections = {
        {"MainForm_CD",
         {"Quick_Info_Toggle_A",
          "Add_Disk_A",
          "Del_A",
          "Search_A",
          "Copy_To_A",
          "Open_Close_CDROM_A",
          "Add_Group_A",
          "Rename_A",
          "About_A",
          "Help_A",
          "Show_ToolBar_Caption_A",
          "ToolBarImageLarge_A",
          "ToolBarCaptionList_A",
          "Files_Large_A",
          "Files_Small_A",
          "Files_List_A",
          "Files_Detail_A",
          "Files_Next_ViewMode_A",
          "SortByName_A",
          "SortByType_A",
          "SortBySize_A",
          "SortByDate_A",
          "Execute_File_A",
          "Pack_To_Arc_A",
          "Extract_From_Arc_A",
          "Report_A",
          "Properties_A",
          "Exit_A",
          "Search_in_Selected_A",
          "Level_Up_A",
          "Zavrin_Homepage_A",
          "Dark_Palette_A",
          "Copy_To_Desktop_Item",
          "Export_Item",
          "Export_Catalogue_A",
          "Export_Group_A",
          "Export_Disk_A",
          "Export_Hits_A",
          "Verify_Disk_A",
          "Find_Duplicates_A",
          "File_Menu",
          "Archive_Item",
          "Base_Menu",
          "View_Menus",
          "Toolbar_Item",
          "Icons_Item",
          "Arrange_Item",
          "Selectlanguage_Item",
          "Help_Menu"}},
        {"About",
         {"About", "Name_L", "Version_L", "Support_Title_L", "Home_Page_Title_L", "Feel_Free_L",
          "Contact_Title_L", "About_Tab", "Contact_Tab", "Licences_Tab", "OK_B"}},
        {"Add_Disk",
         {"Add_Disk", "Label1", "Label2", "CD_STATUS_L", "ReRead_B", "Explore_B", "OK_B", "Cancel_B",
          "Image_B", "Folder_B", "Hash_CB", "Archives_CB"}},
        {"Disks_Attr_Frame",
         {"Main_P", "Disk_Name_L", "Heading_L", "Sub_Group", "Volume_Label_L", "Used_Size_Title_L",
          "Free_Space_Title_L", "PhysCD_Type_Title_L", "PhysCD_Type_L", "CD_SN_L", "File_System_L",
          "Loading_Date_L", "CD_Descript_L", "A_Mode_B", "S_Mode_B"}},
        {"Edit_Disk", {"Edit_Disk", "OK_B", "Cancel_B"}},
        {"File_Property",
         {"File_Property", "Ok_B", "File_L", "File_Info_G", "Date_L", "Size_L", "File_Type_L", "Disk_L",
          "Path_l", "Archive_L", "Folder_L", "Folder_Info_G", "Group_L", "Group_Info_G"}},
        {"Find_Params",
         {"Selected_L", "CopyTo_B", "Found_Count_L", "Search_for_Title", "Name_Part_L", "Where_L", "Start_B",
          "Stop_B", "GotoFile_B", "Search_Param_G", "Files_CB", "File_Date_Min_Check", "File_Date_Max_Check",
          "Specify_Date_CheckBox", "File_Size_Check", "Search_L", Size_Items}},
        {"Insert_Disk_Dialog", {"Insert_Disk_Dialog", "Quest_L", "Cancel_B"}},
        {"Reports",
         {"Reports", "Do_B", "Param_GroupBox", "Group_CB", "Disk_CB", "Disk_Size_CB", "Archive_Files_CB",
          "VolumeLabel_CB", "Close_B", "Save_B"}},
        {"Select_CDDrive",
         {"Select_CDDrive", "Status_L", "Label1", "Ok_B", "Cancel_B", "GroupBox1", "Volume_Label_L",
          "Disk_Name_L", "Skip_disk_B", "Copy_To_L", "Panel_L", "Image_B", "Folder_B"}},
    };
    return sections;
}

std::vector<TLng_Issue> Check_Lng_Keys(const TIni_Snapshot& file) {
    std::vector<TLng_Issue> issues;
    const std::vector<TExpected> expected = Expected_Keys();
    std::set<std::string> known;
    for (const TExpected& e : expected) {
        // The line break between section and key keeps pairs apart that would run together
        // otherwise, such as "ab" + "c" and "a" + "bc".
        known.insert(Lower(e.Section) + '\n' + Lower(e.Key));
        std::string value;
        // Find tells a missing key from an empty one, so a key with an empty value is not reported
        // as Missing.
        if (e.Required && !file.Find(e.Section, e.Key, value))
            issues.push_back({TLng_Issue::Missing, e.Section, e.Key, {}});
    }
    std::set<std::string> reported;
    for (const auto& [section, key] : file.Names()) {
        const std::string id = Lower(section) + '\n' + Lower(key);
        // A key that the file repeats, even in another case, is judged once, under the spelling of
        // its first entry.
        if (!reported.insert(id).second) continue;
        if (!known.count(id)) {
            issues.push_back({TLng_Issue::Unknown, section, key, {}});
            continue;
        }
        // Default_Text needs the exact spelling of the section. "Msg" also comes out for "Info"
        // and the caption sections, but the next test skips those before the name is used.
        const std::string canonical = Lower(section) == "cap"   ? "Cap"
                                      : Lower(section) == "err" ? "Err"
                                                                : "Msg";
        if (Lower(section) != "cap" && Lower(section) != "err" && Lower(section) != "msg") continue;
        const std::string value = file.Value(section, key);
        const std::string default_text = Default_Text(canonical, key);
        // An empty value is no issue because Lookup then shows the default text. The kinds are
        // compared in order, so "%d %s" in place of "%s %d" is reported although both hold the
        // same two.
        if (value.empty() || Placeholders(value) == Placeholders(default_text)) continue;
        issues.push_back({TLng_Issue::Placeholders, section, key,
                          "the default has " + Kinds_Text(Placeholders(default_text)) + ", the file " +
                              Kinds_Text(Placeholders(value))});
    }
    return issues;
}

} // namespace zavrin
