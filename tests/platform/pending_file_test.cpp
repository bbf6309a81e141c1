#include "platform/pending_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/file_errors.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void Write(PendingFile& pending, const std::string& text) {
    ASSERT_EQ(pending.file().Write(text.data(), static_cast<int32_t>(text.size())),
              static_cast<int32_t>(text.size()));
}

std::vector<std::string> Names(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PendingFile, CommitReplacesTheTargetAndAbandonLeavesIt) {
    test::TempDir dir;
    dir.WriteFile("clip.QV", Bytes("old"));
    {
        PendingOpen created = PendingFile::TryCreate(dir.Path("clip.QV"), dir.Path("clip.tm"));
        ASSERT_EQ(created.status, OpenStatus::Opened);
        Write(*created.file, "new contents");
        EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("old"));  // nothing changes before the commit
        ASSERT_TRUE(created.file->Commit().ok());
    }
    EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("new contents"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"clip.QV"});

    // Abandoned explicitly, or by going out of scope uncommitted.
    for (const bool explicitly : {true, false}) {
        PendingOpen created = PendingFile::TryCreate(dir.Path("clip.QV"), dir.Path("clip.tm"));
        ASSERT_EQ(created.status, OpenStatus::Opened);
        Write(*created.file, "never seen");
        if (explicitly)
            created.file->Abandon();
        else
            created.file.reset();
        EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("new contents"));
        EXPECT_EQ(Names(dir), std::vector<std::string>{"clip.QV"});
    }
}

TEST(PendingFile, AFailedWriteIsReportedAtCommitAndTheTargetStays) {
    test::TempDir dir;
    dir.WriteFile("clip.QV", Bytes("old"));
    PendingOpen created = PendingFile::TryCreate(dir.Path("clip.QV"), dir.Path("clip.tm"));
    ASSERT_EQ(created.status, OpenStatus::Opened);
    // A file of its own for the descriptor, read-only: the writes fail.
    const int readOnly = ::open(created.file->temporaryPath().c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ASSERT_GE(::dup2(readOnly, created.file->file().descriptor()), 0);
    ::close(readOnly);
    Write(*created.file, "kept in the buffer until the commit flushes it");
    const CommitResult committed = created.file->Commit();
    EXPECT_EQ(committed.failed, CommitResult::Step::Write);
    EXPECT_NE(committed.error, 0);
    created.file.reset();
    EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("old"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"clip.QV"});
}

// A rename into place replaces the target, finds a missing source, or fails
// with the errno of its last attempt and leaves the source where it was.
TEST(PendingFile, RenameIntoPlaceAnswersWithItsOutcome) {
    test::TempDir dir;
    dir.WriteFile("clip.QV", Bytes("old"));
    dir.WriteFile("clip.tm", Bytes("new"));
    EXPECT_EQ(RenameIntoPlace(dir.Path("clip.tm"), dir.Path("clip.QV")).outcome,
              RenameOutcome::Renamed);
    EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("new"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"clip.QV"});
    EXPECT_EQ(RenameIntoPlace(dir.Path("clip.tm"), dir.Path("clip.QV")).outcome,
              RenameOutcome::SourceMissing);

    // A file cannot be renamed over a folder that holds something.
    dir.WriteFile("take.tm", Bytes("take"));
    std::filesystem::create_directory(dir.Path("take.QV"));
    dir.WriteFile("take.QV/inside", Bytes("inside"));
    const RenameResult failed = RenameIntoPlace(dir.Path("take.tm"), dir.Path("take.QV"));
    EXPECT_EQ(failed.outcome, RenameOutcome::Failed);
    EXPECT_EQ(failed.error, EISDIR);
    EXPECT_EQ(dir.ReadFile("take.tm"), Bytes("take"));
}

// What is found at the pending name before the writer comes.
struct Planted {
    const char* name;
    std::function<void(const test::TempDir&)> plant;
    OpenStatus status;
};

TEST(PendingFile, AnEntryAtThePendingNameIsNeverWrittenThrough) {
    const Planted cases[] = {
        {"a symbolic link",
         [](const test::TempDir& dir) {
             ASSERT_EQ(::symlink("victim", dir.Path("x.tm").c_str()), 0);
         },
         OpenStatus::Failed},
        {"a dangling symbolic link",
         [](const test::TempDir& dir) {
             ASSERT_EQ(::symlink("nothing", dir.Path("x.tm").c_str()), 0);
         },
         OpenStatus::Failed},
        {"a folder",
         [](const test::TempDir& dir) { std::filesystem::create_directory(dir.Path("x.tm")); },
         OpenStatus::Failed},
        {"a named pipe",
         [](const test::TempDir& dir) { ASSERT_EQ(::mkfifo(dir.Path("x.tm").c_str(), 0600), 0); },
         OpenStatus::Failed},
        // A hard link is a regular file nobody holds: the name is removed and
        // made afresh, the file it shared stays as it was.
        {"a hard link",
         [](const test::TempDir& dir) {
             ASSERT_EQ(::link(dir.Path("victim").c_str(), dir.Path("x.tm").c_str()), 0);
         },
         OpenStatus::Opened},
        {"a file left by a writer that died",
         [](const test::TempDir& dir) { dir.WriteFile("x.tm", Bytes("half a clip")); },
         OpenStatus::Opened},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.WriteFile("victim", Bytes("not yours"));
        dir.WriteFile("x.QV", Bytes("old"));
        c.plant(dir);
        PendingOpen created = PendingFile::TryCreate(dir.Path("x.QV"), dir.Path("x.tm"));
        EXPECT_EQ(created.status, c.status);
        if (created.file) {
            Write(*created.file, "new");
            EXPECT_TRUE(created.file->Commit().ok());
        }
        EXPECT_EQ(dir.ReadFile("victim"), Bytes("not yours"));
        EXPECT_EQ(dir.ReadFile("x.QV"), Bytes(c.status == OpenStatus::Opened ? "new" : "old"));
        EXPECT_FALSE(std::filesystem::is_symlink(dir.Path("x.QV")));
    }
}

TEST(PendingFile, ANameAnotherWriterHoldsIsBusyUntilItIsGone) {
    test::TempDir dir;
    PendingOpen first = PendingFile::TryCreate(dir.Path("job.mas"), dir.Path("tm00012.tmp"));
    ASSERT_EQ(first.status, OpenStatus::Opened);
    Write(*first.file, "first");
    PendingOpen second = PendingFile::TryCreate(dir.Path("job.mas"), dir.Path("tm00012.tmp"));
    EXPECT_EQ(second.status, OpenStatus::Busy);
    ASSERT_TRUE(first.file->Commit().ok());
    EXPECT_EQ(dir.ReadFile("job.mas"), Bytes("first"));

    second = PendingFile::TryCreate(dir.Path("job.mas"), dir.Path("tm00012.tmp"));
    ASSERT_EQ(second.status, OpenStatus::Opened);
    Write(*second.file, "second");
    ASSERT_TRUE(second.file->Commit().ok());
    EXPECT_EQ(dir.ReadFile("job.mas"), Bytes("second"));
}

TEST(PendingFile, NamesBesideTheTargetAreNewEachTime) {
    test::TempDir dir;
    auto first = PendingFile::CreateBeside(dir.Path("encoder.ini"));
    auto second = PendingFile::CreateBeside(dir.Path("encoder.ini"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->temporaryPath(), second->temporaryPath());
    EXPECT_EQ(first->temporaryPath().rfind(dir.Path("encoder.ini."), 0), 0u);
    Write(*first, "a");
    Write(*second, "b");
    ASSERT_TRUE(first->Commit().ok());
    ASSERT_TRUE(second->Commit().ok());
    EXPECT_EQ(dir.ReadFile("encoder.ini"), Bytes("b"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"encoder.ini"});

    int error = 0;
    EXPECT_EQ(PendingFile::CreateBeside(dir.Path("no folder/encoder.ini"), &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(PendingFile, CommitAsNewNeverReplacesAFile) {
    test::TempDir dir;
    dir.WriteFile("there", Bytes("first"));
    for (const char* name : {"there", "new"}) {
        auto pending = PendingFile::CreateBeside(dir.Path(name));
        ASSERT_TRUE(pending);
        Write(*pending, "copy");
        const CommitResult committed = pending->CommitAsNew();
        EXPECT_EQ(committed.ok(), std::string(name) == "new") << name;
        EXPECT_EQ(committed.error, std::string(name) == "new" ? 0 : EEXIST) << name;
    }
    EXPECT_EQ(dir.ReadFile("there"), Bytes("first"));
    EXPECT_EQ(dir.ReadFile("new"), Bytes("copy"));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"new", "there"}));
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(PendingFile, AReplacementKeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
    struct Case {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    // Read-only files too: the tests run as root, who may write them.
    const Case cases[] = {{0600, 0, 0}, {0640, 0, 65534}, {0444, 65534, 65534}, {02750, 65534, 0}};
    for (const bool beside : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " " << c.owner
                                            << ":" << c.group << (beside ? " beside" : ""));
            test::TempDir dir;
            dir.WriteFile("clip.QV", Bytes("old"));
            ASSERT_EQ(::chown(dir.Path("clip.QV").c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(dir.Path("clip.QV").c_str(), c.mode), 0);
            std::unique_ptr<PendingFile> pending =
                beside ? PendingFile::CreateBeside(dir.Path("clip.QV"))
                       : PendingFile::TryCreate(dir.Path("clip.QV"), dir.Path("clip.tm")).file;
            ASSERT_TRUE(pending);
            Write(*pending, "new");
            ASSERT_TRUE(pending->Commit().ok());
            const struct stat info = StatOf(dir.Path("clip.QV"));
            EXPECT_EQ(info.st_mode & 07777, c.mode);
            EXPECT_EQ(info.st_uid, c.owner);
            EXPECT_EQ(info.st_gid, c.group);
            EXPECT_EQ(dir.ReadFile("clip.QV"), Bytes("new"));
        }
    }
    // A new name gets the usual mode, and so does a link that is replaced.
    test::TempDir dir;
    dir.WriteFile("private", Bytes("not yours"));
    ASSERT_EQ(::chmod(dir.Path("private").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("private", dir.Path("link").c_str()), 0);
    const mode_t mask = ::umask(022);
    auto usual = PendingFile::CreateBeside(dir.Path("usual"));
    auto link = PendingFile::CreateBeside(dir.Path("link"));
    ::umask(mask);
    ASSERT_TRUE(usual && link);
    ASSERT_TRUE(usual->Commit().ok());
    ASSERT_TRUE(link->Commit().ok());
    EXPECT_EQ(StatOf(dir.Path("usual")).st_mode & 0777, 0644u);
    EXPECT_EQ(StatOf(dir.Path("link")).st_mode & 0777, 0644u);
    EXPECT_EQ(dir.ReadFile("private"), Bytes("not yours"));
}

TEST(PendingFile, ATargetThatIsNoRegularFileIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> plant;
        int error;
    };
    const Case cases[] = {
        {"a named pipe",
         [](const test::TempDir& dir) { ASSERT_EQ(::mkfifo(dir.Path("out").c_str(), 0600), 0); },
         IsAFifo},
        {"a link to a named pipe",
         [](const test::TempDir& dir) {
             ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
             ASSERT_EQ(::symlink("pipe", dir.Path("out").c_str()), 0);
         },
         IsAFifo},
        {"a link to a device",
         [](const test::TempDir& dir) {
             ASSERT_EQ(::symlink("/dev/null", dir.Path("out").c_str()), 0);
         },
         IsADevice},
        {"a folder",
         [](const test::TempDir& dir) { std::filesystem::create_directory(dir.Path("out")); },
         EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        c.plant(dir);
        const std::vector<std::string> before = Names(dir);
        const PendingOpen tried = PendingFile::TryCreate(dir.Path("out"), dir.Path("out.tm"));
        EXPECT_EQ(tried.status, OpenStatus::Failed);
        EXPECT_EQ(tried.error, c.error);
        int error = 0;
        EXPECT_EQ(PendingFile::CreateBeside(dir.Path("out"), &error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Names(dir), before);
    }
}

TEST(PendingFile, AStreamGetsTheContentsOnlyOnCommit) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    // Read-write, so that the writer's open does not wait for a reader.
    const int reader = ::open(dir.Path("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto pending = PendingFile::ForStream(dir.Path("pipe"));
    ASSERT_TRUE(pending);
    Write(*pending, "header placeholder, then frames");
    ASSERT_EQ(pending->file().Seek(0, SeekOrigin::Begin), 0);
    Write(*pending, "HEADER");
    char got[64] = {};
    EXPECT_LT(::read(reader, got, sizeof got), 0);  // nothing yet
    ASSERT_TRUE(pending->Commit().ok());
    const ssize_t count = ::read(reader, got, sizeof got);
    EXPECT_EQ(std::string(got, count > 0 ? static_cast<std::size_t>(count) : 0),
              "HEADER placeholder, then frames");
    ::close(reader);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"pipe"});
}

}  // namespace
}  // namespace qv
