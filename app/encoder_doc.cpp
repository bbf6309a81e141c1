#include "app/encoder_doc.h"

#include <QFile>

#include "ui/file_dialog.h"

namespace qv::app {

void CEncoderDoc::OnFileNew() {
    savePath_.clear();
}

// The opened file is not taken as the place to save to: saving the empty
// document over it would destroy it.
void CEncoderDoc::OnFileOpen(QWidget* owner) {
    ui::FileDialog::OpenFile(owner, tr("Open"));
}

void CEncoderDoc::OnFileSave(QWidget* owner) {
    if (savePath_.isEmpty()) {
        const auto chosen = ui::FileDialog::SaveFile(owner, tr("Save As"));
        if (!chosen)
            return;
        savePath_ = *chosen;
    }
    QFile file(savePath_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

}  // namespace qv::app
