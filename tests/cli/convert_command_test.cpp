// qv encode --convert and qv master add --convert on recordings made by the
// test: each converted clip has the frames of the converted length and decodes
// to speech that matches a sox-converted reference encoded the old way.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "bench/quality_measures.h"
#include "encode/converted_input.h"
#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// A three-second prompt of Debian's speech packages, 8000 Hz mono.
const std::string Speech = test::SpeechFile("tt-weasels.wav");

test::ToolRun Sox(const std::vector<std::string>& arguments) {
    // -R: the same dither noise on every run, so the inputs are the same every time.
    std::vector<std::string> repeatable = {"-R"};
    repeatable.insert(repeatable.end(), arguments.begin(), arguments.end());
    return test::RunTool("/usr/bin/sox", repeatable);
}

test::ToolRun Qv(const std::vector<std::string>& arguments) {
    return test::RunTool(test::BuiltTool("qv"), arguments);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct SoundFile {
    int64_t frames = -1;
    int sampleRate = 0;
    std::vector<int16_t> mono;  // the first channel
};

SoundFile ReadSound(const std::string& path) {
    SoundFile sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.frames = info.frames;
    sound.sampleRate = info.samplerate;
    std::vector<int16_t> frame(static_cast<std::size_t>(info.channels));
    while (sf_readf_short(file, frame.data(), 1) == 1)
        sound.mono.push_back(frame[0]);
    sf_close(file);
    return sound;
}

// SNR of a whole signal against a reference, decoded(n + delay) against reference(n).
double WholeSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                  int delay) {
    double signal = 0, error = 0;
    for (std::size_t n = 0; n < reference.size(); ++n) {
        const auto at = static_cast<std::ptrdiff_t>(n) + delay;
        const double x = reference[n];
        const double y = at >= 0 && at < static_cast<std::ptrdiff_t>(decoded.size())
                             ? decoded[static_cast<std::size_t>(at)]
                             : 0.0;
        signal += x * x;
        error += (x - y) * (x - y);
    }
    return 10 * std::log10(signal / std::max(error, 1.0));
}

// Segmental SNR of one decoded clip against another, aligned within 60 ms.
double SegmentalSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    const int delay = quality::BestDelay(reference, decoded, -480, 480);
    return quality::SegmentalSnrDb(quality::SpeechFrames(reference, decoded, delay));
}

// The samples the conversion stage makes of a file, as the encoder is given them.
std::vector<int16_t> ConvertedSamples(const std::string& path) {
    std::string reason;
    auto input = ConvertedInput::Open(BufferedFile::Open(path, FileMode::Read), reason);
    std::vector<int16_t> samples;
    if (!input)
        return samples;
    uint8_t pair[2];
    while (input->Read(pair, 2) == 2)
        samples.push_back(static_cast<int16_t>(LoadLe16(pair)));
    return samples;
}

uint32_t DataLengthOf(const std::string& clip) {
    const test::ToolRun info = Qv({"info", clip});
    const std::size_t at = info.out.find("data-length: ");
    return at == std::string::npos ? 0 : std::stoul(info.out.substr(at + 13));
}

class ConvertCommandTest : public ::testing::Test {
protected:
    // Makes name from the speech with sox's output options and effects.
    void Make(const std::string& name, const std::vector<std::string>& options,
              const std::vector<std::string>& effects = {}) {
        std::vector<std::string> arguments = {Speech};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir.Path(name));
        arguments.insert(arguments.end(), effects.begin(), effects.end());
        const test::ToolRun run = Sox(arguments);
        ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    }

    test::TempDir dir;
};

TEST_F(ConvertCommandTest, RecordingsInOtherFormatsBecomeClipsOfTheirConvertedLength) {
    struct Row {
        const char* name;
        std::vector<std::string> soxOptions, soxEffects;
        const char* description;
        uint32_t clipRate;
    };
    const Row rows[] = {
        {"wide.wav",
         {"-r", "48000", "-b", "24"},
         {"remix", "1v0.9", "1v0.5"},
         "48000 Hz, 2 channels, 24-bit WAVE",
         8000},
        {"float.wav",
         {"-r", "16000", "-e", "floating-point", "-b", "32"},
         {},
         "16000 Hz, 1 channel, 32-bit float WAVE",
         8000},
        {"mulaw.wav", {"-e", "u-law"}, {}, "8000 Hz, 1 channel, mu-law WAVE", 8000},
        {"take.flac",
         {"-r", "44100", "-c", "2", "-b", "16"},
         {},
         "44100 Hz, 2 channels, 16-bit FLAC",
         44100},
        {"take.ogg", {"-r", "48000", "-c", "2"}, {}, "48000 Hz, 2 channels, Ogg Vorbis", 8000},
        {"take.mp3", {"-r", "48000"}, {}, "48000 Hz, 1 channel, MP3", 8000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.name, row.soxOptions, row.soxEffects);
        const std::string input = dir.Path(row.name);
        const std::string stem = input.substr(0, input.rfind('.'));

        const test::ToolRun run = Qv({"encode", "--convert", input});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, "converted from " + std::string(row.description))) << run.err;

        // Frames for the converted sample count of the frames libsndfile reads.
        const SoundFile source = ReadSound(input);
        const int64_t samples = ConvertedSampleCount(source.frames, source.sampleRate);
        const int64_t samplesPerFrame = row.clipRate == 8000 ? 160 : 880;
        const int64_t frames = (samples + samplesPerFrame - 1) / samplesPerFrame;
        EXPECT_EQ(DataLengthOf(stem + ".QV"), static_cast<uint32_t>(frames * 20));

        // The reference: sox converts the same file, qv encodes it without conversion.
        const std::string reference = dir.Path("reference.wav");
        ASSERT_EQ(
            Sox({input, "-D", "-r", std::to_string(row.clipRate), "-c", "1", "-b", "16", reference})
                .exitStatus,
            0);
        // The conversion itself: sox's samples within a step or two of 16 bits, in time.
        const std::vector<int16_t> soxSamples = ReadSound(reference).mono;
        const std::vector<int16_t> converted = ConvertedSamples(input);
        EXPECT_EQ(converted.size(), static_cast<std::size_t>(samples));
        const int delay = quality::BestDelay(soxSamples, converted, -2000, 2000);
        EXPECT_EQ(delay, 0);
        const double pcmSnr = WholeSnrDb(soxSamples, converted, delay);
        EXPECT_GE(pcmSnr, 40.0);

        ASSERT_EQ(Qv({"encode", reference}).exitStatus, 0);
        ASSERT_EQ(Qv({"decode", "-f", stem + ".QV", dir.Path("converted-out.wav")}).exitStatus, 0);
        ASSERT_EQ(Qv({"decode", "-f", dir.Path("reference.QV"), dir.Path("reference-out.wav")})
                      .exitStatus,
                  0);
        const double snr = SegmentalSnrDb(ReadSound(dir.Path("reference-out.wav")).mono,
                                          ReadSound(dir.Path("converted-out.wav")).mono);
        // The codec turns even one step of difference into another path through its
        // searches: identical input decodes at the 35 dB ceiling, these conversions
        // measured 18 to 22 dB.
        EXPECT_GE(snr, 15.0);
        std::printf("%-10s against sox: samples %.1f dB at delay %d, decoded clips %.1f dB\n",
                    row.name, pcmSnr, delay, snr);
    }
}

TEST_F(ConvertCommandTest, AnEmptyFileFailsAndCutFilesGiveWhatTheyHoldWithAWarning) {
    dir.WriteFile("empty.flac", {});
    const struct {
        const char* name;
        std::vector<std::string> soxOptions;
        const char* reason;
    } cut[] = {
        {"flac-cut.flac", {"-r", "48000", "-c", "2", "-b", "24"}, "flac decoder lost sync"},
        {"wave-cut.wav",
         {"-r", "22050", "-c", "2"},
         "its data stops before the length its header states"},
        {"aiff-cut.aiff", {"-r", "22050"}, "its data stops before the length its header states"},
        {"ogg-cut.ogg", {"-r", "48000"}, "its stream stops without its last page"},
    };
    // The first 100 bytes of an MP3: libsndfile's words for it would send the
    // user looking for a pipe.
    Make("whole.mp3", {"-r", "48000"});
    std::vector<uint8_t> head = dir.ReadFile("whole.mp3");
    head.resize(100);
    dir.WriteFile("head.mp3", head);
    std::vector<std::string> arguments = {"encode", "--convert", dir.Path("empty.flac"),
                                          dir.Path("head.mp3")};
    for (const auto& c : cut) {
        Make(c.name, c.soxOptions);
        std::vector<uint8_t> bytes = dir.ReadFile(c.name);
        bytes.resize(bytes.size() / 2);
        dir.WriteFile(c.name, bytes);
        arguments.push_back(dir.Path(c.name));
    }
    const test::ToolRun run = Qv(arguments);
    EXPECT_EQ(run.exitStatus, 1);  // the empty file failed
    EXPECT_TRUE(Contains(run.err, "qv: " + dir.Path("empty.flac") +
                                      ": could not be converted: Format not recognised\n"))
        << run.err;
    EXPECT_FALSE(dir.Exists("empty.QV"));
    EXPECT_TRUE(Contains(run.err, "qv: " + dir.Path("head.mp3") +
                                      ": could not be converted: it is too short or damaged to "
                                      "be read as a sound file\n"))
        << run.err;
    for (const auto& c : cut) {
        SCOPED_TRACE(c.name);
        const std::string line = "qv: " + dir.Path(c.name) + ": ends early: " + c.reason;
        EXPECT_TRUE(Contains(run.err, line)) << run.err;
        const std::string name = c.name;
        EXPECT_GT(DataLengthOf(dir.Path(name.substr(0, name.find('.')) + ".QV")), 0u);
    }
    // The three-second prompt cut in half: the seconds there and stated.
    EXPECT_TRUE(Contains(run.err,
                         ": ends early: its data stops before the length its header "
                         "states (1.5 of 3.0 s)\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "qv: 4 clips written (4 from inputs that end early), 2 failed"))
        << run.err;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(Contains(entry.path().string(), ".part")) << entry.path();
}

// A damaged MP3 makes the decoder under libsndfile print its own notes; on
// every way a recording reaches the conversion they stay off the terminal,
// counted in one line before the summary, and -v shows them instead.
TEST_F(ConvertCommandTest, TheLibrariesOwnLinesAreCountedNotPrinted) {
    Make("damaged.mp3", {"-r", "48000"});
    std::vector<uint8_t> bytes = dir.ReadFile("damaged.mp3");
    for (std::size_t i = 2000; i < bytes.size(); i += 97)
        bytes[i] ^= 0x5a;
    dir.WriteFile("damaged.mp3", bytes);
    const std::string mp3 = dir.Path("damaged.mp3");
    const std::string master = dir.Path("job.mas");
    struct Case {
        const char* way;
        std::vector<std::string> arguments;
        bool queued;         // the recording is a record of the master file
        bool standardInput;  // the recording is read from standard input
    };
    const Case cases[] = {
        {"a named file", {"encode", "--convert", mp3}, false, false},
        {"standard input", {"encode", "--convert", "-o", dir.Path("damaged.QV"), "-"}, false, true},
        {"a record of qv batch", {"batch", master}, true, false},
        {"a record of a batch worker", {"batch", "--jobs", "2", master}, true, false},
        {"a record of qv run", {"run", master}, true, false},
    };
    // Each run starts afresh: no clip, a new master file.
    const auto run = [&](const Case& c, bool verbose) {
        std::filesystem::remove(dir.Path("damaged.QV"));
        std::filesystem::remove(master);
        if (c.queued) {
            EXPECT_EQ(Qv({"master", "add", "--convert", master, mp3}).exitStatus, 0);
        }
        std::vector<std::string> arguments = c.arguments;
        if (verbose)
            arguments.insert(arguments.begin() + 1, "-v");
        if (!c.standardInput)
            return Qv(arguments);
        std::string commandLine = test::BuiltTool("qv");
        for (const std::string& argument : arguments)
            commandLine += " " + argument;
        return test::RunShell(commandLine + " < " + mp3);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const auto quiet = run(c, false);
        EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
        EXPECT_TRUE(dir.Exists("damaged.QV"));
        for (const std::string& line : test::LinesOf(quiet.err))
            EXPECT_EQ(line.rfind("qv: ", 0), 0u) << quiet.err;
        const std::string counted = "qv: the sound libraries reported damaged or unusual data in ";
        const std::size_t at = quiet.err.find(counted);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no counting line: " << quiet.err;
            continue;
        }
        EXPECT_EQ(quiet.err.find(counted, at + 1), std::string::npos) << quiet.err;
        const int count = std::atoi(quiet.err.c_str() + at + counted.size());

        const auto verbose = run(c, true);
        EXPECT_EQ(verbose.exitStatus, 0) << verbose.err;
        EXPECT_FALSE(Contains(verbose.err, "qv: the sound libraries")) << verbose.err;
        // The lines counted are the ones -v shows, all before the summary.
        int libraryLines = 0;
        bool summarised = false;
        for (const std::string& line : test::LinesOf(verbose.err)) {
            const bool library = line.rfind("qv: ", 0) != 0;
            EXPECT_FALSE(library && summarised) << verbose.err;
            libraryLines += library ? 1 : 0;
            summarised = summarised || line.rfind("qv: 1 clip written", 0) == 0;
        }
        EXPECT_GT(libraryLines, 0) << verbose.err;
        EXPECT_EQ(libraryLines, count) << verbose.err;
        EXPECT_TRUE(summarised) << verbose.err;
    }
}

TEST_F(ConvertCommandTest, NoClipReplacesItsInputWhateverNamesIt) {
    Make("rec.QV", {"-t", "flac"});  // a FLAC recording that happens to be named .QV
    Make("f.flac", {});
    Make("talk.wav", {});
    std::filesystem::create_symlink(dir.Path("talk.wav"), dir.Path("link.QV"));
    struct Case {
        std::vector<std::string> arguments;
        std::string output;  // named in the message
        std::string input;   // left as it was
    };
    const Case cases[] = {
        {{"-o", dir.Path("talk.wav"), dir.Path("talk.wav")}, dir.Path("talk.wav"), "talk.wav"},
        {{"-o", dir.Path("link.QV"), dir.Path("talk.wav")}, dir.Path("link.QV"), "talk.wav"},
        {{"--convert", dir.Path("rec.QV")}, dir.Path("rec.QV"), "rec.QV"},
        {{"--convert", "-o", dir.Path("f.flac"), dir.Path("f.flac")}, dir.Path("f.flac"), "f.flac"},
        {{"--convert", "--output-dir", dir.path(), dir.Path("rec.QV")},
         dir.Path("rec.QV"),
         "rec.QV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const std::vector<uint8_t> before = dir.ReadFile(c.input);
        std::vector<std::string> arguments = {"encode", "--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const test::ToolRun run = Qv(arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(Contains(run.err, "qv: " + c.output + ": is the input being encoded\n"))
            << run.err;
        EXPECT_EQ(dir.ReadFile(c.input), before);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.QV")));
}

TEST_F(ConvertCommandTest, WithoutConvertARefusalHintsAtIt) {
    Make("take.flac", {"-r", "48000"});
    Make("stereo.wav", {"-c", "2"});
    dir.WriteFile("notes.txt", {'h', 'i'});
    const test::ToolRun run =
        Qv({"encode", dir.Path("take.flac"), dir.Path("stereo.wav"), dir.Path("notes.txt")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(
        Contains(run.err, dir.Path("take.flac") + ": is not in an input format qv reads\n"));
    EXPECT_TRUE(Contains(run.err, dir.Path("stereo.wav") + ": is not monaural\n"));
    EXPECT_TRUE(Contains(run.err, dir.Path("take.flac") + ": use --convert to convert it"));
    EXPECT_TRUE(Contains(run.err, dir.Path("stereo.wav") + ": use --convert to convert it"));
    EXPECT_FALSE(Contains(run.err, dir.Path("notes.txt") + ": use --convert")) << run.err;
}

TEST_F(ConvertCommandTest, AnAcceptedFileGivesTheSameClipWithAndWithoutConvert) {
    std::filesystem::copy_file(Speech, dir.Path("plain.wav"));
    std::filesystem::copy_file(Speech, dir.Path("again.wav"));
    ASSERT_EQ(Qv({"encode", dir.Path("plain.wav")}).exitStatus, 0);
    const test::ToolRun run = Qv({"encode", "--convert", dir.Path("again.wav")});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(Contains(run.err, "converted from")) << run.err;
    EXPECT_EQ(dir.ReadFile("plain.QV"), dir.ReadFile("again.QV"));
}

TEST_F(ConvertCommandTest, MasterRecordsAddedWithConvertAreConvertedByTheBatch) {
    Make("marked.ogg", {"-r", "48000"});
    Make("unmarked.flac", {"-r", "48000"});
    const std::string master = dir.Path("job.mas");
    ASSERT_EQ(Qv({"master", "add", "--convert", master, dir.Path("marked.ogg")}).exitStatus, 0);
    ASSERT_EQ(Qv({"master", "add", master, dir.Path("unmarked.flac")}).exitStatus, 0);
    const test::ToolRun run = Qv({"batch", master});
    EXPECT_EQ(run.exitStatus, 1);  // the unmarked record fails
    EXPECT_TRUE(dir.Exists("marked.QV")) << run.err;
    EXPECT_FALSE(dir.Exists("unmarked.QV"));
    EXPECT_TRUE(Contains(run.err, "converted from 48000 Hz, 1 channel, Ogg Vorbis")) << run.err;
}

TEST_F(ConvertCommandTest, ARecordingOnStandardInputIsReadInItsOwnFormat) {
    // sox writes a WAVE file to a pipe with the unknown length of a stream.
    Make("take.flac", {"-r", "44100", "-c", "2"});
    Make("take.wav", {"-r", "44100", "-c", "2"});
    ASSERT_EQ(Qv({"encode", "--convert", dir.Path("take.flac")}).exitStatus, 0);
    for (const char* source : {"take.flac", "take.wav"}) {
        SCOPED_TRACE(source);
        test::ToolProcess encoder(test::BuiltTool("qv"),
                                  {"encode", "--convert", "-", "-o", dir.Path("piped.QV")}, "",
                                  dir.Path(source));
        const test::ToolRun run = encoder.Wait();
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, "qv: standard input: converted from 44100 Hz, 2 channels"))
            << run.err;
        EXPECT_EQ(dir.ReadFile("piped.QV"), dir.ReadFile("take.QV"));
    }
    // Written to a pipe, a header cannot know its length: that is no cut file.
    for (const char* type : {"wav", "aiff"}) {
        SCOPED_TRACE(type);
        const std::string piped = dir.Path(std::string("piped.") + type);
        ASSERT_EQ(test::RunTool("/bin/sh", {"-c", "sox -R " + Speech +
                                                      " -t raw - | sox -t raw -r "
                                                      "8000 -e signed -b 16 -c 1 - -t " +
                                                      type + " - > " + piped})
                      .exitStatus,
                  0);
        test::ToolProcess encoder(test::BuiltTool("qv"),
                                  {"encode", "--convert", "-", "-o", dir.Path("piped.QV")}, "",
                                  piped);
        const test::ToolRun run = encoder.Wait();
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_FALSE(Contains(run.err, "ends early")) << run.err;
    }
    // Words are no recording; --rate belongs to raw samples.
    dir.WriteFile("words.txt", {'h', 'i', '\n'});
    test::ToolProcess words(test::BuiltTool("qv"),
                            {"encode", "--convert", "-", "-o", dir.Path("words.QV")}, "",
                            dir.Path("words.txt"));
    const test::ToolRun refused = words.Wait();
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(Contains(refused.err, "qv: standard input: could not be converted")) << refused.err;
    EXPECT_FALSE(dir.Exists("words.QV"));
    const test::ToolRun both =
        Qv({"encode", "--convert", "-", "-o", dir.Path("x.QV"), "--rate", "8000"});
    EXPECT_EQ(both.exitStatus, 2);
}

TEST_F(ConvertCommandTest, TagsFillTheDescriptionFieldsTheCommandLineLeavesEmpty) {
    for (const char* name : {"tagged.flac", "tagged.ogg"}) {
        SCOPED_TRACE(name);
        // sox takes the comments before the output file they go into.
        ASSERT_EQ(Sox({Speech, "--comment", "TITLE=Weasels", "--add-comment", "ARTIST=June",
                       "--add-comment", "COPYRIGHT=(c) 2026 June", dir.Path(name)})
                      .exitStatus,
                  0);
        const std::string clip = dir.Path("tagged.QV");
        ASSERT_EQ(Qv({"--settings", dir.Path("none.ini"), "encode", "--convert", dir.Path(name)})
                      .exitStatus,
                  0);
        const test::ToolRun tags = Qv({"info", clip});
        EXPECT_TRUE(Contains(tags.out, "title: Weasels\nauthor: June\ncopyright: (c) 2026 June\n"))
            << tags.out;
        ASSERT_EQ(Qv({"--settings", dir.Path("none.ini"), "encode", "--convert", "--title", "Own",
                      dir.Path(name)})
                      .exitStatus,
                  0);
        const test::ToolRun own = Qv({"info", clip});
        EXPECT_TRUE(Contains(own.out, "title: Own\nauthor: June\n")) << own.out;
    }
}

TEST_F(ConvertCommandTest, APluginCodecIsGivenARateItTakes) {
    // The GSM plug-in takes 8000 Hz only.
    Make("wide.wav", {"-r", "22050"});
    Make("wide.flac", {"-r", "44100", "-c", "2"});
    ASSERT_EQ(Sox({Speech, "-r", "22050", "-t", "raw", dir.Path("wide.p22")}).exitStatus, 0);
    const std::string settings = dir.Path("none.ini");
    const test::ToolRun refused =
        Qv({"--settings", settings, "encode", "--type", "2", dir.Path("wide.wav")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(Contains(refused.err, dir.Path("wide.wav") +
                                          ": Insufficient memory for encoding process.: the "
                                          "codec takes 8000 Hz input, not 22050 Hz; --convert "
                                          "converts it to 8000 Hz\n"))
        << refused.err;
    EXPECT_FALSE(dir.Exists("wide.QV"));

    for (const char* name : {"wide.wav", "wide.flac", "wide.p22"}) {
        SCOPED_TRACE(name);
        const test::ToolRun run =
            Qv({"--settings", settings, "encode", "--type", "2", "--convert", dir.Path(name)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const test::ToolRun info = Qv({"info", dir.Path("wide.QV")});
        // 33-byte GSM frames of 160 samples at 8000 Hz: 99 000 bytes a minute.
        EXPECT_TRUE(Contains(info.out,
                             "compression-type: 2\nheader-constant: 20\n"
                             "bytes-per-minute: 99000\n"))
            << info.out;
        EXPECT_GT(DataLengthOf(dir.Path("wide.QV")), 140u * 33);
    }
}

}  // namespace
}  // namespace qv
