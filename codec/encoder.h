// The built-in encoder (compression type 1): 20-byte frames for every 20 ms of
// speech at 8000, 11025, 22050 or 44100 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codec/codec_state.h"
#include "codec/gain_update.h"

namespace qv::codec {

// Creates a fresh encoder in state for the input rate. Returns 0 and stores the
// samples per Encode and the 20 bytes per frame, or returns -1 (outputs untouched)
// for a rate the codec refuses or when memory for the state cannot be had.
int32_t InitEncoder(std::unique_ptr<CodecState>& state, int32_t sampleRate, int32_t bitsPerSample,
                    int32_t& samplesPerFrame, int32_t& bytesPerFrame);

// Encodes one block of samplesPerFrame 16-bit samples into one frame. Returns 0.
int32_t Encode(CodecState& state, const int16_t* samples, std::span<uint8_t, FrameBytes> frame);

// Destroys the encoder.
void FreeEncoder(std::unique_ptr<CodecState>& state);

// What one subframe's searches saw and chose, as the subframe tap gets it.
struct SubframeRecord {
    int subframe;
    const SubframeVector& target;
    const Coefficients& wa;
    const SubframeContributions& parts;  // vectors and normalisation factors
    int lag, code1, code2, gainCode;
    const GainTerms& terms;
    const GainRow& row;  // the chosen gain row
    const SubframeVector& excitation;
};

// Encodes subframe s (0..3) of the frame: lag, codebooks and gains; writes its
// four code slots and advances the excitation history and filter memories.
void EncodeSubframe(CodecState& state, int subframe);

}  // namespace qv::codec
