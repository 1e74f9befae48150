/*
 * Turns groups and disks into a fixed-pitch text table in two stages: collecting rows, then
 * writing lines. The overload that takes the catalogue copies its tables into plain vectors,
 * cleaning names on the way, and hands them to the overload that works on vectors alone. That one
 * fills the cells and widens each visible column as it goes, so the widths are final only once the
 * last row is in. Writing must therefore come after collecting. Both stages measure text with the
 * same function, which is what makes the padding line up.
 */
#include "report/U_CD_Report_Data.h"

#include "app/U_CD_Messages.h"
#include "app/U_CD_Totals.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utf8proc.h>

namespace zavrin {
namespace {

// Widths only grow, and they count display columns rather than bytes, the same measure the padding
// uses later.
void Widen(TReport_Heading& heading, const std::string& cell) {
    heading.Width = std::max(heading.Width, Report_Text_Width(cell));
}

// One " | " piece: the text left-aligned and padded with blanks to the width, never cut.
void Append_Piece(std::string& line, const std::string& text, int32_t width) {
    line += " | ";
    line += text;
    // Text of 5 columns in a width of 8 gets three blanks. Text wider than the column, as a long
    // title can be, makes pad negative and gets none.
    for (int32_t pad = width - Report_Text_Width(text); pad > 0; --pad) line += ' ';
}

std::string Report_Line(const TReport& report, const std::array<TReport_Cell, Report_Column_Count>& cells) {
    std::string line;
    for (int c = 0; c < Report_Column_Count; ++c)
        if (report.Headings[c].Visible) Append_Piece(line, cells[c], report.Headings[c].Width);
    return line;
}

} // namespace

int32_t Report_Text_Width(const std::string& text) {
    int32_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence: 0xE4 gives 3. A continuation byte with
        // no lead before it (0x80 to 0xBF) falls through to 1.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text counts as a single byte, so the loop below
        // never reads past the end.
        if (i + length > text.size()) length = 1;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. E4 B8 AD gives 4, then 0x138, then 0x4E2D, a wide character that
        // counts two.
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) { // not UTF-8 after all: count the byte alone
                length = 1;
                cp = lead;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // Columns as a fixed-pitch font draws them: a wide character (CJK, most emoji) takes two,
        // a combining mark none; anything else, a stray byte included, one.
        width += length == 1 ? 1 : std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)));
        // After a broken sequence length is 1, so the bytes behind the lead are looked at again as
        // possible leads.
        i += length;
    }
    return width;
}

TArchive_Member_Totals Archive_Member_Totals(TDm_Disk& module) {
    TArchive_Member_Totals totals;
    if (!module.Folders_T.Active() || !module.Files_T.Active()) return totals;
    // A root and every folder below it carry a nonzero "Archive"; plain folders 0 or nothing.
    std::unordered_set<int32_t> inside;
    // The folders go first because a file record names only its folder; the set of ids then
    // decides for each file whether it lies inside an archive.
    TMem_Table& folders = module.Folders_T;
    for (int pos = 0, n = folders.Storage_Count(); pos < n; ++pos)
        if (!folders.Is_Null_At(module.Folders_TArchive, pos) &&
            folders.Integer_At(module.Folders_TArchive, pos) != 0)
            inside.insert(folders.Integer_At(module.Folders_TID, pos));
    if (inside.empty()) return totals;
    TMem_Table& files = module.Files_T;
    for (int pos = 0, n = files.Storage_Count(); pos < n; ++pos) {
        if (!inside.count(files.Integer_At(module.Files_TFolder_ID, pos))) continue;
        ++totals.Files;
        // The size is kept as two signed 32-bit halves. Going through uint32_t stops a low half
        // with its top bit set from spreading ones into the high half: low -1 and high 0 give
        // 4294967295.
        const uint64_t lo = static_cast<uint32_t>(files.Integer_At(module.Files_TSize, pos));
        const uint64_t hi = static_cast<uint32_t>(files.Integer_At(module.Files_TSize_High, pos));
        Add_Bytes(totals.Bytes, static_cast<int64_t>((hi << 32) | lo));
    }
    return totals;
}

TReport Collect_Report_Rows(const std::vector<TReport_Group>& groups, const std::vector<TReport_Disk>& disks,
                            const TReport_Columns& columns) {
    TReport report;
    // Titles and visibility are matched to the columns by position, so both arrays must keep the
    // order of TReport_Column.
    const TCap_Id titles[Report_Column_Count] = {cap_Report_Col_Group_Name, cap_Report_Col_Disk_Name,
                                                 cap_Report_Col_VolumeLabel, cap_Report_Col_Disk_Size,
                                                 cap_Report_Col_Archive_Files};
    const bool visible[Report_Column_Count] = {columns.Group, columns.Disk_Name, columns.Volume_Label,
                                               columns.Disk_Size, columns.Archive_Files};
    for (int c = 0; c < Report_Column_Count; ++c)
        report.Headings[c] = TReport_Heading{1, Cap_Text(titles[c]), visible[c]};
    auto& h = report.Headings;
    const bool any_disk_column =
        columns.Disk_Name || columns.Volume_Label || columns.Disk_Size || columns.Archive_Files;

    // Each group's disks in storage order, found in one pass instead of one walk per group.
    std::unordered_map<int32_t, std::vector<const TReport_Disk*>> by_group;
    // The map holds pointers into disks, which stays unchanged during the call. With no disk
    // column chosen it stays empty, and each named group then gives one row of its own.
    if (any_disk_column)
        for (const TReport_Disk& disk : disks) by_group[disk.Heading_ID].push_back(&disk);

    for (const TReport_Group& group : groups) {
        std::string group_name;
        if (columns.Group) {
            group_name = group.Name;
            Widen(h[rc_Group], group_name);
        }
        bool appended = false;
        if (auto it = by_group.find(group.Id); it != by_group.end()) {
            for (const TReport_Disk* disk : it->second) {
                TReport_Rec row;
                row.Cells[rc_Group] = group_name;
                if (columns.Disk_Name) row.Cells[rc_Disk_Name] = disk->Name;
                if (columns.Volume_Label) row.Cells[rc_Volume_Label] = disk->Volume_Label;
                if (columns.Disk_Size)
                    row.Cells[rc_Disk_Size] = Size_Auto_Str(static_cast<double>(disk->Used_Size));
                if (columns.Archive_Files && disk->Archive_Members.Files > 0)
                    row.Cells[rc_Archive_Files] =
                        Format_Text(Cap_Text(cap_Files_In_Archives_Value),
                                    {Number_Str(static_cast<double>(disk->Archive_Members.Files)),
                                     Size_Auto_Str(static_cast<double>(disk->Archive_Members.Bytes))});
                // Starts after the group column, which was already widened once for the whole
                // group.
                for (int c = rc_Disk_Name; c < Report_Column_Count; ++c)
                    if (h[c].Visible) Widen(h[c], row.Cells[c]);
                report.Data.push_back(std::move(row));
                appended = true;
            }
        }
        // group_name is also empty when the group column is hidden, so a group without disks then
        // leaves no blank row.
        if (!appended && !group_name.empty()) {
            TReport_Rec row;
            row.Cells[rc_Group] = group_name;
            report.Data.push_back(std::move(row));
        }
    }
    return report;
}

std::string Replace_Control_Characters(const std::string& text) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there and pass for control characters.
    auto is_control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(text.begin(), text.end(), is_control)) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (is_control(c))
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// Names go through cell_text before any width is measured, so the padding fits the text as it is
// printed, replacements included.
TReport Collect_Report_Rows(TDM& dm, const TReport_Columns& columns, TReport_Cell_Text cell_text) {
    std::vector<TReport_Group> groups;
    const int group_count = dm.Heading_T.Storage_Count();
    groups.reserve(static_cast<size_t>(group_count));
    for (int pos = 0; pos < group_count; ++pos)
        groups.push_back({dm.Heading_T.Integer_At(dm.Heading_TId, pos),
                          cell_text(std::string(dm.Heading_T.String_At(dm.Heading_TName, pos)))});

    std::vector<TReport_Disk> disks;
    TMem_Table& cd = dm.CD_T;
    const int disk_count = cd.Storage_Count();
    disks.reserve(static_cast<size_t>(disk_count));
    for (int pos = 0; pos < disk_count; ++pos) {
        const auto low = static_cast<uint32_t>(cd.Integer_At(dm.CD_TUsed_Size, pos));
        // The high half counts as 0 when the table has no such field or the record has no value in
        // it. High 1 and low 0 make 4294967296 bytes.
        const int64_t high = dm.CD_TUsed_Size_High && !cd.Is_Null_At(dm.CD_TUsed_Size_High, pos)
                                 ? cd.Integer_At(dm.CD_TUsed_Size_High, pos)
                                 : 0;
        disks.push_back({cd.Integer_At(dm.CD_THeading_ID, pos),
                         cell_text(std::string(cd.String_At(dm.CD_TName, pos))),
                         cell_text(std::string(cd.String_At(dm.CD_TVolume_Label, pos))),
                         static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low)});
        if (columns.Archive_Files) {
            // Damaged tables count what they hold; the report says nothing of them.
            std::vector<std::string> problems;
            // When no module comes back the totals stay zero, and the disk's archive cell is left
            // empty.
            if (auto module = Read_Disk_Tables(cd.Integer_At(dm.CD_TId, pos), problems))
                disks.back().Archive_Members = Archive_Member_Totals(*module);
        }
    }
    return Collect_Report_Rows(groups, disks, columns);
}

std::vector<std::string> Write_Report_Lines(const TReport& report, const std::string& date_text) {
    std::vector<std::string> lines;
    // Three more than the rows: title, empty line and header.
    lines.reserve(report.Data.size() + 3);
    lines.push_back(Format_Text(Cap_Text(cap_Report_Title), {date_text}));
    lines.emplace_back();
    std::array<TReport_Cell, Report_Column_Count> titles;
    for (int c = 0; c < Report_Column_Count; ++c) titles[c] = report.Headings[c].Title;
    lines.push_back(Report_Line(report, titles));
    for (const TReport_Rec& row : report.Data) lines.push_back(Report_Line(report, row.Cells));
    return lines;
}

// The last line gets its line end too; no lines at all give an empty text.
std::string Report_File_Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace zavrin
