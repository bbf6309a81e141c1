// qv run and qv batch: the batch run of a master file without a window.
//   run INPUT [DESCRIPTION-FILE]   one file through the automatic master file
//   run JOB.mas                    the batch of a master file
//   batch [--jobs N] JOB.mas       N processes working through one master file
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "batch/encode_command.h"
#include "batch/master_file.h"
#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/command_parser.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/library_chatter.h"
#include "cli/run_summary.h"
#include "cli/said_once.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "platform/paths.h"

namespace qv::cli {

namespace {

struct RunOptions {
    std::string input;
    std::string descriptionFile;
    int jobs = 1;
    int waitSeconds = 300;
    std::string masterPath;
};

// What one process's batch run did, as a worker hands it to qv batch: a plain
// record smaller than PIPE_BUF.
struct BatchCounts {
    int32_t written = 0;
    int32_t failed = 0;
    int32_t stopped = 0;  // 1 when Ctrl+C stopped a file in work
    int32_t holds = 0;    // how often the master file was held
    // What the run could not do (BatchRunEnd): started is 0 when the master
    // file could not be used at all.
    int32_t started = 1;
    int32_t recordsLeft = 0;
    int32_t unreachable = 0;
    int32_t pendingSeen = 0;  // -1 in a sum before a worker told it
    int32_t error = 0;
    char reason[96] = {};
};

// Counts the holds of the master file into counts.
void CountHolds(AppState& state, BatchCounts& counts) {
    state.FileHeld = [&state, &counts](const std::string& path) {
        counts.holds += path == state.Batch.MasterFilePath;
    };
}

void TakeRunEnd(const BatchRunEnd& end, BatchCounts& counts) {
    counts.started = end.started ? 1 : 0;
    counts.recordsLeft = end.recordsLeft;
    counts.unreachable = end.unreachable;
    counts.pendingSeen = end.pendingSeen;
    counts.error = end.error;
    std::snprintf(counts.reason, sizeof counts.reason, "%s", end.reason.c_str());
}

// Adds what a worker reported to the counts of the whole run; the first
// reason a worker gives is the one told.
void AddCounts(BatchCounts& total, const BatchCounts& counts) {
    total.written += counts.written;
    total.failed += counts.failed;
    total.stopped += counts.stopped;
    total.holds += counts.holds;
    total.recordsLeft += counts.recordsLeft;
    total.unreachable += counts.unreachable;
    // The workers saw the same pending records: the one that looked last saw
    // the fewest.
    if (counts.reason[0] != '\0' && counts.started)
        total.pendingSeen = total.pendingSeen < 0 ? counts.pendingSeen
                                                  : std::min(total.pendingSeen, counts.pendingSeen);
    total.started = total.started && counts.started;
    if (total.reason[0] == '\0' && counts.reason[0] != '\0') {
        std::memcpy(total.reason, counts.reason, sizeof total.reason);
        total.error = counts.error;
    }
}

// Runs the batch of state's master file.
BatchCounts RunBatch(AppState& state, const RunOptions& options) {
    BatchCounts counts;
    CountHolds(state, counts);
    state.Batch.MasterMode = true;
    state.Batch.AutoRunState = AutoRunRunning;
    state.Unreachable.Wait = std::chrono::seconds(options.waitSeconds);
    state.Batch.WorkersHere = options.jobs;
    RunEncodeCommand(state);
    state.FileHeld = nullptr;
    // The file in work when the stop came is pending again, not failed.
    counts.stopped = state.Stop.EncodeAborted && state.Counts.FailedCount > 0 ? 1 : 0;
    counts.written = state.Counts.EncodedCount;
    counts.failed = state.Counts.FailedCount - counts.stopped;
    TakeRunEnd(state.Batch.LastEnd, counts);
    return counts;
}

// Says what a batch run left undone and why: nothing when it did all it could.
void PrintRunEnd(const std::string& masterPath, const BatchCounts& counts) {
    const std::string why =
        counts.error != 0 ? std::string(": ") + std::strerror(counts.error) : "";
    if (!counts.started) {
        std::fprintf(stderr, "qv: %s: %s%s\n", masterPath.c_str(),
                     counts.reason[0] ? counts.reason : "could not be used", why.c_str());
    } else if (counts.reason[0] != '\0') {
        const int32_t left = counts.recordsLeft + counts.pendingSeen;
        std::fprintf(stderr, "qv: %s: %s%s: %d %s not done\n", masterPath.c_str(), counts.reason,
                     why.c_str(), left, left == 1 ? "record" : "records");
    }
    std::fflush(stderr);
}

// With --verbose: how often the master file was held, for the clips written.
void PrintHolds(const std::string& masterPath, const BatchCounts& counts) {
    std::fprintf(stderr, "qv: %s was held %d %s for %d %s\n", masterPath.c_str(), counts.holds,
                 counts.holds == 1 ? "time" : "times", counts.written,
                 counts.written == 1 ? "clip" : "clips");
    std::fflush(stderr);
}

// The outcome of a batch; after Ctrl+C the records still waiting are not done.
RunOutcome BatchOutcome(AppState& state, const BatchCounts& counts) {
    RunOutcome outcome{counts.written, counts.failed, 0, {}};
    if (!ConsoleHost::InterruptRequested() || state.Batch.MasterFilePath.empty())
        return outcome;
    ForEachMasterRecord(state, [&](const MasterRecord& record) {
        if (record.status == StatusPending)
            outcome.notDone.push_back(record.path);
    });
    return outcome;
}

// Ends the hold on the libraries' lines, whose count comes before the summary.
int EndBatch(AppState& state, const BatchCounts& counts, const CommonOptions& common,
             std::chrono::steady_clock::time_point start, LibraryChatter& chatter) {
    chatter.End(common.verbose);
    const std::string masterPath = state.Batch.MasterFilePath;
    const RunOutcome outcome = BatchOutcome(state, counts);
    PrintRunSummary(outcome, start, VerbosityOf(common));
    PrintRunEnd(masterPath, counts);
    if (common.verbose)
        PrintHolds(masterPath, counts);
    const int status = ExitStatusOf(outcome);
    const bool allDone = counts.started && counts.reason[0] == '\0';
    return status == ExitOk && !allDone ? ExitSomeFailed : status;
}

constexpr std::string_view MasterFileRole = "the master file of this run";

// What qv run reads and writes by name: the master file, or the input, its
// clip, the description file and the automatic master file. The inputs of a
// master file's records are not among them: the batch reads them only as it
// claims them, and other processes may add more while it runs.
std::vector<FileOfRun> FilesOfCommandLine(const RunOptions& options) {
    if (options.descriptionFile.empty() && EndsWithIgnoringCase(options.input, ".mas"))
        return {{options.input, MasterFileRole}};
    return {{options.input, "the input being encoded"},
            {ClipPathFor(options.input), "a clip this run writes"},
            {options.descriptionFile, "the description file"},
            {std::string(AutoMasterFileName), MasterFileRole}};
}

int RunCommandLine(const RunOptions& options, const CommonOptions& common) {
    const auto start = std::chrono::steady_clock::now();
    ConsoleHost::CatchInterrupts();
    // Records marked for conversion may make the libraries talk.
    LibraryChatter chatter;
    ConsoleLog log(common.logPath, common.verbose, chatter.console());
    ConsoleRun run(common, log, common.quiet, chatter.console());
    AppState& state = run.state;
    run.StartLog(log, FilesOfCommandLine(options));
    std::vector<std::string> arguments{options.input};
    if (!options.descriptionFile.empty())
        arguments.push_back(options.descriptionFile);
    HandleCommandLine(state, arguments);
    if (state.Batch.MasterFilePath.empty() || !UsableMasterFile(state))
        return ExitSomeFailed;  // the message has been shown
    run.host.SetRunLength(PendingRecordCount(state));
    return EndBatch(state, RunBatch(state, options), common, start, chatter);
}

// One worker of qv batch, in its own process: it writes its counts into report
// and its messages to console.
[[noreturn]] void RunWorker(const RunOptions& options, const CommonOptions& common, ConsoleLog& log,
                            std::FILE* console, LinesSaidOnce& said, int report, bool foundUsable) {
    ConsoleRun run(common, log, true, console);
    run.host.SayOnceAmong(&said);
    run.state.Batch.MasterFilePath = options.masterPath;
    run.state.Batch.FoundUsable = foundUsable;  // by the process that started the workers
    const BatchCounts counts = RunBatch(run.state, options);
    // Smaller than PIPE_BUF: written in one piece, never mixed with another's.
    const bool reported = ::write(report, &counts, sizeof counts) == sizeof counts;
    std::fflush(nullptr);
    const bool allDone =
        counts.failed == 0 && counts.stopped == 0 && counts.started && counts.reason[0] == '\0';
    ::_exit(reported && allDone ? ExitOk : ExitSomeFailed);
}

// Workers of one run each pass over the records whose sources this machine
// cannot see: the records still pending at the end are the ones left, and the
// failures beyond them were counted twice.
void CountPassedOverOnce(AppState& state, BatchCounts& total) {
    if (total.unreachable == 0)
        return;
    int32_t pending = 0;
    const MasterResult read = ForEachMasterRecord(state, [&](const MasterRecord& record) {
        pending += record.status == StatusPending ? 1 : 0;
    });
    if (!read.ok() || pending >= total.unreachable)
        return;
    const int32_t repeated = total.unreachable - pending;
    total.failed -= repeated;
    total.recordsLeft -= repeated;
    total.unreachable = pending;
}

// Sums what the workers reported; false when one ended without a report.
bool CollectWorkerCounts(int report, std::size_t workers, BatchCounts& total) {
    std::size_t reports = 0;
    BatchCounts counts;
    for (;;) {
        const ssize_t got = ::read(report, &counts, sizeof counts);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof counts))
            break;
        AddCounts(total, counts);
        ++reports;
    }
    return reports == workers;
}

int RunWorkers(const RunOptions& options, const CommonOptions& common) {
    const auto start = std::chrono::steady_clock::now();
    ConsoleHost::CatchInterrupts();
    bool found = false;
    {
        ConsoleHost host(stderr, true);
        AppState state(host);
        state.Batch.MasterFilePath = options.masterPath;
        if (!UsableMasterFile(state, found))
            return ExitSomeFailed;
    }
    // Records marked for conversion may make the libraries talk; the workers
    // inherit the hold.
    LibraryChatter chatter;
    // One log for all workers: records are appended whole, so they never mix.
    ConsoleLog log(common.logPath, common.verbose, chatter.console());
    ConsoleRun run(common, log, common.quiet, chatter.console());
    run.StartLog(log, {{options.masterPath, MasterFileRole}});
    run.state.Batch.MasterFilePath = options.masterPath;
    run.state.Batch.FoundUsable = found;
    if (options.jobs == 1) {
        run.host.SetRunLength(PendingRecordCount(run.state));
        return EndBatch(run.state, RunBatch(run.state, options), common, start, chatter);
    }

    int report[2];
    if (::pipe(report) != 0) {
        PrintMessage(chatter.console(), "cannot start the worker processes", {{}, errno, {}});
        return ExitSomeFailed;
    }
    // What one worker said about a source or a wait, the others do not repeat.
    LinesSaidOnce said;
    log.SayOnceAmong(&said);
    std::fflush(nullptr);
    std::vector<pid_t> workers;
    for (int i = 0; i < options.jobs; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            RunWorker(options, common, log, chatter.console(), said, report[1], found);
        }
        if (pid < 0) {
            PrintMessage(chatter.console(), "cannot start a worker process", {{}, errno, {}});
            break;
        }
        workers.push_back(pid);
    }
    ::close(report[1]);
    log.SayOnceAmong(nullptr);
    bool allWell = !workers.empty();
    for (pid_t pid : workers) {
        int workerStatus = 0;
        while (::waitpid(pid, &workerStatus, 0) < 0) {
        }
        if (!WIFEXITED(workerStatus))
            allWell = false;
    }
    BatchCounts total;
    total.pendingSeen = -1;
    allWell = CollectWorkerCounts(report[0], workers.size(), total) && allWell;
    ::close(report[0]);
    total.pendingSeen = std::max(total.pendingSeen, 0);
    CountPassedOverOnce(run.state, total);
    const int status = EndBatch(run.state, total, common, start, chatter);
    return status == ExitOk && !allWell ? ExitSomeFailed : status;
}

void AddWaitOption(CLI::App& command, RunOptions& options) {
    command
        .add_option("--wait", options.waitSeconds,
                    "How long to wait for a master file that cannot be reached, as while its "
                    "server is away (default: 300)")
        ->type_name("SECONDS")
        ->check(NumberBetween(0, 86400));
}

}  // namespace

void AddRunCommands(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand(
        "run", "Encode one input (with an optional description file) or a master file's batch");
    run->add_option("INPUT", options->input, "A master file (JOB.mas) or an input file")
        ->required();
    run->add_option("DESCRIPTION-FILE", options->descriptionFile,
                    "For an input file: up to four lines, the title, author, copyright and "
                    "1 to allow saving");
    AddWaitOption(*run, *options);
    run->callback(
        [options, &context] { context.exitStatus = RunCommandLine(*options, context.options); });

    CLI::App* batch =
        app.add_subcommand("batch", "Work through a master file with one or more processes");
    batch
        ->add_option("--jobs", options->jobs,
                     "How many worker processes share the master file, 1 to 256 (default: 1)")
        ->type_name("N")
        ->check(NumberBetween(1, 256));
    AddWaitOption(*batch, *options);
    batch->add_option("JOB.mas", options->masterPath, "Master file")->required();
    batch->callback(
        [options, &context] { context.exitStatus = RunWorkers(*options, context.options); });
}

}  // namespace qv::cli
