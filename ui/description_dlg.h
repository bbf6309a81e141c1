// The description dialog: title, author and copyright of one file's clip, or of
// the defaults, with the compression type when plug-in codecs exist.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <string_view>

#include "encode/app_state.h"
#include "ui/template_dialog.h"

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

    // Tests: the next dialogs, once shown, are handed to these in turn; an
    // answer fills the named widgets and presses OK or Cancel.
    using Answer = std::function<void(CDescriptionDlg&)>;
    static void QueueAnswer(Answer answer);

protected:
    // OK: takes the compression type, then the fields.
    void accept() override;

private:
    void InitDialog();
    void FillCompressionTypes();
    void ExchangeToControls();
    void ExchangeFromControls();
    int32_t SelectedCompressionType() const;

    AppState& state_;
    static std::deque<Answer> answers_;
};

// Shows the dialog for a file (per-file mode) or, for an empty path, for the
// defaults. On OK the values go to Entered (and in defaults mode to Defaults);
// returns 1 then, 0 on Cancel.
int EditDescription(AppState& state, std::string_view path, QWidget* parent);

}  // namespace qv::ui
