#include <algorithm>
#include <cmath>

#include "codec/lag_search_forms.h"
#include "codec/ratio_choice_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

// The wide lag search. The response of the lag under test lives in ten vectors
// of four floats, so the shift by 4 of the coarse pass moves whole vectors and
// the shift by 1 of the fine pass moves one lane along. A sample's contribution
// to a response value is a fused multiply-add in single precision: the product
// and the sum are exact before the one rounding to float. (The baseline rounds
// the double sum to float instead; the two differ only when that double sum
// falls exactly halfway between two floats: vector_path.h.) Correlations and
// energies accumulate in double as in the baseline.
constexpr int ResponseVectors = SubframeLength / 4;
constexpr int UpdateVectors = 6;  // positions 0..23 hold every sample a move adds to
static_assert(SubframeLength % 4 == 0, "the response is whole vectors of four");
// A move by 4 adds samples 0..3 of the stretch through the 20 shifted taps, and
// the first response samples 0..19 through all 21 (each from the start of its
// vector): every one reaches only the first UpdateVectors vectors from there.
static_assert(3 + (ImpulseLength - 1) < 4 * UpdateVectors, "a sample reaches past the update");
static_assert((LagMin - 1) / 4 + UpdateVectors <= ResponseVectors,
              "the first response's samples reach past the response");
// Sample 0 of a move reaches only positions 0..19: not vector 5, which the move
// of the coarse pass leaves to samples 1..3 (and the coarse responses' heads
// are the vectors before it).
static_assert(ImpulseLength - 2 < 4 * (UpdateVectors - 1) &&
                  1 + (ImpulseLength - 2) >= 4 * (UpdateVectors - 1),
              "sample 0 of a move reaches vector 5, or samples 1..3 do not");

// The impulse response with the recursion held in registers: each h(n) is a
// chain of fused multiply-adds (exact products of two floats) in the order of
// the baseline, the oldest term first and h(n - 1) last, so only that last term
// waits for the value just rounded.
QV_WIDE_INLINE ImpulseResponse ImpulseResponseWide(const Coefficients& wa) {
    double negated[Order];
    for (int j = 0; j < Order; ++j)
        negated[j] = -static_cast<double>(wa[j]);
    double h[ImpulseLength];
    h[0] = 1.0;
    QV_UNROLL(20)
    for (int n = 1; n < ImpulseLength; ++n) {
        double sum = 0.0;
        QV_UNROLL(10)
        for (int j = std::min(n, Order); j >= 1; --j)
            sum = std::fma(negated[j - 1], h[n - j], sum);
        h[n] = static_cast<float>(sum);
    }
    ImpulseResponse rounded;
    for (int n = 0; n < ImpulseLength; ++n)
        rounded[n] = static_cast<float>(h[n]);
    return rounded;
}

struct WideResponse {
    __m128 v[ResponseVectors];
};

// taps[k][i]: the first `length` taps of the response placed to start at
// position k (k = 0..3) over positions 4i..4i+3, zero elsewhere, so one sample's
// contribution is one multiply-add per vector.
struct ShiftedTaps {
    __m128 taps[4][UpdateVectors];
};

QV_WIDE_INLINE ShiftedTaps ShiftedTapsOf(const ImpulseResponse& h, int length) {
    // padded[4 + t] = h(t) for t < length, zero elsewhere: the vector of taps
    // starting at position k over positions 4i..4i+3 begins at padded[4 - k + 4i].
    float padded[4 + 4 * UpdateVectors];
    for (int t = 0; t < 4 + 4 * UpdateVectors; ++t)
        padded[t] = t >= 4 && t - 4 < length ? h[t - 4] : 0.0f;
    ShiftedTaps shifted;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < UpdateVectors; ++i)
            shifted.taps[k][i] = _mm_loadu_ps(padded + 4 - k + 4 * i);
    }
    return shifted;
}

// The response to the first 20 samples of the stretch of lag 20 through all 21
// taps, summed in double as the baseline does.
QV_WIDE_INLINE WideResponse FirstLagResponseWide(const ShiftedTaps& full,
                                                 const ExcitationHistory& excitation) {
    // Unrolled whole, so the sums stay in registers.
    wide::Doubles sum[ResponseVectors];
    QV_UNROLL(10)
    for (wide::Doubles& v : sum)
        v = _mm256_setzero_pd();
    QV_UNROLL(20)
    for (int k = 0; k < LagMin; ++k) {
        const wide::Doubles e = _mm256_set1_pd(Stretch(excitation, LagMin, k));
        const __m128* taps = full.taps[k % 4];
        QV_UNROLL(6)
        for (int i = 0; i < UpdateVectors; ++i)
            sum[k / 4 + i] = _mm256_fmadd_pd(_mm256_cvtps_pd(taps[i]), e, sum[k / 4 + i]);
    }
    WideResponse y;
    for (int i = 0; i < ResponseVectors; ++i)
        y.v[i] = _mm256_cvtpd_ps(sum[i]);
    return y;
}

QV_WIDE_INLINE void AddSample(WideResponse& y, const __m128* taps, float sample) {
    const __m128 e = _mm_set1_ps(sample);
    for (int i = 0; i < UpdateVectors; ++i)
        y.v[i] = _mm_fmadd_ps(taps[i], e, y.v[i]);
}

// From lag L to L + 1: every value moves one lane along.
QV_WIDE_INLINE void AdvanceByOne(WideResponse& y, const ShiftedTaps& shifted,
                                 const ExcitationHistory& excitation, int newLag) {
    __m128i carry = _mm_setzero_si128();  // lane 3 holds the value moving in
    for (int i = 0; i < ResponseVectors; ++i) {
        const __m128i now = _mm_castps_si128(y.v[i]);
        y.v[i] = _mm_castsi128_ps(_mm_alignr_epi8(now, carry, 12));
        carry = now;
    }
    AddSample(y, shifted.taps[0], Stretch(excitation, newLag, 0));
}

// Vector i of y moved r lanes along, with the lanes of vector i - 1 moving in.
template <int Lanes>
QV_WIDE_INLINE __m128 MovedAlong(__m128 now, __m128 before) {
    return _mm_castsi128_ps(
        _mm_alignr_epi8(_mm_castps_si128(now), _mm_castps_si128(before), 16 - 4 * Lanes));
}

// Y(n) = y(n) + y(n - L) for a lag shorter than the subframe (y(m) = 0 for
// m < 0): L = 4q + r, so y(n - L) over 4i..4i+3 comes from vectors i - q and
// i - q - 1.
QV_WIDE_INLINE WideResponse Folded(const WideResponse& y, int lag) {
    const int q = lag / 4, r = lag % 4;
    WideResponse folded;
    for (int i = 0; i < ResponseVectors; ++i) {
        const __m128 now = i - q >= 0 ? y.v[i - q] : _mm_setzero_ps();
        const __m128 before = i - q - 1 >= 0 ? y.v[i - q - 1] : _mm_setzero_ps();
        __m128 back = now;
        if (r == 1)
            back = MovedAlong<1>(now, before);
        else if (r == 2)
            back = MovedAlong<2>(now, before);
        else if (r == 3)
            back = MovedAlong<3>(now, before);
        folded.v[i] = _mm_add_ps(y.v[i], back);
    }
    return folded;
}

// The lane sums of c and g of the periodic response, in the baseline's lane order.
QV_WIDE_INLINE void CorrelationAndEnergyLanes(const wide::Doubles* target,
                                              const WideResponse& periodic, wide::Doubles& c,
                                              wide::Doubles& g) {
    c = _mm256_setzero_pd();
    g = _mm256_setzero_pd();
    for (int i = 0; i < ResponseVectors; ++i) {
        const wide::Doubles y = _mm256_cvtps_pd(periodic.v[i]);
        c = _mm256_fmadd_pd(target[i], y, c);
        g = _mm256_fmadd_pd(y, y, g);
    }
}

QV_WIDE_INLINE void CorrelationAndEnergyLanesOfLag(const wide::Doubles* target,
                                                   const WideResponse& y, int lag, wide::Doubles& c,
                                                   wide::Doubles& g) {
    if (lag < SubframeLength)
        CorrelationAndEnergyLanes(target, Folded(y, lag), c, g);
    else
        CorrelationAndEnergyLanes(target, y, c, g);
}

// c and g of `count` lags from firstLag on, lagStep apart, whose responses are
// given; the lane sums of four lags are joined at once, each as wide::Join does.
// correlation and energy have room for count rounded up to a multiple of 4.
QV_WIDE_INLINE void ScoreTermsOfLags(const wide::Doubles* target, const WideResponse* responses,
                                     int firstLag, int lagStep, int count, float* correlation,
                                     float* energy) {
    for (int s = 0; s < count; s += 4) {
        wide::Doubles c[4], g[4];
        for (int k = 0; k < 4; ++k) {
            if (s + k < count) {
                CorrelationAndEnergyLanesOfLag(target, responses[s + k],
                                               firstLag + lagStep * (s + k), c[k], g[k]);
            } else {
                c[k] = g[k] = _mm256_setzero_pd();
            }
        }
        _mm_storeu_ps(correlation + s, _mm256_cvtpd_ps(wide::JoinFour(c)));
        _mm_storeu_ps(energy + s, _mm256_cvtpd_ps(wide::JoinFour(g)));
    }
}

constexpr int CoarseLags = (LagMax - 4 - LagMin) / 4 + 2;  // 20, 24, ..., 144
// The baseline's coarse pass: lags from 20 in steps of 4, up to the first
// above LagMax - 4; all of them candidates of one choice.
static_assert(LagMin + 4 * (CoarseLags - 2) <= LagMax - 4 &&
                  LagMin + 4 * (CoarseLags - 1) > LagMax - 4 &&
                  LagMin + 4 * (CoarseLags - 1) <= LagMax,
              "the coarse pass's lags are not the baseline's");
static_assert(CoarseLags <= MaxRatioCandidates);

// The responses of the coarse pass. A move by 4 changes only the first six
// vectors (the new samples reach position 22) and carries the rest over
// unchanged, so each response keeps its first five vectors, which the next move
// changes again, and its vector 5, which from then on only moves along: vector
// i >= 5 of response s is vector 5 of response s - (i - 5), or before the first
// move vector i - s of the first response. Every vector is also kept as
// doubles, converted once.
class CoarseResponses {
public:
    static constexpr int Head = UpdateVectors - 1;

    QV_WIDE_INLINE void SetFirst(const WideResponse& first) {
        for (int m = 0; m < ResponseVectors - UpdateVectors; ++m)
            SetSettled(m, first.v[ResponseVectors - 1 - m]);
    }
    // The six vectors a move changes, of response s.
    QV_WIDE_INLINE void Set(int s, const __m128* v) {
        for (int i = 0; i < Head; ++i) {
            head_[s][i] = v[i];
            headDoubles_[s][i] = _mm256_cvtps_pd(v[i]);
        }
        SetSettled(s + Back, v[Head]);
    }
    QV_WIDE_INLINE wide::Doubles Doubles(int s, int i) const {
        return i < Head ? headDoubles_[s][i] : settledDoubles_[Back + Head + s - i];
    }
    QV_WIDE_INLINE WideResponse Response(int s) const {
        WideResponse y;
        for (int i = 0; i < ResponseVectors; ++i)
            y.v[i] = i < Head ? head_[s][i] : settled_[Back + Head + s - i];
        return y;
    }

private:
    static constexpr int Back = ResponseVectors - UpdateVectors;  // vectors 6..9 of the first

    QV_WIDE_INLINE void SetSettled(int m, __m128 v) {
        settled_[m] = v;
        settledDoubles_[m] = _mm256_cvtps_pd(v);
    }

    __m128 head_[CoarseLags][Head];
    __m128 settled_[Back + CoarseLags];
    wide::Doubles headDoubles_[CoarseLags][Head];
    wide::Doubles settledDoubles_[Back + CoarseLags];
};

// The lane sums of c and g of coarse response s.
QV_WIDE_INLINE void CoarseScoreLanes(const wide::Doubles* p, const CoarseResponses& responses,
                                     int s, wide::Doubles* c, wide::Doubles* g) {
    const int lag = LagMin + 4 * s;
    if (lag < SubframeLength) {
        CorrelationAndEnergyLanes(p, Folded(responses.Response(s), lag), c[s], g[s]);
        return;
    }
    c[s] = g[s] = _mm256_setzero_pd();
    for (int i = 0; i < ResponseVectors; ++i) {
        const wide::Doubles y = responses.Doubles(s, i);
        c[s] = _mm256_fmadd_pd(p[i], y, c[s]);
        g[s] = _mm256_fmadd_pd(y, y, g[s]);
    }
}

// The coarse pass: every response, each scored while the next one is built (the
// moves are chains of multiply-adds, the scores fill the time between), then the
// choice in order of the lags. Returns the response to start the fine pass from.
QV_WIDE_INLINE WideResponse CoarsePass(const wide::Doubles* p, const ShiftedTaps& full,
                                       const ShiftedTaps& shifted,
                                       const ExcitationHistory& excitation, LagScore& best) {
    CoarseResponses responses;
    wide::Doubles c[CoarseLags], g[CoarseLags];
    const WideResponse first = FirstLagResponseWide(full, excitation);
    responses.SetFirst(first);
    __m128 v[UpdateVectors];
    for (int i = 0; i < UpdateVectors; ++i)
        v[i] = first.v[i];
    responses.Set(0, v);
    for (int s = 1; s < CoarseLags; ++s) {
        // Every vector moves one place along, then the four new samples enter,
        // the last one first; sample 0 does not reach vector 5.
        for (int i = UpdateVectors - 1; i > 0; --i)
            v[i] = v[i - 1];
        v[0] = _mm_setzero_ps();
        for (int k = 3; k >= 0; --k) {
            const __m128 e = _mm_set1_ps(Stretch(excitation, LagMin + 4 * s, k));
            const int reached = k == 0 ? UpdateVectors - 1 : UpdateVectors;
            for (int i = 0; i < reached; ++i)
                v[i] = _mm_fmadd_ps(shifted.taps[k][i], e, v[i]);
        }
        responses.Set(s, v);
        // The score of the response before, interleaved with the moves, whose
        // chains of multiply-adds leave the processor room.
        CoarseScoreLanes(p, responses, s - 1, c, g);
    }
    CoarseScoreLanes(p, responses, CoarseLags - 1, c, g);
    float correlation[CoarseLags], energy[CoarseLags];
    static_assert(CoarseLags % 4 == 0);
    for (int s = 0; s < CoarseLags; s += 4) {
        _mm_storeu_ps(correlation + s, _mm256_cvtpd_ps(wide::JoinFour(c + s)));
        _mm_storeu_ps(energy + s, _mm256_cvtpd_ps(wide::JoinFour(g + s)));
    }
    const int chosen = FirstLargestRatioWide(correlation, energy, CoarseLags,
                                             {best.correlation, best.energy}, true);
    if (chosen < 0)
        return responses.Response(0);
    best = {correlation[chosen], energy[chosen], LagMin + 4 * chosen};
    return responses.Response(chosen == 0 ? 0 : chosen - 1);
}

constexpr int FineLags = 9;  // the coarse best and four on each side
static_assert(FineLags + 3 <= MaxRatioCandidates);

// The fine pass around the coarse best in the coarse pass's three sweeps, from
// the response of its first lag: every response, every score, then the choice in
// order of the lags.
QV_WIDE_INLINE void FinePass(const wide::Doubles* p, const WideResponse& first,
                             const ShiftedTaps& shifted, const ExcitationHistory& excitation,
                             LagScore& best) {
    const int lo = std::max(best.lag - 4, LagMin);
    const int lags = std::min(best.lag + 4, LagMax) - lo + 1;
    WideResponse responses[FineLags];
    responses[0] = first;
    for (int s = 1; s < lags; ++s) {
        responses[s] = responses[s - 1];
        AdvanceByOne(responses[s], shifted, excitation, lo + s);
    }
    float correlation[FineLags + 3], energy[FineLags + 3];
    ScoreTermsOfLags(p, responses, lo, 1, lags, correlation, energy);
    const int chosen =
        FirstLargestRatioWide(correlation, energy, lags, {best.correlation, best.energy}, true);
    if (chosen >= 0)
        best = {correlation[chosen], energy[chosen], lo + chosen};
}

}  // namespace

int SearchLagWide(const SubframeVector& target, const Coefficients& wa,
                  const ExcitationHistory& excitation) {
    const ImpulseResponse h = ImpulseResponseWide(wa);
    const ShiftedTaps full = ShiftedTapsOf(h, ImpulseLength);
    const ShiftedTaps shifted = ShiftedTapsOf(h, ImpulseLength - 1);
    wide::Doubles p[ResponseVectors];
    for (int i = 0; i < ResponseVectors; ++i)
        p[i] = wide::Load(target.data() + 4 * i);
    LagScore best;
    WideResponse y = CoarsePass(p, full, shifted, excitation, best);
    if (best.lag == 0)
        return 0;
    FinePass(p, y, shifted, excitation, best);
    return best.lag;
}

}  // namespace qv::codec
