// Causes of file failures that have no errno of their own. They travel where
// an errno does (every "error" field of the file operations) and are told
// apart from errno values by ErrorText.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv {

enum FileError : int {
    FirstFileError = 0x10000,  // above every errno
    IsAFifo = FirstFileError,  // a named pipe where a file was expected
    IsADevice,                 // a device where a file was expected
    IsASocket,                 // a socket where a file was expected
    DanglingLink,              // a symbolic link to nothing: creating would make its target
    ReadOnlyFile,              // a file that may not be written is not replaced either
    OwnerNotKept,              // a replacement would change the file's owner or group
    HardLinked,                // a replacement would part the file from its other names
};

// The system's text for an errno, or the text of a FileError.
std::string ErrorText(int error);

// The FileError for a file of this type that is not a regular file or a
// folder (EISDIR for a folder); 0 for a regular file.
int ErrorOfFileType(mode_t mode);

}  // namespace qv
