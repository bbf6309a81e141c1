// qv: the command-line encoder.
#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"Quorvane Encoder command-line tool", "qv"};
    app.require_subcommand(0, 1);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
