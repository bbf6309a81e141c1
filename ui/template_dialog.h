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
#include <utility>
#include <vector>

#include "resources/dialog_templates.h"

namespace qv::ui {

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels, stretched across and down by the factors. Edges are
// rounded, not sizes, so that controls that meet in dialog units meet in pixels.
struct DialogScale {
    DialogBaseUnits units;
    double across = 1;
    double down = 1;

    int X(int dialogUnits) const;
    int Y(int dialogUnits) const;
    QRect Rect(int x, int y, int width, int height) const;
};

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

    // Each template control with its widget, in template order.
    using PlacedControl = std::pair<const res::ControlTemplate*, QWidget*>;
    const std::vector<PlacedControl>& Placed() const { return placed_; }

    // Moves the dialog so that it is centred over the owner window.
    void CentreOverOwner(const QWidget* owner);

    // Lays the template out again so that every text the controls hold now is
    // shown whole: when a text is wider (or taller) than its control, the whole
    // dialog is stretched across (or down) by the same factor, which keeps the
    // template's order and proportions. Called once the dialog has its texts.
    void FitToTexts();

private:
    QWidget* MakeControl(const res::ControlTemplate& control,
                         const CustomControlFactory& makeCustom);
    void Place(double across, double down);
    void SetLabelBuddies();

    const res::DialogTemplate& layout_;
    std::map<int, QWidget*> controls_;
    std::vector<PlacedControl> placed_;
};

// How many pixels the control lacks, across and down, to show its text (every
// entry of a list) whole in the area its style draws text in; 0 when it fits.
QSize MissingTextSpace(const QWidget& control);

}  // namespace qv::ui
