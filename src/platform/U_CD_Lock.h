#pragma once
// The lock that keeps a catalogue folder to one writer: the running program holds it for its
// whole run, and the command-line tool takes it for every command that changes the catalogue.

#include <memory>
#include <string>

namespace zavrin {

class TCatalogue_Lock {
public:
    ~TCatalogue_Lock();
    TCatalogue_Lock(const TCatalogue_Lock&) = delete;
    TCatalogue_Lock& operator=(const TCatalogue_Lock&) = delete;

    // Null when the lock is not taken: error stays empty when another process holds it, and
    // tells the system's reason when the lock file cannot be made or locked at all.
    static std::unique_ptr<TCatalogue_Lock> Try_Acquire(const std::string& db_path,
                                                        std::string* error = nullptr);
    // The lock file of a catalogue folder: beside it, so that it never travels in an archive,
    // and named from the folder's real path, so that every spelling of it (a link, "DB/.",
    // a relative path) takes the same lock.
    static std::string Lock_File_Name(const std::string& db_path);

private:
    explicit TCatalogue_Lock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace zavrin
