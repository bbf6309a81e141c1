// qv_postfilter_data: the examples the learned postfilter is trained on. Each
// speech file is encoded with the built-in codec and decoded; for every file it
// writes the decoded speech before any postfilter, the encoder's conditioned
// input moved into step with it (the target), the classic postfilter's output
// and the decoder's side features of every frame.
//
//   qv_postfilter_data [--development] [--level-spread DB] OUT.bin FILE-OR-FOLDER...
//
// Without --development the files are the training set (the development set of
// bench/quality left out); with it, only the development set. Files at 11025,
// 22050 or 44100 Hz are encoded from that rate, and their target is the
// encoder's conditioning of them (its rate conversion and high-pass). --level-spread
// lowers each file by a level drawn from [0, DB] dB (a fixed seed), so the
// network sees more than the prompts' own level.
//
// OUT.bin: "QVPF", then little-endian uint32 version 2, the frame length and
// the side feature count; then per file uint32 frames and float32 arrays of
// the decoded speech, the target, the classic postfilter's output (each frames
// x frame length) and the side features (frames x count). Samples are in 16-bit
// units.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/conditioned_input.h"
#include "codec/decoder.h"
#include "platform/byte_order.h"
#include "tools/train/corpus.h"
#include "tools/train/table_encoder.h"

namespace {

using namespace qv::codec;
namespace fs = std::filesystem;

struct Options {
    bool development = false;
    double levelSpreadDb = 0.0;
    std::string output;
    std::vector<fs::path> roots;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (!std::strcmp(argv[at], "--development")) {
            options.development = true;
        } else if (!std::strcmp(argv[at], "--level-spread") && at + 1 < argc) {
            options.levelSpreadDb = std::atof(argv[++at]);
        } else {
            return false;
        }
    }
    if (argc - at < 2)
        return false;
    options.output = argv[at++];
    for (; at < argc; ++at)
        options.roots.emplace_back(argv[at]);
    return true;
}

std::vector<fs::path> DevelopmentFiles(const std::vector<fs::path>& roots) {
    std::vector<fs::path> files;
    for (const fs::path& root : roots) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".wav" &&
                qv::train::IsDevelopmentFile(entry.path()))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void WriteU32(FILE* out, uint32_t value) {
    uint8_t bytes[4];
    qv::StoreLe32(bytes, value);
    std::fwrite(bytes, 1, 4, out);
}

void WriteFloats(FILE* out, const std::vector<float>& values) {
    std::fwrite(values.data(), sizeof(float), values.size(), out);
}

// One file's example: decoded speech, target, classic output and side features.
void WriteExample(FILE* out, const std::vector<int16_t>& speech, int32_t rateHz) {
    const auto frames = qv::train::EncodeWithTables(speech, qv::train::BuiltInTables(), {}, rateHz);
    Decoder decoder(PostfilterMode::Classic);
    std::vector<float> decoded, classic, side;
    std::array<int16_t, FrameLength> samples;
    for (const auto& frame : frames) {
        decoder.DecodeFrame(frame, samples);
        decoded.insert(decoded.end(), decoder.synthesis().begin(), decoder.synthesis().end());
        classic.insert(classic.end(), decoder.classicOutput().begin(),
                       decoder.classicOutput().end());
        side.insert(side.end(), decoder.sideFeatures().begin(), decoder.sideFeatures().end());
    }
    std::vector<float> target(decoded.size(), 0.0f);
    const std::vector<int16_t> conditioned = qv::quality::ConditionedInput(speech, rateHz);
    for (size_t n = DecoderDelaySamples; n < target.size(); ++n) {
        if (n - DecoderDelaySamples < conditioned.size())
            target[n] = conditioned[n - DecoderDelaySamples];
    }
    for (std::vector<float>* speechUnits : {&decoded, &classic}) {
        for (float& v : *speechUnits)
            v /= InputScale;
    }
    WriteU32(out, static_cast<uint32_t>(frames.size()));
    WriteFloats(out, decoded);
    WriteFloats(out, target);
    WriteFloats(out, classic);
    WriteFloats(out, side);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: qv_postfilter_data [--development] [--level-spread DB] OUT.bin "
                     "FILE-OR-FOLDER...\n");
        return 2;
    }
    const std::vector<fs::path> files = options.development
                                            ? DevelopmentFiles(options.roots)
                                            : qv::train::TrainingFiles(options.roots);
    FILE* out = std::fopen(options.output.c_str(), "wb");
    if (!out) {
        std::perror(options.output.c_str());
        return 1;
    }
    std::fwrite("QVPF", 1, 4, out);
    WriteU32(out, 2);
    WriteU32(out, FrameLength);
    WriteU32(out, SideFeatureCount);
    std::mt19937 random(16);
    std::uniform_real_distribution<double> level(-options.levelSpreadDb, 0.0);
    size_t used = 0;
    double seconds = 0.0;
    for (const fs::path& file : files) {
        int32_t rateHz = 0;
        std::vector<int16_t> speech = qv::train::ReadSpeechFileAtCodecRate(file, rateHz);
        const double gain = std::pow(10.0, level(random) / 20.0);
        if (speech.empty())
            continue;
        for (int16_t& v : speech)
            v = static_cast<int16_t>(std::lround(v * gain));
        WriteExample(out, speech, rateHz);
        ++used;
        seconds += static_cast<double>(speech.size()) / rateHz;
    }
    if (std::fclose(out) != 0) {
        std::perror(options.output.c_str());
        return 1;
    }
    std::fprintf(stderr, "qv_postfilter_data: %zu files, %.1f s of speech\n", used, seconds);
    return used > 0 ? 0 : 1;
}
