// Fails every file system call of each kind in turn, one at a time, during the
// operations that rewrite or create files. After every failure the file in
// question is as it was or complete as a run without failures leaves it, no
// temporary file is left behind, and a failure is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "batch/master_file.h"
#include "batch/report_import.h"
#include "encode/change_description.h"
#include "encode/clip_decoding.h"
#include "encode/clip_header.h"
#include "encode/decoded_wave.h"
#include "encode/encode_job.h"
#include "platform/file_calls.h"
#include "platform/ini_file.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using sys::FaultKind;

struct Scenario {
    const char* name;
    // Writes the starting files into dir and prepares the state.
    std::function<void(test::TempDir&, AppState&)> setUp;
    // Runs the operation; true when it reports success.
    std::function<bool(test::TempDir&, AppState&)> run;
    const char* watchedFile;  // the file that must be old or new, never torn
    // Whether a reported failure may leave some independent records added: an
    // import drops, with a message, each entry whose source cannot be opened.
    bool recordsMayBeDropped = false;
};

std::vector<Scenario> Scenarios() {
    return {
        {"change description",
         [](test::TempDir& dir, AppState&) {
             dir.WriteFile("talk.qv", test::ClipFile(test::BuiltinClipHeader("abc", 200000)));
         },
         [](test::TempDir& dir, AppState& state) {
             auto& host = static_cast<test::ScriptedHost&>(state.Host);
             ClipDescription renamed;
             renamed.Title = "a longer title";
             host.descriptions = {renamed};
             const std::size_t messages = host.calls.size();
             ChangeClipDescription(state, dir.Path("talk.qv"));
             return std::none_of(
                 host.calls.begin() + static_cast<long>(messages), host.calls.end(),
                 [](const std::string& call) { return call.rfind("message", 0) == 0; });
         },
         "talk.qv"},
        {"encode one file",
         [](test::TempDir& dir, AppState& state) {
             dir.WriteFile("tone.pcm", test::Pcm16(std::vector<int16_t>(20000, 99)));
             dir.WriteFile("tone.QV", test::ClipFile(test::BuiltinClipHeader("old clip", 10)));
             auto log = std::make_shared<test::FakeCodecLog>();
             state.BuiltinCodec = [log] {
                 return std::make_unique<test::FakeCodec>(*log, 160, 20);
             };
         },
         [](test::TempDir& dir, AppState& state) {
             return EncodeOneFile(state, dir.Path("tone.pcm")) == FileEncodeOutcome::Written;
         },
         "tone.QV"},
        {"add master record",
         [](test::TempDir& dir, AppState& state) {
             dir.WriteFile("job.mas",
                           test::MasterFileBytes(0, test::NumberedRecords(2, StatusPending),
                                                 dir.path() + "/"));
             dir.WriteFile("new.wav", std::vector<uint8_t>(100, 1));
             state.Batch.MasterFilePath = dir.Path("job.mas");
         },
         [](test::TempDir& dir, AppState& state) {
             return AddMasterRecord(state, dir.Path("new.wav")).ok();
         },
         "job.mas"},
        {"compact master file",
         [](test::TempDir& dir, AppState& state) {
             dir.WriteFile("job.mas", test::MasterFileBytes(3, {{"/snd/a.wav", StatusDone},
                                                                {"/snd/b.wav", StatusFailed},
                                                                {"/snd/c.wav", StatusDone}}));
             state.Batch.MasterFilePath = dir.Path("job.mas");
         },
         [](test::TempDir&, AppState& state) { return CompactMasterFile(state).ok(); }, "job.mas"},
        {"settings rewrite",
         [](test::TempDir& dir, AppState&) {
             const std::string text = "[Defaulf Settings]\nTitle=old\nAuthor=someone\n";
             dir.WriteFile("encoder.ini", std::vector<uint8_t>(text.begin(), text.end()));
         },
         [](test::TempDir& dir, AppState&) {
             return WriteIniString(dir.Path("encoder.ini"), "Defaulf Settings", "Title", "new");
         },
         "encoder.ini"},
        {"decode a clip to WAVE",
         [](test::TempDir& dir, AppState&) {
             dir.WriteFile("talk.QV", test::ClipFile(test::BuiltinClipHeader("abc", 30 * 20)));
             dir.WriteFile("talk.wav", {'o', 'l', 'd'});
         },
         [](test::TempDir& dir, AppState& state) {
             ClipDecodeFailure failure;
             auto decoder = ClipDecoder::Open(dir.Path("talk.QV"), state.Codecs, {}, failure);
             return decoder && WriteDecodedWaveFile(*decoder, dir.Path("talk.wav"), failure,
                                                    ExistingWave::Replace);
         },
         "talk.wav"},
        {"import report file",
         [](test::TempDir& dir, AppState& state) {
             dir.WriteFile("job.mas",
                           test::MasterFileBytes(0, test::NumberedRecords(1, StatusPending),
                                                 dir.path() + "/"));
             dir.WriteFile("a.wav", std::vector<uint8_t>(100, 1));
             dir.WriteFile("b.wav", std::vector<uint8_t>(100, 2));
             const std::string report = dir.Path("a.wav") + "\nTitle A\nAuthor A\nCopy A\n" +
                                        dir.Path("b.wav") + "\nTitle B\n\n\n";
             dir.WriteFile("list.rpt", std::vector<uint8_t>(report.begin(), report.end()));
             state.Batch.MasterFilePath = dir.Path("job.mas");
         },
         [](test::TempDir& dir, AppState& state) {
             const auto& host = static_cast<test::ScriptedHost&>(state.Host);
             return ImportReportFile(state, dir.Path("list.rpt")).ok() &&
                    std::none_of(host.calls.begin(), host.calls.end(), [](const std::string& call) {
                        return call.rfind("message", 0) == 0;
                    });
         },
         "job.mas", true},
    };
}

// The names in the folder other than the scenario's own starting files.
std::vector<std::string> Leftovers(const test::TempDir& dir,
                                   const std::vector<std::string>& known) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> NamesIn(const test::TempDir& dir) {
    return Leftovers(dir, {});
}

// Empties the folder, so every run sees the same paths.
void Empty(const test::TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(entry.path());
}

std::string Describe(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before,
                     const std::vector<uint8_t>& after) {
    if (now == before)
        return "as it was";
    if (now == after)
        return "complete";
    const bool wholeRecords = now.size() >= 270 && (now.size() - 270) % 1043 == 0;
    if (wholeRecords && now.size() > before.size() && now.size() < after.size())
        return "some records added";
    return "torn (" + std::to_string(now.size()) + " bytes)";
}

TEST(FaultSweep, EveryFailedCallLeavesTheOldOrTheNewFile) {
    test::TempDir dir;
    for (const Scenario& scenario : Scenarios()) {
        // A run without failures gives the new file and counts the calls.
        Empty(dir);
        test::ScriptedHost cleanHost;
        AppState cleanState(cleanHost);
        scenario.setUp(dir, cleanState);
        const std::vector<uint8_t> before = dir.ReadFile(scenario.watchedFile);
        const std::vector<std::string> startingFiles = NamesIn(dir);
        sys::ClearFaults();
        ASSERT_TRUE(scenario.run(dir, cleanState)) << scenario.name;
        int calls[sys::FaultKindCount];
        for (int kind = 0; kind < sys::FaultKindCount; ++kind)
            calls[kind] = sys::CallCount(static_cast<FaultKind>(kind));
        const std::vector<uint8_t> after = dir.Exists(scenario.watchedFile)
                                               ? dir.ReadFile(scenario.watchedFile)
                                               : std::vector<uint8_t>();
        ASSERT_NE(before, after) << scenario.name;
        const std::vector<std::string> newFiles = Leftovers(dir, startingFiles);

        for (int kind = 0; kind < sys::FaultKindCount; ++kind) {
            for (int nth = 1; nth <= calls[kind]; ++nth) {
                SCOPED_TRACE(std::string(scenario.name) + ": call " + std::to_string(nth) +
                             " of kind " + std::to_string(kind) + " fails");
                Empty(dir);
                test::ScriptedHost host;
                AppState state(host);
                scenario.setUp(dir, state);
                sys::InjectFault(static_cast<FaultKind>(kind), nth);
                const bool succeeded = scenario.run(dir, state);
                sys::ClearFaults();
                const std::vector<uint8_t> now = dir.ReadFile(scenario.watchedFile);
                const std::string outcome = Describe(now, before, after);
                if (succeeded) {
                    EXPECT_EQ(outcome, "complete");
                } else if (!scenario.recordsMayBeDropped || outcome != "some records added") {
                    EXPECT_EQ(outcome, "as it was");
                }
                // A failed encode tells the user; the master file operations
                // report through their result, which the batch and dialogs show.
                if (!succeeded && std::string(scenario.name) == "encode one file") {
                    EXPECT_TRUE(std::any_of(host.calls.begin(), host.calls.end(),
                                            [](const std::string& call) {
                                                return call.rfind("message Error:", 0) == 0;
                                            }));
                }
                std::vector<std::string> allowed = startingFiles;
                if (succeeded)
                    allowed.insert(allowed.end(), newFiles.begin(), newFiles.end());
                EXPECT_EQ(Leftovers(dir, allowed), std::vector<std::string>{});
            }
        }
    }
}

}  // namespace
}  // namespace qv
