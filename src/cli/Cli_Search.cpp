// The search with the search pane's parameters.

#include "Cli.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Messages.h"
#include "search/U_CD_Search.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace zavrin::cli {
namespace {

// Searches the catalogue by name, extension, date, size and scope, and prints the hits as
// tab-separated lines or exports them. The handler turns the options into T_Search_Params and
// refuses contradictions before it opens the catalogue. The search leaves its hits in shared
// state, read afterwards through Found_Items and Found_Count. An export goes through Write_Export,
// while plain lines are gathered in a buffer. Either way the status is 0 with hits and 1 without.
constexpr const char* Search_Usage = "search [TEXT] [--ext LIST] [--from YYYY-MM-DD] [--to YYYY-MM-DD] "
                                     "[--at-most KB | --at-least KB] [--folders] [--group ID | --disk ID] "
                                     "[--format csv|json [--output FILE]]";

// The length must be 10 and sscanf must fill exactly three fields. 2024-1-2 fails on its length;
// 2024-01-1x has the length, but its x lands in tail and makes four fields.
double Parse_Date(const std::string& text, const std::string& what) {
    int year = 0, month = 0, day = 0;
    char tail = 0;
    TDateTime value = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 ||
        !Try_Encode_Date(year, month, day, value))
        throw TCli_Error(what + " must be a date YYYY-MM-DD, not '" + text + "'", 2);
    return value;
}

// Takes kilobytes and returns bytes. The bound is tested before multiplying, so the product cannot
// overflow: 5 gives 5120, and the largest accepted value is 9007199254740991.
int64_t Parse_Kb(const std::string& text, const std::string& what) {
    const int64_t kb = Parse_Int64(text, what);
    if (kb < 0 || kb > INT64_MAX / 1024) throw TCli_Error(what + " is out of range: " + text, 2);
    return kb * 1024;
}

int Search(const std::vector<std::string>& words) {
    TArgs args(words, {"ext", "from", "to", "at-most", "at-least", "group", "disk", "format", "output"},
               {"folders"});
    args.Expect(0, 1, Search_Usage);
    T_Search_Params params;
    params.Search_Folders = args.Flag("folders");
    // Files are searched in every run; --folders adds folders to them and does not replace them.
    params.Search_Files = true;
    if (!args.Positional().empty()) params.Name_Parts = args.Positional()[0];
    if (auto ext = args.Option("ext")) params.Extensions = *ext;
    if (auto from = args.Option("from")) params.Min_Date = Parse_Date(*from, "--from");
    if (auto to = args.Option("to")) params.Max_Date = Parse_Date(*to, "--to");
    const auto at_most = args.Option("at-most"), at_least = args.Option("at-least");
    if (at_most && at_least)
        throw TCli_Error("use either --at-most or --at-least (usage: " + std::string(Search_Usage) + ")", 2);
    if (at_most) {
        // Condition 0 is an upper limit and 1 a lower one. Without either option both size fields
        // keep their defaults.
        params.Size_Condition = 0;
        params.Size_Limit = Parse_Kb(*at_most, "--at-most");
    } else if (at_least) {
        params.Size_Condition = 1;
        params.Size_Limit = Parse_Kb(*at_least, "--at-least");
    }
    const auto group = args.Option("group"), disk = args.Option("disk");
    if (group && disk)
        throw TCli_Error("use either --group or --disk (usage: " + std::string(Search_Usage) + ")", 2);
    int scope_kind = 0;
    int32_t scope_id = -1;
    if (group) scope_kind = 1, scope_id = Parse_Id(*group, "--group");
    if (disk) scope_kind = 2, scope_id = Parse_Id(*disk, "--disk");
    // A date of 0 means that the option was not given, so the order is tested only when both ends
    // are set; equal dates pass.
    if (params.Min_Date != 0 && params.Max_Date != 0 && params.Max_Date < params.Min_Date)
        throw TCli_Error(Msg_Text(msg_Date_Max_CANT_by_Most_Min), 2);
    // Remembered apart from the format, which is Csv even when the option is missing. It also
    // guards --output, since plain lines go to stdout only.
    const bool exported = args.Option("format").has_value();
    const TExport_Format format = Export_Format_Option(args);
    if (args.Option("output") && !exported)
        throw TCli_Error("--output goes with --format (usage: " + std::string(Search_Usage) + ")", 2);

    Open_Catalogue(false);
    // One search per process: nothing is worth keeping for a next one.
    Set_Search_Keep(false);
    // Hits go to stdout; a damaged table that cut the search short is told on stderr.
    class TDamage_Listener : public TSearch_Listener {
    public:
        void Show_Damaged_Tables(const std::vector<std::string>& lines) override {
            for (const std::string& line : lines) std::fprintf(stderr, "zavrin-cli: %s\n", line.c_str());
            std::fprintf(stderr, "zavrin-cli: the search may have missed hits; `zavrin-cli repair` mends the "
                                 "tables\n");
        }
    } quiet;
    Search_Running = true;
    Search_In_Disks(params, scope_kind, scope_id, quiet);
    Search_Running = false;

    if (exported) {
        // Takes the disks of the whole catalogue even when the search was limited to a group or a
        // disk; the hits themselves carry the limit.
        const std::vector<TExport_Disk> disks = Export_Disks(0, 0);
        Write_Export(args.Option("output"), format,
                     [&](TExport_Writer& writer) { Export_Hits(Found_Items(), disks, writer); });
        return Found_Count() > 0 ? 0 : 1;
    }

    // One write per large block: hundreds of thousands of hits print quickly.
    std::string out;
    out.reserve(1 << 16);
    // The longest 64-bit number takes 20 characters, sign included, so 24 are enough. The function
    // to_chars writes no closing zero, hence the append up to the returned end.
    auto number = [&out](int64_t value) {
        char text[24];
        out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
        out += '\t';
    };
    // Files of one medium often share their date.
    double last_date = 0;
    // From here on date_text is the text of last_date. Filling it for 0 lets a first hit dated 0
    // use it without a special case; below, both change together.
    std::string date_text = Date_Time_Text(last_date);
    const auto& items = Found_Items();
    for (int i = 0; i < Found_Count(); ++i) {
        const TFileFound_Item_Record& hit = items[size_t(i)];
        out += hit.Is_Folder ? "folder\t" : "file\t";
        number(hit.Disk_Id);
        number(hit.Id);
        Append_Field_Text(out, hit.Path);
        out += '\t';
        Append_Field_Text(out, hit.Name);
        out += '\t';
        number(hit.Size);
        if (hit.Date != last_date) {
            last_date = hit.Date;
            date_text = Date_Time_Text(last_date);
        }
        out += date_text;
        out += '\n';
        // Writes out at 64512 bytes, which leaves 1024 of the reserved 65536 for the next line. A
        // longer line only makes the string grow.
        if (out.size() >= (1 << 16) - 1024) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return Found_Count() > 0 ? 0 : 1;
}

} // namespace

void Add_Search_Commands(std::vector<TCommand_Entry>& commands) {
    commands.push_back({"search", Search_Usage, Search});
}

} // namespace zavrin::cli
