// Copying folders and files of a catalogued disk back from its medium.

#include "Cli.h"

#include "U_CD_Copy_Job.h"
#include "U_CD_Hardware.h"
#include "U_CD_Sources.h"
#include "app/U_CD_Messages.h"
#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace zavrin::cli {
namespace {

// The shell convention for a run ended by a signal: 128 plus 2, the number of SIGINT. SIGTERM
// leads to the same status here.
constexpr int Interrupted_Status = 130;

// Set by the signal handler and read by the listener and at the end of Copy. Nothing sets it back,
// so an interrupt holds for the rest of the run.
std::atomic<bool> Interrupted{false};

// Does nothing but set the flag, as little else is allowed in a signal handler. The copy stops
// when it next asks the listener's Cancelled.
extern "C" void On_Interrupt(int) {
    Interrupted = true;
}

// Answers from the options; on a terminal without an option, asks.
class TCli_Copy_Listener final : public TCopy_Listener {
public:
    std::optional<TOverwrite_Answer> Existing; // from --replace or --skip-existing
    uint64_t Kept = 0;                         // existing files kept without being told to

    // Decides in a fixed order: the option if one was given, then keeping the file when nobody can
    // be asked, then the question. The progress line is ended first, or the message would be
    // written onto it.
    TOverwrite_Answer Ask_Overwrite(const std::string& target, const TSource_Entry&) override {
        if (Existing) return *Existing;
        End_Progress_Line();
        if (!m_ask) {
            std::fprintf(stderr, "zavrin-cli: exists, kept: %s (--replace or --skip-existing)\n",
                         Message_Text(target).c_str());
            ++Kept;
            return TOverwrite_Answer::Skip;
        }
        // Repeats until the answer is exactly one of the five letters, so "yes" or "Y" asks again.
        // End of input cancels; otherwise the loop would never finish.
        for (;;) {
            std::fprintf(stderr, "%s exists. Replace? [y]es, [a]ll, [n]o, n[o]ne, [c]ancel: ",
                         Message_Text(target).c_str());
            std::string answer;
            if (!std::getline(std::cin, answer)) return TOverwrite_Answer::Cancel;
            if (answer == "y") return TOverwrite_Answer::Replace;
            if (answer == "a") return TOverwrite_Answer::Replace_All;
            if (answer == "n") return TOverwrite_Answer::Skip;
            if (answer == "o") return TOverwrite_Answer::Skip_All;
            if (answer == "c") return TOverwrite_Answer::Cancel;
        }
    }

    void Not_Copied(const std::string& path, const std::string& reason) override {
        End_Progress_Line();
        std::fprintf(stderr, "zavrin-cli: %s: %s\n", Message_Text(path).c_str(),
                     Message_Text(reason).c_str());
    }

    // Never asks, even on a terminal. An empty path stands for the target folder, and the message
    // then leaves out the path and its colon.
    TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) override {
        End_Progress_Line();
        std::fprintf(stderr, "zavrin-cli: %s%s%s\n", Message_Text(path).c_str(), path.empty() ? "" : ": ",
                     Message_Text(reason).c_str());
        // The target folder itself failing ends the copy; a file is skipped and the rest copied.
        return path.empty() ? TFailure_Answer::Cancel : TFailure_Answer::Skip;
    }

    void Progress(const TCopy_Progress_Info& info) override {
        // Off a terminal nothing is drawn. On one, only calls 64, 128, 192 and so on redraw the
        // line, which keeps many small steps from flooding it. The trailing spaces cover the
        // remains of a longer line.
        if (!m_tty || ++m_calls % 64 != 0) return;
        std::fprintf(stderr, "\rcopying: %" PRIu64 " of %" PRIu64 " files, %" PRIu64 " of %" PRIu64 " MB   ",
                     info.Files_Done, info.Files_Total, info.Bytes_Done / 1000000,
                     info.Bytes_Total / 1000000);
        m_line = true;
    }

    bool Cancelled() override { return Interrupted.load(); }

    // Writes a line break only while a progress line is open, so calling it before every message,
    // and again after the copy, adds no blank lines.
    void End_Progress_Line() {
        if (m_line) std::fprintf(stderr, "\n");
        m_line = false;
    }

private:
    bool m_tty = ::isatty(2);
    // A question needs both ends: stdin for the answer and stderr for the prompt. Redirecting
    // stdout changes neither.
    bool m_ask = ::isatty(0) && ::isatty(2);
    bool m_line = false;
    uint64_t m_calls = 0;
};

} // namespace

// Resolves the source, compares serial numbers, and only then opens the medium for its files. It
// returns a source or throws, never null. A missing or different disk gives Wrong_Medium_Status,
// which a script can answer by changing the disk; other failures give status 1.
std::unique_ptr<TCopy_Source> Open_Checked_Source(const std::string& from, int32_t disk,
                                                  const std::string& name, int32_t disk_serial) {
    auto drive = Resolve_Source(from);
    if (!drive) throw TCli_Error(Source_Refusal(from));
    const uint32_t serial = static_cast<uint32_t>(disk_serial);
    switch (Check_Medium(drive->Root, serial)) {
    case TMedium_Check::No_Disk:
        throw TCli_Error(Cap_Text(cap_No_Disk) + ": no readable medium at " + from + "; insert disk \"" +
                             name + "\" (serial " + Serial_Str(serial) + ")",
                         Wrong_Medium_Status);
    case TMedium_Check::Another_Disk: {
        // The volume is read again only for the message, so that the user sees the serial number
        // found beside the one wanted.
        uint32_t found = 0;
        std::string label, fs;
        int type = 0;
        Get_Volume_Info(drive->Root, found, label, fs, type);
        throw TCli_Error(Cap_Text(cap_Need_Another_Disk) + ": the medium at " + from + " has serial " +
                             Serial_Str(found) + ", disk " + std::to_string(disk) + " \"" + name +
                             "\" has serial " + Serial_Str(serial),
                         Wrong_Medium_Status);
    }
    case TMedium_Check::Right_Disk:
        break;
    }
    std::unique_ptr<TCopy_Source> source = Open_Copy_Source(drive->Root);
    if (!source) throw TCli_Error("cannot read the medium at " + from);
    return source;
}

namespace {

int Copy(const std::vector<std::string>& words) {
    const std::string usage =
        "copy DISK_ID PATH... --from SOURCE --to DIR [--replace|--skip-existing] [--file|--folder]";
    TArgs args(words, {"from", "to"}, {"replace", "skip-existing", "file", "folder"});
    // At least the disk id and one path, with no upper limit on the number of paths.
    args.Expect(2, SIZE_MAX, usage);
    auto from = args.Option("from");
    auto to = args.Option("to");
    // Both folders are required, and each pair of flags excludes itself: --replace with
    // --skip-existing, or --file with --folder, is a usage error.
    if (!from || !to || (args.Flag("replace") && args.Flag("skip-existing")) ||
        (args.Flag("file") && args.Flag("folder")))
        throw TCli_Error("usage: zavrin-cli " + usage, 2);
    const TWant want = args.Flag("file") ? TWant::File : args.Flag("folder") ? TWant::Folder : TWant::Any;
    const int32_t disk = Parse_Id(args.Positional()[0], "DISK_ID");

    Open_Catalogue(false);
    T_Disk_Params params;
    if (!Read_Disk_Params(disk, params)) throw TCli_Error("no disk with id " + std::to_string(disk));
    std::vector<TCopy_Item> items;
    // Starts at 1 because word 0 is the disk id. Every path is looked up in the catalogue before
    // the medium is touched, so one wrong path among several ends the command with nothing copied.
    for (size_t i = 1; i < args.Positional().size(); ++i) {
        TCopy_Item item;
        const std::string& path = args.Positional()[i];
        switch (Find_Copy_Item(disk, path, want, item)) {
        case TFind_Item::Found:
            break;
        case TFind_Item::Not_Found:
            throw TCli_Error(std::string(want == TWant::File     ? "no file "
                                         : want == TWant::Folder ? "no folder "
                                                                 : "no folder or file ") +
                             path + " on disk " + std::to_string(disk));
        case TFind_Item::Both:
            throw TCli_Error(path + " names both a folder and a file on disk " + std::to_string(disk) +
                                 ": say which with --folder or --file",
                             2);
        }
        items.push_back(item);
    }

    // The medium first: nothing is read from a disk that is not the catalogued one.
    std::unique_ptr<TCopy_Source> source = Open_Checked_Source(*from, disk, params.Name, params.CD_SN);

    std::error_code ec;
    std::filesystem::create_directories(*to, ec);
    // The error of create_directories is not looked at; this test decides. It also catches a
    // target that exists as a file.
    if (!std::filesystem::is_directory(*to, ec)) throw TCli_Error("not a folder: " + *to);

    TCli_Copy_Listener listener;
    if (args.Flag("replace")) listener.Existing = TOverwrite_Answer::Replace_All;
    if (args.Flag("skip-existing")) listener.Existing = TOverwrite_Answer::Skip_All;
    // Zeroed, so SA_RESTART is not set and a blocked system call may return early on a signal. The
    // handlers go in only now; an interrupt during the checks above is not turned into a cancelled
    // copy.
    struct sigaction action {};
    action.sa_handler = On_Interrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const TCopy_Summary summary = Copy_Items(*source, items, *to, listener, Archive_Read_Limits());
    listener.End_Progress_Line();

    for (const std::string& path : summary.Not_Found)
        std::fprintf(stderr, "zavrin-cli: not on the medium: %s\n", Message_Text(path).c_str());
    // A changed name is only reported; it does not affect the exit status.
    for (const auto& [path, name] : summary.Renamed)
        std::fprintf(stderr, "zavrin-cli: %s: written as %s (the name on the medium is no file name here)\n",
                     Message_Text(path).c_str(), Message_Text(name).c_str());
    std::printf("%" PRIu64 " files copied (%" PRIu64 " bytes), %" PRIu64 " skipped%s\n", summary.Files_Copied,
                summary.Bytes_Copied, summary.Files_Skipped, summary.Cancelled ? ", cancelled" : "");
    // Tested before the other results, so that an interrupted copy returns 130 and not the general
    // 1.
    if (Interrupted) return Interrupted_Status;
    // Files skipped by --skip-existing are no failure. With three existing files that option
    // leaves Kept at 0 and the status can be 0; with no option and no terminal Kept becomes 3 and
    // the status is 1.
    if (summary.Cancelled || !summary.Failures.empty() || !summary.Not_Found.empty() || listener.Kept > 0)
        return 1;
    return 0;
}

} // namespace

void Add_Copy_Commands(std::vector<TCommand_Entry>& commands) {
    commands.push_back(
        {"copy", "copy DISK_ID PATH... --from SOURCE --to DIR [--replace|--skip-existing] [--file|--folder]",
         Copy});
}

} // namespace zavrin::cli
