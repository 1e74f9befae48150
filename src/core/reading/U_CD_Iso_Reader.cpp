#include "reading/U_CD_Iso_Reader.h"

#include "reading/U_CD_Iso_Format.h"
#include "reading/U_CD_Rock_Ridge.h"
#include "reading/U_CD_Utf16.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zavrin {

namespace {

// Directory record layout.
constexpr size_t Rec_Extent = 2, Rec_Size = 10, Rec_Date = 18, Rec_Flags = 25, Rec_Name_Len = 32,
                 Rec_Name = 33;
constexpr uint8_t Flag_Hidden = 0x01, Flag_Directory = 0x02, Flag_Multi_Extent = 0x80;
constexpr size_t Root_Record = 156; // in a volume descriptor

struct TIso_State {
    std::unique_ptr<TByte_Source> Src;
    bool Joliet = false;
    std::optional<size_t> Rock_Ridge_Skip;
    uint64_t Sectors = 0;
    uint32_t Root_Extent = 0, Root_Size = 0;
    uint64_t Work_Left = 0; // see Walk_Budget
    // Extents of the folders being listed right now: a folder whose extent is among them would
    // make the walk go round in circles.
    std::unordered_map<uint32_t, int> Open_Extents;
};

// The directory sectors one walk of a medium may read. A sound disc's directory sectors are read
// once, plus once more for each subfolder (the parent is read again after it); that stays below
// three times the disc's size. The ceiling ends walks of images whose folders share extents.
uint64_t Walk_Budget(uint64_t sectors) {
    return 3 * sectors + 64;
}

int64_t Days_From_Civil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

bool Iso_Date(const uint8_t* b, int64_t& out) {
    int year = 1900 + b[0];
    unsigned mon = b[1], day = b[2], h = b[3], mi = b[4], s = b[5];
    int off = int8_t(b[6]);
    static const unsigned mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mon < 1 || mon > 12 || day < 1 || day > mdays[mon - 1] || h > 23 || mi > 59 || s > 59) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (mon == 2 && day == 29 && !leap) return false;
    if (off < -48 || off > 52) off = 0; // out of range: treat the time as GMT
    out = Days_From_Civil(year, mon, day) * 86400 + h * 3600 + mi * 60 + s - int64_t(off) * 15 * 60;
    return true;
}

// The length of the directory record at r, of which room bytes are left in its sector; 0 when
// there is no whole record with a name there. Nothing beyond the length byte is read before the
// record is known to fit.
size_t Record_Length(const uint8_t* r, size_t room) {
    const size_t len = r[0];
    if (len < Rec_Name + 1 || len > room) return 0;
    const size_t name_len = r[Rec_Name_Len];
    if (name_len == 0 || Rec_Name + name_len > len) return 0;
    return len;
}

std::string Iso_Name(const uint8_t* p, size_t len, bool joliet) {
    std::string name;
    if (joliet)
        name = Utf16_To_Utf8(p, len / 2, true);
    else
        for (size_t i = 0; i < len; ++i) Append_Utf8(name, p[i]); // beyond ASCII: Latin-1
    // "NAME.EXT;1" is shown as "NAME.EXT", and "NAME.;1" as "NAME".
    size_t semi = name.rfind(';');
    if (semi != std::string::npos && name.find_first_not_of("0123456789", semi + 1) == std::string::npos)
        name.erase(semi);
    if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.pop_back();
    return name;
}

// The tree a walk takes and how it names entries, as the Linux kernel shows a disc: the primary
// tree with Rock Ridge's names when the image has them, else the Joliet tree, else the primary
// tree with the plain ISO 9660 names.
struct TTree_Choice {
    bool Joliet = false;
    std::optional<size_t> Rock_Ridge_Skip;
    uint32_t Root_Extent = 0, Root_Size = 0;
};

TTree_Choice Choose_Tree(TByte_Source& src, const TIso_Descriptors& ds) {
    TTree_Choice c;
    if (ds.Has_Primary) {
        const uint8_t* root = ds.Primary.data() + Root_Record;
        c.Root_Extent = Le32(root + Rec_Extent);
        c.Root_Size = Le32(root + Rec_Size);
        // Rock Ridge starts with the SP entry of the root folder's own "." record.
        TIso_Sector first;
        if (c.Root_Size > 0 &&
            src.Read_At(uint64_t(c.Root_Extent) * Iso_Sector, first.data(), first.size())) {
            const uint8_t* dot = first.data();
            if (dot[0] >= Rec_Name + 1 && dot[Rec_Name_Len] == 1 && dot[Rec_Name] == 0)
                c.Rock_Ridge_Skip = Rock_Ridge_Skip(System_Use_Of(dot));
        }
        if (c.Rock_Ridge_Skip) return c;
    }
    const TIso_Sector& d = ds.Chosen();
    c.Joliet = ds.Has_Joliet;
    c.Root_Extent = Le32(d.data() + Root_Record + Rec_Extent);
    c.Root_Size = Le32(d.data() + Root_Record + Rec_Size);
    return c;
}

// The size a folder's own "." record gives, for a folder that Rock Ridge moved (CL).
std::optional<uint32_t> Folder_Size_At(TByte_Source& src, uint32_t extent) {
    TIso_Sector first;
    if (!src.Read_At(uint64_t(extent) * Iso_Sector, first.data(), first.size())) return std::nullopt;
    if (first[0] < Rec_Name + 1 || first[Rec_Name_Len] != 1 || first[Rec_Name] != 0) return std::nullopt;
    return Le32(first.data() + Rec_Size);
}

// A record's Rock Ridge entries, for both walks. A folder moved elsewhere (CL) is taken from where
// it lies now: folder, extent and size change. False when the record is left out: a moved folder's
// own record (RE), listed where its stand-in is, or a stand-in that leads nowhere.
bool Read_Record_Rock_Ridge(TByte_Source& src, const uint8_t* record, size_t skip, uint64_t& reads_left,
                            TRock_Ridge_Info& rr, bool& folder, uint32_t& extent, uint32_t& size) {
    rr = Read_Rock_Ridge(System_Use_Of(record), skip, src, reads_left);
    if (rr.Relocated) return false;
    if (rr.Child_Extent) {
        const std::optional<uint32_t> moved = Folder_Size_At(src, *rr.Child_Extent);
        if (!moved) return false;
        folder = true;
        extent = *rr.Child_Extent;
        size = *moved;
    }
    return true;
}

// A file's entry Ref when its content is not one run of sectors (a link, several extents).
constexpr uint64_t No_Content = UINT64_MAX;

// The bytes of a file recorded in one extent, read through the medium's source. A size that runs
// past the medium's end is read as far as the medium goes.
class TExtent_Source final : public TByte_Source {
public:
    TExtent_Source(std::shared_ptr<TIso_State> st, uint64_t start, uint64_t size)
        : St(std::move(st)), Start(start) {
        const uint64_t medium = St->Src->Size();
        Bytes = start >= medium ? 0 : std::min(size, medium - start);
    }
    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        if (offset > Bytes || n > Bytes - offset) return false;
        return St->Src->Read_At(Start + offset, buf, n);
    }
    uint64_t Size() const override { return Bytes; }

private:
    std::shared_ptr<TIso_State> St;
    uint64_t Start, Bytes = 0;
};

class TIso_Listing final : public TFolder_Listing {
public:
    TIso_Listing(std::shared_ptr<TIso_State> st, uint32_t extent, uint32_t size)
        : St(std::move(st)), Extent(extent) {
        ++St->Open_Extents[Extent];
        // A directory that claims to run past the end of the medium is read as far as the medium goes.
        uint64_t avail = Extent < St->Sectors ? (St->Sectors - Extent) * Iso_Sector : 0;
        Size = std::min<uint64_t>(size, avail);
    }
    ~TIso_Listing() override {
        if (--St->Open_Extents[Extent] == 0) St->Open_Extents.erase(Extent);
    }

    bool Next(TMedium_Entry& entry) override {
        bool pending = false;
        TMedium_Entry pend;
        TMedium_Entry e;
        bool multi = false;
        while (Read_Record(e, multi)) {
            if (pending) {
                // The continuation of a file split over several extents: one entry, the sizes summed.
                pend.Size += e.Size;
                if (!multi) break;
                continue;
            }
            if (multi && !e.Is_Folder) {
                pend = std::move(e);
                pending = true;
                continue;
            }
            entry = std::move(e);
            return true;
        }
        if (pending) {
            entry = std::move(pend);
            entry.Ref = No_Content; // its extents need not follow each other
            return true;
        }
        return false;
    }

    std::unique_ptr<TByte_Source> Open_File(const TMedium_Entry& entry) override {
        if (entry.Is_Folder || entry.Ref == No_Content) return nullptr;
        return std::make_unique<TExtent_Source>(St, entry.Ref * Iso_Sector, entry.Size);
    }

    std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry& entry) override {
        if (!entry.Is_Folder) return nullptr;
        uint32_t extent = uint32_t(entry.Ref >> 32), size = uint32_t(entry.Ref);
        if (St->Open_Extents.count(extent)) return nullptr;
        auto child = std::make_unique<TIso_Listing>(St, extent, size);
        // This listing waits while the child is read: give its sector back, so a deep tree costs
        // little memory per level. The sector is read again when the listing resumes.
        Buf = std::vector<uint8_t>();
        Loaded = UINT64_MAX;
        return child;
    }

private:
    // The next record other than "." and ".."; false at the end of the directory or on a read failure.
    bool Read_Record(TMedium_Entry& e, bool& multi) {
        while (!Failed && Pos < Size) {
            uint64_t sector = Pos / Iso_Sector;
            size_t in = size_t(Pos % Iso_Sector);
            if (sector != Loaded) {
                Buf.resize(Iso_Sector);
                if (St->Work_Left == 0 ||
                    !St->Src->Read_At((Extent + sector) * Iso_Sector, Buf.data(), Buf.size())) {
                    Failed = true;
                    return false;
                }
                --St->Work_Left;
                Loaded = sector;
            }
            const uint8_t* r = Buf.data() + in;
            const size_t len = Record_Length(r, Iso_Sector - in);
            // Records never cross a sector boundary: a zero length, or a record that would not fit,
            // sends the walk to the next sector.
            if (len == 0) {
                Pos = (sector + 1) * Iso_Sector;
                continue;
            }
            const size_t name_len = r[Rec_Name_Len];
            Pos += len;
            if (name_len == 1 && (r[Rec_Name] == 0 || r[Rec_Name] == 1)) continue;
            uint8_t flags = r[Rec_Flags];
            e = TMedium_Entry{};
            e.Name = Iso_Name(r + Rec_Name, name_len, St->Joliet);
            e.Is_Folder = (flags & Flag_Directory) != 0;
            uint32_t extent = Le32(r + Rec_Extent), size = Le32(r + Rec_Size);
            std::optional<std::string> link;
            if (St->Rock_Ridge_Skip) {
                TRock_Ridge_Info rr;
                if (!Read_Record_Rock_Ridge(*St->Src, r, *St->Rock_Ridge_Skip, St->Work_Left, rr, e.Is_Folder,
                                            extent, size))
                    continue;
                if (rr.Name) e.Name = std::move(*rr.Name);
                if (!e.Is_Folder) link = std::move(rr.Link);
            }
            // A symbolic link is catalogued as the link itself, sized by its target's text.
            e.Size = e.Is_Folder ? 0 : link ? link->size() : size;
            e.Ref = e.Is_Folder ? (uint64_t(extent) << 32 | size) : link ? No_Content : extent;
            e.Mtime_Valid = Iso_Date(r + Rec_Date, e.Mtime);
            if (!e.Mtime_Valid) e.Mtime = 0;
            e.Attr = (e.Is_Folder ? 16 : 1) | ((flags & Flag_Hidden) ? 2 : 0);
            multi = (flags & Flag_Multi_Extent) != 0;
            return true;
        }
        return false;
    }

    std::shared_ptr<TIso_State> St;
    uint32_t Extent;
    uint64_t Size = 0;
    uint64_t Pos = 0;
    uint64_t Loaded = UINT64_MAX;
    bool Failed = false;
    std::vector<uint8_t> Buf;
};

class TIso_Medium final : public TMedium_Reader {
public:
    explicit TIso_Medium(std::shared_ptr<TIso_State> st) : St(std::move(st)) {}
    std::unique_ptr<TFolder_Listing> Open_Root() override {
        if (St->Root_Extent >= St->Sectors) return nullptr;
        // A new walk gets a fresh budget, unless one is still under way.
        if (St->Open_Extents.empty()) St->Work_Left = Walk_Budget(St->Sectors);
        return std::make_unique<TIso_Listing>(St, St->Root_Extent, St->Root_Size);
    }

private:
    std::shared_ptr<TIso_State> St;
};

// ---- copying ----

struct TIso_Copy_State {
    std::unique_ptr<TByte_Source> Src;
    bool Joliet = false;
    std::optional<size_t> Rock_Ridge_Skip;
    uint64_t Sectors = 0;
    uint32_t Root_Extent = 0, Root_Size = 0;
    // The directory sectors a walk may read: the scan's budget, so that an image whose folders
    // share extents is copied no further than it was catalogued.
    uint64_t Work_Left = 0;
    bool Stopped = false;
    int Open_Folders = 0;
};

const char* const Read_Error = "Input/output error (the medium cannot be read there)";
const char* const Stopped_Text = "not copied: the image reaches the same folders by more names than it holds "
                                 "(the scan stopped there too)";

class TIso_File final : public TSource_File {
public:
    TIso_File(std::shared_ptr<TIso_Copy_State> st, std::vector<std::pair<uint32_t, uint32_t>> extents)
        : St(std::move(st)), Extents(std::move(extents)) {}

    long long Read(void* buf, size_t n, std::string& error) override {
        while (Part < Extents.size() && Offset >= Extents[Part].second) {
            ++Part;
            Offset = 0;
        }
        if (Part >= Extents.size() || n == 0) return 0;
        const auto [extent, size] = Extents[Part];
        const size_t take = size_t(std::min<uint64_t>(n, size - Offset));
        if (!St->Src->Read_At(uint64_t(extent) * Iso_Sector + Offset, buf, take)) {
            error = Read_Error;
            return -1;
        }
        Offset += take;
        return static_cast<long long>(take);
    }

private:
    std::shared_ptr<TIso_Copy_State> St;
    std::vector<std::pair<uint32_t, uint32_t>> Extents; // sector, bytes
    size_t Part = 0;
    uint64_t Offset = 0;
};

class TIso_Copy_Folder final : public TSource_Folder {
public:
    TIso_Copy_Folder(std::shared_ptr<TIso_Copy_State> st, uint32_t extent, uint32_t size)
        : St(std::move(st)), Extent(extent), Size(size) {
        ++St->Open_Folders;
    }
    ~TIso_Copy_Folder() override { --St->Open_Folders; }
    TIso_Copy_Folder(const TIso_Copy_Folder&) = delete;
    TIso_Copy_Folder& operator=(const TIso_Copy_Folder&) = delete;

    bool List(std::vector<TSource_Entry>& out, std::string& error) override {
        if (!Load(error)) return false;
        out = Entries;
        return true;
    }

    std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& entry, std::string& error) override {
        if (entry.Kind != TSource_Entry::Folder) {
            error = "not a folder";
            return nullptr;
        }
        return std::make_unique<TIso_Copy_Folder>(St, uint32_t(entry.Ref >> 32), uint32_t(entry.Ref));
    }

    bool Read_Link(const TSource_Entry& entry, std::string& target, std::string& error) override {
        if (entry.Kind != TSource_Entry::Link || !Load(error) || entry.Ref >= Links.size()) {
            if (error.empty()) error = "not a symbolic link";
            return false;
        }
        target = Links[entry.Ref];
        return true;
    }

    std::unique_ptr<TSource_File> Open_File(const TSource_Entry& entry, std::string& error) override {
        if (entry.Kind != TSource_Entry::File || !Load(error) || entry.Ref >= Extents.size()) {
            if (error.empty()) error = "not a file";
            return nullptr;
        }
        return std::make_unique<TIso_File>(St, Extents[entry.Ref]);
    }

private:
    bool Load(std::string& error) {
        if (Loaded) return true;
        // A directory that claims to run past the end of the medium is read as far as it goes.
        const uint64_t avail = Extent < St->Sectors ? (St->Sectors - Extent) * Iso_Sector : 0;
        const uint64_t bytes = std::min<uint64_t>(Size, avail);
        std::vector<uint8_t> sector(Iso_Sector);
        bool continuing = false; // the last file goes on in the next record
        for (uint64_t s = 0; s * Iso_Sector < bytes; ++s) {
            if (St->Work_Left == 0) {
                St->Stopped = true;
                error = Stopped_Text;
                Entries.clear();
                Extents.clear();
                return false;
            }
            --St->Work_Left;
            if (!St->Src->Read_At((Extent + s) * Iso_Sector, sector.data(), Iso_Sector)) {
                error = Read_Error;
                Entries.clear();
                Extents.clear();
                return false;
            }
            const size_t end = size_t(std::min<uint64_t>(Iso_Sector, bytes - s * Iso_Sector));
            for (size_t in = 0; in < end;) {
                const uint8_t* r = sector.data() + in;
                // Records never cross a sector boundary; a zero length ends the sector's records.
                const size_t len = Record_Length(r, Iso_Sector - in);
                if (len == 0) break;
                const size_t name_len = r[Rec_Name_Len];
                in += len;
                if (name_len == 1 && (r[Rec_Name] == 0 || r[Rec_Name] == 1)) continue;
                const uint8_t flags = r[Rec_Flags];
                uint32_t extent = Le32(r + Rec_Extent), size = Le32(r + Rec_Size);
                bool folder = (flags & Flag_Directory) != 0;
                TRock_Ridge_Info rr;
                if (St->Rock_Ridge_Skip && !Read_Record_Rock_Ridge(*St->Src, r, *St->Rock_Ridge_Skip,
                                                                   St->Work_Left, rr, folder, extent, size))
                    continue;
                if (continuing && !folder && !Entries.empty()) {
                    Entries.back().Size += size;
                    Extents[Entries.back().Ref].emplace_back(extent, size);
                } else {
                    TSource_Entry e;
                    e.Name = rr.Name ? std::move(*rr.Name) : Iso_Name(r + Rec_Name, name_len, St->Joliet);
                    e.Kind = folder ? TSource_Entry::Folder : TSource_Entry::File;
                    // The image's permission bits, never its set-id bits, and the copy stays the user's
                    // to read and change.
                    if (rr.Mode) e.Mode = (*rr.Mode & 0777) | 0600;
                    int64_t mtime = 0;
                    e.Mtime_Valid = Iso_Date(r + Rec_Date, mtime);
                    e.Mtime = e.Mtime_Valid ? mtime : 0;
                    if (folder) {
                        e.Id = extent;
                        e.Ref = uint64_t(extent) << 32 | size;
                    } else if (rr.Link) {
                        e.Kind = TSource_Entry::Link;
                        e.Size = rr.Link->size();
                        e.Ref = Links.size();
                        Links.push_back(std::move(*rr.Link));
                    } else {
                        e.Size = size;
                        e.Ref = Extents.size();
                        Extents.push_back({{extent, size}});
                    }
                    Entries.push_back(std::move(e));
                }
                continuing = !folder && (flags & Flag_Multi_Extent) != 0;
            }
        }
        Loaded = true;
        return true;
    }

    std::shared_ptr<TIso_Copy_State> St;
    uint32_t Extent, Size;
    bool Loaded = false;
    std::vector<TSource_Entry> Entries;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> Extents; // of each file entry, by Ref
    std::vector<std::string> Links;                                  // of each link entry, by Ref
};

class TIso_Copy_Source final : public TCopy_Source {
public:
    explicit TIso_Copy_Source(std::shared_ptr<TIso_Copy_State> st) : St(std::move(st)) {}
    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        if (St->Root_Extent >= St->Sectors) {
            error = Read_Error;
            return nullptr;
        }
        // A new walk gets a fresh budget, unless one is still under way.
        if (St->Open_Folders == 0) {
            St->Work_Left = Walk_Budget(St->Sectors);
            St->Stopped = false;
        }
        return std::make_unique<TIso_Copy_Folder>(St, St->Root_Extent, St->Root_Size);
    }
    std::string Stopped() const override { return St->Stopped ? Stopped_Text : std::string(); }

private:
    std::shared_ptr<TIso_Copy_State> St;
};

} // namespace

std::unique_ptr<TCopy_Source> Open_Iso_Copy_Source(std::unique_ptr<TByte_Source> src,
                                                   uint64_t session_start_sector) {
    if (!src) return nullptr;
    TIso_Descriptors ds;
    if (!Read_Iso_Descriptors(*src, session_start_sector, ds)) return nullptr;
    auto st = std::make_shared<TIso_Copy_State>();
    const TTree_Choice tree = Choose_Tree(*src, ds);
    st->Joliet = tree.Joliet;
    st->Rock_Ridge_Skip = tree.Rock_Ridge_Skip;
    st->Root_Extent = tree.Root_Extent;
    st->Root_Size = tree.Root_Size;
    st->Sectors = src->Size() / Iso_Sector;
    st->Src = std::move(src);
    return std::make_unique<TIso_Copy_Source>(std::move(st));
}

std::unique_ptr<TMedium_Reader> Open_Iso_Medium(std::unique_ptr<TByte_Source> src,
                                                uint64_t session_start_sector) {
    if (!src) return nullptr;
    TIso_Descriptors ds;
    if (!Read_Iso_Descriptors(*src, session_start_sector, ds)) return nullptr;
    auto st = std::make_shared<TIso_State>();
    const TTree_Choice tree = Choose_Tree(*src, ds);
    st->Joliet = tree.Joliet;
    st->Rock_Ridge_Skip = tree.Rock_Ridge_Skip;
    st->Root_Extent = tree.Root_Extent;
    st->Root_Size = tree.Root_Size;
    st->Sectors = src->Size() / Iso_Sector;
    st->Src = std::move(src);
    return std::make_unique<TIso_Medium>(std::move(st));
}

} // namespace zavrin
