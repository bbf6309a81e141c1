#include "tests/support/sound_fixtures.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "tests/support/temp_dir.h"

namespace qv::test {

bool WriteSound(const std::string& path, const SoundSpec& sound) {
    SF_INFO info{};
    info.format = sound.format;
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Full-scale floats stay as they are in float files, clipping shows as it is.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const auto frames = static_cast<sf_count_t>(sound.frames.size()) / sound.channels;
    const bool written = sf_writef_float(file, sound.frames.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

std::vector<uint8_t> SoundBytes(const SoundSpec& sound) {
    TempDir dir;
    if (!WriteSound(dir.Path("sound"), sound))
        return {};
    return dir.ReadFile("sound");
}

std::vector<float> Sine(double frequency, double amplitude, int sampleRate, int64_t frames,
                        const std::vector<double>& channelGains) {
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(frames) * channelGains.size());
    for (int64_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * std::numbers::pi * frequency *
                                                  static_cast<double>(i) / sampleRate);
        for (const double gain : channelGains)
            samples.push_back(static_cast<float>(value * gain));
    }
    return samples;
}

}  // namespace qv::test
