// Generates the designed tables of the built-in codec, the outer taps of the 51-
// and 101-tap rate-conversion low-pass filters, and the provisional codebook
// basis samples and gain rows that tools/train-tables has since replaced.
// Prints C++ initializer text; the filter values are pasted into codec/tables.cpp.
//
//   qv_codec_tables_gen filters|basis|gains
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// ---- Rate-conversion first filters -------------------------------------------------

struct FilterDesign {
    int taps;
    double rateHz;
    std::vector<double> fixedFromCentre;  // centre tap, then going outward
};

double Response(const std::vector<double>& h, double fHz, double rateHz) {
    const int centre = static_cast<int>(h.size()) / 2;
    double sum = h[centre];
    for (int i = 1; i <= centre; ++i) {
        sum += 2.0 * h[centre + i] * std::cos(2.0 * std::numbers::pi * fHz * i / rateHz);
    }
    return sum;
}

// Solves the small system a x = b in place by Gaussian elimination with pivoting.
void Solve(std::vector<std::vector<double>> a, std::vector<double>& b) {
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        for (int k = c + 1; k < n; ++k)
            b[c] -= a[c][k] * b[k];
        b[c] /= a[c][c];
    }
}

// Linear-phase low-pass whose fixed centre taps are given: the free outer taps
// minimise the largest weighted error (Lawson's iteratively reweighted least
// squares) against 0.995 up to 4000 Hz and 0 from 5000 Hz up. Taps are rounded
// to six decimals.
std::vector<double> MinimaxLowPass(const FilterDesign& design) {
    const int centre = design.taps / 2;
    const int fixedCount = static_cast<int>(design.fixedFromCentre.size());
    const int freeCount = centre + 1 - fixedCount;
    struct Point {
        double f, desired, weight;
    };
    std::vector<Point> grid;
    for (double f = 0; f <= 4000; f += 10)
        grid.push_back({f, 0.995, 1.0 / 0.015});
    for (double f = 5000; f <= design.rateHz / 2; f += 10)
        grid.push_back({f, 0.0, 1.0 / 0.0126});
    std::vector<double> lawson(grid.size(), 1.0 / grid.size());
    std::vector<double> x(freeCount);
    auto basis = [&](double f, int offset) {
        return (offset == 0 ? 1.0 : 2.0) *
               std::cos(2.0 * std::numbers::pi * f * offset / design.rateHz);
    };
    for (int iteration = 0; iteration < 300; ++iteration) {
        std::vector<std::vector<double>> normal(freeCount, std::vector<double>(freeCount));
        std::vector<double> rhs(freeCount);
        for (size_t p = 0; p < grid.size(); ++p) {
            double fixedPart = 0;
            for (int i = 0; i < fixedCount; ++i)
                fixedPart += design.fixedFromCentre[i] * basis(grid[p].f, i);
            const double w = lawson[p] * grid[p].weight * grid[p].weight;
            for (int a = 0; a < freeCount; ++a) {
                const double ba = basis(grid[p].f, fixedCount + a);
                rhs[a] += w * ba * (grid[p].desired - fixedPart);
                for (int b = 0; b < freeCount; ++b)
                    normal[a][b] += w * ba * basis(grid[p].f, fixedCount + b);
            }
        }
        Solve(normal, rhs);
        x = rhs;
        double total = 0;
        for (size_t p = 0; p < grid.size(); ++p) {
            double h = 0;
            for (int i = 0; i < fixedCount; ++i)
                h += design.fixedFromCentre[i] * basis(grid[p].f, i);
            for (int a = 0; a < freeCount; ++a)
                h += x[a] * basis(grid[p].f, fixedCount + a);
            lawson[p] *= std::abs(h - grid[p].desired) * grid[p].weight + 1e-12;
            total += lawson[p];
        }
        for (double& w : lawson)
            w /= total;
    }
    std::vector<double> h(design.taps);
    for (int i = 0; i < fixedCount; ++i)
        h[centre + i] = h[centre - i] = design.fixedFromCentre[i];
    for (int a = 0; a < freeCount; ++a) {
        const double tap = std::round(x[a] * 1e6) / 1e6;
        h[centre + fixedCount + a] = h[centre - fixedCount - a] = tap;
    }
    return h;
}

// Margin by which h meets the response: >= 0 when every limit holds.
double ResponseMargin(const std::vector<double>& h, double rateHz) {
    double margin = 1e9;
    for (double f = 0; f <= 4000; f += 5) {
        const double g = Response(h, f, rateHz);
        margin = std::min({margin, g - 0.98, 1.01 - g});
    }
    for (double f = 5000; f <= rateHz / 2; f += 5) {
        const double db = 20 * std::log10(std::abs(Response(h, f, rateHz)) + 1e-30);
        margin = std::min(margin, (-38.0 - db) / 100.0);
    }
    return margin;
}

void PrintFilters() {
    const FilterDesign designs[] = {
        {51, 22050, {0.40001, 0.302168, 0.092843, -0.061331, -0.07344}},
        {101, 44100, {0.20002, 0.187027, 0.151089, 0.100482, 0.046412}},
    };
    for (const FilterDesign& design : designs) {
        const std::vector<double> best = MinimaxLowPass(design);
        const double bestMargin = ResponseMargin(best, design.rateHz);
        double sum = 0;
        for (double tap : best)
            sum += tap;
        std::printf("// %d taps: margin %.5f, sum %.6f, gain at 4500 Hz %.2f dB\n", design.taps,
                    bestMargin, sum,
                    20 * std::log10(std::abs(Response(best, 4500, design.rateHz))));
        for (int n = 0; n < design.taps; ++n) {
            std::printf("%.6f,%s", best[n], n % 8 == 7 ? "\n" : " ");
        }
        std::printf("\n");
    }
}

// ---- Codebook basis --------------------------------------------------------------

// The first three samples of every basis vector, which are fixed.
constexpr double kHeads[2][7][3] = {
    {{0.0013481415, -0.00074568205, -0.0007280434},
     {-0.0006442473, -0.00050024764, 0.00081431953},
     {0.0004774461, -0.000095458025, 0.00037191686},
     {-0.0007822082, 0.0012090118, 0.0004661301},
     {-0.0025326724, -0.000057483583, -0.0015336418},
     {0.0013336891, 0.00090071716, -0.00045087578},
     {-0.0038730304, -0.00016461665, -0.00080678513}},
    {{-0.0042127734, 0.0012578844, 0.0013953496},
     {-0.0024106698, 0.00040721093, 0.0007438578},
     {-0.0027490011, 0.0006953945, 0.0005415086},
     {0.00030801067, 0.00064129924, 0.0010818602},
     {0.00017024907, -0.0002267913, 0.0017582348},
     {0.0026314599, 0.0007173047, -0.0004567203},
     {-0.0027117704, 0.00043513867, 0.0023491175}},
};
constexpr double kBasisEnergy[2] = {2.4e-5, 5.7e-5};

struct Lcg {
    uint32_t state;
    double Next() {  // uniform in [-1, 1)
        state = state * 1103515245u + 12345u;
        return static_cast<double>(state >> 8) / (1u << 23) - 1.0;
    }
};

double Dot(const double* x, const double* y, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += x[i] * y[i];
    return sum;
}

void PrintBasis() {
    constexpr int kLength = 40, kHead = 3, kTail = kLength - kHead;
    for (int book = 0; book < 2; ++book) {
        double v[7][kLength];
        for (int m = 0; m < 7; ++m) {
            Lcg lcg{static_cast<uint32_t>(1000 * (book + 1) + m + 1)};
            double* tail = v[m] + kHead;
            for (int n = 0; n < kTail; ++n)
                tail[n] = lcg.Next();
            for (int n = 0; n < kHead; ++n)
                v[m][n] = kHeads[book][m][n];
            // Noise tail made orthogonal to the earlier tails (Gram-Schmidt).
            for (int j = 0; j < m; ++j) {
                const double* tj = v[j] + kHead;
                const double mu = Dot(tail, tj, kTail) / Dot(tj, tj, kTail);
                for (int n = 0; n < kTail; ++n)
                    tail[n] -= mu * tj[n];
            }
            // Tail part in the span of the earlier tails that cancels the heads' cross
            // products, so the whole vector is orthogonal to every earlier vector.
            double fix[kTail] = {};
            if (m > 0) {
                std::vector<std::vector<double>> gram(m, std::vector<double>(m));
                std::vector<double> rhs(m);
                for (int i = 0; i < m; ++i) {
                    for (int j = 0; j < m; ++j)
                        gram[i][j] = Dot(v[i] + kHead, v[j] + kHead, kTail);
                    rhs[i] = -Dot(v[m], v[i], kHead);
                }
                Solve(gram, rhs);
                for (int j = 0; j < m; ++j) {
                    for (int n = 0; n < kTail; ++n)
                        fix[n] += rhs[j] * v[j][kHead + n];
                }
            }
            // When the heads leave too little energy for the whole correction, only
            // part of it is applied (at most half of what is left).
            const double budget = kBasisEnergy[book] - Dot(v[m], v[m], kHead);
            const double fixEnergy = Dot(fix, fix, kTail);
            const double share =
                fixEnergy > 0 ? std::min(1.0, std::sqrt(0.5 * budget / fixEnergy)) : 0;
            const double rest = budget - share * share * fixEnergy;
            const double scale = std::sqrt(rest / Dot(tail, tail, kTail));
            for (int n = 0; n < kTail; ++n)
                tail[n] = scale * tail[n] + share * fix[n];
        }
        double worst = 0, peak = 0;
        for (int i = 0; i < 7; ++i) {
            for (int n = 0; n < kLength; ++n)
                peak = std::max(peak, std::abs(v[i][n]));
            for (int j = i + 1; j < 7; ++j) {
                worst = std::max(
                    worst, std::abs(Dot(v[i], v[j], kLength)) /
                               std::sqrt(Dot(v[i], v[i], kLength) * Dot(v[j], v[j], kLength)));
            }
        }
        std::printf("// codebook %d: largest |correlation| %.3f, largest |sample| %.5f\n", book + 1,
                    worst, peak);
        for (int m = 0; m < 7; ++m) {
            std::printf("{");
            for (int n = 0; n < kLength; ++n) {
                std::printf("%.9gf,%s", static_cast<float>(v[m][n]), n % 6 == 5 ? "\n" : " ");
            }
            std::printf("},\n");
        }
    }
}

// ---- Gain rows -------------------------------------------------------------------

// Radical inverse of index in base: the Halton sequence, in (0, 1) for index >= 1.
double Halton(int index, int base) {
    double result = 0, digit = 1.0 / base;
    for (; index > 0; index /= base, digit /= base)
        result += (index % base) * digit;
    return result;
}

void PrintGains() {
    constexpr int kFixedRows[] = {0, 1, 2, 3, 4, 5, 64, 127, 128, 200, 237, 254, 255};
    constexpr double kMin[3] = {0.016513, 0.017755, 0.015122};  // rows 0, 1, 5
    constexpr double kMax[3] = {2.137, 1.675, 1.827};           // row 237
    constexpr int kBases[3] = {2, 3, 5};
    for (int r = 0; r < 256; ++r) {
        bool fixed = false;
        for (int f : kFixedRows)
            fixed |= f == r;
        if (fixed) {
            std::printf("    /* %3d fixed */\n", r);
            continue;
        }
        std::printf("    /* %3d */ {", r);
        for (int g = 0; g < 3; ++g) {
            const double u = Halton(r, kBases[g]);
            const double value = kMin[g] * std::pow(kMax[g] / kMin[g], u);
            std::printf("%.6f%s", std::round(value * 1e6) / 1e6, g < 2 ? ", " : "},\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_codec_tables_gen filters|basis|gains\n");
        return 2;
    }
    if (!std::strcmp(argv[1], "filters")) {
        PrintFilters();
    } else if (!std::strcmp(argv[1], "basis")) {
        PrintBasis();
    } else if (!std::strcmp(argv[1], "gains")) {
        PrintGains();
    } else {
        return 2;
    }
    return 0;
}
