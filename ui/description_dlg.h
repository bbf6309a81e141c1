// The description dialog: title, author and copyright of one file's clip, or of
// the defaults, with the compression type when plug-in codecs exist.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>

#include "encode/app_state.h"
#include "ui/template_dialog.h"

class QCheckBox;

namespace qv::ui {

// The caption line of the defaults mode.
inline constexpr std::string_view DefaultsCaption = "Default description for encoding of all files";
// How the built-in codec is listed.
inline constexpr std::string_view BuiltinCodecName = "Regular Quorvane Compression";
// Plug-in names are listed cut to this many characters.
inline constexpr int CodecNameListWidth = 40;

class CDescriptionDlg : public TemplateDialog {
    Q_OBJECT

public:
    CDescriptionDlg(AppState& state, QWidget* parent);

    // Runs the dialog modally; QDialog::Accepted when the user pressed OK.
    int Run();

    QString author;
    QString copyright;
    QString title;
    QString captionText;
    int allowSaving = 0;

    // With files of the run after this one: the choice to give them all this
    // description, shown below the fields; 0 (the default) shows no such choice.
    void OfferForRemaining(std::size_t remaining) { remaining_ = remaining; }
    bool UseForRemaining() const;

    // Tests: the next dialogs, once shown, are handed to these in turn; an
    // answer fills the named widgets and presses OK or Cancel.
    using Answer = std::function<void(CDescriptionDlg&)>;
    static void QueueAnswer(Answer answer);
    // Forgets the answers that no dialog took.
    static void DropAnswers();

protected:
    // OK: takes the compression type, then the fields.
    void accept() override;

private:
    void InitDialog();
    void ShowRemainingChoice();
    void FillCompressionTypes();
    void ExchangeToControls();
    void ExchangeFromControls();
    int32_t SelectedCompressionType() const;

    AppState& state_;
    std::size_t remaining_ = 0;
    QCheckBox* forRemaining_ = nullptr;
    static std::deque<Answer> answers_;
};

// Shows the dialog for a file (per-file mode) or, for an empty path, for the
// defaults. On OK the values go to Entered (and in defaults mode to Defaults);
// returns 1 then, 0 on Cancel.
int EditDescription(AppState& state, std::string_view path, QWidget* parent);

// The same for one of several files, with remaining files after it: the dialog
// offers to give them this description too, and useForRemaining says whether the
// user chose that.
int EditDescription(AppState& state, std::string_view path, QWidget* parent, std::size_t remaining,
                    bool& useForRemaining);

}  // namespace qv::ui
