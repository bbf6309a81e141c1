#include "platform/wave_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "platform/riff_chunks.h"

namespace qv {

namespace {

constexpr uint16_t Mono16BytesPerSample = 2;
constexpr int32_t SampleBytesPerRead = 1 << 20;

// Reads up to count sample bytes from the stream's position; false on a read error.
bool ReadSampleBytes(ByteStream& stream, int64_t count, std::vector<uint8_t>& bytes) {
    bytes.resize(static_cast<std::size_t>(count));
    for (int64_t done = 0; done < count;) {
        const auto wanted =
            static_cast<int32_t>(std::min<int64_t>(count - done, SampleBytesPerRead));
        const int32_t got = stream.Read(bytes.data() + done, wanted);
        if (got < 0)
            return false;
        if (got == 0) {
            bytes.resize(static_cast<std::size_t>(done));
            break;
        }
        done += got;
    }
    return true;
}

}  // namespace

WaveLayoutResult ReadWaveLayout(ByteStream& stream, WaveLayout& layout, RiffResult& riffCode) {
    RiffChunk riff;
    RiffChunk format;
    riffCode = RiffResult::Ok;
    if (stream.Seek(0, SeekOrigin::Begin) != 0) {
        riffCode = RiffResult::CannotSeek;
        return WaveLayoutResult::NoRiffHeader;
    }
    if ((riffCode = DescendRiff(stream, FourCc('W', 'A', 'V', 'E'), riff)) != RiffResult::Ok)
        return WaveLayoutResult::NoRiffHeader;
    if ((riffCode = DescendChunk(stream, riff, FourCc('f', 'm', 't', ' '), format)) !=
        RiffResult::Ok)
        return WaveLayoutResult::NoFormatChunk;
    // The size is taken as the 16-bit count the format record has always been read with.
    layout.formatBytes.assign(format.size % 65536, 0);
    const auto wanted = static_cast<int32_t>(layout.formatBytes.size());
    if (stream.Read(layout.formatBytes.data(), wanted) != wanted)
        return WaveLayoutResult::FormatChunkCut;
    RiffChunk data;
    riffCode = AscendChunk(stream, format);
    if (riffCode == RiffResult::Ok)
        riffCode = DescendChunk(stream, riff, FourCc('d', 'a', 't', 'a'), data);
    if (riffCode != RiffResult::Ok)
        return WaveLayoutResult::NoDataChunk;
    layout.dataSize = data.size;
    layout.firstSample = data.dataOffset;
    return WaveLayoutResult::Found;
}

bool DecodeWaveFormat(const std::vector<uint8_t>& formatBytes, WaveFormat& format) {
    if (formatBytes.size() < WaveFormatSize)
        return false;
    const uint8_t* record = formatBytes.data();
    format.FormatTag = LoadLe16(record);
    format.Channels = LoadLe16(record + 2);
    format.SampleRate = LoadLe32(record + 4);
    format.AvgBytesPerSecond = LoadLe32(record + 8);
    format.BlockAlign = LoadLe16(record + 12);
    format.BitsPerSample = LoadLe16(record + 14);
    return true;
}

bool IsMono16Pcm(const WaveFormat& format) {
    return format.FormatTag == WavePcmTag && format.Channels == 1 && format.BitsPerSample == 16;
}

bool ReadMono16Wave(const std::string& path, Mono16Wave& wave) {
    auto file = BufferedFile::Open(path, FileMode::Read);
    if (!file)
        return false;
    WaveLayout layout;
    WaveFormat format;
    RiffResult riffCode = RiffResult::Ok;
    if (ReadWaveLayout(*file, layout, riffCode) != WaveLayoutResult::Found ||
        !DecodeWaveFormat(layout.formatBytes, format) || !IsMono16Pcm(format)) {
        return false;
    }
    const int64_t fileSize = file->Length();
    if (fileSize < 0)
        return false;
    const int64_t held = std::max<int64_t>(0, fileSize - layout.firstSample);
    std::vector<uint8_t> bytes;
    if (!ReadSampleBytes(*file, std::min<int64_t>(layout.dataSize, held), bytes))
        return false;
    wave.sampleRate = format.SampleRate;
    wave.samples.resize(bytes.size() / Mono16BytesPerSample);
    for (std::size_t n = 0; n < wave.samples.size(); ++n)
        wave.samples[n] = static_cast<int16_t>(LoadLe16(&bytes[Mono16BytesPerSample * n]));
    return true;
}

std::array<uint8_t, Mono16WaveHeaderSize> Mono16WaveHeader(uint32_t sampleRate,
                                                           uint32_t dataBytes) {
    std::array<uint8_t, Mono16WaveHeaderSize> h{};
    std::memcpy(&h[0], "RIFF", 4);
    StoreLe32(&h[4], Mono16WaveHeaderSize - 8 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    StoreLe32(&h[16], WaveFormatSize);
    StoreLe16(&h[20], WavePcmTag);
    StoreLe16(&h[22], 1);  // mono
    StoreLe32(&h[24], sampleRate);
    StoreLe32(&h[28], sampleRate * Mono16BytesPerSample);
    StoreLe16(&h[32], Mono16BytesPerSample);
    StoreLe16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    StoreLe32(&h[40], dataBytes);
    return h;
}

}  // namespace qv
