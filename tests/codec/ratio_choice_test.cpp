#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "codec/ratio_choice_forms.h"
#include "codec/vector_path.h"

namespace qv::codec {
namespace {

// The rule itself, candidate by candidate.
int ChooseInTurn(const std::vector<float>& c, const std::vector<float>& g, RatioStart start,
                 bool positiveOnly) {
    int best = -1;
    float bestC = start.correlation, bestG = start.energy;
    for (size_t i = 0; i < c.size(); ++i) {
        if (positiveOnly && !(c[i] > 0.0f))
            continue;
        const double cb = bestC, ci = c[i];
        if (cb * cb * g[i] < static_cast<double>(bestG) * ci * ci) {
            best = static_cast<int>(i);
            bestC = c[i];
            bestG = g[i];
        }
    }
    return best;
}

// Both forms of the choice give the rule's choice (the wide one where the build
// has it and the processor can run it).
void ExpectTheRulesChoice(const std::vector<float>& c, const std::vector<float>& g,
                          RatioStart start, bool positiveOnly, const char* what) {
    const int expected = ChooseInTurn(c, g, start, positiveOnly);
    const int count = static_cast<int>(c.size());
    EXPECT_EQ(FirstLargestRatioBaseline(c.data(), g.data(), count, start, positiveOnly), expected)
        << what << " (baseline)";
#if QV_WIDE_VECTORS
    if (WideVectorsAvailable()) {
        EXPECT_EQ(FirstLargestRatioWide(c.data(), g.data(), count, start, positiveOnly), expected)
            << what << " (wide)";
    }
#endif
}

TEST(CodecFirstLargestRatio, ChoosesAsTheRuleDoesInTheCornerCases) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> c, g;
        RatioStart start;
        bool positiveOnly;
        int expected;
    };
    const Case cases[] = {
        {"equal ratios keep the first", {1, 2, 2, -1}, {1, 4, 4, 1}, {0, 1}, false, 0},
        {"a strictly larger ratio wins", {1, 2, 3}, {1, 4, 8}, {0, 1}, false, 2},
        {"the start stays when nothing beats it", {1, 1}, {2, 2}, {1, 1}, false, -1},
        {"a negative correlation is left out", {-5, 1, 2}, {1, 1, 1}, {0, 1}, true, 2},
        {"only negative correlations", {-5, -1}, {1, 1}, {0, 1}, true, -1},
        {"a zero energy", {1, 0.5f, 3}, {1, 0, 1}, {0, 1}, false, 1},
        {"an energy that is not a number", {1, 2, 3}, {1, NaN, 1}, {0, 1}, false, 2},
        {"ratios just below the largest", {1, 0.99993f, 1.00001f}, {1, 1, 1}, {0, 1}, false, 2},
        {"a start with no energy", {1, 2}, {1, 1}, {1, 0}, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseInTurn(c.c, c.g, c.start, c.positiveOnly), c.expected) << c.what;
        ExpectTheRulesChoice(c.c, c.g, c.start, c.positiveOnly, c.what);
    }
}

// Ratios crowded near one another (so that many fall near the largest or in
// the band below it, or differ by a rounding), now and then an energy that is zero, negative or not
// a number, every count up to the largest.
TEST(CodecFirstLargestRatio, ChoosesAsTheRuleDoesOnCrowdedRatios) {
    std::mt19937 random(31);
    // Some cases crowd the ratios within a few float steps of one another, where
    // the order of the rounded ratios can differ from that of the exact ones.
    std::uniform_real_distribution<float> wide(-3e-4f, 3e-4f), close(-4e-7f, 4e-7f),
        sign(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 99);
    for (int i = 0; i < 3000; ++i) {
        const int count = 1 + i % MaxRatioCandidates;
        auto& spread = i % 2 == 0 ? wide : close;
        std::vector<float> c(count), g(count);
        for (int k = 0; k < count; ++k) {
            c[k] = (sign(random) < 0 ? -1.0f : 1.0f) * (1.0f + spread(random));
            g[k] = 1.0f + spread(random);
            const int odd = kind(random);
            if (odd == 0)
                g[k] = 0.0f;
            else if (odd == 1)
                g[k] = -1.0f;
            else if (odd == 2 && i % 7 == 0)
                g[k] = std::numeric_limits<float>::quiet_NaN();
            else if (odd < 20)
                c[k] = g[k] = 0.5f;  // an exact tie with others like it
        }
        const RatioStart start = i % 3 == 0 ? RatioStart{0.0f, 1.0f} : RatioStart{c[0], g[0]};
        ExpectTheRulesChoice(c, g, start, i % 4 < 2, "crowded case");
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace qv::codec
