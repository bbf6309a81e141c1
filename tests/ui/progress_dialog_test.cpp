// The progress dialog's texts and the "Myline" bar's painting, checked on its pixels.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "platform/tick_count.h"
#include "tests/support/scripted_host.h"
#include "tests/ui/qt_test_support.h"
#include "ui/myline_bar.h"
#include "ui/progress_dlg.h"
#include "ui/progress_texts.h"

namespace qv::ui {

namespace {

bool IsBlue(QColor c) {
    return c == QColor(0, 0, 255);
}
bool IsDark(QColor c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}
bool IsLight(QColor c) {
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

// The colour at a point of the bar, in its own coordinates.
QColor PixelOf(const MylineBar& bar, int x, int y) {
    const qreal ratio = bar.BackBuffer().devicePixelRatio();
    return bar.BackBuffer().pixelColor(qRound(x * ratio), qRound(y * ratio));
}

}  // namespace

class ProgressDialogTest : public QObject {
    Q_OBJECT

private slots:
    void FormatHmsText_data();
    void FormatHmsText();
    void FileLine_data();
    void FileLine();
    void BarFillsToPercentOfWidth_data();
    void BarFillsToPercentOfWidth();
    void BarTextWhiteOverBlueBlackElsewhere();
    void BarRepaintsCompletelyAfterHideAndShow();
    void DialogShowsTimesAndCancelAsksToStop();

private:
    // A 161 x 23 bar in a window of its own, shown.
    std::unique_ptr<MylineBar> ShownBar();
};

void ProgressDialogTest::FormatHmsText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("59 s") << qint64(59) << "00:00:59";
    QTest::newRow("one hour") << qint64(3600) << "01:00:00";
    QTest::newRow("3725 s") << qint64(3725) << "01:02:05";
    QTest::newRow("99:59:59") << qint64(99 * 3600 + 59 * 60 + 59) << "99:59:59";
    QTest::newRow("100 hours") << qint64(100 * 3600) << "overflow";
}

void ProgressDialogTest::FormatHmsText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatHms(seconds)), text);
}

// The names as they are, the clip's as the encoder names it.
void ProgressDialogTest::FileLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    const QString arrows = QStringLiteral("  \u00bb\u00bb\u00bb  ");
    QTest::newRow("talk.wav") << "talk.wav" << QString(13, ' ') + "talk.wav" + arrows + "talk.QV";
    QTest::newRow("mixed case") << "long4h.WAV"
                                << QString(11, ' ') + "long4h.WAV" + arrows + "long4h.QV";
    QTest::newRow("no dot") << "speech" << QString(13, ' ') + "speech" + arrows + "speech.QV";
    QTest::newRow("dots in the name")
        << "a.b.pcm" << QString(14, ' ') + "a.b.pcm" + arrows + "a.b.QV";
    const QString longName = QString(20, 'a') + ".wav";  // 24 + 23 characters
    QTest::newRow("41 or more") << longName << longName + arrows + QString(20, 'a') + ".QV";
}

void ProgressDialogTest::FileLine() {
    QFETCH(QString, name);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(ProgressFileLine(name.toStdString())), line);
}

std::unique_ptr<MylineBar> ProgressDialogTest::ShownBar() {
    auto bar = std::make_unique<MylineBar>();
    bar->setFixedSize(161, 23);
    bar->show();
    if (!QTest::qWaitForWindowExposed(bar.get()))
        return nullptr;
    return bar;
}

void ProgressDialogTest::BarFillsToPercentOfWidth_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("right");  // first column not blue
    QTest::newRow("0 %") << 0 << 1;
    QTest::newRow("50 %") << 50 << 80;
    QTest::newRow("100 %") << 100 << 160;
}

void ProgressDialogTest::BarFillsToPercentOfWidth() {
    QFETCH(int, percent);
    QFETCH(int, right);
    auto bar = ShownBar();
    QVERIFY(bar);
    bar->SetPercent(percent);
    const int y = 2;  // above the text box
    QVERIFY(IsDark(PixelOf(*bar, 0, y)));
    QVERIFY(IsDark(PixelOf(*bar, 160, y)));
    QVERIFY(IsDark(PixelOf(*bar, 80, 0)));
    QVERIFY(IsDark(PixelOf(*bar, 80, 22)));
    for (int x = 1; x < 160; ++x) {
        const QColor expected = x < right ? QColor(0, 0, 255) : QColor(Qt::white);
        QCOMPARE(PixelOf(*bar, x, y), expected);
    }
    test::SaveScreenshot(*bar, QStringLiteral("bar-%1").arg(percent));
}

void ProgressDialogTest::BarTextWhiteOverBlueBlackElsewhere() {
    auto bar = ShownBar();
    QVERIFY(bar);
    bar->SetPercent(50);
    const QFontMetrics metrics(bar->font());
    const int start = 161 / 2 - 2 * metrics.averageCharWidth();
    const int digitsEnd = start + metrics.horizontalAdvance(QStringLiteral("50"));
    const int right = 80;
    int whiteOverBlue = 0;
    int dark = 0;
    for (int y = 1; y < 22; ++y) {
        for (int x = 1; x < 160; ++x) {
            const QColor c = PixelOf(*bar, x, y);
            if (IsDark(c)) {
                ++dark;
                QVERIFY2(x >= digitsEnd, "a digit is drawn black");
            }
            if (x < right && IsLight(c))
                ++whiteOverBlue;
        }
    }
    QVERIFY2(dark > 0, "the space and % are drawn black");
    QVERIFY2(whiteOverBlue > 0, "the digits are drawn white over the blue part");
}

void ProgressDialogTest::BarRepaintsCompletelyAfterHideAndShow() {
    auto bar = ShownBar();
    QVERIFY(bar);
    bar->SetPercent(30);
    bar->SetPercent(60);
    const QImage before = bar->BackBuffer().copy();
    bar->hide();
    bar->MarkFullRepaint();
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    QTRY_VERIFY(bar->BackBuffer() == before);
    QVERIFY(IsBlue(PixelOf(*bar, 1, 1)));
}

void ProgressDialogTest::DialogShowsTimesAndCancelAsksToStop() {
    test::ScriptedHost host;
    AppState state(host);
    state.CurrentFileName = "talk.wav";
    state.CurrentClipSeconds = 3725;
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    CProgressDlg dialog(state, &owner);
    dialog.Open(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto label = [&](const char* name) {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    QVERIFY(label("fileLine").endsWith(QStringLiteral("talk.wav  \u00bb\u00bb\u00bb  talk.QV")));
    QCOMPARE(label("runProgress"), QString());  // a run of unknown length, too early
    QCOMPARE(QString::fromStdString(state.CurrentFileName), QStringLiteral("talk.wav"));
    QCOMPARE(label("clipTime"), QStringLiteral("01:02:05"));
    QCOMPARE(label("encodingTime"), QStringLiteral("00:00:00"));
    QVERIFY(dialog.IsActive());

    dialog.UpdateEncodingTime(1000);
    QCOMPARE(label("encodingTime"), QStringLiteral("00:00:00"));
    dialog.UpdateEncodingTime(1061);
    QCOMPARE(label("encodingTime"), QStringLiteral("00:01:01"));

    // Half the second of five files done after ten seconds: 0.3 of the run.
    state.Run = {5, 0, TickCount() - 10000};
    state.Counts.EncodedCount = 1;
    state.Progress.LastProgressPercent = 50;
    dialog.UpdateEncodingTime(1062);
    QCOMPARE(label("runProgress"), QStringLiteral("file 2 of 5, 0:23 left"));
    state.Run.startTick = TickCount();  // too early to tell
    dialog.UpdateEncodingTime(1063);
    QCOMPARE(label("runProgress"), QStringLiteral("file 2 of 5"));
    state.Run = {0, 0, TickCount() - 4000};  // one clip's description: its time alone
    state.Counts.EncodedCount = 0;
    state.Progress.LastProgressPercent = 25;
    dialog.UpdateEncodingTime(1064);
    QCOMPARE(label("runProgress"), QStringLiteral("0:12 left"));

    dialog.Bar()->SetPercent(42);
    test::SaveScreenshot(dialog, QStringLiteral("progress-dialog"));

    QVERIFY(!state.Stop.ProgressDialogStop);
    dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QVERIFY(state.Stop.ProgressDialogStop);
    QVERIFY(!dialog.isVisible());
}

}  // namespace qv::ui

QTEST_MAIN(qv::ui::ProgressDialogTest)
#include "progress_dialog_test.moc"
