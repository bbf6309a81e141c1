#include "platform/buffered_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <numeric>
#include <vector>

#include "platform/file_errors.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(BufferedFile, ReadsInPiecesThenZeroAtTheEnd) {
    test::TempDir dir;
    const auto bytes = Pattern(200000);  // several buffers' worth
    dir.WriteFile("in.bin", bytes);
    auto file = BufferedFile::Open(dir.Path("in.bin"), FileMode::Read);
    ASSERT_TRUE(file);
    std::vector<uint8_t> back;
    std::vector<uint8_t> piece(3001);
    for (int32_t got; (got = file->Read(piece.data(), 3001)) > 0;) {
        back.insert(back.end(), piece.begin(), piece.begin() + got);
    }
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(file->Read(piece.data(), 10), 0);
    EXPECT_EQ(file->Length(), 200000);
}

TEST(BufferedFile, SeekReturnsTheNewPositionAndReadsFromIt) {
    test::TempDir dir;
    const auto bytes = Pattern(100000);
    dir.WriteFile("in.bin", bytes);
    auto file = BufferedFile::Open(dir.Path("in.bin"), FileMode::Read);
    ASSERT_TRUE(file);
    uint8_t byte = 0;
    ASSERT_EQ(file->Read(&byte, 1), 1);
    EXPECT_EQ(file->Seek(10, SeekOrigin::Current), 11);  // inside the buffer
    ASSERT_EQ(file->Read(&byte, 1), 1);
    EXPECT_EQ(byte, bytes[11]);
    EXPECT_EQ(file->Seek(-5, SeekOrigin::End), 99995);  // outside it
    ASSERT_EQ(file->Read(&byte, 1), 1);
    EXPECT_EQ(byte, bytes[99995]);
    EXPECT_EQ(file->Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(file->Seek(200000, SeekOrigin::Begin), 200000);
    EXPECT_EQ(file->Read(&byte, 1), 0);
}

TEST(BufferedFile, WritesSmallAndLargePiecesAndOverwritesAfterASeek) {
    test::TempDir dir;
    const auto bytes = Pattern(150000);
    {
        auto file = BufferedFile::Open(dir.Path("out.bin"), FileMode::Create);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Write(bytes.data(), 10), 10);
        EXPECT_EQ(file->Write(bytes.data() + 10, 100000), 100000);  // larger than the buffer
        EXPECT_EQ(file->Write(bytes.data() + 100010, 49990), 49990);
        EXPECT_EQ(file->Length(), 150000);
        EXPECT_EQ(file->Seek(0, SeekOrigin::Begin), 0);
        const uint8_t header[4] = {1, 2, 3, 4};
        EXPECT_EQ(file->Write(header, 4), 4);
        EXPECT_TRUE(file->Close());
    }
    auto expected = bytes;
    std::iota(expected.begin(), expected.begin() + 4, uint8_t{1});
    EXPECT_EQ(dir.ReadFile("out.bin"), expected);
}

TEST(BufferedFile, ReadAfterWriteSeesTheWrittenBytes) {
    test::TempDir dir;
    auto file = BufferedFile::Open(dir.Path("rw.bin"), FileMode::Create);
    ASSERT_TRUE(file);
    const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
    ASSERT_EQ(file->Write(bytes, 6), 6);
    ASSERT_EQ(file->Seek(2, SeekOrigin::Begin), 2);
    uint8_t back[4] = {};
    ASSERT_EQ(file->Read(back, 4), 4);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[3], 4);
    // A write after reading lands at the read position, not past the buffer.
    ASSERT_EQ(file->Seek(1, SeekOrigin::Begin), 1);
    ASSERT_EQ(file->Read(back, 1), 1);
    ASSERT_EQ(file->Write(bytes, 1), 1);
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(dir.ReadFile("rw.bin"), (std::vector<uint8_t>{9, 8, 9, 6, 5, 4}));
}

TEST(BufferedFile, OpenFailuresGiveTheCauseAtOnce) {
    test::TempDir dir;
    dir.WriteFile("target", {1});
    std::filesystem::create_symlink(dir.Path("target"), dir.Path("link"));
    std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("dangling"));
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.Path("pipe"), dir.Path("pipe link"));
    struct Case {
        std::string path;
        FileMode mode;
        FollowLinks follow;
        int error;
    };
    // A fifo without a writer would keep an ordinary open waiting for ever.
    const Case cases[] = {
        {dir.Path("missing.wav"), FileMode::Read, FollowLinks::Yes, ENOENT},
        {dir.path(), FileMode::Read, FollowLinks::Yes, EISDIR},
        {dir.Path("link"), FileMode::Read, FollowLinks::No, ELOOP},
        {dir.Path("pipe"), FileMode::Read, FollowLinks::Yes, IsAFifo},
        {dir.Path("pipe"), FileMode::Create, FollowLinks::Yes, IsAFifo},
        {dir.Path("pipe link"), FileMode::ReadWrite, FollowLinks::Yes, IsAFifo},
        {"/dev/null", FileMode::Read, FollowLinks::Yes, IsADevice},
        {dir.Path("dangling"), FileMode::Create, FollowLinks::Yes, DanglingLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int errorCode = 0;
        EXPECT_FALSE(BufferedFile::Open(c.path, c.mode, &errorCode, c.follow));
        EXPECT_EQ(errorCode, c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nowhere")));  // the link's target not made
    EXPECT_TRUE(BufferedFile::Open(dir.Path("link"), FileMode::Read));
}

TEST(BufferedFile, ReadErrorsGiveMinusOne) {
    // A descriptor opened for writing only cannot be read.
    test::TempDir dir;
    dir.WriteFile("w.bin", {1, 2, 3});
    const int descriptor = ::open(dir.Path("w.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    BufferedFile file(descriptor);
    uint8_t byte;
    EXPECT_EQ(file.Read(&byte, 1), -1);
    EXPECT_EQ(file.lastError(), EBADF);
}

TEST(BufferedFile, AFullDiskShowsAsAFailedFlush) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Opened as a descriptor: BufferedFile::Open takes regular files only.
    const int descriptor = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    auto file = std::make_unique<BufferedFile>(descriptor);
    const auto bytes = Pattern(1000);
    EXPECT_EQ(file->Write(bytes.data(), 1000), 1000);  // buffered
    EXPECT_FALSE(file->Flush());
    EXPECT_EQ(file->lastError(), ENOSPC);
    EXPECT_EQ(file->Write(Pattern(70000).data(), 70000), -1);
    EXPECT_FALSE(file->Close());
}

}  // namespace
}  // namespace qv
