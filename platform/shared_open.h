// Opening files with an access mode and a sharing mode. Sharing is kept with
// open-file-description locks on the first two bytes, taken right after the
// open and never waited for: a lock that cannot be had means "busy".
//
//   asked                         byte 0      byte 1
//   read-only, deny nothing       shared      -
//   read-only, deny write         shared      shared
//   read-write, deny write        shared      exclusive
//   any access, deny all          exclusive   -
//
// The locks die with the descriptor (and the process), so a crashed process
// never leaves a file held.
#pragma once

#include <memory>
#include <string>

#include "platform/buffered_file.h"

namespace qv {

enum class FileAccess {
    Read,            // an existing file
    ReadWrite,       // an existing file
    AppendCreate,    // created when missing, positioned at its end
    CreateTruncate,  // created, or emptied once the lock is held
    CreateNew,       // created; an existing entry of the name fails with EEXIST
};

enum class FileSharing { DenyNone, DenyWrite, DenyAll };

enum class OpenStatus {
    Opened,
    Busy,       // another opener holds the file in a mode that excludes this one
    Unsettled,  // the file cannot be reached just now (IsUnsettledError): passes, as a rule
    Failed,     // any other failure; error tells the cause
};

struct SharedOpen {
    OpenStatus status = OpenStatus::Failed;
    std::unique_ptr<BufferedFile> file;
    int error = 0;  // errno of a failure
};

// Whether an errno says that a file cannot be reached just now rather than
// that it is not there: a network file system's stale handle (another machine
// renamed over the file), a mount that lost its server, an input/output error
// or a timeout while the server is away.
bool IsUnsettledError(int error);

// Whether the open file is on a network or FUSE file system, on which
// processes of other machines change it. Their clients keep what they read in
// caches and may still be sending what was written.
bool OnSharedFileSystem(int descriptor);

// One attempt to open path; never blocks. A file that another process renames
// over or removes while the locks are taken is opened afresh, so the locks held
// always belong to the file the path names. With FollowLinks::No a symbolic
// link at path is refused (ELOOP). On a network or FUSE file system the file
// is read and written through a second descriptor opened once the locks are
// held, and what was written is synced to the server before they are let go
// (BufferedFile::HoldLocksUntilClosed): processes on other machines see each
// other's changes. On a local disk every process sees them at once anyway.
SharedOpen TryOpenShared(const std::string& path, FileAccess access, FileSharing sharing,
                         FollowLinks follow = FollowLinks::Yes);

}  // namespace qv
