#include "codec/codebook_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "codec/filters.h"
#include "codec/lpc_analysis.h"

namespace qv::codec {
namespace {

using ::testing::ElementsAre;

// Seven filtered basis vectors that are mutually orthogonal: vector m is an
// impulse of height m + 1 at sample 5m.
Basis OrthogonalBasis() {
    Basis q{};
    for (int m = 0; m < BasisCount; ++m)
        q[m][5 * m] = static_cast<float>(m + 1);
    return q;
}

// A target whose correlation with vector m has the sign of signs[m].
SubframeVector TargetWithSigns(const Signs& signs) {
    SubframeVector p{};
    for (int m = 0; m < BasisCount; ++m)
        p[5 * m] = static_cast<float>(signs[m] * (0.5 + 0.1 * m));
    p[39] = 3.0f;  // a part no code vector can reach
    return p;
}

TEST(CodecSearchCodebook, ZeroTargetGivesCodeZero) {
    const SubframeVector silence{};
    EXPECT_EQ(SearchCodebook(silence, OrthogonalBasis()), 0);
    EXPECT_EQ(SearchCodebook(silence,
                             FilterBasis(Codebook1Basis, ExpandBandwidth(StepUp({0.5f}), Gamma))),
              0);
}

class CodecSearchCodebookSigns : public ::testing::TestWithParam<int> {};

TEST_P(CodecSearchCodebookSigns, OrthogonalVectorsTakeTheSignsOfTheirCorrelations) {
    const int code = GetParam();
    EXPECT_EQ(SearchCodebook(TargetWithSigns(SignsOfCode(code)), OrthogonalBasis()), code);
}

// 127: every correlation positive, so the walk's best is code 0 with a
// negative correlation, returned inverted. 64 and 1 likewise need the inversion
// or not; 0 and 42 are reached by the walk itself.
INSTANTIATE_TEST_SUITE_P(Codes, CodecSearchCodebookSigns,
                         ::testing::Values(0, 1, 42, 63, 64, 100, 127));

// The code the search must give, worked out directly in long double: among the
// codes the walk visits (bit 6 clear), the one with the largest C^2 / G, the
// earliest in the walk's order on equal ratios, inverted when its correlation
// is negative. second is the largest ratio of the codes whose ratio differs
// from the best one's (0 when there are none).
struct ExpectedCode {
    int code;
    long double best, second;
};

ExpectedCode DirectSearch(const SubframeVector& p, const Basis& q) {
    ExpectedCode expected{0, -1.0L, 0.0L};
    long double bestCorrelation = 0.0L;
    for (int row = 0; row < CodebookSize / 2; ++row) {
        const int code = row ^ (row >> 1);  // the walk's order
        const Signs signs = SignsOfCode(code);
        long double c = 0.0L, g = 0.0L;
        for (int n = 0; n < SubframeLength; ++n) {
            long double u = 0.0L;
            for (int m = 0; m < BasisCount; ++m)
                u += signs[m] * static_cast<long double>(q[m][n]);
            c += u * p[n];
            g += u * u;
        }
        const long double ratio = c * c / g;
        if (ratio > expected.best) {
            expected.second = std::max(expected.second, expected.best);
            expected = {code, ratio, expected.second};
            bestCorrelation = c;
        } else if (ratio < expected.best) {
            expected.second = std::max(expected.second, ratio);
        }
    }
    if (bestCorrelation < 0)
        expected.code ^= CodebookSize - 1;
    return expected;
}

// Random bases and targets, some with the first vector zero (then every pair of
// codes that differ only in bit 0 ties exactly, and the earlier in the walk must
// stay chosen): the search gives the code of the direct search whenever the
// best ratio stands clear of the rest.
TEST(CodecSearchCodebook, GivesTheBestRatioAndKeepsTheEarlierOfEqualOnes) {
    std::mt19937 random(29);
    std::normal_distribution<float> value(0.0f, 1.0f);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        Basis q;
        for (auto& vector : q) {
            for (float& sample : vector)
                sample = value(random);
        }
        if (i % 4 == 0)
            q[0].fill(0.0f);
        SubframeVector p;
        for (float& sample : p)
            sample = value(random);
        const ExpectedCode expected = DirectSearch(p, q);
        if (expected.second > expected.best * (1.0L - 1e-4L))
            continue;  // too close to call in float arithmetic
        ++checked;
        EXPECT_EQ(SearchCodebook(p, q), expected.code) << "case " << i;
    }
    EXPECT_GT(checked, 350);
}

TEST(CodecSignsOfCode, BitZeroBelongsToTheFirstVector) {
    EXPECT_THAT(SignsOfCode(1), ElementsAre(1, -1, -1, -1, -1, -1, -1));
    EXPECT_THAT(SignsOfCode(64), ElementsAre(-1, -1, -1, -1, -1, -1, 1));
    EXPECT_THAT(SignsOfCode(0), ElementsAre(-1, -1, -1, -1, -1, -1, -1));
}

TEST(CodecCombineBasis, AddsTheSignedVectors) {
    Basis v{};
    for (int m = 0; m < BasisCount; ++m)
        v[m].fill(static_cast<float>(1 << m));
    const SubframeVector u = CombineBasis(v, SignsOfCode(0b0000101));
    for (float sample : u)
        EXPECT_EQ(sample, 1 - 2 + 4 - 8 - 16 - 32 - 64);
}

TEST(CodecOrthogonalize, LeavesEveryVectorOrthogonalToTheReference) {
    std::mt19937 random(9);
    std::normal_distribution<float> value(0.0f, 1.0f);
    SubframeVector reference;
    for (float& r : reference)
        r = value(random);
    Basis q;
    for (auto& vector : q) {
        for (float& sample : vector)
            sample = value(random);
    }
    Orthogonalize(reference, q);
    for (const auto& vector : q)
        EXPECT_NEAR(Dot(reference, vector), 0.0, 1e-4);
}

TEST(CodecOrthogonalize, ZeroReferenceLeavesTheVectorsAlone) {
    const Basis q = OrthogonalBasis();
    Basis copy = q;
    Orthogonalize(SubframeVector{}, copy);
    EXPECT_EQ(copy, q);
}

TEST(CodecFilterBasis, FiltersEachVectorAsTheSingleFilterDoes) {
    const Coefficients wa = ExpandBandwidth(StepUp({-0.8f, 0.4f, -0.2f}), Gamma);
    const Basis q = FilterBasis(Codebook2Basis, wa);
    for (int m = 0; m < BasisCount; ++m) {
        SubframeVector single;
        ZeroStateSynthesis(Codebook2Basis[m], single, wa);
        EXPECT_EQ(q[m], single) << m;
    }
}

TEST(CodecFilterBasis, TheJointPassGivesWhatTheSingleFiltersGive) {
    const Coefficients wa = ExpandBandwidth(StepUp({-0.8f, 0.4f, -0.2f, 0.1f}), Gamma);
    SubframeVector lag;
    for (int n = 0; n < SubframeLength; ++n)
        lag[n] = std::sin(0.3f * n) * (1.0f + 0.1f * n);
    const FilteredSubframeVectors joint = FilterSubframeVectors(&lag, wa);
    EXPECT_EQ(joint.codebook1, FilterBasis(Codebook1Basis, wa));
    EXPECT_EQ(joint.codebook2, FilterBasis(Codebook2Basis, wa));
    SubframeVector weighted;
    ZeroStateSynthesis(lag, weighted, wa);
    EXPECT_EQ(joint.weightedLag, weighted);
    EXPECT_NE(weighted, SubframeVector{});
    // Without a lag vector the lag channel is silent and the bases are the same.
    const FilteredSubframeVectors noLag = FilterSubframeVectors(nullptr, wa);
    EXPECT_EQ(noLag.weightedLag, SubframeVector{});
    EXPECT_EQ(noLag.codebook2, joint.codebook2);
}

// The filter is linear: the signed sum of the filtered basis is the code vector
// filtered, to within the rounding of the two routes.
TEST(CodecCombineFiltered, GivesTheFilteredCodeVector) {
    const Coefficients wa = ExpandBandwidth(StepUp({-0.9f, 0.5f, -0.3f, 0.2f}), Gamma);
    for (const Basis* book : {&Codebook1Basis, &Codebook2Basis}) {
        const Basis filtered = FilterBasis(*book, wa);
        for (int code : {0, 1, 42, 64, 127}) {
            const Signs signs = SignsOfCode(code);
            SubframeVector expected;
            ZeroStateSynthesis(CombineBasis(*book, signs), expected, wa);
            const SubframeVector h = CombineFiltered(filtered, signs);
            for (int n = 0; n < SubframeLength; ++n)
                EXPECT_NEAR(h[n], expected[n], 1e-5f * (1.0f + std::fabs(expected[n])))
                    << "code " << code << " n " << n;
        }
    }
}

}  // namespace
}  // namespace qv::codec
