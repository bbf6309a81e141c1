#include "encode/encode_clip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "encode/plugin_codec.h"
#include "encode/sample_conversion.h"
#include "platform/byte_order.h"
#include "platform/byte_stream.h"

namespace qv {

namespace {

constexpr uint32_t ClipHeaderConstant = 20;

std::string CutToClipText(const std::string& text) {
    return text.substr(0, ClipTextLimit);
}

// The frame and sample buffers of one clip, allocated once.
struct FrameBuffers {
    std::vector<uint8_t> frame;
    std::vector<int16_t> samples;
    std::vector<uint8_t> bytes;
};

int16_t EightBitToSample(SampleKind kind, uint8_t byte) {
    switch (kind) {
        case SampleKind::MuLaw:
            return MuLawToSample(byte);
        case SampleKind::SignedBigEndian:
            return Signed8ToSample(byte);
        case SampleKind::Linear:
            break;
    }
    return Linear8ToSample(byte);
}

// Reads one frame of input into the sample buffer, padding a short frame with
// silence. Returns the bytes read, 0 at the end, -1 on a read error.
int32_t ReadFrame(ByteStream& input, SampleKind kind, const WaveFormat& format,
                  FrameBuffers& buffers) {
    const int32_t samplesPerFrame = static_cast<int32_t>(buffers.samples.size());
    const bool eightBit = kind == SampleKind::MuLaw || format.BitsPerSample == 8;
    if (eightBit) {
        const int32_t got = input.Read(buffers.bytes.data(), samplesPerFrame);
        if (got <= 0)
            return got;
        for (int32_t i = 0; i < got; ++i) {
            buffers.samples[static_cast<std::size_t>(i)] =
                EightBitToSample(kind, buffers.bytes[static_cast<std::size_t>(i)]);
        }
        std::fill(buffers.samples.begin() + got, buffers.samples.end(), int16_t{0});
        return got;
    }
    const int32_t got = input.Read(buffers.bytes.data(), 2 * samplesPerFrame);
    if (got <= 0)
        return got;
    // An odd trailing byte is dropped with the sample it began.
    const bool bigEndian = kind == SampleKind::SignedBigEndian;
    for (int32_t i = 0; i < got / 2; ++i) {
        const uint8_t* pair = &buffers.bytes[2 * static_cast<std::size_t>(i)];
        buffers.samples[static_cast<std::size_t>(i)] =
            static_cast<int16_t>(bigEndian ? LoadBe16(pair) : LoadLe16(pair));
    }
    std::fill(buffers.samples.begin() + got / 2, buffers.samples.end(), int16_t{0});
    return got;
}

// Frames per minute, truncated, times the frame size, in 32 bits. The product is
// taken unsigned so that a plug-in's large frame size wraps instead of overflowing.
uint32_t BytesPerMinute(uint32_t sampleRate, int32_t samplesPerFrame, int32_t bytesPerFrame) {
    const int32_t framesPerMinute = static_cast<int32_t>(sampleRate * 60) / samplesPerFrame;
    return static_cast<uint32_t>(framesPerMinute) * static_cast<uint32_t>(bytesPerFrame);
}

// With the clip's codec bound: a zero-filled placeholder of the header's size,
// InitEncoder at the input's rate, one Encode and one written frame for each
// frame of input (progress reported after each), FreeEncoder, and then the real
// header with the bytes per minute and the data length.
EncodeResult RunBoundCodec(AppState& state, ByteStream& input, SampleKind kind,
                           const WaveFormat& format, ByteStream& output, ProgressFn progress,
                           void* context) {
    Codec& codec = *state.ActiveCodec.codec;
    std::vector<uint8_t> header(ClipHeaderSize(state.ClipWork));
    if (output.Write(header.data(), static_cast<int32_t>(header.size())) !=
        static_cast<int32_t>(header.size())) {
        return EncodeResult::WriteFailed;
    }

    const int64_t start = input.Position();
    const int64_t length = input.Seek(0, SeekOrigin::End);
    if (start < 0 || length < 0 || input.Seek(start, SeekOrigin::Begin) != start) {
        return EncodeResult::ReadFailed;
    }

    int32_t samplesPerFrame = 0;
    int32_t bytesPerFrame = 0;
    codec.SetWarningSink(state.CodecWarnings);
    if (codec.InitEncoder(static_cast<int32_t>(format.SampleRate), format.BitsPerSample,
                          samplesPerFrame, bytesPerFrame) == -1) {
        return EncodeResult::NoMemory;
    }
    if (samplesPerFrame <= 0 || bytesPerFrame <= 0)
        return EncodeResult::NoCodec;

    FrameBuffers buffers;
    try {
        buffers.frame.assign(static_cast<std::size_t>(bytesPerFrame), 0);
        buffers.samples.assign(static_cast<std::size_t>(samplesPerFrame), 0);
        buffers.bytes.assign(2 * static_cast<std::size_t>(samplesPerFrame), 0);
    } catch (const std::bad_alloc&) {
        return EncodeResult::NoMemory;
    }

    EncodeResult result = EncodeResult::Ok;
    uint32_t dataLength = 0;
    for (;;) {
        const int32_t got = ReadFrame(input, kind, format, buffers);
        if (got == 0)
            break;
        if (got < 0) {
            // A stream gives up waiting for data only on a stop request.
            result =
                input.lastError() == EINTR ? EncodeResult::Cancelled : EncodeResult::ReadFailed;
            break;
        }
        codec.Encode(buffers.samples.data(), buffers.frame.data());
        if (output.Write(buffers.frame.data(), bytesPerFrame) != bytesPerFrame) {
            result = EncodeResult::WriteFailed;
            break;
        }
        if (progress && progress(input.Position(), length, context) == 0) {
            result = EncodeResult::Cancelled;
            break;
        }
        dataLength += static_cast<uint32_t>(bytesPerFrame);
    }
    if (codec.HasFreeEncoder())
        codec.FreeEncoder();
    if (result != EncodeResult::Ok)
        return result;

    state.ClipWork.HeaderConstant = ClipHeaderConstant;
    state.ClipWork.BytesPerMinute =
        BytesPerMinute(format.SampleRate, samplesPerFrame, bytesPerFrame);
    state.ClipWork.DataLength = dataLength;
    WriteClipHeader(state.ClipWork, header);
    if (output.Seek(0, SeekOrigin::Begin) != 0 ||
        output.Write(header.data(), static_cast<int32_t>(header.size())) !=
            static_cast<int32_t>(header.size()) ||
        !output.Flush()) {
        return EncodeResult::WriteFailed;
    }
    return EncodeResult::Ok;
}

}  // namespace

void FillClipHeader(const ClipDescription& description, ClipHeader& header) {
    header.Title = CutToClipText(description.Title);
    header.Author = CutToClipText(description.Author);
    header.Copyright = CutToClipText(description.Copyright);
    header.CopyByte = description.CopyByte;
    header.CompressionType = static_cast<uint16_t>(description.CompressionType);
    header.SpareText.clear();
}

bool BindPluginCodec(AppState& state, ClipHeader& header) {
    const auto row = std::find_if(
        state.Codecs.begin(), state.Codecs.end(),
        [&](const CodecEntry& entry) { return entry.TypeCode == header.CompressionType; });
    if (row == state.Codecs.end())
        return false;
    DynamicLibrary& library = state.ActiveCodec.library;
    if (!library.Load(row->Path))
        return false;

    // The plug-in must still be the codec it was at start-up.
    const std::optional<PluginIdentity> identity = AskPluginIdentity(library);
    if (!identity || StoredTypeCode(identity->typeCode) != row->TypeCode)
        return false;
    header.CodecId = CodecIdOfPath(row->Path);

    auto init = reinterpret_cast<QvInitEncoderFn>(library.Symbol("InitEncoder"));
    auto encode = reinterpret_cast<QvEncodeFn>(library.Symbol("Encode"));
    auto free = reinterpret_cast<QvFreeEncoderFn>(library.Symbol("FreeEncoder"));
    if (!init || !encode)
        return false;
    state.ActiveCodec.codec = std::make_unique<PluginCodec>(init, encode, free);
    return true;
}

std::vector<uint32_t> CodecInputRates(AppState& state, const ClipDescription& description) {
    static constexpr uint32_t Rates[] = {8000, 11025, 22050, 44100};
    ClipHeader header;
    FillClipHeader(description, header);
    if (header.CompressionType == 1)
        return {std::begin(Rates), std::end(Rates)};
    std::vector<uint32_t> taken;
    if (BindPluginCodec(state, header)) {
        Codec& codec = *state.ActiveCodec.codec;
        for (const uint32_t rate : Rates) {
            int32_t samplesPerFrame = 0;
            int32_t bytesPerFrame = 0;
            if (codec.InitEncoder(static_cast<int32_t>(rate), 16, samplesPerFrame, bytesPerFrame) ==
                -1) {
                continue;
            }
            taken.push_back(rate);
            if (codec.HasFreeEncoder())
                codec.FreeEncoder();
        }
    }
    state.ActiveCodec.codec.reset();
    state.ActiveCodec.library.Release();
    return taken;
}

EncodeResult EncodeClip(AppState& state, const ClipDescription& description, ByteStream& input,
                        SampleKind kind, const WaveFormat& format, ByteStream& output,
                        ProgressFn progress, void* context) {
    state.ActiveCodec.codec = state.BuiltinCodec ? state.BuiltinCodec() : nullptr;
    FillClipHeader(description, state.ClipWork);
    EncodeResult result;
    if (state.ClipWork.CompressionType == 1) {
        state.ClipWork.CodecId.clear();
        result = state.ActiveCodec.codec
                     ? RunBoundCodec(state, input, kind, format, output, progress, context)
                     : EncodeResult::NoCodec;
    } else if (BindPluginCodec(state, state.ClipWork)) {
        result = RunBoundCodec(state, input, kind, format, output, progress, context);
    } else {
        result = EncodeResult::NoCodec;
    }
    state.ActiveCodec.codec.reset();
    state.ActiveCodec.library.Release();
    return result;
}

}  // namespace qv
