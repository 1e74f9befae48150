#include "store/U_CD_Folder_Swap.h"

#include "app/U_CD_Const.h"
#include "os/U_CD_Background_Removal.h"
#include "os/U_CD_File_IO.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace zavrin {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> Remove_In_Background{false};

// The kinds of work folder a killed command can leave; "old" is a parked catalogue.
constexpr const char* Work_Kinds[] = {"restore", "repair"};

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(err));
}

std::string Parent_Of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Hidden, and tied to the catalogue folder's name so that leftovers can be found again.
std::string Work_Prefix(const std::string& kind) {
    return "." + fs::path(Real_Catalogue_Folder()).filename().string() + "." + kind + "-";
}

void Remove_Folder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void Remove_Old_Catalogue(const std::string& folder) {
    if (Remove_In_Background && Start_Folder_Removal(folder)) return;
    Remove_Folder(folder);
}

} // namespace

std::string Real_Catalogue_Folder() {
    std::error_code ec;
    fs::path path = fs::absolute(Strip_Path_Delimiter(DB_Path), ec);
    if (ec) path = Strip_Path_Delimiter(DB_Path);
    if (const fs::path real = fs::canonical(path, ec); !ec) return real.string();
    // Missing (or a link to a missing folder: a killed swap may have parked the folder it leads
    // to): the links are followed by hand, the parent made real.
    for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    path = path.lexically_normal();
    if (path.filename().empty()) path = path.parent_path();
    const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    return ec ? path.string() : (parent / path.filename()).string();
}

std::string Make_Work_Folder(const char* kind) {
    const std::string db = Real_Catalogue_Folder();
    std::error_code ec;
    const fs::perms perms = fs::status(db, ec).permissions();
    const unsigned mode = ec || perms == fs::perms::unknown ? 0755u : static_cast<unsigned>(perms) & 07777u;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::string name = Work_Prefix(kind);
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
        const std::string path = Join_Path(Parent_Of(db), name);
        err = File_IO().Create_Folder(path, mode);
        if (err == 0) return path;
    }
    errno = err;
    return {};
}

void Swap_In_Catalogue(const std::string& folder) {
    TFile_IO& io = File_IO();
    const std::string db = Real_Catalogue_Folder();
    const std::string parent = Parent_Of(db);
    auto fail = [&](int err) {
        Remove_Folder(folder);
        throw std::runtime_error("Cannot replace the catalogue folder \"" + db + "\". " + std::strerror(err) +
                                 "\n" + Nothing_Changed_Text());
    };
    // One atomic step: whoever looks sees the old catalogue or the new one, never neither.
    const int err = io.Rename(folder, db, TRename_Mode::Exchange);
    if (err == 0) {
        io.Sync_Folder(parent);
        Remove_Old_Catalogue(folder); // the old catalogue now
        return;
    }
    std::error_code ec;
    if (err == ENOENT && !fs::exists(db, ec)) {
        if (const int e = io.Rename(folder, db, TRename_Mode::No_Replace)) fail(e);
        io.Sync_Folder(parent);
        return;
    }
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) fail(err);
    // No exchange on this file system: park the old catalogue, then move the new one in. A kill
    // between the two leaves the parked folder, which Recover_Catalogue_Folder puts back.
    const std::string parked = Make_Work_Folder("old");
    if (parked.empty()) fail(errno);
    if (const int e = io.Rename(db, parked, TRename_Mode::Replace)) {
        io.Remove(parked);
        fail(e);
    }
    if (const int e = io.Rename(folder, db, TRename_Mode::Replace)) {
        if (const int back = io.Rename(parked, db, TRename_Mode::Replace))
            Fail("Cannot put the catalogue folder back; it was kept as", parked, back);
        fail(e);
    }
    io.Sync_Folder(parent);
    Remove_Old_Catalogue(parked);
}

void Set_Remove_Old_Catalogue_In_Background(bool background) {
    Remove_In_Background = background;
}

bool Catalogue_Folder_Parked() {
    const std::string db = Real_Catalogue_Folder();
    std::error_code ec;
    if (fs::exists(db, ec) && !(fs::is_directory(db, ec) && fs::is_empty(db, ec))) return false;
    const std::string prefix = Work_Prefix("old");
    for (fs::directory_iterator it(Parent_Of(db), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix) && !fs::is_empty(it->path(), ec)) return true;
    return false;
}

void Recover_Catalogue_Folder() {
    const std::string db = Real_Catalogue_Folder();
    const fs::path parent = Parent_Of(db);
    const std::string parked_prefix = Work_Prefix("old");
    std::vector<std::string> work_prefixes;
    for (const char* kind : Work_Kinds) work_prefixes.push_back(Work_Prefix(kind));
    std::vector<fs::path> parked, leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(parked_prefix)) {
            parked.push_back(it->path());
            continue;
        }
        for (const std::string& prefix : work_prefixes)
            if (name.starts_with(prefix)) {
                leftovers.push_back(it->path());
                break;
            }
    }
    // A catalogue folder that is missing, or empty because start-up made it again, while a parked
    // one holds files: the kill came between the two renames, and the parked one is the catalogue.
    const bool db_missing = !fs::exists(db, ec);
    const bool db_empty = !db_missing && fs::is_directory(db, ec) && fs::is_empty(db, ec);
    for (const fs::path& old : parked) {
        if ((db_missing || db_empty) && !fs::is_empty(old, ec)) {
            if (db_empty) fs::remove(db, ec);
            if (File_IO().Rename(old, db) == 0) {
                File_IO().Sync_Folder(parent);
                break;
            }
        }
    }
    for (const fs::path& folder : parked)
        if (fs::exists(folder, ec)) leftovers.push_back(folder);
    for (const fs::path& folder : leftovers) fs::remove_all(folder, ec);
}

} // namespace zavrin
