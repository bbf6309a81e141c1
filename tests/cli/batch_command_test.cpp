// qv run and qv batch as real processes: several workers on one master file,
// a worker killed mid-run, and the command-line run of one file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

constexpr int TestPluginType = 5;  // the "good" test plug-in, which logs its calls

// A folder with its own copy of qv and the logging test plug-in beside it, and a
// master file of small sources encoded with that plug-in.
class BatchProcesses : public ::testing::Test {
protected:
    BatchProcesses() {
        std::filesystem::copy_file(test::BuiltTool("qv"), dir.Path("qv"));
        test::InstallTestPlugin(dir, "good");
        std::filesystem::create_directory(dir.Path("src"));
        setenv("QV_TEST_PLUGIN_LOG", dir.Path("calls.log").c_str(), 1);
    }
    ~BatchProcesses() override { unsetenv("QV_TEST_PLUGIN_LOG"); }

    void QueueSources(int count) {
        test::ScriptedHost host;
        AppState state(host);
        state.Batch.MasterFilePath = dir.Path("job.mas");
        state.Entered.CompressionType = TestPluginType;
        for (int i = 0; i < count; ++i) {
            const std::string name = "src/s" + std::to_string(i) + ".pcm";
            dir.WriteFile(name, std::vector<uint8_t>(40, static_cast<uint8_t>(i)));
            ASSERT_EQ(AddMasterRecord(state, dir.Path(name)).outcome, AddOutcome::Added);
        }
    }

    // How many clips the plug-in began: one InitEncoder per encoded source.
    int ClipsBegun() const {
        std::ifstream log(dir.Path("calls.log"));
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line == "InitEncoder";
        return count;
    }

    int ClipsOnDisk() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path("src")))
            count += entry.path().extension() == ".QV";
        return count;
    }

    // True for a worker that ended done. A worker that starts only once the
    // others have finished the queue finds the master file compacted away,
    // which it cannot tell from a wrong name: it ends with status 1 and has
    // encoded nothing, and anything else fails the test.
    static bool DoneOrStartedTooLate(const test::ToolRun& run) {
        if (run.exitStatus == 0)
            return true;
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find("0 clips written"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("could not be opened: No such file or directory"), std::string::npos)
            << run.err;
        return false;
    }

    test::ToolRun RunQv(const std::vector<std::string>& arguments) {
        return test::RunTool(dir.Path("qv"), arguments);
    }

    test::TempDir dir;
};

TEST_F(BatchProcesses, EightWorkersEncodeEverySourceExactlyOnce) {
    QueueSources(300);
    {
        std::vector<std::unique_ptr<test::ToolProcess>> workers;
        for (int i = 0; i < 8; ++i) {
            workers.push_back(std::make_unique<test::ToolProcess>(
                dir.Path("qv"), std::vector<std::string>{"--quiet", "batch", dir.Path("job.mas")}));
        }
        int workersDone = 0;
        for (auto& worker : workers)
            workersDone += DoneOrStartedTooLate(worker->Wait());
        EXPECT_GT(workersDone, 0);
    }
    EXPECT_EQ(ClipsOnDisk(), 300);
    EXPECT_EQ(ClipsBegun(), 300);
    EXPECT_FALSE(dir.Exists("job.mas"));
    // What a worker that came too late sees.
    EXPECT_FALSE(DoneOrStartedTooLate(RunQv({"--quiet", "batch", dir.Path("job.mas")})));

    // The same with one process and eight workers of its own.
    std::filesystem::remove(dir.Path("calls.log"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("src"))) {
        if (entry.path().extension() == ".QV")
            std::filesystem::remove(entry.path());
    }
    {
        test::ScriptedHost host;
        AppState state(host);
        state.Batch.MasterFilePath = dir.Path("job.mas");
        state.Entered.CompressionType = TestPluginType;
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(
                AddMasterRecord(state, dir.Path("src/s" + std::to_string(i) + ".pcm")).outcome,
                AddOutcome::Added);
    }
    const auto run = test::RunTool(dir.Path("qv"), {"batch", "--jobs", "8", dir.Path("job.mas")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The workers' counts add up in the one summary line, and it is the only
    // line: their brief waits for one another's hold on the master file are
    // routine and go untold.
    EXPECT_EQ(run.err.rfind("qv: 300 clips written, 0 failed, 0 skipped in ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ClipsOnDisk(), 300);
    EXPECT_EQ(ClipsBegun(), 300);
    EXPECT_FALSE(dir.Exists("job.mas"));
}

// Every source has its record in the master file or its clip on disk.
void ExpectNoRecordVanished(const test::TempDir& dir, int sources) {
    std::set<std::string> queued;
    if (dir.Exists("job.mas")) {
        for (const auto& record : test::ReadMasterContents(dir.ReadFile("job.mas")).records)
            queued.insert(record.path);
    }
    for (int i = 0; i < sources; ++i) {
        const std::string name = "src/s" + std::to_string(i);
        EXPECT_TRUE(queued.count(dir.Path(name + ".pcm")) || dir.Exists(name + ".QV")) << name;
    }
}

TEST_F(BatchProcesses, WorkersKilledFiftyTimesLoseNoRecord) {
    // Each clip takes a millisecond or more, and there are far more sources than
    // fifty short runs get through, however the test is scheduled.
    constexpr int Sources = 2000;
    setenv("QV_TEST_PLUGIN_SLEEP_US", "1000", 1);
    QueueSources(Sources);
    const unsigned seed = 20261222;
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Kill a worker at 50 moments, each once it has begun a few more clips.
    int kills = 0;
    for (int round = 0; round < 50 && dir.Exists("job.mas"); ++round) {
        const int begunBefore = ClipsBegun();
        test::ToolProcess worker(dir.Path("qv"), {"--quiet", "batch", dir.Path("job.mas")});
        const int wanted = begunBefore + 1 + static_cast<int>(random() % 4);
        for (int polls = 0; polls < 2000 && ClipsBegun() < wanted; ++polls)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        worker.Kill();
        ++kills;
        ExpectNoRecordVanished(dir, Sources);  // also fails when the file is torn
    }
    EXPECT_EQ(kills, 50);  // all fifty came before the end
    unsetenv("QV_TEST_PLUGIN_SLEEP_US");
    // Another worker finishes every record that no killed worker had claimed;
    // after a reset, the claimed ones too.
    EXPECT_EQ(RunQv({"--quiet", "batch", dir.Path("job.mas")}).exitStatus, 0);
    if (dir.Exists("job.mas")) {
        for (const auto& record : test::ReadMasterContents(dir.ReadFile("job.mas")).records)
            EXPECT_TRUE(record.status == StatusDone || record.status == StatusClaimed);
        EXPECT_EQ(RunQv({"master", "reset", dir.Path("job.mas")}).exitStatus, 0);
        EXPECT_EQ(RunQv({"--quiet", "batch", dir.Path("job.mas")}).exitStatus, 0);
    }
    EXPECT_FALSE(dir.Exists("job.mas"));
    EXPECT_EQ(ClipsOnDisk(), Sources);
}

TEST_F(BatchProcesses, RunEncodesOneFileThroughTheAutomaticMasterFile) {
    dir.WriteFile("voice.pcm", std::vector<uint8_t>(80, 3));
    dir.WriteFile("voice.txt", {'M', 'y', ' ', 't', 'i', 't', 'l', 'e', '\r', '\n'});
    std::ofstream(dir.Path("encoder.ini")) << "[Defaulf Settings]\nCompressionType=5\n";
    const auto run = test::RunTool(dir.Path("qv"), {"run", "voice.pcm", "voice.txt"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(dir.Exists("voice.QV"));
    EXPECT_FALSE(dir.Exists("~auto.mas"));
    const auto info = test::RunTool(dir.Path("qv"), {"info", dir.Path("voice.QV")});
    EXPECT_NE(info.out.find("title: My title\n"), std::string::npos) << info.out;

    const auto wrong = test::RunTool(dir.Path("qv"), {"run", "missing.pcm"}, dir.path());
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_NE(wrong.err.find("qv: missing.pcm: cannot be encoded: No such file or directory\n"),
              std::string::npos)
        << wrong.err;
}

TEST_F(BatchProcesses, FileThatIsNotAMasterFileIsNamedNotRun) {
    QueueSources(2);
    auto bytes = dir.ReadFile("job.mas");
    bytes.resize(bytes.size() - 100);  // the last record cut short
    dir.WriteFile("job.mas", bytes);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"batch", dir.Path("job.mas")},
                                               {"batch", "--jobs", "3", dir.Path("job.mas")},
                                               {"run", dir.Path("job.mas")}}) {
        const auto run = RunQv(arguments);
        EXPECT_EQ(run.exitStatus, 1) << arguments[1];
        EXPECT_NE(run.err.find("Incorrect Master File format."), std::string::npos) << run.err;
    }
    EXPECT_EQ(ClipsBegun(), 0);
    EXPECT_EQ(dir.ReadFile("job.mas"), bytes);
}

// qv batch and qv run exit 0 only when nothing is left that they could have
// done; otherwise 1, with the master file, the reason and the records left.
TEST_F(BatchProcesses, RunsThatLeaveWorkEndWithStatusOneAndTheReason) {
    std::filesystem::create_directories(dir.Path("jobs"));
    {
        // Records whose sources are in a folder this machine does not have.
        test::ScriptedHost host;
        AppState state(host);
        state.Batch.MasterFilePath = dir.Path("jobs/away.mas");
        for (int i = 0; i < 3; ++i)
            dir.WriteFile("src/a" + std::to_string(i) + ".pcm", std::vector<uint8_t>(40, 1));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(
                AddMasterRecord(state, dir.Path("src/a" + std::to_string(i) + ".pcm")).outcome,
                AddOutcome::Added);
        std::filesystem::rename(dir.Path("src"), dir.Path("src-elsewhere"));
    }
    dir.WriteFile("jobs/finished.mas",
                  test::MasterFileBytes(3, test::NumberedRecords(3, StatusDone)));
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string said;  // a line of standard error
    };
    const std::string away = dir.Path("jobs/away.mas");
    const std::vector<Case> cases = {
        {{"batch", "/nonexistent/job.mas"},
         1,
         "qv: /nonexistent/job.mas: could not be opened: No such file or directory\n"},
        {{"run", dir.Path("nope.mas")},
         1,
         "qv: " + dir.Path("nope.mas") + ": could not be opened: No such file or directory\n"},
        {{"batch", "--jobs", "3", dir.Path("nope.mas")},
         1,
         "qv: " + dir.Path("nope.mas") + ": could not be opened: No such file or directory\n"},
        {{"batch", away},
         1,
         "qv: " + away + ": sources not reachable from this machine: 3 records not done\n"},
        {{"batch", "--jobs", "2", away},
         1,
         "qv: " + away + ": sources not reachable from this machine: 3 records not done\n"},
        {{"batch", dir.Path("jobs/finished.mas")},
         0,
         "qv: 0 clips written, 0 failed, 0 skipped in "},
    };
    for (const Case& c : cases) {
        const auto run = RunQv(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_FALSE(dir.Exists("jobs/finished.mas"));  // nothing left in it: compacted away
    const auto away_contents = test::ReadMasterContents(dir.ReadFile("jobs/away.mas"));
    EXPECT_EQ(test::StatusesOf(away_contents), std::vector<int32_t>(3, StatusPending));
    const auto run = RunQv({"batch", away});
    EXPECT_NE(run.err.find("qv: " + dir.Path("src/a0.pcm") +
                           ": not reachable from this machine: No such file or directory\n"),
              std::string::npos)
        << run.err;
    // Workers that each pass over the same records say so once between them.
    const auto workers = RunQv({"batch", "--jobs", "4", away});
    for (int i = 0; i < 3; ++i) {
        const std::string line = "qv: " + dir.Path("src/a" + std::to_string(i) + ".pcm") +
                                 ": not reachable from this machine: ";
        std::size_t said = 0;
        for (auto at = workers.err.find(line); at != std::string::npos;
             at = workers.err.find(line, at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << workers.err;
    }
    // Once the machine sees the folder, the queue is done.
    std::filesystem::rename(dir.Path("src-elsewhere"), dir.Path("src"));
    EXPECT_EQ(RunQv({"--quiet", "batch", away}).exitStatus, 0);
    EXPECT_FALSE(dir.Exists("jobs/away.mas"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dir.Exists("src/a" + std::to_string(i) + ".QV"));
}

// A source folder that the user running the batch may not read: its records
// are not dropped as vanished sources, they stay pending.
TEST_F(BatchProcesses, SourceFolderTheUserCannotReadIsNotReachable) {
    ::chmod(dir.path().c_str(), 0755);
    std::filesystem::create_directories(dir.Path("jobs"));
    ::chmod(dir.Path("jobs").c_str(), 0777);
    {
        test::ScriptedHost host;
        AppState state(host);
        state.Batch.MasterFilePath = dir.Path("jobs/job.mas");
        dir.WriteFile("src/a.pcm", std::vector<uint8_t>(40, 1));
        ASSERT_EQ(AddMasterRecord(state, dir.Path("src/a.pcm")).outcome, AddOutcome::Added);
    }
    ::chmod(dir.Path("jobs/job.mas").c_str(), 0666);
    ::chmod(dir.Path("src").c_str(), 0700);  // root's alone
    const auto run = test::RunTool("/usr/bin/setpriv",
                                   {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                    test::BuiltTool("qv"), "batch", dir.Path("jobs/job.mas")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("qv: " + dir.Path("src/a.pcm") +
                           ": not reachable from this machine: Permission denied\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::StatusesOf(test::ReadMasterContents(dir.ReadFile("jobs/job.mas"))),
              std::vector<int32_t>{StatusPending});
}

// With --verbose, qv batch says how often the master file was held, for the
// clips written: once a batch, and the compaction.
TEST_F(BatchProcesses, VerboseRunCountsTheHoldsOfTheMasterFile) {
    QueueSources(25);
    const auto run = RunQv({"-v", "--quiet", "batch", dir.Path("job.mas")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("qv: " + dir.Path("job.mas") + " was held 5 times for 25 clips\n"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace qv
