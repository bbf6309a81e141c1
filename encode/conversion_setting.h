// Whether the window program converts recordings in other formats, kept in the
// settings file in a section of its own ([Conversion]) so that the defaults'
// section stays as existing files have it.
#pragma once

#include <string>

namespace qv {

// ConvertOtherRecordings of [Conversion]; off when the file or the key is missing.
bool ReadConversionSetting(const std::string& settingsPath);

// Writes it; false when the file could not be written.
bool WriteConversionSetting(const std::string& settingsPath, bool convert);

}  // namespace qv
