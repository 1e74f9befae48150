#include "reading/U_CD_Scan.h"

#include "app/U_CD_Case.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "app/U_CD_Totals.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Reader.h"
#include "search/U_CD_Search_Index_File.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <unordered_map>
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

constexpr int32_t Attr_Read_Only = 1, Attr_Directory = 16, Attr_Archive = 32, Attr_Encrypted = 0x4000;

// Names that tell an archive inside an archive (its content is not read to tell).
bool Has_Archive_Extension(std::string_view name) {
    static constexpr std::string_view extensions[] = {".zip", ".7z",  ".rar", ".tar", ".tgz", ".tbz2",
                                                      ".txz", ".gz",  ".bz2", ".xz",  ".zst", ".cab",
                                                      ".iso", ".jar", ".tbz", ".tzst"};
    for (std::string_view e : extensions)
        if (name.size() > e.size() && Same_Text_No_Case(name.substr(name.size() - e.size()), e)) return true;
    return false;
}

class TWalk {
public:
    TWalk(TDm_Disk& module, TProgress* progress, const TArchive_Scan_Options* archives, TScan_Result& result)
        : m_module(module), m_progress(progress), m_archives(archives), m_result(result) {}

    int32_t Append_Folder_Row(const std::string& name, int32_t attr, TDateTime date, int32_t parent_id,
                              int32_t archive = 0, int32_t state = 0) {
        TMem_Table& table = m_module.Folders_T;
        table.Append();
        m_module.Folders_TParent_ID->SetAsInteger(parent_id);
        m_module.Folders_TFolder_Name->SetAsString(name);
        m_module.Folders_TAttr->SetAsInteger(attr);
        m_module.Folders_TFolder_Date->SetAsDateTime(date);
        if (archive != 0) {
            m_module.Folders_TArchive->SetAsInteger(archive);
            m_module.Folders_TArchive_State->SetAsInteger(state);
        }
        table.Post();
        return m_module.Folders_TID->AsInteger();
    }

    int32_t Append_File_Row(const std::string& name, int32_t attr, TDateTime date, int64_t size,
                            int32_t folder_id) {
        TMem_Table& table = m_module.Files_T;
        table.Append();
        m_module.Files_TFolder_ID->SetAsInteger(folder_id);
        m_module.Files_TName->SetAsString(name);
        m_module.Files_TAttr->SetAsInteger(attr);
        m_module.Set_File_Size(size);
        m_module.Files_TFile_Date->SetAsDateTime(date);
        table.Post();
        return m_module.Files_TID->AsInteger();
    }

    // The whole walk of one tree below folder root_id, depth first, without recursion but for
    // the archives met on the way; depth > 0 inside an archive (the levels of archives above).
    // The root's totals go to its row.
    void Walk(std::unique_ptr<TFolder_Listing> root, int32_t root_id, int depth) {
        const bool inside = depth > 0;
        std::vector<TFrame> stack;
        stack.push_back(TFrame{std::move(root), root_id});
        TMedium_Entry entry;
        while (!stack.empty()) {
            if (Cancelled()) return;
            TFrame& frame = stack.back();
            if (frame.Listing && frame.Listing->Next(entry)) {
                if (!entry.Is_Folder) {
                    const int32_t id = Append_File_Row(entry.Name, entry.Attr, Entry_Date(entry),
                                                       Size_Value(entry.Size), frame.Folder_Id);
                    if (!inside) Count_File(entry.Size);
                    Add_Bytes(frame.Size, Size_Value(entry.Size));
                    frame.Files += 1;
                    if (m_archives && depth < m_archives->Depth)
                        Look_Inside(*frame.Listing, entry, id, frame.Folder_Id, depth);
                    continue;
                }
                if (!inside) ++m_result.Folders_Count;
                int32_t id = Append_Folder_Row(entry.Name, entry.Attr, Entry_Date(entry), frame.Folder_Id,
                                               inside ? Archive_Inside : 0);
                auto child = frame.Listing->Open_Folder(entry);
                const size_t parent_path = inside ? 0 : Enter_Folder(entry.Name);
                stack.push_back(TFrame{std::move(child), id}); // may invalidate frame
                stack.back().Parent_Path_Length = parent_path;
                continue;
            }
            // The folder is done (or could not be listed): its totals go to its row and its parent.
            TFrame done = std::move(stack.back());
            stack.pop_back();
            Write_Totals(done.Folder_Id, done.Size, done.Files, done.Folders);
            if (stack.empty()) {
                Root_Size = done.Size;
            } else {
                if (!inside) Leave_Folder(done.Parent_Path_Length);
                TFrame& parent = stack.back();
                Add_Bytes(parent.Size, done.Size);
                parent.Folders += 1 + done.Folders;
                parent.Files += done.Files;
            }
        }
    }

    bool Cancelled() const { return m_progress && m_progress->Cancelled(); }

    TScan_Counts Counts;
    int64_t Root_Size = 0; // of the tree walked last: the medium's, once the walk is over

private:
    void Count_File(uint64_t size) {
        Add_Bytes(Counts.Bytes, Size_Value(size));
        Counts.Files += 1;
        if (m_progress) {
            m_progress->Step_Gauge(Size_Value(size));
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

    void Write_Totals(int32_t folder_id, int64_t size, int32_t files, int32_t folders) {
        if (folder_id == 0 || !m_module.Folders_T.Locate("ID", TKey_Value(folder_id))) return;
        m_module.Folders_T.Edit();
        m_module.Set_Folder_Size(size);
        m_module.Folders_TSub_Files->SetAsInteger(files);
        m_module.Folders_TSub_Folders->SetAsInteger(folders);
        m_module.Folders_T.Post();
    }

    std::string Where(const std::string& name) const {
        return Counts.Folder == "/" ? "/" + name : Counts.Folder + "/" + name;
    }

    // A file that is an archive gets a root folder of its name beside it, holding its members.
    void Look_Inside(TFolder_Listing& listing, const TMedium_Entry& entry, int32_t file_id, int32_t folder_id,
                     int depth) {
        std::unique_ptr<TByte_Source> content = listing.Open_File(entry);
        if (content)
            List_Archive(std::move(content), entry.Name, entry.Attr, Entry_Date(entry), file_id, folder_id,
                         depth, Where(entry.Name));
    }

    // The archive in content (named name, its file record file_id in folder folder_id), depth
    // levels of archives down; what its first bytes say decides whether it is one.
    void List_Archive(std::unique_ptr<TByte_Source> content, const std::string& name, int32_t attr,
                      TDateTime date, int32_t file_id, int32_t folder_id, int depth,
                      const std::string& where) {
        const TArchive_Kind kind = Sniff_Archive(*content);
        if (kind == TArchive_Kind::None) return;
        const int32_t dir_attr = Attr_Directory | (attr & ~(Attr_Archive | Attr_Directory));
        if (kind == TArchive_Kind::Iso) {
            std::unique_ptr<TMedium_Reader> image = Open_Iso_Medium(std::move(content));
            std::unique_ptr<TFolder_Listing> root = image ? image->Open_Root() : nullptr;
            if (!root) return;
            const int32_t root_id = Append_Folder_Row(name, dir_attr, date, folder_id, file_id);
            ++m_result.Archives;
            Walk(std::move(root), root_id, depth + 1);
            return;
        }
        TListing_Limits limits = m_archives->Limits;
        limits.Stop = [this] { return Cancelled(); };
        // The archives inside are kept to be listed in turn while levels are left; their names
        // tell them, as their content is not at hand before they are read.
        if (depth + 1 < m_archives->Depth)
            limits.Keep_Content = [](const TArchive_Member& m) { return Has_Archive_Extension(m.Name); };
        TArchive_Listing listed = List_Archive_Members(*content, limits);
        content.reset();
        if (!listed.Is_Archive || Cancelled()) return;
        if (listed.Over_Bound) {
            m_result.Archive_Notes.push_back({where, true, listed.Note});
            return;
        }
        int32_t state = (listed.Complete ? 0 : arc_Cut) | (listed.Encrypted ? arc_Encrypted : 0);
        if (!listed.Complete)
            m_result.Archive_Notes.push_back({where, false, listed.Note.empty() ? "damaged" : listed.Note});
        const int32_t root_id = Append_Folder_Row(name, dir_attr, date, folder_id, file_id, state);
        ++m_result.Archives;
        Store_Members(listed, root_id, date, depth, where, state);
        if (state != 0) Set_State(root_id, state);
    }

    // The members as folders and files below the root; a folder a path implies is made with the
    // archive's date.
    void Store_Members(TArchive_Listing& listed, int32_t root_id, TDateTime date, int depth,
                       const std::string& where, int32_t& state) {
        struct TNode {
            int32_t Id;
            int Parent; // index in nodes; -1 for the root
            int64_t Size = 0;
            int32_t Files = 0, Folders = 0;
        };
        std::vector<TNode> nodes{{root_id, -1}};
        std::unordered_map<std::string, int> by_path; // joined parts -> index in nodes
        auto folder_of = [&](const std::vector<std::string>& parts, size_t count, TDateTime when) {
            int at = 0;
            std::string key;
            for (size_t i = 0; i < count; ++i) {
                key += '/';
                key += parts[i];
                auto [it, added] = by_path.try_emplace(key, int(nodes.size()));
                if (added) {
                    const int32_t id =
                        Append_Folder_Row(parts[i], Attr_Directory, i + 1 == count ? when : date,
                                          nodes[size_t(at)].Id, Archive_Inside);
                    nodes.push_back({id, at});
                }
                at = it->second;
            }
            return at;
        };
        for (TArchive_Member& m : listed.Members) {
            if (Cancelled()) return;
            const std::vector<std::string> parts = Member_Parts(m.Name);
            if (parts.empty()) continue;
            const TDateTime when = m.Mtime != 0 ? Safe_File_Date(Unix_To_Packed_Local(m.Mtime)) : date;
            if (m.Is_Folder) {
                folder_of(parts, parts.size(), when);
                continue;
            }
            const int at = folder_of(parts, parts.size() - 1, when);
            int32_t attr = Attr_Archive;
            if ((m.Mode & 0222) == 0 && m.Mode != 0) attr |= Attr_Read_Only;
            if (m.Encrypted) attr |= Attr_Encrypted;
            const int64_t size = std::max<int64_t>(m.Size, 0);
            const int32_t file_id = Append_File_Row(parts.back(), attr, when, size, nodes[size_t(at)].Id);
            ++m_result.Archive_Members;
            Add_Bytes(nodes[size_t(at)].Size, size);
            nodes[size_t(at)].Files += 1;
            if (!m.Content.empty()) {
                List_Archive(Memory_Source(std::move(m.Content)), parts.back(), attr, when, file_id,
                             nodes[size_t(at)].Id, depth + 1, where + "/" + m.Name);
            } else if (depth + 1 >= m_archives->Depth && Has_Archive_Extension(parts.back())) {
                state |= arc_Depth; // an archive inside, left unlisted
            }
        }
        // A folder is made after its parent: going backwards, every folder's totals are whole
        // before they are added to its parent's.
        for (size_t i = nodes.size(); i-- > 0;) {
            const TNode& n = nodes[i];
            Write_Totals(n.Id, n.Size, n.Files, n.Folders);
            if (n.Parent < 0) continue;
            TNode& parent = nodes[size_t(n.Parent)];
            Add_Bytes(parent.Size, n.Size);
            parent.Files += n.Files;
            parent.Folders += 1 + n.Folders;
        }
    }

    void Set_State(int32_t folder_id, int32_t state) {
        if (!m_module.Folders_T.Locate("ID", TKey_Value(folder_id))) return;
        m_module.Folders_T.Edit();
        m_module.Folders_TArchive_State->SetAsInteger(state);
        m_module.Folders_T.Post();
    }

    TDm_Disk& m_module;
    TProgress* m_progress;
    const TArchive_Scan_Options* m_archives;
    TScan_Result& m_result;
};

} // namespace

std::optional<TArchive_Scan_Options> Archive_Scan_Settings() {
    if (!Read_Scan_Archives()) return std::nullopt;
    TArchive_Scan_Options options;
    options.Depth = Read_Archive_Depth();
    options.Limits = Archive_Read_Limits();
    return options;
}

TListing_Limits Archive_Read_Limits() {
    TListing_Limits limits;
    limits.Max_Read_Bytes = uint64_t(Read_Archive_Max_Read_MB()) << 20;
    return limits;
}

TScan_Result Read_Disk_Tree(TMedium_Reader& medium, TProgress* progress,
                            const TArchive_Scan_Options* archives) {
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

    TWalk walk(module, progress, archives, result);
    walk.Walk(std::move(root), 0, 0);
    if (walk.Cancelled()) return {};
    result.Files_Size = walk.Root_Size;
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
                Add_Bytes(counts.Bytes, Size_Value(entry.Size));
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
