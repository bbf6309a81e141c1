#include "platform/shared_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

struct Mode {
    FileAccess access;
    FileSharing sharing;
    const char* name;
};

constexpr Mode ReadShared{FileAccess::Read, FileSharing::DenyNone, "read, deny nothing"};
constexpr Mode ReadDenyWrite{FileAccess::Read, FileSharing::DenyWrite, "read, deny write"};
constexpr Mode WriteDenyWrite{FileAccess::ReadWrite, FileSharing::DenyWrite,
                              "read-write, deny write"};
constexpr Mode WriteDenyAll{FileAccess::ReadWrite, FileSharing::DenyAll, "read-write, deny all"};
constexpr Mode AppendDenyAll{FileAccess::AppendCreate, FileSharing::DenyAll, "append, deny all"};

TEST(SharedOpen, ConflictsFollowTheSharingModes) {
    struct Case {
        Mode first, second;
        bool secondOpens;
    };
    const Case cases[] = {
        {ReadShared, ReadShared, true},         {ReadShared, WriteDenyWrite, true},
        {ReadShared, WriteDenyAll, false},      {ReadDenyWrite, ReadDenyWrite, true},
        {ReadDenyWrite, WriteDenyWrite, false}, {WriteDenyWrite, ReadShared, true},
        {WriteDenyWrite, ReadDenyWrite, false}, {WriteDenyWrite, WriteDenyWrite, false},
        {WriteDenyAll, ReadShared, false},      {AppendDenyAll, ReadDenyWrite, false},
    };
    test::TempDir dir;
    dir.WriteFile("job.mas", {1, 2, 3});
    const std::string path = dir.Path("job.mas");
    for (const Case& c : cases) {
        SharedOpen first = TryOpenShared(path, c.first.access, c.first.sharing);
        ASSERT_EQ(first.status, OpenStatus::Opened) << c.first.name;
        SharedOpen second = TryOpenShared(path, c.second.access, c.second.sharing);
        EXPECT_EQ(second.status, c.secondOpens ? OpenStatus::Opened : OpenStatus::Busy)
            << c.first.name << " then " << c.second.name;
        first.file.reset();
        if (!c.secondOpens) {
            EXPECT_EQ(TryOpenShared(path, c.second.access, c.second.sharing).status,
                      OpenStatus::Opened)
                << "after closing " << c.first.name;
        }
    }
}

TEST(SharedOpen, MissingFilesFailAtOnceAndCreationWorks) {
    test::TempDir dir;
    const SharedOpen missing =
        TryOpenShared(dir.Path("none.mas"), FileAccess::Read, FileSharing::DenyNone);
    EXPECT_EQ(missing.status, OpenStatus::Failed);
    EXPECT_EQ(missing.error, ENOENT);

    SharedOpen created =
        TryOpenShared(dir.Path("new.mas"), FileAccess::AppendCreate, FileSharing::DenyAll);
    ASSERT_EQ(created.status, OpenStatus::Opened);
    const uint8_t byte = 7;
    ASSERT_EQ(created.file->Write(&byte, 1), 1);
    ASSERT_TRUE(created.file->Close());
    SharedOpen appended =
        TryOpenShared(dir.Path("new.mas"), FileAccess::AppendCreate, FileSharing::DenyAll);
    ASSERT_EQ(appended.status, OpenStatus::Opened);
    ASSERT_EQ(appended.file->Write(&byte, 1), 1);
    ASSERT_TRUE(appended.file->Close());
    EXPECT_EQ(dir.ReadFile("new.mas"), (std::vector<uint8_t>{7, 7}));
}

TEST(SharedOpen, TruncationWaitsForTheLock) {
    test::TempDir dir;
    dir.WriteFile("tm00012.tmp", {1, 2, 3, 4});
    const std::string path = dir.Path("tm00012.tmp");
    SharedOpen reader = TryOpenShared(path, FileAccess::Read, FileSharing::DenyNone);
    ASSERT_EQ(reader.status, OpenStatus::Opened);
    EXPECT_EQ(TryOpenShared(path, FileAccess::CreateTruncate, FileSharing::DenyAll).status,
              OpenStatus::Busy);
    EXPECT_EQ(dir.ReadFile("tm00012.tmp").size(), 4u);  // a refused open truncates nothing
    reader.file.reset();
    EXPECT_EQ(TryOpenShared(path, FileAccess::CreateTruncate, FileSharing::DenyAll).status,
              OpenStatus::Opened);
    EXPECT_TRUE(dir.ReadFile("tm00012.tmp").empty());
}

TEST(SharedOpen, LocksFollowTheFileThePathNamesAndLinksCanBeRefused) {
    test::TempDir dir;
    dir.WriteFile("job.mas", {1});
    dir.WriteFile("new.mas", {2});
    const std::string path = dir.Path("job.mas");
    SharedOpen old = TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(old.status, OpenStatus::Opened);
    ASSERT_EQ(std::rename(dir.Path("new.mas").c_str(), path.c_str()), 0);
    // The lock held on the replaced file does not hold the file now at the path.
    SharedOpen current = TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(current.status, OpenStatus::Opened);
    uint8_t byte = 0;
    EXPECT_EQ(current.file->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 2);

    ASSERT_EQ(::symlink(path.c_str(), dir.Path("link.tmp").c_str()), 0);
    const SharedOpen refused = TryOpenShared(dir.Path("link.tmp"), FileAccess::CreateTruncate,
                                             FileSharing::DenyAll, FollowLinks::No);
    EXPECT_EQ(refused.status, OpenStatus::Failed);
    EXPECT_EQ(refused.error, ELOOP);
}

}  // namespace
}  // namespace qv
