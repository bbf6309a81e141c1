// Changing the description of clips that were already encoded: a new header
// and an unchanged copy of the data, through a temporary file that replaces the clip.
#pragma once

#include <string>

#include "encode/app_state.h"

namespace qv {

inline constexpr std::size_t DescriptionWorkBufferSize = 60500;
inline constexpr std::size_t MaxOldHeaderRest = 30250;
// Data parts larger than this show the progress dialog while they are copied.
inline constexpr int64_t DescriptionProgressThreshold = 181500;

// The Change Description command: takes DescribeList when FileListReady, else
// asks for clips, then changes each one.
void RunChangeDescriptionCommand(AppState& state);

// What became of one clip's description. Every outcome but Changed leaves the
// clip as it was; those that say "message" showed one.
enum class DescriptionChange {
    Changed,
    NotAClipName,    // the name does not end in ".qv": skipped
    ClipNotOpened,   // message "Can not open file"
    UnknownFormat,   // message "This file has unknown format"
    Cancelled,       // the user cancelled the description dialog
    HeaderTooLarge,  // the new header does not fit the work buffer
    TempNotCreated,  // message "Can not open file": the temporary file could not be made
    NotRewritten,    // message "Could not rewrite file %s."
};

// Changes one clip's description; names that do not end in ".qv" are skipped.
DescriptionChange ChangeClipDescription(AppState& state, const std::string& path);

// Whether a name ends in ".qv", in any case: only such files are changed.
bool IsClipName(const std::string& path);

// The temporary file of a rewrite: the path with its last two characters "tm".
std::string DescriptionTempPath(const std::string& clipPath);

}  // namespace qv
