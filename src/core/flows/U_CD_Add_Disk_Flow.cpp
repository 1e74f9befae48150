/*
 * Works out the state, texts and defaults of the disk dialogs, reads a medium and enters the
 * outcome in the catalogue. Disk_State_For tells a known disk from a new one by its serial,
 * Scan_Source gathers a reading into a TScan_Run, and Store_Added_Disk then decides from that run
 * whether anything is stored. Both storing functions change the catalogue first and send the tree
 * its events afterwards, so an exception on the way leaves the tree as it was.
 */
#include "flows/U_CD_Add_Disk_Flow.h"

#include "app/U_CD_Case.h"

#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"

#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <cctype>
#include <cstdio>

namespace zavrin {

std::string Disk_State_Caption(TDisk_State state) {
    switch (state) {
    case No_Drive:
        return Cap_Text(cap_No_Drive);
    case No_Disk:
        return Cap_Text(cap_No_Disk);
    case New_Disk:
        return Cap_Text(cap_New_Disk);
    case Update_Disk:
        return Cap_Text(cap_Update_Disk);
    }
    // Reached only by a value outside the four named states, which an enum of this kind can still
    // hold.
    return Cap_Text(cap_No_Drive);
}

std::string Disk_State_Button(TDisk_State state) {
    return Cap_Text(state == Update_Disk ? cap_Button_Update_Disk : cap_Button_New_Disk);
}

bool Disk_State_Editable(TDisk_State state) {
    return state == New_Disk || state == Update_Disk;
}

int32_t Find_Disk_By_SN(uint32_t serial) {
    // The lookup takes a signed number, so serials from 2147483648 up become negative: 4294967295
    // is looked up as -1.
    return Find_Disk_By_Serial(static_cast<int32_t>(serial));
}

TDisk_State Disk_State_For(const TVolume_Reading& volume, int32_t& existing_id) {
    existing_id = -1;
    if (!volume.Read) return No_Disk;
    int32_t id = Find_Disk_By_SN(volume.Serial);
    if (id > 0) {
        existing_id = id;
        return Update_Disk;
    }
    return New_Disk;
}

// Day and month are padded to two digits and the year to four: 5 March 2024 with the separator "/"
// gives "05/03/2024". Parse_Short_Date expects the same order.
std::string Short_Date_Str(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    const std::string& sep = Format_Settings().Date_Separator;
    char day[8], month[8], year[8];
    std::snprintf(day, sizeof day, "%02d", d);
    std::snprintf(month, sizeof month, "%02d", m);
    std::snprintf(year, sizeof year, "%04d", y);
    return day + sep + month + sep + year;
}

bool Parse_Short_Date(const std::string& text, TDateTime& value) {
    // Any run of non-digits separates the parts, so a changed separator still reads back.
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < text.size() && count < 3) {
        // The cast matters: isdigit is undefined for a negative char, which a byte of a non-ASCII
        // letter can be.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        int n = 0, digits = 0;
        // Five digits at most keep n from overflowing; a longer run goes on as the next part, so
        // "123456" reads as 12345 and 6.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 5) {
            n = n * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        parts[count++] = n;
    }
    if (count != 3) return false;
    TDateTime result = 0;
    // The parts were read as day, month, year and are passed the other way round: "5.3.2024"
    // becomes 2024, 3, 5.
    if (!Try_Encode_Date(parts[2], parts[1], parts[0], result)) return false;
    value = result;
    return true;
}

std::vector<TGroup_Item> Group_Items() {
    TDM& dm = DM();
    std::vector<TGroup_Item> items;
    // The walk moves the shared Heading_T and leaves it past its last row, so a caller that needs
    // a certain group's row has to find it again.
    for (dm.Heading_T.First(); !dm.Heading_T.Eof(); dm.Heading_T.Next())
        items.push_back({dm.Heading_TId->AsInteger(), dm.Heading_TName->AsString()});
    return items;
}

int Find_Group_Item(const std::vector<TGroup_Item>& items, const std::string& typed) {
    for (size_t i = 0; i < items.size(); ++i)
        if (Same_Text_No_Case(items[i].Name, typed)) return static_cast<int>(i);
    return -1;
}

TNew_Disk_Defaults New_Disk_Defaults(const std::string& name, TDateTime today, int32_t last_used_group,
                                     int32_t first_group_id) {
    TNew_Disk_Defaults d;
    d.Loading_Date = Short_Date_Str(today);
    // Uses the date text set just above, so the two lines keep this order.
    d.Descript = New_Disk_Descript(name, d.Loading_Date);
    d.Group_Id = last_used_group > 0 ? last_used_group : first_group_id;
    return d;
}

TScan_Run Scan_Source(TMedium_Reader* medium, TProgress& progress,
                      const std::function<void(int64_t)>& counted, const TArchive_Scan_Options* archives) {
    TScan_Run run;
    if (!medium) {
        run.End = TScan_End::Source_Gone;
        return run;
    }
    try {
        if (counted) {
            // An empty result of the counting pass is taken as a cancel, and the reading itself is
            // then not started.
            const std::optional<TScan_Counts> size = Measure_Disk_Tree(*medium, &progress);
            if (!size) {
                run.End = TScan_End::Cancelled;
                return run;
            }
            counted(size->Bytes);
        }
        run.Scan = Read_Disk_Tree(*medium, &progress, archives);
    } catch (const std::exception& e) {
        // Whatever was assigned before the exception is dropped, so that a failed run carries no
        // reading.
        run.Scan = {};
        run.End = TScan_End::Failed;
        run.Problem = e.what();
        return run;
    }
    // Asked before the cancel: a root that could not be listed is reported as a lost source even
    // if the user cancelled as well.
    if (!run.Scan.Root_Listed)
        run.End = TScan_End::Source_Gone;
    else if (!run.Scan.Module || progress.Cancelled())
        run.End = TScan_End::Cancelled; // Cancel after the walk's last step counts too
    else
        run.End = TScan_End::Complete;
    // Only a complete run keeps its module, so a partial reading cannot be stored by mistake.
    if (run.End != TScan_End::Complete) run.Scan.Module.reset();
    return run;
}

namespace {

std::string What_Is_Kept(int32_t replaces) {
    if (replaces <= 0) return "Nothing was added to the catalogue.";
    return "The disk \"" + Read_Disk_Name(replaces) + "\" stays in the catalogue as it was.";
}

} // namespace

int32_t Store_Added_Disk(T_Disk_Params& params, TScan_Run& run, const TSource_Check& still_there,
                         bool sized_by_files) {
    // Kept aside because params.Id is overwritten with the new id below; 0 or less means that no
    // disk is replaced.
    const int32_t replaces = params.Id;
    TScan_End end = run.End;
    // A run marked complete but without a module has nothing to store and is treated as failed.
    if (end == TScan_End::Complete && !run.Scan.Module) end = TScan_End::Failed;
    // A source taken away during the reading may have been read in part only.
    if (end == TScan_End::Complete && still_there && !still_there()) end = TScan_End::Source_Gone;
    switch (end) {
    case TScan_End::Complete:
        break;
    case TScan_End::Cancelled:
        if (replaces > 0) Show_Info("Reading the disk was cancelled. " + What_Is_Kept(replaces));
        return -1;
    case TScan_End::Source_Gone:
        Show_Error("\"" + params.Path + "\" can no longer be read: it was taken out, moved or unmounted. " +
                   What_Is_Kept(replaces));
        return -1;
    case TScan_End::Failed:
        Show_Error("Reading \"" + params.Path + "\" failed" +
                   (run.Problem.empty() ? "" : ": " + run.Problem) + ". " + What_Is_Kept(replaces));
        return -1;
    }
    params.FoldersCount = run.Scan.Folders_Count;
    // Set before the store call, which is handed params and so gets the size summed from the
    // files.
    if (sized_by_files) params.Used_Size = run.Scan.Files_Size;
    params.Id = Store_Scanned_Disk(params, run.Scan, replaces);
    Catalogue_Events().Add_Disk_Node_To_Group(params.Heading_ID, params.Id, params.Name, params.FoldersCount);
    return params.Id;
}

// Used_Size has to be the size already counted in the old group's total, and FoldersCount the
// disk's own count, since the totals and the new tree node are made from them.
void Store_Disk_Properties(const T_Disk_Params& params, int32_t old_group_id) {
    Change_Catalogue([&] {
        Write_Disk_Params(params.Id, params);
        // Totals change only when the group does: a disk of 700 bytes moved from group 2 to group
        // 5 takes 1 disk and 700 bytes from 2 and adds them to 5.
        if (params.Heading_ID != old_group_id) {
            Change_Group_Totals(old_group_id, -1, -params.Used_Size);
            Change_Group_Totals(params.Heading_ID, 1, params.Used_Size);
            Save_Groups();
        }
        Save_Disks();
    });
    // The node is made again: its name may have changed as well as its group.
    Catalogue_Events().Remove_Disk_Node(old_group_id, params.Id);
    Catalogue_Events().Add_Disk_Node_To_Group(params.Heading_ID, params.Id, params.Name, params.FoldersCount);
}

} // namespace zavrin
