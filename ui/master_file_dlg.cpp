#include "ui/master_file_dlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "batch/master_file.h"
#include "platform/paths.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace qv::ui {

namespace {

constexpr int EmptyTextLimit = 25;

// Turns shown text back into the file system's bytes, the reverse of ShownPath; OnDeleteRecord
// needs this to find a record by its row's text.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString ShownPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

AddRecordsMemory CMasterFileDlg::memory_;

CMasterFileDlg::CMasterFileDlg(AppState& state, QWidget* parent)
    : TemplateDialog(res::MasterFileTemplate, parent), state_(state) {
    connect(ControlAs<QPushButton>(res::IdAddRecords), &QPushButton::clicked, this,
            &CMasterFileDlg::OnAddRecords);
    connect(ControlAs<QPushButton>(res::IdDeleteRecord), &QPushButton::clicked, this,
            &CMasterFileDlg::OnDeleteRecord);
    connect(ControlAs<QPushButton>(res::IdReset), &QPushButton::clicked, this,
            &CMasterFileDlg::OnReset);
}

QListWidget* CMasterFileDlg::List() const {
    return ControlAs<QListWidget>(res::IdMasterList);
}

int CMasterFileDlg::Run() {
    InitDialog();
    return exec();
}

void CMasterFileDlg::InitDialog() {
    pathText = ShownPath(state_.Batch.MasterFilePath);
    pathFont_ = font();
    pathFont_.setWeight(QFont::Normal);
    Control(res::IdMasterPath)->setFont(pathFont_);
    setAcceptDrops(true);
    FitPathText();
    if (!RefillList()) {
        ShowOpenError();
    } else {
        ShowListState();
    }
    CentreOverOwner(parentWidget());
    ExchangeToControls();
}

void CMasterFileDlg::FitPathText() {
    const QFontMetrics metrics(pathFont_);
    auto* box = ControlAs<QLabel>(res::IdMasterPath);
    // The qv:: is needed because the member of the same name would hide the free function.
    const QString fitted = QString::fromStdU32String(qv::FitPathText(
        pathText.toStdU32String(), box->width(),
        [&metrics](char32_t c) { return metrics.horizontalAdvance(QString::fromUcs4(&c, 1)); }));
    // The dots stand for what does not fit; the box shows the tail after them.
    const Qt::Alignment side = fitted == pathText ? Qt::AlignLeft : Qt::AlignRight;
    box->setAlignment(side | Qt::AlignVCenter);
    // pathText now holds the fitted form, so the comparison above has to come first, and the full
    // path must be taken from state_.
    pathText = fitted;
}

bool CMasterFileDlg::RefillList() {
    // Cleared before reading, so a failure leaves the list empty rather than stale.
    List()->clear();
    std::vector<std::string> names;
    if (!PendingFileNames(state_, names))
        return false;
    for (const std::string& name : names)
        List()->addItem(ShownPath(name));
    return true;
}

void CMasterFileDlg::ShowOpenError() {
    MessageBox::Show(this, tr("Error opening master file or low memory !"), tr("ERROR"));
}

// The first entry selected and Delete record enabled, or the empty text.
void CMasterFileDlg::ShowListState() {
    const bool empty = List()->count() == 0;
    if (!empty)
        List()->setCurrentRow(0);
    emptyText = empty ? ToQString(MasterEmptyText) : QString();
    Control(res::IdDeleteRecord)->setEnabled(!empty);
}

void CMasterFileDlg::ExchangeToControls() {
    ControlAs<QLabel>(res::IdEmptyText)->setText(emptyText.left(EmptyTextLimit));
    ControlAs<QLabel>(res::IdMasterPath)->setText(pathText);
}

void CMasterFileDlg::OnAddRecords() {
    const auto chosen = FileDialog::OpenFiles(this, tr("Adding files to encoding list"),
                                              BuildAddFilter(memory_.lastExtension));
    if (!chosen)
        return;
    std::vector<std::string> paths;
    for (const QString& path : *chosen)
        paths.push_back(LocalPath(path));
    AddSelection(paths);
}

void CMasterFileDlg::AddSelection(const std::vector<std::string>& paths) {
    std::vector<std::string> added;
    AddRecords(state_, memory_, paths, added);
    for (const std::string& name : added)
        List()->addItem(ShownPath(name));
    // Only the step from empty to filled selects the first row and enables Delete record; adding
    // to a filled list leaves the selection alone.
    if (!added.empty() && !emptyText.isEmpty()) {
        emptyText.clear();
        Control(res::IdDeleteRecord)->setEnabled(true);
        List()->setCurrentRow(0);
    }
    ExchangeToControls();
}

void CMasterFileDlg::OnDeleteRecord() {
    const int row = List()->currentRow();
    QListWidgetItem* item = row < 0 ? nullptr : List()->item(row);
    if (!item || !item->isSelected())
        return;
    if (!DeleteRecordNamed(state_, LocalPath(item->text())))
        return;
    // takeItem hands over ownership, so the item must be deleted here.
    delete List()->takeItem(row);
    if (List()->count() == 0) {
        emptyText = ToQString(MasterEmptyText);
        Control(res::IdDeleteRecord)->setEnabled(false);
    } else {
        // The row that moved up is selected, or else the new last one: with three rows, deleting
        // row 2 leaves two, and min(2, 1) picks row 1.
        List()->setCurrentRow(std::min(row, List()->count() - 1));
    }
    ExchangeToControls();
}

void CMasterFileDlg::OnReset() {
    ResetMasterFile(state_);
    if (!RefillList()) {
        ShowOpenError();
        reject();
        return;
    }
    ShowListState();
    ExchangeToControls();
}

void CMasterFileDlg::OnDropFiles(const std::vector<std::string>& paths) {
    AddDroppedFiles(paths,
                    [this](const std::vector<std::string>& selection) { AddSelection(selection); });
}

void CMasterFileDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted here; URLs that are not local files are
    // left out later, in dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMasterFileDlg::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(LocalPath(url.toLocalFile()));
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

}  // namespace qv::ui
