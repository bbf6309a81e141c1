// Dialogs built from a template in dialog units, converted to pixels through the
// base units of the dialog's font, and centred over their owner.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <map>

#include "resources/dialog_templates.h"

namespace qv::ui {

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

// The position that centres a window of the size over the owner's rectangle.
QPoint CentredOver(const QRect& owner, const QSize& size);

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    // Makes the program's own control classes of the template.
    using CustomControlFactory = std::function<QWidget*(QWidget* parent)>;

    TemplateDialog(const res::DialogTemplate& layout, QWidget* parent,
                   const CustomControlFactory& makeCustom = {});

    // The control with the template's id; null for an id the template lacks.
    QWidget* Control(int id) const;
    template <typename Widget>
    Widget* ControlAs(int id) const {
        return qobject_cast<Widget*>(Control(id));
    }

    // Moves the dialog so that it is centred over the owner window.
    void CentreOverOwner(const QWidget* owner);

private:
    QWidget* MakeControl(const res::ControlTemplate& control, const DialogBaseUnits& units,
                         const CustomControlFactory& makeCustom);

    std::map<int, QWidget*> controls_;
};

}  // namespace qv::ui
