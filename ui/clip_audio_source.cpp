#include "ui/clip_audio_source.h"

#include <array>
#include <cstring>

namespace qv::ui {

namespace {

constexpr std::size_t SamplesPerRead = 1024;

}  // namespace

ClipAudioSource::ClipAudioSource(std::unique_ptr<ClipDecoder> decoder, QObject* parent)
    : QIODevice(parent), decoder_(std::move(decoder)) {
    open(QIODevice::ReadOnly);
}

bool ClipAudioSource::Seek(uint64_t position) {
    ClipDecodeFailure failure;
    if (decoder_->Seek(position, failure)) {
        failure_.reset();
        return true;
    }
    failure_ = failure;
    return false;
}

qint64 ClipAudioSource::bytesAvailable() const {
    const uint64_t samples = failure_ ? 0 : decoder_->totalSamples() - decoder_->position();
    return static_cast<qint64>(samples * sizeof(int16_t)) + QIODevice::bytesAvailable();
}

bool ClipAudioSource::atEnd() const {
    return bytesAvailable() == 0;
}

// A failure ends the stream instead of returning -1, which the audio output
// would keep asking about.
qint64 ClipAudioSource::readData(char* data, qint64 maxSize) {
    std::array<int16_t, SamplesPerRead> block;
    qint64 stored = 0;
    while (!failure_ && maxSize - stored >= static_cast<qint64>(sizeof(int16_t))) {
        const std::size_t wanted = std::min<std::size_t>(
            block.size(), static_cast<std::size_t>(maxSize - stored) / sizeof(int16_t));
        ClipDecodeFailure failure;
        const int64_t count = decoder_->Read(std::span(block.data(), wanted), failure);
        if (count < 0)
            failure_ = failure;
        if (count <= 0)
            break;
        const auto bytes = static_cast<qint64>(count * sizeof(int16_t));
        std::memcpy(data + stored, block.data(), static_cast<std::size_t>(bytes));
        stored += bytes;
    }
    return stored;
}

}  // namespace qv::ui
