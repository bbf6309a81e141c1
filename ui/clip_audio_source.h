// A clip as a stream of 16-bit samples for the audio output to pull: each read
// decodes only the frames it needs.
#pragma once

#include <QIODevice>
#include <memory>
#include <optional>

#include "encode/clip_decoding.h"

namespace qv::ui {

class ClipAudioSource final : public QIODevice {
    Q_OBJECT

public:
    // Opens itself for reading.
    ClipAudioSource(std::unique_ptr<ClipDecoder> decoder, QObject* parent);

    const ClipDecoder& decoder() const { return *decoder_; }
    // Goes on from the sample at position; false (the stream then ends, with
    // failure saying why) when the clip cannot be decoded from there.
    bool Seek(uint64_t position);
    // Why decoding stopped before the end; the stream then ends there.
    const std::optional<ClipDecodeFailure>& failure() const { return failure_; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<ClipDecoder> decoder_;
    std::optional<ClipDecodeFailure> failure_;
};

}  // namespace qv::ui
