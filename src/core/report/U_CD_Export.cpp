/*
 * Writes catalogue entries as CSV or as JSON with one object to a line. Export_Catalogue takes
 * them from the tables of whole disks, Export_Hits from search results; both fill a TExport_Row
 * and hand it to TExport_Writer. The writer encodes rows into m_out and passes them to its sink in
 * large pieces, and both functions flush it at the end. TExport_File collects bytes in a temporary
 * file beside the target, which takes the target's name in Commit.
 */
#include "report/U_CD_Export.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "os/U_CD_Path.h"
#include "os/U_CD_Process.h"
#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace zavrin {
namespace {

constexpr size_t Piece = size_t(1) << 18; // bytes handed to the sink at once

// The length of the UTF-8 sequence at the start of s, or 0 when it is none (overlong forms,
// surrogates and code points past U+10FFFF are none).
size_t Utf8_Length(const unsigned char* s, size_t n) {
    // Reads the first byte unasked, so n must be at least 1.
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    size_t len = 0;
    uint32_t cp = 0;
    // 0xC0 and 0xC1 could start nothing but overlong forms, so two-byte sequences begin at 0xC2
    // and need no range check further down.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07;
    else
        return 0;
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // E0 80 80 has the right shape but decodes to 0, which belongs in one byte, so it is refused
    // here.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

const char Replacement[] = "\xEF\xBF\xBD";

} // namespace

bool Parse_Export_Format(std::string_view text, TExport_Format& format) {
    // The match is exact and in lower case; for other text, format keeps its value.
    if (text == "csv") return format = TExport_Format::Csv, true;
    if (text == "json") return format = TExport_Format::Json, true;
    return false;
}

void Append_Valid_Utf8(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const size_t len = Utf8_Length(s + i, n - i);
        if (len == 0) {
            out += Replacement;
            // Moves on by a single byte, so that a good character right after a broken one is not
            // lost: E2 82 41 gives two replacements and then "A".
            ++i;
        } else {
            out.append(text.data() + i, len);
            i += len;
        }
    }
}

std::string Iso_Date_Time(double value) {
    // Zero stands for no date; it becomes an empty CSV field or a JSON null in
    // TExport_Writer::Date.
    if (value == 0) return {};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    return text;
}

TExport_Writer::TExport_Writer(TExport_Format format, TSink sink)
    : m_format(format), m_sink(std::move(sink)) {
    // The size is tested after a whole row, so the buffer can run past Piece by as much as one
    // row; the extra room is for that.
    m_out.reserve(Piece + 4096);
    if (m_format == TExport_Format::Csv) {
        // The names must stand in the order in which Row writes its fields. JSON needs no header,
        // since its lines carry their keys.
        for (size_t i = 0; i < std::size(Export_Columns); ++i) {
            if (i > 0) m_out += ',';
            m_out += Export_Columns[i];
        }
        m_out += "\r\n";
    }
}

void TExport_Writer::Number(int64_t value) {
    char text[24];
    // The longest 64-bit value has 20 characters, so the conversion cannot run out of room and its
    // error code needs no check.
    m_out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void TExport_Writer::Date(double value) {
    // Files of one medium often share their date.
    if (value != m_last_date) {
        m_last_date = value;
        m_date_text = Iso_Date_Time(value);
    }
    if (m_format == TExport_Format::Json) {
        if (m_date_text.empty())
            m_out += "null";
        else
            m_out += '"', m_out += m_date_text, m_out += '"';
    } else {
        m_out += m_date_text;
    }
}

void TExport_Writer::Csv_Field(std::string_view text) {
    bool quote = false;
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        Append_Valid_Utf8(m_out, text);
        return;
    }
    m_out += '"';
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"') {
            // The piece includes the quote found, and the line below adds the second one: a"b is
            // written as "a""b". Cutting here cannot split a character, as a quote byte does not
            // occur inside a longer UTF-8 sequence.
            Append_Valid_Utf8(m_out, text.substr(start, i + 1 - start));
            m_out += '"';
            start = i + 1;
        }
    Append_Valid_Utf8(m_out, text.substr(start));
    m_out += '"';
}

void TExport_Writer::Json_String(std::string_view text) {
    static const char Hex[] = "0123456789abcdef";
    m_out += '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // Printable ASCII, the usual case, is copied without the checks below.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            m_out += char(c);
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            m_out += '\\', m_out += char(c), ++i;
            continue;
        }
        if (c < 0x80) { // control characters and DEL
            const char* named = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
            if (named)
                m_out += named;
            else
                m_out += "\\u00", m_out += Hex[c >> 4], m_out += Hex[c & 15];
            ++i;
            continue;
        }
        const size_t len = Utf8_Length(s + i, n - i);
        if (len == 0) {
            m_out += Replacement;
            ++i;
        } else if (len == 2 && c == 0xC2 && s[i + 1] < 0xA0) { // C1 controls
            m_out += "\\u00", m_out += Hex[s[i + 1] >> 4], m_out += Hex[s[i + 1] & 15];
            i += 2;
        } else {
            m_out.append(text.data() + i, len);
            i += len;
        }
    }
    m_out += '"';
}

void TExport_Writer::Row(const TExport_Row& row) {
    const char* kind = row.Is_Folder ? "folder" : "file";
    if (m_format == TExport_Format::Csv) {
        m_out += kind;
        m_out += ',';
        Number(row.Disk_Id);
        m_out += ',';
        Csv_Field(row.Disk);
        m_out += ',';
        Number(row.Group_Id);
        m_out += ',';
        Csv_Field(row.Group);
        m_out += ',';
        Csv_Field(row.Path);
        m_out += ',';
        Csv_Field(row.Name);
        m_out += ',';
        Number(row.Size);
        m_out += ',';
        Date(row.Date);
        m_out += ',';
        // A negative value means that the attributes are unknown: an empty field here, null in
        // JSON.
        if (row.Attr >= 0) Number(row.Attr);
        m_out += "\r\n";
    } else {
        m_out += "{\"kind\":\"";
        m_out += kind;
        m_out += "\",\"disk_id\":";
        Number(row.Disk_Id);
        m_out += ",\"disk\":";
        Json_String(row.Disk);
        m_out += ",\"group_id\":";
        Number(row.Group_Id);
        m_out += ",\"group\":";
        Json_String(row.Group);
        m_out += ",\"path\":";
        Json_String(row.Path);
        m_out += ",\"name\":";
        Json_String(row.Name);
        m_out += ",\"size\":";
        Number(row.Size);
        m_out += ",\"date\":";
        Date(row.Date);
        m_out += ",\"attributes\":";
        if (row.Attr >= 0)
            Number(row.Attr);
        else
            m_out += "null";
        m_out += "}\n";
    }
    ++m_rows;
    // Tested between rows, so a piece handed to the sink does not end in the middle of one.
    if (m_out.size() >= Piece) Flush();
}

void TExport_Writer::Flush() {
    if (m_out.empty()) return;
    m_sink(m_out);
    m_out.clear();
}

std::vector<TExport_Disk> Export_Disks(int scope_kind, int32_t scope_id) {
    const std::map<int32_t, std::string> groups = Group_Names();
    std::vector<TExport_Disk> disks;
    for (const TSearch_Disk& d : Search_Disks(scope_kind, scope_id).In_Scope) {
        // A disk whose group is not in the table is still exported, with an empty group name.
        auto g = groups.find(d.Group);
        disks.push_back({d.Id, d.Name, d.Group, g == groups.end() ? std::string() : g->second});
    }
    return disks;
}

std::map<int32_t, std::string> Group_Names() {
    std::map<int32_t, std::string> names;
    TDM& dm = DM();
    // Without an open table the result is an empty map, not an error.
    if (!dm.Heading_T.Active()) return names;
    const int count = dm.Heading_T.Storage_Count();
    // emplace keeps the first name if an id occurs twice.
    for (int pos = 0; pos < count; ++pos)
        names.emplace(dm.Heading_T.Integer_At(dm.Heading_TId, pos),
                      std::string(dm.Heading_T.String_At(dm.Heading_TName, pos)));
    return names;
}

// Writes the folders of one disk and then its files, in storage order. The last rows may stay in
// the writer's buffer until Flush is called.
void Export_Disk_Tables(const TExport_Disk& disk, TDm_Disk& m, TExport_Writer& writer) {
    // parent_path below is a view into these strings, so the map has to stay unchanged until the
    // last row is written.
    const auto paths = Folder_Paths(m);
    TExport_Row row;
    row.Disk_Id = disk.Id;
    row.Disk = disk.Name;
    row.Group_Id = disk.Group_Id;
    row.Group = disk.Group;
    // The folder that holds an entry; files come ordered by folder, so one lookup per folder.
    int32_t last_parent = 0;
    std::string_view parent_path;
    auto path_of = [&](int32_t parent) {
        if (parent != last_parent) {
            last_parent = parent;
            auto it = paths.find(parent);
            parent_path = it == paths.end() ? std::string_view() : std::string_view(it->second);
        }
        return parent_path;
    };
    TMem_Table& ft = m.Folders_T;
    row.Is_Folder = true;
    for (int p = 0, n = ft.Storage_Count(); p < n; ++p) {
        row.Path = path_of(ft.Integer_At(m.Folders_TParent_ID, p));
        row.Name = ft.String_At(m.Folders_TFolder_Name, p);
        // The size is stored in two signed halves. The low one goes through uint32_t so that its
        // top bit is not taken for a sign: low -1 and high 1 make 8589934591.
        row.Size = int64_t(uint32_t(ft.Integer_At(m.Folders_TSize, p))) |
                   (int64_t(ft.Integer_At(m.Folders_TSize_High, p)) << 32);
        row.Date = ft.DateTime_At(m.Folders_TFolder_Date, p);
        // Converted to unsigned because the writer takes a negative attribute for an unknown one.
        row.Attr = uint32_t(ft.Integer_At(m.Folders_TAttr, p));
        writer.Row(row);
    }
    TMem_Table& t = m.Files_T;
    row.Is_Folder = false;
    for (int p = 0, n = t.Storage_Count(); p < n; ++p) {
        row.Path = path_of(t.Integer_At(m.Files_TFolder_ID, p));
        row.Name = t.String_At(m.Files_TName, p);
        row.Size = int64_t(uint32_t(t.Integer_At(m.Files_TSize, p))) |
                   (int64_t(t.Integer_At(m.Files_TSize_High, p)) << 32);
        row.Date = t.DateTime_At(m.Files_TFile_Date, p);
        row.Attr = uint32_t(t.Integer_At(m.Files_TAttr, p));
        writer.Row(row);
    }
}

TExport_Result Export_Catalogue(const std::vector<TExport_Disk>& disks, TExport_Writer& writer,
                                TExport_Listener* listener) {
    TExport_Result result;
    // The writer may already hold rows from earlier calls, so the result counts from here.
    const int64_t rows_before = writer.Rows();
    for (size_t i = 0; i < disks.size(); ++i) {
        // Asked between disks, so a disk once begun is written in full. The rows written before a
        // cancellation are still flushed and counted.
        if (listener && listener->Cancelled()) {
            result.Cancelled = true;
            break;
        }
        const TExport_Disk& disk = disks[i];
        // The tables are released at the end of each pass, so one disk at a time is in memory.
        std::unique_ptr<TDm_Disk> module = Read_Disk_Tables(disk.Id, result.Problems);
        Export_Disk_Tables(disk, *module, writer);
        if (listener) listener->Disk_Done(i + 1, disks.size(), writer.Rows() - rows_before);
    }
    writer.Flush();
    result.Rows = writer.Rows() - rows_before;
    return result;
}

void Export_Hits(const std::vector<TFileFound_Item_Record>& hits, const std::vector<TExport_Disk>& disks,
                 TExport_Writer& writer) {
    std::map<int32_t, const TExport_Disk*> by_id;
    for (const TExport_Disk& d : disks) by_id.emplace(d.Id, &d);
    TExport_Row row;
    std::string disk_name, path;
    for (const TFileFound_Item_Record& hit : hits) {
        // The hit's path is the disk's name, a colon and the folder's path; a disk's name may hold
        // a colon itself, so the known name is taken off first.
        auto d = by_id.find(hit.Disk_Id);
        const std::string_view joined = hit.Path;
        // The path must be longer than the name, so that the index of the colon exists. For the
        // disk "Music: Live", the hit "Music: Live:/Rock/1990" gives the path "Rock/1990".
        if (d != by_id.end() && joined.size() > d->second->Name.size() &&
            joined.substr(0, d->second->Name.size()) == d->second->Name &&
            joined[d->second->Name.size()] == ':') {
            disk_name = d->second->Name;
            std::string_view rest = joined.substr(disk_name.size() + 1);
            if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
            path.assign(rest);
        } else {
            // With no known name to take off, the split is left to Split_Disk_Path.
            Split_Disk_Path(joined, disk_name, path);
        }
        row.Is_Folder = hit.Is_Folder;
        row.Disk_Id = hit.Disk_Id;
        row.Disk = disk_name;
        row.Group_Id = hit.Group_Id;
        row.Group = d == by_id.end() ? std::string_view() : std::string_view(d->second->Group);
        row.Path = path;
        row.Name = hit.Name;
        row.Size = hit.Size;
        row.Date = hit.Date;
        // A hit brings no attributes along, so the field is written as unknown.
        row.Attr = -1;
        writer.Row(row);
    }
    // Needed even without hits, since the CSV header is still waiting in the buffer.
    writer.Flush();
}

namespace {

std::string Parent_Or_Here(const std::string& path) {
    const std::string parent = Path_Parent(path);
    // A bare file name has no parent, so the current folder takes its place.
    return parent.empty() ? std::string(".") : parent;
}

} // namespace

// Creates the temporary file in the target's own folder, so that the later rename stays within one
// file system. Throws if it cannot be created.
TExport_File::TExport_File(const std::string& target) : m_target(target) {
    const std::string folder = Parent_Or_Here(target);
    for (int attempt = 0; !m_file; ++attempt) {
        m_temp = Path_Append(folder, ".zavrin-unfinished-export-" + std::to_string(Process_Id()) + "-" +
                                         std::to_string(attempt));
        int error = 0;
        m_file = File_IO().Create_New(m_temp, error);
        // A name already taken leads to the next number, up to a limit; other errors end the
        // attempts at once.
        if (!m_file && (error != EEXIST || attempt > 100))
            throw std::runtime_error("cannot write " + target + ": " + std::strerror(error));
    }
}

TExport_File::~TExport_File() {
    // m_file is empty once Commit has succeeded. Otherwise the export was given up or failed, and
    // the temporary file is removed.
    if (!m_file) return;
    m_file->Close();
    File_IO().Remove(m_temp);
}

void TExport_File::Write(std::string_view bytes) {
    if (int error = m_file->Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}))
        throw std::runtime_error("cannot write " + m_target + ": " + std::strerror(error));
}

void TExport_File::Commit() {
    // The order matters: the data must be on the disk before the rename, or a crash could leave
    // the target's name on an incomplete file. The first error skips the remaining steps.
    int error = m_file->Sync();
    if (!error) error = m_file->Close();
    if (!error) error = File_IO().Rename(m_temp, m_target);
    if (error) throw std::runtime_error("cannot write " + m_target + ": " + std::strerror(error));
    // Done last, because the destructor takes an empty m_file as the sign that nothing is left to
    // remove.
    m_file.reset();
    // The rename is a change to the folder, which has to reach the disk as well to survive a
    // crash.
    File_IO().Sync_Folder(Parent_Or_Here(m_target));
}

} // namespace zavrin
