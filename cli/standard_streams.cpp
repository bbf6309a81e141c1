#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/console_messages.h"

namespace qv::cli {

namespace {

bool closedAtStart[3] = {false, false, false};

}  // namespace

void OpenClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number: this one, since those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        closedAtStart[descriptor] = opened == descriptor;
        if (opened >= 0 && opened != descriptor)
            ::close(opened);
    }
}

bool StandardInputUsable(std::string_view instead) {
    if (closedAtStart[STDIN_FILENO]) {
        PrintFileError("standard input", "is closed");
        return false;
    }
    if (::isatty(STDIN_FILENO)) {
        PrintFileError("standard input", "is a terminal; redirect it or " + std::string(instead));
        return false;
    }
    return true;
}

bool StandardOutputUsable(std::string_view instead) {
    if (closedAtStart[STDOUT_FILENO]) {
        PrintFileError("standard output", "is closed");
        return false;
    }
    if (::isatty(STDOUT_FILENO)) {
        PrintFileError("standard output", "is a terminal; redirect it or " + std::string(instead));
        return false;
    }
    return true;
}

}  // namespace qv::cli
