/*
 * Finds files of equal size, on one disk or across several, that also share a checksum or a name
 * and date, and builds folder paths from parent links. Find_Duplicates gathers rows from the
 * disks' tables, sorts them by size and applies both rules inside each run of equal sizes, so
 * files of different sizes are never compared further. The rows borrow names and hash entries from
 * the tables, which must stay unchanged until it returns; the sets it returns hold their own
 * strings. TFolder_Paths works separately on one disk and remembers each path it has built.
 */
#include "verify/U_CD_Dupes.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zavrin {
namespace {

struct TRow {
    int64_t Size;
    uint32_t Disk; // index into disks
    int32_t Pos;   // storage position in its files table
    const THash_Entry* Hash;
    std::string_view Name; // into the files table, which does not change meanwhile
    double Date;
};

// The size is stored as two signed 32-bit halves. Going through uint32_t keeps a low half with its
// top bit set from filling the high half with ones: low -1 and high 0 give 4294967295, low 0 and
// high 1 give 4294967296.
int64_t Size_At(TDm_Disk& d, int p) {
    const uint64_t lo = static_cast<uint32_t>(d.Files_T.Integer_At(d.Files_TSize, p));
    const uint64_t hi = static_cast<uint32_t>(d.Files_T.Integer_At(d.Files_TSize_High, p));
    return static_cast<int64_t>((hi << 32) | lo);
}

} // namespace

const char* Dupe_Rule_Name(TDupe_Rule rule) {
    return rule == TDupe_Rule::Checksum ? "checksum" : "name+size+date";
}

std::vector<TDupe_Set> Find_Duplicates(std::span<const TDupe_Disk> disks, int64_t min_size) {
    std::vector<TRow> rows;
    size_t total = 0;
    for (const TDupe_Disk& disk : disks) total += size_t(disk.Tables->Files_T.Storage_Count());
    rows.reserve(total);
    for (uint32_t i = 0; i < disks.size(); ++i) {
        TDm_Disk& d = *disks[i].Tables;
        const THash_Table* h = disks[i].Hashes && !disks[i].Hashes->Empty() ? disks[i].Hashes : nullptr;
        for (int p = 0, n = d.Files_T.Storage_Count(); p < n; ++p) {
            const int64_t size = Size_At(d, p);
            // Empty files are left out even when min_size is 0 or negative.
            if (size <= 0 || size < min_size) continue;
            const THash_Entry* e = h ? h->Find(d.Files_T.Integer_At(d.Files_TID, p)) : nullptr;
            // An entry in another state counts as no checksum, so the file can still match by name
            // and date.
            if (e && e->State != THash_State::Hashed) e = nullptr;
            rows.push_back({size, i, p, e, d.Files_T.String_At(d.Files_TName, p),
                            d.Files_T.DateTime_At(d.Files_TFile_Date, p)});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Size < b.Size; });
    // Only sizes that occur more than once can make a set.
    size_t kept = 0;
    // Rows are compacted in place. kept never gets ahead of i, so no row is overwritten before it
    // is read. Sizes 5, 7, 7, 9 leave 7, 7.
    for (size_t b = 0, e; b < rows.size(); b = e) {
        for (e = b + 1; e < rows.size() && rows[e].Size == rows[b].Size;) ++e;
        if (e - b >= 2)
            for (size_t i = b; i < e; ++i) rows[kept++] = rows[i];
    }
    rows.resize(kept);

    std::vector<TDupe_Set> sets;
    auto copy_of = [&](const TRow& r) {
        TDm_Disk& d = *disks[r.Disk].Tables;
        return TDupe_Copy{disks[r.Disk].Disk_Id, d.Files_T.Integer_At(d.Files_TID, r.Pos),
                          d.Files_T.Integer_At(d.Files_TFolder_ID, r.Pos),
                          std::string(d.Files_T.String_At(d.Files_TName, r.Pos))};
    };
    auto emit = [&](TDupe_Rule rule, std::span<const TRow> group) {
        TDupe_Set set;
        set.Rule = rule;
        set.Size = group.front().Size;
        for (const TRow& r : group) set.Copies.push_back(copy_of(r));
        // Sorting by disk and file ID makes the order of copies independent of how the rows were
        // sorted before.
        std::sort(set.Copies.begin(), set.Copies.end(), [](const TDupe_Copy& a, const TDupe_Copy& b) {
            return a.Disk_Id != b.Disk_Id ? a.Disk_Id < b.Disk_Id : a.File_Id < b.File_Id;
        });
        sets.push_back(std::move(set));
    };
    std::vector<TRow> group;
    for (size_t b = 0, e; b < rows.size(); b = e) {
        for (e = b + 1; e < rows.size() && rows[e].Size == rows[b].Size;) ++e;
        if (e - b < 2) continue;
        // Same checksum among the files that have one.
        group.clear();
        for (size_t i = b; i < e; ++i)
            if (rows[i].Hash) group.push_back(rows[i]);
        std::sort(group.begin(), group.end(), [](const TRow& x, const TRow& y) {
            return x.Hash->Hash.High != y.Hash->Hash.High ? x.Hash->Hash.High < y.Hash->Hash.High
                                                          : x.Hash->Hash.Low < y.Hash->Hash.Low;
        });
        for (size_t gb = 0, ge; gb < group.size(); gb = ge) {
            for (ge = gb + 1; ge < group.size() && group[ge].Hash->Hash == group[gb].Hash->Hash;) ++ge;
            if (ge - gb >= 2) emit(TDupe_Rule::Checksum, std::span(group).subspan(gb, ge - gb));
        }
        // Same name and date where a file has no checksum: such a set needs one of those.
        group.assign(rows.begin() + std::ptrdiff_t(b), rows.begin() + std::ptrdiff_t(e));
        auto name = [](const TRow& r) { return r.Name; };
        auto date = [](const TRow& r) { return r.Date; };
        std::sort(group.begin(), group.end(), [&](const TRow& x, const TRow& y) {
            const int c = name(x).compare(name(y));
            return c != 0 ? c < 0 : date(x) < date(y);
        });
        for (size_t gb = 0, ge; gb < group.size(); gb = ge) {
            // When all files of the group have checksums, the checksum rule has already settled
            // them. One file without is enough to report the whole group, so sets can overlap: if
            // A and B share a checksum and C has none, but all three agree in name and date, the
            // result is {A, B} by checksum and {A, B, C} by name.
            bool unhashed = !group[gb].Hash;
            for (ge = gb + 1; ge < group.size() && name(group[ge]) == name(group[gb]) &&
                              date(group[ge]) == date(group[gb]);
                 ++ge)
                unhashed = unhashed || !group[ge].Hash;
            if (ge - gb >= 2 && unhashed) emit(TDupe_Rule::Name_Date, std::span(group).subspan(gb, ge - gb));
        }
    }
    // Sets that tie on both keys have the same file size, so the stable sort keeps them as
    // emitted, checksum sets before name sets.
    std::stable_sort(sets.begin(), sets.end(), [](const TDupe_Set& a, const TDupe_Set& b) {
        return a.Wasted() != b.Wasted() ? a.Wasted() > b.Wasted() : a.Size > b.Size;
    });
    return sets;
}

TFolder_Paths::TFolder_Paths(TDm_Disk& disk) {
    TMem_Table& t = disk.Folders_T;
    m_folders.reserve(size_t(t.Storage_Count()));
    for (int p = 0, n = t.Storage_Count(); p < n; ++p)
        m_folders.emplace(
            t.Integer_At(disk.Folders_TID, p),
            std::pair{t.Integer_At(disk.Folders_TParent_ID, p), t.String_At(disk.Folders_TFolder_Name, p)});
    // ID 0 is the root with an empty path. With it known from the start, the upward walk in Of has
    // a place to stop.
    m_paths.emplace(0, std::string());
}

// For folder 7 "b" in folder 3 "a" in the root, the chain is 7, 3; walking it backwards stores "a"
// for 3 and "a/b" for 7, so later calls for either are a single lookup.
const std::string& TFolder_Paths::Of(int32_t folder_id) {
    if (auto it = m_paths.find(folder_id); it != m_paths.end()) return it->second;
    // Up to a folder whose path is known, then down again; a loop or a missing parent ends at
    // the root.
    std::vector<int32_t> chain;
    std::unordered_set<int32_t> on_chain;
    int32_t id = folder_id;
    while (!m_paths.count(id)) {
        auto f = m_folders.find(id);
        // The ID is marked before it joins the chain, so coming back to it ends the walk and each
        // folder of a loop appears once in the path.
        if (f == m_folders.end() || !on_chain.insert(id).second) {
            id = 0;
            break;
        }
        chain.push_back(id);
        id = f->second.first;
    }
    std::string path = m_paths[id];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path.append(m_folders[*it].second);
        m_paths.emplace(*it, path);
    }
    // An ID with no folder row left the chain empty, so this lookup adds and returns an empty path
    // for it.
    return m_paths[folder_id];
}

} // namespace zavrin
