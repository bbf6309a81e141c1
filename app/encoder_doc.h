// The document the single-document frame needs. It holds nothing: New starts
// over, Open asks for a file and reads nothing, Save writes an empty file.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace qv::app {

class CEncoderDoc : public QObject {
    Q_OBJECT

public:
    void OnFileNew();
    void OnFileOpen(QWidget* owner);
    // Asks for a name the first time (and after New), then writes there again.
    void OnFileSave(QWidget* owner);

    const QString& SavePath() const { return savePath_; }

private:
    QString savePath_;
};

}  // namespace qv::app
