#include "app/working_modes.h"

#include <algorithm>
#include <cctype>

#include "batch/master_dialog.h"
#include "batch/master_file.h"
#include "resources/resource_ids.h"

namespace qv::app {

namespace {

void SetSingleFileMode(AppState& state, FrameCommands& frame) {
    frame.CheckMode(false);
    state.MasterMode = 0;
    state.MasterFilePath.clear();
}

void SetMasterFileMode(AppState& state, FrameCommands& frame) {
    frame.CheckMode(true);
    state.MasterMode = 1;
}

bool HasExtension(const std::string& path, std::string_view extension) {
    return path.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(), path.end() - extension.size(),
                      [](char a, char b) {
                          return std::toupper(static_cast<unsigned char>(a)) ==
                                 std::toupper(static_cast<unsigned char>(b));
                      });
}

void SendDescribeList(AppState& state, FrameCommands& frame) {
    state.FileListReady = 1;
    frame.SendCommand(res::CmdChangeDescription);
    state.FileListReady = 0;
    state.DescribeList.clear();
}

void SendEncodeList(AppState& state, FrameCommands& frame) {
    SetSingleFileMode(state, frame);
    state.FileListReady = 1;
    frame.SendCommand(res::CmdEncode);
    state.FileListReady = 0;
    state.EncodeList.clear();
}

void RunDroppedMasterFile(AppState& state, FrameCommands& frame, const std::string& path) {
    state.MasterFilePath = path;
    SetMasterFileMode(state, frame);
    frame.SendCommand(res::CmdEncode);
}

}  // namespace

bool IsClipPath(const std::string& path) {
    return HasExtension(path, ".QV");
}

void OnSingleFileMode(AppState& state, FrameCommands& frame) {
    if (state.Busy)
        return;
    SetSingleFileMode(state, frame);
}

void OnMasterFileChosen(AppState& state, FrameCommands& frame,
                        const std::optional<std::string>& chosen) {
    bool hasRecords = false;
    if (chosen) {
        state.MasterFilePath = *chosen;
        hasRecords = CheckMasterFile(state) == MasterCheck::HasRecords;
    }
    if (!chosen || state.MasterFilePath.empty()) {
        SetSingleFileMode(state, frame);
        return;
    }
    SetMasterFileMode(state, frame);
    if (!hasRecords)
        frame.SendCommand(res::CmdEditMasterFile);
}

void OnDropFiles(AppState& state, FrameCommands& frame, const std::vector<std::string>& paths) {
    state.EncodeList.clear();
    state.DescribeList.clear();
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        if (HasExtension(path, ".MAS")) {
            RunDroppedMasterFile(state, frame, path);
        } else if (HasExtension(path, ".QV")) {
            if (!state.DescribeList.empty() &&
                ListWouldReach(state.DescribeList, path, DroppedListLimit))
                SendDescribeList(state, frame);
            state.DescribeList.push_back(path);
        } else {
            if (!state.EncodeList.empty() &&
                ListWouldReach(state.EncodeList, path, DroppedListLimit))
                SendEncodeList(state, frame);
            state.EncodeList.push_back(path);
        }
    }
    if (!state.DescribeList.empty())
        SendDescribeList(state, frame);
    if (!state.EncodeList.empty())
        SendEncodeList(state, frame);
}

}  // namespace qv::app
