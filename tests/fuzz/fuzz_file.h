// What the fuzz targets share: the input written to a file of its own, and a
// quiet host that answers every dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::fuzz {

// A private folder for this fuzzing process, made once.
const std::string& FuzzFolder();

// Writes the input to name in the fuzz folder and returns the file's path.
std::string WriteInput(const std::string& name, const uint8_t* data, std::size_t size);

}  // namespace qv::fuzz
