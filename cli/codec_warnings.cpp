#include "cli/codec_warnings.h"

#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "platform/message_format.h"

namespace qv::cli {

ConsoleCodecWarnings::ConsoleCodecWarnings(ConsoleHost& host, Verbosity verbosity,
                                           std::FILE* errors)
    : host_(host), verbosity_(verbosity), errors_(errors) {}

void ConsoleCodecWarnings::BeginInput(const std::string& inputPath) {
    input_ = inputPath;
    unstableFrames_ = 0;
}

void ConsoleCodecWarnings::UnstableFilter(int frameNumber) {
    ++unstableFrames_;
    if (verbosity_ != Verbosity::Verbose)
        return;
    host_.ClearProgressLine();
    PrintMessage(errors_,
                 FormatMessage("WARNING FROM FLATV: k's unstable in frame %d", frameNumber),
                 {input_, 0, {}});
}

void ConsoleCodecWarnings::EndInput() {
    if (verbosity_ != Verbosity::Normal || unstableFrames_ == 0)
        return;
    host_.ClearProgressLine();
    const std::string count =
        unstableFrames_ == 1 ? "1 frame" : std::to_string(unstableFrames_) + " frames";
    PrintMessage(errors_, count + " of " + input_ + " had an unstable filter");
}

}  // namespace qv::cli
