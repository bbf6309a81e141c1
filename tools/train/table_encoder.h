// The built-in encoder with candidate codebook bases and gain tables, so that
// training can encode with them and watch every subframe's
// analysis-by-synthesis choice.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec/codec_state.h"
#include "codec/encoder.h"
#include "codec/tables.h"

namespace qv::train {

using GainTriple = std::array<float, 3>;  // beta, g1, g2 of one gain row
using GainTriples = std::array<GainTriple, codec::GainRows>;

// The trainable tables: the two codebook bases and the normalised gains of
// every row.
struct TrainableTables {
    std::array<codec::Basis, 2> books;
    GainTriples gains;
};

// The tables the codec is built with.
TrainableTables BuiltInTables();

// Gain-table rows from the gains: products rounded to float, row 0 as stored.
std::array<codec::GainRow, codec::GainRows> GainRowsOf(const GainTriples& gains);

// What one subframe's search saw and chose.
using SubframeRecord = codec::SubframeRecord;
using SubframeObserver = std::function<void(const SubframeRecord&)>;

// Encodes samples at sampleRateHz (a rate the codec takes) block by block (the
// last block padded with zeros) as the built-in encoder does, with the given
// tables. Calls observe (when set) for every subframe; returns the frames.
std::vector<std::array<uint8_t, codec::FrameBytes>> EncodeWithTables(
    const std::vector<int16_t>& samples, const TrainableTables& tables,
    const SubframeObserver& observe, int32_t sampleRateHz = codec::CodecRateHz);

}  // namespace qv::train
