// The encode job with conversion: which files go through the conversion stage,
// what the user is told, and what the clips hold.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "encode/clip_header.h"
#include "encode/converted_input.h"
#include "encode/encode_job.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class ConversionJobTest : public ::testing::Test {
protected:
    ConversionJobTest() { state.LogView = &log; }

    void UseFakeCodec() {
        state.BuiltinCodec = [this] {
            return std::make_unique<test::FakeCodec>(codecLog, 160, 20);
        };
    }

    ClipHeader HeaderOf(const std::string& name) {
        MemoryStream clip(dir.ReadFile(name));
        ClipHeader header;
        EXPECT_EQ(ReadClipHeader(clip, header), ClipReadResult::Ok) << name;
        return header;
    }

    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : host.calls) {
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        }
        return found;
    }

    // The folder's clips and partial clips.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".QV") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    test::TempDir dir;
    test::ScriptedHost host;
    test::RecordingLog log;
    AppState state{host};
    test::FakeCodecLog codecLog;
};

std::vector<int16_t> Speechlike(std::size_t count) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(6000 * std::sin(double(i) * 0.05) +
                                          2500 * std::sin(double(i) * 0.71) + (i * 7919 % 601));
    }
    return samples;
}

TEST_F(ConversionJobTest, FilesAcceptedTodayGiveTheSameClipWithConversionOn) {
    // The real codec, so that the clip depends on every sample it was given.
    const std::vector<int16_t> speech = Speechlike(3000);
    const std::vector<uint8_t> pcm = test::Pcm16(speech);
    test::WaveSpec wave16;
    wave16.data = pcm;
    test::WaveSpec wave8;
    wave8.bitsPerSample = 8;
    wave8.sampleRate = 11025;
    wave8.data.assign(pcm.begin(), pcm.begin() + 3001);
    test::WaveSpec adpcmTag = wave16;
    adpcmTag.formatTag = 2;
    test::AuSpec au;
    au.data.assign(pcm.begin(), pcm.begin() + 2000);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } inputs[] = {
        {"mono16.wav", test::MakeWave(wave16)},         {"mono8.WAV", test::MakeWave(wave8)},
        {"tag2.wav", test::MakeWave(adpcmTag)},         {"raw.pcm", pcm},
        {"raw.m22", {pcm.begin(), pcm.begin() + 2500}}, {"header.au", test::MakeAu(au)},
        {"raw.a44", {pcm.begin(), pcm.begin() + 1500}}, {"header.abc", test::MakeAu(au)},
    };
    for (const auto& input : inputs) {
        dir.WriteFile(input.name, input.bytes);
        const std::string clip = ClipPathFor(dir.Path(input.name));
        // Two runs of their own: one run never writes a clip twice.
        AppState plain(host);
        ASSERT_EQ(EncodeOneFile(plain, dir.Path(input.name)), FileEncodeOutcome::Written)
            << input.name;
        const std::vector<uint8_t> before = dir.ReadFile(FileNameOfPath(clip));
        host.calls.clear();
        AppState converting(host);
        converting.ConvertInputs = true;
        ASSERT_EQ(EncodeOneFile(converting, dir.Path(input.name)), FileEncodeOutcome::Written)
            << input.name;
        EXPECT_EQ(dir.ReadFile(FileNameOfPath(clip)), before) << input.name;
        EXPECT_TRUE(Calls("note").empty()) << input.name;
    }
}

TEST_F(ConversionJobTest, ARefusedRecordingIsConvertedAndItsClipTimedFromTheConversion) {
    UseFakeCodec();
    state.ConvertInputs = true;
    // 2.5 s at 48 kHz, two channels, 24 bits: 20000 samples at 8000 Hz, 125 frames.
    test::SoundSpec sound{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2,
                          test::Sine(500, 0.4, 48000, 120000, {1.0, 0.0})};
    ASSERT_TRUE(test::WriteSound(dir.Path("talk.wav"), sound));
    state.CurrentFileName = "talk.wav";
    ASSERT_EQ(EncodeOneFile(state, dir.Path("talk.wav")), FileEncodeOutcome::Written);

    EXPECT_EQ(Calls("note"), std::vector<std::string>{"note " + dir.Path("talk.wav") +
                                                      ": converted from 48000 Hz, 2 channels, "
                                                      "24-bit WAVE"});
    EXPECT_TRUE(Calls("message").empty());
    EXPECT_EQ(codecLog.initRates, std::vector<int32_t>{8000});
    EXPECT_EQ(codecLog.initBits, std::vector<int32_t>{16});
    EXPECT_EQ(codecLog.frames.size(), 125u);
    EXPECT_EQ(HeaderOf("talk.QV").DataLength, 125u * 20);
    EXPECT_EQ(state.CurrentClipSeconds, 2);
    // The mean of a tone and silence: half its level.
    int16_t peak = 0;
    for (const auto& frame : codecLog.frames)
        peak = std::max(peak, *std::max_element(frame.begin(), frame.end()));
    EXPECT_NEAR(peak, 0.2 * 32768, 0.01 * 32768);
    EXPECT_EQ(state.Counts.EncodedCount, 1);
}

TEST_F(ConversionJobTest, ARecordAsksForConversionWhereTheProgramDoesNot) {
    UseFakeCodec();
    state.ConvertInputs = false;
    state.CurrentIndex = 3;
    state.Slots[3].convert = true;
    test::SoundSpec sound{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1,
                          test::Sine(300, 0.3, 16000, 3200)};
    ASSERT_TRUE(test::WriteSound(dir.Path("take.flac"), sound));
    ASSERT_EQ(EncodeOneFile(state, dir.Path("take.flac")), FileEncodeOutcome::Written);
    EXPECT_EQ(codecLog.frames.size(), 10u);  // 1600 samples at 8000 Hz
}

TEST_F(ConversionJobTest, WithConversionOffARefusalKeepsItsMessagesAndGainsAHint) {
    test::WaveSpec stereo;
    stereo.channels = 2;
    stereo.data.assign(640, 0);
    dir.WriteFile("s.wav", test::MakeWave(stereo));
    EXPECT_EQ(EncodeOneFile(state, dir.Path("s.wav")), FileEncodeOutcome::Failed);
    EXPECT_EQ(Calls("message"), std::vector<std::string>{"message Error: File " +
                                                         dir.Path("s.wav") + " is not monaural."});
    EXPECT_EQ(Calls("note"), std::vector<std::string>{"note " + dir.Path("s.wav") +
                                                      ": use --convert to convert it"});
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"File s.wav was not split", std::string(52, '-')}));

    // A file that conversion would not take either gets no hint.
    host.calls.clear();
    dir.WriteFile("notes.txt", {'h', 'i'});
    EXPECT_EQ(EncodeOneFile(state, dir.Path("notes.txt")), FileEncodeOutcome::Failed);
    EXPECT_EQ(Calls("message"), std::vector<std::string>{"message Error: Not a valid " +
                                                         dir.Path("notes.txt") + " format file."});
    EXPECT_TRUE(Calls("note").empty());
    EXPECT_EQ(state.Counts.FailedCount, 2);
}

TEST_F(ConversionJobTest, WhatCannotBeConvertedIsNamedWithLibsndfilesReason) {
    state.ConvertInputs = true;
    dir.WriteFile("empty.flac", {});
    dir.WriteFile("notes.txt", {'h', 'i'});
    for (const char* name : {"empty.flac", "notes.txt"}) {
        host.calls.clear();
        log.lines.clear();
        EXPECT_EQ(EncodeOneFile(state, dir.Path(name)), FileEncodeOutcome::Failed) << name;
        EXPECT_EQ(Calls("message"),
                  std::vector<std::string>{"message Error: File " + dir.Path(name) +
                                           " could not be converted: Format not recognised."});
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"File " + std::string(name) + " was not converted",
                                            std::string(52, '-')}));
    }
    host.calls.clear();
    EXPECT_EQ(EncodeOneFile(state, dir.Path("missing.ogg")), FileEncodeOutcome::Failed);
    EXPECT_EQ(Calls("message"), std::vector<std::string>{"message Error: Could not open file " +
                                                         dir.Path("missing.ogg") + "."});
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(ConversionJobTest, ACutRecordingGivesTheClipOfWhatDecodedWithANote) {
    UseFakeCodec();
    state.ConvertInputs = true;
    test::SoundSpec sound{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1,
                          test::Sine(300, 0.3, 48000, 96000)};
    std::vector<uint8_t> bytes = test::SoundBytes(sound);
    bytes.resize(bytes.size() * 2 / 3);
    dir.WriteFile("cut.flac", bytes);
    EXPECT_EQ(EncodeOneFile(state, dir.Path("cut.flac")), FileEncodeOutcome::Written);
    EXPECT_FALSE(codecLog.frames.empty());
    EXPECT_LT(codecLog.frames.size(), 100u);  // two seconds at 8000 Hz are 100 frames of 160
    EXPECT_TRUE(Calls("message").empty());
    const std::vector<std::string> notes = Calls("note");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].rfind(
                  "note " + dir.Path("cut.flac") + ": ends early: flac decoder lost sync (1.", 0),
              0u)
        << notes[1];
    EXPECT_NE(notes[1].find(" of 2.0 s)"), std::string::npos) << notes[1];
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_EQ(state.Counts.EndedEarlyCount, 1);
}

TEST_F(ConversionJobTest, ClippedSamplesAreCountedForTheUser) {
    UseFakeCodec();
    state.ConvertInputs = true;
    test::SoundSpec loud{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, {0.5f, 1.25f, -1.5f, 0.0f}};
    ASSERT_TRUE(test::WriteSound(dir.Path("loud.wav"), loud));
    ASSERT_EQ(EncodeOneFile(state, dir.Path("loud.wav")), FileEncodeOutcome::Written);
    EXPECT_EQ(Calls("note").back(), "note " + dir.Path("loud.wav") +
                                        ": 2 samples were beyond the 16-bit range and clipped");
}

TEST_F(ConversionJobTest, ProgressPastTheStatedLengthStaysAtAHundred) {
    // A converted stream may run past the frames its header states.
    state.Progress.LastProgressTick = 0;
    EXPECT_EQ(ProgressCallback(2300, 2000, &state), 1);
    EXPECT_EQ(state.Progress.LastProgressPercent, 100);
    EXPECT_EQ(Calls("percent"), std::vector<std::string>{"percent 100"});
}

TEST_F(ConversionJobTest, TheOpenDialogOffersAllAudioFilesFirstWhenConverting) {
    host.openFiles = std::vector<std::string>{};
    for (const bool convert : {false, true}) {
        state.ConvertInputs = convert;
        ASSERT_TRUE(BeginEncodeCommand(state));
        EncodeChosenFiles(state);
    }
    ASSERT_EQ(host.dialogFilters.size(), 2u);
    const std::vector<FileFilter>& standard = InputFileFilters();
    EXPECT_EQ(host.dialogFilters[0].size(), standard.size());
    ASSERT_EQ(host.dialogFilters[1].size(), standard.size() + 1);
    EXPECT_EQ(host.dialogFilters[1][0].label.rfind("All audio files (*.", 0), 0u);
    EXPECT_EQ(host.dialogFilters[1][1].label, standard[0].label);
}

}  // namespace
}  // namespace qv
