// The text report and the check of language files.

#include "Cli.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Lng_Check.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zavrin::cli {
namespace {

int Report(const std::vector<std::string>& words) {
    TArgs args(words, {}, {"group", "disk", "label", "size"});
    args.Expect(0, 0, "report [--group] [--disk] [--label] [--size]");
    TReport_Columns columns; // the report window's first choice: group and disk name
    if (args.Flag("group") || args.Flag("disk") || args.Flag("label") || args.Flag("size"))
        columns = {args.Flag("group"), args.Flag("disk"), args.Flag("label"), args.Flag("size")};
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
    if (!std::filesystem::is_regular_file(path, ec)) throw TCli_Error("no language file at " + path);
    int error = 0;
    const TIni_Snapshot file = Load_Lng_File(path, &error);
    // Checked keys of a file that was not read would all be "missing": say why instead.
    if (error == EFBIG)
        throw TCli_Error(path + " is too large for a language file (more than " +
                         std::to_string(Max_Lng_File_Bytes >> 20) + " MB)");
    if (error != 0) throw TCli_Error("cannot read " + path + ": " + std::strerror(error));
    const std::vector<TLng_Issue> issues = Check_Lng_Keys(file);
    const char* kinds[] = {"missing", "unknown", "placeholders"};
    for (const TLng_Issue& issue : issues) {
        std::printf("%s\t%s\t%s", kinds[issue.Kind], Field_Text(issue.Section).c_str(),
                    Field_Text(issue.Key).c_str());
        if (!issue.Detail.empty()) std::printf("\t%s", Field_Text(issue.Detail).c_str());
        std::printf("\n");
    }
    return issues.empty() ? 0 : 1;
}

} // namespace

void Add_Report_Commands(std::vector<TCommand_Entry>& commands) {
    commands.push_back({"lng-check", "lng-check FILE", Lng_Check});
    commands.push_back({"report", "report [--group] [--disk] [--label] [--size]", Report});
}

} // namespace zavrin::cli
