/*
 * Asks the system about processes and program paths, turning failures into plain return values
 * instead of exceptions.
 */
#include "U_CD_Process.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace zavrin {

int Process_Id() {
    return static_cast<int>(::getpid());
}

bool Process_Gone(long pid) {
    // Signal 0 delivers nothing and only tests the id; EPERM means the process exists.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string Program_File() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string System_Temp_Folder() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

} // namespace zavrin
