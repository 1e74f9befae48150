#pragma once
// INI files as the program has always read them (the semantics of the Windows profile
// functions): section and key names compared without regard to ASCII case, blanks around a
// value dropped and one pair of enclosing quotes removed, a missing file or key reading as
// the default, and every write going to the file at once with every other line kept.
// Also the settings file of the program and one read and one write per setting.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zavrin {

// Longest value handed out by a read, in bytes; a longer one is cut (never inside a character).
inline constexpr size_t Ini_Max_Value_Length = 2047;

// A write that could not reach the file; what() is "Unable to write to " + the file's name.
class TIni_Write_Error : public std::runtime_error {
public:
    explicit TIni_Write_Error(const std::string& file_name);
};

using TIni_Pairs = std::vector<std::pair<std::string, std::string>>;

// One INI file on disk. Nothing is cached: every read looks at the file as it is now.
class TIni_File {
public:
    explicit TIni_File(std::string file_name) : File_Name_(std::move(file_name)) {}
    const std::string& File_Name() const { return File_Name_; }

    // A key present with an empty value reads as empty, not as the default.
    std::string Read_String(const std::string& section, const std::string& key,
                            const std::string& default_value) const;
    // Leading decimal digits with an optional sign, as the profile functions read them:
    // "12abc" reads 12, "0x10" reads 0; no digits at all, or a number outside the
    // 32-bit range, reads as the default.
    int Read_Integer(const std::string& section, const std::string& key, int default_value) const;
    // True for any integer other than 0; a value without digits reads as the default.
    bool Read_Bool(const std::string& section, const std::string& key, bool default_value) const;
    // Key and value of every entry of the section, in file order; comment lines (";")
    // and lines without "=" are left out.
    TIni_Pairs Read_Section_Values(const std::string& section) const;

    // Each write replaces the file at once (atomically); throws TIni_Write_Error when it
    // cannot. A value with blanks at either end, or enclosed in quotes, is written inside
    // quotes so that it reads back unchanged. Names or values holding a line break, and
    // keys holding "=", throw std::invalid_argument.
    void Write_String(const std::string& section, const std::string& key, const std::string& value);
    void Write_Integer(const std::string& section, const std::string& key, int value);
    void Write_Bool(const std::string& section, const std::string& key, bool value);
    // Several entries of one section in one replacement of the file, so that they come all or none.
    void Write_Strings(const std::string& section, const TIni_Pairs& entries);
    // Whether a section of that name stands in the file, with entries or without.
    bool Has_Section(const std::string& section) const;

    // Between Begin_Batch and the matching End_Batch the writes change a copy in memory, which
    // the reads see; End_Batch replaces the file once, when anything changed, and throws
    // TIni_Write_Error when it cannot. Batches nest; the outermost one writes.
    void Begin_Batch();
    void End_Batch();

private:
    struct TBatch;
    std::string File_Name_;
    std::shared_ptr<TBatch> Batch_;
};

// A read-only copy of an INI file taken at one moment, for files read often (language files).
// A missing or unreadable file gives an empty copy.
class TIni_Snapshot {
public:
    TIni_Snapshot() = default;
    static TIni_Snapshot Load(const std::string& file_name);
    static TIni_Snapshot Parse(const std::string& text);
    // False when the key is missing; same rules as TIni_File::Read_String.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;
    // Empty when the key is missing.
    std::string Value(const std::string& section, const std::string& key) const;

    // Section and key of every entry as the file spells them, in file order.
    const std::vector<std::pair<std::string, std::string>>& Names() const { return Names_; }

private:
    std::vector<std::pair<std::string, std::string>> Entries_; // (lower-case "section\nkey", value)
    std::vector<std::pair<std::string, std::string>> Names_;
};

// ---- The settings file ---------------------------------------------------------------

inline constexpr const char* Settings_File_Name = "zavrin.ini";

// The settings file in use; until it is opened every read gives its default and a write
// throws std::logic_error.
void Open_Settings(const std::string& file_name);
void Close_Settings();
bool Settings_Open();

// The settings written in its life go to the file in one replacement, at its end (closing the
// window writes a dozen settings). Finish writes and reports a failure; the destructor writes
// what is left quietly (a settings file that cannot be written was reported already).
class TSettings_Batch {
public:
    TSettings_Batch();
    ~TSettings_Batch();
    TSettings_Batch(const TSettings_Batch&) = delete;
    TSettings_Batch& operator=(const TSettings_Batch&) = delete;
    void Finish();

private:
    bool Open_ = false;
};

std::string Read_Lng_File(); // "Options" "Lng_File", default empty
void Write_Lng_File(const std::string& value);
std::string Read_Language(); // "Options" "Language", default empty
void Write_Language(const std::string& value);
bool Read_Only_CD_Drives(); // "Options" "Only_CD_Drives", default false
void Write_Only_CD_Drives(bool value);
// Whether adding a disk reads every file's content for its checksum.
bool Read_Hash_Files(); // "Options" "Hash_Files", default false
void Write_Hash_Files(bool value);
// Whether adding a disk lists what the archives on it hold, how many archives inside archives
// deep (1: only the archives on the medium), and how many MB of one archive it reads at most.
bool Read_Scan_Archives(); // "Options" "Scan_Archives", default true
void Write_Scan_Archives(bool value);
int Read_Archive_Depth();       // "Options" "Archive_Depth", default 2, within 1..8
int Read_Archive_Max_Read_MB(); // "Options" "Archive_Max_Read_MB", default 4096, within 1..2^20
// Whether the search pane searches again as the name is typed.
bool Read_Search_As_You_Type(); // "Options" "Search_As_You_Type", default true
void Write_Search_As_You_Type(bool value);
// The links of the Help menu and the About window; an empty value hides its link.
std::string Read_Home_Page(); // "Options" "Home_Page", default empty
void Write_Home_Page(const std::string& value);
std::string Read_Support_Email(); // "Options" "Support_Email", default empty
void Write_Support_Email(const std::string& value);

int Read_Last_Used_Group(); // "View", default 0
void Write_Last_Used_Group(int value);
int Read_Files_Icon_View(); // "View", default 1; a value outside 1..4 reads as 1
void Write_Files_Icon_View(int value);
bool Read_Show_ToolBar_Caption(); // "View", default true
void Write_Show_ToolBar_Caption(bool value);
bool Read_ToolBar_Caption_List(); // "View", default true
void Write_ToolBar_Caption_List(bool value);
bool Read_ToolBar_ImageLarge(); // "View", default false
void Write_ToolBar_ImageLarge(bool value);
bool Read_Quick_Info_Toggle(); // "View", default true
void Write_Quick_Info_Toggle(bool value);
bool Read_Dark_Palette(); // "View", default false (our own: the Views menu's dark colours)
void Write_Dark_Palette(bool value);
bool Read_CD_Prop_Adv_Add(); // "View", default false
void Write_CD_Prop_Adv_Add(bool value);
bool Read_CD_Prop_Adv_Edit(); // "View", default false
void Write_CD_Prop_Adv_Edit(bool value);

bool Read_Maximize(); // "View.Size", default true
void Write_Maximize(bool value);
int Read_Top(); // "View.Size", default 0
void Write_Top(int value);
int Read_Left(); // "View.Size", default 0
void Write_Left(int value);
int Read_Height(); // "View.Size", default 300
void Write_Height(int value);
int Read_Width(); // "View.Size", default 400
void Write_Width(int value);
int Read_File_Splitter(); // "View.Size", default 300
void Write_File_Splitter(int value);
int Read_Find_Splitter(); // "View.Size", default 300
void Write_Find_Splitter(int value);

// The column widths the user set in the details view of the file list (list "Files") and in the
// hit list ("Found"): section "View.Size", key list + "_Columns", widths in pixels separated by
// commas. Empty when the user never set them, or when the value is damaged (a width that is not a
// number, or outside 1..100000): the view then sizes its columns to their content.
std::vector<int> Read_Column_Widths(const std::string& list);
void Write_Column_Widths(const std::string& list, const std::vector<int>& widths);

// Every line of "Standard_Search": caption and extension list, in file order. Without the section
// the file-type boxes a new user starts with (pictures, music, video, documents, archives,
// programs).
TIni_Pairs Read_Standard_Search();
const TIni_Pairs& Default_Standard_Search();
// A first start: writes the default boxes into the settings file when it has no "Standard_Search"
// section, so that the user can change them there. True when it wrote them; a file that cannot
// be written raises TIni_Write_Error.
bool Write_Default_Standard_Search();

// The folders and image files the user added to the source lists ("Folder...", "Image..."),
// newest first: section "Sources", keys "Source1" to "Source10"; empty values are skipped.
inline constexpr int Max_Added_Sources = 10;
std::vector<std::string> Read_Added_Sources();
// Writes every key, so a shorter list clears the rest; at most Max_Added_Sources are kept.
void Write_Added_Sources(const std::vector<std::string>& sources);

} // namespace zavrin
