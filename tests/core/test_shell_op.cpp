// Starting the desktop's opener: what the user is told when it is missing.

#include "Test_Support.h"

#include "U_CD_ShellOp.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zavrin {
namespace {

// Without xdg-open on PATH, Execute and Explore name what is missing, not the file that exists.
TEST(Shell_Op, AMissingOpenerIsNamed) {
    test::TTemp_Dir dir;
    const std::string doc = dir.File("read me.txt");
    test::Write_File(doc, "text");
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", dir.Path().c_str(), 1);
    test::TScripted_Dialogs dialogs;
    const bool ran = Run_File(doc);
    const bool explored = Open_In_Explorer(dir.Path().string());
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(explored);
    ASSERT_EQ(dialogs.Infos.size(), 2u);
    for (const std::string& info : dialogs.Infos) {
        EXPECT_NE(info.find("xdg-open was not found"), std::string::npos) << info;
        EXPECT_NE(info.find("xdg-utils"), std::string::npos) << info;
        EXPECT_EQ(info.find("No such file"), std::string::npos) << info;
    }
}

} // namespace
} // namespace zavrin
