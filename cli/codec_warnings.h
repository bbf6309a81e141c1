// The codec's warnings on the console: by default one line per input at its
// end that counts the frames with an unstable filter, with --verbose every
// warning line as it comes, with --silent none.
#pragma once

#include <cstdio>
#include <string>

#include "cli/console_messages.h"
#include "encode/ui_host.h"

namespace qv::cli {

class ConsoleHost;

class ConsoleCodecWarnings final : public CodecWarningSink {
public:
    ConsoleCodecWarnings(ConsoleHost& host, Verbosity verbosity, std::FILE* errors = stderr);

    void BeginInput(const std::string& inputPath) override;
    void UnstableFilter(int frameNumber) override;
    void EndInput() override;

private:
    ConsoleHost& host_;
    Verbosity verbosity_;
    std::FILE* errors_;
    std::string input_;
    int unstableFrames_ = 0;
};

}  // namespace qv::cli
