// The master file dialog: the files of the current master file still waiting
// to be encoded, with Add records, Delete record and RESET. Every change goes
// to the master file at once.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <vector>

#include "batch/master_dialog.h"
#include "encode/app_state.h"
#include "ui/template_dialog.h"

class QListWidget;

namespace qv::ui {

class CMasterFileDlg : public TemplateDialog {
    Q_OBJECT

public:
    CMasterFileDlg(AppState& state, QWidget* parent);

    // Fills the dialog from the master file and runs it modally.
    int Run();
    // Fills the path, the list and the texts from the master file; Run does this first.
    void InitDialog();

    // Asks for files with the filter of the last added type first, then adds them.
    void OnAddRecords();
    void OnDeleteRecord();
    void OnReset();
    // Files dropped on the dialog, added as Add records adds chosen ones.
    void OnDropFiles(const std::vector<std::string>& paths);

    QListWidget* List() const;

    QString emptyText;
    QString pathText;

    // What Add records remembers from one opening to the next.
    static AddRecordsMemory& Memory() { return memory_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FitPathText();
    bool RefillList();
    void AddSelection(const std::vector<std::string>& paths);
    void ShowListState();
    void ShowOpenError();
    void ExchangeToControls();

    AppState& state_;
    QFont pathFont_;
    static AddRecordsMemory memory_;
};

}  // namespace qv::ui
