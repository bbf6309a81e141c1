#include "ui/busy_dlg.h"

#include <QLabel>

namespace qv::ui {

CBusyDlg::CBusyDlg(const QString& name, QWidget* parent)
    : TemplateDialog(res::BusyTemplate, parent), fileName(name) {
    setModal(false);
    auto* label = ControlAs<QLabel>(res::IdBusyFileName);
    label->setText(fileName);
    FitToTexts();
}

void CBusyDlg::Open() {
    adjustSize();
    CentreOverOwner(parentWidget());
    show();
    raise();
}

void CBusyDlg::reject() {
    cancelled_ = true;
    TemplateDialog::reject();
}

}  // namespace qv::ui
