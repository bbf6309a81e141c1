// The window program started with a command line: a master file's batch or one
// input file through the automatic master file, ending in a closed window; and
// the program itself started from a shell.
#include <QAction>
#include <QApplication>
#include <QtTest>
#include <filesystem>

#include "batch/master_file.h"
#include "resources/resource_ids.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_host.h"
#include "tests/ui/qt_test_support.h"

namespace qv::app {

namespace {

using Arguments = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A master file at path (relative to the working folder) with one pending
// record for the WAVE file source, titled title.
void WriteMasterFile(test::TempDir& work, const std::string& path, const std::string& source,
                     const std::string& title) {
    test::ScriptedHost host;
    AppState state(host);
    state.Entered.Title = title;
    state.Batch.MasterFilePath = work.Path(path);
    QCOMPARE(AddMasterRecord(state, work.Path(source)).outcome, AddOutcome::Added);
}

// wide.wav, at a rate the encoder refuses (48000 Hz).
void WriteWideWave(test::TempDir& work) {
    test::WaveSpec wide;
    wide.sampleRate = 48000;
    wide.data = test::Pcm16(std::vector<int16_t>(4800, 100));
    work.WriteFile("wide.wav", test::MakeWave(wide));
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void RunsAndClosesTheWindow_data();
    void RunsAndClosesTheWindow();
    void AFailedRunSaysSoBeforeClosingAndExitsNonZero_data();
    void AFailedRunSaysSoBeforeClosingAndExitsNonZero();
    void ShellCommandLineWithTwoSpacesOrAnEmptyDescription_data();
    void ShellCommandLineWithTwoSpacesOrAnEmptyDescription();
    void FromAFileManagerTheWindowStaysOpenAndSaysWhatHappened_data();
    void FromAFileManagerTheWindowStaysOpenAndSaysWhatHappened();
};

// Each test makes and closes its own main window.
void CommandLineTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
}

void CommandLineTest::RunsAndClosesTheWindow_data() {
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<QString>("clip");     // made by the run; empty: none
    QTest::addColumn<QString>("title");    // the clip's title
    QTest::addColumn<QString>("message");  // the box shown at start-up; empty: none
    QTest::newRow("upper-case master file") << Arguments{"DIR/JOB.MAS"} << "DIR/a.QV"
                                            << "In the job"
                                            << "";
    QTest::newRow("five characters: a master file") << Arguments{"x.mas"} << "DIR/a.QV"
                                                    << "In x"
                                                    << "";
    QTest::newRow("three characters: an input file") << Arguments{"mas"} << ""
                                                     << ""
                                                     << "Wrong parameter mas";
    QTest::newRow("input and description file") << Arguments{"talk.wav", "desc.txt"} << "talk.QV"
                                                << "From the file"
                                                << "";
    // The defaults apply: empty, as the program's folder has no settings file.
    QTest::newRow("empty description file name") << Arguments{"talk.wav", ""} << "talk.QV"
                                                 << ""
                                                 << "";
    QTest::newRow("missing input file") << Arguments{"missing.wav", "desc.txt"} << ""
                                        << ""
                                        << "Wrong parameter missing.wav desc.txt";
}

void CommandLineTest::RunsAndClosesTheWindow() {
    QFETCH(Arguments, arguments);
    QFETCH(QString, clip);
    QFETCH(QString, title);
    QFETCH(QString, message);
    test::TempDir work;
    test::WorkingFolder inWork(work.path());
    std::filesystem::create_directory(work.Path("DIR"));
    test::WriteWave(work, "DIR/a.wav");
    test::WriteWave(work, "talk.wav");
    work.WriteFile("desc.txt", Bytes("From the file\nDesk\n"));
    WriteMasterFile(work, "DIR/JOB.MAS", "DIR/a.wav", "In the job");
    WriteMasterFile(work, "x.mas", "DIR/a.wav", "In x");

    test::RecordedMessages messages;
    test::AppUnderTest program(arguments);
    AppState& state = program.state();
    QCOMPARE(state.Batch.AutoRunState, AutoRunRunning);
    QVERIFY(state.Batch.MasterMode);
    if (message.isEmpty()) {
        QVERIFY(messages.shown.empty());
    } else {
        QCOMPARE(messages.shown.size(), std::size_t{1});
        QCOMPARE(messages.shown[0].text, message);
        QCOMPARE(messages.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(state.Batch.MasterFilePath, std::string());
    }
    QVERIFY(program.frame().isVisible());

    QTRY_COMPARE(state.Batch.AutoRunState, AutoRunDone);
    QTRY_VERIFY(!program.frame().isVisible());
    QVERIFY(!program.frame().TimerRunning());
    QVERIFY(!state.Busy);
    if (!clip.isEmpty()) {
        QVERIFY2(work.Exists(clip.toStdString()), qPrintable(clip));
        QCOMPARE(QString::fromStdString(test::HeaderOf(work, clip.toStdString()).Title), title);
        QCOMPARE(state.Counts.FailedCount, 0);
    } else {
        QCOMPARE(state.Counts.EncodedCount, 0);
    }
    if (arguments[0].ends_with(".wav")) {
        // Done: compacted away. Not queued: a header only.
        QCOMPARE(work.Exists("~auto.mas"), clip.isEmpty());
        if (clip.isEmpty())
            QCOMPARE(work.ReadFile("~auto.mas"), test::MasterFileBytes(0, {}));
    }
}

void CommandLineTest::AFailedRunSaysSoBeforeClosingAndExitsNonZero_data() {
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<QStringList>("messages");  // every box, the one at start-up first
    QTest::addColumn<QString>("logged");        // a log line of the run; empty: none
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("a file it cannot encode")
        << Arguments{"wide.wav"} << QStringList{"Files encoded: 0, failed: 1. The log shows why."}
        << "File wide.wav uses an unsupported sampling rate of 48000 Hz." << 1;
    QTest::newRow("a master file that is not there")
        << Arguments{"gone.mas"} << QStringList{"Could not read master file gone.mas."} << "" << 1;
    // The refusal at start-up is the message; nothing is added at the end.
    QTest::newRow("a refused command line")
        << Arguments{"missing.wav"} << QStringList{"Wrong parameter missing.wav"} << "" << 1;
    QTest::newRow("a file encoded") << Arguments{"talk.wav"} << QStringList{} << "" << 0;
}

void CommandLineTest::AFailedRunSaysSoBeforeClosingAndExitsNonZero() {
    QFETCH(Arguments, arguments);
    QFETCH(QStringList, messages);
    QFETCH(QString, logged);
    QFETCH(int, exitStatus);
    test::TempDir work;
    test::WorkingFolder inWork(work.path());
    test::WriteWave(work, "talk.wav");
    WriteWideWave(work);

    test::RecordedMessages shown;
    test::AppUnderTest program(arguments);
    QTRY_COMPARE(program.state().Batch.AutoRunState, AutoRunDone);
    QTRY_VERIFY(!program.frame().isVisible());
    QStringList texts;
    for (const ui::ShownMessage& message : shown.shown) {
        texts << message.text;
        QCOMPARE(message.caption, QStringLiteral("Error"));
    }
    QCOMPARE(texts, messages);
    if (!logged.isEmpty()) {
        const std::vector<std::string> lines = program.frame().View()->Log().ReadLines();
        // Records of the log file are padded with spaces.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(logged.toStdString(), 0) == 0;
        }));
    }
    // The box at the end stands over the window with the log and its counters.
    if (exitStatus != 0 && !arguments[0].starts_with("missing"))
        QVERIFY(shown.shown.back().ownerVisible);
    QCOMPARE(program.app.ExitStatus(), exitStatus);
}

void CommandLineTest::ShellCommandLineWithTwoSpacesOrAnEmptyDescription_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("title");
    QTest::newRow("two spaces before the description file") << "\"$0\" talk.wav  desc.txt"
                                                            << "From the file";
    QTest::newRow("a trailing empty description file name") << "\"$0\" talk.wav ''"
                                                            << "Shell default";
}

// The program as a user starts it; it encodes, closes its window and ends.
void CommandLineTest::ShellCommandLineWithTwoSpacesOrAnEmptyDescription() {
    QFETCH(QString, line);
    QFETCH(QString, title);
    test::TempDir work;
    test::WriteWave(work, "talk.wav");
    work.WriteFile("desc.txt", Bytes("From the file\n"));
    // The program's folder, with its settings beside it.
    test::TempDir program;
    std::filesystem::copy_file(test::BuiltTool("quorvane-encoder"),
                               program.Path("quorvane-encoder"));
    program.WriteFile("encoder.ini", Bytes("[Defaulf Settings]\nTitle=Shell default\n"));
    const test::ToolRun run = test::RunTool(
        "/bin/sh", {"-c", "exec " + line.toStdString(), program.Path("quorvane-encoder")},
        work.path());
    QCOMPARE(run.exitStatus, 0);
    QVERIFY2(work.Exists("talk.QV"), run.err.c_str());
    QCOMPARE(QString::fromStdString(test::HeaderOf(work, "talk.QV").Title), title);
    QVERIFY(!work.Exists("~auto.mas"));
}

void CommandLineTest::FromAFileManagerTheWindowStaysOpenAndSaysWhatHappened_data() {
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("masterMode");  // the mode the window goes on in
    QTest::newRow("a recording encoded") << Arguments{"talk.wav"} << "Files encoded: 1."
                                         << "Quorvane Encoder" << false;
    QTest::newRow("a recording it cannot encode")
        << Arguments{"wide.wav"} << "Files encoded: 0, failed: 1. The log shows why."
        << "Error" << false;
    QTest::newRow("a master file's batch") << Arguments{"JOB.MAS"} << "Files encoded: 1."
                                           << "Quorvane Encoder" << true;
}

// Started as the desktop entry starts it: the run ends in a box over the open
// window, which then works as one started without a command line.
void CommandLineTest::FromAFileManagerTheWindowStaysOpenAndSaysWhatHappened() {
    QFETCH(Arguments, arguments);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(bool, masterMode);
    test::TempDir work;
    test::WorkingFolder inWork(work.path());
    test::WriteWave(work, "talk.wav");
    test::WriteWave(work, "a.wav");
    WriteWideWave(work);
    WriteMasterFile(work, "JOB.MAS", "a.wav", "In the job");

    test::RecordedMessages shown;
    test::AppUnderTest program(arguments, {}, true);
    AppState& state = program.state();
    QTRY_COMPARE(shown.shown.size(), std::size_t{1});
    QCOMPARE(shown.shown[0].text, message);
    QCOMPARE(shown.shown[0].caption, caption);
    QVERIFY(shown.shown[0].ownerVisible);
    QTest::qWait(300);  // several ticks of the timer: the window stays
    QVERIFY(program.frame().isVisible());
    QVERIFY(program.frame().TimerRunning());
    QCOMPARE(state.Batch.AutoRunState, AutoRunOff);
    QCOMPARE(state.Batch.MasterMode, masterMode);
    QCOMPARE(state.Batch.MasterFilePath.empty(), !masterMode);
    QCOMPARE(shown.shown.size(), std::size_t{1});
    QVERIFY(program.frame().Action(res::CmdEncode)->isEnabled());
    QCOMPARE(program.app.ExitStatus(), 0);
}

}  // namespace qv::app

QTEST_MAIN(qv::app::CommandLineTest)
#include "command_line_test.moc"
