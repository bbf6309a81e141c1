// The training loop: encode the corpus with the current tables, collect every
// subframe's gain terms and basis normal equations, update the tables, and
// encode again, because each choice feeds the excitation history of the next.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/train/table_encoder.h"

namespace qv::train {

struct TrainingOptions {
    int passes = 14;          // corpus encodings
    int gainOnlyPasses = 2;   // first passes that leave the basis alone
    int finalGainPasses = 2;  // last updates that leave the basis alone
    int lloydIterations = 6;  // gain iterations per pass, on that pass's terms
    double basisStep = 1.0;   // share of the way to the least-squares basis
    int threads = 2;
    // Each subframe's error relative to its target energy (as a segmental
    // measure counts it), or the plain error (louder subframes count more).
    bool relativeWeights = true;
};

// The deterministic starting point: fixed samples and rows from reference, the
// other basis samples seeded noise, the other rows spread over the gain ranges.
TrainableTables InitialTables(const TrainableTables& reference);

// Weighted signal-to-error ratio of the corpus with the tables (dB): each
// subframe's error relative to its target energy, with a floor 40 dB under the
// file's loudest subframe.
double TrainingSnrDb(const std::vector<std::vector<int16_t>>& corpus, const TrainableTables& tables,
                     int threads);

struct TrainingResult {
    TrainableTables tables;         // the best measured
    std::vector<double> passSnrDb;  // measured in each pass
    double bestSnrDb = 0;
};

// Trains from start; log (when not null) gets one line per pass.
TrainingResult Train(const std::vector<std::vector<int16_t>>& corpus, const TrainableTables& start,
                     const TrainingOptions& options, std::FILE* log);

}  // namespace qv::train
