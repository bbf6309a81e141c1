// The player on a real sound server: a private PulseAudio with a null sink whose
// monitor is recorded and compared with the decoded clip; Play clip greyed, with
// the reason in the status panel, while encoding or without a sound output.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QtTest>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/side_placement.h"
#include "encode/clip_decoding.h"
#include "resources/resource_ids.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_tool.h"
#include "tests/ui/qt_test_support.h"

namespace qv::app {

namespace {

using test::AppUnderTest;

// Encodes a natural speech file with qv into NAME.QV in the folder; its path.
std::string SpeechClip(const test::TempDir& dir, const std::string& speech) {
    const std::string wave = dir.Path(speech);
    std::filesystem::copy_file(test::SpeechFile(speech), wave);
    const auto run = test::RunTool(test::BuiltTool("qv"),
                                   {"--settings", dir.Path("encoder.ini"), "--quiet", "encode",
                                    "--title", "Known clip", "--author", "Test author", wave});
    return run.exitStatus == 0 ? wave.substr(0, wave.size() - 4) + ".QV" : "";
}

// The classic postfilter: the learned one decodes too slowly for real time
// under the sanitizers on a busy machine, and what is checked is the path of
// the samples, whatever filter made them.
ClipDecodeOptions Cheap() {
    ClipDecodeOptions decoding;
    decoding.postfilter = codec::PostfilterMode::Classic;
    return decoding;
}

std::vector<int16_t> Decoded(const std::string& clip) {
    ClipDecodeFailure failure;
    auto decoder = ClipDecoder::Open(clip, {}, Cheap(), failure);
    if (!decoder)
        return {};
    std::vector<int16_t> samples(decoder->totalSamples());
    decoder->Read(samples, failure);
    return samples;
}

// The best correlation of the piece with the recording at any offset.
double BestMatch(const std::vector<int16_t>& recorded, const std::vector<int16_t>& piece) {
    double best = 0.0;
    for (std::size_t offset = 0; offset + piece.size() <= recorded.size(); ++offset) {
        double rp = 0.0, rr = 0.0, pp = 0.0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const double r = recorded[offset + i], p = piece[i];
            rp += r * p;
            rr += r * r;
            pp += p * p;
        }
        if (rr > 0.0 && pp > 0.0)
            best = std::max(best, rp / std::sqrt(rr * pp));
    }
    return best;
}

// Whether this run is the one without a sound server (set by the test's registration).
bool WithoutSound() {
    return qEnvironmentVariableIsSet("QV_TEST_WITHOUT_SOUND");
}

}  // namespace

class PlayerTest : public QObject {
    Q_OBJECT

private slots:
    // One server for the whole run: Qt's sound engine, which says whether there
    // is a sound output at all, connects once per process.
    void initTestCase() {
        if (WithoutSound())
            return;
        server_.emplace();
        if (!server_->unavailable().empty())
            QSKIP(qPrintable("no sound server: " + QString::fromStdString(server_->unavailable())));
    }

    void playsTheClipOnTheSinkWithoutBlockingTheWindow() {
        if (WithoutSound())
            QSKIP("this run has no sound server");
        AppUnderTest program;
        const std::string clip = SpeechClip(program.dir, "conf-extended.wav");
        QVERIFY(!clip.empty());
        const std::vector<int16_t> expected = Decoded(clip);
        QVERIFY(expected.size() > 8000);
        program.frame().UpdateCommands();
        QVERIFY(program.frame().Action(res::CmdPlayClip)->isEnabled());

        test::MonitorRecording recording(*server_);
        QCOMPARE(QString::fromStdString(recording.failure()), QString());
        program.frame().PlayClip(clip, Cheap());
        QPointer<ui::CPlayerDlg> player = program.frame().Player();
        QVERIFY(player);
        QVERIFY(player->isVisible());
        QVERIFY(!player->isModal());
        QCOMPARE(player->findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("Known clip"));
        QCOMPARE(player->findChild<QLabel*>(QStringLiteral("author"))->text(),
                 QStringLiteral("Test author"));
        QVERIFY(player->TimeText().endsWith(QStringLiteral(" / 0:02")));
        test::SaveScreenshot(*player, QStringLiteral("player"));
        // The window keeps working while the clip plays: its timer ticks.
        int ticks = 0;
        QTimer counter;
        connect(&counter, &QTimer::timeout, [&ticks] { ++ticks; });
        counter.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 10000);  // it closes at the end
        QVERIFY(ticks > 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<int16_t> recorded = recording.Stop();

        const test::Alignment alignment = test::AlignRecording(recorded, expected);
        QVERIFY2(alignment.correlation > 0.99, qPrintable(QString::number(alignment.correlation)));
        QVERIFY(static_cast<std::ptrdiff_t>(recorded.size()) >=
                alignment.offset + static_cast<std::ptrdiff_t>(expected.size()));
    }

    // Paused, the time stands still; a seek is heard from its place on; the
    // player opens beside the main window, not over it.
    void pausesSeeksAndOpensBesideTheMainWindow() {
        if (WithoutSound())
            QSKIP("this run has no sound server");
        AppUnderTest program;
        const std::string clip = SpeechClip(program.dir, "tt-monkeys.wav");  // 16 seconds
        QVERIFY(!clip.empty());
        const std::vector<int16_t> expected = Decoded(clip);
        // Beside the main window's frame as the placement rules put it (their
        // cases: app_logic_test; the screen here is too small for the room on
        // either side that a desktop has).
        const QRect area = program.frame().screen()->availableGeometry();
        program.frame().move(area.topLeft() + QPoint(4, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&program.frame()));
        program.frame().PlayClip(clip, Cheap());
        QPointer<ui::CPlayerDlg> player = program.frame().Player();
        QVERIFY(player);
        const QRect main = program.frame().frameGeometry(), beside = player->frameGeometry();
        const WindowPlacement expectedPlace =
            BesideOwner({main.x(), main.y(), main.width(), main.height()}, beside.width(),
                        beside.height(), {area.x(), area.y(), area.width(), area.height()});
        QCOMPARE(beside.topLeft(), QPoint(expectedPlace.x, expectedPlace.y));
        QTRY_VERIFY(player->TimeText().startsWith(QStringLiteral("0:01")));

        QTest::mouseClick(player->findChild<QPushButton*>(QStringLiteral("pause")), Qt::LeftButton);
        QVERIFY(player->Paused());
        QCOMPARE(player->findChild<QPushButton*>(QStringLiteral("pause"))->text(),
                 QStringLiteral("&Resume"));
        QTest::qWait(300);
        const uint64_t pausedAt = player->PlayedSamples();
        QTest::qWait(700);
        QVERIFY(player->PlayedSamples() - pausedAt < 800);  // under 0.1 s moved on
        test::SaveScreenshot(*player, QStringLiteral("player-paused"));
        // Heard from here on: silence while paused, then the clip from the seek.
        // The null sink plays out what it had mixed before the pause first.
        QTest::qWait(1500);
        test::MonitorRecording recording(*server_);
        QCOMPARE(QString::fromStdString(recording.failure()), QString());

        // The position bar: End of the clip less 4 seconds, by the keys.
        auto* position = player->findChild<QSlider*>(QStringLiteral("position"));
        QVERIFY(position);
        const uint64_t seekTo = expected.size() - 4 * 8000;
        position->setValue(static_cast<int>(seekTo / 8));
        QVERIFY(player->PlayedSamples() >= seekTo);
        QVERIFY(player->Paused());  // a seek keeps the pause
        QVERIFY2(player->TimeText().startsWith(QStringLiteral("0:12 / 0:16")),
                 qPrintable(player->TimeText()));
        player->TogglePause();
        QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<int16_t> recorded = recording.Stop();
        // A second of the clip from a second after the seek is among what was
        // heard (wherever: the null sink may give out a little of what it had
        // mixed before, and its timing varies).
        const auto from = expected.begin() + static_cast<std::ptrdiff_t>(seekTo + 8000);
        const std::vector<int16_t> second(from, from + 8000);
        const double match = BestMatch(recorded, second);
        QVERIFY2(match > 0.95, qPrintable(QString::number(match)));
    }

    void escapeStopsPlaying() {
        if (WithoutSound())
            QSKIP("this run has no sound server");
        AppUnderTest program;
        const std::string clip = SpeechClip(program.dir, "tt-monkeys.wav");  // 16 seconds
        QVERIFY(!clip.empty());
        program.frame().PlayClip(clip);
        QPointer<ui::CPlayerDlg> player = program.frame().Player();
        QVERIFY(player);
        QTRY_VERIFY(player->TimeText().startsWith(QStringLiteral("0:01")));
        QTest::keyClick(player, Qt::Key_Escape);
        QTRY_VERIFY(player.isNull());
    }

    void playClipWaitsForTheEncodingWithTheReasonShown() {
        AppUnderTest program;
        program.state().Busy = true;
        program.frame().UpdateCommands();
        QVERIFY(!program.frame().Action(res::CmdPlayClip)->isEnabled());
        QCOMPARE(program.frame().View()->statusNote(), QStringLiteral("Play after encoding"));
        program.frame().show();
        test::SaveScreenshot(program.frame(), QStringLiteral("main-window-play-after-encoding"));
        program.state().Busy = false;
        program.frame().UpdateCommands();
        QCOMPARE(program.frame().Action(res::CmdPlayClip)->isEnabled(), !WithoutSound());
    }

    void withoutASoundOutputPlayClipIsGreyedWithTheReason() {
        if (!WithoutSound())
            QSKIP("this run has a sound server");
        AppUnderTest program;
        program.frame().UpdateCommands();
        QVERIFY(!program.frame().Action(res::CmdPlayClip)->isEnabled());
        QCOMPARE(program.frame().View()->statusNote(), QStringLiteral("No sound output"));
        program.frame().show();
        test::SaveScreenshot(program.frame(), QStringLiteral("main-window-no-sound"));
    }

    // A player closed just before the main window goes must not be deleted
    // twice. Without a sound server, the Play says why instead.
    void theMainWindowGoesRightAfterThePlayerClosed() {
        auto program = std::make_unique<AppUnderTest>();
        const std::string clip = SpeechClip(program->dir, "vm-goodbye.wav");
        QVERIFY(!clip.empty());
        test::RecordedMessages messages;
        program->frame().PlayClip(clip);
        ui::CPlayerDlg* player = program->frame().Player();
        if (WithoutSound()) {
            QVERIFY(!player);
            QCOMPARE(messages.shown.size(), std::size_t{1});
            QCOMPARE(messages.shown[0].text, QStringLiteral("No sound output could play the clip"));
        } else {
            QVERIFY(player);
            player->close();
        }
        program.reset();
        QCOMPARE(messages.shown.size(), std::size_t{WithoutSound() ? 1u : 0u});
    }

    // A clip opened from a file manager: played, never taken as a recording to
    // encode (no automatic master file, no unattended run).
    void aClipNamedOnTheCommandLineIsPlayed() {
        test::TempDir clips;
        test::WorkingFolder inClips(clips.path());
        const std::string clip = SpeechClip(clips, "vm-goodbye.wav");
        QVERIFY(!clip.empty());
        test::RecordedMessages messages;
        AppUnderTest program({clip}, {}, true);
        QCOMPARE(program.state().Batch.AutoRunState, AutoRunOff);
        QVERIFY(!program.state().Batch.MasterMode);
        QVERIFY(program.frame().isVisible());
        if (WithoutSound()) {
            QTRY_COMPARE(messages.shown.size(), std::size_t{1});
            QCOMPARE(messages.shown[0].text,
                     QString::fromStdString(clip) + QStringLiteral(": No sound output"));
        } else {
            QPointer<ui::CPlayerDlg> player = program.frame().Player();
            QVERIFY(player);
            QCOMPARE(player->findChild<QLabel*>(QStringLiteral("title"))->text(),
                     QStringLiteral("Known clip"));
            QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 10000);
            QVERIFY(messages.shown.empty());
        }
        QVERIFY(!clips.Exists("~auto.mas"));
        QTest::qWait(300);
        QVERIFY(program.frame().isVisible());
    }

    void aClipThatCannotBeDecodedIsReported() {
        AppUnderTest program;
        program.dir.WriteFile("notes.QV", {'n', 'o', 't', 'e', 's', '\n'});
        test::RecordedMessages messages;
        program.frame().PlayClip(program.dir.Path("notes.QV"));
        QVERIFY(!program.frame().Player());
        QCOMPARE(messages.shown.size(), 1u);
        QCOMPARE(messages.shown[0].text, QString::fromStdString(program.dir.Path("notes.QV")) +
                                             QStringLiteral(": This file has unknown format"));
    }

    // The sound server goes away while the program runs and comes back at the
    // same address: the Play that finds it back plays the clip.
    void playsAgainOnceTheSoundServerIsBack() {
        if (WithoutSound())
            QSKIP("this run has no sound server to stop");
        AppUnderTest program;
        const std::string clip = SpeechClip(program.dir, "conf-extended.wav");
        QVERIFY(!clip.empty());
        const std::vector<int16_t> expected = Decoded(clip);
        test::RecordedMessages messages;
        server_->Stop();
        program.frame().PlayClip(clip, Cheap());
        QTRY_COMPARE(messages.shown.size(), std::size_t{1});
        QCOMPARE(messages.shown[0].text, QStringLiteral("No sound output could play the clip"));
        QVERIFY(!program.frame().Player());

        QVERIFY2(server_->Start(), server_->unavailable().c_str());
        test::MonitorRecording recording(*server_);
        QCOMPARE(QString::fromStdString(recording.failure()), QString());
        program.frame().UpdateCommands();
        QVERIFY(program.frame().Action(res::CmdPlayClip)->isEnabled());
        program.frame().PlayClip(clip, Cheap());
        QPointer<ui::CPlayerDlg> player = program.frame().Player();
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 10000);  // played to the end
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<int16_t> recorded = recording.Stop();
        QCOMPARE(messages.shown.size(), std::size_t{1});
        const test::Alignment alignment = test::AlignRecording(recorded, expected);
        QVERIFY2(alignment.correlation > 0.99, qPrintable(QString::number(alignment.correlation)));
    }

    // Last: the sound server goes away while the program runs. Each Play tries
    // to play and, when it cannot, says so instead of doing nothing.
    void eachPlayWithoutTheSoundServerSaysWhy() {
        if (WithoutSound())
            QSKIP("this run has no sound server to stop");
        AppUnderTest program;
        const std::string clip = SpeechClip(program.dir, "vm-goodbye.wav");
        QVERIFY(!clip.empty());
        test::RecordedMessages messages;
        server_.reset();
        for (std::size_t plays = 1; plays <= 3; ++plays) {
            program.frame().UpdateCommands();
            QVERIFY(program.frame().Action(res::CmdPlayClip)->isEnabled());
            program.frame().PlayClip(clip, Cheap());
            QTRY_COMPARE(messages.shown.size(), plays);
            QCOMPARE(messages.shown.back().text,
                     QStringLiteral("No sound output could play the clip"));
            QVERIFY(!program.frame().Player());
        }
    }

private:
    std::optional<test::PulseServer> server_;
};

}  // namespace qv::app

QTEST_MAIN(qv::app::PlayerTest)
#include "player_test.moc"
