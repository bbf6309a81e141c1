#include "ui/description_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "platform/paths.h"
#include "ui/qt_text.h"

namespace qv::ui {

std::deque<CDescriptionDlg::Answer> CDescriptionDlg::answers_;

CDescriptionDlg::CDescriptionDlg(AppState& state, QWidget* parent)
    : TemplateDialog(res::DescriptionTemplate, parent),
      author(QString::fromStdString(state.Defaults.Author)),
      copyright(QString::fromStdString(state.Defaults.Copyright)),
      title(QString::fromStdString(state.Defaults.Title)),
      allowSaving(state.Defaults.CopyByte != 0 ? 1 : 0),
      state_(state) {
    for (int id : {res::IdTitle, res::IdAuthor, res::IdCopyright}) {
        ControlAs<QLineEdit>(id)->setMaxLength(static_cast<int>(DescriptionTextLimit));
    }
}

void CDescriptionDlg::QueueAnswer(Answer answer) {
    answers_.push_back(std::move(answer));
}

void CDescriptionDlg::DropAnswers() {
    answers_.clear();
}

int CDescriptionDlg::Run() {
    InitDialog();
    if (!answers_.empty()) {
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        QTimer::singleShot(0, this, [this, answer] { answer(*this); });
    }
    return exec();
}

void CDescriptionDlg::InitDialog() {
    ExchangeToControls();
    if (state_.CodecCount() >= 1) {
        FillCompressionTypes();
    } else {
        Control(res::IdCompressionTypeLabel)->hide();
        Control(res::IdCompressionType)->hide();
    }
    // Whether players may save the clip is not chosen here.
    Control(res::IdAllowSaving)->setEnabled(false);
    Control(res::IdAllowSaving)->hide();
    FitToTexts();
    if (remaining_ > 0)
        ShowRemainingChoice();
    CentreOverOwner(parentWidget());
}

// A row of its own between the fields and the buttons, which move down for it;
// the dialog widens when the text needs it.
void CDescriptionDlg::ShowRemainingChoice() {
    const QString text =
        remaining_ == 1 ? tr("Use this description for the &remaining file")
                        : tr("Use this description for the &remaining %1 files").arg(remaining_);
    forRemaining_ = new QCheckBox(text, this);
    forRemaining_->setObjectName(QStringLiteral("useForRemaining"));
    QWidget* ok = Control(res::IdOk);
    QWidget* cancel = Control(res::IdCancel);
    const int left = Control(res::IdDescriptionCaption)->x();
    const int row = forRemaining_->sizeHint().height() + fontMetrics().height() / 2;
    forRemaining_->setGeometry(left, ok->y(), forRemaining_->sizeHint().width(),
                               forRemaining_->sizeHint().height());
    // The tab order follows the rows: the fields, this choice, then the buttons.
    setTabOrder(Control(res::IdCompressionType), forRemaining_);
    setTabOrder(forRemaining_, ok);
    const int widthNeeded = left + forRemaining_->width() + left;
    const int widen = std::max(0, widthNeeded - width());
    for (QWidget* button : {ok, cancel})
        button->move(button->x() + widen / 2, button->y() + row);
    setFixedSize(width() + widen, height() + row);
}

bool CDescriptionDlg::UseForRemaining() const {
    return forRemaining_ && forRemaining_->isChecked();
}

// The built-in codec first, then the plug-ins in table order; the default's type
// is selected (the last plug-in of that type when several share it).
void CDescriptionDlg::FillCompressionTypes() {
    auto* list = ControlAs<QComboBox>(res::IdCompressionType);
    list->addItem(ToQString(BuiltinCodecName));
    int selected = 0;
    for (std::size_t row = 0; row < state_.Codecs.size(); ++row) {
        const CodecEntry& codec = state_.Codecs[row];
        list->addItem(QString::fromStdString(codec.DisplayName).left(CodecNameListWidth));
        if (codec.TypeCode == state_.Defaults.CompressionType)
            selected = static_cast<int>(row) + 1;
    }
    list->setCurrentIndex(selected);
}

int32_t CDescriptionDlg::SelectedCompressionType() const {
    const int position = ControlAs<QComboBox>(res::IdCompressionType)->currentIndex();
    if (position <= 0 || position > state_.CodecCount())
        return 1;
    return state_.Codecs[static_cast<std::size_t>(position - 1)].TypeCode;
}

void CDescriptionDlg::accept() {
    const int32_t type = SelectedCompressionType();
    state_.Entered.CompressionType = type;
    if (captionText == ToQString(DefaultsCaption))
        state_.Defaults.CompressionType = type;
    ExchangeFromControls();
    QDialog::accept();
}

void CDescriptionDlg::ExchangeToControls() {
    ControlAs<QLineEdit>(res::IdAuthor)->setText(author);
    ControlAs<QLineEdit>(res::IdCopyright)->setText(copyright);
    ControlAs<QLineEdit>(res::IdTitle)->setText(title);
    ControlAs<QLabel>(res::IdDescriptionCaption)->setText(captionText);
    ControlAs<QCheckBox>(res::IdAllowSaving)->setChecked(allowSaving != 0);
}

void CDescriptionDlg::ExchangeFromControls() {
    author = ControlAs<QLineEdit>(res::IdAuthor)->text();
    copyright = ControlAs<QLineEdit>(res::IdCopyright)->text();
    title = ControlAs<QLineEdit>(res::IdTitle)->text();
    allowSaving = ControlAs<QCheckBox>(res::IdAllowSaving)->isChecked() ? 1 : 0;
}

int EditDescription(AppState& state, std::string_view path, QWidget* parent) {
    bool useForRemaining = false;
    return EditDescription(state, path, parent, 0, useForRemaining);
}

int EditDescription(AppState& state, std::string_view path, QWidget* parent, std::size_t remaining,
                    bool& useForRemaining) {
    useForRemaining = false;
    CDescriptionDlg dialog(state, parent);
    dialog.OfferForRemaining(remaining);
    const bool defaultsMode = path.empty();
    dialog.captionText = defaultsMode
                             ? ToQString(DefaultsCaption)
                             : QStringLiteral("Description of ") + ToQString(FileNameOfPath(path)) +
                                   QStringLiteral(" file");
    if (dialog.Run() != QDialog::Accepted)
        return 0;
    ClipDescription& entered = state.Entered;
    entered.Author = dialog.author.toStdString();
    entered.Copyright = dialog.copyright.toStdString();
    entered.Title = dialog.title.toStdString();
    entered.CopyByte = dialog.allowSaving != 0 ? 1 : 0;
    useForRemaining = dialog.UseForRemaining();
    if (defaultsMode) {
        state.Defaults.Author = entered.Author;
        state.Defaults.Copyright = entered.Copyright;
        state.Defaults.Title = entered.Title;
        state.Defaults.CopyByte = entered.CopyByte;
    }
    return 1;
}

}  // namespace qv::ui
