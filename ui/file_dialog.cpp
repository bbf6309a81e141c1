#include "ui/file_dialog.h"

#include <QFileDialog>

namespace qv::ui {

std::deque<FileDialog::Answer> FileDialog::answers_;
std::vector<QString> FileDialog::askedTitles_;
std::vector<QStringList> FileDialog::askedFilters_;

QStringList FileDialog::NameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    // The labels already carry their patterns in parentheses, which the dialog reads.
    for (const FileFilter& filter : filters)
        names << QString::fromStdString(filter.label);
    return names;
}

void FileDialog::QueueAnswer(std::optional<QStringList> files) {
    // A nullopt is stored as a refused answer with an empty list, which keeps Cancel apart from an
    // accepted list that happens to be empty.
    answers_.push_back({files.has_value(), files.value_or(QStringList())});
}

bool FileDialog::TakeAnswer(const QString& title, const std::vector<FileFilter>& filters,
                            Answer& answer) {
    if (answers_.empty())
        return false;
    // Title and filters are recorded together, even for a Cancel or an empty filter list, so entry
    // i of both records belongs to the same dialog.
    askedTitles_.push_back(title);
    askedFilters_.push_back(NameFilters(filters));
    answer = std::move(answers_.front());
    answers_.pop_front();
    return true;
}

void FileDialog::DropAnswers() {
    answers_.clear();
}

std::optional<QStringList> FileDialog::OpenFiles(QWidget* owner, const QString& title,
                                                 const std::vector<FileFilter>& filters) {
    if (Answer answer; TakeAnswer(title, filters, answer)) {
        if (!answer.accepted)
            return std::nullopt;
        // An accepted but empty list is passed on as it is here; the single-file calls turn it
        // into nullopt.
        return answer.files;
    }
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(NameFilters(filters));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> FileDialog::OpenFile(QWidget* owner, const QString& title,
                                            const std::vector<FileFilter>& filters,
                                            bool mustExist) {
    if (Answer answer; TakeAnswer(title, filters, answer)) {
        if (!answer.accepted || answer.files.isEmpty())
            return std::nullopt;
        return answer.files.front();
    }
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets the user type a name that does not exist yet; ExistingFile refuses it.
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(filters));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace qv::ui
