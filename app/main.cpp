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
    // then, possibly empty, the input's description file. The desktop entry puts
    // --keep-open first: a file opened from a file manager leaves the window
    // open to show what happened.
    QStringList given = QCoreApplication::arguments().mid(1);
    const bool keepOpen = !given.isEmpty() && given.front() == QStringLiteral("--keep-open");
    if (keepOpen)
        given.removeFirst();
    std::vector<std::string> arguments;
    for (const QString& argument : given)
        arguments.push_back(QFile::encodeName(argument).toStdString());
    qv::app::CEncoderApp encoder;
    encoder.InitInstance(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
                         arguments, keepOpen);
    const int status = application.exec();
    return status != 0 ? status : encoder.ExitStatus();
}
