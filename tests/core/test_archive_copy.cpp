// Copying out of archives: a medium's file read at offsets whatever the medium can do, an archive
// as a source of folders and files, and members taken out of archives on catalogued disks.

#include "Test_Support.h"

#include "reading/U_CD_Source_Bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace zavrin {
namespace {

namespace fs = std::filesystem;

// A file that can only be read from its start, in pieces of at most Piece bytes.
struct TString_File : TSource_File {
    std::string Data;
    size_t At = 0, Piece;
    TString_File(std::string data, size_t piece) : Data(std::move(data)), Piece(piece) {}
    long long Read(void* buf, size_t n, std::string&) override {
        n = std::min({n, Piece, Data.size() - At});
        std::memcpy(buf, Data.data() + At, n);
        At += n;
        return (long long)n;
    }
};

TEST(Source_Bytes, SequentialFileReadsAnywhereAndReopensOnlyToGoBack) {
    std::string data;
    for (int i = 0; i < 700'000; ++i) data += char('a' + i % 23);
    int opens = 0;
    std::string error;
    auto bytes = Source_File_Bytes(
        [&](std::string&) {
            ++opens;
            return std::make_unique<TString_File>(data, 3000);
        },
        data.size(), error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(bytes->Size(), data.size());
    const auto read = [&](uint64_t at, size_t n) {
        std::string out(n, '\0');
        return bytes->Read_At(at, out.data(), n) ? out : std::string("<failed>");
    };
    // Forward, across pieces, then a step back within what is kept: one open.
    EXPECT_EQ(read(10, 5), data.substr(10, 5));
    EXPECT_EQ(read(262'000, 1000), data.substr(262'000, 1000));
    EXPECT_EQ(read(262'100, 10), data.substr(262'100, 10));
    EXPECT_EQ(read(699'990, 10), data.substr(699'990, 10));
    EXPECT_EQ(opens, 1);
    // Back to the start: opened again.
    EXPECT_EQ(read(0, 4), data.substr(0, 4));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(read(699'999, 2), "<failed>") << "past the end";

    // A medium that lists the file longer than it is: the read past what it holds fails.
    auto longer =
        Source_File_Bytes([&](std::string&) { return std::make_unique<TString_File>("abc", 2); }, 10, error);
    ASSERT_TRUE(longer);
    char buf[8];
    EXPECT_TRUE(longer->Read_At(0, buf, 3));
    EXPECT_FALSE(longer->Read_At(2, buf, 4));

    // A file that cannot be opened gives the reason.
    EXPECT_FALSE(Source_File_Bytes(
        [](std::string& e) -> std::unique_ptr<TSource_File> {
            e = "no medium";
            return nullptr;
        },
        3, error));
    EXPECT_EQ(error, "no medium");
}

// A local file: read at offsets, and the descriptor's position stays where the copy left it.
struct TFd_File_Double : TSource_File {
    int Fd;
    explicit TFd_File_Double(int fd) : Fd(fd) {}
    ~TFd_File_Double() override { ::close(Fd); }
    long long Read(void* buf, size_t n, std::string&) override { return ::read(Fd, buf, n); }
    int Descriptor() const override { return Fd; }
};

TEST(Source_Bytes, LocalFileIsReadAtOffsets) {
    test::TTemp_Dir dir;
    test::Write_File(dir.Path() / "a.bin", "0123456789");
    int opens = 0;
    std::string error;
    auto bytes = Source_File_Bytes(
        [&](std::string&) {
            ++opens;
            return std::make_unique<TFd_File_Double>(::open((dir.Path() / "a.bin").c_str(), O_RDONLY));
        },
        99, error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->Size(), 10u) << "the file's own size";
    char buf[4] = {};
    ASSERT_TRUE(bytes->Read_At(6, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    ASSERT_TRUE(bytes->Read_At(0, buf, 2));
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(opens, 1);
}

} // namespace
} // namespace zavrin
