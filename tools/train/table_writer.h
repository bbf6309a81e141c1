// Writes trained tables into the codec's table file: the text between the
// marker lines of the basis and of the gain rows is replaced.
#pragma once

#include <filesystem>
#include <string>

#include "tools/train/table_encoder.h"

namespace qv::train {

inline constexpr const char* BasisBegin = "// Trained basis: begin";
inline constexpr const char* BasisEnd = "// Trained basis: end";
inline constexpr const char* GainsBegin = "// Trained gains: begin";
inline constexpr const char* GainsEnd = "// Trained gains: end";

// C++ definitions of Codebook1Basis and Codebook2Basis.
std::string BasisSource(const TrainableTables& tables);
// Initializer rows of the gain triples, fixed rows marked.
std::string GainsSource(const TrainableTables& tables);

// Replaces both regions of the text; false when a marker is missing.
bool ReplaceTrainedRegions(std::string& text, const TrainableTables& tables);

// The same on a file, rewritten in place.
bool WriteTrainedTables(const std::filesystem::path& file, const TrainableTables& tables);

}  // namespace qv::train
