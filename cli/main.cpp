// qv: the command-line encoder. Each subcommand lives in its own file.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "resources/version.h"

int main(int argc, char** argv) {
    using namespace qv::cli;
    CommandContext context;
    CLI::App app{"Quorvane Encoder: encodes speech recordings into .QV clips.", "qv"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", "qv (Quorvane Encoder) " QV_VERSION);
    app.add_option("--settings", context.options.settingsPath,
                   "Settings file to use instead of encoder.ini beside the program");
    app.add_option("--log", context.options.logPath, "Also write the log to this file");
    app.add_flag("--quiet", context.options.quiet, "Show no progress bar");

    AddEncodeCommand(app, context);
    AddDescribeCommand(app, context);
    AddInfoCommand(app, context);
    AddCodecsCommand(app, context);
    AddMasterCommand(app, context);
    AddRunCommands(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? ExitOk : ExitUsage;
    }
    return context.exitStatus;
}
