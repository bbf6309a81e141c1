// The window program driven through its real widgets: menu and rules, placement,
// the clock, the close rules, the About box, the Defaults command, Encode and
// Change Description runs through the Qt host, the view's log and status panel,
// and the document's keys.
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/window_placement.h"
#include "batch/master_file.h"
#include "encode/clip_header.h"
#include "encode/encoder_log.h"
#include "resources/resource_ids.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/ui/qt_test_support.h"
#include "ui/document_viewer.h"
#include "ui/file_dialog.h"
#include "ui/manual_text.h"

namespace qv::app {

namespace {

using test::AppUnderTest;
using test::DarkPixels;
using test::HeaderOf;
using test::WaveFiles;

// A codec that does one thing of the test's choosing at its first frame.
class ActingCodec final : public Codec {
public:
    ActingCodec(test::FakeCodecLog& log, std::function<void()> atFirstFrame)
        : inner_(log, 160, 20), atFirstFrame_(std::move(atFirstFrame)) {}
    int32_t InitEncoder(int32_t rate, int32_t bits, int32_t& samples, int32_t& bytes) override {
        return inner_.InitEncoder(rate, bits, samples, bytes);
    }
    int32_t Encode(const int16_t* samples, uint8_t* frame) override {
        if (atFirstFrame_)
            std::exchange(atFirstFrame_, nullptr)();
        return inner_.Encode(samples, frame);
    }
    void FreeEncoder() override { inner_.FreeEncoder(); }

private:
    test::FakeCodec inner_;
    std::function<void()> atFirstFrame_;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the action once a modal dialog is up (the dialog's own loop runs it).
void WhenModal(std::function<void(QWidget*)> action) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            poll->stop();
            action(modal);
        }
    });
    poll->start(10);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The view's log lines without the records' padding.
std::vector<std::string> LogLines(const ui::CWaveView& view) {
    std::vector<std::string> lines = view.Log().ReadLines();
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void MenuTextsNumbersAndKeys();
    void RunCommandsGrayedWhileBusy();
    void PlacedFromScreenSize();
    void PlacementSavedInDeviceIndependentUnits();
    void RestoredOnItsScreenWithTheWholeFrame_data();
    void RestoredOnItsScreenWithTheWholeFrame();
    void SecondWindowOpensOffsetFromTheFirst();
    void ClockDrawnOncePerSecondAndEncodingTimeAdvances();
    void CloseRefusedWhileBusyDefaultsSavedEitherWay();
    void CtrlQClosesThroughTheCloseRules();
    void ModeCheckedFromStartUp_data();
    void ModeCheckedFromStartUp();
    void StatusPanelShowsTheWorkingMode();
    void AboutBoxCentredOverViewAndClosedByEscape();
    void HelpShowsTheManualAndTheLicence();
    void ManualEmphasisBecomesBoldAndItalic_data();
    void ManualEmphasisBecomesBoldAndItalic();
    void DefaultsCommandEditsDefaultsUnlessBusy();
    void ConvertOtherRecordingsCheckedAndKeptInItsOwnSection();
    void EncodeThreeFilesWritesClipsAndCounts();
    void StopDuringSecondFileEndsRunAndLogs_data();
    void StopDuringSecondFileEndsRunAndLogs();
    void CloseDuringEncodeWarnsAndEncodingGoesOn();
    void EncodingGoesOnWhileTheCloseWarningIsUp();
    void DialogsFollowTheDesktopPalette();
    void EncodeFailureShowsErrorBox();
    void ChangeDescriptionRewritesClip();
    void StatusPanelOnlyFrom380Pixels_data();
    void StatusPanelOnlyFrom380Pixels();
    void LogScrollsKeepsTheNewestLineInSightAndCopies();
    void StatusBandShownWholeAtAnyFontAndWidth_data();
    void StatusBandShownWholeAtAnyFontAndWidth();
    void DocumentKeysNeitherSaveNorOpen();
    void TwoInstancesKeepTheirOwnLogs();
    void MasterFileItemsGrayedOutsideMasterMode();
    void ModeCancelReturnsToSingleFileMode();
    void MasterFileWithoutRecordsOpensTheDialog();
    void ImportReportFileAddsToTheMasterFile();
    void DroppedWavesAndClipDescribeFirstThenEncodeBoth();
    void FortyLongPathsSentTwice();
    void DroppedMasterFileRunsItsBatch();
    void ManyDroppedFilesShareOneDescription();
    void OneDroppedFileIsAskedAsBefore();
    void DroppedFolderEncodedAndEveryFailureLogged();
    void DroppedFolderWithoutRecordingsSaysSo();
};

void MainWindowTest::MenuTextsNumbersAndKeys() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quorvane Encoder"));
    QStringList popups;
    QList<QStringList> items;
    QList<QList<int>> numbers;
    for (QAction* popup : frame.menuBar()->actions()) {
        popups << popup->text();
        QStringList texts;
        QList<int> commands;
        for (QAction* item : popup->menu()->actions()) {
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
            commands << item->data().toInt();
        }
        items << texts;
        numbers << commands;
    }
    QCOMPARE(popups, (QStringList{"&File", "&Options", "&Help"}));
    QCOMPARE(items[0], (QStringList{"&Encode...\tCtrl+E", "&Change Description...", "&Play clip...",
                                    "-", "E&xit"}));
    QCOMPARE(numbers[0], (QList<int>{32771, 32782, 32784, 0, 57665}));
    QCOMPARE(items[1], (QStringList{"&Defaults...", "&Convert other recordings", "Master &file"}));
    QCOMPARE(numbers[1], (QList<int>{32780, 32785, 0}));
    QMenu* masterFile = frame.menuBar()->actions().at(1)->menu()->actions().at(2)->menu();
    QVERIFY(masterFile);
    QStringList masterTexts;
    QList<int> masterNumbers;
    for (QAction* item : masterFile->actions()) {
        masterTexts << item->text();
        masterNumbers << item->data().toInt();
    }
    QCOMPARE(masterTexts, (QStringList{"&Single-file mode", "&Master-file mode...",
                                       "&Edit master file...", "&Import report file..."}));
    QCOMPARE(masterNumbers, (QList<int>{32776, 32777, 32779, 32783}));
    QVERIFY(frame.Action(res::CmdSingleFileMode)->isCheckable());
    QVERIFY(frame.Action(res::CmdMasterFileMode)->isCheckable());
    // The two modes are radio items of one group.
    QActionGroup* modes = frame.Action(res::CmdSingleFileMode)->actionGroup();
    QVERIFY(modes);
    QCOMPARE(frame.Action(res::CmdMasterFileMode)->actionGroup(), modes);
    QVERIFY(modes->isExclusive());
    QCOMPARE(modes->actions().size(), 2);
    QVERIFY(!frame.Action(res::CmdEditMasterFile)->isCheckable());
    QVERIFY(frame.Action(res::CmdConvertRecordings)->isCheckable());
    QCOMPARE(items[2], (QStringList{"&Manual\tF1", "&Licence", "&About Quorvane Encoder..."}));
    QCOMPARE(numbers[2], (QList<int>{32786, 32787, 57664}));
    QCOMPARE(frame.Action(res::CmdManual)->shortcut(), QKeySequence(QStringLiteral("F1")));
    QCOMPARE(frame.Action(res::CmdEncode)->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(frame.Action(res::CmdExit)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

void MainWindowTest::RunCommandsGrayedWhileBusy() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QMenu* file = frame.menuBar()->actions().at(0)->menu();
    program.state().Busy = true;
    emit file->aboutToShow();
    QVERIFY(!frame.Action(res::CmdEncode)->isEnabled());
    QVERIFY(!frame.Action(res::CmdChangeDescription)->isEnabled());
    QVERIFY(frame.Action(res::CmdExit)->isEnabled());
    QVERIFY(frame.Action(res::CmdDefaults)->isEnabled());
    QVERIFY(frame.Action(res::CmdAbout)->isEnabled());
    program.state().Busy = false;
    emit file->aboutToShow();
    QVERIFY(frame.Action(res::CmdEncode)->isEnabled());
    QVERIFY(frame.Action(res::CmdChangeDescription)->isEnabled());
}

void MainWindowTest::PlacedFromScreenSize() {
    AppUnderTest program;
    const QRect screen = program.frame().screen()->geometry();
    const WindowPlacement expected = MainWindowPlacement(screen.width(), screen.height());
    QCOMPARE(program.frame().pos(), screen.topLeft() + QPoint(expected.x, expected.y));
    QCOMPARE(program.frame().size(), QSize(expected.width, expected.height));
}

// Run at the scale factors 1 and 2: the numbers saved are the window system's
// logical pixels, so the window comes back as large on the screen as it was.
void MainWindowTest::PlacementSavedInDeviceIndependentUnits() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    const QRect usable = frame.screen()->availableGeometry();
    const QPoint at = usable.topLeft() + QPoint(17, 23);
    const QSize size =
        QSize(usable.width() / 2, usable.height() / 2).expandedTo(frame.minimumSize());
    frame.move(at);
    frame.resize(size);
    QVERIFY(frame.close());
    const std::string settings = ReadText(program.state().SettingsPath);
    QVERIFY2(settings.find("Width=" + std::to_string(size.width())) != std::string::npos,
             settings.c_str());

    app::CEncoderApp again;
    again.InitInstance(program.dir.path());
    QCOMPARE(again.MainFrame()->pos(), at);
    QCOMPARE(again.MainFrame()->size(), size);
    QVERIFY(!again.MainFrame()->isMaximized());
}

// Run on two screens side by side, the primary ("left", 1920x1200) on the
// left of "right" (1280x1024), at the scale factors 1 and 2.
void MainWindowTest::RestoredOnItsScreenWithTheWholeFrame_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("screen");
    QTest::newRow("closed on the right screen")
        << "Left=2000\nTop=100\nWidth=800\nHeight=600\nScreen=right\n"
        << "right";
    QTest::newRow("on the right screen, saved before screens were named")
        << "Left=2000\nTop=100\nWidth=800\nHeight=600\n"
        << "right";
    QTest::newRow("as large as the whole primary screen")
        << "Left=0\nTop=0\nWidth=1920\nHeight=1200\nScreen=left\n"
        << "left";
    QTest::newRow("900x600 at the bottom of the primary screen")
        << "Left=100\nTop=600\nWidth=900\nHeight=600\nScreen=left\n"
        << "left";
    QTest::newRow("on a screen that is gone")
        << "Left=5000\nTop=100\nWidth=800\nHeight=600\nScreen=gone\n"
        << "left";
}

void MainWindowTest::RestoredOnItsScreenWithTheWholeFrame() {
    QFETCH(QString, saved);
    QFETCH(QString, screen);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    AppUnderTest program({}, "[Main Window]\n" + saved.toStdString() + "Maximized=0\n");
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_VERIFY(frame.frameGeometry() != frame.geometry());  // framed
    QCoreApplication::processEvents();
    QCOMPARE(frame.screen()->name(), screen);
    const QRect area = frame.screen()->availableGeometry();
    QVERIFY2(area.contains(frame.frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                            .arg(frame.frameGeometry().x())
                            .arg(frame.frameGeometry().y())
                            .arg(frame.frameGeometry().width())
                            .arg(frame.frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
    QVERIFY(frame.close());
    QVERIFY(ReadText(program.state().SettingsPath).find("Screen=" + screen.toStdString()) !=
            std::string::npos);
}

// Started while one runs, a window opens down and right of it, on the screen;
// once a window is closed, the next one takes its place again.
void MainWindowTest::SecondWindowOpensOffsetFromTheFirst() {
    AppUnderTest first;
    const int step = first.frame().style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QVERIFY(step > 0);
    const QPoint at = first.frame().pos();
    auto second = std::make_unique<AppUnderTest>();
    QCOMPARE(second->frame().pos(), at + QPoint(step, step));
    QCOMPARE(second->frame().size(), first.frame().size());
    {
        AppUnderTest third;
        QCOMPARE(third.frame().pos(), at + QPoint(2 * step, 2 * step));
        QVERIFY(third.frame().close());
    }
    QVERIFY(second->frame().close());
    second.reset();
    AppUnderTest again;
    QCOMPARE(again.frame().pos(), at + QPoint(step, step));
}

void MainWindowTest::ClockDrawnOncePerSecondAndEncodingTimeAdvances() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QDateTime now(QDate(2026, 12, 22), QTime(10, 0, 0));
    frame.SetClock([&now] { return now; });
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.TimerRunning());
    PaintCounter paints(frame.View());

    now = now.addSecs(5);
    frame.OnTimer();
    QCOMPARE(paints.count, 1);
    frame.OnTimer();
    QCOMPARE(paints.count, 1);

    program.state().CurrentFileName = "talk.wav";
    program.app.Host().OpenProgressDialog(program.state());
    auto* encodingTime = frame.ProgressDialog()->findChild<QLabel*>("encodingTime");
    now = now.addSecs(1);
    frame.OnTimer();
    QCOMPARE(paints.count, 2);
    now = now.addSecs(2);
    frame.OnTimer();
    frame.OnTimer();
    QCOMPARE(encodingTime->text(), QStringLiteral("00:00:02"));
    QCOMPARE(paints.count, 3);
    program.app.Host().CloseProgressDialog(program.state());
    test::SaveScreenshot(frame, QStringLiteral("main-window-clock"));
}

void MainWindowTest::CloseRefusedWhileBusyDefaultsSavedEitherWay() {
    test::RecordedMessages messages;
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    program.state().Defaults.Title = "Saved while busy";
    program.state().Busy = true;
    QVERIFY(!frame.close());
    QVERIFY(frame.isVisible());
    QVERIFY(frame.TimerRunning());
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QCOMPARE(messages.shown[0].text,
             QStringLiteral("Please stop encoding process to exit application"));
    QCOMPARE(messages.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Critical);
    QVERIFY(ReadText(program.state().SettingsPath).find("Title=Saved while busy") !=
            std::string::npos);

    program.state().Busy = false;
    program.state().Defaults.Title = "Saved at close";
    QVERIFY(frame.close());
    QVERIFY(!frame.TimerRunning());
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QVERIFY(ReadText(program.state().SettingsPath).find("Title=Saved at close") !=
            std::string::npos);
}

void MainWindowTest::CtrlQClosesThroughTheCloseRules() {
    test::RecordedMessages messages;
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    program.state().Busy = true;
    QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(frame.isVisible());
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QCOMPARE(messages.shown[0].text,
             QStringLiteral("Please stop encoding process to exit application"));

    program.state().Busy = false;
    program.state().Defaults.Title = "Saved by Ctrl+Q";
    QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!frame.isVisible());
    QVERIFY(!frame.TimerRunning());
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QVERIFY(ReadText(program.state().SettingsPath).find("Title=Saved by Ctrl+Q") !=
            std::string::npos);
}

// The mode in force is checked as the window opens: master-file mode for a
// command line, single-file mode otherwise.
void MainWindowTest::ModeCheckedFromStartUp_data() {
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("no command line") << false;
    QTest::newRow("master file on the command line") << true;
}

void MainWindowTest::ModeCheckedFromStartUp() {
    QFETCH(bool, commandLine);
    test::TempDir jobs;
    jobs.WriteFile("job.mas", test::MasterFileBytes(0, {}));
    std::vector<std::string> arguments;
    if (commandLine)
        arguments.push_back(jobs.Path("job.mas"));
    AppUnderTest program(arguments);
    CMainFrame& frame = program.frame();
    QCOMPARE(frame.Action(res::CmdMasterFileMode)->isChecked(), commandLine);
    QCOMPARE(frame.Action(res::CmdSingleFileMode)->isChecked(), !commandLine);
    QCOMPARE(ui::WorkingModeText(program.state()), commandLine
                                                       ? QStringLiteral("Master-file mode: job.mas")
                                                       : QStringLiteral("Single-file mode"));
}

void MainWindowTest::StatusPanelShowsTheWorkingMode() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    frame.resize(1000, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    ui::CEncoderView& view = *frame.View();
    const auto modeImage = [&] {
        QCoreApplication::processEvents();
        const QRect room = view.WorkingModeRect();
        return view.grab().toImage().copy(room);
    };
    const QImage single = modeImage();
    QVERIFY(DarkPixels(single, single.rect()) > 0);

    const std::string master = program.dir.Path("weekly.mas");
    program.dir.WriteFile("weekly.mas", test::MasterFileBytes(1, test::NumberedRecords(1, 0)));
    ui::FileDialog::QueueAnswer(QStringList{QString::fromStdString(master)});
    frame.DeliverCommand(res::CmdMasterFileMode);
    QCOMPARE(ui::WorkingModeText(program.state()), QStringLiteral("Master-file mode: weekly.mas"));
    const QImage named = modeImage();
    QVERIFY(DarkPixels(named, named.rect()) > DarkPixels(single, single.rect()));
    test::SaveScreenshot(frame, QStringLiteral("main-window-master-mode"));

    // Too narrow for the whole name: its middle goes, the panel keeps its texts.
    program.state().Batch.MasterFilePath = program.dir.Path(std::string(200, 'n') + ".mas");
    frame.resize(720, 300);
    const QImage narrow = modeImage();
    QVERIFY(DarkPixels(narrow, narrow.rect()) > 0);
    QVERIFY(view.WorkingModeRect().right() < view.width());
}

// The manual page and LICENSE as built into the program, in windows that stay
// beside the main window while it works.
void MainWindowTest::HelpShowsTheManualAndTheLicence() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::keyClick(frame.View(), Qt::Key_F1);
    QPointer<ui::CDocumentViewer> manual = frame.ManualViewer();
    QVERIFY(manual);
    QVERIFY(manual->isVisible());
    QVERIFY(!manual->isModal());
    const QString manualText = manual->Browser()->toPlainText();
    QVERIFY(manualText.contains(
        QStringLiteral("quorvane-encoder - encode speech recordings into .QV clips, in a window")));
    QVERIFY2(manualText.contains(QStringLiteral("Quorvane Encoder " QV_PROJECT_VERSION)),
             qPrintable(manualText.left(400)));
    QVERIFY(!manualText.contains(QLatin1Char('\b')));
    QVERIFY(manual->Browser()->toHtml().contains(QStringLiteral("font-weight")));  // headings
    test::SaveScreenshot(*manual, QStringLiteral("manual"));
    // Asked for again, the same window comes back.
    frame.DeliverCommand(res::CmdManual);
    QCOMPARE(frame.ManualViewer(), manual.data());

    frame.DeliverCommand(res::CmdLicence);
    QPointer<ui::CDocumentViewer> licence = frame.LicenceViewer();
    QVERIFY(licence);
    QFile licenceFile(QStringLiteral(QV_SOURCE_DIR "/LICENSE"));
    QVERIFY(licenceFile.open(QIODevice::ReadOnly));
    // The same words; its paragraphs wrap at the window's width.
    QCOMPARE(licence->Browser()->toPlainText().simplified(),
             QString::fromUtf8(licenceFile.readAll()).simplified());
    test::SaveScreenshot(*licence, QStringLiteral("licence"));
    // Help is not refused during a run.
    program.state().Busy = true;
    frame.UpdateCommands();
    QVERIFY(frame.Action(res::CmdManual)->isEnabled());
    QVERIFY(frame.Action(res::CmdLicence)->isEnabled());
    program.state().Busy = false;
    licence->close();
    QTRY_VERIFY(licence.isNull());
}

void MainWindowTest::ManualEmphasisBecomesBoldAndItalic_data() {
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << "a <b> & c\n"
                           << "<pre>a &lt;b&gt; &amp; c\n</pre>";
    QTest::newRow("bold word") << "N\bNA\bAM\bME\bE x"
                               << "<pre><b>NAME</b> x</pre>";
    QTest::newRow("underlined word") << "_\bJ_\bO_\bB.mas"
                                     << "<pre><i>JOB</i>.mas</pre>";
    QTest::newRow("bold then italic") << "-\b-f\bf _\bF"
                                      << "<pre><b>-f</b> <i>F</i></pre>";
    QTest::newRow("emphasis ends with its line") << "a\ba\nb\bb"
                                                 << "<pre><b>a</b>\n<b>b</b></pre>";
    QTest::newRow("a struck character beyond ASCII")
        << QString::fromUtf8("\u201c\b\u201cx") << QString::fromUtf8("<pre><b>\u201c</b>x</pre>");
    QTest::newRow("a backspace at the end") << "a\b"
                                            << "<pre>a\b</pre>";
}

void MainWindowTest::ManualEmphasisBecomesBoldAndItalic() {
    QFETCH(QString, formatted);
    QFETCH(QString, html);
    QCOMPARE(ui::OverstrikeToHtml(formatted), html);
}

void MainWindowTest::AboutBoxCentredOverViewAndClosedByEscape() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    frame.move(3, 5);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QPoint dialogCentre, viewCentre;
    bool closed = false;
    QStringList texts;
    WhenModal([&](QWidget* about) {
        test::SaveScreenshot(*about, QStringLiteral("about-box"));
        for (const QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        dialogCentre = about->frameGeometry().center();
        viewCentre = QRect(frame.View()->mapToGlobal(QPoint(0, 0)), frame.View()->size()).center();
        QTest::keyClick(about, Qt::Key_Escape);
        closed = !about->isVisible();
    });
    frame.DeliverCommand(res::CmdAbout);
    QVERIFY(closed);
    QVERIFY(texts.contains(QStringLiteral("Free software under the MIT licence")));
    // The version of the build, the one qv --version prints.
    QVERIFY2(texts.contains(QStringLiteral("Version " QV_PROJECT_VERSION " for Linux")),
             qPrintable(texts.join(QLatin1Char('|'))));
    // Within the rounding of the halves on both sides.
    QVERIFY(qAbs(dialogCentre.x() - viewCentre.x()) <= 2);
    QVERIFY(qAbs(dialogCentre.y() - viewCentre.y()) <= 2);
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::DefaultsCommandEditsDefaultsUnlessBusy() {
    AppUnderTest program;
    program.state().Busy = true;
    test::AnswerDescription(QStringLiteral("Not while busy"));
    program.frame().DeliverCommand(res::CmdDefaults);
    QCOMPARE(QString::fromStdString(program.state().Defaults.Title), QString());
    program.state().Busy = false;
    program.frame().DeliverCommand(res::CmdDefaults);  // answered by the queued answer
    QCOMPARE(QString::fromStdString(program.state().Defaults.Title),
             QStringLiteral("Not while busy"));
    QVERIFY(program.frame().close());
    QVERIFY(ReadText(program.state().SettingsPath).find("Title=Not while busy") !=
            std::string::npos);
}

void MainWindowTest::ConvertOtherRecordingsCheckedAndKeptInItsOwnSection() {
    const std::string defaults =
        "[Defaulf Settings]\r\nTitle=Talk\r\nAuthor=\r\nCopyright=\r\nCopyByte=1\r\n"
        "CompressionType=1\r\n";
    AppUnderTest program({}, defaults);
    CMainFrame& frame = program.frame();
    QAction* convert = frame.Action(res::CmdConvertRecordings);
    QVERIFY(!convert->isChecked());
    QVERIFY(!program.state().ConvertInputs);

    // Not while a run is in work.
    program.state().Busy = true;
    emit frame.menuBar()->actions().at(1)->menu()->aboutToShow();
    QVERIFY(!convert->isEnabled());
    frame.DeliverCommand(res::CmdConvertRecordings);
    QVERIFY(!program.state().ConvertInputs);
    program.state().Busy = false;
    emit frame.menuBar()->actions().at(1)->menu()->aboutToShow();
    QVERIFY(convert->isEnabled());

    convert->trigger();
    QVERIFY(convert->isChecked());
    QVERIFY(program.state().ConvertInputs);
    // Kept at once, after the defaults' section, which stays as it was.
    const std::string settings = ReadText(program.state().SettingsPath);
    QCOMPARE(QString::fromStdString(settings.substr(0, defaults.size())),
             QString::fromStdString(defaults));
    QVERIFY2(settings.find("[Conversion]\r\nConvertOtherRecordings=1") != std::string::npos,
             settings.c_str());

    // The Encode dialog offers every audio file first.
    ui::FileDialog::QueueAnswer(std::nullopt);
    convert->trigger();
    frame.Action(res::CmdEncode)->trigger();
    QVERIFY(!ui::FileDialog::AskedFilters().back().front().startsWith("All audio files"));
    convert->trigger();
    ui::FileDialog::QueueAnswer(std::nullopt);
    frame.Action(res::CmdEncode)->trigger();
    QVERIFY(ui::FileDialog::AskedFilters().back().front().startsWith("All audio files (*."));
    QCOMPARE(ui::FileDialog::AskedFilters().back().at(1), QStringLiteral("WAV files (*.WAV)"));

    // The next start begins with the item checked.
    AppUnderTest next({}, settings);
    QVERIFY(next.frame().Action(res::CmdConvertRecordings)->isChecked());
    QVERIFY(next.state().ConvertInputs);
}

void MainWindowTest::EncodeThreeFilesWritesClipsAndCounts() {
    test::RecordedMessages messages;
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 3));
    std::vector<bool> clipExistedAtDialog;
    for (int i = 1; i <= 3; ++i) {
        ui::CDescriptionDlg::QueueAnswer([&, i](ui::CDescriptionDlg& dialog) {
            clipExistedAtDialog.push_back(program.dir.Exists("1.QV"));
            dialog.findChild<QLineEdit*>("title")->setText(QStringLiteral("Title %1").arg(i));
            dialog.findChild<QPushButton*>("ok")->click();
        });
    }
    // What the progress dialog says of each file as it is encoded.
    QStringList shownLines;
    const auto label = [&](const char* name) {
        return frame.ProgressDialog()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    program.MakeCodec = [&] {
        return std::make_unique<ActingCodec>(program.codecLog, [&] {
            shownLines << label("runProgress") + QStringLiteral(" | ") +
                              label("fileLine").trimmed();
        });
    };
    frame.Action(res::CmdEncode)->trigger();

    QCOMPARE(ui::FileDialog::AskedTitles().back(), QStringLiteral("Encode"));
    QCOMPARE(clipExistedAtDialog, (std::vector<bool>{false, false, false}));
    const QString arrows = QStringLiteral("  \u00bb\u00bb\u00bb  ");
    QCOMPARE(shownLines, (QStringList{"file 1 of 3 | 1.wav" + arrows + "1.QV",
                                      "file 2 of 3 | 2.wav" + arrows + "2.QV",
                                      "file 3 of 3 | 3.wav" + arrows + "3.QV"}));
    for (int i = 1; i <= 3; ++i) {
        const std::string clip = std::to_string(i) + ".QV";
        QVERIFY2(program.dir.Exists(clip), clip.c_str());
        QCOMPARE(QString::fromStdString(HeaderOf(program.dir, clip).Title),
                 QStringLiteral("Title %1").arg(i));
    }
    QCOMPARE(program.state().Counts.EncodedCount, 3);
    QCOMPARE(program.state().Counts.FailedCount, 0);
    QVERIFY(!program.state().Busy);
    QVERIFY(frame.View()->Log().ReadLines().empty());
    QVERIFY(messages.shown.empty());
    QVERIFY(!frame.ProgressDialog()->isVisible());
    test::SaveScreenshot(frame, QStringLiteral("main-window-after-run"));

    // The next run counts its own files.
    shownLines.clear();
    ui::FileDialog::QueueAnswer(QStringList{test::WriteWave(program.dir, "Long4h.wav")});
    ui::CDescriptionDlg::QueueAnswer(
        [](ui::CDescriptionDlg& dialog) { dialog.findChild<QPushButton*>("ok")->click(); });
    frame.Action(res::CmdEncode)->trigger();
    QCOMPARE(shownLines, QStringList{"file 1 of 1 | Long4h.wav" + arrows + "Long4h.QV"});
}

void MainWindowTest::StopDuringSecondFileEndsRunAndLogs_data() {
    QTest::addColumn<int>("stopWith");
    QTest::newRow("Escape in the view") << 0;
    QTest::newRow("Cancel in the progress dialog") << 1;
    QTest::newRow("Escape in the active main window") << 2;
}

void MainWindowTest::StopDuringSecondFileEndsRunAndLogs() {
    QFETCH(int, stopWith);
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QImage before = frame.View()->grab().toImage();
    int clips = 0;
    // Queued now, handled when the run next lets events in.
    const auto stop = [&] {
        if (stopWith == 0) {
            QCoreApplication::postEvent(
                frame.View(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else if (stopWith == 1) {
            QPushButton* cancel = frame.ProgressDialog()->findChild<QPushButton*>("cancel");
            QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
        } else {
            // The user clicks the main window's title and presses Escape.
            QMetaObject::invokeMethod(
                &frame,
                [&frame] {
                    QApplication::setActiveWindow(&frame);
                    QTest::keyClick(&frame, Qt::Key_Escape);
                },
                Qt::QueuedConnection);
        }
    };
    program.MakeCodec = [&]() -> std::unique_ptr<Codec> {
        ++clips;
        return std::make_unique<ActingCodec>(program.codecLog, [&, clip = clips] {
            if (clip == 2)
                stop();
        });
    };
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 3));
    for (int i = 1; i <= 3; ++i)
        test::AnswerDescription(QStringLiteral("T%1").arg(i));
    frame.Action(res::CmdEncode)->trigger();

    QVERIFY(program.dir.Exists("1.QV"));
    QVERIFY(!program.dir.Exists("2.QV"));
    QVERIFY(!program.dir.Exists("3.QV"));
    QCOMPARE(clips, 2);
    QCOMPARE(program.state().Counts.EncodedCount, 1);
    QCOMPARE(program.state().Counts.FailedCount, 1);
    const std::vector<std::string> expectedLines{"File 2.QV was not created",
                                                 std::string(LogSeparator)};
    QCOMPARE(LogLines(*frame.View()), expectedLines);

    const QImage after = frame.View()->grab().toImage();
    const QRect logRows(0, 0, after.width(), 2 * frame.View()->fontMetrics().height());
    // Before, at most the text cursor of an empty log; after, two lines of text.
    QVERIFY(DarkPixels(before, logRows) <= 2 * frame.View()->fontMetrics().height());
    QVERIFY(DarkPixels(after, logRows) > DarkPixels(before, logRows) + 100);
    test::SaveScreenshot(frame, QStringLiteral("main-window-after-stop"));
}

void MainWindowTest::CloseDuringEncodeWarnsAndEncodingGoesOn() {
    test::RecordedMessages messages;
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    bool progressShownAfterWarning = false;
    program.MakeCodec = [&]() -> std::unique_ptr<Codec> {
        return std::make_unique<ActingCodec>(program.codecLog, [&] {
            QMetaObject::invokeMethod(
                &frame,
                [&] {
                    frame.close();
                    progressShownAfterWarning = frame.ProgressDialog()->isVisible();
                },
                Qt::QueuedConnection);
        });
    };
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 1));
    test::AnswerDescription(QStringLiteral("Kept"));
    frame.Action(res::CmdEncode)->trigger();

    QCOMPARE(messages.shown.size(), std::size_t{1});
    QCOMPARE(messages.shown[0].caption, QStringLiteral("Warning"));
    QVERIFY(progressShownAfterWarning);
    QVERIFY(frame.isVisible());
    QVERIFY(program.dir.Exists("1.QV"));
    QCOMPARE(program.state().Counts.EncodedCount, 1);
    QVERIFY(ReadText(program.state().SettingsPath).find("[Defaulf Settings]") != std::string::npos);
}

// The warning is a real box left up by the user: the run does not wait for it,
// and the progress dialog comes back when it is closed.
void MainWindowTest::EncodingGoesOnWhileTheCloseWarningIsUp() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Should the run wait for the box after all, the box is closed after a while
    // and the test fails instead of waiting for ever.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        for (QMessageBox* box : qApp->findChildren<QMessageBox*>())
            box->close();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window))
                box->done(0);
        }
    });
    safety.start(3000);
    program.MakeCodec = [&]() -> std::unique_ptr<Codec> {
        return std::make_unique<ActingCodec>(program.codecLog, [&] {
            QMetaObject::invokeMethod(
                &frame, [&] { frame.close(); }, Qt::QueuedConnection);
        });
    };
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 2));
    test::AnswerDescription(QStringLiteral("One"));
    test::AnswerDescription(QStringLiteral("Two"));
    frame.Action(res::CmdEncode)->trigger();
    QVERIFY(safety.isActive());
    QCOMPARE(program.state().Counts.EncodedCount, 2);
    QMessageBox* warning = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            warning = box;
    }
    QVERIFY(warning);
    QCOMPARE(warning->text(), QStringLiteral("Please stop encoding process to exit application"));
    QVERIFY(frame.isVisible());
    warning->button(QMessageBox::Ok)->click();
    QVERIFY(!frame.ProgressDialog()->isVisible());  // the run is over: not shown again
    safety.stop();
}

// A dark desktop gets dark dialogs: no colours of the program's own.
void MainWindowTest::DialogsFollowTheDesktopPalette() {
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    AppUnderTest program;
    QColor window, text, base;
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        window = dialog.palette().color(QPalette::Window);
        text = dialog.palette().color(QPalette::WindowText);
        base = dialog.findChild<QLineEdit*>("title")->palette().color(QPalette::Base);
        test::SaveScreenshot(dialog, QStringLiteral("description-dialog-dark"));
        dialog.findChild<QPushButton*>("cancel")->click();
    });
    program.frame().DeliverCommand(res::CmdDefaults);
    QApplication::setPalette(desktop);
    QCOMPARE(window, QColor(40, 40, 40));
    QCOMPARE(text, QColor(230, 230, 230));
    QCOMPARE(base, QColor(20, 20, 20));
}

void MainWindowTest::EncodeFailureShowsErrorBox() {
    test::RecordedMessages messages;
    AppUnderTest program;
    program.MakeCodec = [] { return std::unique_ptr<Codec>(); };
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 1));
    test::AnswerDescription(QStringLiteral("No codec"));
    program.frame().Action(res::CmdEncode)->trigger();
    QCOMPARE(program.state().Counts.FailedCount, 1);
    QVERIFY(!program.dir.Exists("1.QV"));
    QVERIFY(!messages.shown.empty());
    QCOMPARE(messages.shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(LogLines(*program.frame().View()).front(), std::string("File 1.QV was not created"));
}

void MainWindowTest::ChangeDescriptionRewritesClip() {
    AppUnderTest program;
    ui::FileDialog::QueueAnswer(WaveFiles(program.dir, 1));
    test::AnswerDescription(QStringLiteral("Before"));
    program.frame().Action(res::CmdEncode)->trigger();
    QVERIFY(program.dir.Exists("1.QV"));
    const std::vector<uint8_t> old = program.dir.ReadFile("1.QV");
    const ClipHeader oldHeader = HeaderOf(program.dir, "1.QV");

    QString shownTitle;
    ui::FileDialog::QueueAnswer(QStringList{QString::fromStdString(program.dir.Path("1.QV"))});
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        shownTitle = dialog.findChild<QLineEdit*>("title")->text();
        dialog.findChild<QLineEdit*>("title")->setText(QStringLiteral("After all"));
        dialog.findChild<QPushButton*>("ok")->click();
    });
    program.frame().Action(res::CmdChangeDescription)->trigger();

    QCOMPARE(ui::FileDialog::AskedTitles().back(), QStringLiteral("Changing file description"));
    QCOMPARE(shownTitle, QStringLiteral("Before"));
    const std::vector<uint8_t> now = program.dir.ReadFile("1.QV");
    const ClipHeader header = HeaderOf(program.dir, "1.QV");
    QCOMPARE(QString::fromStdString(header.Title), QStringLiteral("After all"));
    QCOMPARE(now.size(), old.size() + 3);
    QVERIFY(std::equal(old.begin() + oldHeader.HeaderLength, old.end(),
                       now.begin() + header.HeaderLength));
    QVERIFY(!program.state().Busy);
}

void MainWindowTest::StatusPanelOnlyFrom380Pixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("panel");
    QTest::newRow("379") << 379 << false;
    QTest::newRow("380") << 380 << true;
}

void MainWindowTest::StatusPanelOnlyFrom380Pixels() {
    QFETCH(int, width);
    QFETCH(bool, panel);
    test::ScriptedHost host;
    AppState state(host);
    state.Counts.EncodedCount = 12;
    ui::CEncoderView view(state, nullptr);
    view.resize(width, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.grab().toImage();
    const ui::StatusBandLayout band = view.BandLayout();
    const int top = 120 - band.height;
    QCOMPARE(DarkPixels(image, QRect(100, top, 1, 1)) == 1, panel);
    // The counter sits in the first sunken box.
    QCOMPARE(DarkPixels(image, band.encodedBox.adjusted(1, 1, -1, -1).translated(0, top)) > 0,
             panel);
    if (panel)
        test::SaveScreenshot(view, QStringLiteral("status-panel"));
}

// Thirty failed files' lines in a small window: the log scrolls, follows the
// newest line while it is at the end, stays where the user scrolled to, and its
// text can be selected and copied.
void MainWindowTest::LogScrollsKeepsTheNewestLineInSightAndCopies() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    frame.resize(frame.minimumSizeHint().width(), 300);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    ui::CEncoderView& view = *frame.View();
    QPlainTextEdit& log = *view.LogText();
    for (int i = 1; i <= 30; ++i)
        view.LogLine("File " + std::to_string(i) + ".QV was not created");
    QScrollBar& bar = *log.verticalScrollBar();
    QVERIFY(bar.maximum() > 0);
    QCOMPARE(bar.value(), bar.maximum());
    // The log ends above the band, so its last line is not under it.
    QVERIFY(log.geometry().bottom() < view.height() - view.BandLayout().height);
    const QTextBlock last = log.document()->lastBlock();
    QCOMPARE(last.text(), QStringLiteral("File 30.QV was not created"));

    view.setFocus();
    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar.value(), 0);
    view.LogLine("File 31.QV was not created");  // read from the top: stays there
    QCOMPARE(bar.value(), 0);
    QTest::keyClick(&log, Qt::Key_PageDown);
    QVERIFY(bar.value() > 0);
    QTest::keyClick(&log, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar.value(), bar.maximum());
    view.LogLine("File 32.QV was not created");  // back at the end: follows again
    QCOMPARE(bar.value(), bar.maximum());

    QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 32);
    QCOMPARE(copied.front(), QStringLiteral("File 1.QV was not created"));
    QCOMPARE(copied.back(), QStringLiteral("File 32.QV was not created"));
    QVERIFY(log.isReadOnly());
    test::SaveScreenshot(frame, QStringLiteral("main-window-thirty-lines"));
}

void MainWindowTest::StatusBandShownWholeAtAnyFontAndWidth_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("width");
    QTest::newRow("the system font, 640 pixels") << 0 << 640;
    QTest::newRow("the system font, 300 pixels") << 0 << 300;
    QTest::newRow("16 points, 560 pixels") << 16 << 560;
    QTest::newRow("16 points, wide") << 16 << 1400;
}

// However large the font and however narrow the window is made, every piece of
// the band has its room: none runs into the next, the mode is not cut.
void MainWindowTest::StatusBandShownWholeAtAnyFontAndWidth() {
    QFETCH(int, points);
    QFETCH(int, width);
    const QFont systemFont = QApplication::font();
    QFont font = systemFont;
    if (points > 0)
        font.setPointSize(points);
    QApplication::setFont(font);
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    program.state().Counts.EncodedCount = 12345;
    program.state().Counts.FailedCount = 678;
    frame.resize(width, 150);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    ui::CEncoderView& view = *frame.View();
    const QFontMetrics metrics = view.fontMetrics();
    const ui::StatusBandLayout band = view.BandLayout();
    QApplication::setFont(systemFont);

    QVERIFY2(view.width() >= band.minimumWidth,
             qPrintable(QStringLiteral("%1 < %2").arg(view.width()).arg(band.minimumWidth)));
    QVERIFY(ui::StatusPanelFits(view.width(), view.height()));
    QVERIFY(band.height >= metrics.height());
    for (const QRect& box : {band.encodedBox, band.failedBox}) {
        QVERIFY(box.width() > metrics.horizontalAdvance(QStringLiteral("12345")));
        QVERIFY(box.height() >= metrics.ascent() + metrics.descent());
        QVERIFY(box.bottom() < band.height);
    }
    QVERIFY(band.encodedLabelX > band.encodedBox.right());
    QVERIFY(band.encodedLabelX + metrics.horizontalAdvance(QStringLiteral("- files encoded")) <
            band.failedBox.left());
    QVERIFY(band.failedLabelX + metrics.horizontalAdvance(QStringLiteral("- encoding fails")) <
            band.noteLeft);
    QVERIFY(band.noteLeft <= band.clockLeft);
    QVERIFY(band.clockLeft + metrics.horizontalAdvance(QStringLiteral("00:00:00 PM")) <
            band.modeLeft);
    const QRect mode = view.WorkingModeRect();
    QVERIFY(mode.right() < view.width());
    QVERIFY(mode.width() >= metrics.horizontalAdvance(QStringLiteral("Single-file mode")));
    QVERIFY(mode.width() >= metrics.horizontalAdvance(QStringLiteral("Master-file mode")));
    QVERIFY(band.baseline + metrics.descent() < band.height);
    test::SaveScreenshot(frame,
                         QStringLiteral("main-window-band-%1pt-%2px").arg(points).arg(width));
}

// The document stores nothing: its keys neither ask for a file nor touch one.
void MainWindowTest::DocumentKeysNeitherSaveNorOpen() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    program.dir.WriteFile("kept.wav", {1, 2, 3, 4});
    const QString kept = QString::fromStdString(program.dir.Path("kept.wav"));
    const std::size_t asked = ui::FileDialog::AskedTitles().size();
    for (const QKeySequence::StandardKey keys :
         {QKeySequence::Save, QKeySequence::Open, QKeySequence::New}) {
        ui::FileDialog::QueueAnswer(QStringList{kept});
        QTest::keySequence(&frame, keys);
        ui::FileDialog::QueueAnswer(QStringList{kept});
        QTest::keySequence(&frame, keys);
        ui::FileDialog::DropAnswers();
        QCOMPARE(ui::FileDialog::AskedTitles().size(), asked);
        QCOMPARE(program.dir.ReadFile("kept.wav"), (std::vector<uint8_t>{1, 2, 3, 4}));
    }
    for (QAction* action : frame.findChildren<QAction*>()) {
        QVERIFY(action->shortcut() != QKeySequence(QKeySequence::Save));
        QVERIFY(action->shortcut() != QKeySequence(QKeySequence::Open));
    }
}

// A second program started while one runs neither empties nor removes the
// first one's log.
void MainWindowTest::TwoInstancesKeepTheirOwnLogs() {
    AppUnderTest first;
    first.frame().View()->LogLine("File a.QV was not created");
    std::string secondLog;
    {
        AppUnderTest second;
        secondLog = second.frame().View()->Log().path();
        QVERIFY(secondLog != first.frame().View()->Log().path());
        QVERIFY(LogLines(*second.frame().View()).empty());
        QCOMPARE(LogLines(*first.frame().View()),
                 std::vector<std::string>{"File a.QV was not created"});
    }
    QVERIFY(!std::filesystem::exists(secondLog));  // the empty one is gone
    QCOMPARE(LogLines(*first.frame().View()),
             std::vector<std::string>{"File a.QV was not created"});
}

void MainWindowTest::MasterFileItemsGrayedOutsideMasterMode() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QMenu* masterFile =
        frame.Action(res::CmdEditMasterFile)->associatedObjects().size() > 0
            ? qobject_cast<QMenu*>(frame.Action(res::CmdEditMasterFile)->associatedObjects().at(0))
            : nullptr;
    QVERIFY(masterFile);
    for (bool mode : {false, true}) {
        program.state().Batch.MasterMode = mode;
        emit masterFile->aboutToShow();
        QCOMPARE(frame.Action(res::CmdEditMasterFile)->isEnabled(), mode);
        QCOMPARE(frame.Action(res::CmdImportReport)->isEnabled(), mode);
        QVERIFY(frame.Action(res::CmdMasterFileMode)->isEnabled());
        QVERIFY(frame.Action(res::CmdSingleFileMode)->isEnabled());
    }
}

void MainWindowTest::ModeCancelReturnsToSingleFileMode() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    program.dir.WriteFile("job.mas",
                          test::MasterFileBytes(0, test::NumberedRecords(1, StatusPending)));
    ui::FileDialog::QueueAnswer(QStringList{QString::fromStdString(program.dir.Path("job.mas"))});
    frame.Action(res::CmdMasterFileMode)->trigger();
    QCOMPARE(ui::FileDialog::AskedTitles().back(),
             QStringLiteral("Select the Master Encoding File"));
    QCOMPARE(ui::FileDialog::AskedFilters().back(),
             (QStringList{"Master files (*.MAS)", "All files (*.*)"}));
    QVERIFY(program.state().Batch.MasterMode);
    QCOMPARE(program.state().Batch.MasterFilePath, program.dir.Path("job.mas"));
    QVERIFY(frame.Action(res::CmdMasterFileMode)->isChecked());
    QVERIFY(!frame.Action(res::CmdSingleFileMode)->isChecked());

    ui::FileDialog::QueueAnswer(std::nullopt);
    frame.Action(res::CmdMasterFileMode)->trigger();
    QVERIFY(!program.state().Batch.MasterMode);
    QCOMPARE(program.state().Batch.MasterFilePath, std::string());
    QVERIFY(!frame.Action(res::CmdMasterFileMode)->isChecked());
    QVERIFY(frame.Action(res::CmdSingleFileMode)->isChecked());

    // Encode asks for audio files again.
    const std::size_t asked = ui::FileDialog::AskedTitles().size();
    ui::FileDialog::QueueAnswer(std::nullopt);
    frame.Action(res::CmdEncode)->trigger();
    QCOMPARE(ui::FileDialog::AskedTitles().size(), asked + 1);
    QCOMPARE(ui::FileDialog::AskedTitles().back(), QStringLiteral("Encode"));
    QVERIFY(!program.state().Busy);
}

void MainWindowTest::MasterFileWithoutRecordsOpensTheDialog() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    QString emptyText;
    bool deleteEnabled = true;
    WhenModal([&](QWidget* modal) {
        emptyText = modal->findChild<QLabel*>(QStringLiteral("emptyText"))->text();
        deleteEnabled = modal->findChild<QPushButton*>(QStringLiteral("deleteRecord"))->isEnabled();
        modal->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    ui::FileDialog::QueueAnswer(QStringList{QString::fromStdString(program.dir.Path("new.mas"))});
    frame.Action(res::CmdMasterFileMode)->trigger();
    QCOMPARE(emptyText, QStringLiteral("master file is empty"));
    QVERIFY(!deleteEnabled);
    QVERIFY(program.state().Batch.MasterMode);
    QCOMPARE(program.state().Batch.MasterFilePath, program.dir.Path("new.mas"));
}

void MainWindowTest::ImportReportFileAddsToTheMasterFile() {
    test::RecordedMessages messages;
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    const QString wave = test::WriteWave(program.dir, "talk.wav");
    const std::string report = wave.toStdString() + "\nNews\nDesk\nFree\n";
    program.dir.WriteFile("list.rpt", std::vector<uint8_t>(report.begin(), report.end()));
    program.state().Batch.MasterMode = true;
    program.state().Batch.MasterFilePath = program.dir.Path("job.mas");
    ui::FileDialog::QueueAnswer(QStringList{QString::fromStdString(program.dir.Path("list.rpt"))});
    frame.Action(res::CmdImportReport)->trigger();
    QCOMPARE(ui::FileDialog::AskedTitles().back(),
             QStringLiteral("Select the Report File to include in a Master Encoding File"));
    QCOMPARE(ui::FileDialog::AskedFilters().back(),
             (QStringList{"Report files (*.RPT)", "All files (*.*)"}));
    const test::MasterContents contents = test::ReadMasterContents(program.dir.ReadFile("job.mas"));
    QCOMPARE(contents.records.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(contents.records[0].path), wave);
    QCOMPARE(QString::fromStdString(contents.records[0].title), QStringLiteral("News"));
    QVERIFY(messages.shown.empty());
}

// Counts the description dialogs that no queued answer was waiting for, and
// cancels them, so that a test fails instead of waiting for ever.
class UnexpectedDescriptionDialogs : public QObject {
public:
    UnexpectedDescriptionDialogs() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ui::CDescriptionDlg*>(window);
                if (dialog && dialog->isVisible() && !answered_.count(dialog)) {
                    // An answer runs at once; a dialog still up after a while had none.
                    if (++seenFor_[dialog] > 20) {
                        answered_.insert(dialog);
                        ++count;
                        dialog->reject();
                    }
                }
            }
        });
        poll_.start(10);
    }
    int count = 0;

private:
    QTimer poll_;
    std::set<QWidget*> answered_;
    std::map<QWidget*, int> seenFor_;
};

// Records each Encode and Change Description the frame sends, with its list,
// and then runs the real command (or not).
struct SentCommands {
    SentCommands(AppUnderTest& program, bool run) {
        CMainFrame& frame = program.frame();
        AppState& state = program.state();
        frame.SetCommandHandler(res::CmdEncode, [&frame, &state, this, run] {
            lists.push_back({res::CmdEncode, state.Lists.FileListReady
                                                 ? state.Lists.EncodeList
                                                 : std::vector<std::string>{}});
            if (run)
                frame.View()->OnEncode();
        });
        frame.SetCommandHandler(res::CmdChangeDescription, [&frame, &state, this, run] {
            lists.push_back({res::CmdChangeDescription, state.Lists.DescribeList});
            if (run)
                frame.View()->OnChangeDescription();
        });
    }
    std::vector<std::pair<int, std::vector<std::string>>> lists;
};

void MainWindowTest::DroppedWavesAndClipDescribeFirstThenEncodeBoth() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    ui::FileDialog::QueueAnswer(QStringList{test::WriteWave(program.dir, "c.wav")});
    test::AnswerDescription(QStringLiteral("Old"));
    frame.Action(res::CmdEncode)->trigger();
    QVERIFY(program.dir.Exists("c.QV"));

    SentCommands sent(program, true);
    const QStringList waves = WaveFiles(program.dir, 2);
    test::AnswerDescription(QStringLiteral("Changed"));
    test::AnswerDescription(QStringLiteral("One"));
    test::AnswerDescription(QStringLiteral("Two"));
    const QString clip = QString::fromStdString(program.dir.Path("c.QV"));
    QVERIFY(test::DropFiles(frame, {waves[0], clip, waves[1]}));

    QCOMPARE(sent.lists.size(), std::size_t{2});
    QCOMPARE(sent.lists[0].first, int(res::CmdChangeDescription));
    QCOMPARE(sent.lists[0].second, std::vector<std::string>{clip.toStdString()});
    QCOMPARE(sent.lists[1].first, int(res::CmdEncode));
    QCOMPARE(sent.lists[1].second,
             (std::vector<std::string>{waves[0].toStdString(), waves[1].toStdString()}));
    QCOMPARE(QString::fromStdString(HeaderOf(program.dir, "c.QV").Title),
             QStringLiteral("Changed"));
    QCOMPARE(QString::fromStdString(HeaderOf(program.dir, "1.QV").Title), QStringLiteral("One"));
    QCOMPARE(QString::fromStdString(HeaderOf(program.dir, "2.QV").Title), QStringLiteral("Two"));
    QVERIFY(!program.state().Lists.FileListReady);
    QVERIFY(frame.Action(res::CmdSingleFileMode)->isChecked());
}

void MainWindowTest::FortyLongPathsSentTwice() {
    AppUnderTest program;
    SentCommands sent(program, false);
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        const QString path =
            QStringLiteral("/%1/%2.wav").arg(QString(61, QLatin1Char('p'))).arg(100 + i);
        QCOMPARE(path.size(), 70);
        paths << path;
    }
    QVERIFY(test::DropFiles(program.frame(), paths));
    QCOMPARE(sent.lists.size(), std::size_t{2});
    QCOMPARE(sent.lists[0].second.size(), std::size_t{36});  // 36 * 71 = 2556; 2627 would reach
    QCOMPARE(sent.lists[1].second.size(), std::size_t{4});
    QCOMPARE(QString::fromStdString(sent.lists[1].second.back()), paths.back());
}

void MainWindowTest::DroppedMasterFileRunsItsBatch() {
    AppUnderTest program;
    CMainFrame& frame = program.frame();
    test::WriteWave(program.dir, "a.wav");
    program.state().Entered.Title = "From the master file";
    program.state().Batch.MasterFilePath = program.dir.Path("JOB.MAS");
    QCOMPARE(AddMasterRecord(program.state(), program.dir.Path("a.wav")).outcome,
             AddOutcome::Added);
    program.state().Batch.MasterFilePath.clear();
    QVERIFY(test::DropFiles(frame, {QString::fromStdString(program.dir.Path("JOB.MAS"))}));
    QVERIFY(program.dir.Exists("a.QV"));
    QCOMPARE(QString::fromStdString(HeaderOf(program.dir, "a.QV").Title),
             QStringLiteral("From the master file"));
    QVERIFY(!program.dir.Exists("JOB.MAS"));  // its only record done: compacted away
    QVERIFY(program.state().Batch.MasterMode);
    QVERIFY(frame.Action(res::CmdMasterFileMode)->isChecked());
    QCOMPARE(program.state().Batch.AutoRunState, AutoRunOff);
    QVERIFY(frame.isVisible());
}

// Forty dropped files with long names, sent as two lists: one dialog, whose
// choice gives every remaining file its description.
void MainWindowTest::ManyDroppedFilesShareOneDescription() {
    test::RecordedMessages messages;
    AppUnderTest program;
    UnexpectedDescriptionDialogs unexpected;
    const std::string folder = std::string(60, 'f');
    std::filesystem::create_directory(program.dir.Path(folder));
    QStringList waves;
    for (int i = 0; i < 40; ++i)
        waves << test::WriteWave(program.dir, folder + "/" + std::to_string(100 + i) + ".wav");
    SentCommands sent(program, true);
    QString offered;
    bool offeredTwice = false;
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        auto* choice = dialog.findChild<QCheckBox*>(QStringLiteral("useForRemaining"));
        QVERIFY(choice && choice->isVisible());
        offered = choice->text();
        dialog.findChild<QLineEdit*>("title")->setText(QStringLiteral("Shared"));
        choice->setChecked(true);
        dialog.findChild<QPushButton*>("ok")->click();
    });
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        offeredTwice = true;
        dialog.findChild<QPushButton*>("cancel")->click();
    });
    QVERIFY(test::DropFiles(program.frame(), waves));
    QVERIFY(sent.lists.size() >= 2);  // the drop was sent in more than one list
    QCOMPARE(offered, QStringLiteral("Use this description for the &remaining 39 files"));
    QVERIFY(!offeredTwice);
    QCOMPARE(unexpected.count, 0);
    QCOMPARE(program.state().Counts.EncodedCount, 40);
    for (int i = 0; i < 40; ++i) {
        const std::string clip = folder + "/" + std::to_string(100 + i) + ".QV";
        QCOMPARE(QString::fromStdString(HeaderOf(program.dir, clip).Title),
                 QStringLiteral("Shared"));
    }
    QVERIFY(messages.shown.empty());
    ui::CDescriptionDlg::DropAnswers();  // the unused one answers no later dialog
}

// One file: the dialog is the classic one, and a refused file says so in a box.
void MainWindowTest::OneDroppedFileIsAskedAsBefore() {
    test::RecordedMessages messages;
    AppUnderTest program;
    const QString wave = test::WriteWave(program.dir, "one.wav");
    bool offered = true;
    QSize size;
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        offered = dialog.findChild<QCheckBox*>(QStringLiteral("useForRemaining")) != nullptr;
        size = dialog.size();
        dialog.findChild<QPushButton*>("ok")->click();
    });
    QVERIFY(test::DropFiles(program.frame(), {wave}));
    QVERIFY(!offered);
    ui::CDescriptionDlg classic(program.state(), nullptr);
    QCOMPARE(size, classic.size());
    QVERIFY(program.dir.Exists("one.QV"));

    // The box names the file and the cause under the message.
    program.dir.WriteFile("empty.wav", {});
    test::AnswerDescription(QStringLiteral("Empty"));
    QVERIFY(
        test::DropFiles(program.frame(), {QString::fromStdString(program.dir.Path("empty.wav"))}));
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QCOMPARE(messages.shown[0].text, QStringLiteral("File error (mmioDescend returned 265)."));
    QCOMPARE(messages.shown[0].detail, QStringLiteral("empty.wav: the file is empty"));
    messages.shown.clear();

    program.dir.WriteFile("notes.txt", {'h', 'i', '\n'});
    test::AnswerDescription(QStringLiteral("Refused"));
    QVERIFY(
        test::DropFiles(program.frame(), {QString::fromStdString(program.dir.Path("notes.txt"))}));
    QCOMPARE(messages.shown.size(), std::size_t{1});
    QCOMPARE(messages.shown[0].text,
             QStringLiteral("Not a valid %1 format file.")
                 .arg(QString::fromStdString(program.dir.Path("notes.txt"))));
    QCOMPARE(LogLines(*program.frame().View()),
             (std::vector<std::string>{"File empty.wav was not split", std::string(LogSeparator),
                                       "File notes.txt was not split", std::string(LogSeparator)}));
}

// A folder gives the recordings directly in it; an empty and a text file
// dropped beside it fail, each in the log, without a box.
void MainWindowTest::DroppedFolderEncodedAndEveryFailureLogged() {
    test::RecordedMessages messages;
    AppUnderTest program;
    UnexpectedDescriptionDialogs unexpected;
    std::filesystem::create_directories(program.dir.Path("afolder/deeper"));
    test::WriteWave(program.dir, "afolder/a.wav");
    test::WriteWave(program.dir, "afolder/b.wav");
    test::WriteWave(program.dir, "afolder/deeper/not-taken.wav");
    program.dir.WriteFile("afolder/readme.txt", {'x'});
    program.dir.WriteFile("empty.wav", {});
    program.dir.WriteFile("notes.txt", {'h', 'i', '\n'});
    const QString good = test::WriteWave(program.dir, "good.wav");
    QStringList captions;
    ui::CDescriptionDlg::QueueAnswer([&](ui::CDescriptionDlg& dialog) {
        captions << dialog.findChild<QLabel*>("captionText")->text();
        dialog.findChild<QCheckBox*>(QStringLiteral("useForRemaining"))->setChecked(true);
        dialog.findChild<QPushButton*>("ok")->click();
    });
    QVERIFY(test::DropFiles(program.frame(),
                            {QString::fromStdString(program.dir.Path("afolder")),
                             QString::fromStdString(program.dir.Path("empty.wav")),
                             QString::fromStdString(program.dir.Path("notes.txt")), good}));
    QCOMPARE(captions, QStringList{QStringLiteral("Description of a.wav file")});
    QCOMPARE(unexpected.count, 0);
    QVERIFY(messages.shown.empty());
    QVERIFY(program.dir.Exists("afolder/a.QV"));
    QVERIFY(program.dir.Exists("afolder/b.QV"));
    QVERIFY(!program.dir.Exists("afolder/deeper/not-taken.QV"));
    QVERIFY(program.dir.Exists("good.QV"));
    QCOMPARE(program.state().Counts.EncodedCount, 3);
    QCOMPARE(program.state().Counts.FailedCount, 2);
    const std::vector<std::string> lines = LogLines(*program.frame().View());
    const auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    QVERIFY(logged("File error (mmioDescend returned 265)."));
    QVERIFY(logged("File empty.wav was not split"));
    QVERIFY(logged("File notes.txt was not split"));
    QCOMPARE(std::count(lines.begin(), lines.end(), std::string(LogSeparator)), 2);
}

void MainWindowTest::DroppedFolderWithoutRecordingsSaysSo() {
    test::RecordedMessages messages;
    AppUnderTest program;
    UnexpectedDescriptionDialogs unexpected;
    std::filesystem::create_directory(program.dir.Path("papers"));
    program.dir.WriteFile("papers/letter.txt", {'x'});
    QVERIFY(test::DropFiles(program.frame(), {QString::fromStdString(program.dir.Path("papers"))}));
    QCOMPARE(unexpected.count, 0);
    QVERIFY(messages.shown.empty());
    QCOMPARE(program.state().Counts.FailedCount, 0);
    QCOMPARE(LogLines(*program.frame().View()),
             std::vector<std::string>{"Folder papers holds no recordings"});
}

}  // namespace qv::app

QTEST_MAIN(qv::app::MainWindowTest)
#include "main_window_test.moc"
