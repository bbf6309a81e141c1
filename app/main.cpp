// quorvane-encoder: the window program.
#include <QApplication>
#include <QFile>

#include "app/encoder_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-encoder"));
    qv::app::CEncoderApp encoder;
    encoder.InitInstance(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    return application.exec();
}
