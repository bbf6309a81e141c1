#include "ui/template_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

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

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    const auto across = [&](int value) { return (value * units.x + 2) / 4; };
    const auto down = [&](int value) { return (value * units.y + 4) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

QPoint CentredOver(const QRect& owner, const QSize& size) {
    return {owner.left() + (owner.width() - size.width()) / 2,
            owner.top() + (owner.height() - size.height()) / 2};
}

TemplateDialog::TemplateDialog(const res::DialogTemplate& layout, QWidget* parent,
                               const CustomControlFactory& makeCustom)
    : QDialog(parent) {
    setWindowTitle(ToQString(layout.caption));
    const DialogBaseUnits units = BaseUnitsOf(font());
    setFixedSize(DialogUnitsToPixels(units, 0, 0, layout.width, layout.height).size());
    for (const res::ControlTemplate& control : layout.controls) {
        QWidget* widget = MakeControl(control, units, makeCustom);
        if (widget && control.id != res::IdStatic)
            controls_[control.id] = widget;
    }
}

QWidget* TemplateDialog::MakeControl(const res::ControlTemplate& control,
                                     const DialogBaseUnits& units,
                                     const CustomControlFactory& makeCustom) {
    QWidget* widget = control.kind == res::ControlKind::Custom
                          ? (makeCustom ? makeCustom(this) : nullptr)
                          : MakeWidget(control, this);
    if (!widget)
        return nullptr;
    QRect place = DialogUnitsToPixels(units, control.x, control.y, control.width, control.height);
    // A drop-down list's template height is that of its open list.
    if (control.kind == res::ControlKind::DropDownList) {
        place.setHeight(widget->sizeHint().height());
    }
    // A label whose text is wider than its box in this font grows to show it.
    if (control.kind == res::ControlKind::Static) {
        place.setWidth(std::max(place.width(), widget->sizeHint().width()));
    }
    widget->setGeometry(place);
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
