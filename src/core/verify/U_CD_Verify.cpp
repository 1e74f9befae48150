/*
 * Compares a catalogued disk with its medium by walking both trees together, depth first, on a
 * stack of open folders. Index first sorts the folder and file rows by parent, then Run enters the
 * root; entering a folder lists it, pairs its catalogued files with the listing's entries and
 * reads content where a checksum is wanted. Entries still unpaired once the sub-folders are done
 * are reported as new. Findings, counters and checksums gather in one report, which is moved out
 * at the end. The same walk serves to put checksums into a fresh scan, with the comparison
 * switched off.
 */
#include "verify/U_CD_Verify.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library's entry points that pick the widest vector unit the processor has.
#include <xxh_x86dispatch.h>
// The dispatching and the plain functions give the same checksum for the same bytes, so values
// stored on one kind of processor can be compared on another.
#define ZAVRIN_XXH3_UPDATE XXH3_128bits_update_dispatch
#define ZAVRIN_XXH3_ONESHOT XXH3_128bits_dispatch
#else
#define ZAVRIN_XXH3_UPDATE XXH3_128bits_update
#define ZAVRIN_XXH3_ONESHOT XXH3_128bits
#endif

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zavrin {

// XXH3_createState returns null when memory runs out. Throwing here means the other methods can
// use the state without testing it.
TContent_Hasher::TContent_Hasher() : m_buffer(Buffer_Size), m_state(XXH3_createState()) {
    if (!m_state) throw std::bad_alloc();
}

TContent_Hasher::~TContent_Hasher() {
    XXH3_freeState(m_state);
}

// A new state is not ready for use, and a used one still holds the previous file's bytes, so this
// has to run before the first Update of a file.
void TContent_Hasher::Reset() {
    XXH3_128bits_reset(m_state);
}

// Takes the first size bytes of m_buffer, so the piece must have just been read into it and size
// may not exceed Buffer_Size.
void TContent_Hasher::Update(size_t size) {
    ZAVRIN_XXH3_UPDATE(m_state, m_buffer.data(), size);
}

// The low half goes first here and in Of. Both must keep this order, or a file and the same bytes
// in memory would compare as different.
THash128 TContent_Hasher::Digest() {
    const XXH128_hash_t h = XXH3_128bits_digest(m_state);
    return {h.low64, h.high64};
}

THash128 TContent_Hasher::Of(const void* data, size_t size) {
    const XXH128_hash_t h = ZAVRIN_XXH3_ONESHOT(data, size);
    return {h.low64, h.high64};
}

const char* Verify_Kind_Name(TVerify_Kind kind) {
    switch (kind) {
    case TVerify_Kind::Changed:
        return "changed";
    case TVerify_Kind::Missing:
        return "missing";
    case TVerify_Kind::Unreadable:
        return "unreadable";
    case TVerify_Kind::New:
        break;
    }
    return "new";
}

namespace {

// Folds just the letters A to Z, byte by byte: "README.TXT" equals "readme.txt", while bytes of
// accented letters in UTF-8 must match exactly.
bool Ascii_Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One folder's listing on the medium, each entry matched to at most one catalogued name.
struct TListing {
    std::vector<TSource_Entry> Entries;
    std::vector<bool> Used;
    // The keys look into the names held in Entries, so Entries must not change after Build. Moving
    // a whole frame is fine, since the vector's elements stay where they are.
    std::unordered_multimap<std::string_view, size_t> By_Name;

    void Build() {
        Used.assign(Entries.size(), false);
        By_Name.reserve(Entries.size());
        for (size_t i = 0; i < Entries.size(); ++i) By_Name.emplace(Entries[i].Name, i);
    }
    // Exact name first; then without regard to ASCII case (a medium read another way than when it
    // was catalogued may spell names in another case).
    TSource_Entry* Take(std::string_view name, bool folder) {
        // An entry already taken is passed over, so two catalogued names cannot claim the same
        // one. With folder false, anything that is not a folder fits, not just a plain file.
        auto fits = [&](size_t i) {
            return !Used[i] && (Entries[i].Kind == TSource_Entry::Folder) == folder;
        };
        for (auto [it, end] = By_Name.equal_range(name); it != end; ++it)
            if (fits(it->second)) {
                Used[it->second] = true;
                return &Entries[it->second];
            }
        // This pass goes through the whole listing, but runs just for names that the exact lookup
        // did not find.
        for (size_t i = 0; i < Entries.size(); ++i)
            if (fits(i) && Ascii_Same(Entries[i].Name, name)) {
                Used[i] = true;
                return &Entries[i];
            }
        return nullptr;
    }
};

// The root's path is empty and adds no slash: "" and "a" give "a", then "a" and "b" give "a/b".
std::string Join(const std::string& path, std::string_view name) {
    std::string r = path;
    if (!r.empty()) r += '/';
    r.append(name);
    return r;
}

// One folder on the way from the root to the folder being walked. Its Source stays open while it
// is on the stack, because the sub-folders are opened through it. The defaults, ID 0 and an empty
// path, describe the root.
struct TFrame {
    int32_t Folder_Id = 0;
    std::string Path;
    std::unique_ptr<TSource_Folder> Source;
    TListing Listing;
    std::vector<int> Sub_Folders; // storage positions in the folder table
    size_t Next_Sub = 0;
};

// Holds the state of one walk. Run moves the report out, so an object serves for a single run.
class TWalk {
public:
    // An empty checksum table is turned into null, so the rest of the class has one case to test.
    // The options are copied, but their Known table stays the caller's and must outlive the walk.
    TWalk(TDm_Disk& disk, const THash_Table* hashes, TCopy_Source& source, const TVerify_Options& options,
          TProgress* progress)
        : m_disk(disk), m_hashes(hashes && !hashes->Empty() ? hashes : nullptr), m_source(source),
          m_options(options), m_progress(progress) {}

    TVerify_Report Run() {
        // Index has to come before Start_Gauge, as it works out m_total.
        Index();
        if (m_progress) m_progress->Start_Gauge(m_total);
        std::string error;
        std::vector<TFrame> stack;
        stack.emplace_back();
        stack.back().Source = m_source.Open_Root(error);
        if (!stack.back().Source) {
            m_report.Error = error.empty() ? "the medium's root cannot be read" : error;
            return std::move(m_report);
        }
        if (!Enter(stack.back())) return std::move(m_report);
        while (!stack.empty() && !m_report.Cancelled) {
            TFrame& top = stack.back();
            // New entries can be told only now: until the last catalogued sub-folder has taken its
            // entry, an unused folder may still be a known one.
            if (top.Next_Sub == top.Sub_Folders.size()) {
                New_Entries(top);
                stack.pop_back();
                continue;
            }
            // The position moves on before anything can fail, so a missing or unreadable
            // sub-folder is not tried again.
            const int pos = top.Sub_Folders[top.Next_Sub++];
            const int32_t id = m_disk.Folders_T.Integer_At(m_disk.Folders_TID, pos);
            const std::string_view name = m_disk.Folders_T.String_At(m_disk.Folders_TFolder_Name, pos);
            const std::string path = Join(top.Path, name);
            TSource_Entry* entry = top.Listing.Take(name, true);
            // A missing folder gives one item; the files and folders catalogued below it are
            // neither reported singly nor counted in Files.
            if (!entry) {
                Add(TVerify_Kind::Missing, path, true, {});
                continue;
            }
            std::unique_ptr<TSource_Folder> sub = top.Source->Open_Folder(*entry, error);
            if (!sub) {
                Add(TVerify_Kind::Unreadable, path, true, error);
                continue;
            }
            TFrame frame;
            frame.Folder_Id = id;
            frame.Path = path;
            frame.Source = std::move(sub);
            // The push may move the stack's storage, after which top is no longer valid. From here
            // on the new frame is reached through stack.back().
            stack.push_back(std::move(frame));
            if (!Enter(stack.back())) stack.pop_back();
        }
        m_report.Hashes.Normalise();
        return std::move(m_report);
    }

private:
    // Children of every folder and files of every folder, by storage position, ordered by parent.
    // The members of archives are no folders or files of the medium: they are left out (the
    // archive itself is compared as its file).
    void Index() {
        TMem_Table& fo = m_disk.Folders_T;
        // IDs of the folders inside archives. The set must be complete before the files are gone
        // through, because a file is left out by its folder's ID.
        std::unordered_set<int32_t> in_archives;
        for (int p = 0, n = fo.Storage_Count(); p < n; ++p) {
            if (fo.Integer_At(m_disk.Folders_TArchive, p) != 0) {
                in_archives.insert(fo.Integer_At(m_disk.Folders_TID, p));
                continue;
            }
            m_folders.push_back({fo.Integer_At(m_disk.Folders_TParent_ID, p), p});
        }
        // Range searches by halves and needs this order by parent. The stable sort keeps the rows
        // of one parent in storage order.
        std::stable_sort(m_folders.begin(), m_folders.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        TMem_Table& fi = m_disk.Files_T;
        for (int p = 0, n = fi.Storage_Count(); p < n; ++p) {
            if (!in_archives.empty() && in_archives.count(fi.Integer_At(m_disk.Files_TFolder_ID, p)))
                continue;
            m_files.push_back({fi.Integer_At(m_disk.Files_TFolder_ID, p), p});
            // File asks the same question for its gauge steps, so total and steps rest on the same
            // choice of files.
            if (Reads_Content(fi.Integer_At(m_disk.Files_TID, p)))
                m_total += Read_Size64_At(fi, m_disk.Files_TSize, m_disk.Files_TSize_High, p);
        }
        std::stable_sort(m_files.begin(), m_files.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Each half goes through uint32_t so that a low half with its top bit set is not spread into
    // the high one: low -1073741824 and high 0 give 3221225472, and low 0 with high 1 gives
    // 4294967296.
    static int64_t Read_Size64_At(TMem_Table& t, TField* low, TField* high, int p) {
        const uint64_t lo = static_cast<uint32_t>(t.Integer_At(low, p));
        const uint64_t hi = static_cast<uint32_t>(t.Integer_At(high, p));
        return static_cast<int64_t>((hi << 32) | lo);
    }

    const THash_Entry* Stored(int32_t file_id) const { return m_hashes ? m_hashes->Find(file_id) : nullptr; }

    const THash_Entry* Known(int32_t file_id) const {
        return m_options.Known ? m_options.Known->Find(file_id) : nullptr;
    }

    // With Hash_All a file is read unless Known has an entry for it; otherwise just when its
    // stored entry is Hashed, so one stored as unreadable is compared by size and date.
    bool Reads_Content(int32_t file_id) const {
        if (m_options.Hash_All) return !Known(file_id);
        const THash_Entry* e = Stored(file_id);
        return e && e->State == THash_State::Hashed;
    }

    // Gives the half-open range of positions with this parent. For parents 0, 0, 3, 3, 3, 7 the
    // parent 3 gives 2 to 5, and 5 gives the empty range 5 to 5.
    template <class V> static std::pair<size_t, size_t> Range(const V& v, int32_t parent) {
        auto lo = std::lower_bound(v.begin(), v.end(), parent,
                                   [](const auto& e, int32_t k) { return e.first < k; });
        auto hi = std::upper_bound(v.begin(), v.end(), parent,
                                   [](int32_t k, const auto& e) { return k < e.first; });
        return {size_t(lo - v.begin()), size_t(hi - v.begin())};
    }

    // Lists the folder, compares its files and notes its sub-folders. False when it cannot be
    // listed (reported as unreadable).
    bool Enter(TFrame& frame) {
        std::string error;
        if (!frame.Source->List(frame.Listing.Entries, error)) {
            if (frame.Path.empty())
                m_report.Error = error.empty() ? "the medium's root cannot be listed" : error;
            else
                Add(TVerify_Kind::Unreadable, frame.Path, true, error);
            return false;
        }
        // Must follow List and precede the first Take, which relies on Used and By_Name.
        frame.Listing.Build();
        const auto [fb, fe] = Range(m_folders, frame.Folder_Id);
        // A damaged table may hold a parent loop: no folder is walked twice.
        for (size_t i = fb; i < fe; ++i)
            if (m_seen.insert(m_disk.Folders_T.Integer_At(m_disk.Folders_TID, m_folders[i].second)).second)
                frame.Sub_Folders.push_back(m_folders[i].second);
        const auto [b, e] = Range(m_files, frame.Folder_Id);
        for (size_t i = b; i < e && !m_report.Cancelled; ++i) File(frame, m_files[i].second);
        return true;
    }

    // Looks at one catalogued file and ends in one outcome: missing, unreadable, changed or the
    // same. A cancelled read has none, though the file is already counted in Files.
    void File(TFrame& frame, int pos) {
        TMem_Table& fi = m_disk.Files_T;
        const int32_t id = fi.Integer_At(m_disk.Files_TID, pos);
        const std::string_view name = fi.String_At(m_disk.Files_TName, pos);
        const int64_t size = Read_Size64_At(fi, m_disk.Files_TSize, m_disk.Files_TSize_High, pos);
        const bool read = Reads_Content(id);
        ++m_report.Files;
        TSource_Entry* entry = frame.Listing.Take(name, false);
        if (!entry) {
            if (read) Step(size); // its share of the gauge is done
            Add(TVerify_Kind::Missing, Join(frame.Path, name), false, {});
            return;
        }
        std::string detail;
        if (!m_options.Hash_Only) {
            // A differing size settles the matter, so neither date nor checksum is then compared.
            if (uint64_t(size) != entry->Size) {
                detail = "size " + std::to_string(size) + ", now " + std::to_string(entry->Size);
            } else if (!Stored(id) || Stored(id)->State != THash_State::Hashed) {
                // Without a checksum the date decides, at the catalogue's own precision.
                const double stored = fi.DateTime_At(m_disk.Files_TFile_Date, pos);
                const double now =
                    Safe_File_Date(entry->Mtime_Valid ? Unix_To_Packed_Local(entry->Mtime) : 0);
                // The values count days, so the limit is half a second: a difference of 0.4
                // seconds passes, one of a whole second is a change.
                if (std::fabs(stored - now) > 1.0 / 86400 / 2) detail = "modification time differs";
            }
        }
        if (read && entry->Kind == TSource_Entry::File) {
            // Counts what the gauge was given for this file. If 1000 bytes are catalogued and
            // reading ends after 600, the remaining 400 are stepped afterwards.
            int64_t stepped = 0;
            std::string error;
            std::unique_ptr<TSource_File> file = frame.Source->Open_File(*entry, error);
            TContent_Hasher::TResult r;
            if (file) {
                r = m_hasher.Hash(*file, [&](int64_t bytes) {
                    stepped += bytes;
                    m_report.Bytes_Read += bytes;
                    if (m_progress) {
                        m_progress->Step_Gauge(bytes);
                        if (m_progress->Cancelled()) return false;
                    }
                    return true;
                });
            } else {
                r.Error = error.empty() ? "cannot be opened" : error;
            }
            // Leaves before anything is recorded, since the checksum of a partly read file would
            // be worthless.
            if (r.Cancelled) {
                m_report.Cancelled = true;
                return;
            }
            // The gauge counts the catalogued size, whatever the medium gave.
            if (stepped < size) Step(size - stepped);
            if (r.Read) {
                // A file that differs from its record gets no checksum: it would not be the
                // catalogued file's.
                if (m_options.Hash_All && detail.empty())
                    m_report.Hashes.Entries.push_back({id, THash_State::Hashed, r.Hash, 0, {}});
                // For a file with a stored checksum the date was not looked at above, so a changed
                // date with unchanged content counts as the same.
                const THash_Entry* stored = Stored(id);
                if (!m_options.Hash_Only && detail.empty() && stored &&
                    stored->State == THash_State::Hashed && !(stored->Hash == r.Hash))
                    detail = "checksum differs";
            } else {
                if (m_options.Hash_All)
                    m_report.Hashes.Entries.push_back({id, THash_State::Unreadable, {}, r.Offset, r.Error});
                // Replaces any size or date difference found before, so that the file gives one
                // item and not two.
                Add(TVerify_Kind::Unreadable, Join(frame.Path, name), false, r.Error, r.Offset);
                return;
            }
        } else if (read) {
            Step(size);
        }
        // A known checksum is passed on only for a file that was found and shows no difference.
        // With Hash_Only nothing is compared, so being found is enough.
        if (!read && m_options.Hash_All && detail.empty())
            if (const THash_Entry* known = Known(id)) m_report.Hashes.Entries.push_back(*known);
        if (!detail.empty())
            Add(TVerify_Kind::Changed, Join(frame.Path, name), false, detail);
        else
            ++m_report.Same;
    }

    // Also polls for cancelling, so a long run of files that are not read from the medium can
    // still be stopped.
    void Step(int64_t bytes) {
        if (m_progress && bytes > 0) m_progress->Step_Gauge(bytes);
        if (m_progress && m_progress->Cancelled()) m_report.Cancelled = true;
    }

    // What is on the medium and not in the catalogue.
    void New_Entries(TFrame& frame) {
        if (m_options.Hash_Only || m_report.Cancelled) return;
        // A new folder gives a single item; what lies inside it is not listed.
        for (size_t i = 0; i < frame.Listing.Entries.size(); ++i)
            if (!frame.Listing.Used[i]) {
                const TSource_Entry& e = frame.Listing.Entries[i];
                Add(TVerify_Kind::New, Join(frame.Path, e.Name), e.Kind == TSource_Entry::Folder, {});
            }
    }

    // The one place where Items grows, together with the matching counter, so the four counters
    // add up to the number of items.
    void Add(TVerify_Kind kind, std::string path, bool folder, std::string detail, int64_t offset = 0) {
        switch (kind) {
        case TVerify_Kind::Changed:
            ++m_report.Changed;
            break;
        case TVerify_Kind::Missing:
            ++m_report.Missing;
            break;
        case TVerify_Kind::Unreadable:
            ++m_report.Unreadable;
            break;
        case TVerify_Kind::New:
            ++m_report.New;
            break;
        }
        m_report.Items.push_back({kind, std::move(path), folder, std::move(detail), offset});
    }

    TDm_Disk& m_disk;
    const THash_Table* m_hashes;
    TCopy_Source& m_source;
    TVerify_Options m_options;
    TProgress* m_progress;
    TContent_Hasher m_hasher;
    TVerify_Report m_report;
    std::vector<std::pair<int32_t, int>> m_folders, m_files; // (parent, storage position)
    // Starts with the root's ID, so a row with ID 0 is not walked again as a sub-folder.
    std::unordered_set<int32_t> m_seen{0};
    int64_t m_total = 0;
};

} // namespace

TVerify_Report Verify_Disk(TDm_Disk& disk, const THash_Table* hashes, TCopy_Source& source,
                           const TVerify_Options& options, TProgress* progress) {
    return TWalk(disk, hashes, source, options, progress).Run();
}

// Runs the walk without stored checksums and with no comparison. The scan is changed only after
// the test for cancelling, so a cancelled run leaves its checksums as they were.
bool Add_Checksums(TScan_Result& scan, TCopy_Source& source, TProgress* progress,
                   std::vector<TVerify_Item>& unreadable, const THash_Table* known) {
    if (!scan.Module) return false;
    TVerify_Options options;
    options.Hash_All = options.Hash_Only = true;
    options.Known = known;
    TVerify_Report report = Verify_Disk(*scan.Module, nullptr, source, options, progress);
    if (report.Cancelled) return false;
    // With Hash_Only the walk reports neither changed nor new entries, so these two kinds cover
    // what it can find.
    for (TVerify_Item& item : report.Items)
        if (item.Kind == TVerify_Kind::Unreadable || item.Kind == TVerify_Kind::Missing) {
            if (item.Kind == TVerify_Kind::Missing) item.Detail = "gone since it was listed";
            unreadable.push_back(std::move(item));
        }
    // A root that cannot be read is told in Error and not as an item, so it gets one here, with
    // the root's empty path.
    if (!report.Error.empty()) unreadable.push_back({TVerify_Kind::Unreadable, "", true, report.Error, 0});
    scan.Hashes = std::move(report.Hashes);
    scan.Has_Hashes = true;
    return true;
}

THash_Table Carried_Checksums(const THash_Table& stored,
                              const std::vector<std::pair<int32_t, int32_t>>& kept) {
    THash_Table carried;
    // For the pair 12 and 5 the entry of file 12 is copied and filed under 5. Entries that are not
    // Hashed are left out, so the walk does not find them in Known and reads those files again.
    for (const auto& [old_id, new_id] : kept)
        if (const THash_Entry* e = stored.Find(old_id); e && e->State == THash_State::Hashed) {
            carried.Entries.push_back(*e);
            carried.Entries.back().File_Id = new_id;
        }
    carried.Normalise();
    return carried;
}

void Carry_Checksums(TScan_Result& scan, THash_Table carried) {
    // Without this test a disk with nothing to carry would be marked as having checksums.
    if (carried.Empty()) return;
    scan.Hashes = std::move(carried);
    scan.Has_Hashes = true;
}

} // namespace zavrin
