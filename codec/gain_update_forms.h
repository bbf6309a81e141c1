// Gain quantisation's and the excitation's arithmetic in its two forms, the
// baseline (gain_update.cpp) and the wide one (gain_update_wide.cpp), and what
// the two share.
#pragma once

#include <array>

#include "codec/gain_update.h"

namespace qv::codec {

GainTerms NormalizedGainTermsBaseline(SubframeContributions& parts, const SubframeVector& target,
                                      const SubframeVector& h1, const SubframeVector& h2,
                                      float expectedScale);
GainTerms NormalizedGainTermsWide(SubframeContributions& parts, const SubframeVector& target,
                                  const SubframeVector& h1, const SubframeVector& h2,
                                  float expectedScale);
int QuantizeGainsBaseline(const GainTerms& terms, const std::array<GainRow, GainRows>& rows);
int QuantizeGainsWide(const GainTerms& terms, const std::array<GainRow, GainRows>& rows);
SubframeVector BuildExcitationBaseline(const ExcitationGains& gains,
                                       const SubframeContributions& parts);
SubframeVector BuildExcitationWide(const ExcitationGains& gains,
                                   const SubframeContributions& parts);

// The best score a row must beat.
inline constexpr float InitialBestScore = -50.0f;

// RS / sqrt(energy), or 0 when the energy is 1e-10 or less.
float ScaleOfEnergy(float energy, float expectedScale);

// The terms from the dot products: pb = <p, b'>, p1 = <p, H1>, and so on.
struct GainDots {
    double pb, p1, p2, b1, b2, h12, bb, h11, h22;
};

// The nine terms from the dot products and the normalisation factors.
GainTerms TermsOfDots(const GainDots& d, bool hasLag, double beta, double g1, double g2);

}  // namespace qv::codec
