// Trains the open values of the codec's basis vectors and gain rows on speech
// and writes them into the codec's table file.
//
//   qv_train_tables [--passes N] [--threads N] [--lloyd N] [--plain-weights]
//                   [--write TABLES.cpp]
//                   FOLDER-OR-FILE...
//
// Every .wav file under the folders (8000 Hz mono 16-bit) is training speech,
// except the development set of bench/quality. The tables are checked against
// the codec's constraints before they are written; without --write they are
// printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/train/constraints.h"
#include "tools/train/corpus.h"
#include "tools/train/table_writer.h"
#include "tools/train/trainer.h"

namespace {

using namespace qv::train;

struct Arguments {
    TrainingOptions options;
    std::string write;
    std::vector<std::filesystem::path> roots;
};

bool Parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--passes" && hasValue) {
            args.options.passes = std::atoi(argv[++i]);
        } else if (a == "--threads" && hasValue) {
            args.options.threads = std::atoi(argv[++i]);
        } else if (a == "--lloyd" && hasValue) {
            args.options.lloydIterations = std::atoi(argv[++i]);
        } else if (a == "--plain-weights") {
            args.options.relativeWeights = false;
        } else if (a == "--write" && hasValue) {
            args.write = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            args.roots.emplace_back(a);
        }
    }
    return !args.roots.empty() && args.options.passes >= 1;
}

void PrintSummary(const TrainableTables& tables) {
    const ConstraintSummary s = Summarize(tables);
    std::printf(
        "largest |sample| %.5f; largest |correlation| %.3f and %.3f; energy / target "
        "%.4f..%.4f and %.4f..%.4f\n",
        s.maxMagnitude, s.maxCorrelation[0], s.maxCorrelation[1], s.energyLow[0], s.energyHigh[0],
        s.energyLow[1], s.energyHigh[1]);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: qv_train_tables [--passes N] [--threads N] [--lloyd N] "
                     "[--plain-weights] [--write TABLES.cpp] FOLDER-OR-FILE...\n");
        return 2;
    }
    std::vector<std::vector<int16_t>> corpus;
    size_t samples = 0;
    for (const std::filesystem::path& file : TrainingFiles(args.roots)) {
        std::vector<int16_t> speech = ReadSpeechFile(file);
        if (speech.empty()) {
            std::fprintf(stderr, "skipped (not 8000 Hz mono 16-bit): %s\n", file.c_str());
            continue;
        }
        samples += speech.size();
        corpus.push_back(std::move(speech));
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "qv_train_tables: no training speech\n");
        return 1;
    }
    std::printf("%zu files, %.1f s of speech\n", corpus.size(), samples / 8000.0);
    const TrainableTables reference = BuiltInTables();
    std::printf("the codec's built-in tables: weighted SNR %.3f dB\n",
                TrainingSnrDb(corpus, reference, args.options.threads));
    const TrainingResult result = Train(corpus, InitialTables(reference), args.options, stdout);
    std::printf("best weighted SNR %.3f dB\n", result.bestSnrDb);
    PrintSummary(result.tables);
    const std::string problem = CheckTables(result.tables, reference);
    if (!problem.empty()) {
        std::fprintf(stderr, "qv_train_tables: the tables break a constraint: %s\n",
                     problem.c_str());
        return 1;
    }
    if (args.write.empty()) {
        std::fputs(BasisSource(result.tables).c_str(), stdout);
        std::fputs(GainsSource(result.tables).c_str(), stdout);
    } else if (!WriteTrainedTables(args.write, result.tables)) {
        std::fprintf(stderr, "qv_train_tables: cannot rewrite %s\n", args.write.c_str());
        return 1;
    }
    return 0;
}
