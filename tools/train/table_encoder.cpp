#include "tools/train/table_encoder.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "codec/encoder.h"

namespace qv::train {

using namespace qv::codec;

namespace {

void CallObserver(void* context, const SubframeRecord& record) {
    (*static_cast<SubframeObserver*>(context))(record);
}

}  // namespace

TrainableTables BuiltInTables() {
    TrainableTables tables{{Codebook1Basis, Codebook2Basis}, {}};
    for (int r = 0; r < GainRows; ++r) {
        for (int g = 0; g < 3; ++g)
            tables.gains[r][g] = 0.5f * GainTable[r][g];
    }
    return tables;
}

std::array<GainRow, GainRows> GainRowsOf(const GainTriples& gains) {
    std::array<GainRow, GainRows> rows{};
    for (int r = 0; r < GainRows; ++r) {
        const double b = gains[r][0], g1 = gains[r][1], g2 = gains[r][2];
        rows[r] = {static_cast<float>(2 * b),       static_cast<float>(2 * g1),
                   static_cast<float>(2 * g2),      static_cast<float>(-2 * b * g1),
                   static_cast<float>(-2 * b * g2), static_cast<float>(-2 * g1 * g2),
                   static_cast<float>(-b * b),      static_cast<float>(-g1 * g1),
                   static_cast<float>(-g2 * g2)};
    }
    rows[0] = GainTable[0];  // stored as given, not as the products of its gains
    return rows;
}

std::vector<std::array<uint8_t, FrameBytes>> EncodeWithTables(const std::vector<int16_t>& samples,
                                                              const TrainableTables& tables,
                                                              const SubframeObserver& observe,
                                                              int32_t sampleRateHz) {
    const std::array<GainRow, GainRows> rows = GainRowsOf(tables.gains);
    const SearchTables searchTables{&tables.books[0], &tables.books[1], &rows};
    std::unique_ptr<CodecState> state;
    int32_t blockSamples = 0, frameBytes = 0;
    if (InitEncoder(state, sampleRateHz, 16, blockSamples, frameBytes) != 0)
        return {};
    state->tables = &searchTables;
    SubframeObserver observer = observe;
    if (observer) {
        state->subframeTap = &CallObserver;
        state->subframeTapContext = &observer;
    }
    std::vector<std::array<uint8_t, FrameBytes>> frames;
    std::vector<int16_t> block(static_cast<size_t>(blockSamples));
    for (size_t at = 0; at < samples.size(); at += block.size()) {
        std::fill(block.begin(), block.end(), int16_t{0});
        std::copy(samples.begin() + at,
                  samples.begin() + std::min(samples.size(), at + block.size()), block.begin());
        Encode(*state, block.data(), frames.emplace_back());
    }
    return frames;
}

}  // namespace qv::train
