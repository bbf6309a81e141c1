/*
 * Turns failure codes into text and file types into failure codes; one int can carry an errno or a
 * FileError because the latter start at 0x10000, so a code without a case here goes to strerror.
 */
#include "platform/file_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qv {

std::string ErrorText(int error) {
    switch (error) {
        case IsAFifo:
            return "it is a named pipe (fifo), not a regular file";
        case IsADevice:
            return "it is a device, not a regular file";
        case IsASocket:
            return "it is a socket, not a regular file";
        case DanglingLink:
            return "it is a symbolic link to a file that does not exist";
        case ReadOnlyFile:
            return "the file is read-only";
        case OwnerNotKept:
            return "its owner and group could not be kept (it belongs to another user)";
        case HardLinked:
            return "it has other names (hard links), which a new file would part from it";
        default:
            return std::strerror(error);
    }
}

int ErrorOfFileType(mode_t mode) {
    if (S_ISREG(mode))
        return 0;
    if (S_ISDIR(mode))
        return EISDIR;
    if (S_ISFIFO(mode))
        return IsAFifo;
    if (S_ISSOCK(mode))
        return IsASocket;
    // What is left is a block or character device. A symbolic link would land here too, so
    // RefusalBeforeOpen sorts links out first.
    return IsADevice;
}

}  // namespace qv
