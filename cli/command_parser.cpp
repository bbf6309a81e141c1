// How qv's command line is parsed and explained: the options every subcommand
// takes, help in plain words, and usage errors that name what was wrong.
#include "cli/command_parser.h"

#include <cstdio>

namespace qv::cli {

namespace {

constexpr const char* CommonGroup = "Common options";

// Help without the parser's type notation: an option shows the name of its
// value ("--jobs N"), a positional only its name.
class PlainHelpFormatter final : public CLI::Formatter {
public:
    PlainHelpFormatter() { column_width(26); }

    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_size() == 0)
            return {};
        return " " + option->get_type_name();
    }

    std::string make_option_usage(const CLI::Option* option) const override {
        std::string usage = option->get_name(true, false);
        if (option->get_expected_max() > 1)
            usage += "...";
        return option->get_required() ? usage : "[" + usage + "]";
    }
};

// "qv master add" for that subcommand.
std::string CommandPath(const CLI::App* command) {
    std::string path;
    for (const CLI::App* at = command; at; at = at->get_parent())
        path = at->get_name() + (path.empty() ? "" : " ") + path;
    return path;
}

void AddCommonOptionsTo(CLI::App& command, CommonOptions& options) {
    command
        .add_option("--settings", options.settingsPath,
                    "Settings file to use instead of encoder.ini")
        ->type_name("PATH")
        ->group(CommonGroup);
    command.add_option("--log", options.logPath, "Also write the log to this file")
        ->type_name("PATH")
        ->group(CommonGroup);
    command.add_flag("--quiet", options.quiet, "Show no progress bar")->group(CommonGroup);
    auto* verbose = command
                        .add_flag("-v,--verbose", options.verbose,
                                  "Also print every warning of the codec (not one line per "
                                  "file), every wait for a busy file and every file skipped")
                        ->group(CommonGroup);
    command
        .add_flag("-s,--silent", options.silent,
                  "Print only errors and warnings: no progress, notes or summary line")
        ->group(CommonGroup)
        ->excludes(verbose);
}

// The deepest subcommand the parser entered.
const CLI::App* DeepestCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    for (;;) {
        const auto chosen = command->get_subcommands();
        if (chosen.empty())
            return command;
        command = chosen.front();
    }
}

}  // namespace

void SetUpParser(CLI::App& app) {
    app.formatter(std::make_shared<PlainHelpFormatter>());
}

void AddCommonOptions(CLI::App& app, CommonOptions& options) {
    AddCommonOptionsTo(app, options);
    for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->get_subcommands([](const CLI::App*) { return true; }).empty()) {
            AddCommonOptionsTo(*command, options);
        } else {
            AddCommonOptions(*command, options);
        }
    }
}

std::string UnknownSubcommand(const CLI::App& app) {
    const CLI::App* command = DeepestCommand(app);
    if (command->get_require_subcommand_min() == 0)
        return {};
    for (const std::string& word : command->remaining(true)) {
        if (!word.empty() && word.front() != '-')
            return word;
    }
    return {};
}

CLI::Validator NumberBetween(int min, int max) {
    return CLI::Range(min, max).description("");
}

int ReportUsageError(CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == 0)
        return app.exit(error);
    const std::string command = CommandPath(DeepestCommand(app));
    const std::string unknown = UnknownSubcommand(app);
    if (unknown.empty()) {
        std::fprintf(stderr, "qv: %s\nRun '%s --help' for its options and arguments.\n",
                     error.what(), command.c_str());
    } else {
        std::fprintf(stderr, "qv: '%s' is not a subcommand of %s\nRun '%s --help' for the list.\n",
                     unknown.c_str(), command.c_str(), command.c_str());
    }
    return ExitUsage;
}

}  // namespace qv::cli
