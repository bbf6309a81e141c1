// The process-wide state record and the small records several parts share.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "encode/builtin_codec.h"
#include "encode/clip_description.h"
#include "encode/clip_header.h"
#include "encode/codec_interface.h"
#include "encode/master_record.h"
#include "encode/run_progress.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/wave_file.h"

namespace qv {

class UiHost;
class LogSink;
class CodecWarningSink;

inline constexpr int SlotCount = 10;

// One plug-in codec found at start-up.
struct CodecEntry {
    std::string Path;         // the executable's folder and the plug-in's file name
    std::string DisplayName;  // the name the plug-in reported
    uint16_t TypeCode = 0;    // the compression type it reported; 2 or higher
};

// The codec bound for the clip in work, and the plug-in library it came from.
struct BoundCodec {
    std::unique_ptr<Codec> codec;
    DynamicLibrary library;
};

// How the last batch run ended: whether it did all it could, and if not why.
struct BatchRunEnd {
    bool started = true;  // false: the master file could not be used at all
    // Why records were left that this run could have done ("" when none
    // were): the master file could not be reached or written, or sources
    // could not be seen from this machine; error is the errno behind it.
    std::string reason;
    int error = 0;
    // Records not done for that reason: of this run's own batches (results
    // not stored, sources passed over for being out of sight), and those the
    // last claim saw still pending, which runs sharing the file saw too.
    int32_t recordsLeft = 0;
    int32_t unreachable = 0;  // of recordsLeft, the records passed over
    int32_t pendingSeen = 0;
};

// How a batch run sizes its claims (see batch/batch_pace.h).
enum class BatchSizing : int32_t {
    ByFileSystem,  // by the sources' bytes on a local disk, by the work on a shared one
    ByBytes,       // 10 records or 65 500 bytes of sources
    ByWork,        // about two seconds of encoding, at most a share of what is pending
};

enum AutoRun : int32_t {
    AutoRunOff = 0,
    AutoRunPending = 1,
    AutoRunRunning = 2,
    AutoRunDone = 3,
};

// One request to encode several files, which the drop handler may send as
// several lists: how many of its files follow the list in work, and what the
// user chose for all of them.
struct EncodeRequest {
    std::size_t files = 0;           // the files of the whole request
    std::size_t filesAfterList = 0;  // of them, those after the list in work
    // The description the user chose to give all the remaining files.
    std::optional<ClipDescription> sharedDescription;
    bool cancelled = false;  // a description was cancelled: nothing more is encoded
    bool dropped = false;    // the files were dropped on the main window

    // The failures of several dropped files are listed in the log instead of
    // a box each.
    bool FailuresLogged() const { return dropped && files > 1; }
};

// The requests to stop the run in work. The user's requests (the stop key,
// the progress dialog's Cancel) are turned into EncodeAborted by the progress
// callback; it ends the run and stays set until the next Encode command.
struct StopRequests {
    bool EncodeAborted = false;
    bool StopKeyPressed = false;  // Escape, Ctrl+C or a quit; cleared for each file
    bool ProgressDialogStop = false;
};

// What the runs of this process did with their inputs. The counts only grow.
struct RunCounters {
    int32_t EncodedCount = 0;  // clips written
    int32_t FailedCount = 0;   // inputs that did not become a clip
    int32_t SkippedCount = 0;  // inputs whose clip existed, with NoClobber
    // Clips written from inputs that end before the length they state (a cut
    // or damaged file): they hold the samples that were there. Counted among
    // the encoded clips too.
    int32_t EndedEarlyCount = 0;

    // The inputs that were encoded, failed or skipped.
    int32_t Counted() const { return EncodedCount + FailedCount + SkippedCount; }
};

// Where clips are written and what is known of the clips there.
struct ClipOutput {
    // Beside their inputs, unless the command line names a folder for them
    // all or the clip of its one input.
    std::string Folder;
    std::string ClipPath;
    bool NoClobber = false;  // an existing clip is left as it is and its input skipped
    // The clips this run has written and the inputs they came from, so that a
    // second input of the run never replaces one.
    std::map<FileIdentity, std::string> ClipsOfRun;
    // The folders this process has cleared of partial clips of dead processes.
    std::set<std::string> FoldersSwept;
};

// The master-file mode and how its batch runs go.
struct BatchMode {
    bool MasterMode = false;  // Encode runs the batch of MasterFilePath instead of asking for files
    AutoRun AutoRunState = AutoRunOff;  // the stage of a run the command line started
    std::string MasterFilePath;         // the master file in use, "" when none
    BatchSizing Claims = BatchSizing::ByFileSystem;
    int32_t WorkersHere = 1;  // the batch runs of this machine that share the master file
    // Set: a batch run first counts the records it has to do, for its progress
    // display; it costs one more hold of the master file, which the workers of
    // the command-line tool, counted once for all, do without.
    bool CountLength = false;
    // Set: the command found the master file usable before the run began, so
    // a file gone by the run's first claim was finished and compacted away.
    bool FoundUsable = false;
    BatchRunEnd LastEnd;
};

// The files the Encode and Change Description commands work on, as full
// paths. FileListReady: the lists were filled for the command (by a drop or
// the command line), which then takes them instead of asking for files.
struct FileLists {
    bool FileListReady = false;
    std::vector<std::string> EncodeList;
    std::vector<std::string> DescribeList;
};

// How long a file that cannot be reached just now (IsUnsettledError) is
// waited for, and when the present wait began (the clock's epoch while none is
// under way): an operation retried over the wait and the opens it makes share
// one bound.
struct UnreachableWaiting {
    std::chrono::milliseconds Wait{15000};
    std::chrono::steady_clock::time_point Since{};
    int64_t Noted = 0;  // the seconds last told the host
    int32_t Spans = 0;  // see UnreachableWaitSpan
};

// The last update of the progress display of the file in work: when it was,
// and the percentage it showed. Both start at 0 with each file.
struct ProgressDisplay {
    uint32_t LastProgressTick = 0;  // TickCount milliseconds
    int32_t LastProgressPercent = 0;
};

// One record per process. Commands fill fields, the encoding code reads them and
// the views show them. The window system's own objects (the view, the progress
// dialog and its bar) belong to the host; LogView is reached as a log sink.
struct AppState {
    explicit AppState(UiHost& host) : Host(host), BuiltinCodec(&MakeBuiltinCodec) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    UiHost& Host;

    // Run control.
    bool Busy = false;
    StopRequests Stop;
    int32_t CurrentIndex = 0;
    RunCounters Counts;
    int32_t CurrentClipSeconds = 0;
    std::string CurrentFileName;
    // The run of the command in work: its length and start, for "file 2 of 5"
    // and the time left.
    RunProgress Run;
    LogSink* LogView = nullptr;

    // Modes and file lists.
    BatchMode Batch;
    FileLists Lists;
    EncodeRequest Request;
    // Set: recordings that the input formats refuse are converted on the way in.
    bool ConvertInputs = false;

    // Descriptions.
    std::array<MasterRecord, SlotCount> Slots{};
    ClipDescription Entered;
    ClipDescription Defaults;

    // Codecs and clip writing.
    std::vector<CodecEntry> Codecs;  // its size is the codec count; empty = built-in only
    int32_t CodecCount() const { return static_cast<int32_t>(Codecs.size()); }
    std::string SettingsPath;
    BoundCodec ActiveCodec;
    ClipHeader ClipWork;
    ClipOutput Output;
    UnreachableWaiting Unreachable;
    // Told the path of every file OpenShared opened and locked: tests count
    // how often a master file is held.
    std::function<void(const std::string& path)> FileHeld;
    // Makes the built-in codec for each clip; tests put a fake codec here.
    std::function<std::unique_ptr<Codec>()> BuiltinCodec;
    // Collects the codec's warnings; when empty they go to standard error.
    CodecWarningSink* CodecWarnings = nullptr;

    // Progress display.
    ProgressDisplay Progress;
};

}  // namespace qv
