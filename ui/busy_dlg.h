// The modeless dialog shown while another process holds a file the work needs:
// "File", the file's name, "is busy now.", and Cancel, which gives up the wait.
#pragma once

#include <QString>

#include "ui/template_dialog.h"

namespace qv::ui {

class CBusyDlg : public TemplateDialog {
    Q_OBJECT

public:
    CBusyDlg(const QString& fileName, QWidget* parent);

    // Shows the dialog centred over its owner, without waiting.
    void Open();
    bool Cancelled() const { return cancelled_; }

    QString fileName;

protected:
    // Cancel: the wait is given up.
    void reject() override;

private:
    bool cancelled_ = false;
};

}  // namespace qv::ui
