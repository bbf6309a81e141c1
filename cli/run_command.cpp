// qv run and qv batch: the batch run of a master file without a window.
//   run INPUT [DESCRIPTION-FILE]   one file through the automatic master file
//   run JOB.mas                    the batch of a master file
//   batch [--jobs N] JOB.mas       N processes working through one master file
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "batch/encode_command.h"
#include "batch/master_file.h"
#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/command_parser.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/run_summary.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "platform/paths.h"

namespace qv::cli {

namespace {

struct RunOptions {
    std::string input;
    std::string descriptionFile;
    int jobs = 1;
    std::string masterPath;
};

// What one process's batch run did, as a worker hands it to qv batch.
struct BatchCounts {
    int32_t written = 0;
    int32_t failed = 0;
    int32_t stopped = 0;  // 1 when Ctrl+C stopped a file in work
};

// The records waiting in state's master file, for the progress bar's count.
int PendingRecords(AppState& state) {
    int pending = 0;
    ForEachMasterRecord(state, [&](const MasterRecord& record) {
        pending += record.status == StatusPending ? 1 : 0;
    });
    return pending;
}

// Runs the batch of state's master file.
BatchCounts RunBatch(AppState& state) {
    state.MasterMode = 1;
    state.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    // The file in work when the stop came is pending again, not failed.
    const int32_t stopped = state.EncodeAborted && state.FailedCount > 0 ? 1 : 0;
    return {state.EncodedCount, state.FailedCount - stopped, stopped};
}

// The outcome of a batch; after Ctrl+C the records still waiting are not done.
RunOutcome BatchOutcome(AppState& state, const BatchCounts& counts) {
    RunOutcome outcome{counts.written, counts.failed, 0, {}};
    if (!ConsoleHost::InterruptRequested() || state.MasterFilePath.empty())
        return outcome;
    ForEachMasterRecord(state, [&](const MasterRecord& record) {
        if (record.status == StatusPending)
            outcome.notDone.push_back(record.path);
    });
    return outcome;
}

int EndBatch(AppState& state, const BatchCounts& counts, const CommonOptions& common,
             std::chrono::steady_clock::time_point start) {
    const RunOutcome outcome = BatchOutcome(state, counts);
    PrintRunSummary(outcome, start, VerbosityOf(common));
    return ExitStatusOf(outcome);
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
    ConsoleLog log(common.logPath, common.verbose);
    ConsoleRun run(common, log);
    AppState& state = run.state;
    run.StartLog(log, FilesOfCommandLine(options));
    std::vector<std::string> arguments{options.input};
    if (!options.descriptionFile.empty())
        arguments.push_back(options.descriptionFile);
    HandleCommandLine(state, arguments);
    if (state.MasterFilePath.empty() || !UsableMasterFile(state))
        return ExitSomeFailed;  // the message has been shown
    run.host.SetRunLength(PendingRecords(state));
    return EndBatch(state, RunBatch(state), common, start);
}

// One worker of qv batch, in its own process: it writes its counts into report.
[[noreturn]] void RunWorker(const std::string& masterPath, const CommonOptions& common,
                            ConsoleLog& log, int report) {
    ConsoleRun run(common, log, true);
    run.state.MasterFilePath = masterPath;
    const BatchCounts counts = RunBatch(run.state);
    // Smaller than PIPE_BUF: written in one piece, never mixed with another's.
    const bool reported = ::write(report, &counts, sizeof counts) == sizeof counts;
    std::fflush(nullptr);
    ::_exit(reported && counts.failed == 0 && counts.stopped == 0 ? ExitOk : ExitSomeFailed);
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
        total.written += counts.written;
        total.failed += counts.failed;
        total.stopped += counts.stopped;
        ++reports;
    }
    return reports == workers;
}

int RunWorkers(const RunOptions& options, const CommonOptions& common) {
    const auto start = std::chrono::steady_clock::now();
    ConsoleHost::CatchInterrupts();
    {
        ConsoleHost host(stderr, true);
        AppState state(host);
        state.MasterFilePath = options.masterPath;
        if (!UsableMasterFile(state))
            return ExitSomeFailed;
    }
    // One log for all workers: records are appended whole, so they never mix.
    ConsoleLog log(common.logPath, common.verbose);
    ConsoleRun run(common, log);
    run.StartLog(log, {{options.masterPath, MasterFileRole}});
    run.state.MasterFilePath = options.masterPath;
    if (options.jobs == 1) {
        run.host.SetRunLength(PendingRecords(run.state));
        return EndBatch(run.state, RunBatch(run.state), common, start);
    }

    int report[2];
    if (::pipe(report) != 0) {
        PrintMessage(stderr, "cannot start the worker processes", {{}, errno, {}});
        return ExitSomeFailed;
    }
    std::fflush(nullptr);
    std::vector<pid_t> workers;
    for (int i = 0; i < options.jobs; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            RunWorker(options.masterPath, common, log, report[1]);
        }
        if (pid < 0) {
            PrintMessage(stderr, "cannot start a worker process", {{}, errno, {}});
            break;
        }
        workers.push_back(pid);
    }
    ::close(report[1]);
    bool allWell = !workers.empty();
    for (pid_t pid : workers) {
        int workerStatus = 0;
        while (::waitpid(pid, &workerStatus, 0) < 0) {
        }
        if (!WIFEXITED(workerStatus))
            allWell = false;
    }
    BatchCounts total;
    allWell = CollectWorkerCounts(report[0], workers.size(), total) && allWell;
    ::close(report[0]);
    const int status = EndBatch(run.state, total, common, start);
    return status == ExitOk && !allWell ? ExitSomeFailed : status;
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
    run->callback(
        [options, &context] { context.exitStatus = RunCommandLine(*options, context.options); });

    CLI::App* batch =
        app.add_subcommand("batch", "Work through a master file with one or more processes");
    batch
        ->add_option("--jobs", options->jobs,
                     "How many worker processes share the master file, 1 to 256 (default: 1)")
        ->type_name("N")
        ->check(NumberBetween(1, 256));
    batch->add_option("JOB.mas", options->masterPath, "Master file")->required();
    batch->callback(
        [options, &context] { context.exitStatus = RunWorkers(*options, context.options); });
}

}  // namespace qv::cli
