// Checksums of a disk's files: verifying a medium against its catalogue, exporting the checksums
// in the standard tools' format, and finding the same file on several disks.

#include "Cli.h"

#include "app/U_CD_Const.h"
#include "reading/U_CD_Copy_Source.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Hash_Table.h"
#include "verify/U_CD_Dupes.h"
#include "verify/U_CD_Verify.h"

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace zavrin::cli {
namespace {

// Compares a medium with its catalogued disk, prints stored checksums as check lines, and lists
// files found more than once. All three commands reach a disk through its tables and its checksum
// table, and build paths from folder ids or take them from the verify report. Rows go to stdout
// and notes to stderr, so that the output can be piped. Only verify can write to the catalogue,
// and only with --store after a run that was not interrupted. It returns this status when the
// medium differs.
constexpr int Differences_Status = 4;
// The shell's convention for a process ended by SIGINT, 128 + 2. A run stopped by SIGTERM returns
// it as well.
constexpr int Interrupted_Status = 130;

// Set by the signal handler and read by the progress object and by Verify. It is never reset, as
// one process runs one command.
std::atomic<bool> Interrupted{false};

// Setting the flag is all that is done here: printing or freeing memory is not allowed in a signal
// handler. The running check sees the flag through its progress object and stops in order.
extern "C" void On_Verify_Interrupt(int) {
    Interrupted = true;
}

// For commands that cannot go on without this disk. Dupes calls Get_Disk_Module itself, because
// there an unreadable disk is left out and the others are still compared.
TDm_Disk& Disk_Tables(int32_t disk) {
    TDm_Disk* module = Get_Disk_Module(disk);
    if (!module) throw TCli_Error("cannot read the tables of disk " + std::to_string(disk));
    return *module;
}

// The disk's checksums; a table that cannot be trusted is left aside with a note.
THash_Table Disk_Hashes(int32_t disk, TDm_Disk& tables) {
    THash_Table hashes;
    if (const std::string problem = Load_Hash_Table(Hashes_File_Name(disk), tables, hashes); !problem.empty())
        std::fprintf(stderr, "zavrin-cli: %s: %s; its checksums are not used\n",
                     Hashes_Table_Name(disk).c_str(), Message_Text(problem).c_str());
    return hashes;
}

int Verify(const std::vector<std::string>& words) {
    const std::string usage = "verify DISK_ID --from SOURCE [--store]";
    TArgs args(words, {"from"}, {"store"});
    args.Expect(1, 1, usage);
    auto from = args.Option("from");
    if (!from) throw TCli_Error("usage: zavrin-cli " + usage, 2);
    const int32_t disk = Parse_Id(args.Positional()[0], "DISK_ID");
    const bool store = args.Flag("store");

    // The argument is true only with --store, the one case in which this command later saves a
    // table.
    Open_Catalogue(store);
    T_Disk_Params params;
    if (!Read_Disk_Params(disk, params)) throw TCli_Error("no disk with id " + std::to_string(disk));
    TDm_Disk& tables = Disk_Tables(disk);
    const THash_Table hashes = Disk_Hashes(disk, tables);
    // The catalogue side is settled before the medium is opened. The source gets the catalogued
    // name and serial number along with the id, to be checked against.
    std::unique_ptr<TCopy_Source> source = Open_Checked_Source(*from, disk, params.Name, params.CD_SN);

    TVerify_Options options;
    // Files are hashed for storing only when the disk has no checksums yet. If it has some,
    // --store gives just the note below, and the run compares as usual.
    options.Hash_All = store && hashes.Empty();
    if (store && !hashes.Empty())
        std::fprintf(stderr, "zavrin-cli: disk %d has checksums already; --store adds none\n", disk);
    // The handlers are set only now, so an interrupt during the steps above still ends the process
    // at once. The empty initializer leaves the flags at 0, without SA_RESTART, so a blocking call
    // may return early with EINTR.
    struct sigaction action {};
    action.sa_handler = On_Verify_Interrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    TCli_Progress progress(64, &Interrupted);
    TVerify_Report report = Verify_Disk(tables, &hashes, *source, options, &progress);
    // The progress display is closed before the first row or error text is written.
    progress.Close_Progress();
    if (!report.Error.empty()) throw TCli_Error("cannot read the medium at " + *from + ": " + report.Error);

    std::string line;
    for (const TVerify_Item& item : report.Items) {
        line.clear();
        line += Verify_Kind_Name(item.Kind);
        line += '\t';
        line += item.Is_Folder ? "folder" : "file";
        line += '\t';
        Append_Field_Text(line, item.Path);
        line += '\t';
        Append_Field_Text(line, item.Detail);
        // The offset is given only for files, since a folder has no byte position to name.
        if (item.Kind == TVerify_Kind::Unreadable && !item.Is_Folder)
            line += " at offset " + std::to_string(item.Offset);
        std::printf("%s\n", line.c_str());
    }
    std::printf("%" PRId64 " files: %" PRId64 " as catalogued, %" PRId64 " changed, %" PRId64
                " missing, %" PRId64 " unreadable, %" PRId64 " new%s\n",
                report.Files, report.Same, report.Changed, report.Missing, report.Unreadable, report.New,
                report.Cancelled ? "; interrupted" : "");
    // Stands before the saving step, so an interrupted run never stores a partial set of
    // checksums, though its rows and totals are already printed. The flag is tested too because a
    // signal may come after the progress object was last asked.
    if (report.Cancelled || Interrupted) return Interrupted_Status;
    if (options.Hash_All) {
        Save_Hash_Table(Hashes_File_Name(disk), report.Hashes);
        std::fprintf(stderr, "zavrin-cli: %zu checksums stored for disk %d\n", report.Hashes.Entries.size(),
                     disk);
    }
    return report.Differences() ? Differences_Status : 0;
}

// A name the standard tools' check files carry as it is: no line break, no backslash (which
// their format escapes, and older versions do not read back) and no other control byte.
bool Plain_Check_Name(const std::string& path) {
    // The bytes are taken as unsigned: with a signed char the UTF-8 bytes of an accented letter,
    // such as 0xC3 0xA9, would be negative, count as below 0x20 and be refused. An empty path is
    // refused as well.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return !path.empty();
}

int Hashes(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "hashes DISK_ID");
    const int32_t disk = Parse_Id(args.Positional()[0], "DISK_ID");
    Open_Catalogue(false);
    T_Disk_Params params;
    if (!Read_Disk_Params(disk, params)) throw TCli_Error("no disk with id " + std::to_string(disk));
    TDm_Disk& tables = Disk_Tables(disk);
    THash_Table hashes;
    // Tells a disk without a checksum table from one whose table could not be used: the first
    // leaves problem empty and present false.
    bool present = false;
    if (const std::string problem = Load_Hash_Table(Hashes_File_Name(disk), tables, hashes, &present);
        !problem.empty())
        throw TCli_Error(Hashes_Table_Name(disk) + ": " + problem + "; no checksums can be given");
    if (!present) throw TCli_Error("disk " + std::to_string(disk) + " has no checksums (add it with --hash)");
    TFolder_Paths folders(tables);
    TMem_Table& files = tables.Files_T;
    // Goes through the file records in storage order and looks up each file's checksum by its id;
    // a file without an entry is passed over silently.
    for (int p = 0, n = files.Storage_Count(); p < n; ++p) {
        const THash_Entry* e = hashes.Find(files.Integer_At(tables.Files_TID, p));
        if (!e) continue;
        std::string path = folders.Of(files.Integer_At(tables.Files_TFolder_ID, p));
        // A file in the root has an empty folder path and gets no slash, so it prints as a.txt and
        // not /a.txt, and the paths stay relative to the medium.
        if (!path.empty()) path += '/';
        path.append(files.String_At(tables.Files_TName, p));
        if (e->State != THash_State::Hashed) {
            std::fprintf(stderr, "zavrin-cli: no checksum (unreadable when read): %s\n",
                         Message_Text(path).c_str());
            continue;
        }
        if (!Plain_Check_Name(path)) {
            std::fprintf(stderr,
                         "zavrin-cli: left out, its name holds a control character or a backslash: %s\n",
                         Field_Text(path).c_str());
            continue;
        }
        // Two spaces part checksum and name, as in the tools' check files. The path goes out
        // unaltered, since those tools open the file by it; the test above makes that possible.
        std::printf("%s  %s\n", Hash_Hex(e->Hash).c_str(), path.c_str());
    }
    return 0;
}

int Dupes(const std::vector<std::string>& words) {
    const std::string usage = "dupes [--group ID | --disk ID] [--min-size KB]";
    TArgs args(words, {"group", "disk", "min-size"}, {});
    args.Expect(0, 0, usage);
    if (args.Option("group") && args.Option("disk")) throw TCli_Error("usage: zavrin-cli " + usage, 2);
    // For both ids -1 means no limit, and the loop below applies a limit only when it is above 0.
    const int32_t group = args.Option("group") ? Parse_Id(*args.Option("group"), "group ID") : -1;
    const int32_t only = args.Option("disk") ? Parse_Id(*args.Option("disk"), "disk ID") : -1;
    int64_t min_kb = args.Option("min-size") ? Parse_Int64(*args.Option("min-size"), "KB") : 0;
    // The bound of 2^40 KB keeps the later multiplication by 1024 at 2^50 bytes at most, far from
    // overflow.
    if (min_kb < 0 || min_kb > (int64_t(1) << 40)) throw TCli_Error("--min-size: out of range");
    Open_Catalogue(false);
    TDM& dm = DM();
    std::vector<int32_t> ids;
    std::unordered_map<int32_t, std::string> names;
    for (int p = 0, n = dm.CD_T.Storage_Count(); p < n; ++p) {
        const int32_t id = dm.CD_T.Integer_At(dm.CD_TId, p);
        if (only > 0 && id != only) continue;
        if (group > 0 && dm.CD_T.Integer_At(dm.CD_THeading_ID, p) != group) continue;
        ids.push_back(id);
        names[id] = std::string(dm.CD_T.String_At(dm.CD_TName, p));
    }
    if (only > 0 && ids.empty()) throw TCli_Error("no disk with id " + std::to_string(only));
    // Sized once and never grown, because disks keeps pointers to its elements and a reallocation
    // would leave them dangling. The entry of a disk that is left out stays empty.
    std::vector<THash_Table> hashes(ids.size());
    std::vector<TDupe_Disk> disks;
    for (size_t i = 0; i < ids.size(); ++i) {
        TDm_Disk* tables = Get_Disk_Module(ids[i]);
        if (!tables) {
            std::fprintf(stderr, "zavrin-cli: cannot read the tables of disk %d; left out\n", ids[i]);
            continue;
        }
        hashes[i] = Disk_Hashes(ids[i], *tables);
        disks.push_back({ids[i], tables, &hashes[i]});
    }
    const std::vector<TDupe_Set> sets = Find_Duplicates(disks, min_kb * 1024);
    // One path builder for each compared disk, made once and used for all its copies. Folder ids
    // mean something only within their own disk, hence the key.
    std::unordered_map<int32_t, TFolder_Paths> paths;
    for (const TDupe_Disk& d : disks) paths.emplace(d.Disk_Id, TFolder_Paths(*d.Tables));
    // Written in large pieces: a big catalogue has hundreds of thousands of lines.
    std::string out, path;
    size_t number = 0;
    for (const TDupe_Set& set : sets) {
        // Counts from 1 and is shared by all copies of a set, so lines with the same first column
        // are the same file.
        ++number;
        for (const TDupe_Copy& copy : set.Copies) {
            path = paths.at(copy.Disk_Id).Of(copy.Folder_Id);
            if (!path.empty()) path += '/';
            path += copy.Name;
            out += std::to_string(number);
            out += '\t';
            out += Dupe_Rule_Name(set.Rule);
            out += '\t';
            out += std::to_string(set.Size);
            out += '\t';
            // Size and wasted bytes belong to the set and repeat on each of its lines; adding up
            // the column would count them once per copy.
            out += std::to_string(set.Wasted());
            out += '\t';
            out += std::to_string(copy.Disk_Id);
            out += '\t';
            Append_Field_Text(out, names[copy.Disk_Id]);
            out += '\t';
            Append_Field_Text(out, path);
            out += '\n';
        }
        // Tested between sets, so the buffer may pass 1 MiB by the length of one set. What is left
        // after the last set is written below the loop.
        if (out.size() > (size_t(1) << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

// The usage texts here repeat those in the handlers, so a changed option has to be changed in both
// places.
void Add_Verify_Commands(std::vector<TCommand_Entry>& commands) {
    commands.insert(commands.end(), {
                                        {"verify", "verify DISK_ID --from SOURCE [--store]", Verify},
                                        {"hashes", "hashes DISK_ID", Hashes},
                                        {"dupes", "dupes [--group ID | --disk ID] [--min-size KB]", Dupes},
                                    });
}

} // namespace zavrin::cli
