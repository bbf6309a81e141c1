// The decoder's last stage: decoded speech in codec units to 16-bit samples at
// the level of the encoder's input and without clipping. A fixed make-up gain
// gives back the level that the quantised gains of the analysis-by-synthesis
// loop give up on average; a limiter lowers the gain of a subframe whose peak
// would pass the ceiling and lets it recover over some 20 ms.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec_state.h"

namespace qv::codec {

// Measured by bench/quality on both development sets: the decoded speech is
// 0.2-0.35 dB below its input on average (0.1-0.7 dB by file).
inline constexpr double MakeUpGainDb = 0.3;
// The largest magnitude a sample reaches: just below full scale.
inline constexpr double OutputCeiling = 32000.0;

class OutputStage {
public:
    void Process(const SubframeVector& speech, std::span<int16_t, SubframeLength> samples);

private:
    double limit_ = 1.0;  // the limiter's gain, at most 1
};

}  // namespace qv::codec
