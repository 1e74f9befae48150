// Which names an image is read by: Rock Ridge's when it has them (as the Linux kernel shows a
// mounted disc), Joliet's when it has only those, the plain ISO 9660 names when neither. Checked
// against the authoring tool's own extraction of images it makes.

#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Format.h"
#include "reading/U_CD_Iso_Reader.h"
#include "volume_test_util.h"

#include "Test_Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

class Iso_Names : public ::testing::Test {
protected:
    test::TTemp_Dir Dir;
    void SetUp() override {
        if (std::system("command -v xorriso >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xorriso is not installed";
        const fs::path tree = Dir.Path() / "tree";
        fs::create_directories(tree / "boot" / "grub" / "i386-pc");
        for (const char* name : {"915resolution.mod", "emoji_\xF0\x9F\x98\x80.txt", "lower case.txt"})
            test::Write_File(tree / "boot" / "grub" / "i386-pc" / name, name);
        test::Write_File(tree / (std::string(120, 'n') + ".txt"), "long");
        test::Write_File(tree / "run.sh", "#!/bin/sh\n");
        fs::permissions(tree / "run.sh", fs::perms::owner_all | fs::perms::group_read);
        fs::create_symlink("boot/grub/i386-pc/915resolution.mod", tree / "link.mod");
    }
    // options: the tool's own switches for the trees it writes (Rock Ridge, Joliet).
    std::string Make_Image(const std::string& options) {
        const std::string image = (Dir.Path() / ("disc" + std::to_string(++Images) + ".iso")).string();
        const std::string cmd = "xorriso -outdev " + test::Shell_Quote(image) + " -volid NAMES " + options +
                                " -map " + test::Shell_Quote((Dir.Path() / "tree").string()) +
                                " / >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return image;
    }
    // Paths of what the tool extracts from the image, reading it as it reads by default.
    std::set<std::string> Extracted(const std::string& image) {
        const fs::path out = Dir.Path() / ("out" + std::to_string(Images));
        const std::string cmd = "xorriso -osirrox on -indev " + test::Shell_Quote(image) + " -extract / " +
                                test::Shell_Quote(out.string()) + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::set<std::string> paths;
        for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it)
            paths.insert("/" + it->path().lexically_relative(out).string());
        return paths;
    }
    std::map<std::string, TMedium_Entry> Walk(const std::string& image) {
        auto reader = Open_Iso_Medium(Open_File_Source(image));
        std::map<std::string, TMedium_Entry> out;
        if (!reader) return out;
        for (const auto& e : test::Walk(*reader)) out[e.Path] = e.Entry;
        return out;
    }
    int Images = 0;
};

std::set<std::string> Keys(const std::map<std::string, TMedium_Entry>& walk) {
    std::set<std::string> keys;
    for (const auto& [path, entry] : walk) keys.insert(path);
    return keys;
}

TEST_F(Iso_Names, RockRidgeNamesWinAsOnAMountedDisc) {
    // Rock Ridge alone, and Rock Ridge beside Joliet: the full POSIX names either way.
    for (const char* options :
         {"-rockridge on -joliet off", "-rockridge on -joliet on -compliance joliet_long_names"}) {
        SCOPED_TRACE(options);
        const std::string image = Make_Image(options);
        const auto walk = Walk(image);
        EXPECT_EQ(Keys(walk), Extracted(image));
        ASSERT_EQ(walk.count("/boot/grub/i386-pc/915resolution.mod"), 1u);
        EXPECT_EQ(walk.count("/boot/grub/i386-pc/emoji_\xF0\x9F\x98\x80.txt"), 1u);
        EXPECT_EQ(walk.count("/" + std::string(120, 'n') + ".txt"), 1u);
        // A symbolic link is catalogued as the link, sized by its target's text.
        ASSERT_EQ(walk.count("/link.mod"), 1u);
        EXPECT_FALSE(walk.at("/link.mod").Is_Folder);
        EXPECT_EQ(walk.at("/link.mod").Size, std::string("boot/grub/i386-pc/915resolution.mod").size());

        // Copying reads the same names, the link as a link and the modes without set-id bits.
        auto source = Open_Iso_Copy_Source(Open_File_Source(image));
        ASSERT_TRUE(source);
        std::string error;
        auto root = source->Open_Root(error);
        ASSERT_TRUE(root) << error;
        std::vector<TSource_Entry> entries;
        ASSERT_TRUE(root->List(entries, error)) << error;
        std::map<std::string, TSource_Entry> by_name;
        for (const auto& e : entries) by_name[e.Name] = e;
        ASSERT_EQ(by_name.count("link.mod"), 1u);
        EXPECT_EQ(by_name["link.mod"].Kind, TSource_Entry::Link);
        std::string target;
        EXPECT_TRUE(root->Read_Link(by_name["link.mod"], target, error)) << error;
        EXPECT_EQ(target, "boot/grub/i386-pc/915resolution.mod");
        ASSERT_EQ(by_name.count("run.sh"), 1u);
        EXPECT_EQ(by_name["run.sh"].Mode & 0700, 0700u);
    }
}

TEST_F(Iso_Names, JolietWithoutRockRidgeAndPlainNamesWithNeither) {
    const std::string joliet = Make_Image("-rockridge off -joliet on -compliance joliet_long_names");
    const auto joliet_walk = Walk(joliet);
    EXPECT_EQ(Keys(joliet_walk), Extracted(joliet));
    EXPECT_EQ(joliet_walk.count("/boot/grub/i386-pc/915resolution.mod"), 1u);
    // Neither: the upper-case names the image records.
    const std::string plain = Make_Image("-rockridge off -joliet off");
    const auto plain_walk = Walk(plain);
    EXPECT_EQ(Keys(plain_walk), Extracted(plain));
    EXPECT_EQ(plain_walk.count("/BOOT/GRUB/I386_PC/915RESOLUTION.MOD"), 1u);
}

// A packaged image (Rock Ridge, no Joliet) whose module names are longer than 8.3, and the same
// package's floppy image, an ISO 9660 image by its content whatever its name.
TEST_F(Iso_Names, PackagedRescueImagesReadAsTheToolReadsThem) {
    const std::string cdrom = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";
    const std::string floppy = "/usr/lib/grub-rescue/grub-rescue-floppy.img";
    if (!fs::exists(cdrom) || !fs::exists(floppy)) GTEST_SKIP() << "grub-rescue-pc is not installed";
    const auto walk = Walk(cdrom);
    EXPECT_EQ(Keys(walk), Extracted(cdrom));
    EXPECT_EQ(walk.count("/boot/grub/i386-pc/915resolution.mod"), 1u);
    auto src = Open_File_Source(floppy);
    ASSERT_TRUE(src);
    EXPECT_EQ(Disc_Image_Content(*src), TImage_Content::Iso9660);
    EXPECT_FALSE(Walk(floppy).empty());
}

} // namespace
} // namespace zavrin
