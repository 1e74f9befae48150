#include "store/U_CD_Folder_Swap.h"

#include "app/U_CD_Const.h"
#include "os/U_CD_Background_Removal.h"
#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace zavrin {

namespace {

std::atomic<bool> Remove_In_Background{false};

// The kinds of work folder a killed command can leave; "old" is a parked catalogue.
constexpr const char* Work_Kinds[] = {"restore", "repair"};

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(err));
}

std::string Parent_Of(const std::string& path) {
    const std::string parent = Path_Parent(path);
    return parent.empty() ? std::string(".") : parent;
}

// Hidden, and tied to the catalogue folder's name so that leftovers can be found again.
std::string Work_Prefix(const std::string& kind) {
    return "." + Path_Name(Real_Catalogue_Folder()) + "." + kind + "-";
}

void Remove_Folder(const std::string& folder) {
    File_IO().Remove_All(folder);
}

// An empty folder or an empty file; something that cannot be looked at may hold something.
bool Holds_Nothing(TFile_IO& io, const std::string& path) {
    if (io.Kind(path, true) == TFile_Kind::Regular) return io.Stamp(path).Size == 0;
    return io.Folder_Empty(path);
}

void Remove_Old_Catalogue(const std::string& folder) {
    if (Remove_In_Background && Start_Folder_Removal(folder)) return;
    Remove_Folder(folder);
}

} // namespace

std::string Real_Catalogue_Folder() {
    TFile_IO& io = File_IO();
    std::string path;
    if (io.Absolute_Path(Strip_Path_Delimiter(DB_Path), path) != 0) path = Strip_Path_Delimiter(DB_Path);
    if (std::string real; io.Real_Path(path, real) == 0) return real;
    // Missing (or a link to a missing folder: a killed swap may have parked the folder it leads
    // to): the links are followed by hand, the parent made real.
    for (int hops = 0; hops < 40 && io.Kind(path, false) == TFile_Kind::Link; ++hops) {
        std::string target;
        if (io.Read_Link(path, target) != 0) break;
        path = Path_Is_Absolute(target) ? target : Path_Append(Path_Parent(path), target);
    }
    path = Path_Normal(path);
    if (Path_Name(path).empty()) path = Path_Parent(path);
    std::string parent;
    if (io.Weakly_Real_Path(Path_Parent(path), parent) != 0) return path;
    return Path_Append(parent, Path_Name(path));
}

std::string Make_Work_Folder(const char* kind) {
    const std::string db = Real_Catalogue_Folder();
    unsigned mode = 0;
    if (File_IO().Permissions(db, mode) != 0) mode = 0755u;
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
    if (err == ENOENT && !io.Exists(db)) {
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
    TFile_IO& io = File_IO();
    const std::string db = Real_Catalogue_Folder();
    if (io.Exists(db) && !io.Folder_Empty(db)) return false;
    const std::string prefix = Work_Prefix("old");
    const std::string parent = Parent_Of(db);
    std::vector<std::string> names;
    io.List_Folder(parent, names);
    for (const std::string& name : names)
        if (name.starts_with(prefix) && !Holds_Nothing(io, Join_Path(parent, name))) return true;
    return false;
}

void Recover_Catalogue_Folder() {
    TFile_IO& io = File_IO();
    const std::string db = Real_Catalogue_Folder();
    const std::string parent = Parent_Of(db);
    const std::string parked_prefix = Work_Prefix("old");
    std::vector<std::string> work_prefixes;
    for (const char* kind : Work_Kinds) work_prefixes.push_back(Work_Prefix(kind));
    std::vector<std::string> names, parked, leftovers;
    io.List_Folder(parent, names);
    for (const std::string& name : names) {
        if (name.starts_with(parked_prefix)) {
            parked.push_back(Join_Path(parent, name));
            continue;
        }
        for (const std::string& prefix : work_prefixes)
            if (name.starts_with(prefix)) {
                leftovers.push_back(Join_Path(parent, name));
                break;
            }
    }
    // A catalogue folder that is missing, or empty because start-up made it again, while a parked
    // one holds files: the kill came between the two renames, and the parked one is the catalogue.
    const bool db_missing = !io.Exists(db);
    const bool db_empty = !db_missing && io.Folder_Empty(db);
    for (const std::string& old : parked) {
        if ((db_missing || db_empty) && !Holds_Nothing(io, old)) {
            if (db_empty) io.Remove(db);
            if (io.Rename(old, db) == 0) {
                io.Sync_Folder(parent);
                break;
            }
        }
    }
    for (const std::string& folder : parked)
        if (io.Exists(folder)) leftovers.push_back(folder);
    for (const std::string& folder : leftovers) io.Remove_All(folder);
}

} // namespace zavrin
