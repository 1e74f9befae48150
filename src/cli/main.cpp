// zavrin-cli: the catalogue from the command line, over the same core as the program.

#include "Cli.h"
#include "os/U_CD_Time_Zone.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "app/U_CD_Version.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using namespace zavrin;
using namespace zavrin::cli;

namespace {

// The command line says what to do, so questions are answered Yes; messages go to stderr.
class TCli_Dialogs final : public TUser_Dialogs {
public:
    // The call is answered at once without printing, so a question leaves no trace on stderr.
    bool Confirm_Box(const std::string&, const std::string&, bool) override { return true; }
    void Show_Info(const std::string& text) override {
        std::fprintf(stderr, "%s\n", Message_Text(text).c_str());
    }
    void Show_Error(const std::string& text) override {
        std::fprintf(stderr, "zavrin-cli: %s\n", Message_Text(text).c_str());
        // Remembered for main, which turns a command's status 0 into 1 when an error was shown on
        // the way.
        Errors_Shown = true;
    }
    std::optional<std::string> Input_Box(const std::string&, const std::string&,
                                         const std::string&) override {
        // No text can be asked for here; the caller gets no value, which differs from an empty
        // answer.
        return std::nullopt;
    }
    bool Errors_Shown = false;
};

void Print_Help(const std::vector<TCommand_Entry>& commands) {
    std::printf("%s-cli %s: the disk catalogue from the command line\n\n", App_Title, App_Version);
    std::printf("usage: zavrin-cli [--db DIR] COMMAND [ARGS]\n\n"
                "  --db DIR   the catalogue folder (default: as `zavrin-cli where` shows)\n\ncommands:\n");
    for (const auto& command : commands) std::printf("  %s\n", command.Usage);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<TCommand_Entry> commands;
    Add_Catalogue_Commands(commands);
    Add_Reading_Commands(commands);
    Add_Search_Commands(commands);
    Add_Report_Commands(commands);
    Add_Archive_Commands(commands);
    Add_Copy_Commands(commands);
    Add_Verify_Commands(commands);

    Settle_Time_Zone();
    std::vector<std::string> words(argv + 1, argv + argc);
    Settle_Program_Folders(Executable_Folder(), TUser_Folders::From_Environment());
    // Recognised only as the first word and with a value after it; a lone --db stays in the list
    // and is looked up as a command name.
    if (words.size() >= 2 && words[0] == "--db") {
        // Must follow Settle_Program_Folders, which assigns DB_Path itself and would overwrite the
        // user's choice.
        Set_DB_Path(words[1]);
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty()) {
        Print_Help(commands);
        // Missing and unknown commands both end with 2, while help that was asked for ends with 0.
        return 2;
    }
    if (words[0] == "--help" || words[0] == "help") {
        Print_Help(commands);
        return 0;
    }
    TCli_Dialogs dialogs;
    // The object is a local of main, so it outlives the command that runs below.
    Set_User_Dialogs(&dialogs);
    for (const auto& command : commands) {
        // The name must match exactly, case included, and the first entry that has it wins.
        if (words[0] != command.Name) continue;
        try {
            int status = command.Run(std::vector<std::string>(words.begin() + 1, words.end()));
            // A command's own non-zero status is kept: 3 stays 3, but 0 with an error shown
            // becomes 1.
            return status == 0 && dialogs.Errors_Shown ? 1 : status;
        } catch (const TCli_Error& error) {
            std::fprintf(stderr, "zavrin-cli: %s\n", Message_Text(error.what()).c_str());
            // This error carries its own exit status; other standard exceptions end with 1.
            return error.Status;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "zavrin-cli: %s\n", Message_Text(error.what()).c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "zavrin-cli: unknown command '%s' (see zavrin-cli --help)\n",
                 Message_Text(words[0]).c_str());
    return 2;
}
