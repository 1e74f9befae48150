#pragma once
// A file layer for tests: the system's, except that writes fail with "no space left" once a
// budget of bytes is spent (the bytes within the budget are written first, as a full disk does),
// renames can be made to fail from the n-th one on, and the process can be "killed" before its
// n-th rename or unlink: from then on nothing reaches the folder any more, not even the clean-up a
// failing operation attempts, which is what a real kill leaves behind.
// Each operation that writes or makes durable (a creation, a write, a sync, a close, a rename, a
// link, a new folder) can also be made to fail by its number, so that a command can be failed at
// every one of them in turn; these are counted across threads. A whole tree's removal, new folders
// and permission changes do nothing once the process is "killed", but are not counted.

#include "os/U_CD_File_IO.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

namespace zavrin {

class TFailing_File_IO final : public TFile_IO {
public:
    // Bytes that may still be written before every further write fails.
    void Fail_After(uint64_t bytes) { m_budget = bytes; }
    // Renames that may still succeed before every further one fails.
    void Fail_Renames_After(int count) { m_renames = count; }
    // Only the n-th rename from now fails (a passing fault: the ones after it succeed again).
    void Fail_Only_Rename(int n) { m_only_rename = n; }
    // Unlinks that may still succeed before every further one fails (with EACCES).
    void Fail_Removes_After(int count) { m_removes = count; }
    // Renames and unlinks that may still happen before the process counts as killed.
    void Kill_After(int steps) { m_steps = steps; }
    bool Killed() const { return m_killed; }
    // Renames and unlinks done so far.
    int Steps_Done() const { return m_done; }
    int Writes_Failed() const { return m_failed; }
    // Only the n-th operation from now fails (with EIO), or every one after the first n.
    void Fail_Only_Operation(int n) { m_only_operation = n; }
    void Fail_Operations_After(int count) { m_operations_left = count; }
    int Operations_Done() const { return m_operations; }
    // Exchanging renames fail with EINVAL, as on a file system that cannot exchange.
    void Refuse_Exchange() { m_refuse_exchange = true; }

    std::unique_ptr<TFile_Bytes> Read_Whole(const std::filesystem::path& path, int& error) override;
    std::unique_ptr<TNew_File> Create_New(const std::filesystem::path& path, int& error) override;
    using TFile_IO::Rename;
    int Rename(const std::filesystem::path& from, const std::filesystem::path& to,
               TRename_Mode mode) override;
    int Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
    int Create_Folder(const std::filesystem::path& path, unsigned mode) override;
    int Remove(const std::filesystem::path& path) override;
    int Sync_Folder(const std::filesystem::path& folder) override;
    int Sync_File_System(const std::filesystem::path& path) override;
    int Read_Into(const std::filesystem::path& path, std::vector<uint8_t>& buffer, size_t& size,
                  TFile_Stamp& stamp) override;
    TFile_Stamp Stamp(const std::filesystem::path& path) override;
    std::unique_ptr<TFolder_Stamps> Folder_Stamps(const std::filesystem::path& folder, bool watch) override;
    std::unique_ptr<TFile_Bytes> Map_File(const std::filesystem::path& path, TFile_Stamp& stamp) override;
    std::unique_ptr<TByte_Source> Open_Random_Access(const std::filesystem::path& path) override;
    std::unique_ptr<TByte_Source> Open_Regular_File(const std::filesystem::path& path, int& error) override;
    int Free_Space(const std::filesystem::path& path, uint64_t& free, uint64_t& block) override;
    bool Held(const std::filesystem::path& path) override;
    TFile_Kind Kind(const std::filesystem::path& path, bool follow_links) override;
    int List_Folder(const std::filesystem::path& folder, std::vector<std::string>& names) override;
    bool Folder_Empty(const std::filesystem::path& folder) override;
    int Remove_All(const std::filesystem::path& path) override;
    int Create_Folders(const std::filesystem::path& path, bool with_parents) override;
    int Permissions(const std::filesystem::path& path, unsigned& mode) override;
    int Set_Permissions(const std::filesystem::path& path, unsigned mode) override;
    bool Same_File(const std::filesystem::path& a, const std::filesystem::path& b) override;
    int Read_Link(const std::filesystem::path& path, std::string& target) override;
    int Real_Path(const std::filesystem::path& path, std::string& real) override;
    int Weakly_Real_Path(const std::filesystem::path& path, std::string& real) override;
    int Absolute_Path(const std::filesystem::path& path, std::string& full) override;

private:
    friend class TFailing_New_File;
    // A restore writes its files on two threads: the budget is spent under this lock.
    std::mutex m_budget_lock;
    uint64_t m_budget = std::numeric_limits<uint64_t>::max();
    int m_renames = std::numeric_limits<int>::max();
    int m_removes = std::numeric_limits<int>::max();
    int m_only_rename = 0;
    std::atomic<int> m_failed{0};
    int m_steps = std::numeric_limits<int>::max();
    int m_done = 0;
    std::atomic<bool> m_killed{false};
    bool m_refuse_exchange = false;
    std::atomic<int> m_operations{0};
    std::atomic<int> m_only_operation{0};
    std::atomic<int> m_operations_left{std::numeric_limits<int>::max()};
    // False once the process is killed; counts the step otherwise.
    bool Step();
    // Counts an operation: EIO when it is one that must fail, else 0.
    int Operation();
};

// Installs a file layer for the life of the scope.
class TFile_IO_Scope {
public:
    explicit TFile_IO_Scope(TFile_IO& io) { Set_File_IO(&io); }
    ~TFile_IO_Scope() { Set_File_IO(nullptr); }
    TFile_IO_Scope(const TFile_IO_Scope&) = delete;
    TFile_IO_Scope& operator=(const TFile_IO_Scope&) = delete;
};

} // namespace zavrin
