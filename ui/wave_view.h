// The view that keeps the log file: a new one of its own made with the view,
// one record appended per log line, deleted at the end when nothing was logged.
#pragma once

#include <QWidget>
#include <string_view>

class QPlainTextEdit;

#include "encode/app_state.h"
#include "encode/encoder_log.h"
#include "encode/ui_host.h"

namespace qv::ui {

class CWaveView : public QWidget, public LogSink {
    Q_OBJECT

public:
    CWaveView(AppState& state, QWidget* parent);
    ~CWaveView() override;
    CWaveView(const CWaveView&) = delete;
    CWaveView& operator=(const CWaveView&) = delete;

    // Appends the line to the log file and shows it before returning.
    void LogLine(std::string_view text) override;

    const LogFile& Log() const { return log_; }
    // The log's lines as the view shows them: they scroll, and can be selected
    // and copied.
    QPlainTextEdit* LogText() const { return logText_; }

protected:
    AppState& state_;

private:
    LogFile log_;
    QPlainTextEdit* logText_;
};

}  // namespace qv::ui
