/*
 * Starts programs with posix_spawn and hands documents, folders and addresses to xdg-open.
 * Run_File chooses between the two with Is_Program_File; both ways end in Spawn, so a hook set
 * here replaces every start. Spawn reports a failure as a code, which its callers turn into text,
 * and Run_File and Open_In_Explorer show that text to the user. Run folders are a separate matter:
 * the process id in their names lets a later run tell which ones were left behind.
 */
#include "U_CD_ShellOp.h"

#include "app/U_CD_Dialogs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zavrin {

namespace {

TRun_Hook& Hook() {
    static TRun_Hook hook;
    return hook;
}

// "/disc/setup" gives "/disc", "/setup" gives "/", and a bare "setup" gives ".".
std::string Folder_Of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Starts argv (not empty) and reaps it in the background, calling when_ended once it has ended:
// 0, the errno value of the failure, or -1 when a test's hook refused it.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, std::function<void()> when_ended) {
    // With a hook set nothing is spawned: when_ended runs here, on the caller's thread and before
    // Spawn returns, and not at all when the hook refuses.
    if (Hook()) {
        if (!Hook()(argv, folder)) return -1;
        if (when_ended) when_ended();
        return 0;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The started program reads nothing meant for us; it writes where we write.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The change is made in the child, so this process keeps its own working folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: a Ctrl+C meant for us does not end it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                       : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    // An ended child stays a zombie until it is waited for, so a detached thread does that, and
    // when_ended runs on it whatever the exit status was. EINTR only means that a signal came in
    // between, so the wait starts again.
    std::thread([pid, when_ended = std::move(when_ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (when_ended) when_ended();
    }).detach();
    return 0;
}

std::string Spawn_Error_Text(int rc) {
    return rc < 0 ? std::string("not started") : std::string(std::strerror(rc));
}

// The desktop's opener, for a document, a folder or an address. Its absence is named: "No such
// file or directory" next to a file that exists would point at the wrong thing.
bool Start_Opener(const std::string& target, std::string& error) {
    const int rc = Spawn({"xdg-open", target}, "", {});
    if (rc == 0) return true;
    error = rc == ENOENT
                ? "The desktop's opener xdg-open was not found (it comes with the package xdg-utils), "
                  "so nothing can open"
                : Spawn_Error_Text(rc);
    return false;
}

} // namespace

void Set_Run_Hook(TRun_Hook hook) {
    Hook() = std::move(hook);
}

bool Run_Program(const std::vector<std::string>& argv, const std::string& folder, std::string& error,
                 std::function<void()> when_ended) {
    if (argv.empty()) {
        error = "nothing to start";
        return false;
    }
    const int rc = Spawn(argv, folder, std::move(when_ended));
    if (rc != 0) error = Spawn_Error_Text(rc);
    return rc == 0;
}

bool Is_Program_File(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return false;
    // O_NONBLOCK keeps the open from hanging should the path have become a pipe since the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // ELF needs all four bytes, a script only the first two: a file holding nothing but "#!"
    // counts as a program.
    return (n == 4 && std::memcmp(head,
                                  "\x7f"
                                  "ELF",
                                  4) == 0) ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

bool Run_File(const std::string& path, std::function<void()> when_program_ends) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Show_Info(std::string(std::strerror(errno)) + ": " + path);
        return false;
    }
    std::string error;
    const bool started = Is_Program_File(path)
                             ? Run_Program({path}, Folder_Of(path), error, std::move(when_program_ends))
                             : Start_Opener(path, error);
    if (!started) Show_Info(error + ": " + path);
    return started;
}

bool Open_In_Explorer(const std::string& target) {
    std::string error;
    if (Start_Opener(target, error)) return true;
    Show_Info(error + ": " + target);
    return false;
}

namespace {
constexpr const char* Run_Folder_Prefix = "zavrin-run-";
}

std::string Make_Run_Folder(const std::string& temp_folder) {
    // mkdtemp replaces the six X in place and creates the folder with mode 0700, so pattern holds
    // the real name afterwards. In process 4321 that name starts with "zavrin-run-4321-".
    std::string pattern =
        (std::filesystem::path(temp_folder) / (Run_Folder_Prefix + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void Remove_Stale_Run_Folders(const std::string& temp_folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(Run_Folder_Prefix, 0) != 0) continue;
        // zavrin-run-PID-XXXXXX: only this user's, and only when that process is gone.
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(Run_Folder_Prefix)));
        struct stat st {};
        // atol stops at the dash, so "zavrin-run-4321-ab12Cd" gives 4321. A name without a number
        // gives 0, which must not reach kill, where 0 stands for this process's own group. lstat
        // does not follow links, so a link with a matching name is skipped.
        if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        // Signal 0 only tests for the process. Any answer but ESRCH keeps the folder, such as
        // EPERM for a process that runs under another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace zavrin
