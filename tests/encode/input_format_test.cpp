#include "encode/input_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "encode/encoder_log.h"
#include "encode/report_error.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using test::MakeAu;
using test::MakeWave;
using test::WaveSpec;

class InputFormatTest : public ::testing::Test {
protected:
    InputFormatTest() { state.LogView = &log; }

    ProbeOutcome Probe(const std::string& name, const std::vector<uint8_t>& bytes) {
        dir.WriteFile(name, bytes);
        return ProbeInput(dir.Path(name), probe);
    }

    // Probes the file and reports its refusal as the encode job does.
    bool ProbeAndReport(const std::string& name, const std::vector<uint8_t>& bytes) {
        const ProbeOutcome outcome = Probe(name, bytes);
        if (!outcome.accepted())
            ReportRefusedInput(state, dir.Path(name), outcome);
        return outcome.accepted();
    }

    test::TempDir dir;
    test::ScriptedHost host;
    test::RecordingLog log;
    AppState state{host};
    InputProbe probe;
};

WaveSpec Wave(uint32_t rate, uint16_t bits, std::size_t dataBytes = 100) {
    WaveSpec wave;
    wave.sampleRate = rate;
    wave.bitsPerSample = bits;
    wave.data.assign(dataBytes, 0x11);
    return wave;
}

TEST_F(InputFormatTest, AcceptedWaveFiles) {
    struct Case {
        const char* name;
        WaveSpec wave;
        int64_t firstSample;
    };
    WaveSpec adpcmTag = Wave(8000, 16);
    adpcmTag.formatTag = 2;
    WaveSpec withJunk = Wave(11025, 8);
    withJunk.junkChunkBeforeFormat = true;
    WaveSpec longFormat = Wave(44100, 16);
    longFormat.formatChunkSize = 18;
    const Case cases[] = {
        {"tone.wav", Wave(22050, 16), 44}, {"TONE.WAV", Wave(8000, 8), 44},
        {"tone.Wav", Wave(44100, 16), 44}, {"tag2.wav", adpcmTag, 44},
        {"junk.wav", withJunk, 56},        {"long.wav", longFormat, 46},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Probe(c.name, MakeWave(c.wave)).accepted()) << c.name;
        EXPECT_EQ(probe.kind, SampleKind::Linear) << c.name;
        EXPECT_EQ(probe.format.SampleRate, c.wave.sampleRate) << c.name;
        EXPECT_EQ(probe.format.BitsPerSample, c.wave.bitsPerSample) << c.name;
        EXPECT_EQ(probe.format.FormatTag, c.wave.formatTag) << c.name;
        EXPECT_EQ(probe.firstSample, c.firstSample) << c.name;
    }
}

// Each refusal names its cause, says what the user is told and carries the
// detail; reported, it is a beeped message box and the two log lines.
TEST_F(InputFormatTest, RefusedFilesNameTheirCauseMessageAndDetail) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::optional<Bytes> bytes;  // nullopt: no such file
        InputRefusal refusal;
        std::string message;   // with %s standing for the full path
        FailureDetail detail;  // with "%s" as its file standing for the full path
        bool beeps = true;     // a reported error; an unknown format is only shown
    };
    WaveSpec stereo = Wave(8000, 16);
    stereo.channels = 2;
    WaveSpec tag3 = Wave(8000, 16);
    tag3.formatTag = 3;
    WaveSpec extensible = Wave(8000, 16);
    extensible.formatTag = 0xFFFE;
    extensible.formatChunkSize = 40;
    WaveSpec shortFormat = Wave(8000, 16);
    shortFormat.formatChunkSize = 14;
    WaveSpec dataPastEnd = Wave(8000, 16);
    dataPastEnd.dataSizeDelta = 1;
    auto notRiff = MakeWave(Wave(8000, 16));
    notRiff[0] = 'X';
    auto noData = MakeWave(Wave(8000, 16, 0));
    noData.resize(noData.size() - 8);
    auto formatCut = MakeWave(Wave(8000, 16, 0));
    formatCut.resize(30);
    test::AuSpec aLaw{8000, 1, std::vector<uint8_t>(40, 0x55)};
    aLaw.encoding = 27;
    using enum InputRefusal;
    const std::string file = "%s";  // the detail names the file
    const Case cases[] = {
        {"s.wav", MakeWave(stereo), NotMonaural, "File %s is not monaural.", {}},
        {"twelve.wav",
         MakeWave(Wave(8000, 12)),
         UnsupportedSampleSize,
         "File %s uses an unsupported sample size of 12 bits.",
         {}},
        {"wide.wav",
         MakeWave(Wave(16000, 16)),
         UnsupportedRate,
         "File %s uses an unsupported sampling rate of 16000 Hz.",
         {}},
        {"float.wav", MakeWave(tag3), NotPcm, "File %s is not a PCM wave file.", {}},
        {"extensible.wav", MakeWave(extensible), NotPcm, "File %s is not a PCM wave file.", {}},
        {"short.wav", MakeWave(shortFormat), NotPcm, "File %s is not a PCM wave file.", {}},
        {"past.wav",
         MakeWave(dataPastEnd),
         WrongLength,
         "File %s has wrong length",
         {file, 0, "its data chunk runs past the end of the file"}},
        {"notriff.wav",
         notRiff,
         NoWaveStructure,
         "File error (mmioDescend returned 265).",
         {file, 0, "it has no RIFF WAVE header"}},
        {"nodata.wav",
         noData,
         NoWaveStructure,
         "File error (mmioDescend returned 265).",
         {file, 0, "it has no data chunk"}},
        {"cut.wav",
         formatCut,
         FormatChunkCut,
         "File error (mmioRead failed).",
         {file, 0, "it ends inside its format chunk"}},
        {"empty.wav",
         Bytes{},
         NoWaveStructure,
         "File error (mmioDescend returned 265).",
         {file, 0, "the file is empty"}},
        {"gone.wav", std::nullopt, CannotOpen, "Could not open file %s.", {file, ENOENT, {}}},
        {"gone.mp2", std::nullopt, CannotOpen, "Could not open file %s.", {file, ENOENT, {}}},
        {"alaw.au", MakeAu(aLaw), UnsupportedAu, "File %s is not a supported AU file.", {}},
        {"MUSIC.MP2",
         Bytes{1, 2},
         UnknownFormat,
         "Not a valid %s format file.",
         {file, 0, {}},
         false},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        log.lines.clear();
        const std::string path = dir.Path(c.name);
        if (c.bytes)
            dir.WriteFile(c.name, *c.bytes);
        const ProbeOutcome outcome = ProbeInput(path, probe);
        std::string message = c.message;
        if (const auto at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, path);
        EXPECT_FALSE(outcome.accepted()) << c.name;
        EXPECT_EQ(outcome.refusal, c.refusal) << c.name;
        EXPECT_EQ(outcome.message, message) << c.name;
        EXPECT_EQ(outcome.detail.file, c.detail.file.empty() ? "" : path) << c.name;
        EXPECT_EQ(outcome.detail.errorCode, c.detail.errorCode) << c.name;
        EXPECT_EQ(outcome.detail.action, c.detail.action) << c.name;

        ReportRefusedInput(state, path, outcome);
        std::vector<std::string> shown{"message Error: " + message};
        if (c.beeps)
            shown.insert(shown.begin(), "beep");
        EXPECT_EQ(host.calls, shown) << c.name;
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{std::string("File ") + c.name + " was not split",
                                            std::string(52, '-')}))
            << c.name;
    }
}

// During a batch run a reported refusal goes to the log with its detail; an
// unknown format is still boxed, without a beep.
TEST_F(InputFormatTest, ReportedRefusalsInABatchRunGoToTheLogWithTheirDetail) {
    struct DetailLog final : LogSink {
        void LogLine(std::string_view text) override { lines.emplace_back(text); }
        void LogFailure(std::string_view text, const FailureDetail& detail) override {
            lines.push_back(std::string(text) + " | " + FailureDetailText(detail));
        }
        std::vector<std::string> lines;
    } batchLog;
    state.LogView = &batchLog;
    state.Batch.MasterMode = true;
    state.Busy = true;
    EXPECT_FALSE(ProbeAndReport("empty.wav", {}));
    EXPECT_FALSE(ProbeAndReport("notes.txt", {'h', 'i'}));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"beep", "message Error: Not a valid " +
                                                    dir.Path("notes.txt") + " format file."}));
    EXPECT_EQ(batchLog.lines,
              (std::vector<std::string>{
                  "File error (mmioDescend returned 265). | empty.wav: the file is empty",
                  "File empty.wav was not split", std::string(LogSeparator),
                  "File notes.txt was not split", std::string(LogSeparator)}));
}

TEST_F(InputFormatTest, AuHeadersAndTheirFallback) {
    const std::vector<uint8_t> payload(40, 0x55);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t rate;
        int64_t firstSample;
        int64_t statedSampleBytes = -1;
    };
    auto au = [&](uint32_t rate, uint32_t offset = 24, int64_t sizeDelta = 0, bool pad = true,
                  uint32_t encoding = 1) {
        return MakeAu({rate, 1, payload, offset, sizeDelta, pad, encoding});
    };
    const Case cases[] = {
        {"voice.a22", au(8000), 8000, 24},       // the header wins over the extension
        {"voice.au", au(11025, 32), 11025, 32},  // header padded to its offset
        {"DATA.ABC", au(8000), 8000, 24},        // any extension starting with A
        {"bad.au", au(22050, 24, -1), 8000, 0},  // data ends before the file: raw mu-law
        {"far.a11", au(8000, 0x7FFFFFF0, 0, false), 11025, 0},  // offset past the end
        // A cut file keeps its header and states more than it holds.
        {"cut.au", au(22050, 24, 1), 22050, 24, 41},
        {"cut16.au", au(11025, 24, 4000, true, 3), 11025, 24, 4040},
        // A stream's header leaves the size unknown: the samples run to the end.
        {"piped.au", au(8000, 24, 0xFFFFFFFF - 40), 8000, 24},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Probe(c.name, c.bytes).accepted()) << c.name;
        const bool linear16 = std::string(c.name) == "cut16.au";
        EXPECT_EQ(probe.kind, linear16 ? SampleKind::SignedBigEndian : SampleKind::MuLaw) << c.name;
        EXPECT_EQ(probe.format.BitsPerSample, linear16 ? 16 : 8) << c.name;
        EXPECT_EQ(probe.format.SampleRate, c.rate) << c.name;
        EXPECT_EQ(probe.firstSample, c.firstSample) << c.name;
        EXPECT_EQ(probe.statedSampleBytes, c.statedSampleBytes) << c.name;
    }
}

TEST_F(InputFormatTest, AuEncodingAndChannelsDecideHowTheSamplesAreRead) {
    struct Case {
        uint32_t encoding;
        uint16_t channels;
        bool accepted;
        SampleKind kind;
        uint16_t bits;
    };
    const Case cases[] = {
        {1, 1, true, SampleKind::MuLaw, 8},
        {2, 1, true, SampleKind::SignedBigEndian, 8},
        {3, 1, true, SampleKind::SignedBigEndian, 16},
        {1, 2, false, SampleKind::MuLaw, 0},  // stereo of any encoding
        {3, 2, false, SampleKind::MuLaw, 0},
        {0, 1, false, SampleKind::MuLaw, 0},   // unspecified
        {4, 1, false, SampleKind::MuLaw, 0},   // 24-bit linear
        {5, 1, false, SampleKind::MuLaw, 0},   // 32-bit linear
        {6, 1, false, SampleKind::MuLaw, 0},   // floating point
        {27, 1, false, SampleKind::MuLaw, 0},  // A-law
    };
    for (const Case& c : cases) {
        const std::string name =
            "voice-" + std::to_string(c.encoding) + "-" + std::to_string(c.channels) + ".au";
        host.calls.clear();
        log.lines.clear();
        test::AuSpec au{11025, c.channels, std::vector<uint8_t>(40, 0x55)};
        au.encoding = c.encoding;
        EXPECT_EQ(ProbeAndReport(name, MakeAu(au)), c.accepted) << name;
        if (!c.accepted) {
            EXPECT_EQ(host.calls,
                      (std::vector<std::string>{"beep", "message Error: File " + dir.Path(name) +
                                                            " is not a supported AU file."}));
            EXPECT_EQ(log.lines, (std::vector<std::string>{"File " + name + " was not split",
                                                           std::string(52, '-')}));
            continue;
        }
        EXPECT_TRUE(host.calls.empty()) << name;
        EXPECT_EQ(probe.kind, c.kind) << name;
        EXPECT_EQ(probe.format.BitsPerSample, c.bits) << name;
        EXPECT_EQ(probe.format.SampleRate, 11025u) << name;
        EXPECT_EQ(probe.format.Channels, 1) << name;
        EXPECT_EQ(probe.firstSample, 24) << name;
    }
}

TEST_F(InputFormatTest, RawFilesByExtension) {
    struct Case {
        const char* name;
        SampleKind kind;
        uint16_t bits;
        uint32_t rate;
    };
    const Case cases[] = {
        {"a.pcm", SampleKind::Linear, 16, 8000},  {"a.P11", SampleKind::Linear, 16, 11025},
        {"a.p22", SampleKind::Linear, 16, 22050}, {"a.p44", SampleKind::Linear, 16, 44100},
        {"a.MU", SampleKind::Linear, 8, 8000},    {"a.m11", SampleKind::Linear, 8, 11025},
        {"a.m22", SampleKind::Linear, 8, 22050},  {"a.M44", SampleKind::Linear, 8, 44100},
        {"a.au", SampleKind::MuLaw, 8, 8000},     {"a.a11", SampleKind::MuLaw, 8, 11025},
        {"a.A22", SampleKind::MuLaw, 8, 22050},   {"a.a44", SampleKind::MuLaw, 8, 44100},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Probe(c.name, {1, 2, 3, 4}).accepted()) << c.name;
        EXPECT_EQ(probe.kind, c.kind) << c.name;
        EXPECT_EQ(probe.format.BitsPerSample, c.bits) << c.name;
        EXPECT_EQ(probe.format.SampleRate, c.rate) << c.name;
        EXPECT_EQ(probe.format.Channels, 1) << c.name;
        EXPECT_EQ(probe.firstSample, 0) << c.name;
    }
}

// The box is shown even during a batch run, without a beep; like every other
// refused input, the file is named in the log.
TEST_F(InputFormatTest, UnknownExtensionsAreRefusedWithoutBeepAndLogged) {
    state.Batch.MasterMode = true;
    state.Busy = true;
    for (const char* name : {"MUSIC.MP2", "noextension", "dir.d/file"}) {
        host.calls.clear();
        log.lines.clear();
        EXPECT_FALSE(ProbeAndReport(name == std::string("dir.d/file") ? "file" : name, {1, 2}))
            << name;
        const std::string shown = name == std::string("dir.d/file") ? "file" : name;
        EXPECT_EQ(host.calls, (std::vector<std::string>{"message Error: Not a valid " +
                                                        dir.Path(shown) + " format file."}));
        EXPECT_EQ(log.lines, (std::vector<std::string>{"File " + shown + " was not split",
                                                       std::string(LogSeparator)}))
            << name;
    }
}

// Dropped with other files, a refused input is listed in the log, not boxed.
TEST_F(InputFormatTest, RefusalsOfADropOfSeveralFilesGoToTheLog) {
    state.Busy = true;
    state.Request.dropped = true;
    state.Request.files = 2;
    EXPECT_FALSE(ProbeAndReport("notes.txt", {'h', 'i'}));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Not a valid " + dir.Path("notes.txt") + " format file.",
                             "File notes.txt was not split", std::string(LogSeparator)}));
}

}  // namespace
}  // namespace qv
