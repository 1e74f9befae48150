#include "reading/U_CD_Scan.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Messages.h"
#include "search/U_CD_Search_Index_File.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <vector>

namespace zavrin {
namespace {

// One level of the walk: the folder being listed and what has been found below it so far.
struct TFrame {
    std::unique_ptr<TFolder_Listing> Listing;
    int32_t Folder_Id = 0;
    int64_t Size = 0;
    int32_t Files = 0;
    int32_t Folders = 0;
    size_t Parent_Path_Length = 1; // the length of the parent's path in the reported counts
};

TDateTime Entry_Date(const TMedium_Entry& entry) {
    return Safe_File_Date(entry.Mtime_Valid ? Unix_To_Packed_Local(entry.Mtime) : 0);
}

class TWalk {
public:
    TWalk(TDm_Disk& module, TProgress* progress) : m_module(module), m_progress(progress) {}

    int32_t Append_Folder_Row(const TMedium_Entry& entry, int32_t parent_id) {
        TMem_Table& table = m_module.Folders_T;
        table.Append();
        m_module.Folders_TParent_ID->SetAsInteger(parent_id);
        m_module.Folders_TFolder_Name->SetAsString(entry.Name);
        m_module.Folders_TAttr->SetAsInteger(entry.Attr);
        m_module.Folders_TFolder_Date->SetAsDateTime(Entry_Date(entry));
        table.Post();
        return m_module.Folders_TID->AsInteger();
    }

    void Append_File_Row(const TMedium_Entry& entry, int32_t folder_id) {
        TMem_Table& table = m_module.Files_T;
        table.Append();
        m_module.Files_TFolder_ID->SetAsInteger(folder_id);
        m_module.Files_TName->SetAsString(entry.Name);
        m_module.Files_TAttr->SetAsInteger(entry.Attr);
        m_module.Set_File_Size(static_cast<int64_t>(entry.Size));
        m_module.Files_TFile_Date->SetAsDateTime(Entry_Date(entry));
        table.Post();
        Counts.Bytes += static_cast<int64_t>(entry.Size);
        Counts.Files += 1;
        if (m_progress) {
            m_progress->Step_Gauge(static_cast<int64_t>(entry.Size));
            m_progress->Scan_Step(Counts);
        }
    }

    // The folder just appended is being read now; returns the length of its parent's path.
    size_t Enter_Folder(const std::string& name) {
        const size_t parent = Counts.Folder.size();
        if (parent > 1) Counts.Folder += '/';
        Counts.Folder += name;
        Counts.Folders += 1;
        if (m_progress) m_progress->Scan_Step(Counts);
        return parent;
    }

    void Leave_Folder(size_t parent_path_length) {
        Counts.Folder.resize(parent_path_length);
        if (m_progress) m_progress->Scan_Step(Counts);
    }

    void Write_Totals(const TFrame& frame) {
        if (frame.Folder_Id == 0 || !m_module.Folders_T.Locate("ID", TKey_Value(frame.Folder_Id))) return;
        m_module.Folders_T.Edit();
        m_module.Set_Folder_Size(frame.Size);
        m_module.Folders_TSub_Files->SetAsInteger(frame.Files);
        m_module.Folders_TSub_Folders->SetAsInteger(frame.Folders);
        m_module.Folders_T.Post();
    }

    bool Cancelled() const { return m_progress && m_progress->Cancelled(); }

    TScan_Counts Counts;

private:
    TDm_Disk& m_module;
    TProgress* m_progress;
};

} // namespace

TScan_Result Read_Disk_Tree(TMedium_Reader& medium, TProgress* progress) {
    TScan_Result result;
    // A medium whose root cannot be listed (taken out, moved away) is no empty disk.
    std::unique_ptr<TFolder_Listing> root = medium.Open_Root();
    if (!root) {
        result.Root_Listed = false;
        return result;
    }
    result.Module = std::make_unique<TDm_Disk>();
    TDm_Disk& module = *result.Module;
    module.Folders_T.Open();
    module.Files_T.Open();
    module.Folders_T.SetSortedField("Parent_ID");
    module.Files_T.SetSortedField("Folder_ID");

    TWalk walk(module, progress);
    std::vector<TFrame> stack;
    stack.push_back(TFrame{std::move(root), 0});
    TMedium_Entry entry;
    while (!stack.empty()) {
        if (walk.Cancelled()) return {};
        TFrame& frame = stack.back();
        if (frame.Listing && frame.Listing->Next(entry)) {
            if (!entry.Is_Folder) {
                walk.Append_File_Row(entry, frame.Folder_Id);
                frame.Size += static_cast<int64_t>(entry.Size);
                frame.Files += 1;
                continue;
            }
            ++result.Folders_Count;
            int32_t id = walk.Append_Folder_Row(entry, frame.Folder_Id);
            auto child = frame.Listing->Open_Folder(entry);
            const size_t parent_path = walk.Enter_Folder(entry.Name);
            stack.push_back(TFrame{std::move(child), id}); // may invalidate frame
            stack.back().Parent_Path_Length = parent_path;
            continue;
        }
        // The folder is done (or could not be listed): its totals go to its row and its parent.
        TFrame done = std::move(stack.back());
        stack.pop_back();
        walk.Write_Totals(done);
        if (stack.empty()) result.Files_Size = done.Size;
        if (!stack.empty()) {
            walk.Leave_Folder(done.Parent_Path_Length);
            TFrame& parent = stack.back();
            parent.Size += done.Size;
            parent.Folders += 1 + done.Folders;
            parent.Files += done.Files;
        }
    }
    return result;
}

std::optional<TScan_Counts> Measure_Disk_Tree(TMedium_Reader& medium, TProgress* progress) {
    struct TLevel {
        std::unique_ptr<TFolder_Listing> Listing;
        size_t Parent_Path_Length;
    };
    TScan_Counts counts;
    counts.Counting = true;
    std::vector<TLevel> stack;
    stack.push_back(TLevel{medium.Open_Root(), 1});
    TMedium_Entry entry;
    while (!stack.empty()) {
        if (progress && progress->Cancelled()) return std::nullopt;
        TLevel& level = stack.back();
        if (level.Listing && level.Listing->Next(entry)) {
            if (entry.Is_Folder) {
                auto child = level.Listing->Open_Folder(entry);
                const size_t parent_path = counts.Folder.size();
                if (parent_path > 1) counts.Folder += '/';
                counts.Folder += entry.Name;
                counts.Folders += 1;
                stack.push_back(TLevel{std::move(child), parent_path}); // may invalidate level
            } else {
                counts.Bytes += static_cast<int64_t>(entry.Size);
                counts.Files += 1;
            }
        } else {
            counts.Folder.resize(stack.back().Parent_Path_Length);
            stack.pop_back();
        }
        if (progress) progress->Scan_Step(counts);
    }
    return counts;
}

int64_t Scan_Seconds_Left(int64_t bytes_done, int64_t bytes_total, double seconds_gone) {
    if (bytes_total <= 0 || bytes_done <= 0) return -1;
    if (bytes_done >= bytes_total) return 0;
    if (seconds_gone < 2.0) return -1;
    const double left = seconds_gone * double(bytes_total - bytes_done) / double(bytes_done);
    return static_cast<int64_t>(left + 0.999);
}

int32_t Store_Scanned_Disk(const T_Disk_Params& params, TScan_Result& scan, int32_t replaces) {
    TDM& dm = DM();
    T_Disk_Params old;
    const bool replacing = replaces > 0 && Read_Disk_Params(replaces, old);
    int32_t id = -1;
    // One change: the new tables (named by no row yet), the group file, then the disk table that
    // adds the new row and drops the replaced one in the same write. Until that last write the
    // replaced disk is whole, tables and row; a failure anywhere leaves the catalogue as it was.
    try {
        Change_Catalogue([&] {
            Prepare_New_Disk_Id();
            dm.CD_T.Append();
            dm.CD_TVolume_Label->SetAsString(Cut_Text(params.Volume_Label, 20));
            dm.CD_TName->SetAsString(params.Name);
            dm.CD_THeading_ID->SetAsInteger(params.Heading_ID);
            dm.CD_TCD_SN->SetAsInteger(params.CD_SN);
            dm.CD_TFile_System->SetAsString(Cut_Text(params.File_System, 5));
            dm.CD_TDescript->SetAsString(params.Descript);
            dm.CD_TLoading_Date->SetAsDateTime(params.Loading_Date);
            dm.Set_CD_Used_Size(params.Used_Size);
            dm.Set_CD_Free_Space(params.Free_Space);
            dm.CD_TCDType->SetAsInteger(params.CDType);
            dm.CD_TFoldersCount->SetAsInteger(scan.Folders_Count);
            dm.CD_T.Post();
            id = dm.CD_TId->AsInteger();
            scan.Module->Tag = id;
            Adopt_Disk_Module(std::move(scan.Module));
            Save_Disk_Module(id);
            Drop_Disk_Module(id);
            if (scan.Has_Hashes) Save_Hash_Table(Hashes_File_Name(id), scan.Hashes);
            if (replacing && dm.CD_T.Locate("Id", TKey_Value(replaces))) {
                dm.CD_T.Delete();
                Change_Group_Totals(old.Heading_ID, -1, -old.Used_Size);
            }
            Change_Group_Totals(params.Heading_ID, 1, params.Used_Size);
            Save_Groups();
            Save_Disks();
        });
    } catch (...) {
        // Tables of no disk would only be taken back by the repair: they go.
        if (id > 0) Delete_Disk_Files(id);
        throw;
    }
    // The replaced disk's tables are named by no row any more. When they cannot be deleted they
    // stay as tables of no disk, which the check lists.
    if (replacing) {
        Catalogue_Events().Remove_Disk_Node(old.Heading_ID, replaces);
        if (Delete_Disk_Files(replaces) != 2)
            Show_Error("The disk \"" + old.Name +
                       "\" is replaced, but its old table files could not all be "
                       "removed. The catalogue check lists what is left as tables of no disk.");
    }
    return id;
}

void Update_Search_Index(int32_t disk_id) {
    try {
        search_index::Update_Disk_Index(disk_id);
    } catch (const std::exception&) {
        // A cache: the next search makes it.
    }
}

int32_t Add_Disk_To_Base(T_Disk_Params params, TMedium_Reader& medium, TProgress& progress,
                         bool sized_by_files, int32_t replaces) {
    progress.Start_Gauge(params.Used_Size);
    TScan_Result scan = Read_Disk_Tree(medium, &progress);
    if (sized_by_files) params.Used_Size = scan.Files_Size;
    int32_t id = scan.Module ? Store_Scanned_Disk(params, scan, replaces) : -1;
    if (id > 0) Update_Search_Index(id);
    progress.Close_Progress();
    return id;
}

} // namespace zavrin
