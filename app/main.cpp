// quorvane-encoder: the window program.
#include <QApplication>
#include <QFile>
#include <string>
#include <vector>

#include "app/encoder_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-encoder"));
    // The arguments after the program's name: an input file or a master file,
    // then, possibly empty, the input's description file.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(QFile::encodeName(argument).toStdString());
    qv::app::CEncoderApp encoder;
    encoder.InitInstance(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
                         arguments);
    const int status = application.exec();
    return status != 0 ? status : encoder.ExitStatus();
}
