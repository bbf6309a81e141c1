#include "codec/input_conditioning.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "codec/input_conditioning_forms.h"
#include "codec/stage_table.h"
#include "codec/tables.h"

namespace qv::codec {

namespace {

constexpr int UpsampledBlockLength = DecimationFactor * FrameLength;  // 1760 at every rate

const std::array<RateConversion, 4> Conversions = {{
    {8000, 160, {}, 1, 0},
    {11025, 220, FirstFilter11025, 8, 65},
    {22050, 440, FirstFilter22050, 4, 33},
    {44100, 880, FirstFilter44100, 2, 17},
}};

// At 8000 Hz: a one-sample delay and the scale.
void DelayAndScale(CodecState& state, const int16_t* samples, float* out) {
    const int last = static_cast<int>(state.inputHistory.size()) - 1;
    out[0] = InputScale * state.inputHistory[last];
    for (int n = 1; n < FrameLength; ++n)
        out[n] = InputScale * samples[n - 1];
    // The history keeps the last three input samples, the newest last.
    std::copy(samples + FrameLength - 3, samples + FrameLength, state.inputHistory.end() - 3);
}

// The block after the first filter's history, as floats, and the history kept
// for the next block: the block's last T1 input samples.
int FirstFilterInput(CodecState& state, const RateConversion& conversion, const int16_t* samples,
                     float* input) {
    const int taps = static_cast<int>(conversion.firstFilter.size());
    const int n = conversion.blockSamples;
    std::copy(state.inputHistory.end() - taps, state.inputHistory.end(), input);
    std::copy(samples, samples + n, input + taps);
    std::fill(input + taps + n, input + taps + n + FirstFilterSlack, 0.0f);
    std::copy(samples + n - taps, samples + n, state.inputHistory.end() - taps);
    return taps;
}

}  // namespace

// First filter over the block: v(n) = scale * sum h1(k) x(n - k). The taps are
// symmetric, so each pair of samples shares one product.
void FirstFilterBaseline(const RateConversion& conversion, const float* input, float* filtered) {
    const int taps = static_cast<int>(conversion.firstFilter.size());
    const int n = conversion.blockSamples;
    double sum[MaxInputBlockSamples] = {};
    const float* h = conversion.firstFilter.data();
    for (int k = 0; k < taps / 2; ++k) {
        const float* newer = input + taps - k;  // x(n - k)
        const float* older = input + 1 + k;     // x(n - (taps - 1 - k))
        const double tap = h[k];
        for (int i = 0; i < n; ++i)
            sum[i] += tap * (static_cast<double>(newer[i]) + older[i]);
    }
    if (taps % 2 == 1) {
        const float* middle = input + taps - taps / 2;
        const double tap = h[taps / 2];
        for (int i = 0; i < n; ++i)
            sum[i] += tap * middle[i];
    }
    for (int i = 0; i < n; ++i)
        filtered[i] = static_cast<float>(InputScale * sum[i]);
}

namespace {

void FirstFilter(CodecState& state, const RateConversion& conversion, const int16_t* samples,
                 float* filtered) {
    // The history, then the block, then zeros.
    float input[MaxFirstFilterTaps + MaxInputBlockSamples + FirstFilterSlack];
    FirstFilterInput(state, conversion, samples, input);
    state.stages->firstFilter(conversion, input, filtered);
}

}  // namespace

void InterpolateBaseline(const RateConversion& conversion, const float* block, float* out) {
    const int up = conversion.upFactor;
    const int taps = conversion.secondFilterTaps;
    const int tapStride = MaxUpFactor / up;  // the filter for L uses every (8 / L)-th tap
    for (int i = 0; i < FrameLength; ++i) {
        const int m = DecimationFactor * i;
        const int phase = m % up, newest = m / up;
        double sum = 0.0;
        for (int k = phase, j = 0; k < taps; k += up, ++j) {
            sum += static_cast<double>(InterpolationFilter[k * tapStride]) * block[newest - j];
        }
        out[i] = static_cast<float>(sum);
    }
}

namespace {

void Interpolate(CodecState& state, const RateConversion& conversion, const float* filtered,
                 float* out) {
    const int up = conversion.upFactor;
    const int taps = conversion.secondFilterTaps;
    assert(taps == MaxUpFactor * up + 1);
    const int historyValues = InterpolationReach - 1;  // v values before the block in reach
    float v[InterpolationReach + MaxInputBlockSamples];
    float* block = v + historyValues;  // block[n] = v(n), block[-j] = v(-j)
    for (int j = 0; j < historyValues; ++j) {
        v[j] = state.upsampledHistory[taps - up * (historyValues - j)];  // u(-L (count - j))
    }
    std::copy(filtered, filtered + conversion.blockSamples, block);
    state.stages->interpolate(conversion, block, out);
    // Keep the last T2 upsampled values u(1760 - T2 .. 1759), zeros included.
    for (int t = 0; t < taps; ++t) {
        const int m = UpsampledBlockLength - taps + t;
        state.upsampledHistory[t] = m % up == 0 ? block[m / up] : 0.0f;
    }
}

void HighPass(CodecState& state, float* x) {
    HighPassMemory& memory = state.highPassMemory;
    if (state.firstFrame)
        memory = HighPassMemory{};
    std::array<float, 4> in = memory.inputs, out = memory.outputs;  // most recent first
    for (int n = 0; n < FrameLength; ++n) {
        // The newest output enters last, so the sum waits on it only at the end.
        double y = static_cast<double>(HighPassB[0]) * x[n];
        for (int i = 3; i >= 0; --i)
            y += static_cast<double>(HighPassB[i + 1]) * in[i];
        for (int i = 3; i >= 0; --i)
            y -= static_cast<double>(HighPassA[i + 1]) * out[i];
        in = {x[n], in[0], in[1], in[2]};
        out = {static_cast<float>(y), out[0], out[1], out[2]};
        x[n] = out[0];
    }
    memory.inputs = in;
    memory.outputs = out;
}

}  // namespace

const RateConversion* FindRateConversion(int32_t inputRateHz) {
    for (const RateConversion& conversion : Conversions) {
        if (conversion.inputRateHz == inputRateHz)
            return &conversion;
    }
    return nullptr;
}

void ConvertRate(CodecState& state, const int16_t* samples, float* out) {
    const RateConversion* conversion = FindRateConversion(state.sampleRate);
    if (conversion->upFactor == 1) {
        DelayAndScale(state, samples, out);
    } else {
        float filtered[MaxInputBlockSamples + FirstFilterSlack];
        FirstFilter(state, *conversion, samples, filtered);
        Interpolate(state, *conversion, filtered, out);
    }
}

void ConditionInput(CodecState& state, const int16_t* samples) {
    float* out = state.speech.data() + SpeechHistoryLength;
    ConvertRate(state, samples, out);
    HighPass(state, out);
}

}  // namespace qv::codec
