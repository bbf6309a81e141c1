// The small plug-ins of tests/plugins, and what tests need around them.
#pragma once

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv::test {

// Copies the test plug-in built as qv32<codecId>.so into dir, under fileName
// (by default its own name).
void InstallTestPlugin(const TempDir& dir, const std::string& codecId,
                       const std::string& fileName = "");

// Whether the library at path is loaded into this process right now.
bool IsLibraryLoaded(const std::string& path);

// Sets (or with nothing, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace qv::test
