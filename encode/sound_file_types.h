// What the conversion stage tells the user about the recordings it reads: a
// source's format in a few words, and the file names libsndfile opens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encode/converted_input.h"
#include "encode/ui_host.h"

namespace qv {

// "48000 Hz, 2 channels, 24-bit FLAC".
std::string DescribeSoundFormat(const SoundFormat& format);

// The extensions, lower case and without their dot, of the files libsndfile
// opens, with the other names these types commonly go by.
std::vector<std::string> ConvertibleExtensions();

// Whether a file of this name is a recording the encoder takes: one of its own
// input types, and with conversion on, one that libsndfile opens too.
bool IsRecordingName(std::string_view name, bool withConversion);

// The open dialog's "All audio files" entry: what libsndfile opens and the
// encoder's own input types.
FileFilter AllAudioFilesFilter();

}  // namespace qv
