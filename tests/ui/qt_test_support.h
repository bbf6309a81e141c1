// Shared pieces of the window tests: the application with a fake codec, scripted
// dialog answers, and screenshots into the build tree.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "app/encoder_app.h"
#include "encode/clip_header.h"
#include "platform/memory_stream.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/temp_dir.h"
#include "ui/description_dlg.h"
#include "ui/message_box.h"

namespace qv::test {

// Saves what the widget shows as SCREENSHOT_DIR/name.png (name@2x.png when
// scaled), to be looked at by eye.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString scale = widget.devicePixelRatioF() > 1 ? QStringLiteral("@2x") : QString();
    widget.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name + scale +
                       QStringLiteral(".png"));
}

// How many pixels of the area are nearly black.
inline int DarkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
                ++dark;
        }
    }
    return dark;
}

// A WAVE file of 2000 samples at 8000 Hz, its samples all level; its full path.
inline QString WriteWave(const TempDir& dir, const std::string& name, int16_t level = 100) {
    WaveSpec wave;
    wave.data = Pcm16(std::vector<int16_t>(2000, level));
    dir.WriteFile(name, MakeWave(wave));
    return QString::fromStdString(dir.Path(name));
}

// WAVE files named 1.wav, 2.wav, ... in the folder.
inline QStringList WaveFiles(const TempDir& dir, int count) {
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths << WriteWave(dir, std::to_string(i) + ".wav", static_cast<int16_t>(100 * i));
    return paths;
}

inline ClipHeader HeaderOf(const TempDir& dir, const std::string& name) {
    MemoryStream clip(dir.ReadFile(name));
    ClipHeader header;
    ReadClipHeader(clip, header);
    return header;
}

// Drops the files on the widget as a file manager does: the drag enters, then
// drops. Whether the widget accepted the drag.
inline bool DropFiles(QWidget& target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint inside(target.width() / 2, target.height() / 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    return true;
}

// The next description dialog gets this title (the other fields as they open)
// and is accepted, or is cancelled.
inline void AnswerDescription(const QString& title, bool accept = true) {
    ui::CDescriptionDlg::QueueAnswer([title, accept](ui::CDescriptionDlg& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("title"))->setText(title);
        dialog.findChild<QPushButton*>(accept ? QStringLiteral("ok") : QStringLiteral("cancel"))
            ->click();
    });
}

// Message boxes are recorded instead of shown while this lives.
class RecordedMessages {
public:
    RecordedMessages() { ui::MessageBox::RecordInsteadOfShowing(&shown); }
    ~RecordedMessages() { ui::MessageBox::RecordInsteadOfShowing(nullptr); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;
    std::vector<ui::ShownMessage> shown;
};

// The window program started in a folder of its own, encoding with a fake codec;
// with arguments, as started with that command line.
class AppUnderTest {
public:
    // settingsText, when given, is the settings file the program starts with.
    // keepWindowOpen: started as a file manager starts the program.
    explicit AppUnderTest(const std::vector<std::string>& arguments = {},
                          const std::string& settingsText = {}, bool keepWindowOpen = false) {
        if (!settingsText.empty())
            dir.WriteFile("encoder.ini", {settingsText.begin(), settingsText.end()});
        app.InitInstance(dir.path(), arguments, keepWindowOpen);
        app.State().BuiltinCodec = [this] { return MakeCodec(); };
    }

    app::CMainFrame& frame() { return *app.MainFrame(); }
    AppState& state() { return app.State(); }

    // Made for each clip; a test may replace it to act in the middle of a run.
    std::function<std::unique_ptr<Codec>()> MakeCodec = [this] {
        return std::make_unique<FakeCodec>(codecLog, 160, 20);
    };

    TempDir dir;
    FakeCodecLog codecLog;
    app::CEncoderApp app;
};

}  // namespace qv::test
