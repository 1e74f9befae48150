#pragma once
// The run-time texts of the program (three sections "Cap", "Err", "Msg", each entry a key and
// its English default, replaceable by the language file), the safe formatter that fills their
// placeholders, and the formatters of sizes, numbers and date-times.

#include "app/U_CD_DateTime.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace zavrin {

struct TTxtRes_Record {
    const char* Key;
    const char* Text;
};

enum TCap_Id {
    cap_Found_Count,
    cap_No_Drive,
    cap_No_Disk,
    cap_New_Disk,
    cap_Update_Disk,
    cap_Button_New_Disk,
    cap_Button_Update_Disk,
    cap_New_Folder_Name,
    cap_Need_Another_Disk,
    cap_Folder_Type,
    cap_Disk_Type,
    cap_Group_Disk_Count_Title,
    cap_Group_Disks_Size_Title,
    cap_Group_Create_Date_Title,
    cap_Volume_Label,
    cap_CDType,
    cap_Used_Size,
    cap_Free_Space,
    cap_Disk_Adding_Date,
    cap_Folder_Create_Date,
    cap_Folder_Size,
    cap_Folder_Sub_Folders,
    cap_Folder_Sub_Files,
    cap_New_Disk_Descript,
    cap_File_Without_Type,
    cap_Search_For,
    cap_Search_By_All_Groups,
    cap_Selected_Count,
    cap_Browse_Folder,
    cap_DiskoMetr,
    cap_File_Size_Title,
    cap_File_Type_Title,
    cap_File_Date_Title,
    cap_Selected_Group_Title,
    cap_Selected_Disk_Title,
    cap_Selected_Folder_Title,
    cap_Selected_File_Title,
    cap_Selected_Objects_Title,
    cap_Objects_Count,
    cap_Objects_Size,
    cap_Status_For_Objects,
    cap_Search_all,
    cap_Search_in_group,
    cap_Search_in_disk,
    cap_New_Group_Caption,
    cap_New_Group_Label,
    cap_Confirm_Caption,
    cap_Confirm_Group_Delete_Caption,
    cap_Confirm_Disk_Delete_Caption,
    cap_Report_Title,
    cap_Report_Col_Group_Name,
    cap_Report_Col_Disk_Name,
    cap_Report_Col_VolumeLabel,
    cap_Report_Col_Disk_Size,
    cap_Add_Disk_Progress_Caption,
    cap_Archiving_Progress_Caption,
    cap_Archiving_Progress,
    cap_Restoring_Progress_Caption,
    cap_Restoring_Progress,
    cap_Col_Name,
    cap_Col_Size,
    cap_Col_Type,
    cap_Col_Date,
    cap_Col_Path,
    cap_Quick_Info,
    cap_File_Type_Name,
    cap_Scan_Folders,
    cap_Scan_Files,
    cap_Scan_Time_Left,
    cap_Scan_Estimating,
    cap_Scan_Counting,
    cap_Seconds,
    cap_Minutes_Seconds,
    cap_Hours_Minutes,
    cap_Button_Cancel,
    cap_Copy_Progress_Caption,
    cap_Copy_To_Caption,
    cap_Copy_Progress,
    cap_Overwrite_Exists,
    cap_Overwrite_Existing,
    cap_Overwrite_From_Disk,
    cap_Overwrite_Question,
    cap_Button_Replace,
    cap_Button_Replace_All,
    cap_Button_Skip,
    cap_Button_Skip_All,
    cap_Button_Retry,
    cap_Copy_Into_Failed,
    cap_Copy_File_Failed,
    cap_Copy_Cancelled,
    cap_Copied_Count,
    cap_Skipped_Count,
    cap_Not_On_Disk,
    cap_And_More,
    cap_Not_Copied,
    cap_Written_As,
    cap_Renamed_Names,
    cap_Browse_Image,
    cap_Image_Files,
    cap_All_Files,
    cap_Browse_Source_Folder,
    cap_Counting_Size,
    cap_English_Built_In,
    cap_Other_Lng_File,
    cap_Medium_USB_Stick,
    cap_Medium_Hard_Disk,
    cap_Medium_Folder,
    cap_Medium_Image,
    cap_Empty_Hint,
    cap_Empty_Hint_Button,
    cap_Unknown_Error,
    cap_No_File_Name,
    cap_Disk_Not_Mounted,
    cap_No_Desktop_Folder,
    cap_Text_Files,
    cap_Wait_For_Search,
    cap_Changes_Caption,
    cap_Changes_Title,
    cap_Changes_Comparing,
    cap_Changes_None,
    cap_Changes_Added,
    cap_Changes_Removed,
    cap_Changes_Changed,
    cap_Changes_Moved,
    cap_Changes_Unchanged,
    cap_Change_Added,
    cap_Change_Removed,
    cap_Change_Changed,
    cap_Change_Moved,
    cap_Changes_Column_Change,
    cap_Changes_Column_Path,
    cap_Changes_Column_Size,
    cap_Changes_Column_Date,
    cap_Changes_Column_Before,
    cap_Button_Store,
    cap_Export_Caption,
    cap_Export_Progress,
    cap_Export_Csv_Files,
    cap_Export_Json_Files,
    cap_Export_Damaged,
    cap_Reading_Checksums,
    cap_Unreadable_Files,
    cap_Unreadable_At,
    cap_Archives_Not_Whole,
    cap_Archive_Left_As_File,
    cap_Verify_Caption,
    cap_Verify_Disk,
    cap_Verify_Source,
    cap_Verify_Store,
    cap_Verify_Store_Hint,
    cap_Verify_Has_Checksums,
    cap_Verify_Without_Checksums,
    cap_Verify_Progress,
    cap_Verify_Title,
    cap_Verify_Counts,
    cap_Verify_All_Same,
    cap_Verify_Stored,
    cap_Verify_Changed,
    cap_Verify_Missing,
    cap_Verify_Unreadable,
    cap_Verify_New,
    cap_Verify_At_Byte,
    cap_Column_Detail,
    cap_Button_Save_As,
    cap_Button_Close,
    cap_Button_OK,
    cap_Dupes_Caption,
    cap_Dupes_Scope,
    cap_Dupes_All,
    cap_Dupes_Group,
    cap_Dupes_Disk,
    cap_Dupes_Min_Size,
    cap_Dupes_Progress,
    cap_Dupes_Set,
    cap_Dupes_Rule_Checksum,
    cap_Dupes_Rule_Name,
    cap_Dupes_Count,
    cap_Dupes_None,
    cap_Dupes_Column_File,
    cap_Dupes_Column_Disk,
    cap_Button_Go_To,
    cap_Verify_Cannot_Read,
    cap_Verify_Untrusted,
    cap_Archive_Type,
    cap_Selected_Archive_Title,
    cap_Archive_Packed,
    cap_Archive_Unpacked,
    cap_Archive_Note,
    cap_Archive_Cut,
    cap_Archive_Encrypted,
    cap_Archive_Depth,
    cap_In_Archive,
    cap_Files_In_Archives,
    cap_Files_In_Archives_Value,
    cap_Report_Col_Archive_Files,
    Cap_Count
};

enum TErr_Id {
    err_Need_CD_Path,
    err_CANT_Delete_CD,
    err_FAIL_Delete_CD,
    err_Cant_Write_On_Disk,
    err_BAD_Archive,
    Err_Count
};

enum TMsg_Id {
    msg_Nothing_Found,
    msg_Date_Max_CANT_by_Most_Min,
    msg_Copy_File_Complete,
    msg_Confirm_MoveDisk_To_Group,
    msg_Disk_Name_Required,
    msg_Confirm_Delete_Group,
    msg_Confirm_Delete_Disk,
    msg_Warning_Update_Disk,
    msg_Lng_File_Loaded,
    msg_Repair_Needed,
    msg_Repair_More,
    msg_Repair_Question,
    msg_Archive_Restored,
    msg_No_Optical_Drive,
    Msg_Count
};

// The table entries themselves (key and English default).
const TTxtRes_Record& Cap_Entry(TCap_Id id);
const TTxtRes_Record& Err_Entry(TErr_Id id);
const TTxtRes_Record& Msg_Entry(TMsg_Id id);

// The entry's text from the open language file when it gives a non-empty one, else the default.
std::string Cap_Text(TCap_Id id);
std::string Err_Text(TErr_Id id);
std::string Msg_Text(TMsg_Id id);

// ---- Safe formatting of message texts ------------------------------------------------

// A text's placeholders did not match the values given; what() says how.
class TFormat_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value for a placeholder: an integer for %d, a text for %s.
class TFormat_Arg {
public:
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TFormat_Arg(T value)
        : Value(static_cast<int64_t>(value)) {}
    TFormat_Arg(const std::string& value) : Value(value) {}
    TFormat_Arg(std::string&& value) : Value(std::move(value)) {}
    TFormat_Arg(const char* value) : Value(std::string(value ? value : "")) {}

    bool Is_Integer() const { return std::holds_alternative<int64_t>(Value); }
    int64_t Integer() const { return std::get<int64_t>(Value); }
    const std::string& Text() const { return std::get<std::string>(Value); }

private:
    std::variant<int64_t, std::string> Value;
};

// The kinds of a text's placeholders in order ("sd" for "%s ... %d"); nothing when the text holds
// a placeholder that Format_Text refuses. A language file's text is used only when this equals the
// default's.
std::optional<std::string> Placeholders(const std::string& text);

// Fills %s and %d in order and turns %% into %. Any other placeholder, a value of the wrong
// kind, or more or fewer values than placeholders throws TFormat_Error.
std::string Format_Text(const std::string& format, std::initializer_list<TFormat_Arg> args);

// ---- Formats of numbers and dates ----------------------------------------------------

struct TFormat_Settings {
    std::string Thousand_Separator = ",";
    std::string Decimal_Separator = ".";
    std::string Date_Separator = "/";
    std::string Time_Separator = ":";
    bool operator==(const TFormat_Settings&) const = default;
};

// The separators of the user's locale (LC_ALL, LC_NUMERIC, LC_TIME, LANG); the defaults
// above for the C and POSIX locales or when the locale cannot be had.
TFormat_Settings Format_Settings_From_Locale();
// In use by every formatter below; taken from the locale on first use unless set before.
const TFormat_Settings& Format_Settings();
void Set_Format_Settings(const TFormat_Settings& settings);

// Whole megabytes (cut toward zero), no separators: "700 Mb".
std::string Size_Mb_Str(int64_t bytes);
// Two decimals with a unit: " bytes", " Kb", " Mb", " Gb", and " Tb" beyond 1024 Gb.
std::string Size_Auto_Str(double bytes);
// Whole kilobytes with thousands separators; a non-empty size never shows as 0 Kb.
std::string Size_Kb_Str(int64_t bytes);
std::string Size_Kb_Str(double bytes);
template <std::integral T>
requires(!std::same_as<T, int64_t>) std::string Size_Kb_Str(T bytes) {
    return Size_Kb_Str(static_cast<int64_t>(bytes));
}
// dd/mm/yyyy hh:mm with the date and time separators; the time left out at exactly midnight.
std::string Date_Time_Str(TDateTime value);
// Rounded to a whole number, with thousands separators.
std::string Number_Str(double value);

// Every two-character sequence backslash n becomes CR LF, in place (same length).
void Expand_Line_Breaks(std::string& text);
// The default description of a newly added disk: cap_New_Disk_Descript with the name and date.
std::string New_Disk_Descript(const std::string& name, const std::string& date_str);

} // namespace zavrin
