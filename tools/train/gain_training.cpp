#include "tools/train/gain_training.h"

#include <algorithm>
#include <cmath>

namespace qv::train {

using namespace qv::codec;

namespace {

// Accumulated normal equations of one cell: M g = v with
// M = sum w [[t6, t3, t4], [t3, t7, t5], [t4, t5, t8]] and v = sum w [t0, t1, t2].
struct Cell {
    double m[3][3] = {};
    double v[3] = {};
    double count = 0;  // weighted
    double error = 0;  // weighted
    int members = 0;
};

// Index of the row with the best score, as the codec picks it, and that score.
int Assign(const GainTerms& t, const std::array<GainRow, GainRows>& rows, double& score) {
    float best = -50.0f;
    int code = 0;
    for (int r = 0; r < GainRows; ++r) {
        double sum = 0.0;
        for (int i = 0; i < GainColumns; ++i)
            sum += static_cast<double>(t[i]) * rows[r][i];
        if (static_cast<float>(sum) > best) {
            best = static_cast<float>(sum);
            code = r;
        }
    }
    score = best;
    return code;
}

void AddToCell(Cell& cell, const GainObservation& o, double error) {
    const double w = o.weight;
    const auto& t = o.terms;
    const double m[3][3] = {{t[6], t[3], t[4]}, {t[3], t[7], t[5]}, {t[4], t[5], t[8]}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            cell.m[i][j] += w * m[i][j];
    }
    cell.v[0] += w * t[0];
    cell.v[1] += w * t[1];
    cell.v[2] += w * t[2];
    cell.count += w;
    cell.error += w * error;
    ++cell.members;
}

// Solves the n x n leading (or trailing, from first) system by Cramer's rule;
// false when it is near singular.
bool SolveCentroid(const Cell& cell, int first, double* g) {
    const int n = 3 - first;
    double a[3][3], b[3];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            a[i][j] = cell.m[first + i][first + j];
        b[i] = cell.v[first + i];
    }
    if (n == 2) {
        const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        if (!(std::abs(det) > 1e-9 * a[0][0] * a[1][1]) || a[0][0] <= 0)
            return false;
        g[0] = (b[0] * a[1][1] - a[0][1] * b[1]) / det;
        g[1] = (a[0][0] * b[1] - b[0] * a[1][0]) / det;
        return true;
    }
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!(std::abs(det) > 1e-9 * a[0][0] * a[1][1] * a[2][2]) || a[0][0] <= 0)
        return false;
    for (int c = 0; c < 3; ++c) {
        double t[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                t[i][j] = j == c ? b[i] : a[i][j];
        }
        g[c] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
               det;
    }
    return true;
}

float Clamp(double value, float low, float high) {
    const double rounded = std::round(value * 1e6) / 1e6;  // six decimals, as stored
    return static_cast<float>(
        std::clamp(rounded, static_cast<double>(low), static_cast<double>(high)));
}

// The centroid of a cell, or its old gains where the cell does not decide them
// (no lag in any member: beta stays).
GainTriple Centroid(const Cell& cell, const GainTriple& old, const GainBounds& bounds) {
    double g[3];
    GainTriple next = old;
    if (SolveCentroid(cell, 0, g)) {
        for (int i = 0; i < 3; ++i)
            next[i] = Clamp(g[i], bounds.low[i], bounds.high[i]);
    } else if (SolveCentroid(cell, 1, g)) {
        next[1] = Clamp(g[0], bounds.low[1], bounds.high[1]);
        next[2] = Clamp(g[1], bounds.low[2], bounds.high[2]);
    }
    return next;
}

// Empty free rows take a slightly moved copy of the busiest free row's gains,
// whose own gains move the other way.
void SplitBusiest(const std::vector<Cell>& cells, GainTriples& gains, const GainBounds& bounds) {
    std::vector<double> load(GainRows);
    for (int r = 0; r < GainRows; ++r)
        load[r] = IsFixedGainRow(r) ? -1.0 : cells[r].error;
    for (int r = 0; r < GainRows; ++r) {
        if (IsFixedGainRow(r) || cells[r].members > 0)
            continue;
        const int busiest =
            static_cast<int>(std::max_element(load.begin(), load.end()) - load.begin());
        if (load[busiest] <= 0)
            return;
        for (int i = 0; i < 3; ++i) {
            const double g = gains[busiest][i];
            const double factor = i == r % 3 ? 1.04 : 1.01;
            gains[r][i] = Clamp(g * factor, bounds.low[i], bounds.high[i]);
            gains[busiest][i] = Clamp(g / factor, bounds.low[i], bounds.high[i]);
        }
        load[busiest] *= 0.5;
        load[r] = load[busiest];
    }
}

}  // namespace

bool IsFixedGainRow(int row) {
    return std::find(FixedGainRows.begin(), FixedGainRows.end(), row) != FixedGainRows.end();
}

GainBounds GainBoundsOf(const GainTriples& gains) {
    GainBounds bounds;
    for (int i = 0; i < 3; ++i) {
        float low = gains[237][i];
        for (int row : FixedGainRows)
            low = std::min(low, gains[row][i]);
        bounds.low[i] = low;
        bounds.high[i] = static_cast<float>(gains[237][i] - 1e-6);
    }
    return bounds;
}

double GainError(const std::vector<GainObservation>& observations, const GainTriples& gains) {
    const auto rows = GainRowsOf(gains);
    double error = 0.0;
    for (const GainObservation& o : observations) {
        double score;
        Assign(o.terms, rows, score);
        error += o.weight * (o.targetEnergy - score);
    }
    return error;
}

double LloydIterations(const std::vector<GainObservation>& observations, GainTriples& gains,
                       int iterations) {
    const GainBounds bounds = GainBoundsOf(gains);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const auto rows = GainRowsOf(gains);
        std::vector<Cell> cells(GainRows);
        for (const GainObservation& o : observations) {
            double score;
            const int r = Assign(o.terms, rows, score);
            AddToCell(cells[r], o, o.targetEnergy - score);
        }
        for (int r = 0; r < GainRows; ++r) {
            if (!IsFixedGainRow(r) && cells[r].members > 0)
                gains[r] = Centroid(cells[r], gains[r], bounds);
        }
        SplitBusiest(cells, gains, bounds);
    }
    return GainError(observations, gains);
}

}  // namespace qv::train
