// The About box.
#pragma once

#include "ui/template_dialog.h"

namespace qv::app {

class CAboutDlg : public ui::TemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);

    // Shows the box modally, centred over its owner.
    int Run();
};

}  // namespace qv::app
