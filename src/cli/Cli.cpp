/*
 * Splits a command line into options and plain words, converts numbers and dates, escapes text for
 * output, and opens, locks and reports on the catalogue for zavrin-cli. Open_Catalogue reads
 * DB_Path and Settings_File, so both must be set before it is called; it takes the lock where
 * needed and only then loads the tables. The lock stays in one variable of this file until the
 * process ends, so asking for it again does nothing. Trouble is thrown as TCli_Error, with code 2
 * for wrong usage, while damage found in the catalogue is only warned about on stderr.
 */
#include "Cli.h"

#include "U_CD_Lock.h"
#include "app/U_CD_Codepage.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Ini.h"
#include "archive/U_CD_Archive.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace zavrin::cli {

// Flags are looked up first, so a name in both lists is taken as a flag. A value option takes the
// next word as it stands, even one that begins with two dashes, and a repeated option keeps its
// last value. A lone "--" and words with a single dash count as positional.
TArgs::TArgs(std::vector<std::string> words, const std::vector<std::string>& value_options,
             const std::vector<std::string>& flag_options) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 2 && word.starts_with("--")) {
            std::string name = word.substr(2);
            if (std::find(flag_options.begin(), flag_options.end(), name) != flag_options.end()) {
                m_flags.push_back(name);
                continue;
            }
            if (std::find(value_options.begin(), value_options.end(), name) == value_options.end())
                throw TCli_Error("unknown option '" + word + "'", 2);
            if (i + 1 >= words.size()) throw TCli_Error("option '" + word + "' needs a value", 2);
            m_options[name] = words[++i];
            continue;
        }
        m_positional.push_back(word);
    }
}

std::optional<std::string> TArgs::Option(const std::string& name) const {
    auto it = m_options.find(name);
    if (it == m_options.end()) return std::nullopt;
    return it->second;
}

bool TArgs::Flag(const std::string& name) const {
    return std::find(m_flags.begin(), m_flags.end(), name) != m_flags.end();
}

void TArgs::Expect(size_t min, size_t max, const std::string& usage) const {
    if (m_positional.size() < min || m_positional.size() > max)
        throw TCli_Error("usage: zavrin-cli " + usage, 2);
}

// from_chars takes no leading space or plus sign and reports overflow. It stops at the first
// character that is not a digit, so the end must also be checked: "12a" would otherwise pass as
// 12.
int64_t Parse_Int64(const std::string& text, const std::string& what) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw TCli_Error(what + " must be a whole number, not '" + text + "'", 2);
    return value;
}

// Parsed as 64 bits first, so that 2147483648 is refused by the range check instead of wrapping to
// a negative id. Negative ids within the range are accepted.
int32_t Parse_Id(const std::string& text, const std::string& what) {
    int64_t value = Parse_Int64(text, what);
    if (value < INT32_MIN || value > INT32_MAX) throw TCli_Error(what + " is out of range: " + text, 2);
    return static_cast<int32_t>(value);
}

// A value that is no valid date gives an empty text. Milliseconds are decoded but left out, not
// rounded into the seconds.
std::string Date_Time_Text(double value) {
    if (!Is_Valid_Date_Time(value)) return {};
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, min, sec);
    return text;
}

std::string Date_Text(double value) {
    if (!Is_Valid_Date_Time(value)) return {};
    int year, month, day;
    DecodeDate(value, year, month, day);
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// Keeps a value on one line and in one tab-separated column. The backslash is doubled so that a
// real tab and a backslash followed by a "t" stay distinct. Bytes from 0x80 up pass unchanged,
// which leaves UTF-8 whole.
std::string Field_Text(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            // Other control bytes would be invisible or move the cursor: shown by their number.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                // Room for the backslash, the x, two digits and the closing zero: byte 0x1B
                // becomes \x1B.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Escapes each line by itself and puts the line breaks back, so a message may span lines but
// cannot carry other control bytes to the terminal. A line break at the end is kept.
std::string Message_Text(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        Append_Field_Text(out, text.substr(start, end - start));
        out += '\n';
    }
    Append_Field_Text(out, text.substr(start));
    return out;
}

// The test must cover every character Field_Text escapes; an escape added there but not here would
// be skipped for values that hold no other special character.
void Append_Field_Text(std::string& out, const std::string& value) {
    // Most values need no escape: they are copied whole.
    const bool plain = std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7F;
    });
    if (plain)
        out += value;
    else
        out += Field_Text(value);
}

namespace {
std::unique_ptr<TCatalogue_Lock> Held_Lock;
}

// A missing folder is an error for a reading command, while a changing one creates it. The steps
// depend on their order: a parked catalogue is put back before the folder is tested, and the code
// page is set before the tables are decoded.
void Open_Catalogue(bool for_change) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A restore killed between its two renames (on a file system without an atomic exchange)
    // left the catalogue parked beside its folder: put it back first, whatever the command.
    if (Catalogue_Folder_Parked()) Lock_Catalogue();
    if (!fs::is_directory(DB_Path, ec)) {
        if (!for_change && !fs::exists(DB_Path, ec))
            throw TCli_Error("no catalogue folder at " + Strip_Path_Delimiter(DB_Path));
        if (!Ensure_DB_Folder())
            throw TCli_Error("cannot create the catalogue folder " + Strip_Path_Delimiter(DB_Path));
    }
    // Older catalogue files are decoded with the code page the program's settings name.
    if (fs::is_regular_file(Settings_File, ec))
        Set_Legacy_Codepage(
            TIni_File(Settings_File).Read_Integer("Options", "Legacy_Codepage", Default_Legacy_Codepage));
    // Making the default group writes, so even reading commands need the lock on a new catalogue.
    bool has_groups = fs::exists(Group_File_Name(), ec);
    if (for_change || !has_groups) Lock_Catalogue();
    // Set before the load, so that it is already in place when the first table is read.
    Set_Damaged_Table_Hook([](int32_t, const std::string& file, const std::string& problem) {
        std::fprintf(stderr, "zavrin-cli: warning: %s: %s; `zavrin-cli repair` mends it\n", file.c_str(),
                     problem.c_str());
    });
    Load_Catalogue();
    // Damaged files were kept as they are; the user learns of them and of the way to mend them.
    const std::vector<std::string> problems = Catalogue_Load_Problems();
    for (const std::string& problem : problems)
        std::fprintf(stderr, "zavrin-cli: warning: %s\n", Message_Text(problem).c_str());
    if (!problems.empty())
        std::fprintf(stderr,
                     "zavrin-cli: warning: `zavrin-cli check` lists what is wrong, `zavrin-cli repair` "
                     "mends it (keeping copies of damaged files)\n");
}

// Try_Acquire can fail in two ways: with an error text the lock could not be made, without one
// another program holds it. Recovery comes last because it may change the folder, which only the
// lock's holder may do.
void Lock_Catalogue() {
    if (Held_Lock) return;
    std::string error;
    Held_Lock = TCatalogue_Lock::Try_Acquire(DB_Path, &error);
    if (!Held_Lock && !error.empty()) throw TCli_Error("cannot lock the catalogue: " + error);
    if (!Held_Lock)
        throw TCli_Error("the catalogue " + Strip_Path_Delimiter(DB_Path) +
                         " is in use by a running program; close it first");
    Recover_Catalogue_Folder();
}

// A step count of 0 becomes 1, since Step_Gauge divides by it. The gauge is drawn only if stderr
// is a terminal. The interrupted flag is kept as a plain pointer, so it must outlive this object.
TCli_Progress::TCli_Progress(uint64_t steps_per_redraw, const std::atomic<bool>* interrupted)
    : m_every(steps_per_redraw ? steps_per_redraw : 1), m_interrupted(interrupted), m_tty(::isatty(2)) {}

// Bytes are added up on every call, but steps are counted only on a terminal. With a redraw step
// of 100 the line is rewritten at calls 100, 200 and so on, the carriage return putting it over
// the old one. A megabyte is 1,000,000 bytes here, rounded down.
void TCli_Progress::Step_Gauge(int64_t bytes) {
    m_done += bytes;
    if (!m_tty || ++m_steps % m_every != 0) return;
    std::fprintf(stderr, "\rreading: %" PRId64 " MB of %" PRId64 " MB", m_done / 1000000, m_max / 1000000);
    m_line = true;
}

void TCli_Progress::Show_Progress_Text(const std::string&, const std::string& text) {
    std::fprintf(stderr, "%s\n", Message_Text(text).c_str());
}

// Ends the gauge's line so that later output starts on its own; a second call, or one with no
// gauge drawn, prints nothing.
void TCli_Progress::Close_Progress() {
    if (m_line) std::fprintf(stderr, "\n");
    m_line = false;
}

} // namespace zavrin::cli
