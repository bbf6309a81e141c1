// qv: the command-line encoder. Each subcommand lives in its own file.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "resources/version.h"

int main(int argc, char** argv) {
    using namespace qv::cli;
    CommandContext context;
    CLI::App app{"Quorvane Encoder: encodes speech recordings into .QV clips and decodes them.",
                 "qv"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", "qv (Quorvane Encoder) " QV_VERSION);
    app.add_option("--settings", context.options.settingsPath,
                   "Settings file to use instead of encoder.ini (see below)")
        ->type_name("PATH");
    app.add_option("--log", context.options.logPath, "Also write the log to this file")
        ->type_name("PATH");
    app.add_flag("--quiet", context.options.quiet, "Show no progress bar");

    AddEncodeCommand(app, context);
    AddDescribeCommand(app, context);
    AddInfoCommand(app, context);
    AddCodecsCommand(app, context);
    AddDecodeCommand(app, context);
    AddMasterCommand(app, context);
    AddRunCommands(app, context);
    // After the subcommands, which would otherwise repeat it.
    app.footer(
        "Settings: the default description is kept in encoder.ini beside the program, or,\n"
        "when that folder cannot be written (an installed program run by a normal user),\n"
        "in $XDG_CONFIG_HOME/quorvane/encoder.ini (else ~/.config/quorvane/encoder.ini),\n"
        "which starts as a copy of the file beside the program if there is one.\n"
        "--settings PATH uses PATH instead. Plug-in codecs (qv32????.so) are always\n"
        "looked for beside the program. See qv(1).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? ExitOk : ExitUsage;
    }
    return context.exitStatus;
}
