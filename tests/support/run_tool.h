// Runs a program of the build, as a user would from a shell, and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

struct ToolRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// The path of an executable built beside the tests.
std::string BuiltTool(const std::string& name);

// Runs program with arguments (no shell involved) and waits for it.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qv::test
