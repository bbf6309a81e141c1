// Recordings in the formats libsndfile writes, built in code for the tests of
// the conversion stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct SoundSpec {
    int format = 0;  // libsndfile's major type | subtype
    int sampleRate = 8000;
    int channels = 1;
    std::vector<float> frames;  // interleaved, full scale 1.0
};

// Writes the recording to path with libsndfile; false when it refuses.
bool WriteSound(const std::string& path, const SoundSpec& sound);

// The same in memory: the bytes of the file libsndfile writes.
std::vector<uint8_t> SoundBytes(const SoundSpec& sound);

// interleaved frames of a sine of frequency Hz and amplitude (full scale 1.0) in
// every channel, the channel c scaled by channelGains[c].
std::vector<float> Sine(double frequency, double amplitude, int sampleRate, int64_t frames,
                        const std::vector<double>& channelGains = {1.0});

}  // namespace qv::test
