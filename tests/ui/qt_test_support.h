// Shared pieces of the window tests: the application with a fake codec, scripted
// dialog answers, and screenshots into the build tree.
#pragma once

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/encoder_app.h"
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

// The window program started in a folder of its own, encoding with a fake codec.
class AppUnderTest {
public:
    AppUnderTest() {
        app.InitInstance(dir.path());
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
