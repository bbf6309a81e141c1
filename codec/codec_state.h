// State of one built-in encoder: what it carries from one Encode call to the next.
// Per-frame working values live in the stages, on the stack.
#pragma once

#include <array>
#include <cstdint>

#include "codec/constants.h"
#include "codec/tables.h"

namespace qv::codec {

using Coefficients = std::array<float, Order>;  // index j - 1 holds coefficient j
using SubframeVector = std::array<float, SubframeLength>;
using FilterMemory = std::array<float, Order>;  // oldest first

// LPC parameters of one frame.
struct LpcSet {
    float energy = 0.0f;  // quantised frame energy
    Coefficients k{};     // quantised reflection coefficients k1..k10
    Coefficients a{};     // direct-form predictor coefficients a1..a10
    Coefficients wa{};    // bandwidth-expanded a: a_j * Gamma^j
};

// The 27 codes of the frame being encoded. A slot a frame does not write keeps
// the previous frame's code.
using CodeSlots = std::array<int, CodeCount>;

// Fourth-order high-pass filter history, most recent first.
struct HighPassMemory {
    std::array<float, 4> inputs{};   // x(n-1) .. x(n-4)
    std::array<float, 4> outputs{};  // y(n-1) .. y(n-4)
};

struct SubframeRecord;  // encoder.h
struct StageTable;      // stage_table.h
const StageTable& ChosenStages();

struct CodecState {
    // The form the stages' arithmetic takes, chosen once when the state is made
    // (InitEncoder chooses an encoder's).
    const StageTable* stages = &ChosenStages();

    // Input conditioning.
    int32_t sampleRate = 0;
    int blockSamples = 0;  // samples per Encode: 160, 220, 440 or 880
    std::array<int16_t, MaxFirstFilterTaps> inputHistory{};     // oldest first
    std::array<float, MaxSecondFilterTaps> upsampledHistory{};  // oldest first
    HighPassMemory highPassMemory;
    bool firstFrame = true;
    // Positions 0..64: the last 65 conditioned samples of the previous block;
    // 65..224: the current block.
    std::array<float, SpeechBufferLength> speech{};

    // LPC analysis: this frame's set and the last frame's. The driver exchanges
    // the two pointers at the end of every frame.
    std::array<LpcSet, 2> lpcSets{};
    LpcSet* current = &lpcSets[0];
    LpcSet* previous = &lpcSets[1];

    // Per-subframe coefficients and expected excitation scale of this frame.
    std::array<Coefficients, SubframeCount> subframeA{};
    std::array<Coefficients, SubframeCount> subframeWa{};
    std::array<float, SubframeCount> subframeEnergy{};

    // Filter memories that carry across subframes and frames.
    FilterMemory residualMemory{};   // last inputs of the inverse filter
    FilterMemory weightedMemory{};   // last outputs of the weighting filter
    FilterMemory synthesisMemory{};  // last outputs of the synthesis filter on the excitation
    std::array<float, LagMax> excitation{};  // past excitation, oldest first

    CodeSlots codes{};
    int frameNumber = 1;  // used only in the lattice warning
    // Where the lattice warning goes: when set, called with the frame number in
    // place of the line on standard error.
    void (*unstableFrameSink)(void* context, int frameNumber) = nullptr;
    void* unstableFrameContext = nullptr;

    // The tables the subframes are searched with.
    const SearchTables* tables = &BuiltInSearchTables;
    // For training and tests: when set, called with what each subframe saw and
    // chose, once its excitation is built.
    void (*subframeTap)(void* context, const SubframeRecord& record) = nullptr;
    void* subframeTapContext = nullptr;

    CodecState() = default;
    // The set pointers point into the object itself.
    CodecState(const CodecState&) = delete;
    CodecState& operator=(const CodecState&) = delete;
};

}  // namespace qv::codec
