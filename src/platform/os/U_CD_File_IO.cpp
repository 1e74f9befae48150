#include "U_CD_File_IO.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace zavrin {

namespace {

std::atomic<TFile_IO*> g_installed{nullptr};

} // namespace

TFile_IO& File_IO() {
    TFile_IO* io = g_installed.load(std::memory_order_acquire);
    return io ? *io : System_File_IO();
}

void Set_File_IO(TFile_IO* io) {
    g_installed.store(io, std::memory_order_release);
}

TReplace_Result Replace_File(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    static std::atomic<unsigned> counter{0};
    // The process id and a counter keep two writers of one folder from sharing a temporary.
    const std::filesystem::path temp =
        path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                              std::to_string(++counter));
    TFile_IO& io = File_IO();
    int error = 0;
    std::unique_ptr<TNew_File> file = io.Create_New(temp, error);
    if (!file) return {error, true};
    auto fail = [&](int err) {
        file.reset();
        io.Remove(temp);
        return TReplace_Result{err, false};
    };
    if (int err = file->Write(bytes)) return fail(err);
    if (int err = file->Sync()) return fail(err);
    if (int err = file->Close()) return fail(err);
    if (int err = io.Rename(temp, path)) return fail(err);
    // The rename is done; a lost folder flush only risks the new name, never the old content.
    io.Sync_Folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    return {};
}

bool Is_Replace_Temporary(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos;
}

} // namespace zavrin
