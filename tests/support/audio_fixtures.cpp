#include "tests/support/audio_fixtures.h"

#include <cstring>

#include "platform/byte_order.h"

namespace qv::test {

namespace {

void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

std::vector<uint8_t> MakeWave(const WaveSpec& wave) {
    std::vector<uint8_t> body;
    body.reserve(64 + wave.data.size());
    PutId(body, "WAVE");
    if (wave.junkChunkBeforeFormat) {
        PutId(body, "LIST");
        AppendLe32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});  // odd size, padded
    }
    PutId(body, "fmt ");
    AppendLe32(body, wave.formatChunkSize);
    std::vector<uint8_t> format;
    AppendLe16(format, wave.formatTag);
    AppendLe16(format, wave.channels);
    AppendLe32(format, wave.sampleRate);
    AppendLe32(format, wave.sampleRate * wave.channels * wave.bitsPerSample / 8);
    AppendLe16(format, static_cast<uint16_t>(wave.channels * wave.bitsPerSample / 8));
    AppendLe16(format, wave.bitsPerSample);
    format.resize(wave.formatChunkSize, 0);
    body.insert(body.end(), format.begin(), format.end());
    PutId(body, "data");
    AppendLe32(body,
               static_cast<uint32_t>(static_cast<int64_t>(wave.data.size()) + wave.dataSizeDelta));
    body.insert(body.end(), wave.data.begin(), wave.data.end());

    std::vector<uint8_t> file;
    file.reserve(8 + body.size());
    PutId(file, "RIFF");
    AppendLe32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples)
        AppendLe16(bytes, static_cast<uint16_t>(sample));
    return bytes;
}

std::vector<uint8_t> MakeAu(const AuSpec& wave) {
    std::vector<uint8_t> file;
    file.reserve(24 + wave.data.size());
    PutId(file, ".snd");
    AppendBe32(file, wave.dataOffset);
    AppendBe32(file,
               static_cast<uint32_t>(static_cast<int64_t>(wave.data.size()) + wave.dataSizeDelta));
    AppendBe32(file, wave.encoding);
    AppendBe32(file, wave.sampleRate);
    AppendBe32(file, wave.channels);
    if (wave.padToOffset && wave.dataOffset > file.size())
        file.resize(wave.dataOffset, 0);
    file.insert(file.end(), wave.data.begin(), wave.data.end());
    return file;
}

std::string SpeechFile(const std::string& name) {
    return "/usr/share/asterisk/sounds/en/" + name;
}

}  // namespace qv::test
