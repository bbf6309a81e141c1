#include "encode/encode_job.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "encode/clips_of_run.h"
#include "encode/codec_interface.h"
#include "encode/converted_input.h"
#include "encode/encode_clip.h"
#include "encode/encoder_log.h"
#include "encode/input_format.h"
#include "encode/message_pump.h"
#include "encode/partial_clips.h"
#include "encode/report_error.h"
#include "encode/shared_file.h"
#include "encode/sound_file_types.h"
#include "platform/buffered_file.h"
#include "platform/output_target.h"
#include "platform/tick_count.h"

namespace qv {

namespace {

constexpr uint32_t ProgressInterval_ms = 750;

// The slot of the input in work: its description and whether it is converted.
MasterRecord& SlotInWork(AppState& state) {
    return state.Slots[static_cast<std::size_t>(state.CurrentIndex)];
}

void CopyDescription(const ClipDescription& from, MasterRecord& slot) {
    slot.title = from.Title;
    slot.author = from.Author;
    slot.copyright = from.Copyright;
    slot.copyByte = from.CopyByte;
    slot.compressionType = from.CompressionType;
    slot.convert = false;  // a file chosen now follows the program's conversion setting
}

int32_t ClipSeconds(int64_t inputSize, const InputProbe& probe) {
    const int64_t bytesPerSecond =
        int64_t{probe.format.BitsPerSample} * probe.format.SampleRate / 8;
    if (bytesPerSecond == 0)
        return 0;
    return static_cast<int32_t>((inputSize - probe.firstSample) / bytesPerSecond);
}

// "3.0" for 3.04 seconds: tenths, rounded.
std::string Tenths(double seconds) {
    const auto tenths = static_cast<int64_t>(seconds * 10 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Tells that the written clip holds less than its input states, and why
// ("ends early: REASON (3.0 of 7.1 s)"), and counts it.
void NoteEndedEarly(AppState& state, const std::string& path, const std::string& reason,
                    double secondsRead, double secondsStated) {
    std::string note = "ends early: " + reason;
    if (secondsStated > 0)
        note += " (" + Tenths(secondsRead) + " of " + Tenths(secondsStated) + " s)";
    state.Host.ShowFileWarning(path, note);
    ++state.Counts.EndedEarlyCount;
}

// Why the codec of description refused an input at sampleRate Hz: the rates
// it takes, and how to have the input converted to one.
std::string RefusedRateReason(AppState& state, const ClipDescription& description,
                              uint32_t sampleRate) {
    const std::vector<uint32_t> rates = CodecInputRates(state, description);
    std::string taken;
    for (const uint32_t rate : rates)
        taken += (taken.empty() ? "" : rate == rates.back() ? " or " : ", ") + std::to_string(rate);
    if (rates.empty())
        return "the codec takes none of the rates 8000, 11025, 22050 and 44100 Hz";
    const std::string refused = std::to_string(sampleRate) + " Hz";
    if (std::find(rates.begin(), rates.end(), sampleRate) != rates.end())
        return "the codec could not be prepared for " + refused + " input";
    const std::string hint = state.ConvertInputs
                                 ? ""
                                 : "; --convert converts it to " +
                                       std::to_string(ConvertedRate(sampleRate, rates)) + " Hz";
    return "the codec takes " + taken + " Hz input, not " + refused + hint;
}

// The files of one clip in work, for the messages about it.
struct ClipFiles {
    const std::string& inputPath;
    const std::string& clipPath;
    ByteStream& input;
    BufferedFile& output;
    // What made a read of the input fail.
    std::function<FailureDetail()> readFailure;
};

// The detail of a failed encode of a clip of description: the file it
// concerns and why.
FailureDetail EncodeFailureDetail(AppState& state, const ClipDescription& description,
                                  EncodeResult result, const ClipFiles& files,
                                  const InputProbe& probe) {
    switch (result) {
        case EncodeResult::NoMemory:
            // The codec refused the input (or found no memory for its state).
            return {files.inputPath, 0,
                    RefusedRateReason(state, description, probe.format.SampleRate)};
        case EncodeResult::WriteFailed:
            return {files.clipPath, files.output.lastError(), {}};
        case EncodeResult::NoCodec:
            return {
                files.inputPath, 0,
                "no codec of compression type " + std::to_string(state.ClipWork.CompressionType)};
        case EncodeResult::ReadFailed:
            return files.readFailure();
        case EncodeResult::Ok:
        case EncodeResult::Cancelled:
            break;
    }
    return {};
}

// The detail is built apart from the message: temporaries made inside the
// cases of one switch confuse clang's stack-use-after-scope check.
void ReportEncodeResult(AppState& state, const ClipDescription& description, EncodeResult result,
                        const ClipFiles& files, const InputProbe& probe) {
    const FailureDetail detail = EncodeFailureDetail(state, description, result, files, probe);
    if (result == EncodeResult::NoMemory)
        ReportFileError(state, detail, "Insufficient memory for encoding process.");
    else if (result == EncodeResult::WriteFailed)
        ReportFileError(state, detail, "Insufficient free disk space for encoding process.");
    else if (result == EncodeResult::NoCodec)
        ReportFileError(state, detail, "Error retrieving encoder for this compression type.");
    else if (result == EncodeResult::ReadFailed)
        ReportFileError(state, detail, "Could not read file %s.", files.inputPath);
}

// The two log lines of a clip that was not written.
void LogClipNotCreated(AppState& state, const std::string& clipPath) {
    LogFileLine(state, "File %s was not created", clipPath);
    LogLine(state, "%s", LogSeparator);
}

// Runs the driver between the opened files with the progress display, for a
// clip of the description in the slot in work.
EncodeResult RunDriver(AppState& state, const ClipFiles& files, const InputProbe& probe) {
    const ClipDescription description = DescriptionOfRecord(SlotInWork(state));
    state.Host.SetWaitCursor(true);
    state.Stop.StopKeyPressed = false;
    state.Host.OpenProgressDialog(state);
    if (state.CodecWarnings)
        state.CodecWarnings->BeginInput(files.inputPath);
    const EncodeResult result = EncodeClip(state, description, files.input, probe.kind,
                                           probe.format, files.output, ProgressCallback, &state);
    ReportEncodeResult(state, description, result, files, probe);
    state.Host.CloseProgressDialog(state);
    if (state.CodecWarnings)
        state.CodecWarnings->EndInput();
    state.Host.SetWaitCursor(false);
    state.Host.Beep();
    return result;
}

// The outcome of a clip whose driver run ended with result.
FileEncodeOutcome OutcomeOfDriver(EncodeResult result) {
    switch (result) {
        case EncodeResult::Ok:
            return FileEncodeOutcome::Written;
        case EncodeResult::Cancelled:
            return FileEncodeOutcome::Stopped;
        case EncodeResult::NoMemory:
        case EncodeResult::WriteFailed:
        case EncodeResult::NoCodec:
        case EncodeResult::ReadFailed:
            break;
    }
    return FileEncodeOutcome::Failed;
}

// The pending file of the clip: beside it, or for a stream an unnamed one
// that is copied to it once the clip is complete (its header is rewritten at
// the end).
PendingOpen CreateClipOutput(AppState& state, const std::string& clipPath) {
    const OutputTarget target = ExamineOutput(clipPath);
    PendingOpen output;
    output.error = target.error;
    if (target.kind == OutputKind::File) {
        RemoveDeadPartialClips(state, DirectoryOf(clipPath));
        output = PendingFile::TryCreate(clipPath, PartialClipPath(clipPath));
    } else if (target.kind == OutputKind::Stream) {
        output.file = PendingFile::ForStream(clipPath, &output.error);
        if (output.file)
            output.status = OpenStatus::Opened;
    }
    return output;
}

// Encodes the opened input (at its first sample, inputLength bytes long) and
// puts the clip in place.
FileEncodeOutcome EncodeOpenedFile(AppState& state, const std::string& path, ByteStream& input,
                                   int64_t inputLength, const InputProbe& probe,
                                   std::function<FailureDetail()> readFailure) {
    state.CurrentClipSeconds = ClipSeconds(inputLength, probe);

    const std::string clipPath = ClipPathInRun(state, path);
    PendingOpen output = CreateClipOutput(state, clipPath);
    if (output.status != OpenStatus::Opened) {
        ReportFileError(state, CreationFailure(clipPath, output.error), "Could not open file %s.",
                        clipPath);
        LogClipNotCreated(state, clipPath);
        return FileEncodeOutcome::Failed;
    }
    EncodeResult result = RunDriver(
        state, {path, clipPath, input, output.file->file(), std::move(readFailure)}, probe);
    // A clip without a frame holds nothing to play: an input without a sample is refused.
    const bool empty = result == EncodeResult::Ok && state.ClipWork.DataLength == 0;
    if (empty)
        ReportFileError(state, {path, 0, {}}, "File %s has no samples.", path);
    if (result == EncodeResult::Ok && !empty) {
        // A new clip is like any other written file: the system puts it on the disk.
        const CommitResult committed = output.file->Commit(CommitSync::None);
        const FailureDetail detail{clipPath, committed.error > 0 ? committed.error : 0, {}};
        if (committed.failed == CommitResult::Step::Write) {
            ReportFileError(state, detail, "Insufficient free disk space for encoding process.");
        } else if (committed.failed == CommitResult::Step::Rename) {
            ReportFileError(state, detail, "Could not open file %s.", clipPath);
        }
        if (!committed.ok())
            result = EncodeResult::WriteFailed;
    }
    const FileEncodeOutcome outcome = empty ? FileEncodeOutcome::Failed : OutcomeOfDriver(result);
    if (outcome == FileEncodeOutcome::Written)
        return outcome;
    if (outcome == FileEncodeOutcome::Stopped)
        state.Stop.EncodeAborted = true;  // also when a read gave up on the stop
    output.file->Abandon();
    LogClipNotCreated(state, clipPath);
    return outcome;
}

// An input the input formats take, read as it is.
FileEncodeOutcome EncodeAcceptedFile(AppState& state, const std::string& path,
                                     const InputProbe& probe) {
    int openError = 0;
    auto input = BufferedFile::Open(path, FileMode::Read, &openError);
    if (!input) {
        ReportFileError(state, {path, openError, {}}, "Could not open file %s.", path);
        LogRefusedInput(state, path);
        return FileEncodeOutcome::Failed;
    }
    const int64_t length = input->Length();
    input->Seek(probe.firstSample, SeekOrigin::Begin);
    BufferedFile& file = *input;
    const FileEncodeOutcome outcome = EncodeOpenedFile(state, path, file, length, probe, [&] {
        return FailureDetail{path, file.lastError(), {}};
    });
    if (outcome == FileEncodeOutcome::Written && probe.statedSampleBytes >= 0) {
        const double bytesPerSecond = probe.format.BitsPerSample / 8.0 * probe.format.SampleRate;
        const double perByte = bytesPerSecond > 0 ? 1 / bytesPerSecond : 0;
        NoteEndedEarly(state, path, "its data runs past the end of the file",
                       static_cast<double>(length - probe.firstSample) * perByte,
                       static_cast<double>(probe.statedSampleBytes) * perByte);
    }
    return outcome;
}

// Fields of the description that the command line, the settings and the
// dialog left empty take the recording's own tags.
void TakeDescriptionFromTags(MasterRecord& slot, const SoundTags& tags) {
    const auto take = [](std::string& field, const std::string& tag) {
        if (field.empty())
            field = tag.substr(0, DescriptionTextLimit);
    };
    take(slot.title, tags.title);
    take(slot.author, tags.artist);
    take(slot.copyright, tags.copyright);
}

// A recording read through the conversion stage from file, named path.
FileEncodeOutcome EncodeConvertedSource(AppState& state, const std::string& path,
                                        std::unique_ptr<ByteStream> file,
                                        const std::optional<RawSamples>& raw = {}) {
    const ByteStream& source = *file;
    std::string reason;
    auto input =
        ConvertedInput::Open(std::move(file), reason,
                             CodecInputRates(state, DescriptionOfRecord(SlotInWork(state))), raw);
    if (!input) {
        ReportFileError(state, {path, 0, {}}, "File %s could not be converted: %s", path, reason);
        LogFileLine(state, "File %s was not converted", path);
        LogLine(state, "%s", LogSeparator);
        return FileEncodeOutcome::Failed;
    }
    state.Host.ShowFileNote(path, "converted from " + DescribeSoundFormat(input->Source()));
    TakeDescriptionFromTags(SlotInWork(state), input->Tags());
    InputProbe probe;
    probe.format = input->Format();
    const ConvertedInput& converted = *input;
    const FileEncodeOutcome outcome =
        EncodeOpenedFile(state, path, *input, input->Length(), probe, [&] {
            return FailureDetail{path, source.lastError(), converted.FailureText()};
        });
    if (outcome != FileEncodeOutcome::Written)
        return outcome;
    if (const int64_t clipped = input->ClippedSamples(); clipped > 0) {
        state.Host.ShowFileWarning(path, clipped == 1
                                             ? "1 sample was beyond the 16-bit range and clipped"
                                             : std::to_string(clipped) +
                                                   " samples were beyond the 16-bit range and "
                                                   "clipped");
    }
    if (!input->EndReason().empty()) {
        const SoundFormat& sound = input->Source();
        const double perFrame = 1.0 / sound.sampleRate;
        NoteEndedEarly(state, path, input->EndReason(),
                       static_cast<double>(input->FramesRead()) * perFrame,
                       static_cast<double>(StatedLength(sound)) * perFrame);
    }
    return outcome;
}

// An input file read through the conversion stage.
FileEncodeOutcome EncodeConvertedFile(AppState& state, const std::string& path,
                                      const std::optional<RawSamples>& raw = {}) {
    int openError = 0;
    auto file = BufferedFile::Open(path, FileMode::Read, &openError);
    if (!file) {
        ReportFileError(state, {path, openError, {}}, "Could not open file %s.", path);
        LogRefusedInput(state, path);
        return FileEncodeOutcome::Failed;
    }
    return EncodeConvertedSource(state, path, std::move(file), raw);
}

// Adds the input to the counter of its outcome.
void CountOutcome(AppState& state, FileEncodeOutcome outcome) {
    switch (outcome) {
        case FileEncodeOutcome::Written:
            ++state.Counts.EncodedCount;
            break;
        case FileEncodeOutcome::Kept:
            ++state.Counts.SkippedCount;
            break;
        case FileEncodeOutcome::Failed:
        case FileEncodeOutcome::Stopped:
        case FileEncodeOutcome::ClipOfRun:
            ++state.Counts.FailedCount;
            break;
    }
}

// Whether libsndfile would open the file.
bool Convertible(const std::string& path) {
    auto file = BufferedFile::Open(path, FileMode::Read);
    std::string reason;
    return file && ConvertedInput::Open(std::move(file), reason);
}

// The input as it is when the input formats take it; otherwise converted when
// conversion is on for it, or refused with a hint when conversion would take it.
FileEncodeOutcome EncodeInput(AppState& state, const std::string& path) {
    InputProbe probe;
    const MasterRecord& slot = SlotInWork(state);
    if (!state.ConvertInputs && !slot.convert) {
        const ProbeOutcome probed = ProbeInput(path, probe);
        if (probed.accepted())
            return EncodeAcceptedFile(state, path, probe);
        ReportRefusedInput(state, path, probed);
        if (Convertible(path))
            state.Host.ShowFileNote(path, "use --convert to convert it");
        return FileEncodeOutcome::Failed;
    }
    // A refused input is converted instead, without a word about the refusal.
    if (!ProbeInput(path, probe).accepted())
        return EncodeConvertedFile(state, path);
    // An input the codec does not take at its rate is converted to one it takes.
    const std::vector<uint32_t> rates = CodecInputRates(state, DescriptionOfRecord(slot));
    if (std::find(rates.begin(), rates.end(), probe.format.SampleRate) != rates.end())
        return EncodeAcceptedFile(state, path, probe);
    if (!probe.headerless)
        return EncodeConvertedFile(state, path);
    return EncodeConvertedFile(
        state, path, RawSamples{probe.kind, probe.format.BitsPerSample, probe.format.SampleRate});
}

// The files of the list that are not empty.
std::size_t FileCount(const std::vector<std::string>& files) {
    return static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const std::string& f) { return !f.empty(); }));
}

// The description dialog for files[index]; with files of the request after it,
// the dialog offers to give them all this description. False when cancelled.
bool AskDescription(AppState& state, const std::vector<std::string>& files, std::size_t index) {
    const std::vector<std::string> after(files.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                         files.end());
    const std::size_t remaining = FileCount(after) + state.Request.filesAfterList;
    const std::string name = FileNameOfPath(files[index]);
    if (remaining == 0)
        return state.Host.EditDescription(state, name);
    bool useForRemaining = false;
    if (!state.Host.EditDescriptionOfOneOfMany(state, name, remaining, useForRemaining))
        return false;
    if (useForRemaining)
        state.Request.sharedDescription = state.Entered;
    return true;
}

// The open dialog's types: with conversion on, every audio file first.
std::vector<FileFilter> EncodeDialogFilters(const AppState& state) {
    std::vector<FileFilter> filters = InputFileFilters();
    if (state.ConvertInputs)
        filters.insert(filters.begin(), AllAudioFilesFilter());
    return filters;
}

}  // namespace

const std::vector<FileFilter>& InputFileFilters() {
    static const std::vector<FileFilter> filters = {
        {"WAV files (*.WAV)", "*.WAV"},    {"8 kHz PCM (*.PCM)", "*.PCM"},
        {"11 kHz PCM (*.P11)", "*.P11"},   {"22 kHz PCM (*.P22)", "*.P22"},
        {"44 kHz PCM (*.P44)", "*.P44"},   {"8 kHz MULAW (*.MU)", "*.MU"},
        {"11 kHz MULAW (*.M11)", "*.M11"}, {"22 kHz MULAW (*.M22)", "*.M22"},
        {"44 kHz MULAW (*.M44)", "*.M44"}, {"8 kHz AU (*.AU)", "*.AU"},
        {"11 kHz AU (*.A11)", "*.A11"},    {"22 kHz AU (*.A22)", "*.A22"},
        {"44 kHz AU (*.A44)", "*.A44"},    {"All (*.*)", "*.*"},
    };
    return filters;
}

std::string ClipPathFor(const std::string& inputPath) {
    const std::string extension = ExtensionOf(inputPath);
    return inputPath.substr(0, inputPath.size() - extension.size()) + ".QV";
}

std::string ClipPathInRun(const AppState& state, const std::string& inputPath) {
    if (!state.Output.ClipPath.empty())
        return state.Output.ClipPath;
    const std::string clipPath = ClipPathFor(inputPath);
    std::string inFolder;
    if (!state.Output.Folder.empty() &&
        JoinPath(state.Output.Folder, FileNameOfPath(clipPath), inFolder)) {
        return inFolder;
    }
    return clipPath;
}

DescriptionsOutcome CollectDescriptions(AppState& state, const std::vector<std::string>& files,
                                        std::size_t first) {
    EncodeRequest& request = state.Request;
    int slot = 0;
    for (std::size_t i = first; i < files.size() && slot < SlotCount; ++i) {
        if (files[i].empty())
            continue;
        if (!request.sharedDescription && !AskDescription(state, files, i)) {
            request.cancelled = true;
            return DescriptionsOutcome::Cancelled;
        }
        CopyDescription(request.sharedDescription ? *request.sharedDescription : state.Entered,
                        state.Slots[static_cast<std::size_t>(slot)]);
        ++slot;
    }
    return DescriptionsOutcome::Collected;
}

namespace {

// The start of encoding a stream named name: the progress and the one slot.
// False when the user cancelled the description.
bool BeginStream(AppState& state, const std::string& name) {
    state.Progress = {};
    state.CurrentIndex = 0;
    state.CurrentFileName = name;
    return CollectDescriptions(state, {name}, 0) == DescriptionsOutcome::Collected;
}

}  // namespace

FileEncodeOutcome EncodeConvertedStream(AppState& state, const std::string& name,
                                        std::unique_ptr<ByteStream> source) {
    FileEncodeOutcome outcome = FileEncodeOutcome::Failed;
    if (BeginStream(state, name))
        outcome = EncodeConvertedSource(state, name, std::move(source));
    CountOutcome(state, outcome);
    return outcome;
}

FileEncodeOutcome EncodeRawStream(AppState& state, const std::string& name, ByteStream& input,
                                  uint32_t sampleRate) {
    FileEncodeOutcome outcome = FileEncodeOutcome::Failed;
    if (BeginStream(state, name)) {
        InputProbe probe;
        probe.format.Channels = 1;
        probe.format.BitsPerSample = 16;
        probe.format.SampleRate = sampleRate;
        outcome = EncodeOpenedFile(state, name, input, 0, probe, [&] {
            return FailureDetail{name, input.lastError(), {}};
        });
    }
    CountOutcome(state, outcome);
    return outcome;
}

FileEncodeOutcome EncodeOneFile(AppState& state, const std::string& path) {
    state.Progress = {};
    const std::string clipPath = ClipPathInRun(state, path);
    FileEncodeOutcome outcome = FileEncodeOutcome::Failed;
    switch (CheckClipTarget(state, path, clipPath)) {
        case ClipTarget::Free:
            outcome = EncodeInput(state, path);
            break;
        case ClipTarget::IsInput:
            LogClipNotCreated(state, clipPath);
            break;
        case ClipTarget::OfThisRun:
            LogClipNotCreated(state, clipPath);
            outcome = FileEncodeOutcome::ClipOfRun;
            break;
        case ClipTarget::Kept:
            outcome = FileEncodeOutcome::Kept;
            break;
    }
    if (outcome == FileEncodeOutcome::Written)
        RememberClipOfRun(state, path, clipPath);
    CountOutcome(state, outcome);
    state.Host.RepaintView();
    return outcome;
}

int32_t ProgressCallback(int64_t position, int64_t length, void* context) {
    AppState& state = *static_cast<AppState*>(context);
    const uint32_t now = TickCount();
    if (now - state.Progress.LastProgressTick < ProgressInterval_ms)
        return 1;
    // A stream's length is not known ahead (0): its share done is not either. A
    // converted input's length comes from the frames its header states; a longer
    // stream stays at 100.
    const int32_t percent =
        length > 0 ? static_cast<int32_t>(std::min<int64_t>(position * 100 / length, 100)) : 0;
    if (percent != state.Progress.LastProgressPercent) {
        state.Host.SetProgressPercent(percent);
        state.Progress.LastProgressPercent = percent;
    }
    state.Progress.LastProgressTick = now;
    if (PumpMessages(state) == PumpOutcome::Stop || state.Stop.ProgressDialogStop)
        state.Stop.EncodeAborted = true;
    return state.Stop.EncodeAborted ? 0 : 1;
}

bool BeginEncodeCommand(AppState& state) {
    if (state.Busy)
        return false;
    state.Stop.EncodeAborted = false;
    state.Stop.ProgressDialogStop = false;
    state.Output.ClipsOfRun.clear();
    state.Busy = true;
    return true;
}

void EncodeChosenFiles(AppState& state) {
    if (!state.Lists.FileListReady &&
        !state.Host.ChooseOpenFiles("Encode", EncodeDialogFilters(state), state.Lists.EncodeList)) {
        state.Busy = false;
        return;
    }
    // A request of the open dialog is this one list; a drop's is set up by the drop.
    const bool ownRequest = !state.Lists.FileListReady;
    if (ownRequest)
        state.Request = {};
    const std::vector<std::string> files = state.Lists.EncodeList;
    state.Request.files = std::max(state.Request.files, FileCount(files));
    // The request's first list starts its run, of all the request's files: a
    // drop's later lists go on counting.
    if (ownRequest || FileCount(files) + state.Request.filesAfterList >= state.Request.files)
        StartRun(state, static_cast<int32_t>(state.Request.files));
    state.CurrentIndex = 0;
    for (std::size_t i = 0; i < files.size() && !state.Stop.EncodeAborted; ++i) {
        if (files[i].empty())
            continue;
        if (state.CurrentIndex == 0 &&
            CollectDescriptions(state, files, i) == DescriptionsOutcome::Cancelled)
            break;
        state.CurrentFileName = FileNameOfPath(files[i]);
        EncodeOneFile(state, files[i]);
        state.CurrentIndex = (state.CurrentIndex + 1) % SlotCount;
    }
    if (ownRequest)
        state.Request = {};
    state.Busy = false;
}

}  // namespace qv
