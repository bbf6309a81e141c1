#include "tests/support/scripted_host.h"

namespace qv::test {

bool ScriptedHost::ProcessEvents() {
    ++eventCalls;
    if (onEvents)
        onEvents();
    return quitAtEvent > 0 && eventCalls >= quitAtEvent;
}

bool ScriptedHost::EditDescription(AppState& state, std::string_view fileName) {
    calls.push_back("describe " + std::string(fileName));
    dialogDefaults.push_back(state.Defaults);
    dialogCodecCounts.push_back(state.CodecCount());
    const std::size_t asked = descriptionsAsked++;
    if (asked >= descriptions.size()) {
        state.Entered = state.Defaults;
        return true;
    }
    if (!descriptions[asked])
        return false;
    state.Entered = *descriptions[asked];
    return true;
}

bool ScriptedHost::ChooseOpenFiles(std::string_view title, const std::vector<FileFilter>& filters,
                                   std::vector<std::string>& files) {
    calls.push_back("open dialog " + std::string(title));
    dialogFilters.push_back(filters);
    if (!openFiles)
        return false;
    files = *openFiles;
    return true;
}

void ScriptedHost::OpenProgressDialog(AppState& state) {
    calls.push_back("progress " + state.CurrentFileName);
}

bool ScriptedHost::ContinueBusyWait() {
    if (onBusyRound)
        onBusyRound();
    if (busyRoundsBeforeCancel == 0)
        return false;
    if (busyRoundsBeforeCancel > 0)
        --busyRoundsBeforeCancel;
    return true;
}

}  // namespace qv::test
