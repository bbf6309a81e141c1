// The Encode command's work: descriptions for the chosen files, then one clip
// per file with progress, stop, messages, log lines and counters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/byte_stream.h"

namespace qv {

// The open dialog's file types, in the order the dialog lists them.
const std::vector<FileFilter>& InputFileFilters();

// The start of the Encode command: false, doing nothing, while Busy; otherwise
// clears the stop flags and sets Busy.
bool BeginEncodeCommand(AppState& state);

// The Encode command outside master mode, after BeginEncodeCommand: takes
// EncodeList when FileListReady, else asks for files, then collects descriptions
// ten files at a time and encodes each file. Clears Busy.
void EncodeChosenFiles(AppState& state);

enum class DescriptionsOutcome {
    Collected = 0,
    Cancelled = 1,  // the user cancelled a dialog: nothing is to be encoded
};

// Shows the description dialog for the next up to ten files of files, from
// first on, and fills the slots from slot 0.
DescriptionsOutcome CollectDescriptions(AppState& state, const std::vector<std::string>& files,
                                        std::size_t first);

// What became of one input. Failed and Written keep the values 0 and 1 that
// tell a clip that was not written from one that was.
enum class FileEncodeOutcome {
    Failed = 0,  // no clip: a message said why
    Written = 1,
    Stopped,    // the user stopped the run while it was encoded: no clip
    ClipOfRun,  // another input of this run wrote its clip, which is kept
    Kept,       // its clip exists and NoClobber keeps it: the input is skipped
};

// Turns one input into a clip beside it with the description of the slot that
// CurrentIndex names, and counts it. A clip that another input of the run wrote
// is never replaced: that input fails; with NoClobber an existing clip is kept
// and its input skipped.
FileEncodeOutcome EncodeOneFile(AppState& state, const std::string& path);

// Encodes raw 16-bit little-endian mono samples at sampleRate from a stream
// that cannot seek (standard input), named name in messages, into
// Output.ClipPath with the description the host gives; counts it. Failed also
// when the user cancelled the description.
FileEncodeOutcome EncodeRawStream(AppState& state, const std::string& name, ByteStream& input,
                                  uint32_t sampleRate);

// Encodes a recording of any format the conversion stage reads, from source
// (standard input, copied to a file so that it can be sought), named name in
// messages, into Output.ClipPath with the description the host gives; counts it.
FileEncodeOutcome EncodeConvertedStream(AppState& state, const std::string& name,
                                        std::unique_ptr<ByteStream> source);

// The progress callback of the driver; context is the AppState.
int32_t ProgressCallback(int64_t position, int64_t length, void* context);

// The clip path for an input: its extension replaced by ".QV".
std::string ClipPathFor(const std::string& inputPath);

// The clip path for an input of this run: Output.ClipPath when the state names
// the one clip, else ClipPathFor's name in Output.Folder when it names a folder,
// else ClipPathFor.
std::string ClipPathInRun(const AppState& state, const std::string& inputPath);

}  // namespace qv
