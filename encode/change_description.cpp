#include "encode/change_description.h"

#include <algorithm>
#include <vector>

#include "encode/clip_header.h"
#include "encode/report_error.h"
#include "encode/shared_file.h"
#include "encode/ui_host.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Reads the clip's header; false when it is not a clip the rewrite can handle.
bool ReadOldHeader(ByteStream& clip, ClipHeader& header) {
    uint8_t prefix[ClipPrefixSize];
    if (clip.Read(prefix, sizeof prefix) != static_cast<int32_t>(sizeof prefix))
        return false;
    const int restLength = ParseClipPrefix(header, prefix);
    if (restLength < 0 || restLength > static_cast<int>(MaxOldHeaderRest))
        return false;
    std::vector<uint8_t> rest(static_cast<std::size_t>(restLength));
    return clip.Read(rest.data(), restLength) == restLength &&
           ParseClipRest(header, rest) == ClipRestResult::Parsed;
}

// Shows the description dialog with the clip's values and puts the accepted
// ones into the header. Defaults and the codec table are as before afterwards.
bool EditClipDescription(AppState& state, const std::string& path, ClipHeader& header) {
    const ClipDescription savedDefaults = state.Defaults;
    state.Defaults.Title = header.Title;
    state.Defaults.Author = header.Author;
    state.Defaults.Copyright = header.Copyright;
    state.Defaults.CopyByte = header.CopyByte;
    // Without codecs the dialog offers no compression type: it cannot change here.
    std::vector<CodecEntry> savedCodecs;
    savedCodecs.swap(state.Codecs);
    const bool accepted = state.Host.EditDescription(state, path);
    state.Codecs.swap(savedCodecs);
    state.Defaults = savedDefaults;
    if (!accepted)
        return false;
    header.Title = state.Entered.Title.substr(0, ClipTextLimit);
    header.Author = state.Entered.Author.substr(0, ClipTextLimit);
    header.Copyright = state.Entered.Copyright.substr(0, ClipTextLimit);
    header.CopyByte = state.Entered.CopyByte;
    return true;
}

// Copies the data part in pieces of the work buffer, with progress for long ones.
bool CopyDataPart(AppState& state, ByteStream& from, ByteStream& to, int64_t dataSize,
                  std::vector<uint8_t>& buffer) {
    const bool showProgress = dataSize > DescriptionProgressThreshold;
    if (showProgress)
        state.Host.OpenProgressDialog(state);
    bool copied = true;
    for (int64_t done = 0; done < dataSize && copied;) {
        const auto piece =
            static_cast<int32_t>(std::min<int64_t>(dataSize - done, int64_t(buffer.size())));
        copied =
            from.Read(buffer.data(), piece) == piece && to.Write(buffer.data(), piece) == piece;
        done += piece;
        if (showProgress && copied) {
            state.Host.SetProgressPercent(static_cast<int>(100 * done / dataSize));
        }
    }
    if (showProgress)
        state.Host.CloseProgressDialog(state);
    return copied;
}

// The temporary file of a rewrite of clipFile (the file a link names may
// have any name).
std::string TemporaryPathOf(const std::string& clipFile) {
    return IsClipName(clipFile) ? DescriptionTempPath(clipFile) : clipFile + ".tm";
}

// Writes the new header and the data into the temporary file and puts it in
// place of the clip. The clip is untouched unless everything was written. A
// clip named through a link is rewritten where it is, the link kept; one of
// several names is not rewritten, which would part them.
DescriptionChange RewriteClip(AppState& state, const std::string& path, BufferedFile& clip,
                              ClipHeader& header, int64_t dataSize, std::vector<uint8_t>& buffer) {
    const std::string clipFile = FileNamedBy(path);
    int error = RewriteRefusal(clipFile);
    auto temp =
        error == 0 ? CreatePending(state, clipFile, TemporaryPathOf(clipFile), &error) : nullptr;
    if (!temp) {
        FailureDetail detail = CreationFailure(clipFile, error);  // its folder is the one written
        detail.file = path;
        ShowErrorBox(state, "Can not open file", detail);
        return DescriptionChange::TempNotCreated;
    }
    WriteClipHeader(header, buffer);
    const auto headerSize = static_cast<int32_t>(ClipHeaderSize(header));
    const bool written = temp->file().Write(buffer.data(), headerSize) == headerSize &&
                         CopyDataPart(state, clip, temp->file(), dataSize, buffer);
    const CommitResult committed = written ? temp->Commit() : CommitResult{};
    if (written && committed.ok())
        return DescriptionChange::Changed;
    error = written ? committed.error : temp->file().lastError();
    temp->Abandon();
    ShowErrorBox(state, FormatMessage("Could not rewrite file %s.", path),
                 {path, error > 0 ? error : clip.lastError(), {}});
    return DescriptionChange::NotRewritten;
}

}  // namespace

bool IsClipName(const std::string& path) {
    return EndsWithIgnoringCase(path, ".qv");
}

std::string DescriptionTempPath(const std::string& clipPath) {
    return clipPath.substr(0, clipPath.size() - 2) + "tm";
}

DescriptionChange ChangeClipDescription(AppState& state, const std::string& path) {
    if (!IsClipName(path))
        return DescriptionChange::NotAClipName;
    std::vector<uint8_t> buffer(DescriptionWorkBufferSize);
    int error = 0;
    auto clip = OpenShared(state, path, FileAccess::Read, FileSharing::DenyNone, &error);
    if (!clip) {
        ShowErrorBox(state, "Can not open file", {path, error, {}});
        return DescriptionChange::ClipNotOpened;
    }
    ClipHeader header;
    const int64_t clipSize = clip->Length();
    if (!ReadOldHeader(*clip, header) || clipSize < header.HeaderLength) {
        ShowErrorBox(state, "This file has unknown format", {path, clip->lastError(), {}});
        return DescriptionChange::UnknownFormat;
    }
    const int64_t dataSize = clipSize - header.HeaderLength;
    if (!EditClipDescription(state, path, header))
        return DescriptionChange::Cancelled;
    if (ClipHeaderSize(header) > DescriptionWorkBufferSize)
        return DescriptionChange::HeaderTooLarge;
    state.CurrentClipSeconds =
        header.BytesPerMinute < 60
            ? 0
            : static_cast<int32_t>(header.DataLength / (header.BytesPerMinute / 60));
    return RewriteClip(state, path, *clip, header, dataSize, buffer);
}

void RunChangeDescriptionCommand(AppState& state) {
    if (state.Busy)
        return;
    state.Busy = true;
    if (!state.Lists.FileListReady &&
        !state.Host.ChooseOpenFiles("Changing file description",
                                    {{"QV files (*.QV)", "*.QV"}, {"All (*.*)", "*.*"}},
                                    state.Lists.DescribeList)) {
        state.Busy = false;
        return;
    }
    const std::vector<std::string> clips = state.Lists.DescribeList;
    StartRun(state, 0);  // its clips are not counted: only the time left is shown
    for (const std::string& path : clips) {
        if (path.empty())
            continue;
        state.CurrentFileName = FileNameOfPath(path);
        ChangeClipDescription(state, path);
    }
    state.Busy = false;
}

}  // namespace qv
