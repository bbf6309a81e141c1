#include "batch/command_line.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "encode/report_error.h"
#include "encode/shared_file.h"
#include "encode/ui_host.h"
#include "platform/buffered_file.h"
#include "platform/message_format.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Bytes read for each line of a description file, and the longest field kept.
constexpr int32_t DescriptionLineRead = 259;
constexpr std::size_t DescriptionFieldLimit = 256;
// The longest "Wrong parameter" message.
constexpr std::size_t WrongParameterLimit = 259;

bool IsPrintable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// The position of the first printable byte at or after position, or the end.
int64_t SkipNonPrintable(BufferedFile& file, int64_t position) {
    if (file.Seek(position, SeekOrigin::Begin) != position)
        return position;
    uint8_t byte = 0;
    while (file.Read(&byte, 1) == 1 && !IsPrintable(byte))
        ++position;
    return position;
}

bool EndsWithMas(std::string_view text) {
    return EndsWithIgnoringCase(text, ".mas");
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

}  // namespace

void ReadDescriptionFile(const std::string& path, ClipDescription& description) {
    auto file = BufferedFile::Open(path, FileMode::Read);
    if (!file)
        return;
    std::string fields[3];
    bool allRead = true;
    bool saving = false;
    int64_t position = 0;
    uint8_t buffer[DescriptionLineRead];
    for (int field = 0; field < 3; ++field) {
        const int32_t got = file->Seek(position, SeekOrigin::Begin) == position
                                ? file->Read(buffer, DescriptionLineRead)
                                : -1;
        int32_t line = 0;
        while (line < got && IsPrintable(buffer[line]))
            ++line;
        if (got < 0 || line == DescriptionLineRead) {
            allRead = false;  // a line too long to be one: the rest stays empty
            break;
        }
        fields[field].assign(
            reinterpret_cast<const char*>(buffer),
            std::min<std::size_t>(static_cast<std::size_t>(line), DescriptionFieldLimit));
        int32_t next = line + 1;  // past the byte that ended the line
        while (next < got && !IsPrintable(buffer[next]))
            ++next;
        position += next;
        if (next >= got && got == DescriptionLineRead)
            position = SkipNonPrintable(*file, position);  // the break goes on past what was read
        saving = next < got && buffer[next] == '1';
    }
    if (!fields[0].empty())
        description.Title = fields[0];
    if (!fields[1].empty())
        description.Author = fields[1];
    if (!fields[2].empty())
        description.Copyright = fields[2];
    if (allRead && saving)
        description.CopyByte = 1;
}

AddResult CreateAutoMasterFile(AppState& state, const std::string& sourcePath,
                               const std::optional<std::string>& descriptionPath) {
    state.Entered = state.Defaults;
    if (descriptionPath)
        ReadDescriptionFile(*descriptionPath, state.Entered);
    state.Batch.MasterFilePath = std::string(AutoMasterFileName);
    DeleteFileRetry(state.Batch.MasterFilePath);
    // Made empty first, so that a folder where it cannot be made is told apart
    // from an input that cannot be queued.
    int error = 0;
    if (!OpenShared(state, state.Batch.MasterFilePath, FileAccess::AppendCreate,
                    FileSharing::DenyAll, &error))
        return {AddOutcome::MasterNotOpened, error};
    return AddMasterRecord(state, sourcePath);
}

void HandleCommandLine(AppState& state, const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return;
    if (arguments.size() == 1 && EndsWithMas(arguments[0])) {
        state.Batch.MasterFilePath = arguments[0];
        return;
    }
    std::optional<std::string> descriptionPath;
    if (arguments.size() > 1)
        descriptionPath = arguments[1];
    const AddResult queued = CreateAutoMasterFile(state, arguments[0], descriptionPath);
    if (queued.ok())
        return;
    if (queued.outcome == AddOutcome::MasterNotOpened) {
        ShowErrorBox(state, FormatMessage("Could not create file %s.", state.Batch.MasterFilePath),
                     CreationFailure(state.Batch.MasterFilePath, queued.error));
        state.Batch.MasterFilePath.clear();
        return;
    }
    std::string message = "Wrong parameter " + JoinArguments(arguments);
    message.resize(std::min(message.size(), WrongParameterLimit));
    ShowErrorBox(state, message, {arguments[0], queued.error, {}});
    state.Batch.MasterFilePath.clear();
}

CommandLineRunEnd CommandLineRunOutcome(const AppState& state) {
    CommandLineRunEnd end;
    if (state.Counts.FailedCount > 0) {
        end.failed = true;
        end.message = FormatMessage("Files encoded: %d, failed: %d. The log shows why.",
                                    state.Counts.EncodedCount, state.Counts.FailedCount);
    } else if (!state.Batch.LastEnd.started) {
        end.failed = true;
        if (!state.Batch.MasterFilePath.empty())
            end.message =
                FormatMessage("Could not read master file %s.", state.Batch.MasterFilePath);
    }
    return end;
}

}  // namespace qv
