/*
 * Reads the stored and the scanned tables of a disk into two TTree values and pairs their records
 * in passes, folders before files. A record is first looked for at the same path, then by name,
 * size and date among the old ones still unpaired; what remains on the new side is added, and on
 * the old side removed. The folder pairs steer the file pass, because files are compared by name
 * only within two paired folders. The trees hold views of names, not copies, so the tables must
 * not change while a tree is in use.
 */
#include "store/U_CD_Disk_Changes.h"

#include "app/U_CD_Totals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

namespace zavrin {
namespace {

// Marks "no index". Real indexes come from int storage counts, so they cannot reach this value.
constexpr uint32_t None = UINT32_MAX;

// Turns a date counted in days into whole seconds, rounded to the nearest: 0.5 gives 43200.
// Rounding hides the tiny errors of doubles, but 10.4 and 10.6 seconds still differ, as 10 and 11.
int64_t Date_Seconds(double date) {
    return std::llround(date * 86400.0);
}

// The records of one disk's tables, read once by storage position.
struct TTree {
    struct TFolder {
        int32_t Id, Parent;
        std::string_view Name;
        double Date;
        int64_t Size;
    };
    struct TFile {
        int32_t Id, Folder;
        std::string_view Name;
        double Date;
        int64_t Size;
    };
    // The index in Folders and Files is the storage position in the table, and the uint32_t
    // indexes below refer to it.
    std::vector<TFolder> Folders;
    std::vector<TFile> Files;
    std::vector<std::string> Paths;                  // per folder, below the root
    std::unordered_map<int32_t, uint32_t> Folder_At; // folder id -> index
    // The files of each folder together: those of folder f are File_Order[Bucket_Start[f]] up to
    // File_Order[Bucket_Start[f + 1]]; the last bucket holds the root's (and those of no folder).
    std::vector<uint32_t> File_Order, Bucket_Start;

    // Without files, File_Order and Bucket_Start stay empty, so Bucket must not be called on such
    // a tree; the paths are complete either way.
    explicit TTree(TDm_Disk& m, bool with_files = true) {
        TMem_Table& ft = m.Folders_T;
        const int folders = ft.Storage_Count();
        Folders.reserve(size_t(folders));
        Folder_At.reserve(size_t(folders));
        for (int p = 0; p < folders; ++p) {
            const int32_t id = ft.Integer_At(m.Folders_TID, p);
            // The low half passes through uint32_t so that its top bit is not spread over the high
            // half: a stored low of -1 with a high of 0 gives 4294967295, not -1.
            const int64_t size = int64_t(uint32_t(ft.Integer_At(m.Folders_TSize, p))) |
                                 (int64_t(ft.Integer_At(m.Folders_TSize_High, p)) << 32);
            Folders.push_back({id, ft.Integer_At(m.Folders_TParent_ID, p),
                               ft.String_At(m.Folders_TFolder_Name, p),
                               ft.DateTime_At(m.Folders_TFolder_Date, p), size});
            Folder_At.emplace(id, uint32_t(p)); // the first of equal ids wins, as Locate finds it
        }
        Make_Paths();
        if (!with_files) return;
        TMem_Table& t = m.Files_T;
        const int files = t.Storage_Count();
        Files.reserve(size_t(files));
        for (int p = 0; p < files; ++p) {
            const int64_t size = int64_t(uint32_t(t.Integer_At(m.Files_TSize, p))) |
                                 (int64_t(t.Integer_At(m.Files_TSize_High, p)) << 32);
            Files.push_back({t.Integer_At(m.Files_TID, p), t.Integer_At(m.Files_TFolder_ID, p),
                             t.String_At(m.Files_TName, p), t.DateTime_At(m.Files_TFile_Date, p), size});
        }
        Make_Buckets();
    }

    // One past the last folder index, so it can never be mistaken for a folder.
    uint32_t Root_Bucket() const { return uint32_t(Folders.size()); }

    // A counting sort by folder, in table order within each folder. Files come ordered by folder,
    // so one lookup serves a run of them.
    void Make_Buckets() {
        std::vector<uint32_t> bucket(Files.size());
        int32_t last_id = 0;
        uint32_t last_bucket = Root_Bucket();
        // There is one bucket per folder, one for the root and a closing end mark. Counts go one
        // slot too high, so that the running sum below turns them into starts: two folders with 2
        // and 0 files and 3 files at the root give 0, 2, 0, 3 and then 0, 2, 2, 5.
        Bucket_Start.assign(Folders.size() + 2, 0);
        for (size_t i = 0; i < Files.size(); ++i) {
            if (Files[i].Folder != last_id || i == 0) {
                last_id = Files[i].Folder;
                // Folder id 0 means the root and is not looked up; an id that no folder has falls
                // into the same bucket.
                const uint32_t at = last_id == 0 ? None : Folder_Index(last_id);
                last_bucket = at == None ? Root_Bucket() : at;
            }
            bucket[i] = last_bucket;
            ++Bucket_Start[last_bucket + 1];
        }
        for (size_t b = 1; b < Bucket_Start.size(); ++b) Bucket_Start[b] += Bucket_Start[b - 1];
        File_Order.resize(Files.size());
        // A copy of the starts serves as write positions, since Bucket_Start itself must stay
        // intact for Bucket. Going through the files in ascending order keeps table order inside
        // each bucket.
        std::vector<uint32_t> next(Bucket_Start.begin(), Bucket_Start.end() - 1);
        for (size_t i = 0; i < Files.size(); ++i) File_Order[next[bucket[i]]++] = uint32_t(i);
    }

    std::span<const uint32_t> Bucket(uint32_t b) const {
        return {File_Order.data() + Bucket_Start[b], File_Order.data() + Bucket_Start[b + 1]};
    }

    // Every folder's path, each parent's first, without recursion. A missing parent or one that
    // leads back to the folder itself puts the folder at the root.
    void Make_Paths() {
        // Busy means that the folder is on the chain being climbed; Done means that its path is
        // final and children may build on it.
        enum : uint8_t { Todo, Busy, Done };
        std::vector<uint8_t> state(Folders.size(), Todo);
        Paths.assign(Folders.size(), {});
        std::vector<uint32_t> chain;
        for (uint32_t i = 0; i < Folders.size(); ++i) {
            uint32_t at = i;
            while (state[at] == Todo) {
                state[at] = Busy;
                chain.push_back(at);
                const uint32_t parent = Parent_Of(at);
                if (parent == None || state[parent] == Busy) break;
                at = parent;
            }
            // Unwinds from the topmost folder down, so a parent is Done before its child needs it.
            // In a loop where A lies in B and B in A, starting at A, B comes off first while A is
            // still Busy and gets the path "B"; A then becomes "B/A". Only one folder of a loop
            // thus lands at the root.
            while (!chain.empty()) {
                const uint32_t f = chain.back();
                chain.pop_back();
                const uint32_t parent = Parent_Of(f);
                std::string& path = Paths[f];
                if (parent != None && state[parent] == Done && !Paths[parent].empty()) {
                    path = Paths[parent];
                    path += '/';
                }
                path += Folders[f].Name;
                state[f] = Done;
            }
        }
    }

    // Gives None for the root, for an unknown parent and for a folder that names itself as parent.
    // Longer loops are left to the Busy state in Make_Paths.
    uint32_t Parent_Of(uint32_t f) const {
        if (Folders[f].Parent == 0) return None;
        auto it = Folder_At.find(Folders[f].Parent);
        return it == Folder_At.end() || it->second == f ? None : it->second;
    }

    uint32_t Folder_Index(int32_t id) const {
        auto it = Folder_At.find(id);
        return it == Folder_At.end() ? None : it->second;
    }

    // Follows the rule of Make_Buckets: a file of folder 0 or of an unknown folder has its bare
    // name as its path.
    std::string File_Path(const TFile& file) const {
        const uint32_t f = file.Folder == 0 ? None : Folder_Index(file.Folder);
        if (f == None || Paths[f].empty()) return std::string(file.Name);
        return Paths[f] + "/" + std::string(file.Name);
    }
};

// A hash map from a key to every index with that key; taking one removes it.
template <class TKey, class THash> class TChains {
public:
    explicit TChains(size_t keys) {
        m_heads.reserve(keys);
        m_nodes.reserve(keys);
    }
    // Indexes are added in descending order so that Take gives the first one first.
    void Add(const TKey& key, uint32_t index) {
        // The map holds the position of a key's first node, and each node points to the next. A
        // new key gets the position of the node about to be pushed; for a known key the new node
        // goes in front of the old head. Adding 5 and then 2 under one key makes Take return 2,
        // then 5, then None.
        auto [it, fresh] = m_heads.try_emplace(key, uint32_t(m_nodes.size()));
        m_nodes.push_back({index, fresh ? None : it->second});
        if (!fresh) it->second = uint32_t(m_nodes.size() - 1);
    }
    uint32_t Take(const TKey& key) {
        auto it = m_heads.find(key);
        if (it == m_heads.end()) return None;
        // Taken nodes stay in m_nodes and only the head moves on, so this reference is still valid
        // after the key is erased.
        const TNode& node = m_nodes[it->second];
        if (node.Next == None)
            m_heads.erase(it);
        else
            it->second = node.Next;
        return node.Index;
    }

private:
    struct TNode {
        uint32_t Index, Next;
    };
    std::unordered_map<TKey, uint32_t, THash> m_heads;
    std::vector<TNode> m_nodes;
};

struct TLook_Key { // what a moved entry keeps: name, size and date
    std::string_view Name;
    int64_t Size;
    int64_t Seconds;
    // Compares all three members, so two keys with the same hash are still told apart.
    bool operator==(const TLook_Key&) const = default;
};
struct TLook_Hash {
    // The two different multipliers keep an equal size and date from simply cancelling each other
    // out in the XOR.
    size_t operator()(const TLook_Key& k) const {
        return std::hash<std::string_view>()(k.Name) ^ (size_t(k.Size) * 0x9E3779B97F4A7C15ull) ^
               (size_t(k.Seconds) * 0xC2B2AE3D27D4EB4Full);
    }
};
struct TView_Hash {
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The rank is the order of the enumerators, so reordering TChange_Kind also reorders the list of
// changes.
int Change_Rank(TChange_Kind kind) {
    return static_cast<int>(kind);
}

} // namespace

std::unordered_map<int32_t, std::string> Folder_Paths(TDm_Disk& module) {
    TTree tree(module, false);
    std::unordered_map<int32_t, std::string> paths;
    paths.reserve(tree.Folders.size());
    // Of folders with the same id only the first keeps its path, which agrees with Folder_At.
    for (size_t i = 0; i < tree.Folders.size(); ++i)
        paths.try_emplace(tree.Folders[i].Id, std::move(tree.Paths[i]));
    return paths;
}

bool Same_Date(double a, double b) {
    return Date_Seconds(a) == Date_Seconds(b);
}

TDisk_Changes Compare_Disk_Tables(TDm_Disk& stored, TDm_Disk& scanned) {
    const TTree old_tree(stored), new_tree(scanned);
    TDisk_Changes result;

    // Folders by path.
    const size_t old_folders = old_tree.Folders.size(), new_folders = new_tree.Folders.size();
    // The keys are views into old_tree.Paths, so those strings must stay in place until the last
    // Take.
    TChains<std::string_view, TView_Hash> old_by_path(old_folders);
    for (size_t i = old_folders; i-- > 0;) old_by_path.Add(old_tree.Paths[i], uint32_t(i));
    std::vector<uint32_t> new_to_old(new_folders, None);
    std::vector<bool> old_folder_kept(old_folders, false);
    std::vector<uint32_t> added_folders;
    for (uint32_t i = 0; i < new_folders; ++i) {
        // Folders that share a path pair up in table order; a surplus new one goes on to the
        // search for moved folders.
        const uint32_t o = old_by_path.Take(new_tree.Paths[i]);
        if (o == None) {
            added_folders.push_back(i);
            continue;
        }
        new_to_old[i] = o;
        old_folder_kept[o] = true;
        // The path alone decides here: a folder whose size or date differs still counts as
        // unchanged, and what changed inside it shows in the entries below it.
        result.Kept_Folders.emplace_back(old_tree.Folders[o].Id, new_tree.Folders[i].Id);
        result.Unchanged.Folders += 1;
    }
    // A folder that is no longer at its path but has the same name, size and date elsewhere moved.
    TChains<TLook_Key, TLook_Hash> gone_folders(old_folders - result.Kept_Folders.size());
    for (size_t i = old_folders; i-- > 0;)
        if (!old_folder_kept[i]) {
            const auto& f = old_tree.Folders[i];
            gone_folders.Add({f.Name, f.Size, Date_Seconds(f.Date)}, uint32_t(i));
        }
    // A renamed folder finds no match and appears as added and removed. new_to_old is not set for
    // a moved folder, so its files skip the match by folder and are searched for one by one: when
    // "a" moves to "b/a", "a/x" gets a moved entry of its own.
    for (uint32_t i : added_folders) {
        const auto& f = new_tree.Folders[i];
        const uint32_t o = gone_folders.Take({f.Name, f.Size, Date_Seconds(f.Date)});
        TChange_Entry e;
        e.Is_Folder = true;
        e.Path = new_tree.Paths[i];
        e.Size = f.Size;
        e.Date = f.Date;
        e.Id = f.Id;
        if (o == None) {
            e.Change = TChange_Kind::Added;
            result.Added.Folders += 1;
        } else {
            // Marking it as kept stops the next loop from reporting it as removed too.
            old_folder_kept[o] = true;
            e.Change = TChange_Kind::Moved;
            e.Old_Path = old_tree.Paths[o];
            e.Old_Size = old_tree.Folders[o].Size;
            e.Old_Date = old_tree.Folders[o].Date;
            e.Old_Id = old_tree.Folders[o].Id;
            result.Moved.Folders += 1;
            result.Kept_Folders.emplace_back(e.Old_Id, e.Id);
        }
        result.Entries.push_back(std::move(e));
    }
    for (uint32_t o = 0; o < old_folders; ++o)
        if (!old_folder_kept[o]) {
            const auto& f = old_tree.Folders[o];
            TChange_Entry e;
            e.Change = TChange_Kind::Removed;
            e.Is_Folder = true;
            e.Path = old_tree.Paths[o];
            e.Size = f.Size;
            e.Date = f.Date;
            e.Old_Id = f.Id;
            result.Removed.Folders += 1;
            result.Entries.push_back(std::move(e));
        }

    // Files by their folder and name, one pair of folders at a time: a folder's files lie together
    // in both tables, so this touches little memory at once. Equal names pair in table order.
    const size_t old_files = old_tree.Files.size(), new_files = new_tree.Files.size();
    std::vector<uint32_t> new_match(new_files, None);
    std::vector<bool> old_file_kept(old_files, false);
    std::vector<uint32_t> by_name_old, by_name_new;
    auto match_bucket = [&](uint32_t old_bucket, uint32_t new_bucket) {
        const std::span<const uint32_t> was = old_tree.Bucket(old_bucket), now = new_tree.Bucket(new_bucket);
        if (was.empty() || now.empty()) return;
        // Small folders are compared pair by pair without sorting: 8 files against 8 take this
        // way, 8 against 9 the sorted one. Both ways must give the same pairs, hence the search
        // for the first old file still free.
        if (was.size() * now.size() <= 64) {
            for (uint32_t n : now)
                for (uint32_t o : was)
                    if (!old_file_kept[o] && old_tree.Files[o].Name == new_tree.Files[n].Name) {
                        old_file_kept[o] = true;
                        new_match[n] = o;
                        break;
                    }
            return;
        }
        by_name_old.assign(was.begin(), was.end());
        by_name_new.assign(now.begin(), now.end());
        // The sort must be stable, so that equal names stay in table order and pair as in the
        // short way above.
        std::stable_sort(by_name_old.begin(), by_name_old.end(), [&](uint32_t a, uint32_t b) {
            return old_tree.Files[a].Name < old_tree.Files[b].Name;
        });
        std::stable_sort(by_name_new.begin(), by_name_new.end(), [&](uint32_t a, uint32_t b) {
            return new_tree.Files[a].Name < new_tree.Files[b].Name;
        });
        // Walks both sorted lists together; the smaller name has no partner and is stepped over.
        // Old a, b, b against new b, c pairs the first b and leaves a, the second b and c
        // unmatched.
        size_t i = 0, j = 0;
        while (i < by_name_old.size() && j < by_name_new.size()) {
            const std::string_view a = old_tree.Files[by_name_old[i]].Name,
                                   b = new_tree.Files[by_name_new[j]].Name;
            if (a < b) {
                ++i;
            } else if (b < a) {
                ++j;
            } else {
                old_file_kept[by_name_old[i]] = true;
                new_match[by_name_new[j]] = by_name_old[i];
                ++i, ++j;
            }
        }
    };
    match_bucket(old_tree.Root_Bucket(), new_tree.Root_Bucket());
    for (uint32_t i = 0; i < new_folders; ++i)
        if (new_to_old[i] != None) match_bucket(new_to_old[i], i);

    std::vector<uint32_t> added_files;
    result.Kept_Files.reserve(std::min(old_files, new_files));
    for (uint32_t i = 0; i < new_files; ++i) {
        const auto& f = new_tree.Files[i];
        const uint32_t o = new_match[i];
        if (o == None) {
            added_files.push_back(i);
            continue;
        }
        const auto& was = old_tree.Files[o];
        // A file with the same folder and name but another size or date is changed. It gets an
        // entry with both ids but no pair in Kept_Files, and it stays marked as kept, so it is
        // neither a source for moves nor removed.
        if (was.Size == f.Size && Same_Date(was.Date, f.Date)) {
            result.Kept_Files.emplace_back(was.Id, f.Id);
            result.Unchanged.Files += 1;
            Add_Bytes(result.Unchanged.Bytes, f.Size);
            continue;
        }
        TChange_Entry e;
        e.Change = TChange_Kind::Changed;
        e.Path = new_tree.File_Path(f);
        e.Size = f.Size;
        e.Old_Size = was.Size;
        e.Date = f.Date;
        e.Old_Date = was.Date;
        e.Id = f.Id;
        e.Old_Id = was.Id;
        result.Changed.Files += 1;
        Add_Bytes(result.Changed.Bytes, f.Size);
        result.Entries.push_back(std::move(e));
    }
    // Changed files are not in Kept_Files, so this may reserve more than is needed, but never too
    // little.
    TChains<TLook_Key, TLook_Hash> gone_files(old_files - result.Kept_Files.size());
    for (size_t i = old_files; i-- > 0;)
        if (!old_file_kept[i]) {
            const auto& f = old_tree.Files[i];
            gone_files.Add({f.Name, f.Size, Date_Seconds(f.Date)}, uint32_t(i));
        }
    for (uint32_t i : added_files) {
        const auto& f = new_tree.Files[i];
        // Each old file can be taken once. If one file vanished and two new ones look like it, the
        // first in table order is moved and the second is added.
        const uint32_t o = gone_files.Take({f.Name, f.Size, Date_Seconds(f.Date)});
        TChange_Entry e;
        e.Path = new_tree.File_Path(f);
        e.Size = f.Size;
        e.Date = f.Date;
        e.Id = f.Id;
        if (o == None) {
            e.Change = TChange_Kind::Added;
            result.Added.Files += 1;
            Add_Bytes(result.Added.Bytes, f.Size);
        } else {
            old_file_kept[o] = true;
            const auto& was = old_tree.Files[o];
            e.Change = TChange_Kind::Moved;
            e.Old_Path = old_tree.File_Path(was);
            e.Old_Size = was.Size;
            e.Old_Date = was.Date;
            e.Old_Id = was.Id;
            result.Moved.Files += 1;
            Add_Bytes(result.Moved.Bytes, f.Size);
            result.Kept_Files.emplace_back(was.Id, f.Id);
        }
        result.Entries.push_back(std::move(e));
    }
    // Runs last, because only now is it settled which old files no new one has claimed. Bytes
    // counts the old size here.
    for (uint32_t o = 0; o < old_files; ++o)
        if (!old_file_kept[o]) {
            const auto& f = old_tree.Files[o];
            TChange_Entry e;
            e.Change = TChange_Kind::Removed;
            e.Path = old_tree.File_Path(f);
            e.Size = f.Size;
            e.Date = f.Date;
            e.Old_Id = f.Id;
            result.Removed.Files += 1;
            Add_Bytes(result.Removed.Bytes, f.Size);
            result.Entries.push_back(std::move(e));
        }

    // At the same change and path a folder comes before a file, as true is greater than false.
    std::sort(result.Entries.begin(), result.Entries.end(),
              [](const TChange_Entry& a, const TChange_Entry& b) {
                  if (a.Change != b.Change) return Change_Rank(a.Change) < Change_Rank(b.Change);
                  if (a.Path != b.Path) return a.Path < b.Path;
                  return a.Is_Folder > b.Is_Folder;
              });
    return result;
}

const char* Change_Kind_Name(TChange_Kind kind) {
    switch (kind) {
    case TChange_Kind::Added:
        return "added";
    case TChange_Kind::Removed:
        return "removed";
    case TChange_Kind::Changed:
        return "changed";
    case TChange_Kind::Moved:
        // Leaves the switch for the return at the end, so that every path returns a name.
        break;
    }
    return "moved";
}

} // namespace zavrin
