#include "codec/lpc_analysis_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

// The eleven sums side by side over the window converted to double once: lane
// l of sum d takes the products of n = 10 + l, 14 + l, ... in order, as wide::Dot.
static_assert(CovarianceTerms % 4 == 0, "the newest samples are whole vectors of four");

void CovarianceRowWide(const Window& x, Covariance& phi) {
    alignas(32) double samples[AnalysisLength];
    for (int n = 0; n + 4 <= AnalysisLength; n += 4)
        _mm256_store_pd(samples + n, wide::Load(x.data() + n));
    for (int n = AnalysisLength - AnalysisLength % 4; n < AnalysisLength; ++n)
        samples[n] = x[n];
    wide::Doubles sums[CovarianceSize];
    for (wide::Doubles& sum : sums)
        sum = _mm256_setzero_pd();
    for (int n = Order; n < AnalysisLength; n += 4) {
        const wide::Doubles newest = _mm256_loadu_pd(samples + n);
        for (int d = 0; d < CovarianceSize; ++d)
            sums[d] = _mm256_fmadd_pd(newest, _mm256_loadu_pd(samples + n - d), sums[d]);
    }
    for (int d = 0; d < CovarianceSize; ++d)
        phi[0][d] = static_cast<float>(wide::Join(sums[d]));
}

namespace {

// The lattice with each matrix row as doubles (each exactly a float) in whole
// vectors of four, and c also transposed, so the update runs along rows. Entries
// past the live indices hold values nothing reads.
constexpr int WideRowLength = 12;
// The update stores four entries from columns 0, 4, ... below Order - 1, and
// loads them one column on, into the spare entries or the next row.
static_assert(WideRowLength % 4 == 0 && 4 * ((Order - 2) / 4) + 4 <= WideRowLength &&
                  WideRowLength >= Order + 1,
              "a row's stores reach past it");
struct WideLattice {
    // One spare row: the last row's shifted loads reach one entry into it.
    using Matrix = double[Order + 1][WideRowLength];
    alignas(32) Matrix f, b, c, ct;
};

// Every entry written, the ones past the matrices zero.
WideLattice WideLatticeOf(const Lattice& lattice) {
    WideLattice wide;
    for (int i = 0; i <= Order; ++i) {
        for (int k = 0; k < WideRowLength; ++k) {
            const bool inside = i < Order && k < Order;
            wide.f[i][k] = inside ? lattice.f[i][k] : 0.0;
            wide.b[i][k] = inside ? lattice.b[i][k] : 0.0;
            wide.c[i][k] = inside ? lattice.c[i][k] : 0.0;
            wide.ct[i][k] = inside ? lattice.c[k][i] : 0.0;
        }
    }
    return wide;
}

QV_WIDE_INLINE wide::Doubles Entries(const WideLattice::Matrix& matrix, int row, int column) {
    return _mm256_loadu_pd(&matrix[row][column]);
}

// own + r (one + two) + r^2 other, in that order, rounded to float.
QV_WIDE_INLINE wide::Doubles UpdatedEntries(wide::Doubles own, wide::Doubles one, wide::Doubles two,
                                            wide::Doubles other, wide::Doubles r,
                                            wide::Doubles r2) {
    const wide::Doubles sum = _mm256_add_pd(own, _mm256_mul_pd(r, _mm256_add_pd(one, two)));
    return wide::RoundToFloat(_mm256_add_pd(sum, _mm256_mul_pd(r2, other)));
}

void UpdateLattice(WideLattice& lattice, int m, double r) {
    const wide::Doubles rr = _mm256_set1_pd(r), r2 = _mm256_set1_pd(r * r);
    const WideLattice::Matrix &f = lattice.f, &b = lattice.b, &c = lattice.c, &ct = lattice.ct;
    for (int x = 0; x < m; ++x) {
        for (int y = 0; y < m; y += 4) {
            const wide::Doubles newF = UpdatedEntries(Entries(f, x, y), Entries(c, x, y),
                                                      Entries(ct, x, y), Entries(b, x, y), rr, r2);
            const wide::Doubles newB =
                UpdatedEntries(Entries(b, x + 1, y + 1), Entries(c, x + 1, y + 1),
                               Entries(ct, x + 1, y + 1), Entries(f, x + 1, y + 1), rr, r2);
            const wide::Doubles newC =
                UpdatedEntries(Entries(c, x, y + 1), Entries(f, x, y + 1), Entries(b, x, y + 1),
                               Entries(ct, x, y + 1), rr, r2);
            const wide::Doubles newCt =
                UpdatedEntries(Entries(ct, x + 1, y), Entries(f, x + 1, y), Entries(b, x + 1, y),
                               Entries(c, x + 1, y), rr, r2);
            _mm256_storeu_pd(&lattice.f[x][y], newF);
            _mm256_storeu_pd(&lattice.b[x][y], newB);
            _mm256_storeu_pd(&lattice.c[x][y], newC);
            _mm256_storeu_pd(&lattice.ct[x][y], newCt);
        }
    }
}

}  // namespace

void LatticeStagesWide(CodecState& state, Lattice& lattice) {
    WideLattice wide = WideLatticeOf(lattice);
    RunLatticeStages(state, wide);
}

}  // namespace qv::codec
