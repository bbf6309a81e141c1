// The speech the codec tables are trained on: 8000 Hz mono 16-bit WAVE files
// found under a few folders, less the development set that bench/quality keeps
// for measurement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv::train {

// The CRC that POSIX cksum prints for these bytes.
uint32_t PosixCksum(std::string_view bytes);

// A file of the development set: its name's cksum CRC is 0 modulo 10.
bool IsDevelopmentFile(const std::filesystem::path& file);

// Every .wav file under the roots (a root may also be a file), sorted by path,
// without the development set.
std::vector<std::filesystem::path> TrainingFiles(const std::vector<std::filesystem::path>& roots);

// Samples of an 8000 Hz mono 16-bit PCM WAVE file; empty for anything else.
std::vector<int16_t> ReadSpeechFile(const std::filesystem::path& file);

// Samples of a mono 16-bit PCM WAVE file at any rate the codec takes (8000,
// 11025, 22050 or 44100 Hz), with the rate in rateHz; empty for anything else.
std::vector<int16_t> ReadSpeechFileAtCodecRate(const std::filesystem::path& file, int32_t& rateHz);

}  // namespace qv::train
