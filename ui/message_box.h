// Message boxes with one OK button, and the test seam that records them instead.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

namespace qv::ui {

struct ShownMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    bool ownerVisible = false;  // the box had an owner on the screen
    QString detail;             // the line under the text: the file and the cause
};

class MessageBox {
public:
    // Shows a modal box owned by the owner (or the active window when null) and
    // returns when the user closes it.
    static void Show(QWidget* owner, const QString& text, const QString& caption,
                     QMessageBox::Icon icon = QMessageBox::NoIcon,
                     const QString& detail = QString());

    // Shows a box owned by the owner that does not wait for the user: returns at
    // once, and calls closed when the user has closed it. The box (null when
    // recorded instead of shown) deletes itself once closed.
    static QMessageBox* Open(QWidget* owner, const QString& text, const QString& caption,
                             QMessageBox::Icon icon, std::function<void()> closed);

    // Tests: while a list is set, boxes are appended to it and not shown.
    static void RecordInsteadOfShowing(std::vector<ShownMessage>* shown);

private:
    static std::vector<ShownMessage>* recorder_;
};

}  // namespace qv::ui
