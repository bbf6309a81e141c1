// qv run and qv batch: the batch run of a master file without a window.
//   run INPUT [DESCRIPTION-FILE]   one file through the automatic master file
//   run JOB.mas                    the batch of a master file
//   batch [--jobs N] JOB.mas       N processes working through one master file
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
#include "encode/app_state.h"

namespace qv::cli {

namespace {

struct RunOptions {
    std::string input;
    std::string descriptionFile;
    int jobs = 1;
    std::string masterPath;
};

// False, after "Incorrect Master File format.", when the master file is there
// but is not one. The window program ends such a run quietly; here the user
// learns why nothing was encoded.
bool UsableMasterFile(AppState& state) {
    CheckMasterFile(state);
    return !state.MasterFilePath.empty();
}

// Runs the batch of state's master file; the exit status of the run.
int RunBatch(AppState& state) {
    ConsoleHost::CatchInterrupts();
    state.MasterMode = 1;
    state.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    return state.FailedCount > 0 || ConsoleHost::InterruptRequested() ? ExitSomeFailed : ExitOk;
}

int RunCommandLine(const RunOptions& options, const CommonOptions& common) {
    ConsoleLog log(common.logPath, common.verbose);
    ConsoleRun run(common, log);
    AppState& state = run.state;
    std::vector<std::string> arguments{options.input};
    if (!options.descriptionFile.empty())
        arguments.push_back(options.descriptionFile);
    HandleCommandLine(state, arguments);
    if (state.MasterFilePath.empty() || !UsableMasterFile(state))
        return ExitSomeFailed;  // "Wrong parameter" or the format message has been shown
    return RunBatch(state);
}

// One worker of qv batch, in its own process.
[[noreturn]] void RunWorker(const std::string& masterPath, const CommonOptions& common,
                            ConsoleLog& log) {
    ConsoleRun run(common, log, true);
    run.state.MasterFilePath = masterPath;
    const int status = RunBatch(run.state);
    std::fflush(nullptr);
    ::_exit(status);
}

int RunWorkers(const RunOptions& options, const CommonOptions& common) {
    {
        ConsoleHost host(stderr, true);
        AppState state(host);
        state.MasterFilePath = options.masterPath;
        if (!UsableMasterFile(state))
            return ExitSomeFailed;
    }
    // One log for all workers: records are appended whole, so they never mix.
    ConsoleLog log(common.logPath, common.verbose);
    if (options.jobs == 1) {
        ConsoleRun run(common, log);
        run.state.MasterFilePath = options.masterPath;
        return RunBatch(run.state);
    }
    std::fflush(nullptr);
    std::vector<pid_t> workers;
    for (int i = 0; i < options.jobs; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0)
            RunWorker(options.masterPath, common, log);
        if (pid < 0) {
            PrintMessage(stderr, "cannot start a worker process", {{}, errno, {}});
            break;
        }
        workers.push_back(pid);
    }
    int status = workers.empty() ? ExitSomeFailed : ExitOk;
    for (pid_t pid : workers) {
        int workerStatus = 0;
        while (::waitpid(pid, &workerStatus, 0) < 0) {
        }
        if (!WIFEXITED(workerStatus) || WEXITSTATUS(workerStatus) != 0)
            status = ExitSomeFailed;
    }
    return status;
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
