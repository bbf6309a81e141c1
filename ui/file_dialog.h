// Open dialogs, with a test seam that answers the next dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "encode/ui_host.h"

class QWidget;

namespace qv::ui {

class FileDialog {
public:
    // Existing files to open; nullopt when the user did not press OK.
    static std::optional<QStringList> OpenFiles(QWidget* owner, const QString& title,
                                                const std::vector<FileFilter>& filters);
    // One file to open with a type list; with mustExist false a new name is
    // taken as well.
    static std::optional<QString> OpenFile(QWidget* owner, const QString& title,
                                           const std::vector<FileFilter>& filters, bool mustExist);

    // The name filters of a type list, in its order: "WAV files (*.WAV)".
    static QStringList NameFilters(const std::vector<FileFilter>& filters);

    // Tests: the next dialogs are not shown but answered in turn, nullopt
    // standing for Cancel. Each answer records the dialog's title.
    static void QueueAnswer(std::optional<QStringList> files);
    static const std::vector<QString>& AskedTitles() { return askedTitles_; }
    // Forgets the answers that no dialog took.
    static void DropAnswers();
    // The name filters each answered dialog offered, in order.
    static const std::vector<QStringList>& AskedFilters() { return askedFilters_; }

private:
    struct Answer {
        bool accepted = false;
        QStringList files;
    };
    // The next queued answer, if any; false when none is queued.
    static bool TakeAnswer(const QString& title, const std::vector<FileFilter>& filters,
                           Answer& answer);

    static std::deque<Answer> answers_;
    static std::vector<QString> askedTitles_;
    static std::vector<QStringList> askedFilters_;
};

}  // namespace qv::ui
