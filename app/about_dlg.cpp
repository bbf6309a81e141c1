/*
 * Builds the About box from its template, puts the application's icon in it, and centres it before
 * the modal loop starts.
 */
#include "app/about_dlg.h"

#include <QApplication>
#include <QLabel>

namespace qv::app {

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(res::AboutTemplate, parent) {
    if (auto* icon = findChild<QLabel*>(QStringLiteral("icon"))) {
        icon->setPixmap(QApplication::windowIcon().pixmap(icon->size()));
    }
}

int CAboutDlg::Run() {
    CentreOverOwner(parentWidget());
    return exec();
}

}  // namespace qv::app
