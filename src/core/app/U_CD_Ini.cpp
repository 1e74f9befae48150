/*
 * Reads and edits settings text in INI form, keeping the lines it does not change, comments and
 * blank lines included. The text is parsed into a list of lines; reads search that list, and
 * writes replace or insert single lines before the whole list is saved over the file. Outside a
 * batch a read or write loads the file afresh, while a batch keeps one parsed document in memory
 * until its outermost end saves it. TIni_Snapshot is a separate sorted copy for lookups without
 * the file. The named settings at the end share G_Settings: while it is closed, they read as their
 * defaults.
 */
#include "app/U_CD_Ini.h"

#include "app/U_CD_Codepage.h"

#include "os/U_CD_File_IO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>

namespace zavrin {
namespace {

const std::string Utf8_Bom = "\xEF\xBB\xBF";

// Raw is what gets saved; Name and Value are only derived from it for lookups. Build a changed
// line through Parse_Line, so that the three stay in step.
struct TLine {
    enum TKind { Other, Section, Entry } Kind = Other;
    std::string Raw;   // the line as it stands in the file, without its line break
    std::string Name;  // the section name, or the entry's key, trimmed
    std::string Value; // the entry's raw value, after "="
};

// Saving puts the one Eol after each line, so a file with mixed line breaks comes out uniform, and
// a last line without a break gains one.
struct TDocument {
    std::vector<TLine> Lines;
    bool Bom = false;
    std::string Eol = "\n";
};

bool Is_Blank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && Is_Blank(s[b])) ++b;
    while (e > b && Is_Blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Only ASCII letters are folded. The bytes of other UTF-8 characters pass unchanged, so names with
// such letters must match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool Same_Name(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Lower_Str(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

// Cut to the longest prefix of at most max bytes that does not end inside a UTF-8 character.
void Truncate_Value(std::string& s) {
    if (s.size() <= Ini_Max_Value_Length) return;
    // The text is longer than n here, so s[n] exists: it is the first byte to be cut off. While it
    // is a continuation byte, the cut would split a character, so n moves back to that character's
    // first byte and the whole character goes.
    size_t n = Ini_Max_Value_Length;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

// Blanks outside the quotes go, blanks inside stay: the raw text [ " a " ] without the brackets
// gives a with one blank on each side. The length limit applies after unquoting, so the quotes do
// not count towards it.
std::string Clean_Value(const std::string& raw) {
    std::string v = Trim(raw);
    // The size check keeps a value that is a single quote character from being taken as both ends
    // of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    Truncate_Value(v);
    return v;
}

// Sorts a line by its first non-blank character. Blank lines, lines starting with ";" and lines
// without "=" stay Other, with only Raw filled, so they are saved as they were but never matched.
TLine Parse_Line(std::string raw) {
    TLine line;
    line.Raw = std::move(raw);
    size_t b = 0;
    while (b < line.Raw.size() && Is_Blank(line.Raw[b])) ++b;
    if (b == line.Raw.size() || line.Raw[b] == ';') return line;
    if (line.Raw[b] == '[') {
        // The last bracket closes the name, so "[a]b]" names the section "a]b". Without a closing
        // bracket the rest of the line is the name.
        const size_t close = line.Raw.rfind(']');
        const size_t end = close == std::string::npos || close < b ? line.Raw.size() : close;
        line.Kind = TLine::Section;
        line.Name = Trim(line.Raw.substr(b + 1, end - b - 1));
        return line;
    }
    // The first "=" splits the line, so a value may hold more of them: "a = b=c" gives the key "a"
    // and the raw value " b=c".
    const size_t eq = line.Raw.find('=', b);
    if (eq == std::string::npos) return line;
    line.Kind = TLine::Entry;
    line.Name = Trim(line.Raw.substr(b, eq - b));
    line.Value = line.Raw.substr(eq + 1);
    return line;
}

TDocument Parse_Document(std::string text) {
    TDocument doc;
    if (text.compare(0, Utf8_Bom.size(), Utf8_Bom) == 0) {
        doc.Bom = true;
        text.erase(0, Utf8_Bom.size());
    }
    // One CRLF anywhere makes the whole document CRLF when it is saved.
    if (text.find("\r\n") != std::string::npos) doc.Eol = "\r\n";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string raw = text.substr(pos, nl - pos);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        doc.Lines.push_back(Parse_Line(std::move(raw)));
        // For a last line without a break nl is the text's size, so this steps past the end and
        // stops the loop. Text that ends in a break yields no extra empty line.
        pos = nl + 1;
    }
    return doc;
}

// Missing and Failed are kept apart for the writers: a missing file may be started from an empty
// document, but one that exists and could not be read must not be replaced by one.
enum class TRead_Result { Ok, Missing, Failed };

// Settings files are a few kilobytes; anything far larger is not one.
constexpr size_t Max_Settings_Bytes = 4 << 20;

TRead_Result Read_Whole_File(const std::string& file_name, std::string& text) {
    switch (Read_Small_File(file_name, Max_Settings_Bytes, text)) {
    case 0:
        return TRead_Result::Ok;
    case ENOENT:
        return TRead_Result::Missing;
    default:
        return TRead_Result::Failed;
    }
}

std::optional<TDocument> Load_Document(const std::string& file_name) {
    std::string text;
    if (Read_Whole_File(file_name, text) != TRead_Result::Ok) return std::nullopt;
    return Parse_Document(std::move(text));
}

// The raw value of the first matching key in any section of that name.
const std::string* Find_Raw(const TDocument& doc, const std::string& section, const std::string& key) {
    // Entries above the first header belong to no section and are never found. The returned
    // pointer aims into doc, so it is good only while doc lives and is unchanged.
    bool in_section = false;
    for (const TLine& line : doc.Lines) {
        if (line.Kind == TLine::Section)
            in_section = Same_Name(line.Name, section);
        else if (in_section && line.Kind == TLine::Entry && Same_Name(line.Name, key))
            return &line.Value;
    }
    return nullptr;
}

// Leading digits with an optional sign; nothing when there are none or they overflow.
std::optional<int> Parse_Leading_Int(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits_start = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value cannot overflow however long the text is. The bound
        // is one above INT_MAX to let "-2147483648" through; the same digits without the minus are
        // refused after the loop.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (i == digits_start) return std::nullopt;
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

bool Has_Line_Break(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// Adds quotes just where Clean_Value would otherwise strip something: blanks at the ends, or a
// pair of quotes that belongs to the value. The value "a" with its quotes is stored as ""a"", and
// reading takes off the outer pair only.
std::string Encode_Value(const std::string& value) {
    const bool blank_ends = !value.empty() && (Is_Blank(value.front()) || Is_Blank(value.back()));
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blank_ends || quoted ? "\"" + value + "\"" : value;
}

void Save_Document(const std::string& file_name, const TDocument& doc) {
    std::string text = doc.Bom ? Utf8_Bom : std::string();
    for (const TLine& line : doc.Lines) text += line.Raw + doc.Eol;

    TFile_IO& io = File_IO();
    std::string target = file_name;
    // Replace the file a link points to, not the link.
    if (io.Kind(target, false) == TFile_Kind::Link) {
        std::string resolved;
        if (io.Weakly_Real_Path(target, resolved)) throw TIni_Write_Error(file_name);
        target = resolved;
    }
    unsigned old_mode = 0;
    // Read before the replacement, because afterwards target is the new file with a mode of its
    // own.
    const bool had_file = io.Permissions(target, old_mode) == 0;
    // As the catalogue's tables: a fresh temporary beside the file, flushed to the disk with its
    // folder, then renamed over it, so a crash leaves the old settings or the new, never half.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!Replace_File(target, bytes)) throw TIni_Write_Error(file_name);
    // The file keeps the permissions it had.
    unsigned new_mode = ~0u;
    // The comma reads the new mode first and then compares it. If that reading leaves new_mode
    // untouched, ~0u differs from the old mode and the old one is set anyway.
    if (had_file && (io.Permissions(target, new_mode), new_mode != old_mode))
        io.Set_Permissions(target, old_mode);
}

std::optional<TIni_File> G_Settings;

} // namespace

// Doc is the working copy that reads and writes use while the batch is open. After a failed read
// it stays empty, so reads give defaults and writes throw.
struct TIni_File::TBatch {
    int Depth = 0;
    bool Read_Failed = false; // the file could not be read at the start: nothing is written
    bool Changed = false;
    TDocument Doc;
};

TIni_Write_Error::TIni_Write_Error(const std::string& file_name)
    : std::runtime_error("Unable to write to " + file_name) {}

// Gives the caller a copy of its own, so pointers from Find_Raw stay good until the caller
// returns. Within a batch it includes the edits not yet saved; an empty result means the file is
// missing or could not be read.
static std::optional<TDocument> Current_Document(const std::string& file_name, const TDocument* batch) {
    if (batch) return *batch;
    return Load_Document(file_name);
}

std::string TIni_File::Read_String(const std::string& section, const std::string& key,
                                   const std::string& default_value) const {
    const auto doc = Current_Document(File_Name_, Batch_ ? &Batch_->Doc : nullptr);
    if (!doc) return default_value;
    const std::string* raw = Find_Raw(*doc, section, key);
    return raw ? Clean_Value(*raw) : default_value;
}

// Takes the leading number only: "12px" gives 12, while "px" or a number too large for an int
// gives the default.
int TIni_File::Read_Integer(const std::string& section, const std::string& key, int default_value) const {
    const auto doc = Current_Document(File_Name_, Batch_ ? &Batch_->Doc : nullptr);
    if (!doc) return default_value;
    const std::string* raw = Find_Raw(*doc, section, key);
    if (!raw) return default_value;
    return Parse_Leading_Int(Clean_Value(*raw)).value_or(default_value);
}

// Any number but 0 is true. A word such as "true" has no leading digits and so gives the default.
bool TIni_File::Read_Bool(const std::string& section, const std::string& key, bool default_value) const {
    return Read_Integer(section, key, default_value ? 1 : 0) != 0;
}

// Collects from every section of that name, in file order and with duplicate keys kept, unlike the
// single lookups, which stop at the first match.
TIni_Pairs TIni_File::Read_Section_Values(const std::string& section) const {
    TIni_Pairs result;
    const auto doc = Current_Document(File_Name_, Batch_ ? &Batch_->Doc : nullptr);
    if (!doc) return result;
    bool in_section = false;
    for (const TLine& line : doc->Lines) {
        if (line.Kind == TLine::Section)
            in_section = Same_Name(line.Name, section);
        else if (in_section && line.Kind == TLine::Entry && !line.Name.empty())
            result.emplace_back(line.Name, Clean_Value(line.Value));
    }
    return result;
}

namespace {

// Refuses text that would not read back as it was written. A line break would start a new line,
// and the key "a=b" with the value "c" would come back as key "a" with value "b=c". A key starting
// with "[" or ";" would turn into a header or a comment.
void Check_Entry(const std::string& section, const std::string& key, const std::string& value) {
    if (Has_Line_Break(section) || Has_Line_Break(key) || Has_Line_Break(value))
        throw std::invalid_argument("A settings name or value may not hold a line break");
    if (Trim(key).empty() || key.find('=') != std::string::npos || Trim(key)[0] == '[' || Trim(key)[0] == ';')
        throw std::invalid_argument("Not a usable settings key: " + key);
    if (section.find(']') != std::string::npos)
        throw std::invalid_argument("Not a usable settings section: " + section);
}

// Changes the first matching entry in the first section of that name, or adds one there. A key
// present only in a later section of the same name is left alone; the added entry stands before
// it, so Find_Raw returns the new value.
void Set_Entry(TDocument& doc, const std::string& section, const std::string& key, const std::string& value) {
    const std::string encoded = Encode_Value(value);
    // The first section of that name; its entries run to the next section header.
    size_t header = doc.Lines.size();
    for (size_t i = 0; i < doc.Lines.size(); ++i)
        if (doc.Lines[i].Kind == TLine::Section && Same_Name(doc.Lines[i].Name, section)) {
            header = i;
            break;
        }
    if (header == doc.Lines.size()) {
        // A blank line sets the new section off, unless the document is empty or already ends in
        // one.
        if (!doc.Lines.empty() && !Trim(doc.Lines.back().Raw).empty()) doc.Lines.push_back(Parse_Line(""));
        doc.Lines.push_back(Parse_Line("[" + section + "]"));
        doc.Lines.push_back(Parse_Line(Trim(key) + "=" + encoded));
        return;
    }
    // Ends up just after the section's last line that is not blank, so the blank lines before the
    // next header stay there. With "[A]", "x=1", a blank line and "[B]" it goes from 1 to 2, and
    // the new entry lands right below "x=1".
    size_t insert_at = header + 1;
    for (size_t i = header + 1; i < doc.Lines.size() && doc.Lines[i].Kind != TLine::Section; ++i) {
        TLine& line = doc.Lines[i];
        if (line.Kind == TLine::Entry && Same_Name(line.Name, key)) {
            // The key keeps the file's spelling, whatever case the caller used; blanks around the
            // old "=" are dropped.
            line = Parse_Line(line.Name + "=" + encoded);
            return;
        }
        if (!Trim(line.Raw).empty()) insert_at = i + 1;
    }
    doc.Lines.insert(doc.Lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                     Parse_Line(Trim(key) + "=" + encoded));
}

} // namespace

void TIni_File::Write_String(const std::string& section, const std::string& key, const std::string& value) {
    Write_Strings(section, {{key, value}});
}

void TIni_File::Write_Strings(const std::string& section, const TIni_Pairs& entries) {
    // All entries are checked before the first is set, so a refused one leaves both the batch and
    // the file as they were.
    for (const auto& [key, value] : entries) Check_Entry(section, key, value);
    if (Batch_) {
        if (Batch_->Read_Failed) throw TIni_Write_Error(File_Name_);
        for (const auto& [key, value] : entries) Set_Entry(Batch_->Doc, section, key, value);
        Batch_->Changed = true;
        return;
    }

    TDocument doc;
    std::string text;
    switch (Read_Whole_File(File_Name_, text)) {
    case TRead_Result::Ok:
        doc = Parse_Document(std::move(text));
        break;
    // A missing file is no error: the entries go into an empty document, and saving creates the
    // file.
    case TRead_Result::Missing:
        break;
    case TRead_Result::Failed:
        throw TIni_Write_Error(File_Name_);
    }
    for (const auto& [key, value] : entries) Set_Entry(doc, section, key, value);
    Save_Document(File_Name_, doc);
}

// True also for a section without entries, which lets Read_Standard_Search tell an emptied section
// from one that was never written.
bool TIni_File::Has_Section(const std::string& section) const {
    const auto doc = Current_Document(File_Name_, Batch_ ? &Batch_->Doc : nullptr);
    if (!doc) return false;
    for (const TLine& line : doc->Lines)
        if (line.Kind == TLine::Section && Same_Name(line.Name, section)) return true;
    return false;
}

// Only the outermost call reads the file; nested calls just count. If the batch changes anything,
// its copy replaces the file at the end, along with whatever was written there from elsewhere in
// the meantime.
void TIni_File::Begin_Batch() {
    if (Batch_) {
        ++Batch_->Depth;
        return;
    }
    auto batch = std::make_shared<TBatch>();
    batch->Depth = 1;
    std::string text;
    switch (Read_Whole_File(File_Name_, text)) {
    case TRead_Result::Ok:
        batch->Doc = Parse_Document(std::move(text));
        break;
    case TRead_Result::Missing:
        break;
    case TRead_Result::Failed:
        // Not thrown here, so a batch that only reads can go on with defaults. The first write in
        // it throws.
        batch->Read_Failed = true;
        break;
    }
    Batch_ = std::move(batch);
}

void TIni_File::End_Batch() {
    // With two Begin_Batch calls the first end takes Depth from 2 to 1 and returns, and the second
    // reaches 0 and saves. A call without an open batch does nothing.
    if (!Batch_ || --Batch_->Depth > 0) return;
    // The batch is detached before saving, so if Save_Document throws, its edits are dropped and
    // later calls work on the file again.
    const std::shared_ptr<TBatch> batch = std::move(Batch_);
    Batch_.reset();
    if (batch->Changed) Save_Document(File_Name_, batch->Doc);
}

void TIni_File::Write_Integer(const std::string& section, const std::string& key, int value) {
    Write_String(section, key, std::to_string(value));
}

void TIni_File::Write_Bool(const std::string& section, const std::string& key, bool value) {
    Write_String(section, key, value ? "1" : "0");
}

// A missing file and an unreadable one both give an empty snapshot; the caller cannot tell them
// apart.
TIni_Snapshot TIni_Snapshot::Load(const std::string& file_name) {
    std::string text;
    if (Read_Whole_File(file_name, text) != TRead_Result::Ok) return {};
    return Parse(text);
}

TIni_Snapshot TIni_Snapshot::Parse(const std::string& text) {
    TIni_Snapshot snap;
    const TDocument doc = Parse_Document(text);
    std::string section, section_name;
    bool have_section = false;
    for (const TLine& line : doc.Lines) {
        if (line.Kind == TLine::Section) {
            section = Lower_Str(line.Name);
            section_name = line.Name;
            have_section = true;
        } else if (have_section && line.Kind == TLine::Entry) {
            // Joins both names in lower case: "Top=5" under "[View]" is stored as "view\ntop" with
            // the value "5". Lines are split at the line feed, so neither name can hold one and
            // two different pairs cannot collide. Names_ keeps the file's order and spelling, so
            // after the sort its positions no longer match those of Entries_.
            snap.Entries_.emplace_back(section + '\n' + Lower_Str(line.Name), Clean_Value(line.Value));
            snap.Names_.emplace_back(section_name, line.Name);
        }
    }
    // Sorted for binary search; stable, so the first of duplicate keys comes first.
    std::stable_sort(snap.Entries_.begin(), snap.Entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return snap;
}

// Finds the first of duplicate keys, as Find_Raw does. When nothing matches, value is left
// untouched.
bool TIni_Snapshot::Find(const std::string& section, const std::string& key, std::string& value) const {
    const std::string wanted = Lower_Str(section) + '\n' + Lower_Str(key);
    const auto it = std::lower_bound(Entries_.begin(), Entries_.end(), wanted,
                                     [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (it == Entries_.end() || it->first != wanted) return false;
    value = it->second;
    return true;
}

// An absent key and an empty value look the same here; use Find to tell them apart.
std::string TIni_Snapshot::Value(const std::string& section, const std::string& key) const {
    std::string value;
    return Find(section, key, value) ? value : std::string();
}

// ---- settings ----

void Open_Settings(const std::string& file_name) {
    G_Settings.emplace(file_name);
    // Read once here: the table engine decodes older catalogue files with it.
    Set_Legacy_Codepage(G_Settings->Read_Integer("Options", "Legacy_Codepage", Default_Legacy_Codepage));
}
void Close_Settings() {
    G_Settings.reset();
}
bool Settings_Open() {
    return G_Settings.has_value();
}

// Does nothing while no settings are open. Open_ is set only after Begin_Batch returns, so a start
// that throws is not matched by an end.
TSettings_Batch::TSettings_Batch() {
    if (!G_Settings) return;
    G_Settings->Begin_Batch();
    Open_ = true;
}

// An exception leaving a destructor would end the program, so a failed save is dropped here. Code
// that must know whether the settings were saved calls Finish itself.
TSettings_Batch::~TSettings_Batch() {
    try {
        Finish();
    } catch (const std::exception&) {
    }
}

void TSettings_Batch::Finish() {
    if (!Open_) return;
    // Cleared before the save: if End_Batch throws, the destructor's second Finish then does
    // nothing instead of ending an outer batch.
    Open_ = false;
    if (G_Settings) G_Settings->End_Batch();
}

namespace {

// Writing without open settings is a programming error and throws, whereas the read helpers below
// fall back to the default.
TIni_File& Writable_Settings() {
    if (!G_Settings) throw std::logic_error("The settings file is not open");
    return *G_Settings;
}

std::string Read_Str(const char* section, const char* key, const std::string& def) {
    return G_Settings ? G_Settings->Read_String(section, key, def) : def;
}
int Read_Int(const char* section, const char* key, int def) {
    return G_Settings ? G_Settings->Read_Integer(section, key, def) : def;
}
bool Read_Bool(const char* section, const char* key, bool def) {
    return G_Settings ? G_Settings->Read_Bool(section, key, def) : def;
}

} // namespace

// The key in the file is the name given here: Top makes Read_Top and Write_Top on the key "Top".
// Renaming a setting therefore also changes its key, and values users have stored under the old
// one are no longer read.
#define ZAVRIN_STR_SETTING(Name, Section, Default)                                                           \
    std::string Read_##Name() {                                                                              \
        return Read_Str(Section, #Name, Default);                                                            \
    }                                                                                                        \
    void Write_##Name(const std::string& value) {                                                            \
        Writable_Settings().Write_String(Section, #Name, value);                                             \
    }
#define ZAVRIN_INT_SETTING(Name, Section, Default)                                                           \
    int Read_##Name() {                                                                                      \
        return Read_Int(Section, #Name, Default);                                                            \
    }                                                                                                        \
    void Write_##Name(int value) {                                                                           \
        Writable_Settings().Write_Integer(Section, #Name, value);                                            \
    }
#define ZAVRIN_BOOL_SETTING(Name, Section, Default)                                                          \
    bool Read_##Name() {                                                                                     \
        return Read_Bool(Section, #Name, Default);                                                           \
    }                                                                                                        \
    void Write_##Name(bool value) {                                                                          \
        Writable_Settings().Write_Bool(Section, #Name, value);                                               \
    }

ZAVRIN_STR_SETTING(Lng_File, "Options", "")
ZAVRIN_STR_SETTING(Language, "Options", "")
ZAVRIN_BOOL_SETTING(Only_CD_Drives, "Options", false)
ZAVRIN_BOOL_SETTING(Hash_Files, "Options", false)
ZAVRIN_BOOL_SETTING(Search_As_You_Type, "Options", true)
ZAVRIN_BOOL_SETTING(Scan_Archives, "Options", true)
// A settings file may hold anything: the levels and the bound stay within what makes sense.
int Read_Archive_Depth() {
    // Out-of-range numbers move to the nearest bound: 0 reads as 1 and 50 as 8.
    return std::clamp(Read_Int("Options", "Archive_Depth", 2), 1, 8);
}
int Read_Archive_Max_Read_MB() {
    return std::clamp(Read_Int("Options", "Archive_Max_Read_MB", 4096), 1, 1 << 20);
}
// The project has no address of its own yet: empty hides the links until a packager sets them.
ZAVRIN_STR_SETTING(Home_Page, "Options", "")
ZAVRIN_STR_SETTING(Support_Email, "Options", "")

ZAVRIN_INT_SETTING(Last_Used_Group, "View", 0)
// A newcomer cannot read 16-pixel pictures: a first start shows the captions beside them.
ZAVRIN_BOOL_SETTING(Show_ToolBar_Caption, "View", true)
ZAVRIN_BOOL_SETTING(ToolBar_Caption_List, "View", true)
ZAVRIN_BOOL_SETTING(ToolBar_ImageLarge, "View", false)
ZAVRIN_BOOL_SETTING(Quick_Info_Toggle, "View", true)
ZAVRIN_BOOL_SETTING(Dark_Palette, "View", false)
ZAVRIN_BOOL_SETTING(CD_Prop_Adv_Add, "View", false)
ZAVRIN_BOOL_SETTING(CD_Prop_Adv_Edit, "View", false)

ZAVRIN_BOOL_SETTING(Maximize, "View.Size", true)
ZAVRIN_INT_SETTING(Top, "View.Size", 0)
ZAVRIN_INT_SETTING(Left, "View.Size", 0)
ZAVRIN_INT_SETTING(Height, "View.Size", 300)
ZAVRIN_INT_SETTING(Width, "View.Size", 400)
ZAVRIN_INT_SETTING(File_Splitter, "View.Size", 300)
ZAVRIN_INT_SETTING(Find_Splitter, "View.Size", 300)

#undef ZAVRIN_STR_SETTING
#undef ZAVRIN_INT_SETTING
#undef ZAVRIN_BOOL_SETTING

int Read_Files_Icon_View() {
    const int view = Read_Int("View", "Files_Icon_View", 1);
    // Here a number out of range falls back to the default instead of the nearest bound: 9 reads
    // as 1, not 4.
    return view >= 1 && view <= 4 ? view : 1;
}
void Write_Files_Icon_View(int value) {
    Writable_Settings().Write_Integer("View", "Files_Icon_View", value);
}

const TIni_Pairs& Default_Standard_Search() {
    // Pieces are matched as parts of a name's extension, dot included: ".htm" also finds ".html"
    // and ".doc" ".docx", while ".md" does not find ".cmd".
    static const TIni_Pairs defaults = {
        {"Pictures", ".jpg;.jpeg;.png;.gif;.bmp;.tif;.webp;.heic;.svg;.ico;.psd;.raw;.cr2;.nef;.dng"},
        {"Music", ".mp3;.ogg;.oga;.opus;.flac;.wav;.wma;.m4a;.aac;.ape;.mid;.aif"},
        {"Video", ".avi;.mp4;.m4v;.mkv;.mov;.mpg;.mpeg;.wmv;.webm;.flv;.vob;.3gp;.m2ts"},
        {"Documents", ".txt;.doc;.odt;.rtf;.pdf;.xls;.ods;.ppt;.odp;.htm;.md;.epub;.djvu;.csv"},
        {"Archives", ".zip;.rar;.7z;.tar;.gz;.tgz;.bz2;.xz;.zst;.cab;.arj;.lzh"},
        {"Programs", ".exe;.msi;.com;.bat;.cmd;.sh;.appimage;.deb;.rpm;.apk;.jar;.run"},
    };
    return defaults;
}

TIni_Pairs Read_Standard_Search() {
    if (!G_Settings) return Default_Standard_Search();
    // Without the section (a settings file that could not take the defaults) the user still gets
    // them; a section the user emptied stays empty.
    if (!G_Settings->Has_Section("Standard_Search")) return Default_Standard_Search();
    return G_Settings->Read_Section_Values("Standard_Search");
}

// True only when the defaults were written just now. A section that exists, even an empty one, is
// left as the user has it. A failed write throws TIni_Write_Error.
bool Write_Default_Standard_Search() {
    if (!G_Settings || G_Settings->Has_Section("Standard_Search")) return false;
    G_Settings->Write_Strings("Standard_Search", Default_Standard_Search());
    return true;
}

// Empty or absent slots are skipped, so with only Source1 and Source3 set the result has two
// items.
std::vector<std::string> Read_Added_Sources() {
    std::vector<std::string> out;
    for (int i = 1; i <= Max_Added_Sources; ++i) {
        std::string key = "Source" + std::to_string(i);
        std::string value = Read_Str("Sources", key.c_str(), "");
        if (!value.empty()) out.push_back(value);
    }
    return out;
}

void Write_Added_Sources(const std::vector<std::string>& sources) {
    TIni_File& ini = Writable_Settings();
    // Goes through all the slots, so a shorter list empties what a longer one left behind. Sources
    // beyond Max_Added_Sources are not stored. Outside a batch each slot is a load and save of its
    // own.
    for (int i = 1; i <= Max_Added_Sources; ++i) {
        const size_t at = static_cast<size_t>(i - 1);
        ini.Write_String("Sources", "Source" + std::to_string(i), at < sources.size() ? sources[at] : "");
    }
}

// All or nothing: "120,80" gives both widths, but one bad item, as in "120,,80", gives an empty
// list, so widths never shift to the wrong column.
std::vector<int> Read_Column_Widths(const std::string& list) {
    const std::string value = Read_Str("View.Size", (list + "_Columns").c_str(), "");
    std::vector<int> widths;
    // The loop below stops at the end of the text and would not see the empty item after a final
    // comma.
    if (!value.empty() && value.back() == ',') return {};
    size_t at = 0;
    while (at < value.size()) {
        size_t end = value.find(',', at);
        if (end == std::string::npos) end = value.size();
        const std::string item = value.substr(at, end - at);
        // At most six digits, and digits only, so std::stoi can neither throw nor overflow.
        if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const int width = std::stoi(item);
        if (width < 1 || width > 100000) return {};
        widths.push_back(width);
        at = end + 1;
    }
    return widths;
}

// An empty list is stored as an empty value, which reads back as no widths.
void Write_Column_Widths(const std::string& list, const std::vector<int>& widths) {
    std::string value;
    for (int w : widths) value += (value.empty() ? "" : ",") + std::to_string(w);
    Writable_Settings().Write_String("View.Size", list + "_Columns", value);
}

} // namespace zavrin
