// Constants of the built-in speech codec (compression type 1). They are fixed for
// every input rate: the codec always works at 8000 Hz in 160-sample frames.
#pragma once

namespace qv::codec {

inline constexpr int FrameLength = 160;         // codec samples per frame (20 ms at 8000 Hz)
inline constexpr int SubframeCount = 4;         // subframes per frame
inline constexpr int SubframeLength = 40;       // samples per subframe (5 ms)
inline constexpr int AnalysisLength = 170;      // samples in the LPC analysis window
inline constexpr int SpeechBufferLength = 225;  // 65 older + 160 new samples
inline constexpr int SpeechHistoryLength = SpeechBufferLength - FrameLength;  // 65
inline constexpr int AnalysisStart = SpeechBufferLength - AnalysisLength;     // 55
inline constexpr int Order = 10;                                              // LPC order
inline constexpr int LagMin = 20;         // smallest long-term predictor lag, samples
inline constexpr int LagMax = 146;        // largest lag; also the excitation history length
inline constexpr int ImpulseLength = 21;  // taps of the truncated response in the lag search
inline constexpr int BasisCount = 7;      // basis vectors per codebook
inline constexpr int CodebookSize = 1 << BasisCount;  // 128 codes
inline constexpr int GainRows = 256;                  // rows of the gain table
inline constexpr int GainColumns = 9;                 // values per gain-table row
inline constexpr int CodeCount = 27;                  // codes per frame
inline constexpr int FrameBytes = 20;                 // bytes per compressed frame
inline constexpr float Gamma = 0.8f;  // bandwidth expansion of the perceptual weighting

inline constexpr int CodecRateHz = 8000;
inline constexpr int DecimationFactor = 11;       // down factor of the rate conversion
inline constexpr int MaxInputBlockSamples = 880;  // samples per Encode at 44100 Hz
inline constexpr int MaxFirstFilterTaps = 101;
inline constexpr int MaxSecondFilterTaps = 65;

// Code slots of a frame: 0 frame energy, 1..10 the reflection coefficients, then
// four per subframe.
inline constexpr int EnergySlot = 0;
inline constexpr int FirstReflectionSlot = 1;
inline constexpr int LagSlot(int subframe) {
    return 11 + 4 * subframe;
}
inline constexpr int Codebook1Slot(int subframe) {
    return 12 + 4 * subframe;
}
inline constexpr int Codebook2Slot(int subframe) {
    return 13 + 4 * subframe;
}
inline constexpr int GainSlot(int subframe) {
    return 14 + 4 * subframe;
}

}  // namespace qv::codec
