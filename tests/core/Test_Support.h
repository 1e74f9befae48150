#pragma once
// Small helpers shared by the core tests: temporary folders, scripted user dialogs, and a
// catalogue in a temporary folder.

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zavrin::test {

// Rounds of a randomised test: a few for everyday runs, many under the ctest label "slow", which
// sets ZAVRIN_SLOW_TESTS.
inline int Rounds(int everyday, int slow) {
    return std::getenv("ZAVRIN_SLOW_TESTS") ? slow : everyday;
}

class TTemp_Dir {
public:
    TTemp_Dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavrin-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TTemp_Dir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TTemp_Dir(const TTemp_Dir&) = delete;
    TTemp_Dir& operator=(const TTemp_Dir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder with a trailing "/".
    std::string Str() const { return m_path.string() + "/"; }
    std::string Folder() const { return Str(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Answers questions from a queue (No when it is empty) and records what was shown.
class TScripted_Dialogs : public TUser_Dialogs {
public:
    TScripted_Dialogs() { Set_User_Dialogs(this); }
    ~TScripted_Dialogs() override { Set_User_Dialogs(nullptr); }

    std::deque<bool> Confirms;
    std::deque<std::optional<std::string>> Inputs;
    std::vector<std::string> Questions, Infos, Errors;

    bool Confirm_Box(const std::string& text, const std::string& caption, bool yes_default) override {
        Questions.push_back(caption + "|" + text + (yes_default ? "|Yes" : "|No"));
        if (Confirms.empty()) return false;
        bool answer = Confirms.front();
        Confirms.pop_front();
        return answer;
    }
    void Show_Info(const std::string& text) override { Infos.push_back(text); }
    void Show_Error(const std::string& text) override { Errors.push_back(text); }
    std::optional<std::string> Input_Box(const std::string&, const std::string&,
                                         const std::string&) override {
        if (Inputs.empty()) return std::nullopt;
        auto answer = Inputs.front();
        Inputs.pop_front();
        return answer;
    }
};

// A catalogue in its own temporary folder, closed again at the end of the test.
class TTemp_Catalogue {
public:
    TTemp_Catalogue() {
        Set_DB_Path(m_dir.Str());
        Close_Catalogue();
        Set_Table_Write_Hook([this](const std::string& file) {
            Writes.push_back(std::filesystem::path(file).filename().string());
        });
    }
    ~TTemp_Catalogue() {
        Set_Table_Write_Hook(nullptr);
        Close_Catalogue();
    }
    const TTemp_Dir& Dir() const { return m_dir; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir.Path() / name); }
    std::vector<std::string> Writes; // file names in the order they were written

private:
    TTemp_Dir m_dir;
};

inline void Write_File(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Read_File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the command-line tool on a catalogue folder as a user would, capturing what it prints.
struct TCli_Run {
    int Status;
    std::string Out, Err;
};

inline std::string Shell_Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

#ifdef ZAVRIN_CLI
inline TCli_Run Run_Cli(const std::string& db, const std::vector<std::string>& words) {
    TTemp_Dir io;
    std::string command = Shell_Quote(ZAVRIN_CLI) + " --db " + Shell_Quote(db);
    for (const auto& word : words) command += " " + Shell_Quote(word);
    std::string out = (io.Path() / "out").string(), err = (io.Path() / "err").string();
    int raw = std::system((command + " >" + Shell_Quote(out) + " 2>" + Shell_Quote(err)).c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}
#endif

} // namespace zavrin::test
