// Where a writer's output goes. A name that is missing, a regular file or a
// link to one gets a new file put in its place (PendingFile). "-" is standard
// output. A character device or a fifo, or a link to one (/dev/null,
// /dev/stdout on a pipe), and a link to the file this process's standard
// output or error writes to (/dev/stdout on a file) are streams: written to as
// they are and never replaced. Block devices and sockets are refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace qv {

inline constexpr const char* StandardOutputName = "-";

enum class OutputKind { File, Stream, Refused };

struct OutputTarget {
    OutputKind kind = OutputKind::File;
    int error = 0;  // why it is refused: an errno or a FileError
};

OutputTarget ExamineOutput(const std::string& path);

// The file the output at path writes to, when it exists (for "-", the one of
// standard output), to be told apart from the input.
std::optional<FileIdentity> IdentityOfOutput(const std::string& path);

// An output stream open for writing.
class OutputStream {
public:
    // Opens the output at path, which ExamineOutput calls a stream: standard
    // output or error as they are, a device or fifo opened for writing (a fifo
    // waits for its reader until one comes or a stop is requested). nullptr
    // with the errno in error.
    static std::unique_ptr<OutputStream> Open(const std::string& path, int& error);

    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    int descriptor() const { return descriptor_; }

private:
    OutputStream(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}

    int descriptor_;
    bool owned_;  // opened here, closed with the stream
};

}  // namespace qv
