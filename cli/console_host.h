// The host of the command-line tool: messages go to standard error.
#pragma once

#include <cstdio>

#include "encode/ui_host.h"

namespace qv::cli {

class ConsoleHost final : public UiHost {
public:
    explicit ConsoleHost(std::FILE* errors = stderr) : errors_(errors) {}

    void Beep() override {}
    void ShowMessageBox(std::string_view text, std::string_view caption) override;

private:
    std::FILE* errors_;
};

}  // namespace qv::cli
