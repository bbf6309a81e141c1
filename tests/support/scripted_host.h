// A host for tests: records every call in order and answers from a script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encode/ui_host.h"

namespace qv::test {

class ScriptedHost final : public UiHost {
public:
    void Beep() override { calls.push_back("beep"); }
    void ShowMessageBox(std::string_view text, std::string_view caption) override {
        calls.push_back("message " + std::string(caption) + ": " + std::string(text));
    }

    std::vector<std::string> calls;
};

// A log view that keeps the lines it was given.
class RecordingLog final : public LogSink {
public:
    void LogLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace qv::test
