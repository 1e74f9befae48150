// The choice of sources: the list (drives, then the sources the user added that still exist) and
// what a chosen source reads as, on the Linux backend over real folders and an image fixture.

#include "U_CD_Sources.h"
#include "app/U_CD_Ini.h"
#include "fake/U_CD_Fake_Drives.h"
#include "linux/U_CD_Linux_Drives.h"
#include "volume_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and undoes what outlives the test: the drive backend
// and the settings file are set through free functions, so a later test would otherwise inherit
// them.
class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zavrin_sources_XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer it is given, so the path needs a
        // writable string; Dir keeps a copy of the result.
        Dir = ::mkdtemp(tmpl.data());
    }
    void TearDown() override {
        Set_Drive_Backend(nullptr);
        // The settings file is opened inside Dir, so it is closed before the folder goes.
        Close_Settings();
        fs::remove_all(Dir);
    }
    std::string Image(const std::string& fixture) {
        auto bytes = test::Gunzip_Fixture(fixture);
        std::string path = Dir + "/" + fixture;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    std::string Dir;
};

TEST_F(Sources, AddedSourcesFollowTheDrivesOnlyWhileTheyExistAndOnlyOnce) {
    auto fake = std::make_shared<TFake_Drive_Backend>();
    fs::create_directories(Dir + "/photos");
    fake->Add_Drive("/media/cdrom/");
    // These two are inserted but not added as drives, so only the added list can bring them in. No
    // disc.iso is ever written to disk: the fake alone decides what exists.
    fake->Insert(Dir + "/photos/", Dir + "/photos", "photos", 7);
    fake->Insert(Dir + "/disc.iso", Dir + "/disc.iso", "DISC", 8);
    Set_Drive_Backend(fake);
    auto roots = [](const std::vector<TDrive>& list) {
        std::vector<std::string> out;
        for (const TDrive& d : list) out.push_back(d.Root);
        return out;
    };
    // Covers each case once: an image, a path the fake does not know, a folder written without its
    // final slash, and a drive that is already listed.
    const std::vector<std::string> added = {Dir + "/disc.iso", Dir + "/gone", Dir + "/photos",
                                            "/media/cdrom/"};
    // Cleared first, so that a true value afterwards can only come from Source_List.
    CD_Drive_Present = false;
    auto list = Source_List(false, added);
    EXPECT_EQ(roots(list), (std::vector<std::string>{"/media/cdrom/", Dir + "/disc.iso", Dir + "/photos/"}));
    EXPECT_TRUE(CD_Drive_Present);
    EXPECT_EQ(list[1].kind, TDrive::Image);
    EXPECT_EQ(list[2].kind, TDrive::Folder);

    // No drive at all: the added sources are still offered, and no drive is present.
    Set_Drive_Backend(std::make_shared<TFake_Drive_Backend>());
    // Nothing was inserted in this new fake, so no added path resolves, although the photos folder
    // is really on disk.
    EXPECT_TRUE(Source_List(false, added).empty());
    EXPECT_FALSE(CD_Drive_Present);
}

TEST_F(Sources, RememberedSourcesAreNewestFirstWithoutRepeatsAndKeptInTheSettings) {
    std::vector<std::string> added;
    // Runs two past the limit: /s0 to /s11 go in, the limit is 10, and the oldest two, /s0 and
    // /s1, fall off the end.
    for (int i = 0; i < Max_Added_Sources + 2; ++i) added = Remember_Source(added, "/s" + std::to_string(i));
    ASSERT_EQ(added.size(), static_cast<size_t>(Max_Added_Sources));
    EXPECT_EQ(added.front(), "/s11");
    EXPECT_EQ(added.back(), "/s2");
    added = Remember_Source(added, "/s5");
    EXPECT_EQ(added[0], "/s5");
    EXPECT_EQ(std::count(added.begin(), added.end(), "/s5"), 1);

    Open_Settings(Dir + "/zavrin.ini");
    EXPECT_TRUE(Read_Added_Sources().empty());
    // Spaces at the ends, a semicolon and an equals sign all mean something in an ini file, so
    // they must come back unchanged.
    Write_Added_Sources({"/media/my share", " /odd;name=1 "});
    EXPECT_EQ(Read_Added_Sources(), (std::vector<std::string>{"/media/my share", " /odd;name=1 "}));
    Write_Added_Sources(added);
    EXPECT_EQ(Read_Added_Sources(), added);
    // One entry written over ten: none of the longer list may be read back.
    Write_Added_Sources({"/only"});
    EXPECT_EQ(Read_Added_Sources(), (std::vector<std::string>{"/only"}));
}

TEST_F(Sources, AFolderAndAnImageReadAsVolumesForTheScanAndTheSerialCheck) {
    Set_Drive_Backend(Make_Linux_Drive_Backend());
    fs::create_directories(Dir + "/Holiday 2024/sub");
    std::ofstream(Dir + "/Holiday 2024/sub/a.txt") << "abc";

    auto folder = Read_Source_Volume(Dir + "/Holiday 2024");
    ASSERT_TRUE(folder && folder->Volume);
    EXPECT_EQ(folder->Drive.kind, TDrive::Folder);
    EXPECT_EQ(folder->Drive.Root, Dir + "/Holiday 2024/");
    EXPECT_EQ(folder->Volume->Label, "Holiday 2024");
    // The path with and without the final slash must give one serial, or a folder would look like
    // a different medium when checked again.
    EXPECT_EQ(Read_Source_Volume(folder->Drive.Root)->Volume->Serial, folder->Volume->Serial);
    EXPECT_NE(Open_Medium(folder->Drive.Root), nullptr);
    EXPECT_FALSE(Is_Removable_Drive(folder->Drive));

    auto image = Read_Source_Volume(Image("joliet_only.iso"));
    ASSERT_TRUE(image && image->Volume);
    EXPECT_EQ(image->Drive.kind, TDrive::Image);
    EXPECT_EQ(Serial_Str(image->Volume->Serial), "391C7AE2");
    EXPECT_EQ(image->Volume->Label, "JOLIET_ONLY");
    EXPECT_GT(image->Volume->Total_Size, 0u);
    EXPECT_EQ(image->Volume->Free_Space, 0u);
    auto reader = Open_Medium(image->Drive.Root);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(test::Walk(*reader).empty());

    // An image is known by its content, whatever its name.
    for (const char* name : {"/disc.img", "/disc.bin", "/disc"}) {
        fs::copy_file(Image("joliet_only.iso"), Dir + name, fs::copy_options::overwrite_existing);
        auto renamed = Read_Source_Volume(Dir + name);
        ASSERT_TRUE(renamed && renamed->Volume) << name;
        EXPECT_EQ(renamed->Drive.kind, TDrive::Image) << name;
        EXPECT_EQ(renamed->Volume->Serial, image->Volume->Serial) << name;
    }

    // What is no source is refused with what it is; an .iso name alone makes no image.
    std::ofstream(Dir + "/notes.txt") << "x";
    // Long enough to reach past sector 16 (byte 32768), where ISO 9660 keeps its first volume
    // descriptor, so the content is refused and not the length.
    std::ofstream(Dir + "/blank.iso") << std::string(70000, '\0');
    // A plain blocking open of a pipe with no writer would wait forever, so this also shows that
    // the refusal comes without one.
    ASSERT_EQ(::mkfifo((Dir + "/pipe").c_str(), 0600), 0);
    const std::pair<std::string, std::string> refused[] = {
        {"/notes.txt", "is a file of 1 bytes that holds no ISO 9660 disc image"},
        {"/blank.iso", "is a file of 70000 bytes that holds no ISO 9660 disc image"},
        {"/pipe", "is a named pipe"},
        {"/missing", ": No such file or directory"},
        {"/" + fs::path(Image("udf_bitmap.img")).filename().string(), "a UDF image without an ISO 9660"},
    };
    for (const auto& [name, why] : refused) {
        EXPECT_FALSE(Read_Source_Volume(Dir + name)) << name;
        const std::string text = Source_Refusal(Dir + name);
        EXPECT_NE(text.find(why), std::string::npos) << text;
        // None of the expected fragments above contains these exact words, so each message must
        // also carry them besides its own reason.
        EXPECT_NE(text.find("a disc image"), std::string::npos) << text;
    }
}

} // namespace
} // namespace zavrin
