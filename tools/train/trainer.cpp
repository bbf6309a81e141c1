#include "tools/train/trainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "codec/filters.h"
#include "tools/train/basis_training.h"
#include "tools/train/constraints.h"
#include "tools/train/gain_training.h"

namespace qv::train {

using namespace qv::codec;

namespace {

// Files are dealt to a fixed number of lanes whatever the thread count, and the
// lanes are merged in order, so the sums (and the tables) do not depend on it.
constexpr int Lanes = 32;
constexpr double SilenceFloor = 1e-4;  // 40 dB under the file's loudest subframe

struct PassStatistics {
    std::vector<GainObservation> gains;
    std::optional<BasisAccumulator> basis;
    double error = 0, energy = 0;  // weighted

    double SnrDb() const { return energy > 0 ? 10 * std::log10(energy / error) : 0; }
};

struct SubframeData {
    GainObservation gain;
    double error;
    BasisSample basis;
};

void EncodeFile(const std::vector<int16_t>& speech, const TrainableTables& tables,
                bool relativeWeights, PassStatistics& stats) {
    const bool withBasis = stats.basis.has_value();
    std::vector<SubframeData> data;
    EncodeWithTables(speech, tables, [&](const SubframeRecord& r) {
        const double pp = Dot(r.target, r.target);
        double score = 0.0;
        for (int i = 0; i < GainColumns; ++i)
            score += static_cast<double>(r.terms[i]) * r.row[i];
        data.push_back({{r.terms, 0.0f, static_cast<float>(pp)},
                        pp - static_cast<float>(score),
                        withBasis ? BasisSampleOf(r) : BasisSample{}});
    });
    double loudest = 0.0;
    for (const SubframeData& d : data)
        loudest = std::max(loudest, static_cast<double>(d.gain.targetEnergy));
    if (!(loudest > 0))
        return;
    for (SubframeData& d : data) {
        const double w =
            relativeWeights ? 1.0 / (d.gain.targetEnergy + SilenceFloor * loudest) : 1.0 / loudest;
        d.gain.weight = static_cast<float>(w);
        stats.gains.push_back(d.gain);
        stats.error += w * d.error;
        stats.energy += w * d.gain.targetEnergy;
        if (withBasis)
            stats.basis->Add(d.basis, w);
    }
}

PassStatistics Measure(const std::vector<std::vector<int16_t>>& corpus,
                       const TrainableTables& tables, int threads, bool relativeWeights,
                       bool withBasis) {
    std::vector<PassStatistics> lanes(Lanes);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int lane; (lane = next++) < Lanes;) {
            if (withBasis)
                lanes[lane].basis.emplace();
            for (size_t f = lane; f < corpus.size(); f += Lanes)
                EncodeFile(corpus[f], tables, relativeWeights, lanes[lane]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(1, threads); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    PassStatistics total;
    if (withBasis)
        total.basis.emplace();
    for (PassStatistics& lane : lanes) {
        total.gains.insert(total.gains.end(), lane.gains.begin(), lane.gains.end());
        total.error += lane.error;
        total.energy += lane.energy;
        if (withBasis)
            total.basis->Merge(*lane.basis);
        lane = PassStatistics{};
    }
    return total;
}

// Radical inverse of index in base (the Halton sequence).
double Halton(int index, int base) {
    double result = 0, digit = 1.0 / base;
    for (; index > 0; index /= base, digit /= base)
        result += (index % base) * digit;
    return result;
}

struct Lcg {
    uint32_t state;
    float Next() {  // uniform in [-1, 1)
        state = state * 1103515245u + 12345u;
        return static_cast<float>(static_cast<double>(state >> 8) / (1u << 23) - 1.0);
    }
};

}  // namespace

TrainableTables InitialTables(const TrainableTables& reference) {
    TrainableTables tables = reference;
    for (int book = 0; book < 2; ++book) {
        for (int m = 0; m < BasisCount; ++m) {
            Lcg lcg{static_cast<uint32_t>(7919 * (book + 1) + 104729 * (m + 1))};
            for (int n = FixedBasisSamples; n < SubframeLength; ++n)
                tables.books[book][m][n] = 0.001f * lcg.Next();
        }
        ProjectBasis(tables.books[book], book);
    }
    const GainBounds bounds = GainBoundsOf(reference.gains);
    constexpr int Bases[3] = {2, 3, 5};
    for (int r = 0; r < GainRows; ++r) {
        if (IsFixedGainRow(r))
            continue;
        for (int i = 0; i < 3; ++i) {
            const double low = bounds.low[i], high = bounds.high[i];
            const double g = low * std::pow(high / low, Halton(r, Bases[i]));
            tables.gains[r][i] = static_cast<float>(std::round(g * 1e6) / 1e6);
        }
    }
    return tables;
}

double TrainingSnrDb(const std::vector<std::vector<int16_t>>& corpus, const TrainableTables& tables,
                     int threads) {
    return Measure(corpus, tables, threads, true, false).SnrDb();
}

TrainingResult Train(const std::vector<std::vector<int16_t>>& corpus, const TrainableTables& start,
                     const TrainingOptions& options, std::FILE* log) {
    TrainingResult result{start, {}, -1e9};
    TrainableTables current = start;
    double step = options.basisStep;
    for (int pass = 1; pass <= options.passes; ++pass) {
        const bool updateBasis =
            pass > options.gainOnlyPasses && pass <= options.passes - options.finalGainPasses;
        PassStatistics stats =
            Measure(corpus, current, options.threads, options.relativeWeights, updateBasis);
        const double snr = stats.SnrDb();
        result.passSnrDb.push_back(snr);
        if (log) {
            std::fprintf(log, "pass %2d: weighted SNR %.3f dB over %zu subframes%s\n", pass, snr,
                         stats.gains.size(), updateBasis ? " (basis step follows)" : "");
            std::fflush(log);
        }
        if (snr > result.bestSnrDb) {
            result.bestSnrDb = snr;
            result.tables = current;
        } else if (pass > 1) {
            // The last basis step went too far: half of it from the best tables.
            step *= 0.5;
            current.books = StepTowards(result.tables.books, current.books, 0.5);
            current.gains = result.tables.gains;
            continue;
        }
        if (pass == options.passes)
            break;
        const double lloyd = LloydIterations(stats.gains, current.gains, options.lloydIterations);
        if (log) {
            std::fprintf(log, "         gain iterations on these terms: %.3f dB\n",
                         10 * std::log10(stats.energy / lloyd));
        }
        if (updateBasis)
            current.books = StepTowards(current.books, stats.basis->Solve(current.books), step);
    }
    return result;
}

}  // namespace qv::train
