#include "encode/plugin_decoder.h"

#include <algorithm>

#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "encode/plugin_codec.h"
#include "platform/dynamic_library.h"

namespace qv {

namespace {

// A plug-in library with its decoder readied; FreeDecoder runs before the
// library is unloaded.
class PluginFrameDecoder final : public FrameDecoder {
public:
    PluginFrameDecoder(DynamicLibrary library, QvDecodeFn decode, QvFreeDecoderFn free,
                       int32_t rate, int32_t samples, int32_t bytes)
        : library_(std::move(library)),
          decode_(decode),
          free_(free),
          sampleRate_(static_cast<uint32_t>(rate)),
          samplesPerFrame_(static_cast<uint32_t>(samples)),
          bytesPerFrame_(static_cast<uint32_t>(bytes)) {}
    ~PluginFrameDecoder() override {
        if (free_)
            free_();
    }
    PluginFrameDecoder(const PluginFrameDecoder&) = delete;
    PluginFrameDecoder& operator=(const PluginFrameDecoder&) = delete;

    uint32_t sampleRate() const override { return sampleRate_; }
    uint32_t samplesPerFrame() const override { return samplesPerFrame_; }
    uint32_t bytesPerFrame() const override { return bytesPerFrame_; }
    bool DecodeFrame(const uint8_t* frame, int16_t* samples) override {
        return decode_(frame, samples) != -1;
    }

private:
    DynamicLibrary library_;
    QvDecodeFn decode_;
    QvFreeDecoderFn free_;
    uint32_t sampleRate_, samplesPerFrame_, bytesPerFrame_;
};

bool UsableSize(int32_t size) {
    return size > 0 && size <= PluginFrameSizeLimit;
}

const CodecEntry* RowOfClip(const std::vector<CodecEntry>& codecs, const ClipHeader& header) {
    const auto row = std::find_if(codecs.begin(), codecs.end(), [&](const CodecEntry& entry) {
        return entry.TypeCode == header.CompressionType &&
               (header.CodecId.empty() || CodecIdOfPath(entry.Path) == header.CodecId);
    });
    return row == codecs.end() ? nullptr : &*row;
}

}  // namespace

std::unique_ptr<FrameDecoder> BindPluginDecoder(const std::vector<CodecEntry>& codecs,
                                                const ClipHeader& header, std::string& failure) {
    const CodecEntry* row = RowOfClip(codecs, header);
    if (!row) {
        failure = "is not installed beside the program";
        return nullptr;
    }
    DynamicLibrary library;
    const std::optional<PluginIdentity> identity =
        library.Load(row->Path) ? AskPluginIdentity(library) : std::nullopt;
    if (!identity || StoredTypeCode(identity->typeCode) != header.CompressionType) {
        failure = "could not be loaded from " + row->Path;
        return nullptr;
    }
    const auto init = reinterpret_cast<QvInitDecoderFn>(library.Symbol("InitDecoder"));
    const auto decode = reinterpret_cast<QvDecodeFn>(library.Symbol("Decode"));
    const auto free = reinterpret_cast<QvFreeDecoderFn>(library.Symbol("FreeDecoder"));
    if (!init || !decode) {
        failure = "cannot decode";
        return nullptr;
    }
    int32_t rate = 0, samples = 0, bytes = 0;
    const int32_t ready =
        init(static_cast<int32_t>(header.BytesPerMinute), &rate, &samples, &bytes);
    if (ready == -1 || !UsableSize(rate) || !UsableSize(samples) || !UsableSize(bytes)) {
        if (ready != -1 && free)
            free();
        failure = "cannot decode this clip";
        return nullptr;
    }
    return std::make_unique<PluginFrameDecoder>(std::move(library), decode, free, rate, samples,
                                                bytes);
}

}  // namespace qv
