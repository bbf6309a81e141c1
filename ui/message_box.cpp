#include "ui/message_box.h"

#include <QApplication>

namespace qv::ui {

std::vector<ShownMessage>* MessageBox::recorder_ = nullptr;

void MessageBox::Show(QWidget* owner, const QString& text, const QString& caption,
                      QMessageBox::Icon icon, const QString& detail) {
    if (recorder_) {
        recorder_->push_back({text, caption, icon, owner && owner->isVisible(), detail});
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok,
                    owner ? owner : QApplication::activeWindow());
    box.setInformativeText(detail);
    box.exec();
}

QMessageBox* MessageBox::Open(QWidget* owner, const QString& text, const QString& caption,
                              QMessageBox::Icon icon, std::function<void()> closed) {
    if (recorder_) {
        recorder_->push_back({text, caption, icon, owner && owner->isVisible(), QString()});
        if (closed)
            closed();
        return nullptr;
    }
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box, [closed] { closed(); });
    box->show();
    return box;
}

void MessageBox::RecordInsteadOfShowing(std::vector<ShownMessage>* shown) {
    // The list is not owned: it must stay alive until null is set here, which brings the boxes
    // back.
    recorder_ = shown;
}

}  // namespace qv::ui
