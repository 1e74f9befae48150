#include "U_CD_ShellOp.h"

#include "app/U_CD_Dialogs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

std::string Folder_Of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void Set_Run_Hook(TRun_Hook hook) {
    Hook() = std::move(hook);
}

bool Run_Program(const std::vector<std::string>& argv, const std::string& folder, std::string& error) {
    if (argv.empty()) {
        error = "nothing to start";
        return false;
    }
    if (Hook()) {
        if (Hook()(argv, folder)) return true;
        error = "not started";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The started program reads nothing meant for us; it writes where we write.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool Is_Program_File(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return (n == 4 && std::memcmp(head,
                                  "\x7f"
                                  "ELF",
                                  4) == 0) ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

bool Run_File(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Show_Info(std::string(std::strerror(errno)) + ": " + path);
        return false;
    }
    std::string error;
    const bool started = Is_Program_File(path) ? Run_Program({path}, Folder_Of(path), error)
                                               : Run_Program({"xdg-open", path}, "", error);
    if (!started) Show_Info(error + ": " + path);
    return started;
}

bool Open_In_Explorer(const std::string& target) {
    std::string error;
    return Run_Program({"xdg-open", target}, "", error);
}

} // namespace zavrin
