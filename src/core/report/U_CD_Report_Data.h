#pragma once
// The plain-text report of groups and disks: its rows, gathered from the group and disk tables
// without changing them, and its lines, padded so that the columns line up in a fixed-pitch font.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

class TDM;
class TDm_Disk;

// The members of the archives on a disk: files below archive roots, counted apart from the files
// on the medium (the archive's own file is one of those) with the bytes they unpack to.
struct TArchive_Member_Totals {
    int64_t Files = 0;
    int64_t Bytes = 0;
};
TArchive_Member_Totals Archive_Member_Totals(TDm_Disk& module);

enum TReport_Column {
    rc_Group,
    rc_Disk_Name,
    rc_Volume_Label,
    rc_Disk_Size,
    rc_Archive_Files,
    Report_Column_Count
};

struct TReport_Heading {
    int32_t Width = 1; // in characters, from the cells only: the title never widens a column
    std::string Title;
    bool Visible = false;
};

using TReport_Cell = std::string;

struct TReport_Rec {
    std::array<TReport_Cell, Report_Column_Count> Cells;
};

using TReport_Data = std::vector<TReport_Rec>;

// The user's choice of columns (the report window's check boxes, with their first states).
struct TReport_Columns {
    bool Group = true;
    bool Disk_Name = true;
    bool Volume_Label = false;
    bool Disk_Size = false;
    bool Archive_Files = false; // what the disk's archives hold, apart from its own files
};

struct TReport {
    std::array<TReport_Heading, Report_Column_Count> Headings;
    TReport_Data Data;
};

// What the report needs of a group and of a disk, in the tables' storage order.
struct TReport_Group {
    int32_t Id = 0;
    std::string Name;
};
struct TReport_Disk {
    int32_t Heading_ID = 0;
    std::string Name;
    std::string Volume_Label;
    int64_t Used_Size = 0;
    TArchive_Member_Totals Archive_Members{};
};

// Groups flat in their order, each followed by its disks in theirs; a group without a row of its
// own gets one with its name when the group column shows. Disks of no group are left out.
TReport Collect_Report_Rows(const std::vector<TReport_Group>& groups, const std::vector<TReport_Disk>& disks,
                            const TReport_Columns& columns);
// How a name or label is put into a cell. Names come from anyone's media, so a control
// character (an escape sequence, a line break) must never reach a terminal or break a line.
using TReport_Cell_Text = std::string (*)(const std::string& text);
// Each control character (below 0x20, and 0x7F) as U+FFFD, the rest as it is.
std::string Replace_Control_Characters(const std::string& text);

// The same over the catalogue's group and disk tables (read by storage position, so no cursor
// moves); names and labels go through cell_text. The archive column reads each disk's tables
// apart from the module cache, one disk at a time.
TReport Collect_Report_Rows(TDM& dm, const TReport_Columns& columns,
                            TReport_Cell_Text cell_text = Replace_Control_Characters);

// The title (with the date given), an empty line, the header line and one line per row. Every
// visible column is written as " | " and its text padded to the column's width; nothing is cut.
std::vector<std::string> Write_Report_Lines(const TReport& report, const std::string& date_text);

// The columns UTF-8 text takes in a fixed-pitch font, the measure of the column widths: two for
// a wide character, none for a combining mark, one for anything else.
int32_t Report_Text_Width(const std::string& text);

// The lines as a file holds them: each followed by CR LF.
std::string Report_File_Text(const std::vector<std::string>& lines);

} // namespace zavrin
