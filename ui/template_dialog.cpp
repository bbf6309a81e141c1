#include "ui/template_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>

#include "ui/qt_text.h"

namespace qv::ui {

namespace {

QWidget* MakeWidget(const res::ControlTemplate& control, QDialog* dialog) {
    using res::ControlKind;
    switch (control.kind) {
        case ControlKind::Static:
            return new QLabel(ToQString(control.text), dialog);
        case ControlKind::Icon: {
            auto* icon = new QLabel(dialog);
            icon->setAlignment(Qt::AlignCenter);
            return icon;
        }
        case ControlKind::Edit:
            return new QLineEdit(dialog);
        case ControlKind::CheckBox:
            return new QCheckBox(ToQString(control.text), dialog);
        case ControlKind::DropDownList:
            return new QComboBox(dialog);
        case ControlKind::ListBox: {
            auto* list = new QListWidget(dialog);
            list->setSortingEnabled(true);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            return list;
        }
        case ControlKind::DefaultButton:
        case ControlKind::Button: {
            auto* button = new QPushButton(ToQString(control.text), dialog);
            button->setDefault(control.kind == ControlKind::DefaultButton);
            button->setAutoDefault(false);
            return button;
        }
        case ControlKind::Custom:
            break;
    }
    return nullptr;
}

// A title with a close button in a fixed frame: no buttons to minimise or maximise.
constexpr Qt::WindowFlags DialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogScale::X(int dialogUnits) const {
    return static_cast<int>(std::lround(dialogUnits * units.x / 4.0 * across));
}

int DialogScale::Y(int dialogUnits) const {
    return static_cast<int>(std::lround(dialogUnits * units.y / 8.0 * down));
}

QRect DialogScale::Rect(int x, int y, int width, int height) const {
    return QRect(QPoint(X(x), Y(y)), QPoint(X(x + width) - 1, Y(y + height) - 1));
}

QSize MissingTextSpace(const QWidget& control) {
    const QFontMetrics metrics(control.font());
    const auto missing = [](const QSize& text, const QRect& area) {
        return QSize(std::max(0, text.width() - area.width()),
                     std::max(0, text.height() - area.height()));
    };
    const auto textSize = [&](const QString& text) {
        return metrics.size(Qt::TextShowMnemonic, text);
    };
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty())
            return {};
        return missing(textSize(label->text()), label->contentsRect());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
        const QRect area = button->style()->subElementRect(
            checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option,
            button);
        return missing(textSize(button->text()), area);
    }
    if (const auto* list = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        option.frame = true;
        const QRect area = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, list);
        QSize widest;
        for (int i = 0; i < list->count(); ++i)
            widest = widest.expandedTo(textSize(list->itemText(i)));
        return list->count() == 0 ? QSize() : missing(widest, area);
    }
    return {};
}

QPoint CentredOver(const QRect& owner, const QSize& size) {
    return {owner.left() + (owner.width() - size.width()) / 2,
            owner.top() + (owner.height() - size.height()) / 2};
}

TemplateDialog::TemplateDialog(const res::DialogTemplate& layout, QWidget* parent,
                               const CustomControlFactory& makeCustom)
    : QDialog(parent, DialogFrame), layout_(layout) {
    setWindowTitle(ToQString(layout.caption));
    for (const res::ControlTemplate& control : layout.controls) {
        QWidget* widget = MakeControl(control, makeCustom);
        if (!widget)
            continue;
        placed_.emplace_back(&control, widget);
        if (control.id != res::IdStatic)
            controls_[control.id] = widget;
    }
    SetLabelBuddies();
    FitToTexts();
}

// A label with a mnemonic moves the focus to the control after it in the
// template, the field it names.
void TemplateDialog::SetLabelBuddies() {
    for (std::size_t i = 0; i + 1 < placed_.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(placed_[i].second);
        if (label && label->text().contains(QLatin1Char('&')))
            label->setBuddy(placed_[i + 1].second);
    }
}

void TemplateDialog::FitToTexts() {
    constexpr int Rounds = 4;  // rounding to whole pixels may need another step
    double across = 1;
    double down = 1;
    for (int round = 0; round < Rounds; ++round) {
        Place(across, down);
        double needAcross = across;
        double needDown = down;
        for (const auto& [control, widget] : placed_) {
            const bool measured = !widget->isHidden() && !widget->size().isEmpty();
            const QSize missing = measured ? MissingTextSpace(*widget) : QSize();
            if (missing.width() > 0) {
                needAcross =
                    std::max(needAcross,
                             across * (widget->width() + missing.width() + 0.5) / widget->width());
            }
            if (missing.height() > 0) {
                needDown = std::max(needDown, down * (widget->height() + missing.height() + 0.5) /
                                                  widget->height());
            }
        }
        if (needAcross == across && needDown == down)
            return;
        across = needAcross;
        down = needDown;
    }
    Place(across, down);
}

void TemplateDialog::Place(double across, double down) {
    const DialogScale scale{BaseUnitsOf(font()), across, down};
    setFixedSize(scale.X(layout_.width), scale.Y(layout_.height));
    for (const auto& [control, widget] : placed_) {
        QRect place = scale.Rect(control->x, control->y, control->width, control->height);
        // A drop-down list's template height is that of its open list.
        if (control->kind == res::ControlKind::DropDownList)
            place.setHeight(widget->sizeHint().height());
        widget->setGeometry(place);
    }
}

QWidget* TemplateDialog::MakeControl(const res::ControlTemplate& control,
                                     const CustomControlFactory& makeCustom) {
    QWidget* widget = control.kind == res::ControlKind::Custom
                          ? (makeCustom ? makeCustom(this) : nullptr)
                          : MakeWidget(control, this);
    if (!widget)
        return nullptr;
    widget->setObjectName(ToQString(control.name));
    widget->setProperty("controlId", control.id);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        if (control.id == res::IdOk)
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
        if (control.id == res::IdCancel) {
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        }
    }
    return widget;
}

QWidget* TemplateDialog::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

void TemplateDialog::CentreOverOwner(const QWidget* owner) {
    if (!owner)
        return;
    const QRect ownerRect = owner->isWindow()
                                ? owner->frameGeometry()
                                : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    move(CentredOver(ownerRect, frameGeometry().size()));
}

}  // namespace qv::ui
