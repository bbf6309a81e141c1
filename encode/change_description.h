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

// Changes one clip's description; names that do not end in ".qv" are skipped.
void ChangeClipDescription(AppState& state, const std::string& path);

// Whether a name ends in ".qv", in any case: only such files are changed.
bool IsClipName(const std::string& path);

// The temporary file of a rewrite: the path with its last two characters "tm".
std::string DescriptionTempPath(const std::string& clipPath);

}  // namespace qv
