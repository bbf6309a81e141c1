#include "ui/player_dlg.h"

#include <QAudioSink>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "ui/clip_audio_source.h"
#include "ui/qt_text.h"

namespace qv::ui {

namespace {

constexpr int TickInterval_ms = 100;
// What the output holds ahead of the speaker: a Stop is heard at once.
constexpr int OutputBuffer_ms = 200;
// Ticks to wait at the end for the output to play what it holds.
constexpr int DrainTicksLimit = (OutputBuffer_ms + 800) / TickInterval_ms;
// What a window manager's title bar takes beside the title: icon and buttons.
constexpr int TitleButtonsRoom = 96;
// The position bar counts in milliseconds; the arrow keys move it by 5 seconds,
// Page Up and Page Down by 30.
constexpr int PositionStep_ms = 5000;
constexpr int PositionPage_ms = 30000;

int Milliseconds(uint64_t samples, uint32_t sampleRate) {
    return sampleRate == 0 ? 0 : static_cast<int>(samples * 1000 / sampleRate);
}

uint64_t SamplesAt(int milliseconds, uint32_t sampleRate) {
    return static_cast<uint64_t>(std::max(milliseconds, 0)) * sampleRate / 1000;
}

QString TextOrNone(const std::string& text, const QString& none) {
    return text.empty() ? none : ToQString(text);
}

QAudioFormat FormatOf(const ClipDecoder& decoder) {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(decoder.sampleRate()));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

CPlayerDlg::CPlayerDlg(std::unique_ptr<ClipDecoder> decoder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      source_(new ClipAudioSource(std::move(decoder), this)),
      time_(new QLabel(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      pause_(new QPushButton(tr("&Pause"), this)),
      stop_(new QPushButton(tr("&Stop"), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(QStringLiteral("player"));
    const ClipDecoder& clip = source_->decoder();
    setWindowTitle(tr("Playing %1").arg(ToQString(FileNameOfPath(clip.path()))));

    auto* fields = new QFormLayout;
    auto* title = new QLabel(TextOrNone(clip.header().Title, tr("(no title)")), this);
    auto* author = new QLabel(TextOrNone(clip.header().Author, tr("(no author)")), this);
    title->setObjectName(QStringLiteral("title"));
    author->setObjectName(QStringLiteral("author"));
    time_->setObjectName(QStringLiteral("time"));
    fields->addRow(tr("Title:"), title);
    fields->addRow(tr("Author:"), author);
    fields->addRow(tr("Time:"), time_);
    position_->setObjectName(QStringLiteral("position"));
    position_->setRange(0, Milliseconds(clip.totalSamples(), clip.sampleRate()));
    position_->setSingleStep(PositionStep_ms);
    position_->setPageStep(PositionPage_ms);
    position_->setAccessibleName(tr("Position"));
    pause_->setObjectName(QStringLiteral("pause"));
    stop_->setObjectName(QStringLiteral("stop"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pause_);
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(position_);
    layout->addLayout(buttons);
    // Wide enough for the window's title beside the frame's buttons.
    layout->addItem(
        new QSpacerItem(fontMetrics().horizontalAdvance(windowTitle()) + TitleButtonsRoom, 0,
                        QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    stop_->setDefault(true);
    connect(stop_, &QPushButton::clicked, this, &CPlayerDlg::Stop);
    connect(pause_, &QPushButton::clicked, this, &CPlayerDlg::TogglePause);
    // Dragged, the bar seeks where it is let go (the time shows where it is
    // meanwhile); moved by keys or a click beside the handle, at once.
    connect(position_, &QSlider::sliderMoved, this, [this](int milliseconds) {
        ShowTime(SamplesAt(milliseconds, source_->decoder().sampleRate()));
    });
    connect(position_, &QSlider::sliderReleased, this, &CPlayerDlg::OnPositionChosen);
    connect(position_, &QSlider::valueChanged, this, [this] {
        if (!position_->isSliderDown())
            OnPositionChosen();
    });
    ShowTime(0);
    // The window keeps its size as the elapsed time grows to the total.
    time_->setMinimumWidth(time_->fontMetrics().horizontalAdvance(
        ToQString(PlayingTimeText(clip.totalSamples(), clip.sampleRate()) + " / " +
                  PlayingTimeText(clip.totalSamples(), clip.sampleRate()))));

    connect(&tick_, &QTimer::timeout, this, &CPlayerDlg::OnTick);
    tick_.start(TickInterval_ms);
    StartOutput();
}

// A sound output of its own for each start: a stopped one may still play out
// what it held when it goes on.
void CPlayerDlg::StartOutput() {
    const ClipDecoder& clip = source_->decoder();
    // Not a child: see ReleaseOutput.
    sink_ = new QAudioSink(QMediaDevices::defaultAudioOutput(), FormatOf(clip));
    sink_->setBufferSize(static_cast<qsizetype>(clip.sampleRate()) * OutputBuffer_ms / 1000 *
                         static_cast<qsizetype>(sizeof(int16_t)));
    connect(sink_, &QAudioSink::stateChanged, this, &CPlayerDlg::OnStateChanged);
    sink_->start(source_);
    if (paused_)
        sink_->suspend();
}

// The sink's destructor runs the event loop, which must not happen inside a
// destructor of widgets (this window's, or its owner's): it goes from the
// event loop instead.
void CPlayerDlg::ReleaseOutput() {
    if (!sink_)
        return;
    sink_->disconnect(this);
    sink_->stop();
    sink_->deleteLater();
    sink_ = nullptr;
}

CPlayerDlg::~CPlayerDlg() {
    EndPlaying();
}

bool CPlayerDlg::AudioOutputPresent() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool CPlayerDlg::Playing() const {
    return !ended_;
}

QString CPlayerDlg::TimeText() const {
    return time_->text();
}

void CPlayerDlg::TogglePause() {
    if (ended_ || !sink_)
        return;
    paused_ = !paused_;
    if (paused_)
        sink_->suspend();
    else
        sink_->resume();
    pause_->setText(paused_ ? tr("&Resume") : tr("&Pause"));
}

void CPlayerDlg::OnPositionChosen() {
    SeekTo(SamplesAt(position_->value(), source_->decoder().sampleRate()));
}

// The output starts again from the new place: what it held of the old one is
// dropped, so the seek is heard at once.
void CPlayerDlg::SeekTo(uint64_t position) {
    if (ended_ || !sink_)
        return;
    position = std::min(position, source_->decoder().totalSamples());
    sink_->reset();  // what the output holds of the old place is dropped
    ReleaseOutput();
    draining_ = false;
    drainTicks_ = 0;
    const bool decodable = source_->Seek(position);
    startSample_ = source_->decoder().position();
    ShowTime(startSample_);
    ShowPosition(startSample_);
    if (!decodable) {
        failure_ = ToQString(source_->failure()->path + ": " + source_->failure()->message);
        Stop();
        return;
    }
    StartOutput();
}

void CPlayerDlg::Stop() {
    EndPlaying();
    close();
}

void CPlayerDlg::reject() {
    Stop();
}

void CPlayerDlg::closeEvent(QCloseEvent* event) {
    EndPlaying();
    event->accept();
}

// The output runs dry when the clip is decoded to its end (or a frame failed);
// what it holds is still to be heard, so the window waits for it on the ticks.
void CPlayerDlg::OnStateChanged(QAudio::State state) {
    if (ended_)
        return;
    if (state == QAudio::IdleState && source_->atEnd()) {
        draining_ = true;
    } else if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        failure_ = tr("No sound output could play the clip");
        Stop();
    }
}

void CPlayerDlg::OnTick() {
    if (ended_)
        return;
    const uint64_t played = PlayedSamples();
    if (!position_->isSliderDown()) {
        ShowTime(played);
        ShowPosition(played);
    }
    if (!draining_)
        return;
    const bool allHeard = played >= source_->decoder().position();
    if (allHeard || ++drainTicks_ >= DrainTicksLimit) {
        if (source_->failure())
            failure_ = ToQString(source_->failure()->path + ": " + source_->failure()->message);
        Stop();
    }
}

uint64_t CPlayerDlg::PlayedSamples() const {
    const ClipDecoder& clip = source_->decoder();
    const qint64 processed = sink_ ? sink_->processedUSecs() : 0;
    const auto played = static_cast<uint64_t>(processed) * clip.sampleRate() / 1000000;
    return std::min(startSample_ + played, clip.totalSamples());
}

void CPlayerDlg::ShowPosition(uint64_t playedSamples) {
    const QSignalBlocker quiet(position_);
    position_->setValue(Milliseconds(playedSamples, source_->decoder().sampleRate()));
}

void CPlayerDlg::ShowTime(uint64_t playedSamples) {
    const ClipDecoder& clip = source_->decoder();
    time_->setText(ToQString(PlayingTimeText(playedSamples, clip.sampleRate()) + " / " +
                             PlayingTimeText(clip.totalSamples(), clip.sampleRate())));
}

void CPlayerDlg::EndPlaying() {
    if (ended_)
        return;
    ended_ = true;
    tick_.stop();
    ReleaseOutput();
    emit Ended(failure_);
}

}  // namespace qv::ui
