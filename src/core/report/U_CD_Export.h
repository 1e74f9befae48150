#pragma once
// Every folder and file of the catalogue, a group, a disk or a search's hits as rows for other
// tools: CSV (RFC 4180: UTF-8, a header line, CR LF line ends, fields with commas, quotes or line
// breaks quoted) or JSON Lines (one object per line, numbers as numbers, dates in ISO 8601,
// strings escaped). Names come from anyone's media: bytes that are no UTF-8 become U+FFFD, so
// every output is valid UTF-8, and JSON escapes every control character.

#include "os/U_CD_File_IO.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin {

enum class TExport_Format { Csv, Json };
// "csv" or "json"; false for anything else.
bool Parse_Export_Format(std::string_view text, TExport_Format& format);

struct TExport_Row {
    bool Is_Folder = false;
    int32_t Disk_Id = 0;
    std::string_view Disk;
    int32_t Group_Id = 0;
    std::string_view Group;
    std::string_view Path; // the folder that holds the entry, below the disk's root: "a/b", "" at the root
    std::string_view Name;
    int64_t Size = 0;  // a folder's: everything below it
    double Date = 0;   // 0: none
    int64_t Attr = -1; // the attribute word, unsigned; -1: not known (a search hit), an empty field or null
};

// The columns, in order, as the header line names them.
inline constexpr const char* Export_Columns[] = {"kind", "disk_id", "disk", "group_id", "group",
                                                 "path", "name",    "size", "date",     "attributes"};

// Writes rows into a sink in large pieces; the CSV header goes first.
class TExport_Writer {
public:
    using TSink = std::function<void(std::string_view)>;
    TExport_Writer(TExport_Format format, TSink sink);
    void Row(const TExport_Row& row);
    void Flush();
    int64_t Rows() const { return m_rows; }

private:
    void Csv_Field(std::string_view text);
    void Json_String(std::string_view text);
    void Number(int64_t value);
    void Date(double value);

    TExport_Format m_format;
    TSink m_sink;
    std::string m_out;
    int64_t m_rows = 0;
    double m_last_date = -1;
    std::string m_date_text;
};

// yyyy-mm-ddThh:mm:ss (local time, as the catalogue keeps it); empty for 0.
std::string Iso_Date_Time(double value);

// Bytes that are no UTF-8 become U+FFFD; the rest is kept.
void Append_Valid_Utf8(std::string& out, std::string_view text);

// A disk to export with its group's name.
struct TExport_Disk {
    int32_t Id = 0;
    std::string Name;
    int32_t Group_Id = 0;
    std::string Group;
};
// scope_kind: 0 whole catalogue, 1 the group scope_id, 2 the disk scope_id; in catalogue order.
// Reads the group and disk tables: on the thread that owns the catalogue.
std::vector<TExport_Disk> Export_Disks(int scope_kind, int32_t scope_id);
// The name of every group, by id, for the hits' rows.
std::map<int32_t, std::string> Group_Names();

// Told between disks; Cancelled is asked as often.
class TExport_Listener {
public:
    virtual ~TExport_Listener() = default;
    virtual void Disk_Done(size_t /*done*/, size_t /*total*/, int64_t /*rows*/) {}
    virtual bool Cancelled() { return false; }
};

struct TExport_Result {
    int64_t Rows = 0;
    bool Cancelled = false;
    std::vector<std::string> Problems; // tables that could not be read whole, one line each
};

// One disk's folders (first) and files.
void Export_Disk_Tables(const TExport_Disk& disk, TDm_Disk& module, TExport_Writer& writer);
// The disks' tables, each read from its files into a module of its own and let go after it, so
// that this may run on a worker thread while nothing changes the catalogue's files. A table that
// cannot be read whole gives what it holds and a line in Problems.
TExport_Result Export_Catalogue(const std::vector<TExport_Disk>& disks, TExport_Writer& writer,
                                TExport_Listener* listener = nullptr);
// A search's hits (their attributes are not known); disks: every disk of the catalogue
// (Export_Disks(0, 0)), for the names and groups.
void Export_Hits(const std::vector<TFileFound_Item_Record>& hits, const std::vector<TExport_Disk>& disks,
                 TExport_Writer& writer);

// A file written whole or not at all: the bytes go to a temporary beside it, which Commit syncs
// and renames over the target; a file not committed is removed again. Errors throw the
// system's message with the file's name.
class TExport_File {
public:
    explicit TExport_File(const std::string& target);
    ~TExport_File();
    TExport_File(const TExport_File&) = delete;
    TExport_File& operator=(const TExport_File&) = delete;
    void Write(std::string_view bytes);
    void Commit();

private:
    std::string m_target, m_temp;
    std::unique_ptr<TNew_File> m_file;
};

} // namespace zavrin
