#include "codec/tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace qv::codec {
namespace {

constexpr int ReflectionBits[Order] = {6, 5, 5, 4, 4, 3, 3, 3, 3, 2};

TEST(CodecTables, QuantizersHaveAscendingLevelsAndMidpointBoundaries) {
    for (int j = 0; j < Order; ++j) {
        SCOPED_TRACE(::testing::Message() << "k" << j + 1);
        const QuantizerTable table = ReflectionQuantizers[j];
        ASSERT_EQ(table.size(), (2u << ReflectionBits[j]) - 1);
        for (size_t i = 1; i + 1 < table.size(); i += 2) {
            EXPECT_LT(table[i - 1], table[i]);
            EXPECT_LT(table[i], table[i + 1]);
            EXPECT_EQ(table[i], static_cast<float>((double(table[i - 1]) + table[i + 1]) / 2));
        }
    }
    // The k1 boundary between codes 47 and 48.
    EXPECT_NEAR(ReflectionQuantizers[0][95], 0.0051775, 1e-7);
    EXPECT_NEAR(ReflectionQuantizers[9][3], 0.121165, 1e-6);
}

TEST(CodecTables, FrameEnergyLevelsFollowTheTwoDecibelRule) {
    const QuantizerTable table = FrameEnergyQuantizer();
    ASSERT_EQ(table.size(), 63u);
    const double reference = std::sqrt(40.0);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], static_cast<float>(reference * 0.000251188641));
    for (int c = 1; c < 32; ++c) {
        EXPECT_EQ(table[2 * c],
                  static_cast<float>(reference * std::pow(10.0, (2 * c - 66) / 20.0)));
    }
    EXPECT_FLOAT_EQ(table[50], 1.0023744f);
    EXPECT_FLOAT_EQ(table[62], 3.9905245f);
}

TEST(CodecTables, AnalysisWindowsHoldTheirValues) {
    for (int n = 0; n < AnalysisLength; ++n) {
        const double w = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / 169);
        EXPECT_EQ(AnalysisWindow[n], static_cast<float>(std::round(w * 1e6) / 1e6)) << n;
    }
    EXPECT_EQ(AnalysisWindow[0], 0.08f);
    EXPECT_EQ(AnalysisWindow[84], 0.999921f);
    EXPECT_EQ(CovarianceLagWindow[0], 1.0f);
    EXPECT_EQ(CovarianceLagWindow[10], 0.965032f);
}

double Dot(std::span<const float> x, std::span<const float> y) {
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += double(x[i]) * y[i];
    return sum;
}

TEST(CodecTables, BasisVectorsMeetTheirShapeConstraints) {
    struct Book {
        const Basis& basis;
        double energy;
        float firstSamples[BasisCount][3];
    };
    const Book books[] = {
        {Codebook1Basis,
         2.4e-5,
         {{0.0013481415f, -0.00074568205f, -0.0007280434f},
          {-0.0006442473f, -0.00050024764f, 0.00081431953f},
          {0.0004774461f, -0.000095458025f, 0.00037191686f},
          {-0.0007822082f, 0.0012090118f, 0.0004661301f},
          {-0.0025326724f, -0.000057483583f, -0.0015336418f},
          {0.0013336891f, 0.00090071716f, -0.00045087578f},
          {-0.0038730304f, -0.00016461665f, -0.00080678513f}}},
        {Codebook2Basis,
         5.7e-5,
         {{-0.0042127734f, 0.0012578844f, 0.0013953496f},
          {-0.0024106698f, 0.00040721093f, 0.0007438578f},
          {-0.0027490011f, 0.0006953945f, 0.0005415086f},
          {0.00030801067f, 0.00064129924f, 0.0010818602f},
          {0.00017024907f, -0.0002267913f, 0.0017582348f},
          {0.0026314599f, 0.0007173047f, -0.0004567203f},
          {-0.0027117704f, 0.00043513867f, 0.0023491175f}}},
    };
    for (const Book& book : books) {
        for (int m = 0; m < BasisCount; ++m) {
            SCOPED_TRACE(::testing::Message() << "vector " << m + 1);
            for (int n = 0; n < 3; ++n)
                EXPECT_EQ(book.basis[m][n], book.firstSamples[m][n]);
            for (float sample : book.basis[m])
                EXPECT_LT(std::abs(sample), 0.005f);
            EXPECT_NEAR(Dot(book.basis[m], book.basis[m]), book.energy, 0.1 * book.energy);
            for (int j = m + 1; j < BasisCount; ++j) {
                const double correlation = Dot(book.basis[m], book.basis[j]) /
                                           std::sqrt(Dot(book.basis[m], book.basis[m]) *
                                                     Dot(book.basis[j], book.basis[j]));
                EXPECT_LE(std::abs(correlation), 0.33) << "with vector " << j + 1;
            }
        }
    }
}

TEST(CodecTables, GainRowsHoldTheGivenGainsAndRanges) {
    const GainRow row0 = {0.033026f,    0.0583901f,   0.046882f,     -0.000964197f, -0.000774163f,
                          -0.00136872f, -0.00027268f, -0.000852351f, -0.00054948f};
    EXPECT_EQ(GainTable[0], row0);
    struct Given {
        int row;
        double beta, g1, g2;
    };
    const Given given[] = {
        {1, 0.026789, 0.017755, 0.017361},   {5, 0.039077, 0.021174, 0.015122},
        {64, 0.063953, 0.219447, 0.112743},  {127, 0.684848, 0.057287, 0.072269},
        {128, 0.112931, 0.400648, 0.180414}, {200, 0.714212, 0.269954, 0.349091},
        {254, 1.325547, 0.222006, 0.294905}, {255, 1.591655, 0.181788, 0.265421}};
    for (const Given& g : given) {
        const GainRow& row = GainTable[g.row];
        EXPECT_FLOAT_EQ(row[0], 2 * g.beta) << g.row;
        EXPECT_FLOAT_EQ(row[2], 2 * g.g2) << g.row;
        EXPECT_FLOAT_EQ(row[3], -2 * g.beta * g.g1) << g.row;
        EXPECT_FLOAT_EQ(row[8], -g.g2 * g.g2) << g.row;
    }
    for (int r = 0; r < GainRows; ++r) {
        const GainRow& row = GainTable[r];
        const double beta = row[0] / 2, g1 = row[1] / 2, g2 = row[2] / 2;
        EXPECT_GE(beta, 0.0165) << r;
        EXPECT_GE(g1, 0.0177) << r;
        EXPECT_GE(g2, 0.0151) << r;
        if (r != 0) {  // row 0 is kept as stored
            EXPECT_EQ(row[5], static_cast<float>(-2 * g1 * g2)) << r;
            EXPECT_EQ(row[6], static_cast<float>(-beta * beta)) << r;
        }
        if (r != 237) {
            EXPECT_LT(row[0], GainTable[237][0]) << r;
            EXPECT_LT(row[1], GainTable[237][1]) << r;
            EXPECT_LT(row[2], GainTable[237][2]) << r;
        }
    }
    EXPECT_FLOAT_EQ(GainTable[237][0], 2 * 2.137f);
    EXPECT_FLOAT_EQ(GainTable[237][1], 2 * 1.675f);
    EXPECT_FLOAT_EQ(GainTable[237][2], 2 * 1.827f);
    for (int i = 0; i < GainColumns; ++i) {
        for (int r = 0; r < GainRows; ++r)
            ASSERT_EQ(GainTableByColumn[i][r], GainTable[r][i]);
    }
}

TEST(CodecTables, SignWalkIsAGrayCodeOverSixBits) {
    EXPECT_EQ(SignWalk[0].code, 1);
    EXPECT_EQ(SignWalk[0].changedBit, 0);
    EXPECT_EQ(SignWalk[1].code, 3);
    EXPECT_EQ(SignWalk[1].changedBit, 1);
    EXPECT_EQ(SignWalk[7].code, 12);
    EXPECT_EQ(SignWalk[7].changedBit, 3);
    EXPECT_EQ(SignWalk[62].code, 32);
    EXPECT_EQ(SignWalk[62].changedBit, 0);
    int previous = 0;
    for (const SignWalkStep& step : SignWalk) {
        EXPECT_EQ(step.code ^ previous, 1 << step.changedBit);
        EXPECT_EQ(step.code & 64, 0);
        previous = step.code;
    }
    std::array<bool, 64> visited{};
    visited[0] = true;
    for (const SignWalkStep& step : SignWalk)
        visited[step.code] = true;
    for (bool v : visited)
        EXPECT_TRUE(v);
}

}  // namespace
}  // namespace qv::codec
