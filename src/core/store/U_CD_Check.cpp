/*
 * Checks the catalogue's tables against one another and repairs what disagrees. Check and repair
 * share Load_File, which leaves an open table even after a failed load, and Analyse, which
 * rebuilds a disk's folder tree and totals from its rows. The check collects findings and changes
 * nothing. The repair reloads the catalogue, mends the tables in memory, gathers the resulting
 * files in a TRepair_Plan, and only then has Switch_In build a complete new folder and exchange it
 * for the old one. Afterwards, or after a failure, the catalogue is loaded again so that memory
 * agrees with the folder.
 */
#include "store/U_CD_Check.h"
#include "store/U_CD_Hash_Table.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Totals.h"
#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Folder_Swap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_map>

namespace zavrin {
namespace {

// Per kind and table, the findings listed one by one before the rest are only counted: a table
// broken throughout must not bury everything else.
constexpr size_t Max_Listed = 20;

// Is_Beside_The_Tables recognises findings by comparing their text with this constant and
// Foreign_Text, so those two must go into a finding unaltered.
constexpr const char* Temporary_Text = "a temporary file left by an interrupted write";
constexpr const char* Hash_Mismatch_Text = "the checksum table does not match its files table";
constexpr const char* Hash_Of_No_Disk_Text = "a checksum table of no disk";
constexpr const char* Foreign_Text = "not part of the catalogue; a restore from an archive deletes it";

// A table file smaller than this cannot even hold the header of an empty table.
constexpr int64_t Min_Table_File_Size = 15;

std::string Name_Of(const std::string& path) {
    return Path_Name(path);
}

// Three outcomes: Present false means there is no such file; Present with an empty Problem means
// it loaded whole; Present with a Problem means it could not be read or only part of it loaded.
struct TLoaded {
    bool Present = false;
    std::string Problem; // empty when it loaded whole
};

// What a repair will write, by file name: the new bytes of the table files it makes or rewrites
// and the copies of damaged files. Nothing of it reaches the catalogue folder before all of it is
// ready; Drop names the temporaries the repaired folder goes without.
struct TRepair_Plan {
    // Keys are bare file names, as in Drop. In Switch_In a name found in neither is carried over
    // from the old folder, so what the plan does not mention survives.
    std::map<std::string, std::vector<uint8_t>> Files;
    std::set<std::string> Drop;
};

// Loads a table file for checking; the table is open afterwards in every case. A file that the
// repair has planned is read from the plan, as it will be once switched in.
TLoaded Load_File(TMem_Table& table, const std::string& path, const TRepair_Plan* plan = nullptr) {
    TLoaded r;
    const std::vector<uint8_t>* planned = nullptr;
    if (plan)
        if (const auto it = plan->Files.find(Name_Of(path)); it != plan->Files.end()) planned = &it->second;
    std::unique_ptr<TFile_Bytes> file;
    std::span<const uint8_t> bytes;
    if (planned) {
        bytes = *planned;
    } else {
        int error = 0;
        // A null result with error 0 is taken as a file that does not exist. It is not reported as
        // a problem here, since only the caller knows whether the file ought to be there.
        file = File_IO().Read_Whole(path, error);
        if (!file) {
            // Opened empty, so that callers can go on to count rows and read fields without asking
            // whether the load worked.
            table.Open();
            if (error != 0) {
                r.Present = true;
                r.Problem = std::string("cannot be read: ") + std::strerror(error);
            }
            return r;
        }
        bytes = file->Bytes();
    }
    r.Present = true;
    // A load can fail by throwing or by reporting a problem afterwards. Either way the records
    // that did load stay in the table, and the check and the repair go on with them.
    try {
        table.LoadFromStream(bytes);
        if (!table.Last_Load_Problem().empty())
            r.Problem = table.Last_Load_Problem();
        else if (!table.Last_Load_Whole())
            r.Problem = "damaged or cut short: only the records before the damage load";
    } catch (const std::exception& e) {
        r.Problem = e.what();
        if (!table.Active()) table.Open();
    }
    return r;
}

// One disk's folder tree as its tables give it, with the totals recomputed from its files.
struct TDisk_Analysis {
    // The vectors on this line and the next two run parallel, indexed by storage position and not
    // by folder id.
    std::vector<int32_t> Id, Parent; // by storage position of the folder table
    std::vector<int32_t> Archive;    // the folder's "Archive" field: a root, a folder inside, or 0
    // Totals of the whole subtree: bytes, files and folders below, the folder itself not counted.
    std::vector<int64_t> Size, Files, Folders;
    // Lists of storage positions: those in Orphan_Files belong to the files table, the others to
    // the folder table. They hold only as long as the rows stay where they are.
    std::vector<int> Duplicate, Bad_Id, No_Parent, Loop_Entry, Bad_Totals, Orphan_Files;
    // Includes files lying in the root and files whose folder does not exist, so the medium's size
    // does not shrink because the tree is damaged.
    int64_t Files_Size = 0; // of the files on the medium, not those inside archives
    int Folder_Rows = 0;    // the folders of the medium: those of archives are not counted
};

// Works in four passes without changing the tables: it maps ids to positions, follows each
// folder's parents up to the root, adds the totals from the deepest folders upward, and compares
// them with the recorded ones. Storage positions are used throughout, because ids may be missing
// or repeated.
TDisk_Analysis Analyse(TDm_Disk& m) {
    TDisk_Analysis a;
    TMem_Table& folders = m.Folders_T;
    TMem_Table& files = m.Files_T;
    const int n = folders.Storage_Count();
    a.Id.resize(n);
    a.Parent.resize(n);
    a.Archive.resize(n);
    int32_t max_id = 0;
    for (int p = 0; p < n; ++p) {
        a.Archive[p] = folders.Integer_At(m.Folders_TArchive, p);
        if (a.Archive[p] == 0) ++a.Folder_Rows;
        a.Id[p] = folders.Integer_At(m.Folders_TID, p);
        a.Parent[p] = folders.Integer_At(m.Folders_TParent_ID, p);
        max_id = std::max(max_id, a.Id[p]);
    }
    // Ids of a healthy table run 1..n: a plain array then, a hash for anything sparser.
    const bool dense = max_id <= 4 * int64_t(n) + 1024;
    // The array is used while the largest id is at most 4n + 1024: with 1000 folders, ids up to
    // 5024. One huge id in a damaged row thus moves the lookup to the hash instead of allocating
    // billions of slots. -1 marks an id that no folder has.
    std::vector<int> dense_pos(dense ? size_t(max_id) + 1 : 0, -1);
    std::unordered_map<int32_t, int> sparse_pos;
    // Gives the position of the folder that owns an id, or -1. An id of 0 gives -1 too, so callers
    // that mean the root must test for 0 first.
    auto pos_of = [&](int32_t id) -> int {
        if (id <= 0 || id > max_id) return -1;
        if (dense) return dense_pos[size_t(id)];
        auto it = sparse_pos.find(id);
        return it == sparse_pos.end() ? -1 : it->second;
    };
    // The first row with an id owns it, and children and files naming that id belong to that row.
    // Later rows with the same id are listed but stay out of the map.
    for (int p = 0; p < n; ++p) {
        const int32_t id = a.Id[p];
        if (id <= 0) {
            a.Bad_Id.push_back(p);
        } else if (pos_of(id) >= 0) {
            a.Duplicate.push_back(p);
        } else if (dense) {
            dense_pos[size_t(id)] = p;
        } else {
            sparse_pos[id] = p;
        }
    }

    // Every folder's way up to the root, each folder walked once: 1 on the way, 2 reaches the
    // root, 3 does not (a missing parent or a loop on the way).
    std::vector<uint8_t> state(n, 0);
    std::vector<int> depth(n, 0), chain;
    int max_depth = 0;
    for (int p = 0; p < n; ++p) {
        if (state[p]) continue;
        chain.clear();
        int cur = p;
        bool reached = false;
        int top_depth = 0;
        for (;;) {
            // Marked before looking at the parent, so a folder that is its own parent is
            // recognised as a loop.
            state[cur] = 1;
            chain.push_back(cur);
            const int32_t parent = a.Parent[cur];
            // Parent 0 is the root of the medium, so this folder is a top one, with depth 0.
            if (parent == 0) {
                reached = true;
                break;
            }
            const int pp = pos_of(parent);
            // Only the folder whose own parent is missing is listed. The folders beneath it end in
            // state 3 without a finding of their own, as they come right once this one is mended.
            if (pp < 0) {
                a.No_Parent.push_back(cur);
                break;
            }
            // The way joins one already known to reach the root, so the rest need not be walked
            // again; the last folder of the chain lies one level below the folder it joins.
            if (state[pp] == 2) {
                reached = true;
                top_depth = depth[pp] + 1;
                break;
            }
            // Finished walks leave only 2 or 3 behind, so a 1 belongs to the present chain and the
            // way has closed on itself. For folders 5 and 7 that are each other's parent, starting
            // at 5 lists 7. One folder per loop is enough, since detaching it opens the loop.
            if (state[pp] == 1) {
                a.Loop_Entry.push_back(cur);
                break;
            }
            if (state[pp] == 3) break;
            cur = pp;
        }
        // The chain runs from the starting folder upward, so its last element is the highest. For
        // 9 below 5 below 2, with 2 at the top, the loop gives 2 depth 0, 5 depth 1 and 9 depth 2.
        for (size_t i = chain.size(); i-- > 0;) {
            const int q = chain[i];
            state[q] = reached ? 2 : 3;
            depth[q] = top_depth + int(chain.size() - 1 - i);
            max_depth = std::max(max_depth, depth[q]);
        }
    }

    a.Size.assign(n, 0);
    a.Files.assign(n, 0);
    a.Folders.assign(n, 0);
    for (int p = 0, fn = files.Storage_Count(); p < fn; ++p) {
        const int32_t folder = files.Integer_At(m.Files_TFolder_ID, p);
        // A size is kept as two signed 32-bit fields. Casting through uint32_t stops a low half
        // with its top bit set from spreading ones into the high half: low -1 and high 0 make
        // 4294967295.
        const uint64_t lo = static_cast<uint32_t>(files.Integer_At(m.Files_TSize, p));
        const uint64_t hi = static_cast<uint32_t>(files.Integer_At(m.Files_TSize_High, p));
        const auto size = static_cast<int64_t>((hi << 32) | lo);
        if (folder == 0) {
            Add_Bytes(a.Files_Size, size);
            continue;
        }
        const int fp = pos_of(folder);
        // The file counts towards the medium but towards no folder, because there is none to add
        // it to.
        if (fp < 0) {
            Add_Bytes(a.Files_Size, size);
            a.Orphan_Files.push_back(p);
            continue;
        }
        // Files inside an archive add to the archive's folders below but not to the medium, where
        // the archive file itself already counts.
        if (a.Archive[fp] == 0) Add_Bytes(a.Files_Size, size);
        Add_Bytes(a.Size[fp], size);
        a.Files[fp] += 1;
    }
    // Deepest first, so every folder's totals are complete before they go to its parent.
    std::vector<int> count(size_t(max_depth) + 2, 0), order(n);
    // A counting sort on max_depth - depth, leaving out folders that do not reach the root. Depths
    // 0, 1, 2, 2 give the keys 2, 1, 0, 0; counted one slot further on, that makes count 0, 2, 1,
    // 1.
    for (int p = 0; p < n; ++p)
        if (state[p] == 2) ++count[size_t(max_depth - depth[p]) + 1];
    // Running sums turn the counts into the first place of each key: 0, 2, 3 in that example, with
    // the total 4 at the end.
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    for (int p = 0; p < n; ++p)
        if (state[p] == 2) order[size_t(count[size_t(max_depth - depth[p])]++)] = p;
    // Placing a folder moved its key's slot on by one, so the slot of the last key, depth 0, now
    // stands at the number of folders placed: 4 in the example.
    const int reachable = count.empty() ? 0 : count[size_t(max_depth)];
    for (int i = 0; i < reachable; ++i) {
        const int q = order[size_t(i)];
        // An archive's root counts in its own totals; the folder above counts the archive's file.
        if (a.Parent[q] == 0 || a.Archive[q] > 0) continue;
        // Found in any case, since a folder in state 2 with a parent other than 0 reached the root
        // through that parent.
        const int pp = pos_of(a.Parent[q]);
        Add_Bytes(a.Size[pp], a.Size[q]);
        a.Files[pp] += a.Files[q];
        // One for the folder itself and the rest for those below it, whose sums are already
        // complete.
        a.Folders[pp] += 1 + a.Folders[q];
    }
    for (int p = 0; p < n; ++p) {
        // Folders cut off from the root are left out: their content was not added up through the
        // tree, so a comparison would report differences that merely follow from the broken
        // parent.
        if (state[p] != 2) continue;
        const uint64_t lo = static_cast<uint32_t>(folders.Integer_At(m.Folders_TSize, p));
        const uint64_t hi = static_cast<uint32_t>(folders.Integer_At(m.Folders_TSize_High, p));
        if (static_cast<int64_t>((hi << 32) | lo) != a.Size[p] ||
            folders.Integer_At(m.Folders_TSub_Files, p) != a.Files[p] ||
            folders.Integer_At(m.Folders_TSub_Folders, p) != a.Folders[p])
            a.Bad_Totals.push_back(p);
    }
    return a;
}

void Add_Listed(std::vector<TFinding>& out, const std::vector<int>& positions,
                const std::function<TFinding(int)>& finding, const std::string& object,
                const std::string& rest) {
    // With 45 positions the first 20 are listed and one line says "25 more"; with exactly 20 there
    // is no such line.
    for (size_t i = 0; i < positions.size() && i < Max_Listed; ++i) out.push_back(finding(positions[i]));
    if (positions.size() > Max_Listed)
        out.push_back({object, std::to_string(positions.size() - Max_Listed) + " more " + rest});
}

// What the analysis of one disk's loaded tables finds; the number of its folder rows.
int Disk_Findings(int32_t disk_id, TDm_Disk& m, std::vector<TFinding>& out) {
    const std::string disk = "disk " + std::to_string(disk_id);
    const TDisk_Analysis a = Analyse(m);
    // Folders are named by id, so two rows with a duplicate id read alike in the findings.
    auto folder = [&](int p) { return disk + " folder " + std::to_string(a.Id[size_t(p)]); };
    Add_Listed(
        out, a.Bad_Id,
        [&](int p) {
            return TFinding{folder(p), "the folder has no valid id"};
        },
        disk, "folders without a valid id");
    Add_Listed(
        out, a.Duplicate,
        [&](int p) {
            return TFinding{folder(p), "the id is used by more than one folder"};
        },
        disk, "duplicate folder ids");
    Add_Listed(
        out, a.No_Parent,
        [&](int p) {
            return TFinding{folder(p),
                            "its parent folder " + std::to_string(a.Parent[size_t(p)]) + " does not exist"};
        },
        disk, "folders whose parent does not exist");
    Add_Listed(
        out, a.Loop_Entry,
        [&](int p) {
            return TFinding{folder(p), "its parents form a loop"};
        },
        disk, "parent loops");
    Add_Listed(
        out, a.Bad_Totals,
        [&](int p) {
            return TFinding{folder(p), "its size and counts differ from its content"};
        },
        disk, "folders whose totals differ from their content");
    Add_Listed(
        out, a.Orphan_Files,
        [&](int p) {
            return TFinding{disk + " file " + std::to_string(m.Files_T.Integer_At(m.Files_TID, p)),
                            "its folder " + std::to_string(m.Files_T.Integer_At(m.Files_TFolder_ID, p)) +
                                " does not exist"};
        },
        disk, "files whose folder does not exist");
    return a.Folder_Rows;
}

// Kept apart from Disk_Findings because the recorded count comes from cd.dat, while the findings
// about a disk's tables may have been made earlier, by Check_Disk_Module, and be reused.
void Check_Folder_Count(int32_t disk_id, int32_t folders_count, int folder_rows, std::vector<TFinding>& out) {
    if (folders_count != folder_rows)
        out.push_back({"disk " + std::to_string(disk_id), "records " + std::to_string(folders_count) +
                                                              " folders; its folder table holds " +
                                                              std::to_string(folder_rows)});
}

// A checksum table is trusted only while it matches its files table whole.
void Check_Hash_Table(const std::string& folder_path, int32_t disk_id, TDm_Disk& m,
                      std::vector<TFinding>& out) {
    THash_Table hashes;
    const std::string problem =
        Load_Hash_Table(Join_Path(folder_path, Hashes_Table_Name(disk_id)), m, hashes);
    if (!problem.empty()) out.push_back({Hashes_Table_Name(disk_id), Hash_Mismatch_Text + (": " + problem)});
}

// A damaged table is reported and then analysed with the records that loaded, so one disk can
// yield both the damage and what follows from it. A missing table gets no finding here, as the
// caller has already reported it.
void Check_Disk_Tables(const std::string& folder_path, int32_t disk_id, int32_t folders_count,
                       bool has_hashes, std::vector<TFinding>& out) {
    TDm_Disk m;
    const TLoaded fo = Load_File(m.Folders_T, Join_Path(folder_path, Folders_Table_Name(disk_id)));
    const TLoaded fi = Load_File(m.Files_T, Join_Path(folder_path, Files_Table_Name(disk_id)));
    if (!fo.Problem.empty()) out.push_back({Folders_Table_Name(disk_id), fo.Problem});
    if (!fi.Problem.empty()) out.push_back({Files_Table_Name(disk_id), fi.Problem});
    // The arguments are evaluated first, so the findings about the tree come before the one about
    // the folder count.
    Check_Folder_Count(disk_id, folders_count, Disk_Findings(disk_id, m, out), out);
    if (has_hashes) Check_Hash_Table(folder_path, disk_id, m, out);
}

struct TFolder_Files {
    std::map<int32_t, int64_t> Folders, Files, Hashes; // id -> file size
    std::vector<std::string> Temporaries;
    std::vector<std::string> Foreign; // not of the catalogue's making
};

// A copy that the load or the repair kept of a damaged table: NAME.damaged or NAME.damaged.N.
bool Is_Damaged_Copy(const std::string& name) {
    const size_t at = name.find(".dat.damaged");
    if (at == std::string::npos || at == 0) return false;
    // The 12 characters of ".dat.damaged" are skipped. "cd.dat.damaged" and "cd.dat.damaged.2" are
    // copies; "cd.dat.damaged." and "cd.dat.damaged.2x" are not.
    const std::string_view rest = std::string_view(name).substr(at + 12);
    if (rest.empty()) return true;
    return rest.size() > 1 && rest[0] == '.' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TFolder_Files List_Folder(const std::string& folder_path) {
    TFolder_Files r;
    TFile_IO& io = File_IO();
    const std::string index = Path_Name(Strip_Path_Delimiter(Search_Index_Folder()));
    std::vector<std::string> names;
    io.List_Folder(folder_path, names);
    for (const std::string& name : names) {
        // Called only for table files, so other entries are not stamped. A negative size, as for a
        // file that has vanished since the listing, becomes 0.
        auto size = [&] { return std::max<int64_t>(io.Stamp(Path_Append(folder_path, name)).Size, 0); };
        int32_t id = 0;
        // Temporaries are sorted out first, so none of them can be taken for a table or for
        // something foreign.
        if (Is_Replace_Temporary(name))
            r.Temporaries.push_back(name);
        else if (Parse_Disk_File_Name(name, id))
            (name.starts_with("folders_") ? r.Folders : r.Files)[id] = size();
        else if (Parse_Hashes_File_Name(name, id))
            r.Hashes[id] = size();
        else if (name != "cd.dat" && name != "group.dat" && name != index && !Is_Damaged_Copy(name))
            r.Foreign.push_back(name);
    }
    // Sorted so that the findings do not depend on the order in which the folder lists its
    // entries.
    std::sort(r.Foreign.begin(), r.Foreign.end());
    return r;
}

std::string Bytes_Text(double bytes) {
    char text[64];
    // Prints a whole number; std::to_string would add six decimals to a double.
    std::snprintf(text, sizeof text, "%.0f", bytes);
    return text;
}

} // namespace

bool Is_Beside_The_Tables(const TFinding& finding) {
    return finding.Text == Temporary_Text || finding.Text == Foreign_Text;
}

std::vector<TFinding> Check_Catalogue(bool deep) {
    return Check_Catalogue_Folder(DB_Path, deep);
}

// Checks tables that are already in memory. The result can be handed to Check_Catalogue_Folder,
// which then need not load the disk's folder table again.
TDisk_Check Check_Disk_Module(int32_t disk_id, TDm_Disk& module) {
    TDisk_Check check;
    check.Folder_Rows = Disk_Findings(disk_id, module, check.Findings);
    return check;
}

std::vector<TFinding> Check_Catalogue_Folder(const std::string& folder_path, bool deep) {
    return Check_Catalogue_Folder(folder_path, deep, nullptr);
}

// Loads the group and disk tables, compares them with each other and with the files in the folder,
// then checks each disk, and last reports files that belong to no disk. Without deep, the disks'
// tables are judged by presence and size alone.
std::vector<TFinding> Check_Catalogue_Folder(const std::string& folder_path, bool deep,
                                             const TDisk_Checks* checked) {
    std::vector<TFinding> out;
    // A data module of its own, so checking a folder leaves the catalogue loaded in DM() as it is.
    auto dm = std::make_unique<TDM>();
    const TLoaded groups = Load_File(dm->Heading_T, Join_Path(folder_path, "group.dat"));
    const TLoaded disks = Load_File(dm->CD_T, Join_Path(folder_path, "cd.dat"));
    if (!groups.Problem.empty()) out.push_back({"group.dat", groups.Problem});
    if (!disks.Problem.empty()) out.push_back({"cd.dat", disks.Problem});
    const TFolder_Files listed = List_Folder(folder_path);
    // An entirely empty folder is a valid empty catalogue, so the missing file counts only when
    // there are disks or table files.
    if (!groups.Present && (disks.Present || !listed.Folders.empty() || !listed.Files.empty()))
        out.push_back({"group.dat", "missing while the catalogue holds disks"});

    struct TTotals {
        int64_t Count = 0;
        double Size = 0;
    };
    std::map<int32_t, TTotals> totals;
    for (int p = 0, n = dm->Heading_T.Storage_Count(); p < n; ++p) {
        const int32_t id = dm->Heading_T.Integer_At(dm->Heading_TId, p);
        if (!totals.emplace(id, TTotals{}).second)
            out.push_back({"group " + std::to_string(id), "the id is used by more than one group"});
    }
    std::set<int32_t> disk_ids;
    std::vector<std::pair<int32_t, int32_t>> disk_list; // id, folders count
    for (int p = 0, n = dm->CD_T.Storage_Count(); p < n; ++p) {
        const int32_t id = dm->CD_T.Integer_At(dm->CD_TId, p);
        const std::string disk = "disk " + std::to_string(id);
        // The second record is neither added to its group nor checked again: both records would
        // name the same table files.
        if (!disk_ids.insert(id).second) {
            out.push_back({disk, "the id is used by more than one disk"});
            continue;
        }
        disk_list.push_back({id, dm->CD_T.Integer_At(dm->CD_TFoldersCount, p)});
        const int32_t group = dm->CD_T.Integer_At(dm->CD_THeading_ID, p);
        auto t = totals.find(group);
        if (t == totals.end()) {
            out.push_back({disk, "belongs to no group (group id " + std::to_string(group) + ")"});
        } else {
            const uint64_t lo = static_cast<uint32_t>(dm->CD_T.Integer_At(dm->CD_TUsed_Size, p));
            const uint64_t hi = static_cast<uint32_t>(dm->CD_T.Integer_At(dm->CD_TUsed_Size_High, p));
            t->second.Count += 1;
            // Summed as a double, like the group's recorded size.
            t->second.Size += static_cast<double>(static_cast<int64_t>((hi << 32) | lo));
        }
    }
    for (int p = 0, n = dm->Heading_T.Storage_Count(); p < n; ++p) {
        const int32_t id = dm->Heading_T.Integer_At(dm->Heading_TId, p);
        // The first loop made an entry for each group id. Two groups with the same id are both
        // compared with the one common total.
        const TTotals& t = totals[id];
        const int32_t count = dm->Heading_T.Integer_At(dm->Heading_TDisk_Count, p);
        const double size = dm->Heading_T.Float_At(dm->Heading_TDisks_Size, p);
        // Compared without tolerance: whole numbers up to 2^53, about 9 petabytes, are exact in a
        // double.
        if (count != t.Count || size != t.Size)
            out.push_back({"group " + std::to_string(id) + " \"" +
                               std::string(dm->Heading_T.String_At(dm->Heading_TName, p)) + "\"",
                           "records " + std::to_string(count) + " disks of " + Bytes_Text(size) +
                               " bytes; its disks are " + std::to_string(t.Count) + " of " +
                               Bytes_Text(t.Size) + " bytes"});
    }

    // Each disk's tables are checked on their own, so the deep check shares them out to two
    // threads (only over the system's file layer: one installed for tests may count its calls);
    // the findings keep the disks' order.
    std::vector<std::vector<TFinding>> per_disk(disk_list.size());
    // Can run in two threads at once: it writes only to per_disk[i], whose vector has its final
    // size, and merely reads disk_list, listed and checked.
    auto check_disk = [&](size_t i) {
        const auto& [id, folders_count] = disk_list[i];
        std::vector<TFinding>& found = per_disk[i];
        const std::string disk = "disk " + std::to_string(id);
        const auto fo = listed.Folders.find(id), fi = listed.Files.find(id);
        const bool has_folders = fo != listed.Folders.end(), has_files = fi != listed.Files.end();
        // With both tables gone there is one finding and nothing further to examine.
        if (!has_folders && !has_files) {
            found.push_back({disk, "its table files " + Folders_Table_Name(id) + " and " +
                                       Files_Table_Name(id) + " are missing"});
            return;
        }
        if (!has_folders) found.push_back({disk, "its table file " + Folders_Table_Name(id) + " is missing"});
        if (!has_files) found.push_back({disk, "its table file " + Files_Table_Name(id) + " is missing"});
        if (!deep) {
            if (has_folders && fo->second < Min_Table_File_Size)
                found.push_back({Folders_Table_Name(id), "too short to be a table file"});
            if (has_files && fi->second < Min_Table_File_Size)
                found.push_back({Files_Table_Name(id), "too short to be a table file"});
            return;
        }
        const auto known = checked ? checked->find(id) : TDisk_Checks::const_iterator{};
        const bool has_hashes = listed.Hashes.count(id) > 0;
        // checked is tested first because known is a default iterator when there is none, and such
        // an iterator may not be compared.
        if (checked && known != checked->end()) {
            // Earlier findings about the tables are reused, but the folder count is compared with
            // the cd.dat of this folder.
            found = known->second.Findings;
            Check_Folder_Count(id, folders_count, known->second.Folder_Rows, found);
            if (has_hashes) {
                TDm_Disk m;
                // Only the files table is loaded, since that is what the checksums are matched
                // with.
                Load_File(m.Files_T, Join_Path(folder_path, Files_Table_Name(id)));
                Check_Hash_Table(folder_path, id, m, found);
            }
            return;
        }
        Check_Disk_Tables(folder_path, id, folders_count, has_hashes, found);
    };
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter hands out each index once, so the two threads share the disks without
        // a lock, whatever the disks' sizes.
        for (size_t i; (i = next++) < disk_list.size();) check_disk(i);
    };
    if (deep && disk_list.size() > 1 && &File_IO() == &System_File_IO()) {
        std::future<void> other = std::async(std::launch::async, work);
        try {
            work();
        } catch (...) {
            // Moving the counter to the end lets the other thread finish its present disk and take
            // no more. It has to be waited for before the exception leaves, because it uses local
            // variables of this function.
            next = disk_list.size();
            other.wait();
            throw;
        }
        // Waits for the other thread and passes on an exception thrown there.
        other.get();
    } else {
        work();
    }
    for (std::vector<TFinding>& found : per_disk)
        for (TFinding& finding : found) out.push_back(std::move(finding));
    for (const auto* files : {&listed.Folders, &listed.Files})
        for (const auto& [id, size] : *files)
            if (!disk_ids.count(id))
                out.push_back({files == &listed.Folders ? Folders_Table_Name(id) : Files_Table_Name(id),
                               "a table file of no disk"});
    for (const auto& [id, size] : listed.Hashes)
        if (!disk_ids.count(id)) out.push_back({Hashes_Table_Name(id), Hash_Of_No_Disk_Text});
    for (const std::string& name : listed.Temporaries) out.push_back({name, Temporary_Text});
    // A restore replaces the whole folder, so whatever else lies in it would go with it.
    for (const std::string& name : listed.Foreign) out.push_back({name, Foreign_Text});
    return out;
}

namespace {

// Looks for the group by name before making one, so repeated calls during a repair give the same
// group. The id of a new one is read back after Post, since none is set here.
int32_t Recovered_Group(std::vector<std::string>& done) {
    TDM& dm = DM();
    for (int p = 0, n = dm.Heading_T.Storage_Count(); p < n; ++p)
        if (dm.Heading_T.String_At(dm.Heading_TName, p) == Recovered_Group_Name)
            return dm.Heading_T.Integer_At(dm.Heading_TId, p);
    dm.Heading_T.Append();
    dm.Heading_TName->SetAsString(Recovered_Group_Name);
    dm.Heading_T.Post();
    const int32_t id = dm.Heading_TId->AsInteger();
    done.push_back("group " + std::to_string(id) + " \"" + Recovered_Group_Name + "\" made");
    return id;
}

// Plans a copy of a damaged file, NAME.damaged (or NAME.damaged.2, ...), before it is rewritten;
// false when the file cannot be read.
bool Keep_Copy(const std::string& path, TRepair_Plan& plan, std::vector<std::string>& done) {
    std::vector<uint8_t> bytes;
    // The plan is asked first: the tables of a disk that got a new id exist only there until the
    // switch.
    if (const auto planned = plan.Files.find(Name_Of(path)); planned != plan.Files.end()) {
        bytes = planned->second;
    } else {
        int error = 0;
        const std::unique_ptr<TFile_Bytes> file = File_IO().Read_Whole(path, error);
        if (!file) return false;
        bytes.assign(file->Bytes().begin(), file->Bytes().end());
    }
    std::string copy = Name_Of(path) + ".damaged";
    // A name counts as taken when it is in the folder or already planned, so an older copy is not
    // overwritten: with cd.dat.damaged present the next one becomes cd.dat.damaged.2.
    for (int n = 2; (File_IO().Exists(Join_Path(DB_Path, copy)) || plan.Files.count(copy)) && n < 1000; ++n)
        copy = Name_Of(path) + ".damaged." + std::to_string(n);
    plan.Files[copy] = std::move(bytes);
    done.push_back(Name_Of(path) + ": kept as " + copy);
    return true;
}

// The group or disk file into the plan, with a copy of what the load found damaged.
void Plan_Table(TMem_Table& table, const std::string& path, TRepair_Plan& plan,
                std::vector<std::string>& done) {
    // The throw abandons the repair while nothing has been written. Rewriting without a copy would
    // lose what lies behind the damage.
    if (Loaded_Damaged(path) && !Keep_Copy(path, plan, done))
        throw std::runtime_error("The damaged file \"" + path +
                                 "\" could not be copied aside, so it is not rewritten.");
    table.SaveToStream(plan.Files[Name_Of(path)]);
}

// Carries what the repair does not rewrite into the repaired folder: files get a second name (no
// byte is copied where the file system allows it), folders are made again around theirs.
void Carry(const std::string& from, const std::string& to, TFile_IO& io) {
    // Ends in a throw whatever it is given, so the code after a call runs only when there was no
    // error.
    auto fail = [](const char* what, const std::string& path, int err) {
        throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(err));
    };
    const TFile_Kind kind = io.Kind(from, false);
    if (kind == TFile_Kind::Folder) {
        unsigned mode = 0;
        if (int err = io.Permissions(from, mode)) fail("Cannot read folder", from, err);
        // The owner keeps the right to fill it, whatever its bits say.
        if (int err = io.Create_Folder(to, mode | 0700u)) fail("Cannot create folder", to, err);
        std::vector<std::string> names;
        if (int err = io.List_Folder(from, names)) fail("Cannot read folder", from, err);
        for (const std::string& name : names) Carry(Path_Append(from, name), Path_Append(to, name), io);
        // Synced after its entries are in place, so that they are on the disk before the folders
        // are exchanged.
        if (int err = io.Sync_Folder(to)) fail("Cannot write folder", to, err);
        return;
    }
    // A linked file shares its bytes with the original, so until the exchange a write in place
    // would change the present catalogue too.
    const int err = io.Link(from, to);
    if (err == 0) return;
    // Copying is the way out only for a regular file, and only when the file system refuses links
    // or the file has reached its limit of them. Other errors end the repair.
    if (kind != TFile_Kind::Regular || (err != EPERM && err != EOPNOTSUPP && err != EMLINK))
        fail("Cannot link file", to, err);
    // A file system without hard links: the bytes are copied.
    int read_error = 0;
    const std::unique_ptr<TFile_Bytes> bytes = io.Read_Whole(from, read_error);
    if (!bytes) fail("Cannot read file", from, read_error ? read_error : ENOENT);
    int write_error = 0;
    const std::unique_ptr<TNew_File> file = io.Create_New(to, write_error);
    if (!file) fail("Cannot create file", to, write_error);
    // The first step that returns an error ends the chain and leaves its code in write_error. Sync
    // comes before Close, so the bytes are stored before the copy counts as done.
    if ((write_error = file->Write(bytes->Bytes())) || (write_error = file->Sync()) ||
        (write_error = file->Close()))
        fail("Cannot write file", to, write_error);
}

// Builds the repaired catalogue in a work folder beside the catalogue folder (the plan's files
// written, the rest carried over) and exchanges the two folders in one step: a failure or a kill
// at any instant leaves the catalogue as it was or repaired, never between.
void Switch_In(const TRepair_Plan& plan) {
    TFile_IO& io = File_IO();
    const std::string work = Make_Work_Folder("repair");
    if (work.empty())
        throw std::runtime_error("Cannot create a work folder beside the catalogue folder \"" +
                                 Real_Catalogue_Folder() + "\". " + std::strerror(errno));
    try {
        const std::string db = Real_Catalogue_Folder();
        std::vector<std::string> names;
        if (int err = io.List_Folder(db, names))
            throw std::runtime_error("Cannot read folder \"" + db + "\". " + std::strerror(err));
        // Planned names are left out because they are written below with Create_New, and dropped
        // ones because leaving them out is how they disappear.
        for (const std::string& name : names)
            if (!plan.Files.count(name) && !plan.Drop.count(name))
                Carry(Path_Append(db, name), Path_Append(work, name), io);
        for (const auto& [name, bytes] : plan.Files) {
            const std::string path = Join_Path(work, name);
            int err = 0;
            const std::unique_ptr<TNew_File> file = io.Create_New(path, err);
            if (!file) throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(err));
            if ((err = file->Write(bytes)) || (err = file->Sync()) || (err = file->Close()))
                throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(err));
        }
        if (int err = io.Sync_Folder(work))
            throw std::runtime_error("Cannot write folder \"" + work + "\". " + std::strerror(err));
    } catch (...) {
        // Deletes only the work folder. Files linked into it keep their first name in the
        // catalogue, and so their bytes.
        io.Remove_All(work);
        throw;
    }
    // Stays outside the try: once the folders are exchanged, the work path may hold the previous
    // catalogue, which the cleanup above must not delete.
    Swap_In_Catalogue(work);
}

// Mends one disk's tables in memory and writes what changed; the folder count it ends with.
int32_t Repair_Disk_Tables(int32_t disk_id, TRepair_Plan& plan, std::vector<std::string>& done) {
    TDm_Disk m;
    const std::string folders_file = Folders_File_Name(disk_id), files_file = Files_File_Name(disk_id);
    // Read through the plan, because a disk that got a new id has its tables only there.
    const TLoaded fo = Load_File(m.Folders_T, folders_file, &plan);
    const TLoaded fi = Load_File(m.Files_T, files_file, &plan);
    // A missing table is written empty and a damaged one is rewritten with the records that
    // loaded, even if nothing else needs mending.
    bool write_folders = !fo.Present || !fo.Problem.empty();
    bool write_files = !fi.Present || !fi.Problem.empty();
    // The copy is planned before SaveToStream replaces the file's content. When it cannot be made,
    // the damage by itself no longer causes a rewrite.
    if (!fo.Problem.empty() && !Keep_Copy(folders_file, plan, done)) write_folders = false;
    if (!fi.Problem.empty() && !Keep_Copy(files_file, plan, done)) write_files = false;
    if (!fo.Present) done.push_back(Name_Of(folders_file) + ": missing, written empty");
    if (!fi.Present) done.push_back(Name_Of(files_file) + ": missing, written empty");

    TDisk_Analysis a = Analyse(m);
    const std::string disk = "disk " + std::to_string(disk_id);
    // A folder without a valid id, or with an earlier folder's id, gets a new id past the largest:
    // no folder is dropped, and what names the old id stays with its first owner.
    if (!a.Bad_Id.empty() || !a.Duplicate.empty()) {
        // Ids are given upward from the largest, with the invalid ones served first. For the ids
        // 1, 2, 2, 0 the largest is 2, so the row with 0 becomes 3 and the second 2 becomes 4.
        int32_t next = 0;
        for (int32_t id : a.Id) next = std::max(next, id);
        size_t given = 0;
        for (const auto* list : {&a.Bad_Id, &a.Duplicate})
            for (int p : *list) {
                // At the largest 32-bit id there is none left to give, so the remaining rows keep
                // theirs instead of overflowing.
                if (next == INT32_MAX) break;
                // Positions count from 0 and record numbers from 1.
                m.Folders_T.SetRecNo(p + 1);
                m.Folders_T.Edit();
                m.Folders_TID->SetAsInteger(++next);
                m.Folders_T.Post();
                ++given;
            }
        done.push_back(disk + ": " + std::to_string(given) + " folders given new ids");
        write_folders = true;
        // The renumbered folders now own ids, which can change who has a parent and who is in a
        // loop, so the lists used below must be made anew.
        a = Analyse(m);
    }
    // Folders that cannot reach the root hang from it instead; files of no folder lie in it.
    if (!a.No_Parent.empty() || !a.Loop_Entry.empty()) {
        // Only the listed folders are moved. In a loop of 5 and 7 with 7 listed, 7 goes to the
        // root, 5 stays below it, and folders further down follow without an edit.
        for (const auto* list : {&a.No_Parent, &a.Loop_Entry})
            for (int p : *list) {
                m.Folders_T.SetRecNo(p + 1);
                m.Folders_T.Edit();
                m.Folders_TParent_ID->SetAsInteger(0);
                m.Folders_T.Post();
            }
        done.push_back(disk + ": " + std::to_string(a.No_Parent.size() + a.Loop_Entry.size()) +
                       " folders that could not reach the root moved to it");
        m.Folders_T.SetSortedField("Parent_ID");
        m.Folders_T.SetSortedField("");
        write_folders = true;
    }
    if (!a.Orphan_Files.empty()) {
        // These positions refer to the files table, which the folder edits above do not touch, so
        // they still hold.
        for (int p : a.Orphan_Files) {
            m.Files_T.SetRecNo(p + 1);
            m.Files_T.Edit();
            m.Files_TFolder_ID->SetAsInteger(0);
            m.Files_T.Post();
        }
        done.push_back(disk + ": " + std::to_string(a.Orphan_Files.size()) +
                       " files of no folder moved to the root");
        m.Files_T.SetSortedField("Folder_ID");
        m.Files_T.SetSortedField("");
        write_files = true;
    }
    // The edits above set one of the two flags, so a set flag means that the totals and positions
    // in a may be out of date. The new analysis measures the totals on the mended tree.
    if (write_folders || write_files) a = Analyse(m);
    if (!a.Bad_Totals.empty()) {
        for (int p : a.Bad_Totals) {
            m.Folders_T.SetRecNo(p + 1);
            m.Folders_T.Edit();
            m.Set_Folder_Size(a.Size[size_t(p)]);
            // The fields have 32 bits, so larger counts are recorded as INT32_MAX instead of
            // wrapping to a negative number.
            m.Folders_TSub_Files->SetAsInteger(
                static_cast<int32_t>(std::min<int64_t>(a.Files[size_t(p)], INT32_MAX)));
            m.Folders_TSub_Folders->SetAsInteger(
                static_cast<int32_t>(std::min<int64_t>(a.Folders[size_t(p)], INT32_MAX)));
            m.Folders_T.Post();
        }
        done.push_back(disk + ": totals of " + std::to_string(a.Bad_Totals.size()) + " folders recomputed");
        write_folders = true;
    }
    // Only tables marked for writing enter the plan; the others are carried over unchanged.
    if (write_folders) m.Folders_T.SaveToStream(plan.Files[Name_Of(folders_file)]);
    if (write_files) m.Files_T.SaveToStream(plan.Files[Name_Of(files_file)]);
    // The checksums are checked against the files table as it will be: one that does not match
    // is never trusted; it is kept aside as a damaged copy and goes.
    const std::string hashes_file = Hashes_File_Name(disk_id);
    THash_Table hashes;
    bool hashes_present = false;
    // A disk need not have checksums, so a problem counts only when the file is there.
    if (const std::string problem = Load_Hash_Table(hashes_file, m, hashes, &hashes_present);
        hashes_present && !problem.empty()) {
        Keep_Copy(hashes_file, plan, done);
        plan.Drop.insert(Name_Of(hashes_file));
        done.push_back(Name_Of(hashes_file) + ": " + Hash_Mismatch_Text + " (" + problem + "); dropped");
    }
    // The count of the mended table, without the folders of archives, for the caller to record in
    // cd.dat.
    return a.Folder_Rows;
}

} // namespace

namespace {

// Mends the catalogue in memory and plans the files that carry the mending; writes nothing.
std::vector<std::string> Plan_Repair(TRepair_Plan& plan) {
    // The order matters: disks first get ids of their own, then table files without a disk become
    // disks, then disks without a group get one, and only then are the disks' tables mended. Group
    // totals come last, when the disks' groups and sizes are settled. The edits go straight into
    // DM(), so after a failure the catalogue must be loaded again.
    std::vector<std::string> done;
    TDM& dm = DM();
    bool save_groups = false, save_disks = false;
    for (const std::string& problem : Catalogue_Load_Problems()) done.push_back(problem);
    // A file found damaged at load is rewritten even if no record needs a change.
    if (Loaded_Damaged(Group_File_Name())) save_groups = true;
    if (Loaded_Damaged(Cd_File_Name())) save_disks = true;

    // Duplicate ids: the later records get new ones (a disk's tables are copied to its new id).
    std::set<int32_t> seen;
    for (dm.Heading_T.First(); !dm.Heading_T.Eof(); dm.Heading_T.Next()) {
        const int32_t id = dm.Heading_TId->AsInteger();
        if (seen.insert(id).second) continue;
        dm.Heading_T.Edit();
        dm.Heading_TId->SetAsInteger(*seen.rbegin() + 1);
        dm.Heading_T.Post();
        seen.insert(dm.Heading_TId->AsInteger());
        done.push_back("group " + std::to_string(id) + ": a second group with this id now has id " +
                       std::to_string(dm.Heading_TId->AsInteger()));
        save_groups = true;
    }
    const TFolder_Files listed = List_Folder(DB_Path);
    seen.clear();
    int32_t next_disk = 0;
    for (int p = 0, n = dm.CD_T.Storage_Count(); p < n; ++p)
        next_disk = std::max(next_disk, dm.CD_T.Integer_At(dm.CD_TId, p));
    // File names count as well as records. If cd.dat ends at disk 7 but tables of a disk 12 lie in
    // the folder, the next new id is 13, so a renumbered disk cannot take over tables that are not
    // its own.
    if (!listed.Folders.empty()) next_disk = std::max(next_disk, listed.Folders.rbegin()->first);
    if (!listed.Files.empty()) next_disk = std::max(next_disk, listed.Files.rbegin()->first);
    if (!listed.Hashes.empty()) next_disk = std::max(next_disk, listed.Hashes.rbegin()->first);
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next()) {
        const int32_t id = dm.CD_TId->AsInteger();
        if (seen.insert(id).second) continue;
        const int32_t fresh = ++next_disk;
        // The raw bytes are copied under the new names, damage included, and mended later under
        // the new id. A file that cannot be read is left out; a folder or files table missing this
        // way is then written empty.
        for (const auto& [from, to] : {std::pair{Folders_File_Name(id), Folders_Table_Name(fresh)},
                                       std::pair{Files_File_Name(id), Files_Table_Name(fresh)},
                                       std::pair{Hashes_File_Name(id), Hashes_Table_Name(fresh)}}) {
            int error = 0;
            if (auto bytes = File_IO().Read_Whole(from, error))
                plan.Files[to].assign(bytes->Bytes().begin(), bytes->Bytes().end());
        }
        dm.CD_T.Edit();
        dm.CD_TId->SetAsInteger(fresh);
        dm.CD_T.Post();
        // Entered as seen, so the loop over the disks' tables below reaches the new disk too.
        seen.insert(fresh);
        done.push_back("disk " + std::to_string(id) + ": a second disk with this id now has id " +
                       std::to_string(fresh) + ", with a copy of its tables");
        save_disks = true;
    }

    // Tables of no disk come back as disks; disks of no group go to the recovered group.
    std::set<int32_t> orphans;
    // One table of the two is enough to bring a disk back, and the set joins both lists so that it
    // comes back once. Checksum tables alone do not.
    for (const auto* files : {&listed.Folders, &listed.Files})
        for (const auto& [id, size] : *files)
            if (!seen.count(id)) orphans.insert(id);
    for (int32_t id : orphans) {
        const int32_t group = Recovered_Group(done);
        TDm_Disk m;
        Load_File(m.Folders_T, Folders_File_Name(id));
        Load_File(m.Files_T, Files_File_Name(id));
        const TDisk_Analysis a = Analyse(m);
        dm.CD_T.Append();
        dm.CD_TId->SetAsInteger(id);
        dm.CD_TName->SetAsString("Recovered disk " + std::to_string(id));
        dm.CD_THeading_ID->SetAsInteger(group);
        dm.CD_TLoading_Date->SetAsDateTime(Date());
        // The used size covers all files on the medium, even those whose folder is missing, but
        // not those inside archives.
        dm.Set_CD_Used_Size(a.Files_Size);
        dm.CD_TFoldersCount->SetAsInteger(a.Folder_Rows);
        dm.CD_T.Post();
        seen.insert(id);
        done.push_back("disk " + std::to_string(id) +
                       ": recovered from its table files as \"Recovered disk " + std::to_string(id) + "\"");
        save_disks = true;
    }
    std::set<int32_t> group_ids;
    for (int p = 0, n = dm.Heading_T.Storage_Count(); p < n; ++p)
        group_ids.insert(dm.Heading_T.Integer_At(dm.Heading_TId, p));
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next()) {
        if (group_ids.count(dm.CD_THeading_ID->AsInteger())) continue;
        const int32_t id = dm.CD_TId->AsInteger();
        const int32_t group = Recovered_Group(done);
        // Added so that a disk which already names this group is not taken for one without a
        // group.
        group_ids.insert(group);
        dm.CD_T.Locate("Id", TKey_Value(id));
        dm.CD_T.Edit();
        dm.CD_THeading_ID->SetAsInteger(group);
        dm.CD_T.Post();
        done.push_back("disk " + std::to_string(id) + ": belonged to no group, moved to \"" +
                       Recovered_Group_Name + "\"");
        save_disks = true;
    }

    // Each disk's own tables, then its folder count.
    for (int32_t id : seen) {
        // By now seen holds the original disks, the renumbered ones and the recovered ones.
        if (!dm.CD_T.Locate("Id", TKey_Value(id))) continue;
        const int32_t folders = Repair_Disk_Tables(id, plan, done);
        // Edited only when the count differs, so a disk that agrees gives no reason to rewrite
        // cd.dat.
        if (dm.CD_T.Locate("Id", TKey_Value(id)) && dm.CD_TFoldersCount->AsInteger() != folders) {
            dm.CD_T.Edit();
            dm.CD_TFoldersCount->SetAsInteger(folders);
            dm.CD_T.Post();
            done.push_back("disk " + std::to_string(id) + ": folder count set to " + std::to_string(folders));
            save_disks = true;
        }
    }

    // Planned after the last edit to the disks, since the plan takes the table's bytes as they are
    // at this moment.
    if (save_disks) Plan_Table(dm.CD_T, Cd_File_Name(), plan, done);
    const std::vector<int32_t> recomputed = Recompute_Group_Totals();
    // Totals already put right during loading are correct in memory but not in the file, so these
    // groups are a reason to write it too.
    std::vector<int32_t> changed = Totals_Recomputed_At_Load();
    changed.insert(changed.end(), recomputed.begin(), recomputed.end());
    std::sort(changed.begin(), changed.end());
    // A group found in both lists is reported once.
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (int32_t id : changed)
        done.push_back("group " + std::to_string(id) + ": totals recomputed from its disks");
    if (save_groups || !changed.empty()) Plan_Table(dm.Heading_T, Group_File_Name(), plan, done);
    // Checksums of a disk that has no tables name files that no longer exist anywhere.
    for (const auto& [id, size] : listed.Hashes)
        if (!seen.count(id)) {
            plan.Drop.insert(Hashes_Table_Name(id));
            done.push_back(Hashes_Table_Name(id) + ": " + Hash_Of_No_Disk_Text + ", dropped");
        }
    for (const std::string& name : listed.Temporaries) {
        plan.Drop.insert(name);
        done.push_back(name + ": temporary file of an interrupted write removed");
    }
    return done;
}

} // namespace

std::vector<std::string> Repair_Catalogue() {
    // Starts from what the folder holds now, so earlier changes in memory do not find their way
    // into the repair.
    Load_Catalogue();
    TRepair_Plan plan;
    std::vector<std::string> done;
    try {
        done = Plan_Repair(plan);
        // An empty plan means that nothing on disk has to change, so no folder is built and
        // exchanged.
        if (!plan.Files.empty() || !plan.Drop.empty()) Switch_In(plan);
    } catch (const std::exception& e) {
        // The folder is as it was: memory goes back to what it holds.
        Load_Catalogue();
        const std::string text = e.what();
        // A message that already says nothing was changed is passed on as it is, so that the
        // sentence does not appear twice.
        if (text.find(Nothing_Changed_Text()) != std::string::npos) throw;
        throw std::runtime_error(text + "\n" + Nothing_Changed_Text());
    }
    // After a repair the tables are read back from the folder, so memory shows what was really
    // written.
    if (!done.empty()) Load_Catalogue();
    return done;
}

} // namespace zavrin
