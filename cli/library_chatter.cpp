/*
 * Points descriptor 2 at an in-memory file while a LibraryChatter lives, and keeps a copy of the
 * old descriptor both for restoring it and for a separate console stream. The static current_
 * leads MessageStream to that console, and to stderr when no capture is active. End undoes the
 * redirection first and only then reads the capture, so its report reaches the real standard
 * error. A setup that fails partway is unwound through the same End.
 */
#include "cli/library_chatter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace qv::cli {

namespace {

// Everything written to the capture file since it was made.
std::string ReadBack(int capture) {
    std::string text;
    char block[4096];
    ::lseek(capture, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(capture, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    return text;
}

}  // namespace

LibraryChatter* LibraryChatter::current_ = nullptr;

std::FILE* MessageStream() {
    return LibraryChatter::current_ ? LibraryChatter::current_->console() : stderr;
}

LibraryChatter::LibraryChatter() {
    std::fflush(stderr);
    capture_ = ::memfd_create("qv-library-lines", MFD_CLOEXEC);
    // The minimum of 3 keeps the copies clear of the standard descriptors.
    savedError_ = capture_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int consoleFd = savedError_ < 0 ? -1 : ::fcntl(savedError_, F_DUPFD_CLOEXEC, 3);
    console_ = consoleFd < 0 ? nullptr : ::fdopen(consoleFd, "w");
    if (!console_ || ::dup2(capture_, STDERR_FILENO) < 0) {
        if (console_)
            std::fclose(console_);
        else if (consoleFd >= 0)
            ::close(consoleFd);
        console_ = nullptr;
        End(false);
        return;
    }
    std::setvbuf(console_, nullptr, _IOLBF, 0);
    current_ = this;
}

LibraryChatter::~LibraryChatter() {
    End(false);
    if (console_)
        std::fclose(console_);
}

void LibraryChatter::End(bool verbose) {
    if (current_ == this)
        current_ = nullptr;
    // Flushed before descriptor 2 changes back, so text still buffered in stderr lands in the
    // capture.
    std::fflush(stderr);
    if (savedError_ >= 0) {
        ::dup2(savedError_, STDERR_FILENO);
        ::close(savedError_);
        savedError_ = -1;
    }
    // True on a second call, as from the destructor after an explicit End, so nothing is reported
    // twice.
    if (capture_ < 0)
        return;
    const std::string lines = ReadBack(capture_);
    ::close(capture_);
    capture_ = -1;
    if (lines.empty())
        return;
    if (verbose) {
        std::fprintf(stderr, "%s%s", lines.c_str(), lines.back() == '\n' ? "" : "\n");
    } else {
        std::size_t count = 0;
        for (char c : lines)
            count += c == '\n';
        // An unterminated last line counts too: "a\nb" has one newline but gives 2.
        count += lines.back() == '\n' ? 0 : 1;
        std::fprintf(stderr,
                     "qv: the sound libraries reported damaged or unusual data in %zu %s; -v "
                     "shows them\n",
                     count, count == 1 ? "line" : "lines");
    }
    std::fflush(stderr);
}

}  // namespace qv::cli
