#include "reading/U_CD_Archive_Source.h"

#include "reading/U_CD_Archive_Reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <tuple>

namespace zavrin {

namespace {

struct TNode {
    std::string Name;
    TSource_Entry::TKind Kind = TSource_Entry::Folder;
    int Parent = -1;
    std::vector<int> Children;
    int64_t Member = -1; // its entry's number in the archive; -1: a folder only implied by paths
    uint64_t Size = 0;
    int64_t Mtime = 0;
    bool Mtime_Valid = false;
    uint32_t Mode = 0;
    bool Encrypted = false;
    std::string Link;      // a symbolic link's text
    std::string Same_As{}; // a hard link: the path of the member whose data it has
};

// What the archive holds as far as it was read, and the one reader that reads it.
class TArchive_State {
public:
    TArchive_State(std::unique_ptr<TByte_Source> bytes, const TListing_Limits& limits)
        : Bytes(std::move(bytes)), Limits(limits), Reader(*Bytes, Limits) {
        Nodes.push_back(TNode{}); // the root
    }

    std::vector<TNode> Nodes;
    bool Complete = false;   // every header read
    std::string Failed;      // why the headers could not be read to the end
    uint64_t Generation = 0; // grows whenever the reader moves on: a file open before reads no more

    void New_Walk() {
        // A walk stopped at its budget leaves the reader spent: the next starts afresh.
        if (!Reader.Stopped.empty()) {
            if (Failed == Reader.Stopped) Failed.clear();
            Restart();
        }
        Reader.Restart();
    }
    const std::string& Stopped() const { return Reader.Stopped; }

    // Reads the next header; false at the end or on a failure (Failed says which).
    bool Next() {
        if (!Failed.empty() || (Complete && Current + 1 >= Known)) return false;
        if (!Handle && !Start()) return false;
        ++Generation;
        if (Current >= 0 && !Skip_Data()) return false;
        Data_Started = true; // the current member's data is passed
        struct archive_entry* entry = nullptr;
        const TUtf8_Locale utf8; // names as the listing gave them
        const int status = archive_read_next_header(Handle.get(), &entry);
        if (status == ARCHIVE_EOF) {
            if (Current + 1 < Known) Failed = "the archive changed while it was read";
            Complete = Failed.empty();
            return false;
        }
        if (status < ARCHIVE_WARN) {
            Failed = Error_Text();
            return false;
        }
        ++Current;
        Data_Started = false;
        Current_Encrypted = archive_entry_is_encrypted(entry);
        if (Current < Known) return true; // read again after a new start
        Known = Current + 1;
        if (Current == 0) {
            const int format = archive_format(Handle.get());
            if (format == ARCHIVE_FORMAT_EMPTY ||
                (format == ARCHIVE_FORMAT_RAW && archive_filter_count(Handle.get()) < 2)) {
                Failed = "not an archive";
                return false;
            }
        }
        if (size_t(Known) > Limits.Max_Members) {
            Failed = "it holds more than " + std::to_string(Limits.Max_Members) + " members";
            return false;
        }
        Add(entry);
        if (Name_Bytes > Limits.Max_Name_Bytes) {
            Failed = "its names take more than the limit";
            return false;
        }
        return true;
    }

    // Reads headers until member is the current one with its data unread; starts again from the
    // beginning when it was passed.
    bool Seek_Member(int64_t member, std::string& error) {
        if (member <= Current && (member < Current || Data_Started)) Restart();
        while (Current < member)
            if (!Next()) {
                error = !Failed.empty() ? Failed : "the archive changed while it was read";
                return false;
            }
        return true;
    }

    // The next piece of the current member's data; -1 with error set on a failure.
    long long Read_Data(void* buf, size_t n, std::string& error) {
        const la_ssize_t got = archive_read_data(Handle.get(), buf, n);
        if (got >= 0) Reader.Read += uint64_t(got);
        if (got < 0 || Reader.Spent()) {
            error = got < 0 ? Error_Text() : Reader.Stopped;
            // libarchive stops for good after a failure: a later member is read from a new start.
            Restart();
            return -1;
        }
        Data_Started = true;
        return got;
    }

    // The node of a folder's child of that name and kind, as far as the archive was read.
    int Child(int folder, const std::string& name, bool is_folder) const {
        auto it = Index.find({folder, name, is_folder});
        return it == Index.end() ? -1 : it->second;
    }

    // The node a member's path names (a hard link's target), or -1.
    int Node_Of_Path(const std::string& path) const {
        const std::vector<std::string> parts = Member_Parts(path);
        int node = 0;
        for (size_t i = 0; i < parts.size() && node >= 0; ++i)
            node = Child(node, parts[i], i + 1 < parts.size());
        return parts.empty() ? -1 : node;
    }

private:
    void Restart() {
        Handle.reset();
        Current = -1;
        Data_Started = false;
        Reader.Position = 0;
    }

    // Passes the rest of the current member's data: skipped by seeking where the format allows,
    // else unpacked in pieces and counted, so that a bomb on the way stops at the bound.
    bool Skip_Data() {
        if (Skips_By_Seeking(Handle.get())) {
            if (archive_read_data_skip(Handle.get()) >= ARCHIVE_WARN) return true;
            Failed = Error_Text();
            return false;
        }
        if (Scratch.empty()) Scratch.resize(size_t(64) << 10);
        for (;;) {
            const la_ssize_t n = archive_read_data(Handle.get(), Scratch.data(), Scratch.size());
            if (n == 0) return true;
            if (n < 0) {
                // An encrypted member's data cannot be read, and need not be to go on.
                if (Current_Encrypted) return true;
                Failed = Error_Text();
                return false;
            }
            Reader.Read += uint64_t(n);
            if (Reader.Spent()) {
                Failed = Reader.Stopped;
                return false;
            }
        }
    }

    bool Start() {
        Handle = Open_Archive_Reader(Reader, true);
        if (!Handle) {
            Failed = Reader.Stopped.empty() ? "not an archive, or damaged at its start" : Reader.Stopped;
            return false;
        }
        return true;
    }

    std::string Error_Text() {
        if (!Reader.Stopped.empty()) return Reader.Stopped;
        if (archive_read_has_encrypted_entries(Handle.get()) > 0) return "encrypted";
        const char* text = archive_error_string(Handle.get());
        return text && *text ? text : "damaged";
    }

    int Add_Node(int parent, const std::string& name, bool is_folder) {
        int found = Child(parent, name, is_folder);
        if (found >= 0) return found;
        TNode node;
        node.Name = name;
        node.Parent = parent;
        node.Kind = is_folder ? TSource_Entry::Folder : TSource_Entry::File;
        Nodes.push_back(std::move(node));
        found = int(Nodes.size() - 1);
        Nodes[size_t(parent)].Children.push_back(found);
        Index[{parent, name, is_folder}] = found;
        return found;
    }

    void Add(struct archive_entry* entry) {
        const std::string name = Archive_Member_Name(entry);
        Name_Bytes += name.size();
        const std::vector<std::string> parts = Member_Parts(name);
        if (parts.empty()) return; // the archive's root itself
        const unsigned type = archive_entry_filetype(entry);
        int parent = 0;
        for (size_t i = 0; i + 1 < parts.size(); ++i) parent = Add_Node(parent, parts[i], true);
        const bool folder = type == AE_IFDIR;
        TNode& node = Nodes[size_t(Add_Node(parent, parts.back(), folder))];
        // A later member of the same path replaces an earlier one, as when the archive is unpacked.
        node.Member = Current;
        node.Size =
            archive_entry_size_is_set(entry) ? uint64_t(std::max<int64_t>(archive_entry_size(entry), 0)) : 0;
        node.Mtime_Valid = archive_entry_mtime_is_set(entry);
        node.Mtime = node.Mtime_Valid ? archive_entry_mtime(entry) : 0;
        node.Mode = archive_entry_perm(entry) & 0777;
        node.Encrypted = archive_entry_is_encrypted(entry);
        const char* hard = archive_entry_hardlink(entry);
        node.Same_As = hard && !folder ? hard : "";
        node.Kind = folder                          ? TSource_Entry::Folder
                    : !node.Same_As.empty()         ? TSource_Entry::File
                    : type == AE_IFLNK              ? TSource_Entry::Link
                    : type == AE_IFREG || type == 0 ? TSource_Entry::File
                                                    : TSource_Entry::Other;
        const char* link = type == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
        node.Link = link ? link : "";
    }

    std::unique_ptr<TByte_Source> Bytes;
    TListing_Limits Limits;
    TArchive_Byte_Reader Reader;
    TArchive_Handle Handle;
    int64_t Current = -1; // the member whose header was read last
    int64_t Known = 0;    // members read so far
    bool Data_Started = false;
    bool Current_Encrypted = false;
    size_t Name_Bytes = 0;
    std::vector<char> Scratch;
    std::map<std::tuple<int, std::string, bool>, int> Index;
};

TSource_Entry Entry_Of(const std::vector<TNode>& nodes, int index) {
    const TNode& node = nodes[size_t(index)];
    TSource_Entry e;
    e.Name = node.Name;
    e.Kind = node.Kind;
    e.Size = node.Size;
    e.Mtime = node.Mtime;
    e.Mtime_Valid = node.Mtime_Valid;
    e.Mode = node.Mode;
    e.Id = uint64_t(index) + 1;
    e.Ref = uint64_t(index);
    return e;
}

class TArchive_File final : public TSource_File {
public:
    TArchive_File(std::shared_ptr<TArchive_State> state)
        : State(std::move(state)), Generation(State->Generation) {}
    long long Read(void* buf, size_t n, std::string& error) override {
        if (State->Generation != Generation) {
            error = "another member of the archive was read meanwhile";
            return -1;
        }
        return State->Read_Data(buf, n, error);
    }

private:
    std::shared_ptr<TArchive_State> State;
    uint64_t Generation;
};

class TArchive_Folder final : public TSource_Folder {
public:
    TArchive_Folder(std::shared_ptr<TArchive_State> state, int node) : State(std::move(state)), Node(node) {}

    bool List(std::vector<TSource_Entry>& out, std::string& error) override {
        while (State->Next()) {
        }
        if (!State->Complete) {
            error = State->Failed;
            return false;
        }
        out.clear();
        for (int child : State->Nodes[size_t(Node)].Children) out.push_back(Entry_Of(State->Nodes, child));
        return true;
    }

    // Reads the archive only as far as the name is found.
    std::optional<TSource_Entry> Find(const std::string& name, TWant want, std::string& error) override {
        for (;;) {
            for (bool folder : {true, false}) {
                if ((folder && want == TWant::File) || (!folder && want == TWant::Folder)) continue;
                const int child = State->Child(Node, name, folder);
                if (child >= 0) return Entry_Of(State->Nodes, child);
            }
            if (!State->Next()) break;
        }
        if (!State->Complete) {
            error = State->Failed;
            return std::nullopt;
        }
        for (int child : State->Nodes[size_t(Node)].Children) {
            TSource_Entry e = Entry_Of(State->Nodes, child);
            if (Same_Ascii_Case(e.Name, name) && Is_Wanted(e, want)) return e;
        }
        return std::nullopt;
    }

    std::unique_ptr<TSource_Folder> Open_Folder(const TSource_Entry& entry, std::string& error) override {
        if (entry.Ref >= State->Nodes.size() || State->Nodes[entry.Ref].Kind != TSource_Entry::Folder) {
            error = "no such folder in the archive";
            return nullptr;
        }
        return std::make_unique<TArchive_Folder>(State, int(entry.Ref));
    }

    std::unique_ptr<TSource_File> Open_File(const TSource_Entry& entry, std::string& error) override {
        if (entry.Ref >= State->Nodes.size()) {
            error = "no such file in the archive";
            return nullptr;
        }
        int index = int(entry.Ref);
        // A hard link has the data of the member it names (found by its path, never followed
        // further: a second name of a second name is refused).
        if (!State->Nodes[size_t(index)].Same_As.empty()) {
            const std::string target = State->Nodes[size_t(index)].Same_As;
            while (State->Node_Of_Path(target) < 0 && State->Next()) {
            }
            index = State->Node_Of_Path(target);
            if (index < 0 || !State->Nodes[size_t(index)].Same_As.empty()) {
                error = "a link to " + target + ", which the archive does not hold";
                return nullptr;
            }
        }
        const TNode& node = State->Nodes[size_t(index)];
        if (node.Kind != TSource_Entry::File || node.Member < 0) {
            error = "no file in the archive";
            return nullptr;
        }
        if (node.Encrypted) {
            error = "encrypted";
            return nullptr;
        }
        if (!State->Seek_Member(node.Member, error)) return nullptr;
        return std::make_unique<TArchive_File>(State);
    }

    bool Read_Link(const TSource_Entry& entry, std::string& target, std::string& error) override {
        if (entry.Ref >= State->Nodes.size() || State->Nodes[entry.Ref].Kind != TSource_Entry::Link) {
            error = "not a symbolic link";
            return false;
        }
        target = State->Nodes[entry.Ref].Link;
        return true;
    }

private:
    std::shared_ptr<TArchive_State> State;
    int Node;
};

class TArchive_Copy_Source final : public TCopy_Source {
public:
    TArchive_Copy_Source(std::unique_ptr<TByte_Source> bytes, const TListing_Limits& limits)
        : State(std::make_shared<TArchive_State>(std::move(bytes), limits)) {}

    std::unique_ptr<TSource_Folder> Open_Root(std::string& error) override {
        (void)error;
        State->New_Walk();
        return std::make_unique<TArchive_Folder>(State, 0);
    }
    std::string Stopped() const override { return State->Stopped(); }

private:
    std::shared_ptr<TArchive_State> State;
};

} // namespace

std::unique_ptr<TCopy_Source> Open_Archive_Copy_Source(std::unique_ptr<TByte_Source> bytes,
                                                       const TListing_Limits& limits) {
    if (!bytes) return nullptr;
    return std::make_unique<TArchive_Copy_Source>(std::move(bytes), limits);
}

} // namespace zavrin
