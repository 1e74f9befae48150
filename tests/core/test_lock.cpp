#include "U_CD_Lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace zavrin;
namespace fs = std::filesystem;

namespace {

struct Lock_Dir {
    fs::path path = fs::temp_directory_path() / ("zavrin_lock_" + std::to_string(::getpid()));
    Lock_Dir() {
        fs::remove_all(path);
        fs::create_directories(path / "DB");
        fs::create_directory_symlink(path / "DB", path / "link");
    }
    ~Lock_Dir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path);
    }
};

} // namespace

// Every spelling of one catalogue folder takes the same lock, so two writers never run at once.
TEST(Catalogue_Lock, One_Lock_Per_Folder_However_It_Is_Spelled) {
    Lock_Dir dir;
    const std::string db = (dir.path / "DB").string();
    std::string error;
    auto held = TCatalogue_Lock::Try_Acquire(db, &error);
    ASSERT_TRUE(held) << error;
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path);
    for (const std::string& other :
         {db + "/", db + "/.", (dir.path / "link").string(), (dir.path / "link/").string(), std::string("DB"),
          std::string("./link/../DB")}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(TCatalogue_Lock::Try_Acquire(other, &error));
        EXPECT_EQ(error, ""); // busy, not an error
    }
    fs::current_path(old_cwd);
    held.reset();
    EXPECT_TRUE(TCatalogue_Lock::Try_Acquire(dir.path.string() + "/link", &error)) << error;
}

// A lock file that cannot be made is an error with the system's reason, not "in use".
TEST(Catalogue_Lock, A_Lock_That_Cannot_Be_Made_Is_An_Error) {
    Lock_Dir dir;
    const fs::path missing = dir.path / "no" / "such" / "DB";
    std::string error;
    EXPECT_FALSE(TCatalogue_Lock::Try_Acquire(missing.string(), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    if (::geteuid() != 0) { // root writes anywhere
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(TCatalogue_Lock::Try_Acquire((dir.path / "DB").string(), &error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    }
}
