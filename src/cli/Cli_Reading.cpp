// Commands that read media: the drive list, a volume's identity, adding a disk, and listing
// one folder of a catalogued disk.

#include "Cli.h"

#include "U_CD_Hardware.h"
#include "U_CD_Sources.h"
#include "app/U_CD_Const.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "browse/U_CD_File_Items_Array.h"
#include "browse/U_CD_Stack.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_CDTypes.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Hash_Table.h"
#include "verify/U_CD_Verify.h"

#include <cinttypes>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace zavrin::cli {
namespace {

const char* Kind_Name(TDrive::Kind kind) {
    switch (kind) {
    case TDrive::Optical:
        return "optical";
    case TDrive::Removable:
        return "removable";
    case TDrive::Loop:
        return "loop";
    case TDrive::Image:
        return "image";
    case TDrive::Folder:
        break;
    }
    return "folder";
}

TDrive Resolve(const std::string& source) {
    auto drive = Resolve_Source(source);
    if (!drive) throw TCli_Error(Source_Refusal(source));
    return *drive;
}

// The program's source list: its drives and the folders and images added in it before.
std::vector<TDrive> Program_Source_List() {
    Open_Settings(Settings_File);
    std::vector<TDrive> list = Source_List(Read_Only_CD_Drives(), Read_Added_Sources());
    Close_Settings();
    return list;
}

int Drives(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(0, 0, "drives");
    for (const TDrive& d : Program_Source_List()) std::printf("%s\n", Field_Text(d.Root).c_str());
    return 0;
}

int Volume(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "volume SOURCE");
    TDrive drive = Resolve(args.Positional()[0]);
    auto info = Drive_Backend().Get_Volume_Info(drive.Root);
    if (!info) throw TCli_Error("no readable medium at " + args.Positional()[0]);
    uint64_t total = info->Total_Size, free = info->Free_Space;
    Get_Disk_Space(drive.Root, total, free);
    std::printf("%s\t%s\t%s\t%s\t%" PRIu64 "\t%" PRIu64 "\n", Kind_Name(drive.kind),
                Field_Text(info->Label).c_str(), Serial_Str(info->Serial).c_str(),
                Field_Text(info->File_System).c_str(), total, free);
    return 0;
}

// Progress on stderr when a person watches; the gauge counts bytes read.
// One line per change: change, kind, path, size, date; a changed file adds its old size and date,
// a moved entry its old path.
void Print_Change_List(const TDisk_Changes& changes) {
    std::string out;
    for (const TChange_Entry& e : changes.Entries) {
        out += Change_Kind_Name(e.Change);
        out += e.Is_Folder ? "\tfolder\t" : "\tfile\t";
        Append_Field_Text(out, e.Path);
        out += '\t' + std::to_string(e.Size) + '\t' + Date_Time_Text(e.Date);
        if (e.Change == TChange_Kind::Changed)
            out += '\t' + std::to_string(e.Old_Size) + '\t' + Date_Time_Text(e.Old_Date);
        if (e.Change == TChange_Kind::Moved) {
            out += '\t';
            Append_Field_Text(out, e.Old_Path);
        }
        out += '\n';
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// "total", the change, files, folders, bytes.
void Print_Change_Counts(const TDisk_Changes& changes) {
    const std::pair<const char*, const TChange_Count*> rows[] = {
        {"added", &changes.Added}, {"removed", &changes.Removed},     {"changed", &changes.Changed},
        {"moved", &changes.Moved}, {"unchanged", &changes.Unchanged},
    };
    for (const auto& [word, count] : rows)
        std::printf("total\t%s\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", word, count->Files, count->Folders,
                    count->Bytes);
}

// The stored tables of a disk to compare a new reading with, read on a thread of their own while
// the medium is read (empty ones for a new disk). What cannot be read of them compares as
// removed, and the user is told.
class TStored_Tables {
public:
    explicit TStored_Tables(int32_t disk_id) : m_id(disk_id) {
        if (disk_id > 0)
            m_loading = std::async(std::launch::async, [this] { return Read_Disk_Tables(m_id, m_problems); });
    }
    ~TStored_Tables() {
        if (m_loading.valid()) m_loading.wait();
    }
    TDm_Disk& Module() {
        if (m_loading.valid()) {
            m_module = m_loading.get();
            for (const std::string& problem : m_problems)
                std::fprintf(stderr, "zavrin-cli: warning: %s\n", Message_Text(problem).c_str());
        }
        if (!m_module) {
            m_module = std::make_unique<TDm_Disk>();
            m_module->Folders_T.Open();
            m_module->Files_T.Open();
        }
        return *m_module;
    }

private:
    int32_t m_id;
    std::vector<std::string> m_problems;
    std::future<std::unique_ptr<TDm_Disk>> m_loading;
    std::unique_ptr<TDm_Disk> m_module;
};

// Reads a source whole for the catalogue, with the archives it holds unless no_archives or the
// settings say otherwise; the archives left as files or listed in part are told on stderr.
TScan_Run Read_Source(const TDrive& drive, int64_t used_size, bool no_archives = false) {
    auto medium = Open_Medium(drive.Root);
    TCli_Progress progress(4096);
    progress.Start_Gauge(used_size);
    const std::optional<TArchive_Scan_Options> archives =
        no_archives ? std::nullopt : Archive_Scan_Settings();
    TScan_Run run = Scan_Source(medium.get(), progress, nullptr, archives ? &*archives : nullptr);
    progress.Close_Progress();
    for (const TScan_Result::TArchive_Note& note : run.Scan.Archive_Notes)
        std::fprintf(stderr, "archive %s: %s, %s\n", Field_Text(note.Path).c_str(),
                     note.Left_As_File ? "left as a file" : "listed in part", Field_Text(note.Why).c_str());
    return run;
}

int Add(const std::vector<std::string>& words) {
    const std::string usage =
        "add SOURCE --group ID [--name NAME] [--descript TEXT] [--replace] [--dry-run] [--hash] "
        "[--no-archives]";
    TArgs args(words, {"group", "name", "descript"}, {"replace", "dry-run", "hash", "no-archives"});
    args.Expect(1, 1, usage);
    auto group_text = args.Option("group");
    if (!group_text) throw TCli_Error("usage: zavrin-cli " + usage, 2);
    int32_t group = Parse_Id(*group_text, "group ID");
    TDrive drive = Resolve(args.Positional()[0]);
    const bool dry_run = args.Flag("dry-run");

    // A dry run only reads: it takes no lock and writes nothing.
    Open_Catalogue(!dry_run);
    THeading_Info heading;
    if (!Read_Heading_Info(group, heading)) throw TCli_Error("no group with id " + std::to_string(group));
    uint32_t serial = 0;
    std::string label, fs_name;
    int cd_type = 0;
    if (!Get_Volume_Info(drive.Root, serial, label, fs_name, cd_type))
        throw TCli_Error("no readable medium at " + args.Positional()[0]);
    uint64_t total = 0, free = 0;
    Get_Disk_Space(drive.Root, total, free);

    // An update keeps what the user gave the disk (its name, description and loading date), as the
    // dialog proposes them, unless told otherwise.
    const int32_t known = Find_Disk_By_Serial(static_cast<int32_t>(serial));
    if (known >= 0 && !args.Flag("replace") && !dry_run)
        throw TCli_Error("the disk \"" + Read_Disk_Name(known) + "\" (id " + std::to_string(known) +
                         ") has this serial number already; --replace updates it");
    T_Disk_Params stored_params;
    const bool updating = known > 0 && Read_Disk_Params(known, stored_params);

    T_Disk_Params params;
    params.Path = drive.Root;
    params.Volume_Label = Cut_Text(label, 20);
    params.Name = args.Option("name").value_or(updating ? stored_params.Name : label);
    if (params.Name.empty())
        throw TCli_Error(Msg_Text(msg_Disk_Name_Required) + " (the volume has no label; use --name)");
    params.Heading_ID = group;
    params.CD_SN = static_cast<int32_t>(serial);
    params.File_System = Cut_Text(fs_name, 5);
    params.Loading_Date = updating ? stored_params.Loading_Date : Date();
    params.Descript =
        args.Option("descript")
            .value_or(updating ? stored_params.Descript
                               : New_Disk_Descript(params.Name, Date_Time_Str(params.Loading_Date)));
    params.Used_Size = static_cast<int64_t>(Used_Size_Before_Scan(drive, total, free));
    params.Free_Space = static_cast<int64_t>(free);
    params.CDType = static_cast<uint8_t>(cd_type == CD_Type_None ? cd_type : Media_Type(drive));

    // The same rule as the dialog's: the old disk stays until a whole reading of a medium that is
    // still there is stored; otherwise nothing changes and the reason goes to stderr.
    TStored_Tables stored(known > 0 && (args.Flag("replace") || dry_run) ? known : -1);
    TScan_Run run = Read_Source(drive, params.Used_Size, args.Flag("no-archives"));
    std::optional<TDisk_Changes> changes;
    if (run.End == TScan_End::Complete && run.Scan.Module && (known > 0 || dry_run))
        changes = Compare_Disk_Tables(stored.Module(), *run.Scan.Module);
    if (dry_run) {
        if (!changes) {
            Store_Added_Disk(params, run, nullptr); // says why, stores nothing: the reading is not whole
            return 1;
        }
        Print_Change_List(*changes);
        Print_Change_Counts(*changes);
        return 0;
    }
    Open_Settings(Settings_File);
    const bool hash = args.Flag("hash") || Read_Hash_Files();
    Close_Settings();
    // The checksums of the files that stayed the same go over to the new tables; only the others
    // are read again.
    THash_Table carried;
    if (changes) {
        THash_Table old;
        if (Load_Hash_Table(Hashes_File_Name(known), stored.Module(), old).empty())
            carried = Carried_Checksums(old, changes->Kept_Files);
    }
    if (!hash && run.End == TScan_End::Complete) Carry_Checksums(run.Scan, std::move(carried));
    if (hash && run.End == TScan_End::Complete) {
        // The content is read after the names, through the same reader as a copy, so that the
        // gauge has the true end: the sum of the files' sizes.
        std::unique_ptr<TCopy_Source> source = Open_Copy_Source(drive.Root);
        if (!source) throw TCli_Error("cannot read the files of the medium at " + args.Positional()[0]);
        TCli_Progress reading(4096);
        std::vector<TVerify_Item> unreadable;
        const bool done = Add_Checksums(run.Scan, *source, &reading, unreadable, &carried);
        reading.Close_Progress();
        if (!done) return 1;
        for (const TVerify_Item& item : unreadable)
            std::fprintf(stderr, "zavrin-cli: unreadable: %s: %s at offset %" PRId64 "\n",
                         Message_Text(item.Path.empty() ? "/" : item.Path).c_str(),
                         Message_Text(item.Detail).c_str(), item.Offset);
    }
    params.Id = known;
    int32_t id = Store_Added_Disk(
        params, run, [&] { return Same_Medium_At(drive.Root, serial); }, Sized_By_Its_Files(drive));
    if (id < 0) return 1;
    std::printf("%d\n", id);
    if (changes) Print_Change_Counts(*changes);
    std::fflush(stdout);
    Update_Search_Index(id);
    return 0;
}

int Diff(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(2, 2, "diff DISK_ID SOURCE");
    const int32_t disk = Parse_Id(args.Positional()[0], "DISK_ID");
    TDrive drive = Resolve(args.Positional()[1]);
    Open_Catalogue(false);
    T_Disk_Params params;
    if (!Read_Disk_Params(disk, params)) throw TCli_Error("no disk with id " + std::to_string(disk));
    TStored_Tables stored(disk);
    TScan_Run run = Read_Source(drive, params.Used_Size);
    if (run.End != TScan_End::Complete || !run.Scan.Module) {
        if (run.End == TScan_End::Failed)
            throw TCli_Error("reading " + args.Positional()[1] + " failed: " + run.Problem);
        throw TCli_Error(args.Positional()[1] + " could not be read whole");
    }
    const TDisk_Changes changes = Compare_Disk_Tables(stored.Module(), *run.Scan.Module);
    Print_Change_List(changes);
    Print_Change_Counts(changes);
    return 0;
}

// Finds the folder of a disk named by a path like "a/b/c" (empty: the root).
int32_t Find_Folder(TDm_Disk& module, const std::string& path) {
    int32_t folder = 0;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        int32_t found = -1;
        for (const auto& child : Child_Folders(module, folder))
            if (child.Name == name) {
                found = child.Id;
                break;
            }
        if (found < 0) return -1;
        folder = found;
    }
    return folder;
}

int Ls(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 2, "ls DISK [PATH]");
    int32_t disk = Parse_Id(args.Positional()[0], "DISK");
    std::string path = args.Positional().size() > 1 ? args.Positional()[1] : "";
    Open_Catalogue(false);
    T_Disk_Params params;
    if (!Read_Disk_Params(disk, params)) throw TCli_Error("no disk with id " + std::to_string(disk));
    TDm_Disk* module = Get_Disk_Module(disk);
    if (!module) throw TCli_Error("cannot read the tables of disk " + std::to_string(disk));
    int32_t folder = Find_Folder(*module, path);
    if (folder < 0) throw TCli_Error("no folder " + path + " on disk " + std::to_string(disk));
    TFile_Items items;
    items.Fill_Folder_Items(*module, folder);
    items.Sort_Items(scName, false);
    for (int row = 0; row < items.Item_Count(); ++row) {
        const TFile_Item_Record& item = items.Get_Item(row);
        // An archive is one row, its file's: its folder's id is the one to list inside it.
        const char* kind = item.Is_Archive ? "archive" : item.Kind == ikFolder ? "folder" : "file";
        std::printf("%s\t%d\t%s\t%" PRId64 "\t%s\n", kind, item.Id, Field_Text(item.Name).c_str(), item.Size,
                    Date_Time_Text(item.Date).c_str());
    }
    return 0;
}

} // namespace

void Add_Reading_Commands(std::vector<TCommand_Entry>& commands) {
    commands.insert(
        commands.end(),
        {
            {"drives", "drives", Drives},
            {"volume", "volume SOURCE", Volume},
            {"add", "add SOURCE --group ID [--name NAME] [--descript TEXT] [--replace] [--dry-run] [--hash]",
             Add},
            {"diff", "diff DISK_ID SOURCE", Diff},
            {"ls", "ls DISK [PATH]", Ls},
        });
}

} // namespace zavrin::cli
