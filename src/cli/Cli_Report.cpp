// The text report and the check of language files.

#include "Cli.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Lng_Check.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "report/U_CD_Export.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zavrin::cli {
namespace {

// Prints the catalogue as a text report, exports it as CSV or JSON, and checks a language file
// against the keys the program reads. Each handler takes its words through TArgs first and returns
// the exit status of the process; the report and the export then open the catalogue, while the
// language check needs only its file. The export passes a callback to Write_Export, which alone
// decides where the bytes go. Write_Export and Export_Format_Option stand outside the unnamed
// namespace because the search command calls them too.
int Report(const std::vector<std::string>& words) {
    TArgs args(words, {}, {"group", "disk", "label", "size", "archives"});
    args.Expect(0, 0, "report [--group] [--disk] [--label] [--size] [--archives]");
    TReport_Columns columns; // the report window's first choice: group and disk name
    // One flag is enough to replace the whole default choice: --size alone shows sizes without
    // group or disk name. The values are assigned by position, so their order must follow the
    // fields of TReport_Columns.
    if (args.Flag("group") || args.Flag("disk") || args.Flag("label") || args.Flag("size") ||
        args.Flag("archives"))
        columns = {args.Flag("group"), args.Flag("disk"), args.Flag("label"), args.Flag("size"),
                   args.Flag("archives")};
    Open_Catalogue(false);
    for (const std::string& line :
         Write_Report_Lines(Collect_Report_Rows(DM(), columns, Field_Text), Short_Date_Str(Date())))
        std::printf("%s\n", line.c_str());
    return 0;
}

// Lists what a language file lacks, what it gives that nothing reads, and message texts whose
// placeholders differ from the defaults (the program shows the default for those). Status 1 when
// anything is listed.
int Lng_Check(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "lng-check FILE");
    const std::string& path = args.Positional()[0];
    std::error_code ec;
    // With the error code overload a missing path or a directory gives false instead of a
    // filesystem exception, so both end in the same message.
    if (!std::filesystem::is_regular_file(path, ec)) throw TCli_Error("no language file at " + path);
    int error = 0;
    const TIni_Snapshot file = Load_Lng_File(path, &error);
    // Checked keys of a file that was not read would all be "missing": say why instead.
    if (error == EFBIG)
        throw TCli_Error(path + " is too large for a language file (more than " +
                         std::to_string(Max_Lng_File_Bytes >> 20) + " MB)");
    // The loader hands back an errno value, which is why strerror can word it; EFBIG was taken out
    // above because the limit is this program's own.
    if (error != 0) throw TCli_Error("cannot read " + path + ": " + std::strerror(error));
    const std::vector<TLng_Issue> issues = Check_Lng_Keys(file);
    // Indexed by the numeric value of issue.Kind, so the order must stay that of the enumeration,
    // and a new kind needs its word here.
    const char* kinds[] = {"missing", "unknown", "placeholders"};
    for (const TLng_Issue& issue : issues) {
        std::printf("%s\t%s\t%s", kinds[issue.Kind], Field_Text(issue.Section).c_str(),
                    Field_Text(issue.Key).c_str());
        if (!issue.Detail.empty()) std::printf("\t%s", Field_Text(issue.Detail).c_str());
        std::printf("\n");
    }
    return issues.empty() ? 0 : 1;
}

constexpr const char* Export_Usage = "export [--group ID | --disk ID] [--format csv|json] [--output FILE]";

int Export(const std::vector<std::string>& words) {
    TArgs args(words, {"group", "disk", "format", "output"}, {});
    args.Expect(0, 0, Export_Usage);
    const auto group = args.Option("group"), disk = args.Option("disk");
    // Wrong usage ends with status 2; an id that the catalogue does not hold is found later and
    // thrown without that status.
    if (group && disk)
        throw TCli_Error("use either --group or --disk (usage: " + std::string(Export_Usage) + ")", 2);
    const TExport_Format format = Export_Format_Option(args);
    int scope_kind = 0;
    int32_t scope_id = -1;
    // Kind 0 with id -1 stands for the whole catalogue, 1 for a group and 2 for a disk. The comma
    // sets both values in the one conditional statement.
    if (group) scope_kind = 1, scope_id = Parse_Id(*group, "--group");
    if (disk) scope_kind = 2, scope_id = Parse_Id(*disk, "--disk");
    Open_Catalogue(false);
    THeading_Info heading;
    // The id is checked before Write_Export runs, so an unknown group or disk ends the command
    // before an output file is opened.
    if (scope_kind == 1 && !Read_Heading_Info(scope_id, heading))
        throw TCli_Error("no group with id " + std::to_string(scope_id));
    T_Disk_Params params;
    if (scope_kind == 2 && !Read_Disk_Params(scope_id, params))
        throw TCli_Error("no disk with id " + std::to_string(scope_id));
    const std::vector<TExport_Disk> disks = Export_Disks(scope_kind, scope_id);
    TExport_Result result;
    Write_Export(args.Option("output"), format,
                 [&](TExport_Writer& writer) { result = Export_Catalogue(disks, writer); });
    // Problems do not stop the export: they go to stderr, apart from the exported rows, and turn
    // the status into 1.
    for (const std::string& problem : result.Problems)
        std::fprintf(stderr, "zavrin-cli: warning: %s\n", Message_Text(problem).c_str());
    return result.Problems.empty() ? 0 : 1;
}

} // namespace

// Gives Csv when the option is absent, so a caller that must know whether a format was asked for
// has to test the option itself, as the search does.
TExport_Format Export_Format_Option(const TArgs& args) {
    TExport_Format format = TExport_Format::Csv;
    if (auto text = args.Option("format"); text && !Parse_Export_Format(*text, format))
        throw TCli_Error("--format must be csv or json, not '" + *text + "'", 2);
    return format;
}

void Write_Export(const std::optional<std::string>& output, TExport_Format format,
                  const std::function<void(TExport_Writer&)>& write) {
    if (output) {
        // The file is declared before the writer, whose callback refers to it, and so outlives it.
        // Commit comes last: an exception from the callback or from Flush leaves the method
        // without committing.
        TExport_File file(*output);
        TExport_Writer writer(format, [&](std::string_view bytes) { file.Write(bytes); });
        write(writer);
        writer.Flush();
        file.Commit();
        return;
    }
    // On a terminal no control character from a name may drive it; into a pipe or a file the
    // bytes go as they are, so that the rows read back the same.
    const bool tty = ::isatty(1);
    TExport_Writer writer(format, [&](std::string_view bytes) {
        if (tty) {
            const std::string shown = Message_Text(std::string(bytes));
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        } else {
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        }
    });
    write(writer);
    writer.Flush();
    // Output to stdout is buffered, so a full disk may show only at the flush; ferror also catches
    // an fwrite that failed earlier, whose result was not looked at.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw TCli_Error(std::string("cannot write the output: ") + std::strerror(errno));
}

void Add_Report_Commands(std::vector<TCommand_Entry>& commands) {
    commands.push_back({"lng-check", "lng-check FILE", Lng_Check});
    commands.push_back({"export", Export_Usage, Export});
    commands.push_back({"report", "report [--group] [--disk] [--label] [--size] [--archives]", Report});
}

} // namespace zavrin::cli
