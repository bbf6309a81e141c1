// qv master: builds and looks after master files (persistent work queues).
//   add JOB.mas FILE...     queue files with a description
//   list [--all] JOB.mas    pending records, or every record with its status
//   delete JOB.mas NAME     mark done the record of file name NAME not done yet
//   reset JOB.mas           make every unfinished record pending again
//   import JOB.mas REPORT   queue the entries of a report file
//   repair JOB.mas          cut an incomplete last record off
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/master_file.h"
#include "batch/master_layout.h"
#include "batch/report_import.h"
#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/buffered_file.h"
#include "platform/file_errors.h"
#include "platform/paths.h"

namespace qv::cli {

namespace {

struct MasterOptions {
    std::string masterPath;
    std::vector<std::string> files;
    DescriptionOptions description;
    bool convert = false;
    bool all = false;
    std::string name;
    std::string reportPath;
    const CommonOptions* common = nullptr;
};

// Paths are made absolute, as a file dialog gives them: the master file's
// rootDir and its records then agree, wherever the batch runs from. "." and
// doubled separators go; ".." stays, since after a symbolic link it leads
// elsewhere than the text suggests.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    std::string tidy;
    for (const auto& part : absolute.relative_path()) {
        if (part.empty() || part == ".")
            continue;
        tidy += "/" + part.string();
    }
    return tidy.empty() ? "/" : tidy;
}

// "qv: FILE: cause", and the system's reason when a call failed with error.
void PrintError(const std::string& file, const std::string& cause, int error = 0) {
    PrintFileError(file, cause, error);
}

// A console host and the state of one subcommand's work on its master file.
struct MasterSession {
    explicit MasterSession(const MasterOptions& options) {
        SetUpAppState(state, *options.common);
        state.Batch.MasterFilePath = AbsolutePath(options.masterPath);
    }

    // False, after a message, when the file is there but is not a master file.
    bool UsableMasterFile() { return cli::UsableMasterFile(state); }
    // Also refuses a missing file.
    bool ExistingMasterFile() {
        if (!FileExists(state.Batch.MasterFilePath)) {
            PrintError(state.Batch.MasterFilePath, std::strerror(ENOENT));
            return false;
        }
        return UsableMasterFile();
    }

    ConsoleHost host;
    AppState state{host};
};

const char* StatusName(int32_t status) {
    switch (status) {
        case StatusPending:
            return "pending";
        case StatusClaimed:
            return "claimed";
        case StatusFailed:
            return "failed";
        case StatusDone:
            return "done";
        default:
            return "unknown";
    }
}

// ": Permission denied" for a call that failed with error, "" for none.
std::string SystemReason(int error) {
    return error == 0 ? "" : std::string(": ") + std::strerror(error);
}

// Why a file it was asked to add was refused.
std::string WhyNotAdded(const AppState& state, const AddResult& refused) {
    const std::string& master = state.Batch.MasterFilePath;
    switch (refused.outcome) {
        case AddOutcome::PathTooLong:
            return "the path is longer than 254 characters";
        case AddOutcome::TextTooLong:
            return "a text of the description is longer than 256 characters";
        case AddOutcome::SourceNotOpened:
            return ErrorText(refused.error);
        case AddOutcome::MasterNotOpened:
            return master + ": " + ErrorText(refused.error);
        case AddOutcome::FolderTooLong:
            return "the folder of " + master + " is longer than 254 characters";
        case AddOutcome::NotAMasterFile:
            return master + " is not a master file";
        case AddOutcome::MasterNotRead:
            return master + " could not be read" + SystemReason(refused.error);
        case AddOutcome::Added:
        case AddOutcome::Queued:
        case AddOutcome::QueuedFailed:
        case AddOutcome::NotWritten:
            break;
    }
    return master + " could not be written" + SystemReason(refused.error);
}

int AddFiles(const MasterOptions& options) {
    MasterSession session(options);
    AppState& state = session.state;
    if (!session.UsableMasterFile())
        return ExitSomeFailed;
    state.Entered = state.Defaults;
    ApplyDescriptionOptions(options.description, state.Entered);
    state.ConvertInputs = options.convert;
    std::vector<std::string> files;
    for (const std::string& given : options.files)
        files.push_back(AbsolutePath(given));
    // One hold of the master file for all of them: on a network file system
    // each hold costs a round trip or more.
    std::vector<AddResult> outcomes;
    AddMasterRecords(state, files, outcomes);
    bool failed = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& given = options.files[i];
        switch (outcomes[i].outcome) {
            case AddOutcome::Added:
                continue;
            case AddOutcome::Queued:
                PrintError(given, "already queued in " + options.masterPath);
                break;
            case AddOutcome::QueuedFailed:
                break;  // the "can't be encoded" warning said it
            default:
                PrintError(given, WhyNotAdded(state, outcomes[i]));
                break;
        }
        failed = true;
    }
    return failed || session.host.messagesShown() > 0 ? ExitSomeFailed : ExitOk;
}

int ListRecords(const MasterOptions& options) {
    MasterSession session(options);
    if (!session.ExistingMasterFile())
        return ExitSomeFailed;
    const MasterResult listed = ForEachMasterRecord(session.state, [&](const MasterRecord& record) {
        if (options.all) {
            std::printf("%d\t%s\t%s\n", record.index, StatusName(record.status),
                        record.path.c_str());
        } else if (record.status == StatusPending) {
            std::printf("%d\t%s\n", record.index, record.path.c_str());
        }
    });
    if (!listed.ok()) {
        PrintError(options.masterPath, "could not be read", listed.error);
        return ExitSomeFailed;
    }
    return ExitOk;
}

int DeleteRecord(const MasterOptions& options) {
    MasterSession session(options);
    if (!session.ExistingMasterFile())
        return ExitSomeFailed;
    const RecordLookup lookup = FindMasterRecord(session.state, options.name, true, nullptr);
    if (lookup.result.outcome == MasterOutcome::NoSuchRecord) {
        PrintError(options.masterPath, "no queued file is named " + options.name);
        return ExitSomeFailed;
    }
    if (!lookup.found()) {
        PrintError(options.masterPath, "could not be read", lookup.result.error);
        return ExitSomeFailed;
    }
    if (const MasterResult deleted = DeleteMasterRecord(session.state, lookup.index);
        !deleted.ok()) {
        PrintError(options.masterPath, "could not be written", deleted.error);
        return ExitSomeFailed;
    }
    return ExitOk;
}

int ResetRecords(const MasterOptions& options) {
    MasterSession session(options);
    if (!session.ExistingMasterFile())
        return ExitSomeFailed;
    if (const MasterResult reset = ResetMasterFile(session.state); !reset.ok()) {
        PrintError(
            options.masterPath,
            reset.outcome == MasterOutcome::NoRecords ? "holds no records" : "could not be written",
            reset.error);
        return ExitSomeFailed;
    }
    return ExitOk;
}

int RepairFile(const MasterOptions& options) {
    MasterSession session(options);
    const std::string& path = session.state.Batch.MasterFilePath;
    if (!FileExists(path)) {
        PrintError(path, std::strerror(ENOENT));
        return ExitSomeFailed;
    }
    int64_t removed = 0;
    switch (RepairMasterFile(session.state, removed)) {
        case RepairResult::Repaired:
            PrintError(path, "removed the " + std::to_string(removed) +
                                 " bytes of an incomplete last record");
            return ExitOk;
        case RepairResult::Whole:
            PrintError(path, "ends with a whole record: nothing to repair");
            return ExitOk;
        case RepairResult::NotRepairable:
            session.UsableMasterFile();  // says what is wrong with it
            return ExitSomeFailed;
        case RepairResult::NotOpened:
        case RepairResult::NotWritten:
            break;
    }
    PrintError(path, "could not be written");
    return ExitSomeFailed;
}

int ImportReport(const MasterOptions& options) {
    MasterSession session(options);
    if (!session.UsableMasterFile())
        return ExitSomeFailed;
    int error = 0;
    if (!BufferedFile::Open(options.reportPath, FileMode::Read, &error)) {
        PrintError(options.reportPath, ErrorText(error));
        return ExitSomeFailed;
    }
    if (const ImportResult imported = ImportReportFile(session.state, options.reportPath);
        !imported.ok()) {
        PrintError(options.masterPath, "could not be written", imported.error);
        return ExitSomeFailed;
    }
    return session.host.messagesShown() > 0 ? ExitSomeFailed : ExitOk;
}

CLI::App* AddMasterFileArgument(CLI::App* command, MasterOptions& options) {
    command->add_option("JOB.mas", options.masterPath, "Master file")->required();
    return command;
}

}  // namespace

void AddMasterCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<MasterOptions>();
    options->common = &context.options;
    CLI::App* master = app.add_subcommand("master", "Build and look after master files");
    master->require_subcommand(1);

    CLI::App* add = AddMasterFileArgument(
        master->add_subcommand("add", "Queue files with a description"), *options);
    add->add_option("FILE", options->files, "Source audio files")->required();
    AddDescriptionOptions(*add, options->description, DescriptionChoices::WithType);
    AddConvertOption(*add, options->convert);
    add->callback([options, &context] { context.exitStatus = AddFiles(*options); });

    CLI::App* list =
        AddMasterFileArgument(master->add_subcommand("list", "List the pending records"), *options);
    list->add_flag("--all", options->all, "List every record with its status");
    list->callback([options, &context] { context.exitStatus = ListRecords(*options); });

    CLI::App* remove = AddMasterFileArgument(
        master->add_subcommand("delete", "Mark the queued file of that name done"), *options);
    remove->add_option("NAME", options->name, "File name of the record")->required();
    remove->callback([options, &context] { context.exitStatus = DeleteRecord(*options); });

    CLI::App* reset = AddMasterFileArgument(
        master->add_subcommand("reset", "Make every unfinished record pending again"), *options);
    reset->callback([options, &context] { context.exitStatus = ResetRecords(*options); });

    CLI::App* repair = AddMasterFileArgument(
        master->add_subcommand("repair", "Cut an incomplete last record off the master file"),
        *options);
    repair->callback([options, &context] { context.exitStatus = RepairFile(*options); });

    CLI::App* import = AddMasterFileArgument(
        master->add_subcommand("import", "Queue the entries of a report file"), *options);
    import->add_option("REPORT.rpt", options->reportPath, "Report file")->required();
    import->callback([options, &context] { context.exitStatus = ImportReport(*options);
});
}  // namespace qv::cli

}  // namespace qv::cli
