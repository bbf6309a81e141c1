#include "app/working_modes.h"

#include <algorithm>
#include <cctype>

#include "batch/master_dialog.h"
#include "batch/master_file.h"
#include "encode/encoder_log.h"
#include "encode/sound_file_types.h"
#include "platform/file_system.h"
#include "platform/folder_search.h"
#include "platform/paths.h"
#include "resources/resource_ids.h"

namespace qv::app {

namespace {

void SetSingleFileMode(AppState& state, FrameCommands& frame) {
    frame.CheckMode(false);
    state.Batch.MasterMode = false;
    state.Batch.MasterFilePath.clear();
}

void SetMasterFileMode(AppState& state, FrameCommands& frame) {
    frame.CheckMode(true);
    state.Batch.MasterMode = true;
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
    state.Lists.FileListReady = true;
    frame.SendCommand(res::CmdChangeDescription);
    state.Lists.FileListReady = false;
    state.Lists.DescribeList.clear();
}

// Sends the audio files gathered so far, unless a description of this drop was
// cancelled; audioLeft counts the drop's audio files not sent yet, these included.
void SendEncodeList(AppState& state, FrameCommands& frame, std::size_t& audioLeft) {
    audioLeft -= std::min(audioLeft, state.Lists.EncodeList.size());
    if (!state.Request.cancelled) {
        SetSingleFileMode(state, frame);
        state.Request.filesAfterList = audioLeft;
        state.Lists.FileListReady = true;
        frame.SendCommand(res::CmdEncode);
        state.Lists.FileListReady = false;
    }
    state.Lists.EncodeList.clear();
}

// The recordings directly in a dropped folder, as full paths in name order
// (sub-folders are not looked into); a folder without any says so in the log.
std::vector<std::string> RecordingsInFolder(AppState& state, const std::string& folder) {
    std::vector<std::string> paths;
    const bool converting = state.ConvertInputs;
    for (const std::string& name : FindFilesInFolder(folder, [converting](std::string_view name) {
             return IsRecordingName(name, converting);
         })) {
        std::string path;
        if (JoinPath(folder, name, path))
            paths.push_back(path);
    }
    if (paths.empty())
        LogFileLine(state, "Folder %s holds no recordings", folder);
    return paths;
}

// The drop's files with every folder replaced by the recordings in it.
std::vector<std::string> DroppedFiles(AppState& state, const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        if (!IsFolder(path)) {
            files.push_back(path);
            continue;
        }
        const std::vector<std::string> inside = RecordingsInFolder(state, path);
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

bool IsAudioFile(const std::string& path) {
    return !HasExtension(path, ".MAS") && !HasExtension(path, ".QV");
}

void RunDroppedMasterFile(AppState& state, FrameCommands& frame, const std::string& path) {
    state.Batch.MasterFilePath = path;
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
        state.Batch.MasterFilePath = *chosen;
        hasRecords = CheckMasterFile(state) == MasterCheck::HasRecords;
    }
    if (!chosen || state.Batch.MasterFilePath.empty()) {
        SetSingleFileMode(state, frame);
        return;
    }
    SetMasterFileMode(state, frame);
    if (!hasRecords)
        frame.SendCommand(res::CmdEditMasterFile);
}

void OnDropFiles(AppState& state, FrameCommands& frame, const std::vector<std::string>& paths) {
    state.Lists.EncodeList.clear();
    state.Lists.DescribeList.clear();
    const std::vector<std::string> files = DroppedFiles(state, paths);
    // The audio files of the drop are one request, however many lists it takes.
    std::size_t audioLeft =
        static_cast<std::size_t>(std::count_if(files.begin(), files.end(), IsAudioFile));
    state.Request = {};
    state.Request.files = audioLeft;
    state.Request.dropped = true;
    for (const std::string& path : files) {
        if (HasExtension(path, ".MAS")) {
            RunDroppedMasterFile(state, frame, path);
        } else if (HasExtension(path, ".QV")) {
            if (!state.Lists.DescribeList.empty() &&
                ListWouldReach(state.Lists.DescribeList, path, DroppedListLimit))
                SendDescribeList(state, frame);
            state.Lists.DescribeList.push_back(path);
        } else {
            if (!state.Lists.EncodeList.empty() &&
                ListWouldReach(state.Lists.EncodeList, path, DroppedListLimit))
                SendEncodeList(state, frame, audioLeft);
            state.Lists.EncodeList.push_back(path);
        }
    }
    if (!state.Lists.DescribeList.empty())
        SendDescribeList(state, frame);
    if (!state.Lists.EncodeList.empty())
        SendEncodeList(state, frame, audioLeft);
    state.Request = {};
}

}  // namespace qv::app
