/*
 * Checks the master command, which keeps a queue of files to encode in a master file. The tests
 * run the built tool to add, import, list, delete, reset and repair records, then read the result
 * back through the list command, through ReadMasterContents or as raw bytes. The later tests start
 * several processes on one master file and hold a source open to fix the order in which they meet.
 * In those the order of steps matters: a process must have reported that it waits before the next
 * step is taken.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/shared_open.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// The members are initialised in the order they are declared, so dir has to stay above job, whose
// path is built from it.
class MasterCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Take 1.wav", "b.wav", "c.wav"})
            dir.WriteFile(name, std::vector<uint8_t>(100, 1));
    }
    // The arguments are taken by value because the word "master" is put in front of them. No
    // working directory is passed, so the callers give full paths for the files to be opened.
    test::ToolRun Qv(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "master");
        return test::RunTool(qv, arguments);
    }
    void WriteText(const std::string& name, const std::string& text) {
        dir.WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    test::TempDir dir;
    const std::string qv = test::BuiltTool("qv");
    const std::string job = dir.Path("job.mas");
};

// Follows one master file through its life: created by the first add, changed by delete and reset,
// and removed once no unfinished record is left.
TEST_F(MasterCommand, AddListDeleteAndReset) {
    const std::string take = dir.Path("Take 1.wav"), b = dir.Path("b.wav");
    auto run = Qv({"add", job, take, b, "--title", "News", "--author", "Desk", "--allow-saving",
                   "--type", "3"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const test::MasterContents contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].path, take);
    EXPECT_EQ(contents.records[0].title, "News");
    EXPECT_EQ(contents.records[0].author, "Desk");
    EXPECT_EQ(contents.records[0].copyright, "");
    EXPECT_EQ(contents.records[0].copyByte, 1);
    EXPECT_EQ(contents.records[0].compressionType, 3);

    // One name already queued and one missing file make the status 1, yet c.wav is still added, as
    // the listing below shows.
    run = Qv({"add", job, b, dir.Path("none.wav"), dir.Path("c.wav")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: " + b + ": already queued in " + job + "\nqv: " + dir.Path("none.wav") +
                           ": No such file or directory\n");

    // A record is found by the bare file name. It is marked done and not taken out, so c.wav keeps
    // the number 2 and only list --all still shows number 1.
    run = Qv({"delete", job, "b.wav"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Qv({"list", job});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "0\t" + take + "\n2\t" + dir.Path("c.wav") + "\n");
    run = Qv({"list", "--all", job});
    EXPECT_EQ(run.out, "0\tpending\t" + take + "\n1\tdone\t" + b + "\n2\tpending\t" +
                           dir.Path("c.wav") + "\n");
    run = Qv({"delete", job, "b.wav"});  // already done: nothing to delete
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: " + job + ": no queued file is named b.wav\n");

    // Written directly, since these tests have no command that leaves a record failed or claimed.
    // The paths under /x need not exist, because reset and list work on the records alone.
    dir.WriteFile("job.mas", test::MasterFileBytes(2, {{"/x/a.wav", StatusFailed},
                                                       {"/x/b.wav", StatusDone},
                                                       {"/x/c.wav", StatusClaimed}}));
    run = Qv({"reset", job});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Qv({"list", "--all", job});
    // Reset returns the failed and the claimed record to pending and leaves the finished one as it
    // is.
    EXPECT_EQ(run.out, "0\tpending\t/x/a.wav\n1\tdone\t/x/b.wav\n2\tpending\t/x/c.wav\n");

    // Deleting the last unfinished records finishes the file: it is gone.
    for (const char* name : {"a.wav", "c.wav"})
        EXPECT_EQ(Qv({"delete", job, name}).exitStatus, 0);
    EXPECT_FALSE(dir.Exists("job.mas"));
    run = Qv({"list", job});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: " + job + ": No such file or directory\n");
}

// The tool runs inside dir here, so that relative names have a known starting point.
TEST_F(MasterCommand, RelativePathsAreStoredAbsolute) {
    auto run = test::RunTool(qv, {"master", "add", "jobs/job.mas", "b.wav"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    // The message shows the input as it was typed but the master file by its absolute path.
    EXPECT_EQ(run.err, "qv: b.wav: " + dir.Path("jobs/job.mas") + ": No such file or directory\n");

    std::filesystem::create_directory(dir.Path("jobs"));
    run = test::RunTool(qv, {"master", "add", "./jobs/..//job.mas", "./b.wav"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const auto bytes = dir.ReadFile("job.mas");
    // The root directory starts at byte 15 of the file and ends at a zero byte, which is where
    // this constructor stops reading.
    const std::string rootDir(reinterpret_cast<const char*>(&bytes[15]));
    EXPECT_EQ(rootDir, dir.path() + "/jobs/../");  // ".." is kept: it may follow a link
    EXPECT_EQ(Qv({"list", job}).out, "0\t" + dir.Path("b.wav") + "\n");
}

TEST_F(MasterCommand, ImportReportsMissingSources) {
    WriteText("list.rpt", dir.Path("b.wav") + "\nTitle\nAuthor\nCopyright\n" +
                              dir.Path("gone.wav") + "\n\n\n\n");
    auto run = Qv({"import", job, dir.Path("list.rpt")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: " + dir.Path("gone.wav") + ": cannot be found\n");
    run = Qv({"list", job});
    EXPECT_EQ(run.out, "0\t" + dir.Path("b.wav") + "\n");

    run = Qv({"import", job, dir.Path("none.rpt")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: " + dir.Path("none.rpt") + ": No such file or directory\n");
}

// Every subcommand that opens an existing master file must reject foreign content before it
// writes, since the user may have named the wrong file.
TEST_F(MasterCommand, FileThatIsNotAMasterFileIsRefusedAndKept) {
    WriteText("job.mas", std::string(400, 'x'));
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"add", job, dir.Path("b.wav")},
                                               {"list", job},
                                               {"delete", job, "b.wav"},
                                               {"reset", job}}) {
        const auto run = Qv(arguments);
        EXPECT_EQ(run.exitStatus, 1) << arguments[0];
        EXPECT_EQ(run.err, "qv: " + job + ": Incorrect Master File format.\n") << arguments[0];
    }
    EXPECT_EQ(dir.ReadFile("job.mas"), std::vector<uint8_t>(400, 'x'));
}

// A master file here is a head of 270 bytes followed by records of 1043. Repair may only drop an
// unfinished record at the end; it must not touch a file that is damaged elsewhere.
TEST_F(MasterCommand, RepairCutsAnIncompleteLastRecordOnly) {
    ASSERT_EQ(Qv({"add", job, dir.Path("b.wav"), dir.Path("c.wav")}).exitStatus, 0);
    const auto whole = dir.ReadFile("job.mas");
    auto cut = whole;
    // Two records give 270 + 2 * 1043 = 2356 bytes. Taking off one record and putting back 300
    // leaves 1613, so the second record has only its first 300 bytes.
    cut.resize(whole.size() - 1043 + 300);  // a process died appending the second record
    dir.WriteFile("job.mas", cut);

    auto run = Qv({"list", job});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("Incorrect Master File format."), std::string::npos) << run.err;
    // The error names the repair command only because repair can help in this case; the files
    // further down must not get that hint.
    EXPECT_NE(run.err.find("qv master repair " + job), std::string::npos) << run.err;
    run = Qv({"repair", job});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("removed the 300 bytes"), std::string::npos) << run.err;
    // What remains is the head and the first record, 1313 bytes, unchanged. Running repair again
    // finds a whole file and succeeds without doing anything.
    EXPECT_EQ(dir.ReadFile("job.mas"), std::vector<uint8_t>(whole.begin(), whole.end() - 1043));
    run = Qv({"repair", job});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("nothing to repair"), std::string::npos) << run.err;

    // Not only a cut end: a damaged record before it, or no master file at all.
    auto damaged = cut;
    // This copy still has the cut end as well, so repair has to check the records before it and
    // refuse, rather than cut first.
    damaged[270 + 1031] = 7;  // the first record's status
    for (const auto& bytes : {damaged, std::vector<uint8_t>(400, 'x')}) {
        dir.WriteFile("job.mas", bytes);
        run = Qv({"repair", job});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find("Incorrect Master File format."), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("qv master repair"), std::string::npos) << run.err;
        EXPECT_EQ(dir.ReadFile("job.mas"), bytes);
    }
}

// All of these are refused before the master file is opened, which is why job.mas must not exist
// at the end. The first entry runs the command with no subcommand at all.
TEST_F(MasterCommand, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"add", job},
        {"add", job, dir.Path("b.wav"), "--type", "0"},
        {"add", job, dir.Path("b.wav"), "--title", std::string(257, 't')},
        {"delete", job},
        {"list"},
        {"rename", job},
    };
    for (const auto& arguments : usages)
        EXPECT_EQ(Qv(arguments).exitStatus, 2) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_FALSE(dir.Exists("job.mas"));
}

// Several processes on one master file.
TEST_F(MasterCommand, ProcessHoldingTheFileMakesAnotherWaitAndThenProceed) {
    WriteText("list.rpt", dir.Path("c.wav") + "\nT\nA\nC\n");
    // While the test holds a source, the import holds the master file and waits for it.
    SharedOpen source =
        TryOpenShared(dir.Path("c.wav"), FileAccess::ReadWrite, FileSharing::DenyAll);
    // Without this hold the import would finish at once and there would be nothing to wait for.
    ASSERT_EQ(source.status, OpenStatus::Opened);
    test::ToolProcess import(qv, {"master", "import", job, dir.Path("list.rpt")});
    // This message proves that the import already has the master file and is stuck at the source.
    // Starting the add before seeing it would leave open which process comes first.
    ASSERT_TRUE(
        import.WaitForError("qv: c.wav: is busy now; waiting for the process that holds it\n"));
    test::ToolProcess add(qv, {"master", "add", job, dir.Path("b.wav")});
    ASSERT_TRUE(
        add.WaitForError("qv: job.mas: is busy now; waiting for the process that holds it\n"));

    // The source must be released before the waits below, or the import would never end and the
    // add behind it neither.
    source.file.reset();
    const test::ToolRun imported = import.Wait();
    const test::ToolRun added = add.Wait();
    EXPECT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(added.exitStatus, 0) << added.err;
    const auto run = Qv({"list", job});
    // The numbers show the order: the import, which held the file, wrote record 0 and the waiting
    // add wrote record 1.
    EXPECT_EQ(run.out, "0\t" + dir.Path("c.wav") + "\n1\t" + dir.Path("b.wav") + "\n");
}

// All the processes are started before the first is waited for, so their adds can overlap.
// Whichever comes first creates the master file.
TEST_F(MasterCommand, ConcurrentAddsLoseNothing) {
    constexpr int processes = 8, filesEach = 10;
    std::vector<std::unique_ptr<test::ToolProcess>> adders;
    for (int p = 0; p < processes; ++p) {
        std::vector<std::string> arguments = {"master", "add", job};
        for (int f = 0; f < filesEach; ++f) {
            const std::string name = std::to_string(p) + "_" + std::to_string(f) + ".wav";
            dir.WriteFile(name, {1});
            arguments.push_back(dir.Path(name));
        }
        adders.push_back(std::make_unique<test::ToolProcess>(qv, arguments));
    }
    for (auto& adder : adders) {
        const test::ToolRun run = adder->Wait();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
    }
    const test::MasterContents contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    ASSERT_EQ(contents.records.size(), static_cast<std::size_t>(processes * filesEach));
    std::set<std::string> paths;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        // Two adders that read the same record count would give an index twice. Consecutive
        // indexes and 80 distinct paths together rule out both lost and repeated records.
        EXPECT_EQ(contents.records[i].index, static_cast<int32_t>(i));
        paths.insert(contents.records[i].path);
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(processes * filesEach));
}

// The import is stopped at its second source, after it has passed b.wav. Nothing of it may appear
// in the master file, neither a part of a record nor the entry for b.wav.
TEST_F(MasterCommand, ProcessKilledWhileHoldingTheFileLeavesAValidMasterFile) {
    ASSERT_EQ(Qv({"add", job, dir.Path("Take 1.wav")}).exitStatus, 0);
    WriteText("list.rpt", dir.Path("b.wav") + "\nT\nA\nC\n" + dir.Path("c.wav") + "\nT\nA\nC\n");
    SharedOpen source =
        TryOpenShared(dir.Path("c.wav"), FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(source.status, OpenStatus::Opened);
    test::ToolProcess import(qv, {"master", "import", job, dir.Path("list.rpt")});
    ASSERT_TRUE(import.WaitForError("qv: c.wav: is busy now; waiting"));
    import.Kill();  // mid-import, holding the master file with deny all
    // The source is released only after the kill; the other way round the import could go on and
    // finish before it is stopped.
    source.file.reset();

    const auto added = Qv({"add", job, dir.Path("c.wav")});
    EXPECT_EQ(added.exitStatus, 0) << added.err;
    EXPECT_EQ(added.err, "");  // the dead process holds nothing
    const auto run = Qv({"list", "--all", job});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The new record directly follows the one from before the import, with no gap in the numbers.
    EXPECT_EQ(run.out, "0\tpending\t" + dir.Path("Take 1.wav") + "\n1\tpending\t" +
                           dir.Path("c.wav") + "\n");
}

}  // namespace
}  // namespace qv
