// A host for tests: records every call in order and answers from a script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/app_state.h"
#include "encode/ui_host.h"

namespace qv::test {

class ScriptedHost final : public UiHost {
public:
    void Beep() override { calls.push_back("beep"); }
    void ShowMessageBox(std::string_view text, std::string_view caption) override {
        calls.push_back("message " + std::string(caption) + ": " + std::string(text));
    }
    bool ProcessEvents() override;
    void SetWaitCursor(bool shown) override { calls.push_back(shown ? "wait on" : "wait off"); }
    bool EditDescription(AppState& state, std::string_view fileName) override;
    bool ChooseOpenFiles(std::string_view title, const std::vector<FileFilter>& filters,
                         std::vector<std::string>& files) override;
    void OpenProgressDialog(AppState& state) override;
    void SetProgressPercent(int percent) override {
        calls.push_back("percent " + std::to_string(percent));
    }
    void CloseProgressDialog(AppState&) override { calls.push_back("progress close"); }
    void RepaintView() override { calls.push_back("repaint"); }
    void BeginBusyWait(std::string_view fileName) override {
        calls.push_back("busy " + std::string(fileName));
    }
    bool ContinueBusyWait() override;
    void EndBusyWait() override { calls.push_back("busy end"); }
    void ShowFileNote(std::string_view path, std::string_view text) override {
        calls.push_back("note " + std::string(path) + ": " + std::string(text));
    }
    void ShowSkippedFile(std::string_view path, std::string_view reason) override {
        calls.push_back("skipped " + std::string(path) + ": " + std::string(reason));
    }

    // The calls, in order, as short texts.
    std::vector<std::string> calls;

    // Answers of the description dialog, one per call: accepted with these
    // values, or cancelled when absent. Past the end, every dialog is accepted
    // with the defaults.
    std::vector<std::optional<ClipDescription>> descriptions;
    std::size_t descriptionsAsked = 0;
    // What each description dialog started from: the defaults and the codec count.
    std::vector<ClipDescription> dialogDefaults;
    std::vector<int32_t> dialogCodecCounts;

    // The files the open dialog returns; nullopt = the user cancelled.
    std::optional<std::vector<std::string>> openFiles;
    // The file types each open dialog offered.
    std::vector<std::vector<FileFilter>> dialogFilters;

    // ProcessEvents answers quit from this call on (1-based); 0 = never. Runs
    // the hook, if set, on every call, so a test can press Escape mid-run.
    int quitAtEvent = 0;
    int eventCalls = 0;
    std::function<void()> onEvents;

    // How many busy-wait rounds go on before the user cancels; -1 = never.
    int busyRoundsBeforeCancel = -1;
    // Runs on every busy-wait round, so a test can release the file meanwhile.
    std::function<void()> onBusyRound;
};

// A log view that keeps the lines it was given.
class RecordingLog final : public LogSink {
public:
    void LogLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace qv::test
