#include "codec/output_stage.h"

#include <algorithm>
#include <cmath>

#include "codec/tables.h"

namespace qv::codec {

namespace {

// The encoder's input scale undone, and the make-up gain.
const double OutputScale = std::pow(10.0, MakeUpGainDb / 20.0) / InputScale;
// Share of the way back to 1 the limiter's gain goes each sample.
constexpr double LimiterRelease = 1.0 / 160.0;

}  // namespace

void OutputStage::Process(const SubframeVector& speech,
                          std::span<int16_t, SubframeLength> samples) {
    double peak = 0.0;
    for (float v : speech) {
        if (std::isfinite(v))
            peak = std::max(peak, std::abs(static_cast<double>(v) * OutputScale));
    }
    // The whole subframe stays within the gain its peak allows.
    const double allowed = peak > OutputCeiling ? OutputCeiling / peak : 1.0;
    for (int n = 0; n < SubframeLength; ++n) {
        limit_ = std::min(allowed, limit_ + LimiterRelease * (1.0 - limit_));
        const double scaled = std::round(speech[n] * OutputScale * limit_);
        samples[n] = std::isfinite(scaled)
                         ? static_cast<int16_t>(std::clamp(scaled, -OutputCeiling, OutputCeiling))
                         : 0;
    }
}

}  // namespace qv::codec
