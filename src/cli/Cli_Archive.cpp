// The catalogue archive: pack, unpack, and the list of an archive's entries.

#include "Cli.h"

#include "app/U_CD_Const.h"
#include "archive/U_CD_Archive.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace zavrin::cli {
namespace {

int Pack(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "pack ARCHIVE");
    const std::string archive = With_Archive_Extension(args.Positional()[0]);
    // Under the lock the program cannot change the tables halfway through. An empty folder is an
    // empty catalogue, as for every other command: opening it writes its first tables.
    Open_Catalogue(false);
    Lock_Catalogue();
    Pack_Catalogue(archive);
    std::printf("%s\n", Field_Text(archive).c_str());
    return 0;
}

bool Ask_Yes(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

int Unpack(const std::vector<std::string>& words) {
    TArgs args(words, {}, {"yes"});
    args.Expect(1, 1, "unpack ARCHIVE [--yes]");
    const std::string& archive = args.Positional()[0];
    const std::string db = Strip_Path_Delimiter(DB_Path);
    if (!args.Flag("yes")) {
        if (!::isatty(STDIN_FILENO))
            throw TCli_Error("unpack replaces the whole catalogue " + db + "; add --yes to go ahead", 2);
        if (!Ask_Yes("Replace the whole catalogue " + db + " with the archive " + archive + "?")) return 1;
    }
    Lock_Catalogue();
    if (Catalogue_Folder_Parked()) Recover_Catalogue_Folder();
    // The old catalogue is deleted after the command has returned: nobody waits for it.
    Set_Remove_Old_Catalogue_In_Background(true);
    // False: the message went to stderr through the dialogs.
    return Unpack_Catalogue(archive) ? 0 : 1;
}

int Archive_Ls(const std::vector<std::string>& words) {
    TArgs args(words, {}, {});
    args.Expect(1, 1, "archive-ls ARCHIVE");
    for (const TArchive_Entry& entry : List_Archive(args.Positional()[0]))
        std::printf("%s\t%d\n", Field_Text(entry.Name).c_str(), entry.Size);
    return 0;
}

} // namespace

void Add_Archive_Commands(std::vector<TCommand_Entry>& commands) {
    commands.insert(commands.end(), {
                                        {"pack", "pack ARCHIVE", Pack},
                                        {"unpack", "unpack ARCHIVE [--yes]", Unpack},
                                        {"archive-ls", "archive-ls ARCHIVE", Archive_Ls},
                                    });
}

} // namespace zavrin::cli
