#include "ui/player_dlg.h"

#include <QAudioDevice>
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
#include "ui/clip_output.h"
#include "ui/qt_text.h"

namespace qv::ui {

namespace {

constexpr int TickInterval_ms = 100;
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

}  // namespace

CPlayerDlg::CPlayerDlg(std::unique_ptr<ClipDecoder> decoder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      output_(std::make_unique<ClipOutput>(std::move(decoder))),
      time_(new QLabel(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      pause_(new QPushButton(tr("&Pause"), this)),
      stop_(new QPushButton(tr("&Stop"), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(QStringLiteral("player"));
    const ClipDecoder& clip = output_->decoder();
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
        ShowTime(SamplesAt(milliseconds, output_->decoder().sampleRate()));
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
    if (!StartOutput())
        EndPlaying();
}

// A connection of its own for each start, so a sound server that went away
// and came back plays again.
bool CPlayerDlg::StartOutput() {
    std::string error;
    if (output_->Start(error))
        return true;
    failure_ = tr("No sound output could play the clip");
    return false;
}

void CPlayerDlg::DecodeFailed(const ClipDecodeFailure& failure) {
    failure_ = ToQString(failure.path + ": " + failure.message);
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

// A pause stops the output at once and drops what it holds; playing goes on
// from the sample heard last, on a new connection.
void CPlayerDlg::TogglePause() {
    if (ended_)
        return;
    paused_ = !paused_;
    pause_->setText(paused_ ? tr("&Resume") : tr("&Pause"));
    if (paused_) {
        output_->Halt();
        return;
    }
    ClipDecodeFailure failure;
    if (!output_->Seek(output_->PlayedSamples(), failure)) {
        DecodeFailed(failure);
        Stop();
    } else if (!StartOutput()) {
        Stop();
    }
}

void CPlayerDlg::OnPositionChosen() {
    SeekTo(SamplesAt(position_->value(), output_->decoder().sampleRate()));
}

// The output starts again from the new place: what it held of the old one is
// dropped, so the seek is heard at once.
void CPlayerDlg::SeekTo(uint64_t position) {
    if (ended_)
        return;
    position = std::min(position, output_->decoder().totalSamples());
    ClipDecodeFailure failure;
    const bool decodable = output_->Seek(position, failure);
    ShowTime(output_->PlayedSamples());
    ShowPosition(output_->PlayedSamples());
    if (!decodable) {
        DecodeFailed(failure);
        Stop();
    } else if (!paused_ && !StartOutput()) {
        Stop();
    }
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

void CPlayerDlg::OnTick() {
    if (ended_)
        return;
    const uint64_t played = PlayedSamples();
    if (!position_->isSliderDown()) {
        ShowTime(played);
        ShowPosition(played);
    }
    const std::optional<PlayResult> result = output_->ended();
    if (!result)
        return;
    if (*result == PlayResult::DecodeFailed)
        DecodeFailed(output_->failure());
    else if (*result == PlayResult::OutputFailed)
        failure_ = tr("No sound output could play the clip");
    Stop();
}

uint64_t CPlayerDlg::PlayedSamples() const {
    return std::min(output_->PlayedSamples(), output_->decoder().totalSamples());
}

void CPlayerDlg::ShowPosition(uint64_t playedSamples) {
    const QSignalBlocker quiet(position_);
    position_->setValue(Milliseconds(playedSamples, output_->decoder().sampleRate()));
}

void CPlayerDlg::ShowTime(uint64_t playedSamples) {
    const ClipDecoder& clip = output_->decoder();
    time_->setText(ToQString(PlayingTimeText(playedSamples, clip.sampleRate()) + " / " +
                             PlayingTimeText(clip.totalSamples(), clip.sampleRate())));
}

void CPlayerDlg::EndPlaying() {
    if (ended_)
        return;
    ended_ = true;
    tick_.stop();
    output_->Halt();
    emit Ended(failure_);
}

}  // namespace qv::ui
