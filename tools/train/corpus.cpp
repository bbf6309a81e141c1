#include "tools/train/corpus.h"

#include <algorithm>

#include "codec/input_conditioning.h"
#include "platform/wave_file.h"

namespace qv::train {

namespace {

constexpr uint32_t CorpusRateHz = 8000;

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit)
        crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    return crc;
}

bool IsWave(const std::filesystem::path& file) {
    return file.extension() == ".wav" && !IsDevelopmentFile(file);
}

}  // namespace

uint32_t PosixCksum(std::string_view bytes) {
    uint32_t crc = 0;
    for (char c : bytes)
        crc = CrcStep(crc, static_cast<uint8_t>(c));
    for (size_t length = bytes.size(); length > 0; length >>= 8)
        crc = CrcStep(crc, static_cast<uint8_t>(length & 0xFF));
    return ~crc;
}

bool IsDevelopmentFile(const std::filesystem::path& file) {
    return PosixCksum(file.filename().string()) % 10 == 0;
}

std::vector<std::filesystem::path> TrainingFiles(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& root : roots) {
        if (!std::filesystem::is_directory(root)) {
            if (IsWave(root))
                files.push_back(root);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && IsWave(entry.path()))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::vector<int16_t> ReadSpeechFile(const std::filesystem::path& file) {
    Mono16Wave wave;
    if (!ReadMono16Wave(file.string(), wave) || wave.sampleRate != CorpusRateHz)
        return {};
    return std::move(wave.samples);
}

std::vector<int16_t> ReadSpeechFileAtCodecRate(const std::filesystem::path& file, int32_t& rateHz) {
    Mono16Wave wave;
    if (!ReadMono16Wave(file.string(), wave) ||
        !codec::FindRateConversion(static_cast<int32_t>(wave.sampleRate)))
        return {};
    rateHz = static_cast<int32_t>(wave.sampleRate);
    return std::move(wave.samples);
}

}  // namespace qv::train
