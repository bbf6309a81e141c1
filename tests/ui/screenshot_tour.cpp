// Opens the main window and every dialog in turn on a real X server with a window
// manager, saves each framed window as OUT-DIR/NAME.png (NAME@2x.png when the
// device pixel ratio is 2), and checks what each dialog asks of the window
// manager: a title and a close button on a fixed frame.
//   qv_screenshot_tour OUT-DIR
// Run by scripts/screenshots, which starts the X server and the window manager.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/batch/master_fixture.h"
#include "tests/support/clip_fixtures.h"
#include "tests/ui/qt_test_support.h"
#include "ui/busy_dlg.h"
#include "ui/master_file_dlg.h"

namespace {

using qv::test::AppUnderTest;

class Tour;

// One window of the tour: its file name and how it is opened. A modal dialog's
// opening returns once the tour has taken and closed it; a window shown again
// is returned by its opening.
struct Shot {
    QString name;
    bool dialog;
    std::function<QWidget*(Tour&)> open;
    bool withMainWindow = false;  // the picture shows the main window beside it
};

class Tour {
public:
    explicit Tour(QString outDir) : outDir_(std::move(outDir)) {
        QDir().mkpath(outDir_);
        program_.state().Codecs.push_back(
            {"/usr/lib/quorvane/qv32gsm6.so", "GSM 06.10 full rate (13 kbit/s)", 2});
        program_.state().Batch.MasterFilePath = program_.dir.Path("job.mas");
        program_.dir.WriteFile("job.mas",
                               qv::test::MasterFileBytes(3, qv::test::NumberedRecords(3, 0)));
    }

    AppUnderTest& program() { return program_; }
    // Another program, started with the settings file, while the first runs.
    AppUnderTest& SecondProgram(const std::string& settings) {
        second_ = std::make_unique<AppUnderTest>(std::vector<std::string>{}, settings);
        return *second_;
    }
    qv::app::CMainFrame& frame() { return program_.frame(); }

    // Takes every shot; the number of failed checks.
    int Run(const std::vector<Shot>& shots) {
        WaitExposed(frame());
        for (const Shot& shot : shots)
            Take(shot);
        return failures_;
    }

private:
    static void WaitExposed(QWidget& window) {
        QElapsedTimer waited;
        waited.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
               waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    void Take(const Shot& shot) {
        std::set<QWidget*> before;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                before.insert(window);
        }
        taken_ = false;
        QWidget* shown = nullptr;
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (taken_)
                return;
            const QWidgetList windows =
                shown ? QWidgetList{shown} : QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                if (window->isVisible() && (window == shown || !before.count(window)) &&
                    Framed(window, waited)) {
                    taken_ = true;
                    Save(*window, shot);
                    if (window != &frame())
                        window->close();
                    return;
                }
            }
        });
        poll.start(50);
        shown = shot.open(*this);
        while (!taken_ && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!taken_)
            Fail(shot.name, QStringLiteral("no window appeared"));
    }

    // Shown, framed by the window manager and painted: a moment after exposure.
    bool Framed(QWidget* window, const QElapsedTimer& waited) {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return false;
        const bool decorated = window->frameGeometry() != window->geometry();
        if (!decorated && waited.elapsed() < 3000)
            return false;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return true;
    }

    void Save(QWidget& window, const Shot& shot) {
        QScreen* screen = window.screen();
        QRect frame = window.frameGeometry();
        if (shot.withMainWindow)
            frame = frame.united(this->frame().frameGeometry());
        frame.translate(-screen->geometry().topLeft());
        const QPixmap picture =
            screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString scale = screen->devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
        const QString file =
            outDir_ + QLatin1Char('/') + shot.name + scale + QStringLiteral(".png");
        if (!picture.save(file))
            Fail(shot.name, QStringLiteral("cannot write ") + file);
        if (shot.dialog)
            CheckWindowManagerHints(window, shot.name);
    }

    // A dialog asks for a title with a close button and a fixed frame, without
    // buttons to minimise or maximise (_MOTIF_WM_HINTS), and the window manager
    // lets it be neither resized nor maximised (_NET_WM_ALLOWED_ACTIONS). Whether
    // a minimise button is drawn anyway is the window manager's choice: openbox
    // draws one on every dialog.
    void CheckWindowManagerHints(QWidget& window, const QString& name) {
        const QString motif = WindowProperty(window, "_MOTIF_WM_HINTS");
        const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        const auto field = [&](int i) {
            return i < fields.size() ? fields[i].trimmed().toUInt(nullptr, 16) : 0U;
        };
        constexpr unsigned FunctionsGiven = 1, DecorationsGiven = 2;
        constexpr unsigned FunctionMinimise = 8, FunctionMaximise = 16, FunctionClose = 32;
        constexpr unsigned DecorationTitle = 8, DecorationMinimise = 32, DecorationMaximise = 64;
        const unsigned given = field(0), functions = field(1), decorations = field(2);
        if ((given & FunctionsGiven) == 0 || (given & DecorationsGiven) == 0 ||
            (functions & (FunctionMinimise | FunctionMaximise)) != 0 ||
            (functions & FunctionClose) == 0 ||
            (decorations & (DecorationMinimise | DecorationMaximise)) != 0 ||
            (decorations & DecorationTitle) == 0)
            Fail(name, QStringLiteral("asks for more than a title and a close button: ") + motif);
        const QString actions = WindowProperty(window, "_NET_WM_ALLOWED_ACTIONS");
        if (!actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")))
            Fail(name, QStringLiteral("cannot be closed: ") + actions);
        for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            if (actions.contains(QLatin1String(refused)))
                Fail(name, QStringLiteral("offers ") + QLatin1String(refused));
        }
    }

    static QString WindowProperty(QWidget& window, const char* property) {
        QProcess xprop;
        xprop.start(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window.winId()), QLatin1String(property)});
        xprop.waitForFinished();
        return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
    }

public:
    // Once the window manager has framed the window, the whole frame lies on the
    // screen's usable area.
    void CheckFrameOnScreen(QWidget& window) {
        WaitExposed(window);
        QElapsedTimer waited;
        waited.start();
        while (window.frameGeometry() == window.geometry() && waited.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRect frame = window.frameGeometry();
        const QRect area = window.screen()->availableGeometry();
        if (!area.contains(frame)) {
            Fail(QStringLiteral("main-window-restored-low"),
                 QStringLiteral("the frame %1,%2 %3x%4 runs off the screen's %5x%6")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(area.width())
                     .arg(area.height()));
        }
    }

private:
    void Fail(const QString& name, const QString& why) {
        std::fprintf(stderr, "screenshot tour: %s: %s\n", qPrintable(name), qPrintable(why));
        ++failures_;
    }

    QString outDir_;
    AppUnderTest program_;
    std::unique_ptr<AppUnderTest> second_;
    bool taken_ = false;
    int failures_ = 0;
};

// A command as the menu sends it; a dialog it opens is found when it shows.
QWidget* Send(Tour& tour, int command) {
    tour.frame().DeliverCommand(command);
    return nullptr;
}

// The main window as it is, with a line in its log.
QWidget* ShowMainWindow(Tour& tour) {
    qv::app::CMainFrame& frame = tour.frame();
    if (frame.View()->Log().ReadLines().empty())
        frame.View()->LogLine("File talk.wav was not created");
    return &frame;
}

// The second file of five, a tenth done after 20 seconds: 1:11 left.
QWidget* ShowProgressDialog(Tour& tour) {
    qv::AppState& state = tour.program().state();
    state.CurrentFileName = "long4h.wav";
    state.CurrentClipSeconds = 4 * 3600 + 5;
    qv::StartRun(state, 5);
    state.Run.doneAtStart -= 1;
    state.Run.startTick -= 20000;
    state.Progress.LastProgressPercent = 10;
    tour.program().app.Host().OpenProgressDialog(state);
    return nullptr;
}

QWidget* ShowBusyDialog(Tour& tour) {
    auto* busy = new qv::ui::CBusyDlg(QStringLiteral("job.mas"), tour.frame().View());
    busy->setAttribute(Qt::WA_DeleteOnClose);
    busy->Open();
    return nullptr;
}

// The player on a clip of ten seconds with a title and an author (its frames
// are a counting pattern: the sink hears noise).
QWidget* ShowPlayer(Tour& tour) {
    qv::ClipHeader header = qv::test::BuiltinClipHeader("Welcome to the new term", 500 * 20);
    header.Author = "Student office";
    tour.program().dir.WriteFile("welcome.QV", qv::test::ClipFile(header));
    tour.frame().PlayClip(tour.program().dir.Path("welcome.QV"));
    return nullptr;
}

// The player on a lecture of an hour, two minutes and five seconds, beside a
// main window in the middle of the screen.
QWidget* ShowPlayerOfALecture(Tour& tour) {
    qv::ClipHeader header = qv::test::BuiltinClipHeader("Lecture", 3725 * 50 * 20);
    header.Author = "Faculty of speech";
    tour.program().dir.WriteFile("lecture.QV", qv::test::ClipFile(header));
    const QRect area = tour.frame().screen()->availableGeometry();
    tour.frame().setGeometry(area.x() + area.width() / 4, area.y() + area.height() / 4,
                             area.width() / 3, area.height() / 3);
    tour.frame().PlayClip(tour.program().dir.Path("lecture.QV"));
    return nullptr;
}

// The main window with thirty failed files' lines, scrolled to the newest.
QWidget* ShowLongLog(Tour& tour) {
    qv::app::CMainFrame& frame = tour.frame();
    frame.resize(frame.minimumSizeHint().width(), 420);  // too low for all the lines
    for (int i = 1; i <= 15; ++i) {
        frame.View()->LogLine("File talk" + std::to_string(i) + ".QV was not created");
        frame.View()->LogLine("----------------------------------------------------");
    }
    return &frame;
}

// The description dialog for the first of forty dropped files.
QWidget* ShowDescriptionOfMany(Tour& t) {
    bool useForRemaining = false;
    qv::ui::EditDescription(t.program().state(), "/home/user/speech/talk01.wav", t.frame().View(),
                            39, useForRemaining);
    return nullptr;
}

// A second program whose window was saved at 900x600 low on the screen (at the
// scale factor 1; at 2 the screen is half as large): its whole frame, with the
// window manager's title bar, comes back on the screen.
QWidget* ShowRestoredLow(Tour& tour) {
    AppUnderTest& second = tour.SecondProgram(
        "[Main Window]\nLeft=100\nTop=600\nWidth=900\nHeight=600\nMaximized=0\n");
    tour.CheckFrameOnScreen(second.frame());
    return &second.frame();
}

// Every window of the program; one line adds a window to the tour.
const std::vector<Shot> Shots = {
    {QStringLiteral("main-window"), false, ShowMainWindow},
    {QStringLiteral("main-window-master-mode"), false,
     [](Tour& t) {
         // Switched as the mode command does it, so the panel names the file.
         t.program().state().Batch.MasterMode = true;
         t.program().state().Batch.MasterFilePath = "/home/user/speech/archive.mas";
         t.frame().CheckMode(true);
         return ShowMainWindow(t);
     }},
    {QStringLiteral("about-box"), true, [](Tour& t) { return Send(t, qv::res::CmdAbout); }},
    {QStringLiteral("defaults-dialog"), true,
     [](Tour& t) { return Send(t, qv::res::CmdDefaults); }},
    {QStringLiteral("description-dialog"), true,
     [](Tour& t) -> QWidget* {
         qv::ui::EditDescription(t.program().state(), "/home/user/speech/talk.wav",
                                 t.frame().View());
         return nullptr;
     }},
    {QStringLiteral("description-dialog-of-many"), true, ShowDescriptionOfMany},
    {QStringLiteral("progress-dialog"), true, ShowProgressDialog},
    {QStringLiteral("master-file-dialog"), true,
     [](Tour& t) { return Send(t, qv::res::CmdEditMasterFile); }},
    {QStringLiteral("busy-dialog"), true, ShowBusyDialog},
    {QStringLiteral("player"), true, ShowPlayer},
    {QStringLiteral("main-window-long-log"), false, ShowLongLog},
    {QStringLiteral("main-window-restored-low"), false, ShowRestoredLow},
    {QStringLiteral("player-beside-main-window"), true, ShowPlayerOfALecture, true},
    // Resizable windows: the text scrolls.
    {QStringLiteral("manual"), false, [](Tour& t) { return Send(t, qv::res::CmdManual); }},
    {QStringLiteral("licence"), false, [](Tour& t) { return Send(t, qv::res::CmdLicence); }},
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_screenshot_tour OUT-DIR\n");
        return 2;
    }
    Tour tour(QString::fromLocal8Bit(argv[1]));
    return tour.Run(Shots) == 0 ? 0 : 1;
}
