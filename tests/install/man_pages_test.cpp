// The manual pages: they render without warnings, and qv's page documents every
// subcommand and option that qv --help lists.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace qv {
namespace {

const std::string Groff = "/usr/bin/groff";
const std::string Man = "/usr/bin/man";

std::string Page(const std::string& name) {
    return std::string(QV_MAN_DIR) + "/" + name;
}

// The page as plain text on long lines, without hyphenation, so that every name
// stays whole.
std::string PlainText(const std::string& page) {
    const auto run =
        test::RunTool(Groff, {"-man", "-Tascii", "-rHY=0", "-rLL=250n", "-P-cbou", Page(page)});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
}

// The names listed under "Subcommands:" in a help text.
std::vector<std::string> Subcommands(const std::string& help) {
    std::vector<std::string> names;
    bool listing = false;
    const std::regex entry(R"(^  ([a-z]+)  )");
    for (const std::string& line : test::LinesOf(help)) {
        std::smatch match;
        if (line == "Subcommands:") {
            listing = true;
        } else if (line.empty()) {
            listing = false;
        } else if (listing && std::regex_search(line, match, entry)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

// Every long option a help text names, --help aside.
std::set<std::string> LongOptions(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    options.erase("--help");
    return options;
}

std::string Help(const std::vector<std::string>& command) {
    std::vector<std::string> arguments = command;
    arguments.push_back("--help");
    const auto run = test::RunTool(test::BuiltTool("qv"), arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
}

// Every command of qv, from its help: {"encode"}, {"master", "add"}, ...
std::vector<std::vector<std::string>> Commands() {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& name : Subcommands(Help({}))) {
        const std::vector<std::string> nested = Subcommands(Help({name}));
        if (nested.empty())
            commands.push_back({name});
        for (const std::string& inner : nested)
            commands.push_back({name, inner});
    }
    return commands;
}

class ManPages : public ::testing::TestWithParam<const char*> {};

TEST_P(ManPages, RenderWithoutWarnings) {
    const auto groff = test::RunTool(Groff, {"-man", "-Tutf8", "-ww", "-z", Page(GetParam())});
    EXPECT_EQ(groff.exitStatus, 0);
    EXPECT_EQ(groff.err, "");
    const auto man = test::RunTool(Man, {"--warnings", "-l", Page(GetParam())});
    EXPECT_EQ(man.exitStatus, 0);
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("FILES"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Installed, ManPages, ::testing::Values("qv.1", "quorvane-encoder.1"));

TEST(QvManPage, HasASectionForEverySubcommand) {
    const std::string text = PlainText("qv.1");
    const auto commands = Commands();
    ASSERT_GE(commands.size(), 11u);  // seven subcommands, master's five
    for (const auto& command : commands) {
        std::string heading = "\n   qv";
        for (const std::string& word : command)
            heading += " " + word;
        EXPECT_NE(text.find(heading), std::string::npos) << heading.substr(4);
    }
}

TEST(QvManPage, NamesEveryOptionOfEveryCommand) {
    const std::string text = PlainText("qv.1");
    std::vector<std::vector<std::string>> commands = Commands();
    commands.push_back({});
    for (const auto& command : commands) {
        const std::set<std::string> options = LongOptions(Help(command));
        if (command.empty()) {
            EXPECT_TRUE(options.count("--settings") && options.count("--version"));
        }
        for (const std::string& option : options) {
            EXPECT_NE(text.find(option), std::string::npos)
                << option << " of qv " << (command.empty() ? "" : command.back());
        }
    }
}

TEST(QvManPage, HasTheSectionsAUserLooksFor) {
    const std::string text = PlainText("qv.1");
    for (const char* section :
         {"\nSYNOPSIS\n", "\nEXIT STATUS\n", "\nENVIRONMENT\n", "\nFILES\n", "\nEXAMPLES\n"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }
    for (const char* named : {"XDG_CONFIG_HOME", "~/.config/quorvane/encoder.ini", "qv32????.so"})
        EXPECT_NE(text.find(named), std::string::npos) << named;
}

TEST(WindowProgramManPage, DescribesItsCommandLineAndFiles) {
    const std::string text = PlainText("quorvane-encoder.1");
    for (const char* part :
         {"\nCOMMAND LINE\n", "\nFILES\n", "JOB.mas", "DESCRIPTION-FILE", "~auto.mas",
          "XDG_CONFIG_HOME", "Quorvane Encoder " QV_PROJECT_VERSION}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace qv
