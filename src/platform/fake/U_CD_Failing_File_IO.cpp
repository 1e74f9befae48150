/*
 * Passes file operations on to System_File_IO and fails the changing ones when a test's limits say
 * so. Operation numbers the writing and syncing calls, Step counts renames and unlinks towards the
 * kill, and a byte budget cuts writes short. Create_New wraps the real file in TFailing_New_File,
 * which draws on the same counters through a reference, so the owner must outlive its files. Reads
 * and queries go straight through, and nothing here clears m_killed once it is set.
 */
#include "fake/U_CD_Failing_File_IO.h"

#include <algorithm>
#include <cerrno>

namespace zavrin {

class TFailing_New_File final : public TNew_File {
public:
    TFailing_New_File(TFailing_File_IO& owner, std::unique_ptr<TNew_File> file)
        : m_owner(owner), m_file(std::move(file)) {}

    int Write(std::span<const uint8_t> bytes) override {
        if (int err = m_owner.Operation()) return err;
        uint64_t allowed = 0;
        {
            // The share is claimed under the lock but written outside it, so two threads cannot
            // spend the same bytes and need not wait for each other's write.
            const std::lock_guard<std::mutex> hold(m_owner.m_budget_lock);
            allowed = std::min<uint64_t>(m_owner.m_budget, bytes.size());
            m_owner.m_budget -= allowed;
        }
        // With a budget of 10 and 16 bytes to write, the first 10 reach the file, the budget drops
        // to 0 and the call returns ENOSPC. An error of the real write is returned first and is
        // not counted in m_failed.
        if (int err = m_file->Write(bytes.first(static_cast<size_t>(allowed)))) return err;
        if (allowed == bytes.size()) return 0;
        ++m_owner.m_failed;
        return ENOSPC;
    }
    int Sync() override {
        if (int err = m_owner.Operation()) return err;
        return m_file->Sync();
    }
    int Close() override {
        const int err = m_owner.Operation();
        // The real file is closed even when this operation is made to fail; the injected error
        // then hides the real result.
        const int closed = m_file->Close();
        return err ? err : closed;
    }
    void Start_Write_Back() override { m_file->Start_Write_Back(); }
    void Hold() override { m_file->Hold(); }

private:
    TFailing_File_IO& m_owner;
    std::unique_ptr<TNew_File> m_file;
};

std::unique_ptr<TFile_Bytes> TFailing_File_IO::Read_Whole(const std::filesystem::path& path, int& error) {
    return System_File_IO().Read_Whole(path, error);
}

// With m_steps at 2, two steps go ahead and the third sets m_killed and is refused. Until that
// third call Killed() stays false and the other operations still work.
bool TFailing_File_IO::Step() {
    if (m_killed || m_steps <= 0) {
        m_killed = true;
        return false;
    }
    --m_steps;
    ++m_done;
    return true;
}

// The atomic increment gives each call its own number, so two threads cannot both match
// m_only_operation. With m_operations_left at 3, three calls pass and the fourth gets EIO.
int TFailing_File_IO::Operation() {
    const int n = ++m_operations;
    if (m_only_operation > 0 && n == m_only_operation) return EIO;
    if (m_operations_left-- <= 0) return EIO;
    return 0;
}

std::unique_ptr<TNew_File> TFailing_File_IO::Create_New(const std::filesystem::path& path, int& error) {
    // Tested before Operation, here and in Link and Create_Folder, so calls refused after the kill
    // take no number.
    if (m_killed) {
        error = EIO;
        return nullptr;
    }
    if ((error = Operation())) return nullptr;
    std::unique_ptr<TNew_File> file = System_File_IO().Create_New(path, error);
    if (!file) return nullptr;
    return std::make_unique<TFailing_New_File>(*this, std::move(file));
}

int TFailing_File_IO::Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                             TRename_Mode mode) {
    if (m_refuse_exchange && mode == TRename_Mode::Exchange) return EINVAL;
    if (int err = Operation()) return err;
    // m_renames is tested first, so a rename past its limit takes no step and cannot bring on the
    // kill.
    if (m_renames <= 0 || !Step()) return EIO;
    --m_renames;
    // At 2, the first rename lowers it to 1 and goes ahead; the second lowers it to 0 and fails,
    // and 0 turns the test off for later ones. The failed rename has already used up a step.
    if (m_only_rename > 0 && --m_only_rename == 0) return EIO;
    return System_File_IO().Rename(from, to, mode);
}

int TFailing_File_IO::Link(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (m_killed) return EIO;
    if (int err = Operation()) return err;
    return System_File_IO().Link(from, to);
}

int TFailing_File_IO::Create_Folder(const std::filesystem::path& path, unsigned mode) {
    if (m_killed) return EIO;
    if (int err = Operation()) return err;
    return System_File_IO().Create_Folder(path, mode);
}

int TFailing_File_IO::Remove(const std::filesystem::path& path) {
    // Unlinks take no operation number. Once m_removes is spent the answer is EACCES, even after
    // the kill, and no step is used.
    if (m_removes <= 0) return EACCES;
    if (!Step()) return EIO;
    --m_removes;
    return System_File_IO().Remove(path);
}

int TFailing_File_IO::Sync_Folder(const std::filesystem::path& folder) {
    if (int err = Operation()) return err;
    return System_File_IO().Sync_Folder(folder);
}

int TFailing_File_IO::Sync_File_System(const std::filesystem::path& path) {
    if (int err = Operation()) return err;
    return System_File_IO().Sync_File_System(path);
}

int TFailing_File_IO::Read_Into(const std::filesystem::path& path, std::vector<uint8_t>& buffer, size_t& size,
                                TFile_Stamp& stamp) {
    return System_File_IO().Read_Into(path, buffer, size, stamp);
}

TFile_Stamp TFailing_File_IO::Stamp(const std::filesystem::path& path) {
    return System_File_IO().Stamp(path);
}

std::unique_ptr<TFolder_Stamps> TFailing_File_IO::Folder_Stamps(const std::filesystem::path& folder,
                                                                bool watch) {
    return System_File_IO().Folder_Stamps(folder, watch);
}

std::unique_ptr<TFile_Bytes> TFailing_File_IO::Map_File(const std::filesystem::path& path,
                                                        TFile_Stamp& stamp) {
    return System_File_IO().Map_File(path, stamp);
}

std::unique_ptr<TByte_Source> TFailing_File_IO::Open_Random_Access(const std::filesystem::path& path) {
    return System_File_IO().Open_Random_Access(path);
}

std::unique_ptr<TByte_Source> TFailing_File_IO::Open_Regular_File(const std::filesystem::path& path,
                                                                  int& error) {
    return System_File_IO().Open_Regular_File(path, error);
}

int TFailing_File_IO::Free_Space(const std::filesystem::path& path, uint64_t& free, uint64_t& block) {
    return System_File_IO().Free_Space(path, free, block);
}

bool TFailing_File_IO::Held(const std::filesystem::path& path) {
    return System_File_IO().Held(path);
}

TFile_Kind TFailing_File_IO::Kind(const std::filesystem::path& path, bool follow_links) {
    return System_File_IO().Kind(path, follow_links);
}

int TFailing_File_IO::List_Folder(const std::filesystem::path& folder, std::vector<std::string>& names) {
    return System_File_IO().List_Folder(folder, names);
}

bool TFailing_File_IO::Folder_Empty(const std::filesystem::path& folder) {
    return System_File_IO().Folder_Empty(folder);
}

int TFailing_File_IO::Remove_All(const std::filesystem::path& path) {
    // No step is counted here, so a kill cannot fall partway through the tree: the removal is
    // passed on whole or refused whole.
    if (m_killed) return EIO;
    return System_File_IO().Remove_All(path);
}

int TFailing_File_IO::Create_Folders(const std::filesystem::path& path, bool with_parents) {
    if (m_killed) return EIO;
    return System_File_IO().Create_Folders(path, with_parents);
}

int TFailing_File_IO::Permissions(const std::filesystem::path& path, unsigned& mode) {
    return System_File_IO().Permissions(path, mode);
}

int TFailing_File_IO::Set_Permissions(const std::filesystem::path& path, unsigned mode) {
    // After the kill Permissions still reads the mode; only changing it is refused.
    if (m_killed) return EIO;
    return System_File_IO().Set_Permissions(path, mode);
}

bool TFailing_File_IO::Same_File(const std::filesystem::path& a, const std::filesystem::path& b) {
    return System_File_IO().Same_File(a, b);
}

int TFailing_File_IO::Read_Link(const std::filesystem::path& path, std::string& target) {
    return System_File_IO().Read_Link(path, target);
}

int TFailing_File_IO::Real_Path(const std::filesystem::path& path, std::string& real) {
    return System_File_IO().Real_Path(path, real);
}

int TFailing_File_IO::Weakly_Real_Path(const std::filesystem::path& path, std::string& real) {
    return System_File_IO().Weakly_Real_Path(path, real);
}

int TFailing_File_IO::Absolute_Path(const std::filesystem::path& path, std::string& full) {
    return System_File_IO().Absolute_Path(path, full);
}

} // namespace zavrin
