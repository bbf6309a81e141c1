// qv codecs: lists the compression types this encoder can use.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "encode/app_state.h"
#include "encode/builtin_codec.h"
#include "encode/codec_registry.h"

namespace qv::cli {

namespace {

struct CodecLine {
    std::string type;
    std::string name;
    std::string id;
    std::string file;
};

std::vector<CodecLine> CodecLines(const AppState& state) {
    std::vector<CodecLine> lines{{"TYPE", "NAME", "ID", "FILE"},
                                 {"1", std::string(BuiltinCodecName), "-", "(built in)"}};
    for (const CodecEntry& row : state.Codecs) {
        lines.push_back(
            {std::to_string(row.TypeCode), row.DisplayName, CodecIdOfPath(row.Path), row.Path});
    }
    return lines;
}

// Prints the lines as columns; the file comes last and is never padded.
void PrintColumns(const std::vector<CodecLine>& lines) {
    std::size_t typeWidth = 0;
    std::size_t nameWidth = 0;
    std::size_t idWidth = 0;
    for (const CodecLine& line : lines) {
        typeWidth = std::max(typeWidth, line.type.size());
        nameWidth = std::max(nameWidth, line.name.size());
        idWidth = std::max(idWidth, line.id.size());
    }
    for (const CodecLine& line : lines) {
        std::printf("%-*s  %-*s  %-*s  %s\n", static_cast<int>(typeWidth), line.type.c_str(),
                    static_cast<int>(nameWidth), line.name.c_str(), static_cast<int>(idWidth),
                    line.id.c_str(), line.file.c_str());
    }
}

}  // namespace

void AddCodecsCommand(CLI::App& app, CommandContext& context) {
    CLI::App* codecs = app.add_subcommand(
        "codecs", "List the compression types: the built-in codec and the plug-ins beside qv");
    codecs->callback([&context] {
        ConsoleHost host;
        AppState state{host};
        SetUpAppState(state, context.options);
        PrintColumns(CodecLines(state));
    });
}

}  // namespace qv::cli
