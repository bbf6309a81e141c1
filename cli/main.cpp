// qv: the command-line encoder. Each subcommand lives in its own file.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/command_parser.h"
#include "cli/standard_streams.h"
#include "platform/stop_signals.h"
#include "resources/version.h"

int main(int argc, char** argv) {
    using namespace qv::cli;
    OpenClosedStandardDescriptors();
    // Every subcommand stops on Ctrl+C and SIGTERM, removing what it had not
    // finished writing, and ends with status 130.
    qv::CatchStopSignals();
    CommandContext context;
    CLI::App app{"Quorvane Encoder: encodes speech recordings into .QV clips and decodes them.",
                 "qv"};
    SetUpParser(app);
    app.require_subcommand(1);
    app.set_version_flag("--version", "qv (Quorvane Encoder) " QV_VERSION);

    AddEncodeCommand(app, context);
    AddDescribeCommand(app, context);
    AddInfoCommand(app, context);
    AddCodecsCommand(app, context);
    AddDecodeCommand(app, context);
    AddPlayCommand(app, context);
    AddMasterCommand(app, context);
    AddRunCommands(app, context);
    AddCommonOptions(app, context.options);
    // After the subcommands, which would otherwise repeat it.
    app.footer(
        "Settings: the default description is kept in encoder.ini beside the program, or,\n"
        "when that folder cannot be written (an installed program run by a normal user),\n"
        "in $XDG_CONFIG_HOME/quorvane/encoder.ini (else ~/.config/quorvane/encoder.ini),\n"
        "which starts as a copy of the file beside the program if there is one.\n"
        "--settings PATH uses PATH instead. Plug-in codecs (qv32????.so) are always\n"
        "looked for beside the program. Run 'qv SUBCOMMAND --help' for a subcommand's\n"
        "options and arguments. See qv(1).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return ReportUsageError(app, error);
    }
    return qv::StopRequested() ? ExitInterrupted : context.exitStatus;
}
