/*
 * Supplies the program's message texts and formats the numbers, sizes and dates that go into them.
 * Cap_Text, Err_Text and Msg_Text take the default from a table and let Lookup prefer the open
 * language file's text when its placeholders agree; Format_Text then fills in the values. The size
 * and number functions pass through Format_Fixed or Group_Digits, except Size_Mb_Str, which writes
 * plain digits. Separators come from one shared G_Settings, filled from the user's locale at first
 * use unless Set_Format_Settings was called earlier.
 */
#include "app/U_CD_Messages.h"

#include "app/U_CD_Interface.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>

namespace zavrin {
namespace {

// Cap_Entry and Cap_Text index this table directly by TCap_Id, so the rows must stand in the order
// of the ids; a row put in the wrong place shifts the texts of all ids behind it. Too many rows do
// not compile, but too few do, and leave blank records at the end. The comma that ends keys such
// as "cap_Folder_Size," belongs to the key and must match the language files. "\\n" in a text is a
// backslash and an n, two characters, and becomes a line break only where Expand_Line_Breaks is
// applied.
const TTxtRes_Record Cap_Table[Cap_Count] = {
    {"cap_Found_Count", "Found %d object(s)"},
    {"cap_No_Drive", "no drive"},
    {"cap_No_Disk", "no disk"},
    {"cap_New_Disk", "disk is new"},
    {"cap_Update_Disk", "disk is already in base"},
    {"cap_Button_New_Disk", "&Add to base"},
    {"cap_Button_Update_Disk", "&Update in base"},
    {"cap_New_Folder_Name", "Common"},
    {"cap_Need_Another_Disk", "Need another disk"},
    {"cap_Folder_Type", "Folder"},
    {"cap_Disk_Type", "Disk"},
    {"cap_Group_Disk_Count_Title", "disks:"},
    {"cap_Group_Disks_Size_Title", "size:"},
    {"cap_Group_Create_Date_Title", "created:"},
    {"cap_Volume_Label", "label:"},
    {"cap_CDType", "type:"},
    {"cap_Used_Size", "size:"},
    {"cap_Free_Space", "free:"},
    {"cap_Disk_Adding_Date", "added:"},
    {"cap_Folder_Create_Date", "created:"},
    {"cap_Folder_Size,", "size:"},
    {"cap_Folder_Sub_Folders,", "sub folders:"},
    {"cap_Folder_Sub_Files,", "sub files:"},
    {"cap_New_Disk_Descript", "disk %s \\nloaded %s"},
    {"cap_File_Without_Type", "File \"%s\""},
    {"cap_Search_For", "Search for: \"%s\" in %s"},
    {"cap_Search_By_All_Groups", "All groups"},
    {"cap_Selected_Count", "Selected: %s objects, total size: %s"},
    {"cap_Browse_Folder", "Browse folder for copy"},
    {"cap_DiskoMetr", "disk: %d of %d"},
    {"cap_File_Size_Title", "size:"},
    {"cap_File_Type_Title", "type:"},
    {"cap_File_Date_Title", "created:"},
    {"cap_Selected_Group_Title", "group:"},
    {"cap_Selected_Disk_Title", "disk:"},
    {"cap_Selected_Folder_Title", "folder:"},
    {"cap_Selected_File_Title", "file:"},
    {"cap_Selected_Objects_Title", "group of objects:"},
    {"cap_Objects_Count", "objects count:"},
    {"cap_Objects_Size", "objects size:"},
    {"cap_Status_For_Objects", "Objects: %d Size: %s"},
    {"cap_Search_all", "Look in:"},
    {"cap_Search_in_group", "Look in group:"},
    {"cap_Search_in_disk", "Look in disk:"},
    {"cap_New_Group_Caption", "Enter new group name"},
    {"cap_New_Group_Label", "New group name"},
    {"cap_Confirm_Caption", "Confirmation required!"},
    {"cap_Confirm_Group_Delete_Caption", "Confirm group delete"},
    {"cap_Confirm_Disk_Delete_Caption", "Confirm disk delete"},
    {"cap_Report_Title", "Report generated at %s by Zavrin (Zavrin disk cataloguer, 2026)"},
    {"cap_Report_Col_Group_Name", "Group"},
    {"cap_Report_Col_Disk_Name", "Disk"},
    {"cap_Report_Col_VolumeLabel", "Disk label"},
    {"cap_Report_Col_Disk_Size", "Disk size"},
    {"cap_Add_Disk_Progress_Caption", "Reading a disk"},
    {"cap_Archiving_Progress_Caption", "Creating archive"},
    {"cap_Archiving_Progress", "Please wait while Zavrin is creating the database archive"},
    // Restoring runs behind the progress window too, so that a large catalogue never looks frozen.
    {"cap_Restoring_Progress_Caption", "Restoring archive"},
    {"cap_Restoring_Progress", "Please wait while Zavrin is restoring the database from the archive"},
    // Column titles of the file list and the hit list, and the quick info's header.
    {"cap_Col_Name", "Name"},
    {"cap_Col_Size", "Size"},
    {"cap_Col_Type", "Type"},
    {"cap_Col_Date", "Date"},
    {"cap_Col_Path", "Path"},
    {"cap_Quick_Info", "Quick Info"},
    {"cap_File_Type_Name", "File"},
    // The scan's progress window.
    {"cap_Scan_Folders", "Folders: %s"},
    {"cap_Scan_Files", "Files: %s"},
    {"cap_Scan_Time_Left", "Time left: %s"},
    {"cap_Scan_Estimating", "estimating..."},
    {"cap_Scan_Counting", "Counting the files to read..."},
    {"cap_Seconds", "%d s"},
    {"cap_Minutes_Seconds", "%d min %d s"},
    {"cap_Hours_Minutes", "%d h %d min"},
    {"cap_Button_Cancel", "&Cancel"},
    // The copy's progress window, its questions and its summary.
    {"cap_Copy_Progress_Caption", "Copying"},
    {"cap_Copy_To_Caption", "Copying to %s"},
    {"cap_Copy_Progress", "%s of %s files, %s of %s"},
    {"cap_Overwrite_Exists", "The file \"%s\" already exists in \"%s\"."},
    {"cap_Overwrite_Existing", "Existing: %s, %s"},
    {"cap_Overwrite_From_Disk", "From the disk: %s, %s"},
    {"cap_Overwrite_Question", "Replace it?"},
    {"cap_Button_Replace", "&Replace"},
    {"cap_Button_Replace_All", "Replace &all"},
    {"cap_Button_Skip", "&Skip"},
    {"cap_Button_Skip_All", "S&kip all"},
    {"cap_Button_Retry", "&Retry"},
    {"cap_Copy_Into_Failed", "Cannot copy into the folder:"},
    {"cap_Copy_File_Failed", "Cannot copy \"%s\":"},
    {"cap_Copy_Cancelled", "Copying cancelled."},
    {"cap_Copied_Count", "Copied: %s file(s), %s"},
    {"cap_Skipped_Count", "Skipped: %s file(s)"},
    {"cap_Not_On_Disk", "%s: not on the disk"},
    {"cap_And_More", "and %d more"},
    {"cap_Not_Copied", "Not copied:"},
    {"cap_Written_As", "%s: written as %s"},
    {"cap_Renamed_Names", "Names that are no file names here:"},
    // The add-disk dialog's choosers of an image and a folder.
    {"cap_Browse_Image", "Disc image"},
    {"cap_Image_Files", "Disc images"},
    {"cap_All_Files", "All files"},
    {"cap_Browse_Source_Folder", "Folder to catalogue as a disk"},
    {"cap_Counting_Size", "counting\u2026"},
    // The language choice's way back to the texts the program is written in.
    {"cap_English_Built_In", "English (built in)"},
    {"cap_Other_Lng_File", "&Other file..."},
    // What a disk was read from, beyond the disc of the media-type table.
    {"cap_Medium_USB_Stick", "USB stick"},
    {"cap_Medium_Hard_Disk", "Hard disk"},
    {"cap_Medium_Folder", "Folder"},
    {"cap_Medium_Image", "Image"},
    // What an empty catalogue shows in the file list.
    {"cap_Empty_Hint", "No disks yet. Add a CD, a USB stick or a folder:"},
    {"cap_Empty_Hint_Button", "&Add disk..."},
    // What the window says of a failure it cannot name, and the copy's and the report's own words.
    {"cap_Unknown_Error", "Unknown error"},
    {"cap_No_File_Name", "The name \"%s\" is no file name here."},
    {"cap_Disk_Not_Mounted", "The disk is not mounted; mount it to open its folders."},
    {"cap_No_Desktop_Folder", "There is no desktop folder (%s)"},
    {"cap_Text_Files", "Text files"},
    // The hint of a command that waits while a search reads the tables.
    {"cap_Wait_For_Search", "Not while a search runs: stop it or wait until it ends"},
    // The change list shown before an updated disk is stored.
    {"cap_Changes_Caption", "Changes on the disk"},
    {"cap_Changes_Title", "What changed on \"%s\" since it was last read:"},
    {"cap_Changes_Comparing", "Comparing what was read with the catalogued disk"},
    {"cap_Changes_None", "Nothing changed: no file or folder was added, removed, changed or moved."},
    {"cap_Changes_Added", "Added: %s file(s), %s folder(s), %s"},
    {"cap_Changes_Removed", "Removed: %s file(s), %s folder(s), %s"},
    {"cap_Changes_Changed", "Changed: %s file(s), %s"},
    {"cap_Changes_Moved", "Moved: %s file(s), %s folder(s), %s"},
    {"cap_Changes_Unchanged", "Unchanged: %s file(s), %s folder(s)"},
    {"cap_Change_Added", "added"},
    {"cap_Change_Removed", "removed"},
    {"cap_Change_Changed", "changed"},
    {"cap_Change_Moved", "moved"},
    {"cap_Changes_Column_Change", "Change"},
    {"cap_Changes_Column_Path", "Path"},
    {"cap_Changes_Column_Size", "Size"},
    {"cap_Changes_Column_Date", "Date"},
    {"cap_Changes_Column_Before", "Before"},
    {"cap_Button_Store", "&Store"},
    // Export of the catalogue, a group, a disk or the hits.
    {"cap_Export_Caption", "Export"},
    {"cap_Export_Progress", "Please wait while Zavrin exports the catalogue"},
    {"cap_Export_Csv_Files", "CSV, comma-separated (*.csv)"},
    {"cap_Export_Json_Files", "JSON Lines (*.jsonl)"},
    {"cap_Export_Damaged",
     "Some tables could not be read whole; what they hold up to the damage was exported:\\n%s"},
    // Checksums of the files' content while a disk is added.
    {"cap_Reading_Checksums", "Reading the files' content"},
    {"cap_Unreadable_Files", "These files could not be read; they are catalogued without checksums:"},
    {"cap_Unreadable_At", "%s: %s at byte %s"},
    // Archives on a disk just read that were not listed whole.
    {"cap_Archives_Not_Whole", "These archives were not listed whole:"},
    {"cap_Archive_Left_As_File", "too large to list: kept as a file"},
    // Verifying a disk against its medium, and the duplicates across disks.
    {"cap_Verify_Caption", "Verify disk"},
    {"cap_Verify_Disk", "Disk: %s"},
    {"cap_Verify_Source", "&Source:"},
    {"cap_Verify_Store", "S&tore checksums"},
    {"cap_Verify_Store_Hint", "Read the content of every file and store its checksum: the disk has none yet"},
    {"cap_Verify_Has_Checksums", "The disk has checksums already"},
    {"cap_Verify_Without_Checksums",
     "The disk has no checksums: files are compared by size and modification time"},
    {"cap_Verify_Progress", "Reading the medium"},
    {"cap_Verify_Title", "Verify \"%s\""},
    {"cap_Verify_Counts", "%s files: %s as catalogued, %s changed, %s missing, %s unreadable, %s new"},
    {"cap_Verify_All_Same", "Everything on the medium is as catalogued."},
    {"cap_Verify_Stored", "%s checksums stored."},
    {"cap_Verify_Changed", "changed"},
    {"cap_Verify_Missing", "missing"},
    {"cap_Verify_Unreadable", "unreadable"},
    {"cap_Verify_New", "new"},
    {"cap_Verify_At_Byte", "%s at byte %s"},
    {"cap_Column_Detail", "Detail"},
    {"cap_Button_Save_As", "&Save..."},
    {"cap_Button_Close", "&Close"},
    {"cap_Button_OK", "&OK"},
    {"cap_Dupes_Caption", "Find duplicates"},
    {"cap_Dupes_Scope", "Look in"},
    {"cap_Dupes_All", "&All groups"},
    {"cap_Dupes_Group", "Selected &group: %s"},
    {"cap_Dupes_Disk", "Selected &disk: %s"},
    {"cap_Dupes_Min_Size", "&Minimum size (KB):"},
    {"cap_Dupes_Progress", "Please wait while Zavrin looks for duplicates"},
    {"cap_Dupes_Set", "%s copies of %s, %s wasted (%s)"},
    {"cap_Dupes_Rule_Checksum", "same checksum"},
    {"cap_Dupes_Rule_Name", "same name, size and date"},
    {"cap_Dupes_Count", "%s sets of duplicates, %s wasted"},
    {"cap_Dupes_None", "No duplicates found."},
    {"cap_Dupes_Column_File", "File"},
    {"cap_Dupes_Column_Disk", "Disk"},
    {"cap_Button_Go_To", "&Go to"},
    {"cap_Verify_Cannot_Read", "The medium at %s cannot be read: %s"},
    {"cap_Verify_Untrusted", "%s: %s; its checksums are not used"},
    // What the window says of archives on a disk and of their members.
    {"cap_Archive_Type", "Archive"},
    {"cap_Selected_Archive_Title", "archive:"},
    {"cap_Archive_Packed", "packed:"},
    {"cap_Archive_Unpacked", "unpacked:"},
    {"cap_Archive_Note", "note:"},
    {"cap_Archive_Cut", "listed in part"},
    {"cap_Archive_Encrypted", "encrypted"},
    {"cap_Archive_Depth", "archives inside not listed"},
    {"cap_In_Archive", "in archive:"},
    {"cap_Files_In_Archives", "files in archives:"},
    {"cap_Files_In_Archives_Value", "%s (%s)"},
    {"cap_Report_Col_Archive_Files", "Files in archives"},
};

// Indexed by TErr_Id under the same rule of order as Cap_Table. Changing the placeholders of a
// default here makes Lookup drop the translations that still have the old ones.
const TTxtRes_Record Err_Table[Err_Count] = {
    {"err_Need_CD_Path", "Path to CD required!"},
    {"err_CANT_Delete_CD", "Can't delete CD"},
    {"err_FAIL_Delete_CD", "Deleting the CD failed! CD info lost!"},
    {"err_Cant_Write_On_Disk", "Can't write on disk!"},
    {"err_BAD_Archive", "File \"%s\" is not a Zavrin archive, or the file is corrupted!"},
};

// Indexed by TMsg_Id, in the order of the ids. Neighbouring string literals without a comma
// between them are joined into one text, as in msg_Repair_Question; a comma slipped in there would
// split the record.
const TTxtRes_Record Msg_Table[Msg_Count] = {
    {"msg_Nothing_Found", "Nothing found!"},
    {"msg_Date_Max_CANT_by_Most_Min", "Wrong period!"},
    {"msg_Copy_File_Complete", "Copying complete!"},
    {"msg_Confirm_MoveDisk_To_Group", "Move \"%s\" to group \"%s\"?"},
    {"msg_Disk_Name_Required", "Disk name required!"},
    {"msg_Confirm_Delete_Group", "Are you sure you want to delete the group \"%s\"?"},
    {"msg_Confirm_Delete_Disk", "Are you sure you want to delete the disk \"%s\"?"},
    {"msg_Warning_Update_Disk", "Disk \"%s\" is already in base! Update?"},
    {"msg_Lng_File_Loaded", "The interface \"%s\" is loaded successfully"},
    {"msg_Repair_Needed", "The catalogue needs repair:"},
    {"msg_Repair_More", "... and %d more"},
    {"msg_Repair_Question",
     "Repair it now? Damaged files are kept as copies, and table files of no disk come "
     "back as disks in the group \"%s\"."},
    {"msg_Archive_Restored", "Restored %s disk(s) with %s file(s) from the archive of %s."},
    {"msg_No_Optical_Drive", "There is no optical drive whose door could be opened."},
};

// Gives the language file's text only when it is not empty and has the same placeholder kinds in
// the same order as the default. For "Found %d object(s)" the kinds are "d", so a translation with
// "%s", or with no placeholder, is passed over. Callers can thus fill in any text returned here
// with the values that the default takes. With no language file open the value is empty and the
// default is returned.
std::string Lookup(const char* section, const TTxtRes_Record& entry) {
    std::string value;
    try {
        value = Lng_Value(section, entry.Key);
    } catch (...) {
        // A language file that fails to read simply gives the default.
        value.clear();
    }
    // A translation whose placeholders differ from the default's would fail or garble its message
    // when filled in; the default text says the right thing instead.
    if (value.empty() || Placeholders(value) != Placeholders(entry.Text)) return entry.Text;
    return value;
}

// ---- numbers ----

std::string Group_Digits(const std::string& digits) {
    // The separator is a string and not a char because in UTF-8 it can take several bytes, as a
    // no-break space does.
    const std::string& sep = Format_Settings().Thousand_Separator;
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * sep.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, so that groups form from the right: "1234567" gets a
        // separator before index 1 (6 left) and index 4 (3 left), giving 1,234,567 with "," as the
        // separator. The text must hold digits only, since a sign would be counted as one of them.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// value rounded to `decimals` places (half away from zero), grouped, with the decimal separator.
std::string Format_Fixed(double value, int decimals) {
    // Infinity and NaN have no digits to group, and converting them to an integer below would be
    // undefined, so they are returned as printf writes them.
    if (!std::isfinite(value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%f", value);
        return buf;
    }
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string int_part, frac_part;
    bool negative = false;
    // Scaling first turns the rounding into one to a whole number: 3.05 with 2 decimals becomes
    // 305.
    const double scaled = std::round(value * scale);
    // Below 2^53, about 9.007e15, a double holds whole numbers exactly and they fit an int64_t, so
    // the digits can be split by integer arithmetic. Larger values, and products that overflowed
    // to infinity, take the other branch.
    if (std::fabs(scaled) < 9e15) {
        const int64_t r = static_cast<int64_t>(scaled);
        // The sign is taken after rounding, so -0.004 with 2 decimals gives r = 0 and prints as
        // 0.00, without a minus.
        negative = r < 0;
        const uint64_t a = negative ? static_cast<uint64_t>(-r) : static_cast<uint64_t>(r);
        const uint64_t s = static_cast<uint64_t>(scale);
        int_part = std::to_string(a / s);
        if (decimals > 0) {
            frac_part = std::to_string(a % s);
            // Restores the leading zeros that the remainder lost: 305 % 100 is 5, which has to
            // become "05" to read 3.05 and not 3.5.
            frac_part.insert(0, static_cast<size_t>(decimals) - frac_part.size(), '0');
        }
    } else {
        // Room for the largest double, which has 309 digits before the point, along with the few
        // decimals that the callers ask for.
        char buf[512];
        // Prints the value itself and not the scaled one, which may have become infinite. The sign
        // is left out here and kept in negative, so that int_part holds digits only.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
        const std::string text = buf;
        const size_t dot = text.find('.');
        int_part = text.substr(0, dot);
        if (dot != std::string::npos) frac_part = text.substr(dot + 1);
        negative = value < 0;
    }
    std::string out = negative ? "-" : "";
    out += Group_Digits(int_part);
    // The fraction is not grouped. With decimals = 0 it is empty and the decimal separator is left
    // out as well.
    if (!frac_part.empty()) out += Format_Settings().Decimal_Separator + frac_part;
    return out;
}

// ---- locale ----

std::string To_Utf8(wchar_t wc) {
    const uint32_t c = static_cast<uint32_t>(wc);
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The first character after the leading digits of a date or time the locale writes.
std::optional<wchar_t> Separator_Of(const std::locale& loc, const wchar_t* format, const std::tm& tm) {
    std::wostringstream out;
    out.imbue(loc);
    out << std::put_time(&tm, format);
    const std::wstring text = out.str();
    size_t i = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
    if (i == 0 || i >= text.size()) return std::nullopt;
    const wchar_t c = text[i];
    // A blank or a letter after the number belongs to a format with words or units, which has no
    // separator that could stand between plain numbers.
    if (c == L' ' || std::isalnum(c, loc)) return std::nullopt;
    return c;
}

// Empty until Format_Settings or Set_Format_Settings first fills it; nothing resets it afterwards.
std::optional<TFormat_Settings> G_Settings;

} // namespace

// The three entry functions return the built-in record, whatever language file is open, which is
// what a check against the defaults needs. The id must lie below the table's count, as it is used
// as the index unchecked.
const TTxtRes_Record& Cap_Entry(TCap_Id id) {
    return Cap_Table[id];
}
const TTxtRes_Record& Err_Entry(TErr_Id id) {
    return Err_Table[id];
}
const TTxtRes_Record& Msg_Entry(TMsg_Id id) {
    return Msg_Table[id];
}

// The language file is asked at each call, so a file opened or closed in between takes effect with
// the next text fetched.
std::string Cap_Text(TCap_Id id) {
    return Lookup("Cap", Cap_Table[id]);
}
std::string Err_Text(TErr_Id id) {
    return Lookup("Err", Err_Table[id]);
}
std::string Msg_Text(TMsg_Id id) {
    return Lookup("Msg", Msg_Table[id]);
}

// Lists the placeholder kinds in order of appearance: "disk: %d of %d" gives "dd", and a text
// without placeholders gives an empty string. No value means that Format_Text would throw on this
// text, as for "100%" or "%5d". Both functions have to accept the same forms, because Lookup
// relies on this one to keep out texts that cannot be filled in.
std::optional<std::string> Placeholders(const std::string& text) {
    std::string kinds;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 >= text.size()) return std::nullopt;
        // Steps past the character after the percent sign, so that "%%s" is read as a literal
        // percent sign followed by an s and not as a placeholder.
        const char kind = text[++i];
        if (kind == '%') continue;
        if (kind != 's' && kind != 'd') return std::nullopt;
        kinds += kind;
    }
    return kinds;
}

// Fills the placeholders from left to right and insists on an exact match: a wrong kind, a missing
// value, a value left over or an unsupported placeholder throws TFormat_Error. Only the format is
// scanned, so a percent sign inside a value, such as a file named "50%s", goes into the result as
// it is.
std::string Format_Text(const std::string& format, std::initializer_list<TFormat_Arg> args) {
    std::string out;
    out.reserve(format.size() + 32);
    auto arg = args.begin();
    size_t placeholders = 0;
    // Builds the exception and leaves the throwing to the caller; the message quotes the whole
    // format, so that the faulty text can be found.
    auto fail = [&](const std::string& why) -> TFormat_Error {
        return TFormat_Error("Format \"" + format + "\": " + why);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 >= format.size()) throw fail("a lone % at the end");
        const char kind = format[++i];
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (kind != 's' && kind != 'd')
            throw fail(std::string("unsupported placeholder %") + kind + " (only %s, %d and %% are allowed)");
        // Counted before the check for a value, so that the message numbers the placeholders from
        // 1.
        ++placeholders;
        if (arg == args.end())
            throw fail("placeholder " + std::to_string(placeholders) + " has no value (" +
                       std::to_string(args.size()) + " given)");
        // Values are not converted between kinds: %d takes only an integer and %s only a text.
        // That is why counts already grouped by Number_Str need %s in their message.
        if (kind == 'd') {
            if (!arg->Is_Integer())
                throw fail("placeholder " + std::to_string(placeholders) + " is %d but the value is a text");
            out += std::to_string(arg->Integer());
        } else {
            if (arg->Is_Integer())
                throw fail("placeholder " + std::to_string(placeholders) +
                           " is %s but the value is a number");
            out += arg->Text();
        }
        ++arg;
    }
    // Values left over are an error too; otherwise a text that lost a placeholder would drop a
    // value silently.
    if (arg != args.end())
        throw fail(std::to_string(placeholders) + " placeholder(s) but " + std::to_string(args.size()) +
                   " values given");
    return out;
}

// Starts from the default settings and replaces each separator only where the locale gives a
// usable one.
TFormat_Settings Format_Settings_From_Locale() {
    TFormat_Settings result;
    try {
        // The empty name selects the locale of the user's environment. The constructor throws
        // std::runtime_error when that locale is not installed, which the handler below catches.
        const std::locale loc("");
        const std::string name = loc.name();
        // The plain C locale states no preference of a user, so the default separators stay in
        // place of its own.
        if (name == "C" || name == "POSIX") return result;
        const auto& punct = std::use_facet<std::numpunct<wchar_t>>(loc);
        result.Decimal_Separator = To_Utf8(punct.decimal_point());
        const std::string grouping = punct.grouping();
        // A locale that does not group digits has an empty grouping or a first group size that is
        // not positive, and the default separator is then kept. Only the separator is taken from
        // the locale; Group_Digits forms groups of three in any case.
        if (!grouping.empty() && grouping[0] > 0 && punct.thousands_sep() != L'\0')
            result.Thousand_Separator = To_Utf8(punct.thousands_sep());
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so this is 31 December 2003, 23:58:59. Day,
        // month and hour have two digits each, so no locale has to pad the first number with a
        // blank, which would hide the separator from Separator_Of.
        tm.tm_year = 2003 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 58;
        tm.tm_sec = 59;
        if (auto sep = Separator_Of(loc, L"%x", tm)) result.Date_Separator = To_Utf8(*sep);
        if (auto sep = Separator_Of(loc, L"%X", tm)) result.Time_Separator = To_Utf8(*sep);
    } catch (const std::exception&) {
        // An unknown or broken locale setting: keep the defaults.
    }
    return result;
}

const TFormat_Settings& Format_Settings() {
    // Taken once, safely even when the first use comes from a worker thread.
    static const bool taken = [] {
        // Settings given through Set_Format_Settings before the first use are kept, and the locale
        // is not read at all.
        if (!G_Settings) G_Settings = Format_Settings_From_Locale();
        return true;
    }();
    (void)taken;
    return *G_Settings;
}

void Set_Format_Settings(const TFormat_Settings& settings) {
    // References handed out by Format_Settings stay valid and show the new values, because the
    // stored object is assigned and not replaced. No lock guards it, so it must not be called
    // while another thread may be formatting.
    G_Settings = settings;
}

std::string Size_Mb_Str(int64_t bytes) {
    // Integer division drops the remainder: 1572864 bytes, one and a half megabytes, gives "1 Mb",
    // and anything below 1048576 gives "0 Mb".
    return std::to_string(bytes / 1024 / 1024) + " Mb";
}

std::string Size_Auto_Str(double bytes) {
    static const char* const units[] = {" bytes", " Kb", " Mb", " Gb", " Tb"};
    double x = bytes;
    int n = 0;
    // The comparison is strict, so exactly 1024 stays in the smaller unit and gives 1,024.00
    // bytes, while 1536 becomes 1.50 Kb. The limit on n keeps the index inside the five units;
    // larger sizes stay in Tb with a growing number.
    while (x > 1024 && n < 4) {
        x /= 1024;
        ++n;
    }
    return Format_Fixed(x, 2) + units[n];
}

std::string Size_Kb_Str(int64_t bytes) {
    int64_t k = bytes / 1024;
    // A file that is not empty never shows as 0 Kb: 1 to 1023 bytes count as 1. Above that the
    // size is rounded down, so 2047 bytes is 1 Kb as well.
    if (k == 0 && bytes > 0) k = 1;
    // The digits are made without the sign, because Group_Digits would count the minus as a digit
    // and turn -123456 into "-,123,456". The minus is put in front afterwards.
    const std::string digits = std::to_string(k < 0 ? -static_cast<uint64_t>(k) : static_cast<uint64_t>(k));
    return (k < 0 ? "-" : "") + Group_Digits(digits) + " Kb";
}

std::string Size_Kb_Str(double bytes) {
    // Cut to a whole number here so that Format_Fixed has nothing left to round: 1600 bytes is
    // 1.56 Kb and gives 1, as in the integer overload, and not 2.
    double k = std::trunc(bytes / 1024);
    if (k == 0 && bytes > 0) k = 1;
    return Format_Fixed(k, 0) + " Kb";
}

// Writes day, month and year in this fixed order; the locale decides only the separators. With "."
// and ":" a result looks like 31.12.2003 23:58. A value that Is_Valid_Date_Time rejects gives an
// empty string and is never decoded.
std::string Date_Time_Str(TDateTime value) {
    if (!Is_Valid_Date_Time(value)) return {};
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    const TFormat_Settings& fs = Format_Settings();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", d);
    std::string out = buf + fs.Date_Separator;
    std::snprintf(buf, sizeof buf, "%02d", m);
    out += buf + fs.Date_Separator;
    std::snprintf(buf, sizeof buf, "%04d", y);
    out += buf;
    // The time is left out at exact midnight, the value of a date without a time. Seconds and
    // milliseconds count in this test although they are not shown, so half a minute past midnight
    // prints 00:00.
    if (h != 0 || n != 0 || s != 0 || ms != 0) {
        std::snprintf(buf, sizeof buf, " %02d", h);
        out += buf + fs.Time_Separator;
        std::snprintf(buf, sizeof buf, "%02d", n);
        out += buf;
    }
    return out;
}

std::string Number_Str(double value) {
    // Rounds to a whole number, halves away from zero, and groups the digits: 1234.5 gives 1,235
    // with "," as the separator.
    return Format_Fixed(value, 0);
}

// Replaces each backslash followed by n with CR LF, in place; both are two characters, so the
// length and the later positions do not change. The pair cannot be escaped, so this must run only
// on texts where it always means a line break.
void Expand_Line_Breaks(std::string& text) {
    // Written as i + 1 < size() because size() - 1 would wrap around to a huge number for an empty
    // text.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'n') {
            text[i] = '\r';
            text[++i] = '\n';
        }
    }
}

std::string New_Disk_Descript(const std::string& name, const std::string& date_str) {
    // Line breaks are expanded in the template before filling it, so a name that happens to
    // hold a backslash and n stays as it is.
    std::string format = Cap_Text(cap_New_Disk_Descript);
    Expand_Line_Breaks(format);
    // The default template has two %s, and Lookup passes only translations with the same two, so
    // the count and kinds of these values always fit. Name comes first and date second, in a
    // translation as well.
    return Format_Text(format, {name, date_str});
}

} // namespace zavrin
