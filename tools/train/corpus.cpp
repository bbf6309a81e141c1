#include "tools/train/corpus.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/byte_order.h"

namespace qv::train {

namespace {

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
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4))
        return samples;
    bool usable = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = LoadLe32(&b[at + 4]);
        const size_t body = at + 8, available = std::min<size_t>(size, b.size() - body);
        if (!std::memcmp(&b[at], "fmt ", 4) && available >= 16) {
            usable = LoadLe16(&b[body]) == 1 && LoadLe16(&b[body + 2]) == 1 &&
                     LoadLe32(&b[body + 4]) == 8000 && LoadLe16(&b[body + 14]) == 16;
        } else if (!std::memcmp(&b[at], "data", 4)) {
            if (!usable)
                return samples;
            for (size_t i = 0; i + 1 < available; i += 2)
                samples.push_back(static_cast<int16_t>(LoadLe16(&b[body + i])));
            return samples;
        }
        at = body + size + (size & 1);
    }
    return samples;
}

}  // namespace qv::train
